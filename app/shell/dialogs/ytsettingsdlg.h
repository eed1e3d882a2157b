#pragma once
#include <QDialog>
#include <QList>

class ISettingsPanel;
class QListWidget;
class QStackedWidget;

// The settings dialog: a section list beside a page area, "OK" and "Cancel". Module pages
// come from the program-wide page list; OK applies every page and closes only when all
// accept; every ending hands each page back.
class YTSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit YTSettingsDlg(QWidget* parent = nullptr);
    ~YTSettingsDlg() override;

    static void addSettingsPanel(ISettingsPanel* panel);
    static void removeSettingsPanel(ISettingsPanel* panel);
    static QList<ISettingsPanel*> settingsPanels();

    QListWidget* sectionList() const { return list_; }
    QStackedWidget* pageArea() const { return pages_; }

public slots:
    void accept() override;
    void done(int result) override;

private:
    void handBackPages();
    QListWidget* list_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QList<ISettingsPanel*> loaded_;
};
