/*
 * Puts one service in front of the solver library for what the program asks about an actor. A
 * typical setter ignores a null actor, updates the per-actor record that settingsOf creates on
 * demand, forwards the value to ActorSolverBase and then tells the listeners. Callbacks run the
 * other way, from onCalibrationProgress and onPropData out to the registered receivers.
 * Calibration delegates are shared between threads, so a mutex guards their list together with a
 * record of the calls now running. initialize links the solver to the actor list.
 */
#include "zucore/solver/actorsolver.h"

#include <algorithm>

#include "common/bvhtext/bvhtext.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/internal/motreelfactor.h"
#include "zucore/solver/playcontroller.h"

namespace zucore::solver {

// contactOption reads switches[option + 1], so a default record has options 0 and 1 on and option
// 2, at switches[3], off. switches[0] lies outside that mapping.
KalmanParams::KalmanParams()
    : values1{1.0 / 96, 0.3, 196.03, 5.0, 0.0076, 0.73028, 1.0, 1.0, 1.326665, 1.0, 0.001},
      int1(96),
      int2(0),
      values2{0, -0.04, -0.02, 0.013, -0.04, 0.4, 0.65, 0.13, 0.896, 0.896, 0.65, 1.2, 0.8},
      switches{true, true, true, false} {}

namespace actorsolver_detail {

// Erases the first match only: a pointer registered twice needs two removals, and an unknown
// pointer is ignored.
template <class T>
void removeFirst(std::vector<T*>& v, T* p) {
    auto it = std::find(v.begin(), v.end(), p);
    if (it != v.end()) v.erase(it);
}

bool isPlaying() {
    const int s = PlayController::instance().state();
    return s == PlayController::Playing || s == PlayController::ReversePlaying;
}

// Appends to the node's vectors without clearing them, so the node must be freshly made.
void copyNode(const bvhtext::BvhJoint* j, SkeletonNode* node) {
    // Codes outside 0 to 5 are dropped and the rest keep their order: 0, 7, 5 becomes 0, 5.
    for (int32_t c : j->channels)
        if (c >= 0 && c <= 5) node->channels.push_back(c);
    for (double o : j->offset) node->offset.push_back(static_cast<float>(o));
    if (j->hasEndSite)
        for (double o : j->endSiteOffset) node->endSiteOffset.push_back(static_cast<float>(o));
    node->name = j->name;
}

}  // namespace actorsolver_detail
using namespace actorsolver_detail;

// Built on the first call; the language runs the initialization of a local static once even when
// threads meet here.
ActorSolver& ActorSolver::instance() {
    static ActorSolver solver;
    return solver;
}

ActorSolver::~ActorSolver() = default;

// owner_ doubles as the done flag, so a repeated call returns before touching the list.
void ActorSolver::initialize() {
    if (owner_) return;
    ActorsManager& list = ActorsManager::instance();
    list.setActorSolver(this);
    owner_ = &list;
}

void ActorSolver::addCalibrationDelegate(ICalibrationDelegate* d) {
    std::lock_guard<std::mutex> lk(calibrationMutex_);
    calibrationDelegates_.push_back(d);
}

// Erasing comes first because onCalibrationProgress looks the delegate up again under this mutex
// before calling it, so no new call can begin. The wait then covers the calls already begun.
void ActorSolver::removeCalibrationDelegate(ICalibrationDelegate* d) {
    std::unique_lock<std::mutex> lk(calibrationMutex_);
    removeFirst(calibrationDelegates_, d);
    const std::thread::id self = std::this_thread::get_id();
    // The wait releases the mutex while it sleeps, which lets the calling threads erase their
    // records. Calls on this thread are left out because they cannot end before this function
    // returns.
    calibrationIdle_.wait(lk, [&] {
        for (const CalibrationCall& c : calibrationCalls_)
            if (c.delegate == d && c.thread != self) return false;
        return true;
    });
}

void ActorSolver::addSolvingFactorsListener(ISolvingFactorsListener* l) { listeners_.push_back(l); }
void ActorSolver::removeSolvingFactorsListener(ISolvingFactorsListener* l) { removeFirst(listeners_, l); }

void ActorSolver::onCalibrationProgress(BaseActor* actor, double progress) {
    std::vector<ICalibrationDelegate*> copy;
    {
        std::lock_guard<std::mutex> lk(calibrationMutex_);
        // The loop runs on a copy because the mutex is not held during progress; a delegate can
        // add or remove delegates from inside its call without locking itself out.
        copy = calibrationDelegates_;
    }
    // Null when the actor is not an Actor. The delegates are called all the same, so they must
    // accept null.
    Actor* a = dynamic_cast<Actor*>(actor);
    const std::thread::id self = std::this_thread::get_id();
    for (ICalibrationDelegate* d : copy) {
        {
            std::lock_guard<std::mutex> lk(calibrationMutex_);
            // Skipped when it left the list meanwhile; its remover no longer waits for it.
            if (std::find(calibrationDelegates_.begin(), calibrationDelegates_.end(), d) == calibrationDelegates_.end())
                continue;
            // Recorded under the same lock as the check above, so a remover either prevents the
            // call or sees it and waits.
            calibrationCalls_.push_back({d, self});
        }
        d->progress(a, progress);
        {
            std::lock_guard<std::mutex> lk(calibrationMutex_);
            for (auto it = calibrationCalls_.begin(); it != calibrationCalls_.end(); ++it) {
                // Nested calls of one delegate on one thread leave equal records, so just one is
                // erased for each call that ends.
                if (it->delegate == d && it->thread == self) {
                    calibrationCalls_.erase(it);
                    break;
                }
            }
        }
        // Removers may be waiting for different delegates, so all of them wake and test their own
        // condition.
        calibrationIdle_.notify_all();
    }
}

void ActorSolver::onPropData(BaseActor* actor, const void* record) {
    Actor* a = dynamic_cast<Actor*>(actor);
    for (IPropDataListener* l : propListeners_) l->propData(a, record);
}

// Getters come through here too, so merely asking can attach a record with the defaults: mode 5,
// not calibrated. The result is null only for a null actor.
ActorSettings* ActorSolver::settingsOf(BaseActor* actor) {
    if (!actor) return nullptr;
    if (!actor->settings()) actor->setSettings(new ActorSettings);
    return actor->settings();
}

bool ActorSolver::isCalibrated(Actor* a) { return a && settingsOf(a)->calibrated; }
void ActorSolver::setCalibrated(Actor* a) {
    if (a) settingsOf(a)->calibrated = true;
}
int ActorSolver::magneticImmune(Actor* a) { return a ? settingsOf(a)->magneticImmune : 0; }
bool ActorSolver::isClimbContactEnabled(Actor* a) { return a && settingsOf(a)->climbContact; }

// Fills all three values in any case; a null actor gives zeros.
void ActorSolver::modelRotation(double out[3], Actor* a) {
    for (int i = 0; i < 3; ++i) out[i] = a ? settingsOf(a)->modelRotation[i] : 0.0;
}

// The level is also kept in the record because magneticImmune answers from there and does not ask
// the library.
void ActorSolver::enableMagneticImmune(int level, Actor* a) {
    if (!a) return;
    settingsOf(a)->magneticImmune = level;
    ActorSolverBase::enableMagneticImmune(level, a);
}

void ActorSolver::enableClimbContact(bool on, Actor* a) {
    if (!a) return;
    settingsOf(a)->climbContact = on;
    ActorSolverBase::enableClimbContact(on, a);
}

void ActorSolver::setModelRotation(double face, double pitch, double roll, Actor* a) {
    if (!a) return;
    ActorSettings* s = settingsOf(a);
    s->modelRotation[0] = face;
    s->modelRotation[1] = pitch;
    s->modelRotation[2] = roll;
    rotateFaceDirection(face, a);
    rotateModel(pitch, roll, a);
}

// An actor of FileKind is answered by the library, any other from its record. A mode stored for a
// FileKind actor is therefore not what this returns.
int ActorSolver::sensorCombinationMode(Actor* a) {
    if (!a) return 5;
    if (a->kind() == Actor::FileKind) return getSensorCombinationMode(a);
    return settingsOf(a)->combinationMode;
}

void ActorSolver::setSensorCombinationMode(int mode, Actor* a) {
    if (!a) return;
    settingsOf(a)->combinationMode = mode;
    // Mode 5 is recorded and announced but not sent to the library; hasSensorsForPart answers
    // false for it.
    if (mode != 5) ActorSolverBase::setSensorCombinationMode(mode, a);
    notifyListeners([&](ISolvingFactorsListener* l) { l->combinationModeChanged(mode, a); });
}

void ActorSolver::setKalmanParams(const KalmanParams* params, Actor* a) {
    if (!a || !params) return;
    ActorSolverBase::setKalmanParams(*params, a);
    // Listeners get the caller's own pointer, so one that needs the values later must copy them.
    notifyListeners([&](ISolvingFactorsListener* l) { l->kalmanParamsChanged(params, a); });
}

bool ActorSolver::contactOption(int option, Actor* a) {
    if (!a || option < 0 || option > 2) return false;
    KalmanParams k;
    getKalmanParams(&k, a);
    return k.switches[option + 1];
}

// Reads the current parameters, changes one switch and writes everything back, so the other values
// survive. Turning option 1 off clears switches[2]. An option outside 0 to 2 changes no switch,
// though the write and both notices still happen.
void ActorSolver::setContactOption(int option, bool on, Actor* a) {
    if (!a) return;
    KalmanParams k;
    getKalmanParams(&k, a);
    if (option >= 0 && option <= 2) k.switches[option + 1] = on;
    ActorSolverBase::setKalmanParams(k, a);
    // k is a local, so the pointer handed out here dies with this call.
    notifyListeners([&](ISolvingFactorsListener* l) { l->kalmanParamsChanged(&k, a); });
    notifyListeners([&](ISolvingFactorsListener* l) { l->contactOptionChanged(option, on, a); });
}

void ActorSolver::enableSmoothFilter(bool on, Actor* a) {
    if (!a) return;
    ActorSolverBase::enableSmoothFilter(on, a);
    notifyListeners([&](ISolvingFactorsListener* l) { l->smoothFilterEnabled(on, a); });
}

BoneDimensions ActorSolver::boneDimensions(Actor* a) { return getBoneDimensions(a); }

void ActorSolver::setBoneDimensions(const BoneDimensions& dims, Actor* a) {
    if (!a) return;
    ActorSolverBase::setBoneDimensions(dims, a);
    notifyListeners([&](ISolvingFactorsListener* l) { l->boneDimensionsChanged(a); });
}

// Writes back the dimensions just read, so the values stay as they are while the library and the
// listeners go through a full set. removePlayerActor ends with this.
void ActorSolver::reapplyBoneDimensions(Actor* a) {
    if (!a) return;
    BoneDimensions d = getBoneDimensions(a);
    ActorSolverBase::setBoneDimensions(d, a);
    notifyListeners([&](ISolvingFactorsListener* l) { l->boneDimensionsChanged(a); });
}

void ActorSolver::stiffnessPercent(float* joint, float* step, float* constraint, Actor* a) {
    getStiffnessPercent(joint, step, constraint, a);
    // A positive step constraint held by the actor replaces the library's figure; zero or less
    // leaves that figure alone.
    if (a && a->stepConstraint() > 0 && constraint) *constraint = a->stepConstraint();
}

void ActorSolver::setStepConstraint(double value, Actor* a) {
    if (!a) return;
    a->setStepConstraintValue(static_cast<float>(value));
    ActorSolverBase::setStepConstraint(value, a);
}

void ActorSolver::calculateFrames(int first, int last, Actor* a) {
    calculateFrames(first, last, a, [](const std::function<void()>& solve) { solve(); });
}

// Pauses playback, solves and resumes, with the listeners told before and after. Since the
// finished notice goes out as soon as run returns, run must not return before the solving is done.
void ActorSolver::calculateFrames(
    int first, int last, Actor* a, const std::function<void(const std::function<void()>&)>& run)
{
    if (!a) return;
    PlayController& pc = PlayController::instance();
    if (isPlaying())
        if (IPlayControllerBase* p = pc.currentPlayer()) p->pause();
    notifyListeners([&](ISolvingFactorsListener* l) { l->framesCalculationStarted(first, last, a); });
    // Captures its arguments by value, so it does not depend on this stack frame when run moves it
    // to another thread.
    const std::function<void()> solve = [this, first, last, a] { ActorSolverBase::calculateFrames(first, last, a); };
    if (run)
        run(solve);
    else
        solve();
    notifyListeners([&](ISolvingFactorsListener* l) { l->framesCalculationFinished(first, last, a); });
    // The state is read again, not remembered, so playback resumes only if the controller still
    // reports playing after the solve.
    if (isPlaying())
        if (IPlayControllerBase* p = pc.currentPlayer()) p->start();
}

void ActorSolver::zeroOutPosition(Actor* a) {
    if (!a) return;
    PlayController& pc = PlayController::instance();
    // Decided once, before anything moves, so that the two steps back are matched by exactly two
    // steps forward even if the state changes in between.
    const bool step = a->kind() == Actor::FileKind && pc.state() == PlayController::Paused;
    if (step) {
        pc.setToPrev();
        pc.setToPrev();
    }
    ActorSolverBase::zeroOutPosition(a);
    if (step) {
        pc.setToNext();
        pc.setToNext();
    }
}

// A sensor id of 0 means that nothing is bound to the joint, so one zero among the required joints
// fails the mode.
bool ActorSolver::hasSensorsForMode(int mode, Actor* a) {
    if (!a) return false;
    // Mode 1 builds on another mode: either 0 or 4 must be complete, and joints 18 and 0 must be
    // bound as well.
    if (mode == 1)
        return (hasSensorsForMode(0, a) || hasSensorsForMode(4, a)) && getSensorId(18, a) != 0 &&
               getSensorId(0, a) != 0;
    for (int j : CoreSolver::requiredJoints(mode))
        if (getSensorId(j, a) == 0) return false;
    return true;
}

// Answers for one region under the actor's current mode. Mode 5 and unknown regions give false.
bool ActorSolver::hasSensorsForPart(int region, Actor* a) {
    const int mode = sensorCombinationMode(a);
    if (mode == 5) return false;
    switch (region) {
        case 0:
            // In mode 2, region 0 needs only mode 0 or mode 4 to be complete; region 2 is the one
            // that asks for mode 2 itself.
            if (mode == 2) return hasSensorsForMode(0, a) || hasSensorsForMode(4, a);
            if (mode == 3) return false;
            return hasSensorsForMode(mode, a);
        case 1:
            return hasSensorsForMode(mode, a);
        case 2:
            return (mode == 2 || mode == 3) ? hasSensorsForMode(mode, a) : false;
        default:
            return false;
    }
}

// Collects the bound joints among 0 to 166 and lets CoreSolver judge the set, whereas
// hasSensorsForMode checks a list of required joints.
bool ActorSolver::matchesCombinationMode(int mode, Actor* a) {
    std::vector<int> joints;
    for (int j = 0; j < 167; ++j)
        if (getSensorId(j, a) != 0) joints.push_back(j);
    return CoreSolver::isCombinationComplete(joints, mode);
}

void ActorSolver::addProp(int propId, Actor* a) {
    if (!a) return;
    a->propIds().push_back(propId);
    // A sensor may have been chosen by setPropSensor before the prop existed; it is bound now.
    auto it = a->propSensors().find(propId);
    if (it != a->propSensors().end()) propBindSensor(a, propId, it->second);
    propHandleNodeAsBvhPart(a, propId, true);
}

// The entry in propSensors stays, so adding the same prop again binds the same sensor.
void ActorSolver::removeProp(int propId, Actor* a) {
    if (!a) return;
    std::vector<int>& ids = a->propIds();
    auto it = std::find(ids.begin(), ids.end(), propId);
    if (it != ids.end()) ids.erase(it);
    propHandleNodeAsBvhPart(a, propId, false);
    if (a->propSensors().count(propId)) propRemoveSensor(a, propId);
}

bool ActorSolver::hasProp(int propId, Actor* a) {
    if (!a) return false;
    const std::vector<int>& ids = a->propIds();
    return std::find(ids.begin(), ids.end(), propId) != ids.end();
}

// Remembers the sensor even when the actor lacks the prop, and leaves the binding to addProp in
// that case. The result is true on every path.
bool ActorSolver::setPropSensor(int propId, uint8_t sensorId, Actor* a) {
    if (!a) return true;
    a->propSensors()[propId] = sensorId;
    if (hasProp(propId, a)) propBindSensor(a, propId, sensorId);
    return true;
}

std::vector<int> ActorSolver::propParentBones() {
    return {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 18, 26, 27,
            30, 31, 35, 36, 40, 41, 45, 46, 57, 58, 61, 62, 66, 67, 71, 72, 76, 77};
}

void ActorSolver::resetSensorBinding(Actor* a) {
    if (!a) return;
    // Iterates over a copy because the loop erases from the actor's own map.
    std::map<int, uint8_t> copy = a->propSensors();
    for (const auto& entry : copy) {
        a->propSensors().erase(entry.first);
        if (hasProp(entry.first, a)) propRemoveSensor(a, entry.first);
    }
    resetBoneMapping(a);
}

void ActorSolver::addPlayerActor(Actor* a) {
    if (internal::MotreelFactor* f = CoreSolver::instance().motreelFactor()) f->addHeldActor(a);
}

// Leaves the factor first and reapplies the dimensions afterwards; the second step runs even
// without a factor.
void ActorSolver::removePlayerActor(Actor* a) {
    if (internal::MotreelFactor* f = CoreSolver::instance().motreelFactor()) f->removeHeldActor(a);
    reapplyBoneDimensions(a);
}

std::string ActorSolver::bvhHeader(Actor* a) {
    std::string text;
    if (internal::MotreelFactor* f = CoreSolver::instance().motreelFactor()) f->hierarchyText(a, text);
    return text;
}

// Builds the tree by parsing the text of bvhHeader. With no root joint in that text, the record
// still has a root node, but an empty one.
ActorSkeletonInfo* ActorSolver::createSkeletonInfo(Actor* a) {
    if (!a) return nullptr;
    bvhtext::BvhStreamParser parser;
    const std::string header = bvhHeader(a);
    parser.feed(header.data(), header.size());
    auto* info = new ActorSkeletonInfo;
    info->name = a->name();
    info->actorId = a->actorId();
    info->root = std::make_unique<SkeletonNode>();
    if (const bvhtext::BvhJoint* root = parser.rootJoint()) {
        // Iterative copy: the parser caps the depth, the copy keeps the stack flat anyway.
        std::vector<std::pair<const bvhtext::BvhJoint*, SkeletonNode*>> work{{root, info->root.get()}};
        // Nodes are taken from the back, so later siblings are filled first, but each children
        // vector is built in the order of the text.
        while (!work.empty()) {
            auto [joint, node] = work.back();
            work.pop_back();
            copyNode(joint, node);
            for (const bvhtext::BvhJoint* child : joint->children) {
                node->children.push_back(std::make_unique<SkeletonNode>());
                // The raw pointer stays good when the vector grows, since only the unique_ptr
                // moves and not the node it owns.
                work.emplace_back(child, node->children.back().get());
            }
        }
    }
    return info;
}

}  // namespace zucore::solver
