#pragma once
// The feature module of the "Sensor Map" dock: the sensor manager panel on the right.
#include "zusdk/imodule.h"
#include "zusdk/zuapplication.h"

class DockPanel;
class YTSensorsManagerPanel;

class SensorManagerModule : public zusdk::IModule, public ZUApplication::IDelegate
{
public:
    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;
    void OnLanguageChanged() override;

    YTSensorsManagerPanel* panel() const { return panel_; }
    DockPanel* dock() const { return dock_; }

private:
    ZUApplication* app_ = nullptr;
    YTSensorsManagerPanel* panel_ = nullptr;
    DockPanel* dock_ = nullptr;
};
