#pragma once
// The "Data Server" page of the settings dialog: enable, command port, data port.
#include <QString>
#include <QWidget>
#include <memory>

namespace Ui {
class DataServerSettingsPanel;
}
class QCheckBox;
class QLineEdit;

class DataServerSettingsPanel : public QWidget
{
    Q_OBJECT
public:
    explicit DataServerSettingsPanel(QWidget* parent = nullptr);
    ~DataServerSettingsPanel() override;

    // The edit's number; 0 for a text that is no number.
    int cmdPort() const;
    int dataPort() const;
    void setCmdPort(int port);
    void setDataPort(int port);
    bool isServerEnabled() const;
    void setServerEnabled(bool on);
    void retranslate();
    // The first fault of the page's values (empty when they may be stored).
    QString validationError() const;

    QCheckBox* enableBox() const;
    QLineEdit* cmdPortEdit() const;
    QLineEdit* dataPortEdit() const;

private:
    void updateEnabled(bool on);
    std::unique_ptr<Ui::DataServerSettingsPanel> m_ui;
};
