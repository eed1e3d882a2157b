#pragma once
// The "Data Server" page of the settings dialog: enable, command port, data port, the
// address it listens on (this computer only, or all network interfaces; the first unless
// the user chooses otherwise), a message that stays while a port could not be opened, and
// the count of connections refused because every client's place was taken.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

namespace Ui {
class DataServerSettingsPanel;
}
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QTimer;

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
    // "127.0.0.1" (this computer only) or "0.0.0.0" (all interfaces).
    QString listenAddress() const;
    void setListenAddress(const QString& address);
    // The message of a port that could not be opened; empty hides it.
    void setOpenError(const QString& text);
    // Where the count of refused connections is read; it is shown while the page is (read
    // again every second), and only once it is above zero.
    void setRefusedCounter(std::function<uint64_t()> counter);
    void setRefusedClients(uint64_t count);
    void retranslate();
    // The first fault of the page's values (empty when they may be stored).
    QString validationError() const;

    QCheckBox* enableBox() const;
    QLineEdit* cmdPortEdit() const;
    QLineEdit* dataPortEdit() const;
    QComboBox* listenBox() const { return m_listen; }
    QLabel* openErrorLabel() const { return m_openError; }
    QLabel* refusedLabel() const { return m_refused; }

    static const char kLoopback[];
    static const char kAllInterfaces[];

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateEnabled(bool on);
    void readRefused();
    std::unique_ptr<Ui::DataServerSettingsPanel> m_ui;
    QLabel* m_listenLabel = nullptr;
    QComboBox* m_listen = nullptr;
    QLabel* m_openError = nullptr;
    QLabel* m_refused = nullptr;
    QTimer* m_refusedTimer = nullptr;
    std::function<uint64_t()> m_refusedCounter;
    uint64_t m_refusedCount = 0;
};
