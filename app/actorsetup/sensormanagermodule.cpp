/*
 * Builds the sensor panel in a dock on the right of the main window, retitles the dock when the
 * language changes, and tears everything down in release().
 */
#include "app/actorsetup/sensormanagermodule.h"

#include "app/actorsetup/actorsetupmodules.h"
#include "app/actorsetup/ytsensorsmanagerpanel.h"
#include "zusdk/zuuimanager.h"

#include <QObject>

bool SensorManagerModule::initialize(ZUApplication* app)
{
    app_ = app;
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    panel_ = new YTSensorsManagerPanel(nullptr);
    dock_ = new DockPanel(QStringLiteral("SensorsManagerPanel"));
    dock_->setWidget(panel_);
    dock_->setTitle(QObject::tr("Sensor Map"));
    if (ui)
        ui->addDockPanel(dock_, Qt::RightDockWidgetArea);
    if (app)
        app->addDelegate(this);
    return true;
}

void SensorManagerModule::shutdown() {}

void SensorManagerModule::release()
{
    // Deregistered first, so no language change can reach the module once it is being destroyed.
    if (app_)
        app_->removeDelegate(this);
    // The panel goes before the dock: if the dock has become its Qt parent, the dock's destructor
    // would otherwise delete it first.
    delete panel_;
    panel_ = nullptr;
    delete dock_;
    dock_ = nullptr;
    delete this;
}

void SensorManagerModule::OnLanguageChanged()
{
    if (dock_)
        dock_->setTitle(QObject::tr("Sensor Map"));
}

zusdk::IModule* createSensorManagerModule()
{
    return new SensorManagerModule;
}
