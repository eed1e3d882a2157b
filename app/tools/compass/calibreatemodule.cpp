#include "app/tools/compass/calibreatemodule.h"

#include <QCoreApplication>
#include <QMenu>
#include <QWidget>

#include "app/tools/compass/calibrate_ui.h"
#include "app/tools/compass/calibrateoper.h"
#include "zusdk/zuuimanager.h"

bool CalibreateModule::initialize(ZUApplication* app)
{
    app_ = app;
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    if (ui) {
        menu_ = ui->menu(QStringLiteral("Tools"));
        if (!menu_) {
            ownMenu_ = new QMenu(QCoreApplication::translate("QObject", "&Tools"));
            ownMenu_->setObjectName(QStringLiteral("Tools"));
            menu_ = new Menu;
            menu_->setMenu(ownMenu_);
            ui->addMenu(QStringLiteral("Tools"), menu_);
        }
    }
    item_ = new MenuItem;
    item_->setEnabled(true);
    item_->setText(tr("Calibrate Sensor"));
    item_->setVisible(true);
    if (menu_)
        menu_->addItem(item_);
    // Kept to the end of the program: it may hold a device's observers while a wizard runs.
    oper_ = new CalibrateOper(QCoreApplication::instance());
    item_->setTriggeredHandler([this] { runWizard(); });
    if (app)
        app->addDelegate(this);
    return true;
}

void CalibreateModule::shutdown()
{
    if (app_)
        app_->removeDelegate(this);
}

void CalibreateModule::release()
{
    // A menu owns the items added to it; the menu this module made goes with it.
    if (ownMenu_)
        delete menu_;
    else if (!menu_)
        delete item_;
    menu_ = nullptr;
    ownMenu_ = nullptr;
    item_ = nullptr;
    delete this;
}

void CalibreateModule::OnBeginRecord(const QString&)
{
    if (item_)
        item_->setEnabled(false);
}

void CalibreateModule::OnEndRecord(const QString&)
{
    if (item_)
        item_->setEnabled(true);
}

void CalibreateModule::OnLanguageChanged()
{
    if (ownMenu_)
        ownMenu_->setTitle(QCoreApplication::translate("QObject", "&Tools"));
    if (item_)
        item_->setText(tr("Calibrate Sensor"));
}

void CalibreateModule::runWizard()
{
    ZUUIManager* ui = app_ ? app_->uiManager() : nullptr;
    QWidget* window = ui ? ui->mainWindow() : nullptr;
    Calibrate_UI wizard(oper_, window);
    if (window) {
        const QRect frame = window->geometry();
        wizard.move(frame.left() + frame.width() / 4, frame.top() + frame.height() / 4);
    }
    wizard.exec();
}

zusdk::IModule* createCalibreateModule()
{
    return new CalibreateModule;
}
