/*
 * Puts the wizard behind a menu entry that is disabled while a recording runs, and keeps one
 * device operation that every wizard run shares.
 */
#include "app/tools/compass/calibreatemodule.h"

#include <QCoreApplication>
#include <QWidget>

#include "app/tools/compass/calibrate_ui.h"
#include "app/tools/compass/calibrateoper.h"
#include "zusdk/zuuimanager.h"

bool CalibreateModule::initialize(ZUApplication* app)
{
    app_ = app;
    tools_.add(app ? app->uiManager() : nullptr, tr("Calibrate Sensor"));
    // Kept to the end of the program: it may hold a device's observers while a wizard runs.
    oper_ = new CalibrateOper(QCoreApplication::instance());
    tools_.item()->setTriggeredHandler([this] { runWizard(); });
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
    // The menu entry goes first, as its handler calls into this object; after the delete the
    // caller must not touch the module.
    tools_.release();
    delete this;
}

void CalibreateModule::OnBeginRecord(const QString&)
{
    tools_.setEnabled(false);
}

void CalibreateModule::OnEndRecord(const QString&)
{
    tools_.setEnabled(true);
}

void CalibreateModule::OnLanguageChanged()
{
    tools_.retranslate(tr("Calibrate Sensor"));
}

void CalibreateModule::runWizard()
{
    ZUUIManager* ui = app_ ? app_->uiManager() : nullptr;
    QWidget* window = ui ? ui->mainWindow() : nullptr;
    Calibrate_UI wizard(oper_, window);
    if (window) {
        const QRect frame = window->geometry();
        // A quarter in from the window's corner: a window at left 100 and 1200 wide puts the
        // wizard at 400.
        wizard.move(frame.left() + frame.width() / 4, frame.top() + frame.height() / 4);
    }
    // Blocks until the wizard closes; the wizard then dies with this scope, while oper_ lives on
    // for the next run.
    wizard.exec();
}

zusdk::IModule* createCalibreateModule()
{
    return new CalibreateModule;
}
