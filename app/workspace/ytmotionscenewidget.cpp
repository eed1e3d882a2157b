/*
 * Passes what the solver and the view controls ask for on to one scene player, translating the
 * solver's avatar indices into actor ids on the way. The constructor picks the player, starts
 * following the current actor and registers as render provider, but the player is initialised only
 * when the widget is first shown. Until that succeeds initialised_ is false and both view
 * operations and provider calls are dropped, so hierarchies built earlier are replayed right after
 * it. The atomics initialised_, cameraTrace_ and currentId_ are the state shared between the GUI
 * and the solver's threads.
 */
#include "app/workspace/ytmotionscenewidget.h"

#include "external/playbackview/motreel_manager.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/internal/motreelfactor.h"
#include "zucore/solver/outputsettings.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdint>

using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::ActorsManagerBase;
using zucore::solver::BaseActor;

namespace {

// Read once in the constructor, so a change affects later widgets and leaves existing ones with
// the player they have.
std::atomic<IScenePlayer*> g_defaultScenePlayer{nullptr};

// The 8 bytes the stage keeps beside each frame.
struct SceneFrameRecord {
    int32_t dataFormat;
    uint8_t displacement;
    uint8_t reserved[3];
};
// The player receives this record as a bare pointer, so the layout is pinned at compile time: 4 +
// 1 + 3 bytes.
static_assert(sizeof(SceneFrameRecord) == 8, "frame record layout");

}  // namespace

// Follows the list's current actor for the provider's threads.
class YTMotionSceneWidget::ListWatch : public ActorsManager::IDelegate
{
public:
    explicit ListWatch(YTMotionSceneWidget* w) : w_(w) {}
    void currentActorChanged(Actor* now, Actor*, ActorsManagerBase*) override
    {
        // Going through unsigned keeps actor ids apart from the "none" value: an id of -1 is
        // stored as 4294967295, while -1 itself means no current actor.
        w_->currentId_.store(now ? static_cast<long long>(static_cast<unsigned>(now->actorId())) : -1);
    }
    void actorRemoving(Actor* actor, ActorsManagerBase* list) override
    {
        // Removing some other actor must leave the id alone, so the removed one is compared with
        // the list's current actor first.
        if (actor && actor == list->currentActor()) w_->currentId_.store(-1);
    }
    void actorsClearing(ActorsManagerBase*) override { w_->currentId_.store(-1); }

private:
    YTMotionSceneWidget* w_;
};

void YTMotionSceneWidget::setDefaultPlayer(IScenePlayer* player)
{
    g_defaultScenePlayer.store(player);
}

YTMotionSceneWidget::YTMotionSceneWidget(QWidget* parent, IScenePlayer* player)
    : QWidget(parent)
{
    // The player is chosen in three steps: the argument, then the default set by setDefaultPlayer,
    // then the facade.
    if (!player) player = g_defaultScenePlayer.load();
    player_ = player ? player : facadeScenePlayer();
    ActorsManager& list = ActorsManager::instance();
    // The watch reports only later changes, so an actor that is already current has to be read
    // here once.
    if (Actor* cur = list.currentActor()) currentId_.store(static_cast<unsigned>(cur->actorId()));
    watch_ = new ListWatch(this);
    list.addDelegate(watch_);
    // Comes last because the solver may call in from its own threads once registered, and those
    // calls use player_ and currentId_.
    zucore::solver::CoreSolver::instance().setRenderProvider(this);
}

YTMotionSceneWidget::~YTMotionSceneWidget()
{
    zucore::solver::CoreSolver& core = zucore::solver::CoreSolver::instance();
    // Another widget may have registered itself since; its registration must survive this one's
    // destruction.
    if (core.renderProvider() == this) core.setRenderProvider(nullptr);
    ActorsManager::instance().removeDelegate(watch_);
    delete watch_;
    // The exchange clears the flag and tells whether initialise had succeeded, so release is
    // called only for a player this widget did initialise.
    if (initialised_.exchange(false)) player_->release();
}

bool YTMotionSceneWidget::event(QEvent* e)
{
    // A failed initialise leaves the flag false, so the next ShowToParent event tries again; after
    // a success this branch is not entered any more.
    if (e->type() == QEvent::ShowToParent && !initialised_.load()) {
        const bool ok = player_->initialise(this, QCoreApplication::applicationDirPath().toUtf8().toStdString());
        // Must be set before buildExistingActors, because BuildBvhHierarchy returns without
        // building while the flag is false.
        initialised_.store(ok);
        if (ok) {
            buildExistingActors();
            // Panels that waited for the 3D view (the props panel's listeners) go on now.
            if (ZUApplication* app = ZUApplication::instance())
                app->notifySceneReady();
        }
    }
    return QWidget::event(e);
}

