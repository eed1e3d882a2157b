/*
 * Builds the bottom dock with the transport panel, links the panel to application and dock
 * notifications, and takes it all down again. release() ends the module's life, since the object
 * deletes itself there.
 */
#include "app/recording/playcontrollermodule.h"

#include "app/recording/ytplaycontrollerpanel.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

bool PlayControllerModule::initialize(ZUApplication* app)
{
    m_app = app;
    m_dock = new DockPanel(QStringLiteral("PlayController"));
    m_panel = new YTPlayControllerPanel(nullptr);
    if (!m_dock->setWidget(m_panel)) return false;
    if (app) app->addDelegate(m_panel);
    m_dock->addDelegate(m_panel);
    m_dock->setTitle(tr("Contact Editing"));
    if (app && app->uiManager()) app->uiManager()->addDockPanel(m_dock, Qt::BottomDockWidgetArea);
    connect(m_panel, &YTPlayControllerPanel::sig_onTranslate, this, &PlayControllerModule::onTranslate);
    return true;
}

void PlayControllerModule::shutdown() {}

void PlayControllerModule::release()
{
    // The panel leaves both delegate lists before it is deleted, so neither can call a destroyed
    // object.
    if (m_dock && m_panel) m_dock->removeDelegate(m_panel);
    if (m_app && m_panel) m_app->removeDelegate(m_panel);
    // Null when the panel has gone already, and deleting null does nothing.
    delete m_panel.data();
    m_panel = nullptr;
    delete m_dock;
    m_dock = nullptr;
    delete this;
}

void PlayControllerModule::onTranslate()
{
    if (m_dock) m_dock->setTitle(tr("Contact Editing"));
}

zusdk::IModule* createPlayControllerModule()
{
    return new PlayControllerModule;
}
