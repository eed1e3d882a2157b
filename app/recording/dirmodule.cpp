/*
 * Builds the work directory panel, hands its dock to the UI manager for the bottom area and sets
 * the dock title again on translation.
 */
#include "app/recording/dirmodule.h"

#include "app/recording/workdirwidget.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

bool DirModule::initialize(ZUApplication* app)
{
    m_dock = new DockPanel(QStringLiteral("WorkDirectoryPanel"));
    m_panel = new WorkDirWidget(nullptr);
    if (!m_dock->setWidget(m_panel)) return false;
    m_dock->setTitle(tr("Working Directory"));
    if (app && app->uiManager()) app->uiManager()->addDockPanel(m_dock, Qt::BottomDockWidgetArea);
    connect(m_panel.data(), &WorkDirWidget::sig_onTranslate, this, &DirModule::onTranslate);
    return true;
}

void DirModule::shutdown() {}

// The panel is a QPointer, so one that is already gone reads null and is not deleted twice. The
// module deletes itself last and must therefore come from new, as in createDirModule.
void DirModule::release()
{
    delete m_panel.data();
    m_panel = nullptr;
    delete m_dock;
    m_dock = nullptr;
    delete this;
}

void DirModule::onTranslate()
{
    if (m_dock) m_dock->setTitle(tr("Working Directory"));
}

zusdk::IModule* createDirModule()
{
    return new DirModule;
}