void YTMotionSceneWidget::buildExistingActors()
{
    // Actors made before the first show: their hierarchies were dropped then; the render
    // road keeps the last one of every avatar.
    zucore::solver::internal::MotreelFactor* road = zucore::solver::CoreSolver::instance().motreelFactor();
    if (!road) return;
    const int count = ActorsManager::instance().actorCount();
    for (int i = 0; i < count; ++i) {
        // The list position serves as avatar index for both the factor and BuildBvhHierarchy. An
        // avatar without stored text has no hierarchy yet and is skipped.
        std::string text;
        road->hierarchyTextOf(i, text);
        if (!text.empty()) BuildBvhHierarchy(text.c_str(), i);
    }
}

void YTMotionSceneWidget::ExitFullScreenState()
{
    ZUApplication* app = ZUApplication::instance();
    ZUUIManager* ui = app ? app->uiManager() : nullptr;
    if (ui && ui->isFullScreen()) ui->exitFullScreen();
}

// Looks up the actor at an avatar index and copies what the caller needs into out. Returns false
// when nothing is visited at that index or the entry is not an Actor; out then keeps its defaults.
bool YTMotionSceneWidget::resolve(int avatarIndex, bool withName, ActorRef& out) const
{
    // The visitor is a captureless lambda with a void pointer argument, so its inputs and the
    // result travel in this struct. The current id is sampled before the visit.
    struct Ctx {
        ActorRef* out;
        bool withName;
        long long current;
    } ctx{&out, withName, currentId_.load()};
    ActorsManager::instance().visitActorAt(
        avatarIndex,
        [](BaseActor* base, void* p) {
            auto* c = static_cast<Ctx*>(p);
            auto* actor = dynamic_cast<Actor*>(base);
            if (!actor) return;
            c->out->found = true;
            c->out->id = static_cast<unsigned>(actor->actorId());
            c->out->current = c->current >= 0 && static_cast<long long>(c->out->id) == c->current;
            // Copying the name costs a string, so per-frame callers such as FlushFrame pass
            // withName as false.
            if (c->withName) c->out->name = actor->name();
        },
        &ctx);
    return out.found;
}

void YTMotionSceneWidget::applyTrace(bool on, const std::string& idText)
{
    // The state is remembered as well as sent, because BuildBvhHierarchy has to restore it after a
    // rebuild.
    cameraTrace_.store(on);
    player_->setCameraTraceState(on, idText);
}

// ---- view operations ----

void YTMotionSceneWidget::changeActorName(Actor* actor)
{
    if (!initialised_.load() || !actor) return;
    player_->changeActorName(static_cast<unsigned>(actor->actorId()), actor->name());
}

void YTMotionSceneWidget::setGroundVisible(bool on)
{
    if (initialised_.load()) player_->changeGroundVisible(on);
}

void YTMotionSceneWidget::setCenterOfMassVisible(bool on)
{
    if (initialised_.load()) player_->changeCenterOfMassVisible(on, std::string());
}

void YTMotionSceneWidget::setShadowVisible(bool on)
{
    if (initialised_.load()) player_->changeShadowVisible(on);
}

void YTMotionSceneWidget::setOriginMarkerVisible(bool on)
{
    if (initialised_.load()) player_->changeOriginMarkerVisible(on);
}

void YTMotionSceneWidget::setViewLayout(int layout)
{
    // Layouts are counted from 1 here and from 0 in the enum: 1 becomes ViewLayout 0 and 4 becomes
    // 3. Other values are ignored.
    if (!initialised_.load() || layout < 1 || layout > 4) return;
    player_->changeViewLayout(static_cast<ViewLayout>(layout - 1));
}

void YTMotionSceneWidget::removeActor(Actor* actor)
{
    if (!initialised_.load() || !actor) return;
    player_->removeActorById(static_cast<unsigned>(actor->actorId()));
}

void YTMotionSceneWidget::setCameraTrace(Actor* actor, bool on)
{
    if (!initialised_.load()) return;
    // Without an actor the player still gets the switch, with "0" as the id text.
    applyTrace(on, actor ? uintToStdString(static_cast<unsigned>(actor->actorId())) : std::string("0"));
}

void YTMotionSceneWidget::homeView()
{
    if (!initialised_.load())
        return;
    player_->resetCameraTraceOffset();
}

// ---- render provider ----

