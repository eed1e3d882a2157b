/*
 * Fills a section list with built-in and module pages and shows the selected one in a scroll area.
 * entries_ maps each list row to its page, so selection needs no knowledge of the page's kind.
 * Ownership differs: the dialog deletes built-in pages, while module widgets are only borrowed and
 * are detached before the dialog goes. Panels come from a program-wide list read once, in the
 * constructor, so later registrations show up in the next dialog.
 */
#include "app/shell/dialogs/ytsettingsdlg.h"

#include "app/shell/dialogs/settingsadvanced.h"
#include "app/shell/dialogs/settingsgeneral.h"
#include "app/shell/dialogs/settingsoutputformat.h"
#include "app/shell/dialogs/settingshortcut.h"
#include "zusdk/zuuimanager.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {
QList<ISettingsPanel*>& panelList()
{
    static QList<ISettingsPanel*> list;
    return list;
}
}  // namespace

void YTSettingsDlg::addSettingsPanel(ISettingsPanel* panel)
{
    // One widget cannot sit in two entries: a page registered twice is listed once.
    if (panel && !panelList().contains(panel)) panelList().append(panel);
}

// An open dialog keeps its own record of the panel and still calls it on OK and on closing, so the
// panel must outlive that dialog.
int YTSettingsDlg::removeSettingsPanel(ISettingsPanel* panel)
{
    return panelList().removeAll(panel);
}

QList<ISettingsPanel*> YTSettingsDlg::settingsPanels()
{
    return panelList();
}

YTSettingsDlg::YTSettingsDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("YTSettingsDlg"));
    setWindowTitle(tr("Settings"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(673, 459);
    setMinimumSize(673, 459);
    setMaximumSize(6730, 4590);
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("mSectionList"));
    list_->setFixedWidth(150);
    list_->setMinimumHeight(409);
    area_ = new QScrollArea(this);
    area_->setObjectName(QStringLiteral("pageArea"));
    area_->setWidgetResizable(true);
    row->addWidget(list_);
    row->addWidget(area_, 1);
    outer->addLayout(row, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ok_ = new QPushButton(tr("OK"), this);
    ok_->setObjectName(QStringLiteral("buttonOK"));
    ok_->setFixedSize(75, 23);
    ok_->setDefault(true);
    cancel_ = new QPushButton(tr("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("buttonCancel"));
    cancel_->setFixedSize(75, 23);
    buttons->addWidget(ok_);
    buttons->addWidget(cancel_);
    outer->addLayout(buttons);
    connect(ok_, &QPushButton::clicked, this, &YTSettingsDlg::on_buttonOK_clicked);
    connect(cancel_, &QPushButton::clicked, this, &YTSettingsDlg::on_buttonCancel_clicked);
    connect(list_, &QListWidget::currentItemChanged, this, &YTSettingsDlg::on_mSectionList_currentItemChanged);

    // Built-in pages have no parent until shown; the dialog deletes them.
    pages_ = {new SettingsGeneral, new SettingsOutputFormat, new settingshortcut, new SettingsAdvanced};
    for (SettingsPageTemplate* page : pages_) {
        page->hide();
        auto* item = new QListWidgetItem(page->title(), list_);
        entries_.insert(item, page);
    }
    for (ISettingsPanel* panel : panelList()) {
        QWidget* page = panel->widget();
        // A panel without a widget gets no row and is not recorded, so it is neither loaded,
        // applied nor closed.
        if (!page) continue;
        page->hide();
        auto* item = new QListWidgetItem(panel->title(), list_);
        entries_.insert(item, page);
        loaded_.append({panel, page});
        panel->loadSettings();
    }
    // The selection signal is already connected and entries_ is filled, so this puts the first
    // page into the area.
    list_->setCurrentRow(0);
}

YTSettingsDlg::~YTSettingsDlg()
{
    // Does nothing if done() has already run; it covers a dialog deleted without being finished.
    handBackPages();
    // A built-in page may sit in the page area; take it out before deleting it.
    area_->takeWidget();
    qDeleteAll(pages_);
    pages_.clear();
}

QWidget* YTSettingsDlg::pageAt(int row) const
{
    // A row out of range gives a null item, which has no entry, so the result is null.
    return entries_.value(list_->item(row));
}

void YTSettingsDlg::on_mSectionList_currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous)
{
    if (previous)
        if (QWidget* page = entries_.value(previous))
            page->hide();
    if (!current)
        return;
    QWidget* page = entries_.value(current);
    if (!page)
        return;
    // The page taken out keeps its edits; the area never deletes it.
    area_->takeWidget();
    area_->setWidget(page);
    // Pages were hidden when listed or left, and a scroll area already on screen does not show a
    // new widget by itself.
    page->show();
}

void YTSettingsDlg::on_buttonOK_clicked()
{
    accept();
}

void YTSettingsDlg::accept()
{
    bool all = true;
    // A refusal does not stop the loop: if the second of four pages refuses, the other three are
    // still saved, but no module page is applied.
    for (SettingsPageTemplate* page : pages_)
        if (!page->save())
            all = false;
    if (!all)
        return;
    for (const auto& loaded : loaded_)
        if (!loaded.first->applySettings())
            all = false;
    // QDialog::accept() goes through done(), which hands the module pages back.
    if (all) QDialog::accept();
}

void YTSettingsDlg::on_buttonCancel_clicked()
{
    reject();
}

void YTSettingsDlg::done(int result)
{
    handBackPages();
    QDialog::done(result);
}

void YTSettingsDlg::handBackPages()
{
    // The list is copied and emptied first, so a second call, even one made from within
    // closeWidget(), finds nothing to hand back.
    const auto panels = loaded_;
    loaded_.clear();
    for (const auto& loaded : panels) {
        // The widget shown, not a new one the module might make on request.
        if (QWidget* page = loaded.second) {
            if (area_->widget() == page)
                area_->takeWidget();
            // Two panels may have given the same widget, so every row that leads to it is cleared.
            // keys() returns a copy, which makes removing during the loop possible.
            for (QListWidgetItem* item : entries_.keys(page))
                entries_.remove(item);
            page->hide();
            // Without this the dialog would delete the module's widget as its own child.
            page->setParent(nullptr);
        }
        loaded.first->closeWidget();
    }
}
