#pragma once
// The trouble-shooter's module: "&Troubleshooting..." in the "Help" menu.
#include "zusdk/imodule.h"
#include "zusdk/zuapplication.h"

#include <functional>
#include <vector>

class Menu;
class MenuItem;
class TroubleShootObj;

class TroubleShootModule : public ZUApplication::IDelegate, public zusdk::IModule
{
public:
    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;

    void OnBeginRecord(const QString& path) override;
    void OnEndRecord(const QString& path) override;
    void OnLanguageChanged() override;

    // The menu item's action: opens the wizard unless a recording runs.
    void onTriggered();
    MenuItem* menuItem() const { return item_; }

private:
    ZUApplication* app_ = nullptr;
    Menu* menu_ = nullptr;
    MenuItem* item_ = nullptr;
    TroubleShootObj* obj_ = nullptr;
    std::vector<std::function<void()>> retranslators_;
};

// The module table's factory.
zusdk::IModule* createTroubleShootModule();