void YTMotionSceneWidget::RequireActorsCount(int count)
{
    // A negative count has to be stopped before the cast, which would turn -1 into 4294967295.
    if (!initialised_.load() || count < 0) return;
    player_->requireActorsCount(static_cast<unsigned>(count));
}

// Gives the player a new skeleton for the actor at avatarIndex. The result is true even when the
// call is dropped, so it does not tell the solver whether anything was built.
bool YTMotionSceneWidget::BuildBvhHierarchy(const char* text, int avatarIndex)
{
    ActorRef ref;
    if (!initialised_.load() || !text || !resolve(avatarIndex, true, ref)) return true;
    const std::string idText = uintToStdString(ref.id);
    // Points the camera trace at this actor when it is the current one, with the on or off state
    // unchanged.
    if (ref.current) applyTrace(cameraTrace_.load(), idText);
    if (cameraTrace_.load()) {
        // Tracing is suspended while the skeleton is replaced, and the offset is reset before it
        // resumes, so the camera does not carry on with an offset from the old skeleton.
        player_->setCameraTraceState(false, idText);
        player_->buildBvhHierarchy(text, ref.id, ref.name);
        player_->resetCameraTraceOffset();
        player_->setCameraTraceState(true, idText);
    } else {
        player_->buildBvhHierarchy(text, ref.id, ref.name);
    }
    return true;
}

void YTMotionSceneWidget::StickContact(const BVH_STICKCONTACT* contacts, unsigned count, int avatarIndex)
{
    ActorRef ref;
    if (!initialised_.load() || !resolve(avatarIndex, false, ref)) return;
    player_->stickContact(contacts, count, ref.id);
}

void YTMotionSceneWidget::FlushFrame(const BVH_FRAME* frame, int avatarIndex)
{
    ActorRef ref;
    if (!initialised_.load() || !frame || !resolve(avatarIndex, false, ref)) return;
    // Read for each frame, so a changed output format is passed along with the next frame flushed.
    const zucore::solver::BvhDataFormat format = zucore::solver::OutputSettings::instance().bvhDataFormat();
    // Value-initialised so that the reserved bytes are zero. The record is a local, so the pointer
    // given to flushFrame is valid only during that call.
    SceneFrameRecord record{};
    record.dataFormat = format.rotationOrder;
    record.displacement = format.displacement ? 1 : 0;
    // Copies the count and the pointer only; the values still belong to the caller.
    BVH_FRAME copy{frame->count, frame->values};
    player_->flushFrame(copy, ref.id, &record);
}

void YTMotionSceneWidget::PutGravity(const float* xyz, int avatarIndex)
{
    ActorRef ref;
    if (!initialised_.load() || !xyz || !resolve(avatarIndex, false, ref)) return;
    // Scales by 100, so a height of 0.95 reaches the player as 95.
    const BVH_POSITION centimetres{xyz[0] * 100.0f, xyz[1] * 100.0f, xyz[2] * 100.0f};
    player_->putGravity(centimetres, static_cast<int>(ref.id));
}

void YTMotionSceneWidget::LightenJoint(const int* joints, unsigned count, int avatarIndex)
{
    ActorRef ref;
    if (!initialised_.load() || !resolve(avatarIndex, false, ref)) return;
    player_->lightenJoint(joints, count, ref.id);
}

void YTMotionSceneWidget::EnableRenderAndDataBufferFlush()
{
    if (initialised_.load()) player_->enableRenderAndDataBufferFlush();
}

void YTMotionSceneWidget::DisableRenderAndDataBufferFlush()
{
    if (initialised_.load()) player_->disableRenderAndDataBufferFlush();
}

void YTMotionSceneWidget::ChangeContactColor(int contact, int red, int green, int blue)
{
    if (!initialised_.load()) return;
    const char* joint = nullptr;
    // Only these four contact numbers have a joint to colour; any other number is ignored.
    switch (contact) {
    case 3: joint = "RightFoot"; break;
    case 6: joint = "LeftFoot"; break;
    case 10: joint = "RightHand"; break;
    case 14: joint = "LeftHand"; break;
    default: return;
    }
    BVH_STICKCONTACT_COLOR colour{};
    // Maps 0 to 255 onto 0 to 1, so 255 gives 1.0 and 51 gives 0.2. Values are not clamped.
    colour.second[0] = static_cast<float>(red) / 255.0f;
    colour.second[1] = static_cast<float>(green) / 255.0f;
    colour.second[2] = static_cast<float>(blue) / 255.0f;
    player_->changeContactColor(joint, colour);
}
