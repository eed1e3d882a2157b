#pragma once
// The feature module of live broadcasting: the broadcaster and its settings page.
#include "zusdk/imodule.h"

class BroadcasterEx;
class BroadCastSettingsPanel;

class BroadcastModule : public zusdk::IModule
{
public:
    bool initialize(ZUApplication* app) override;
    void shutdown() override;
    void release() override;
    BroadcasterEx* broadcaster() const { return m_broadcaster; }
    BroadCastSettingsPanel* panel() const { return m_panel; }

private:
    ZUApplication* m_app = nullptr;
    BroadcasterEx* m_broadcaster = nullptr;
    BroadCastSettingsPanel* m_panel = nullptr;
};

// The module table's factory.
zusdk::IModule* createBroadcastModule();
