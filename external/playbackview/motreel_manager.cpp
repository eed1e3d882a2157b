/*
 * Turns facade calls into work on the stage by two routes. Per-frame data such as frames, gravity
 * points, stick contacts and lit joints goes straight to the ActorFrameManager, in the caller's
 * own call. Changes to the scene are wrapped in a TaskCommand, given a handler by the manager
 * concerned and pushed to the stage view by queue(), so true from those means the command was
 * accepted, not that it has run. InitalMotreelManager sets up the singletons and the animation
 * callback that the rest relies on, and the destructor takes them down in a fixed order.
 */
#include "external/playbackview/motreel_manager.h"

#include "external/glstatekit/glstatekit.h"
#include "external/gizmokit/gizmokit.h"
#include "external/motionclip/motionclip.h"
#include "stage/faultjournal/fault_journal.h"
#include "stage/figurestage/characterization_manager.h"
#include "stage/frameexchange/actor_frame_manager.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/render_widget.h"
#include "stage/stageview/stage_view.h"

#include <osgViewer/CompositeViewer>
#include <osgViewer/View>

namespace Motreel {

using BVHTaskCommand::TaskCommand;
using FigureStage::CharacterizationManager;
using FrameExchange::ActorFrameManager;
using StageView::StageViewQTIns;

namespace playback_detail {

// Installs or removes the props pick handler on every view.
class PropsPickCmdExcHandler : public BVHTaskCommand::ICmdExcDelegate {
public:
    explicit PropsPickCmdExcHandler(bool enable) : ICmdExcDelegate(1, 60), m_enable(enable) {}
    // Ready only once a composite viewer is registered. Execute fetches the viewer again instead
    // of relying on this answer, since the two are separate calls.
    bool Prepare() override { return FrameExchange::SceneCfgShare::instance()->getCompositeViewer() != nullptr; }
    bool Execute() override
    {
        osgViewer::CompositeViewer* viewer = FrameExchange::SceneCfgShare::instance()->getCompositeViewer();
        if (!viewer)
            return false;
        // Views are settled one by one, so asking twice for the same state changes nothing. With
        // two views of which one already has the handler, enabling adds just one.
        for (unsigned i = 0; i < viewer->getNumViews(); ++i) {
            osgViewer::View* view = viewer->getView(i);
            if (!view)
                continue;
            osgViewer::View::EventHandlers& handlers = view->getEventHandlers();
            GizmoKit::PropsPickHandler* existing = nullptr;
            // The search only remembers the handler. Adding or removing waits until the loop is
            // over, because either one alters the list being walked here.
            for (auto& h : handlers)
                if (auto* p = dynamic_cast<GizmoKit::PropsPickHandler*>(h.get()))
                    existing = p;
            if (m_enable && !existing)
                view->addEventHandler(new GizmoKit::PropsPickHandler);
            else if (!m_enable && existing)
                view->removeEventHandler(existing);
        }
        // True also when no view needed a change: already being in the wanted state counts as
        // success.
        return true;
    }
    bool Finish() override { return true; }

private:
    // The wanted state, not a toggle. It is copied in because the command may run after
    // EnablePropsPick has returned.
    bool m_enable;
};

}  // namespace playback_detail

MotreelManager* MotreelManager::m_pIns = nullptr;

MotreelManager* MotreelManager::Ins()
{
    // Nothing locks this check, so the first call has to be over before several threads use the
    // facade.
    if (!m_pIns)
        m_pIns = new MotreelManager;
    return m_pIns;
}

void MotreelManager::ReleaseIns()
{
    // Deleting null does nothing, so a release without an instance is harmless. A later Ins()
    // makes a fresh manager that must be initialised again.
    delete m_pIns;
    m_pIns = nullptr;
}

MotreelManager::MotreelManager() = default;

MotreelManager::~MotreelManager()
{
    // the scene goes first: no props object may report into a released registry
    FrameExchange::SceneCfgShare* reg = FrameExchange::SceneCfgShare::instance();
    // The group may be null, for instance when rendering never came up; then there is no callback
    // to take off.
    if (osg::Group* characters = reg->getCharacterSceneNode())
        characters->removeUpdateCallback(m_animation.get());
    reg->setBaseAnimationSceneNode(nullptr);
    StageViewQTIns::releaseIns();
    CharacterizationManager::releaseIns();
    // Dropped last, so the animation manager outlives the release of the stage view and of the
    // figures.
    m_animation = nullptr;
}

bool MotreelManager::InitalMotreelManager(QWidget* host, const std::string& appDir)
{
    // every singleton is made here, on the GUI thread, before any other thread uses one
    GlStateKit::GlStateKitManager::instance();
    ActorFrameManager::Ins();
    FrameExchange::SceneCfgShare* reg = FrameExchange::SceneCfgShare::instance();
    FaultJournal::MotreelCommonErrorMsg::instance();
    CharacterizationManager* figures = CharacterizationManager::instance();
    FigureStage::BVHPropsProertyManager::instance();
    StageViewQTIns* stage = StageViewQTIns::instance();

    // Both steps run whatever the other returns; a failed avatar load still leaves the stage
    // rendering, though the result below is false.
    const bool renderOk = stage->initalRenderIns(host);
    const bool modelOk = figures->initalCharacterModel(appDir);
    bool animationOk = false;
    if (renderOk) {
        osg::Group* characters = reg->getCharacterSceneNode();
        if (characters) {
            // A repeated call keeps the existing manager. Making another would leave two update
            // callbacks on the character group.
            if (!m_animation.valid()) {
                m_animation = new MotionClip::BasicAnimationManager;
                characters->addUpdateCallback(m_animation.get());
            }
            reg->setBaseAnimationSceneNode(m_animation.get());
            animationOk = true;
        }
    }
    m_initialised = renderOk && modelOk && animationOk;
    return m_initialised;
}

// attach is called before this returns, which is why the callers' lambdas can capture their
// arguments by reference.
bool MotreelManager::queue(const std::function<bool(TaskCommand*)>& attach)
{
    auto* cmd = new TaskCommand;
    cmd->setReleaseWhenEnded(true);
    // An attach that reports success without leaving a handler on the command is refused as well.
    if (!attach(cmd) || !cmd->cmdExcImp()) {
        delete cmd;
        return false;
    }
    // Until the push succeeds the command belongs to this function, which must free it. Afterwards
    // it frees itself when it ends, so it must not be touched here again.
    if (!StageViewQTIns::instance()->pushPreFrameUpdateCmd(cmd)) {
        delete cmd;
        return false;
    }
    return true;
}

bool MotreelManager::RequireActorsCount(unsigned n)
{
    const bool ok = ActorFrameManager::Ins()->RequireActorCount(n);
    // Zero also clears the figures from the scene. queue() stands left of the &&, so the clearing
    // is queued even if the buffers refused: with ok false the figures still go and the call
    // returns false.
    if (n == 0)
        return queue([](TaskCommand* c) { return CharacterizationManager::instance()->ClearOrRemoveActor(c, 0, 0); }) &&
               ok;
    return ok;
}

bool MotreelManager::BuildBvhHierarchy(const char* bvhText, unsigned renderId, const std::string& name)
{
    // Checked first because a std::string cannot be built from a null pointer.
    if (!bvhText)
        return false;
    const std::string text(bvhText);
    return queue([&](TaskCommand* c) {
        return CharacterizationManager::instance()->createLoadBVHCommand(text, static_cast<int>(renderId), name, c);
    });
}

bool MotreelManager::FlushFrame(const BVH_FRAME& frame, unsigned renderId, void* record)
{
    // The cast checks nothing: record must be null or point to a FrameExchange::FrameRecord.
    return ActorFrameManager::Ins()->FlushFrameData(renderId, frame,
                                                    static_cast<const FrameExchange::FrameRecord*>(record));
}

bool MotreelManager::PutGravity(const BVH_POSITION& point, int renderId)
{
    return ActorFrameManager::Ins()->PutGravity(point, renderId);
}

bool MotreelManager::StickContact(const BVH_STICKCONTACT* contacts, std::size_t count, unsigned renderId)
{
    return ActorFrameManager::Ins()->StickContact(contacts, count, static_cast<int>(renderId));
}

bool MotreelManager::LightenJoint(const int* joints, std::size_t count, unsigned renderId)
{
    return ActorFrameManager::Ins()->LightenJoins(joints, count, renderId);
}

bool MotreelManager::EnableRenderAndDataBufferFlush()
{
    // Kept in two locals so that both halves are tried. Written as one && expression, a failed
    // data flush would skip the render update. False can therefore mean that one half is on.
    const bool a = ActorFrameManager::Ins()->EnableDataFlush();
    const bool b = StageViewQTIns::instance()->EnableRenderUpdate();
    return a && b;
}

bool MotreelManager::DisableRenderAndDataBufferFlush()
{
    const bool a = ActorFrameManager::Ins()->DisableDataFlush();
    const bool b = StageViewQTIns::instance()->DisableRenderUpdate();
    return a && b;
}

bool MotreelManager::ChangeContactColor(const std::string& jointName, const BVH_STICKCONTACT_COLOR& colour)
{
    return queue([&](TaskCommand* c) {
        return CharacterizationManager::instance()->ChangeActorStactColorCommand(jointName, colour, c);
    });
}

bool MotreelManager::ChangeActorName(unsigned renderId, const std::string& name)
{
    return queue(
        [&](TaskCommand* c) { return CharacterizationManager::instance()->createChangeActorNameCommand(renderId, name, c); });
}

bool MotreelManager::ChangeGroundVisible(bool visible)
{
    return queue([&](TaskCommand* c) { return StageViewQTIns::instance()->ChangeGroundVisible(visible, c); });
}

bool MotreelManager::ChangeShaowVisible(bool visible)
{
    return queue([&](TaskCommand* c) { return StageViewQTIns::instance()->ChangeShadowVisible(visible, c); });
}

bool MotreelManager::ChangeOriginMarkerVisible(bool visible)
{
    return queue([&](TaskCommand* c) { return StageViewQTIns::instance()->ChangeOriginMarkerVisible(visible, c); });
}

// The actor id is ignored, so the setting is passed on for the stage as a whole.
bool MotreelManager::ChangeCenterOfMessVisible(bool visible, const std::string& /*actorId*/)
{
    return queue([&](TaskCommand* c) { return StageViewQTIns::instance()->ChangeCenterOfMassShow(visible, c); });
}

bool MotreelManager::ChangeViewLayout(ViewLayout layout)
{
    return queue([&](TaskCommand* c) { return StageViewQTIns::instance()->ChangeViewLayout(layout, c); });
}

bool MotreelManager::RemoveActorById(unsigned renderId)
{
    // The buffer goes at once, the figure only when its command runs. As with a count of zero, a
    // failed buffer removal does not stop the figure's removal from being queued, but it does make
    // the result false.
    const bool ok = ActorFrameManager::Ins()->DelActorBuffer(renderId);
    return queue([&](TaskCommand* c) { return CharacterizationManager::instance()->ClearOrRemoveActor(c, 1, renderId); }) &&
           ok;
}

bool MotreelManager::setCameraTraceState(bool on, const std::string& actorId)
{
    return queue([&](TaskCommand* c) { return CharacterizationManager::instance()->CameraTrace(c, on, actorId); });
}

bool MotreelManager::ResetCameraTraceOffset()
{
    return queue([](TaskCommand* c) { return CharacterizationManager::instance()->CameraHomePosition(c); });
}

bool MotreelManager::RegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* listener)
{
    // Called directly, without a command, so the result is the characterization manager's own
    // answer and not just that of the queue.
    return CharacterizationManager::instance()->RegistPropsPropertyChangeNotify(listener);
}

bool MotreelManager::UnRegistPropsPropertyChangeNotify(FigureStage::IPropsPropertyModifyNotify* listener)
{
    return CharacterizationManager::instance()->UnRegistPropsPropertyChangeNotify(listener);
}

bool MotreelManager::EnablePropsPick(bool enable)
{
    return queue([&](TaskCommand* c) { return c->setCmdExcImp(new playback_detail::PropsPickCmdExcHandler(enable)); });
}

bool MotreelManager::ShowPropsDragger(int id, const std::string& name, bool show)
{
    return queue([&](TaskCommand* c) { return CharacterizationManager::instance()->ShowPropsDragger(c, id, name, show); });
}

bool MotreelManager::ShowContactPointDragger(int id, const std::string& name, bool show)
{
    return queue(
        [&](TaskCommand* c) { return CharacterizationManager::instance()->ShowContactPointDragger(c, id, name, show); });
}

bool MotreelManager::SetPropsGemoetryMat(int id, const std::string& name, const double* matrix)
{
    return queue(
        [&](TaskCommand* c) { return CharacterizationManager::instance()->SetPropsGemoetryMat(c, id, name, matrix); });
}

}  // namespace Motreel
