#include "app/shell/dialogs/ytsettingsdlg.h"

#include "zusdk/zuuimanager.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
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
    if (panel && !panelList().contains(panel)) panelList().append(panel);
}

void YTSettingsDlg::removeSettingsPanel(ISettingsPanel* panel)
{
    panelList().removeAll(panel);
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
    auto* outer = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("sectionList"));
    list_->setMaximumWidth(180);
    pages_ = new QStackedWidget(this);
    row->addWidget(list_);
    row->addWidget(pages_, 1);
    outer->addLayout(row, 1);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("okButton"));
    buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("cancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &YTSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &YTSettingsDlg::reject);
    outer->addWidget(buttons);
    connect(list_, &QListWidget::currentRowChanged, pages_, &QStackedWidget::setCurrentIndex);

    for (ISettingsPanel* panel : panelList()) {
        QWidget* page = panel->widget();
        if (!page) continue;
        panel->loadSettings();
        pages_->addWidget(page);
        list_->addItem(panel->title());
        loaded_.append(panel);
    }
    if (list_->count() > 0) list_->setCurrentRow(0);
    resize(720, 480);
}

YTSettingsDlg::~YTSettingsDlg()
{
    handBackPages();
}

void YTSettingsDlg::accept()
{
    bool all = true;
    for (ISettingsPanel* panel : loaded_)
        if (!panel->applySettings()) all = false;
    if (all) QDialog::accept();
}

void YTSettingsDlg::done(int result)
{
    handBackPages();
    QDialog::done(result);
}

void YTSettingsDlg::handBackPages()
{
    const QList<ISettingsPanel*> pages = loaded_;
    loaded_.clear();
    for (ISettingsPanel* panel : pages) {
        if (QWidget* page = panel->widget()) {
            pages_->removeWidget(page);
            page->setParent(nullptr);
        }
        panel->closeWidget();
    }
    list_->clear();
}
