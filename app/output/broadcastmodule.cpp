/*
 * Ties a broadcaster and its settings page to the application: initialize() builds both and
 * registers the page, shutdown() takes the page out before stopping the broadcaster, and release()
 * deletes both and then the module itself.
 */
#include "app/output/broadcastmodule.h"

#include "app/output/broadcasterex.h"
#include "app/output/broadcastsettingspanel.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

bool BroadcastModule::initialize(ZUApplication* app)
{
    m_app = app;
    m_broadcaster = new BroadcasterEx;
    m_panel = new BroadCastSettingsPanel(m_broadcaster);
    m_broadcaster->initialize();
    if (app && app->uiManager())
        app->uiManager()->addSettingsPanel(m_panel);
    return true;
}

void BroadcastModule::shutdown()
{
    if (m_app && m_app->uiManager() && m_panel)
        m_app->uiManager()->removeSettingsPanel(m_panel);
    if (m_broadcaster)
        m_broadcaster->shutdown();
}

void BroadcastModule::release()
{
    delete m_broadcaster;
    m_broadcaster = nullptr;
    delete m_panel;
    m_panel = nullptr;
    // Relies on the factory's plain new; no member may be touched after this.
    delete this;
}

zusdk::IModule* createBroadcastModule()
{
    return new BroadcastModule;
}
