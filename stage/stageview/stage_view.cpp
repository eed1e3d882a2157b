/*
 * Owns the render widget and passes commands on to it. A scene or layout change takes two steps: a
 * Change method puts a handler on the caller's command, and pushPreFrameUpdateCmd hands that
 * command to the widget; the plain ViewResize does both itself. The widget is held by a QPointer,
 * which turns null when Qt deletes it along with its parent, so methods test it before use.
 */
#include "stage/stageview/stage_view.h"

#include "stage/stageview/render_widget.h"
#include "stage/stageview/stage_scene.h"
#include "stage/stageview/view_commands.h"

namespace StageView {

using BVHTaskCommand::TaskCommand;

StageViewQTIns* StageViewQTIns::mp_Ins = nullptr;

// Created on first use and without a lock, so first calls must not come from two threads at once.
// After releaseIns the next call makes a new object.
StageViewQTIns* StageViewQTIns::instance()
{
    if (!mp_Ins)
        mp_Ins = new StageViewQTIns();
    return mp_Ins;
}

void StageViewQTIns::releaseIns()
{
    delete mp_Ins;
    mp_Ins = nullptr;
}

StageViewQTIns::StageViewQTIns() = default;

StageViewQTIns::StageViewQTIns(const StageViewQTIns& other) : m_render(other.m_render) {}

QTWidgetRenderSingleThread* StageViewQTIns::renderWidget() const
{
    return m_render.data();
}

StageViewQTIns& StageViewQTIns::operator=(const StageViewQTIns& other)
{
    m_render = other.m_render;
    return *this;
}

StageViewQTIns::~StageViewQTIns()
{
    // Deleting null does nothing, so this also holds when the parent has already deleted the
    // widget.
    delete m_render.data();
}

bool StageViewQTIns::initalRenderIns(QWidget* parent)
{
    // Both tests are needed: the widget may exist with a failed initialize, and the flag may
    // outlive a widget deleted by its parent.
    if (m_render && m_initialised)
        return true;
    if (m_render) {
        // the previous attempt failed: start again from scratch
        delete m_render.data();
        m_render = nullptr;
    }
    m_initialised = false;
    if (!parent)
        return false;
    m_render = new QTWidgetRenderSingleThread(parent, 0);
    m_render->show();
    // On failure the widget stays and the flag stays false, which makes the next call start over.
    if (!m_render->initialize())
        return false;
    m_initialised = true;
    m_render->show();
    return true;
}

bool StageViewQTIns::pushPreFrameUpdateCmd(TaskCommand* command)
{
    if (!m_render || !command)
        return false;
    return m_render->pushCommand(command);
}

bool StageViewQTIns::EnableRenderUpdate()
{
    if (!m_render)
        return false;
    return m_render->enableRender();
}

bool StageViewQTIns::DisableRenderUpdate()
{
    if (!m_render)
        return false;
    return m_render->disableRender();
}

// As in the other Change methods, a null command is caught before the handler is created, so none
// is left without an owner.
bool StageViewQTIns::ChangeGroundVisible(bool visible, TaskCommand* command)
{
    return command && command->setCmdExcImp(new GroundCmdExcHandler(visible));
}

bool StageViewQTIns::ChangeShadowVisible(bool visible, TaskCommand* command)
{
    return command && command->setCmdExcImp(new ShadowCmdExcHandler(visible));
}

bool StageViewQTIns::ChangeOriginMarkerVisible(bool visible, TaskCommand* command)
{
    return command && command->setCmdExcImp(new OriginMakerCmdExcHandler(visible));
}

bool StageViewQTIns::ChangeCenterOfMassShow(bool show, TaskCommand* command)
{
    return command && command->setCmdExcImp(new CenterOfMassShowCmdExcHandler(show));
}

double StageViewQTIns::pixelRatio() const { return m_render ? m_render->pixelRatio() : 1.0; }

bool StageViewQTIns::ChangeViewLayout(ViewLayout layout, TaskCommand* command)
{
    return command && command->setCmdExcImp(new ViewControlForQTCmdExcHandler(int(layout), pixelRatio()));
}

// Without a widget there is nothing to resize, which counts as success here.
bool StageViewQTIns::ViewResize()
{
    if (!m_render)
        return true;
    auto* cmd = new TaskCommand;
    cmd->setCmdExcImp(new ViewSizeChangeExcHandler(pixelRatio()));
    cmd->setReleaseWhenEnded(true);
    m_render->pushCommand(cmd);
    return true;
}

bool StageViewQTIns::ViewResize(int, int) { return m_render != nullptr; }

}  // namespace StageView
