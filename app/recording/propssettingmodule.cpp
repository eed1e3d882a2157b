/*
 * Puts the props panel into a dock on the right and retitles the dock when the language changes.
 * The calls run initialize, shutdown, release: shutdown takes the delegate back while the object
 * still exists, and release destroys the panel, the dock and the module itself.
 */
#include "app/recording/propssettingmodule.h"

#include "app/recording/propspanel.h"
#include "app/recording/recordingmodules.h"
#include "zusdk/zuuimanager.h"

#include <QCoreApplication>
#include <QDockWidget>

namespace {

// Translated anew on each call, so the first title and a later language change share it.
QString psmTitle()
{
    return QCoreApplication::translate("QObject", "Prop Settings");
}

}  // namespace

Propssettingmodule::Propssettingmodule(IPropsView* view)
    : m_view(view)
{}

bool Propssettingmodule::initialize(ZUApplication* app)
{
    m_app = app;
    m_panel = new PropsPanel(nullptr, m_view);
    m_dock = new DockPanel(QStringLiteral("PropsSettingPanel"));
    m_dock->setWidget(m_panel);
    m_dock->setTitle(psmTitle());
    // With a null app the panel and dock are still made, but docked nowhere.
    if (app && app->uiManager())
        app->uiManager()->addDockPanel(m_dock, Qt::RightDockWidgetArea);
    if (app)
        app->addDelegate(this);
    return true;
}

void Propssettingmodule::shutdown()
{
    if (m_app)
        m_app->removeDelegate(this);
}

void Propssettingmodule::release()
{
    // The dock window holds the panel; the panel goes first, out of its registries.
    delete m_panel.data();
    m_panel = nullptr;
    delete m_dock;
    m_dock = nullptr;
    // Needs a module made with new; no member may be touched after this.
    delete this;
}

void Propssettingmodule::OnLanguageChanged()
{
    if (m_dock)
        m_dock->setTitle(psmTitle());
}

zusdk::IModule* createPropssettingmodule()
{
    return new Propssettingmodule;
}
