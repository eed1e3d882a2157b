/*
 * Puts the trouble-shooter into the program's menu and ties it to the application's events.
 * initialize builds the item and registers both the module and the shared TroubleShootObj as
 * delegates; a click then reaches showWizard through onTriggered. shutdown has to run before
 * release, which deletes the module while the application would otherwise still hold it as a
 * delegate.
 */
#include "app/tools/troubleshoot/troubleshootmodule.h"

#include "app/tools/troubleshoot/troubleshootobj.h"
#include "zusdk/zuuimanager.h"

#include <QCoreApplication>

namespace {
QString itemText()
{
    return QCoreApplication::translate("QObject", "&Troubleshooting...");
}
}  // namespace

bool TroubleShootModule::initialize(ZUApplication* app)
{
    app_ = app;
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    menu_ = ui ? ui->menu(QStringLiteral("Help")) : nullptr;
    item_ = new MenuItem;
    item_->setEnabled(true);
    item_->setText(itemText());
    // OnLanguageChanged runs this again, so the item's text follows the language without being
    // rebuilt.
    retranslators_.push_back([this] { item_->setText(itemText()); });
    item_->setVisible(true);
    item_->setTriggeredHandler([this] { onTriggered(); });
    if (menu_)
        menu_->addItem(item_);
    obj_ = TroubleShootObj::instance();
    if (app) {
        app->addDelegate(this);
        app->addDelegate(obj_);
    }
    return true;
}

void TroubleShootModule::shutdown()
{
    if (app_) {
        app_->removeDelegate(obj_);
        app_->removeDelegate(this);
    }
}

void TroubleShootModule::release()
{
    // A menu owns the items added to it.
    if (!menu_)
        delete item_;
    item_ = nullptr;
    menu_ = nullptr;
    delete this;
}

void TroubleShootModule::OnBeginRecord(const QString&)
{
    if (item_)
        item_->setEnabled(false);
}

void TroubleShootModule::OnEndRecord(const QString&)
{
    if (item_)
        item_->setEnabled(true);
}

void TroubleShootModule::OnLanguageChanged()
{
    for (const auto& f : retranslators_)
        f();
}

void TroubleShootModule::onTriggered()
{
    // Checked here as well as by disabling the item, because onTriggered is public and can be
    // called without the menu.
    if (!app_ || app_->recordState() == 1)
        return;
    obj_->showWizard(app_);
}

zusdk::IModule* createTroubleShootModule()
{
    return new TroubleShootModule;
}
