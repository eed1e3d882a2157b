#pragma once
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>

class ISettingsPanel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class SettingsPageTemplate;

// The settings dialog: a section list beside a page area, "OK" and "Cancel". The four
// built-in pages come first, then the module pages of the program-wide page list. OK saves
// every built-in page and, when all accepted, applies every module page; it closes only
// when all accepted. Every ending hands the module pages back.
class YTSettingsDlg : public QDialog
{
    Q_OBJECT
public:
    explicit YTSettingsDlg(QWidget* parent = nullptr);
    ~YTSettingsDlg() override;

    static void addSettingsPanel(ISettingsPanel* panel);
    // The number of entries removed.
    static int removeSettingsPanel(ISettingsPanel* panel);
    static QList<ISettingsPanel*> settingsPanels();

    QListWidget* sectionList() const { return list_; }
    QScrollArea* pageArea() const { return area_; }
    const QList<SettingsPageTemplate*>& builtInPages() const { return pages_; }
    // The page the entry of `row` shows.
    QWidget* pageAt(int row) const;

public slots:
    // What "OK" does: closes only when every page accepted.
    void accept() override;
    void done(int result) override;

private slots:
    void on_buttonOK_clicked();
    void on_buttonCancel_clicked();
    void on_mSectionList_currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);

private:
    void handBackPages();

    QListWidget* list_ = nullptr;
    QScrollArea* area_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QList<SettingsPageTemplate*> pages_;
    QHash<QListWidgetItem*, QWidget*> entries_;
    // The module pages shown, with the widget each gave.
    QList<QPair<ISettingsPanel*, QPointer<QWidget>>> loaded_;
};
