#pragma once
// The firmware update tool's module: "Upgrade" in the "Tools" menu, which opens the update
// window on the current actor's hub or on a hub the user picks.
#include "zusdk/imodule.h"
#include "zusdk/toolsmenuentry.h"
#include "zusdk/zuapplication.h"

class MenuItem;
class UpdateWidget;

namespace zucore::solver {
class Actor;
}

class updatemodule : public ZUApplication::IDelegate, public zusdk::IModule
{
public:
    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;

    void OnBeginRecord(const QString& path) override;
    void OnEndRecord(const QString& path) override;
    void OnLanguageChanged() override;

    void onUpgradeTriggered();
    // True when "Upgrade" goes to the device picker for this actor (null: no actor).
    bool needsDeviceChoice(zucore::solver::Actor* actor) const;
    void openForActor(zucore::solver::Actor* actor);

    UpdateWidget* window() const { return window_; }
    MenuItem* menuItem() const { return tools_.item(); }

private:
    ZUApplication* app_ = nullptr;
    ToolsMenuEntry tools_;
    UpdateWidget* window_ = nullptr;
};

// The module table's factory.
zusdk::IModule* createUpdateModule();
