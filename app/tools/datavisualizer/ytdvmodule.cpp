/*
 * Creates the visualizer's dock and panel, places them in the main window and signs the panel up
 * for dock, playback, actor and application events. initialize() makes these links and shutdown()
 * undoes them before deleting the objects, since the event sources hold plain pointers to the
 * panel. release() ends the module object itself and so comes last.
 */
#include "app/tools/datavisualizer/ytdvmodule.h"

#include "app/tools/datavisualizer/ytdatavlconfigwidget.h"
#include "app/tools/datavisualizer/ytdatavlpanel.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/playcontroller.h"
#include "zusdk/zuuimanager.h"

#include <QDockWidget>

using namespace zucore::solver;

bool YTDVmodule::initialize(ZUApplication* app)
{
    app_ = app;
    dock_ = new DockPanel(QStringLiteral("DataVlPanel"));
    panel_ = new YTDataVlPanel(nullptr);
    // Nothing has been registered yet, so a failure needs no more than deleting both objects.
    if (!dock_->setWidget(panel_)) {
        delete panel_;
        panel_ = nullptr;
        delete dock_;
        dock_ = nullptr;
        return false;
    }
    dock_->setTitle(tr("Data Visualizer"));
    dock_->addDelegate(panel_);
    PlayController::instance().addDelegate(panel_);
    ActorsManager::instance().addDelegate(panel_);
    if (app)
        app->addDelegate(panel_);
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    if (ui) {
        // Behind the model alignment dock when it exists; otherwise a dock of its own.
        if (DockPanel* alignment = ui->dockPanel(QStringLiteral("RoleAlignmentPanel"))) {
            alignment->tabifyWith(dock_);
            // Raised again after tabbing, so the alignment dock stays in front and the visualizer
            // waits behind it.
            if (QDockWidget* front = alignment->dockWidget())
                front->raise();
        } else
            ui->addDockPanel(dock_, Qt::BottomDockWidgetArea);
    }
    if (app)
        app->addDelegate(this);
    return true;
}

void YTDVmodule::OnLanguageChanged()
{
    if (dock_)
        dock_->setTitle(tr("Data Visualizer"));
    if (panel_)
        panel_->configWidget()->retranslate();
}

// Every delegate is taken off before the panel is deleted, or a later event would call into freed
// memory. The pointers are then nulled, so a repeated call finds nothing to do.
void YTDVmodule::shutdown()
{
    if (panel_) {
        PlayController::instance().removeDelegate(panel_);
        ActorsManager::instance().removeDelegate(panel_);
        if (dock_)
            dock_->removeDelegate(panel_);
        if (app_ && app_->delegates().contains(panel_))
            app_->removeDelegate(panel_);
    }
    if (app_ && app_->delegates().contains(this))
        app_->removeDelegate(this);
    delete panel_;
    panel_ = nullptr;
    delete dock_;
    dock_ = nullptr;
}

// Works because createYTDVmodule() allocates with new; the pointer must not be used after this
// call.
void YTDVmodule::release()
{
    delete this;
}

zusdk::IModule* createYTDVmodule()
{
    return new YTDVmodule;
}
