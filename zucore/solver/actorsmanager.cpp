/*
 * Holds the ordered list of actors and keeps it in step with the solver library's avatars, so
 * adding, removing and clearing change both sides. Playback drives it through Impl: opening a raw
 * recording pauses rendering, the start of pre-calculation builds the file actors, and closing
 * announces the clearing and then empties the list. Changes to the actors_ vector hold listLock_
 * exclusively, because visitActorAt() reads it from other threads under a shared lock; the
 * look-ups for the GUI thread take no lock.
 */
#include "zucore/solver/actorsmanager.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "zucore/solver/actorsolver.h"
#include "zucore/solver/binding/actorsbinding.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/internal/motreelfactor.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawfileinfo.h"

namespace zucore::solver {

namespace actorsmanager_detail {

void pauseRendering() {
    if (internal::MotreelFactor* f = CoreSolver::instance().motreelFactor()) f->pauseRendering();
}
void resumeRendering() {
    if (internal::MotreelFactor* f = CoreSolver::instance().motreelFactor()) f->resumeRendering();
}

}  // namespace actorsmanager_detail
using namespace actorsmanager_detail;

// ---- the list's link to playback and to the core solver ----

class ActorsManager::Impl : public PlayController::IDelegate, public CoreSolver::IDelegate {
public:
    Impl(ActorsManager* list, ActorSolver* solver) : list_(list), solver_(solver) {}

    void fileOpening(const std::string&, int rawMode, PlayController*) override {
        // This pause lasts until preCalculationStarted() or openFailed() resumes rendering.
        if (rawMode == 1) pauseRendering();
    }
    void openFailed(const std::string&, int rawMode, PlayController*) override {
        if (rawMode == 1) list_->clear();
        resumeRendering();
    }
    void preCalculationStarted(const std::string& path, int rawMode, PlayController*) override {
        if (rawMode != 1) return;
        RawFileInfo info(path.c_str());
        // Must be set before reloadActors(), since createFileActor() copies this type into each
        // new actor. An empty recording gives -1.
        sensorType_ = info.isEmpty() ? -1 : info.sensorType();
        list_->reloadActors();
        resumeRendering();
        for (int i = 0; i < list_->actorCount(); ++i) solver_->reapplyBoneDimensions(list_->actorAt(i));
    }
    // The raw player drops the recording's avatars when it closes: the observers hear of
    // the clearing before, while they can still read the actors' values.
    void fileClosing(int, PlayController*) override { list_->announceClearing(); }
    void fileClosed(int, PlayController*) override { list_->clear(); }

    void runningModeChanging(int newMode, int) override {
        if (newMode == 0 || newMode == 2) list_->clearSelectionSilently();
    }

    int sensorType() const { return sensorType_; }
    void setSensorType(int t) { sensorType_ = t; }

private:
    ActorsManager* list_;
    ActorSolver* solver_;
    int sensorType_ = -1;
};

// ---- ActorsManagerBase ----

ActorsManagerBase::~ActorsManagerBase() { deleteActors(); }

void ActorsManagerBase::deleteActors() {
    std::vector<BaseActor*> gone;
    {
        // The lock covers only the swap. Once it is released visitActorAt() finds an empty list,
        // so the deletes below cannot pull an actor from under a callback.
        std::unique_lock<std::shared_mutex> lk(listLock_);
        gone.swap(actors_);
    }
    for (BaseActor* a : gone) delete a;
    selected_.clear();
    ids_.clear();
    current_ = nullptr;
}

void ActorsManagerBase::addDelegate(IDelegate* d) { delegates_.push_back(d); }

void ActorsManagerBase::removeDelegate(IDelegate* d) {
    auto it = std::find(delegates_.begin(), delegates_.end(), d);
    if (it != delegates_.end()) delegates_.erase(it);
}

int ActorsManagerBase::actorCount() const { return static_cast<int>(actors_.size()); }

Actor* ActorsManagerBase::actorAt(int position) const {
    if (position < 0 || position >= actorCount()) return nullptr;
    return static_cast<Actor*>(actors_[static_cast<size_t>(position)]);
}

Actor* ActorsManagerBase::actorById(int id) const {
    auto it = ids_.find(id);
    return it == ids_.end() ? nullptr : it->second;
}

Actor* ActorsManagerBase::selectedActorAt(int position) const {
    if (position < 0 || position >= selectedActorCount()) return nullptr;
    return selected_[static_cast<size_t>(position)];
}

bool ActorsManagerBase::visitActorAt(int position, void (*fn)(BaseActor*, void*), void* context) const {
    // Held until fn returns, so the actor cannot leave the list and be deleted meanwhile. For the
    // same reason fn must not add or remove actors: that needs the lock exclusively and would
    // deadlock.
    std::shared_lock<std::shared_mutex> lk(listLock_);
    if (position < 0 || static_cast<size_t>(position) >= actors_.size()) {
        dropped_.fetch_add(1);
        return false;
    }
    fn(actors_[static_cast<size_t>(position)], context);
    return true;
}

void ActorsManagerBase::assignActorId(Actor* actor) {
    // The seed changes once a second, so two actors added within the same second draw the same
    // first number. The second one finds it in ids_ and moves on to the next number of the
    // sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    int id = std::rand();
    while (ids_.count(id)) id = std::rand();
    actor->setActorId(id);
    ids_[id] = actor;
}

Actor* ActorsManagerBase::addActor(Actor* actor, bool notify) {
    if (!actor) return nullptr;
    pauseRendering();
    const int index = binding::createAvatar();
    // addActor() owns the actor from the call on, so a refused avatar also ends the actor.
    // Rendering has to be resumed on this path too.
    if (index < 0) {
        delete actor;
        resumeRendering();
        return nullptr;
    }
    int highest = -1;
    // Runs before the new actor is appended. With 2 as the highest index the name becomes
    // "Char03"; an empty list leaves -1 and gives "Char00".
    for (BaseActor* a : actors_) highest = std::max(highest, a->avatarIndex());
    char name[20];
    std::snprintf(name, sizeof(name), "Char%.2d", highest + 1);
    binding::setAvatarName(index, name);
    // Index and owner are set before the actor enters the list, because a library thread can visit
    // it as soon as it is there.
    actor->setAvatarIndex(index);
    actor->setOwner(this);
    {
        std::unique_lock<std::shared_mutex> lk(listLock_);
        actors_.push_back(actor);
    }
    // The solver has to be in place before bindSensors(), which asks it for sensor ids. The actor
    // also has its id and bindings before observers hear of it.
    actor->setSolver(solver_);
    assignActorId(actor);
    actor->bindSensors();
    if (notify) notifyAll([&](IDelegate* d) { d->actorAdded(actor, this); });
    if (current_ != actor) {
        Actor* old = current_;
        notifyAll([&](IDelegate* d) { d->currentActorChanging(actor, old, this); });
        current_ = actor;
        notifyAll([&](IDelegate* d) { d->currentActorChanged(actor, old, this); });
    }
    resumeRendering();
    if (solver_) solver_->reapplyBoneDimensions(actor);
    return actor;
}

void ActorsManagerBase::removeActor(Actor* actor, bool notify) {
    if (!actor) return;
    // Compares pointers only, so an actor that has already been removed is turned away without
    // being touched.
    if (std::find(actors_.begin(), actors_.end(), static_cast<BaseActor*>(actor)) == actors_.end()) return;
    actor->detachFromFeed();  // before the solver mutex: the feeder's lock comes first
    std::unique_lock<std::mutex> solverLock;
    // Stays locked until the method returns, observer calls included. An observer must not lock
    // the solver mutex itself, as a std::mutex cannot be taken twice by one thread.
    if (solver_) solverLock = std::unique_lock<std::mutex>(solver_->solverMutex());
    auto pos = std::find(actors_.begin(), actors_.end(), static_cast<BaseActor*>(actor));
    if (pos == actors_.end()) return;  // not ours (already removed)
    if (actor->isSelected()) {
        auto it = std::find(selected_.begin(), selected_.end(), actor);
        if (it != selected_.end()) selected_.erase(it);
        actor->setSelected(false);
        if (notify) notifyAll([&](IDelegate* d) { d->actorDeselected(actor, this); });
    }
    if (notify) notifyAll([&](IDelegate* d) { d->actorRemoving(actor, this); });
    ids_.erase(actor->actorId());
    const int index = actor->avatarIndex();
    {
        std::unique_lock<std::shared_mutex> lk(listLock_);
        pos = std::find(actors_.begin(), actors_.end(), static_cast<BaseActor*>(actor));
        // Closes the gap in the numbering: when the actor with index 1 leaves a list of 0, 1, 2,
        // 3, the last two become 1 and 2. The removed actor's own index was saved above for the
        // library call.
        for (auto it = pos + 1; it != actors_.end(); ++it) (*it)->setAvatarIndex((*it)->avatarIndex() - 1);
        actors_.erase(pos);
    }
    binding::removeAvatar(index);
    const bool wasCurrent = current_ == actor;
    if (wasCurrent) current_ = nullptr;  // the old pointer is gone with the actor
    delete actor;
    if (wasCurrent) {
        // The first remaining actor takes over, or null when the list is now empty.
        Actor* next = actorAt(0);
        notifyAll([&](IDelegate* d) { d->currentActorChanging(next, nullptr, this); });
        current_ = next;
        notifyAll([&](IDelegate* d) { d->currentActorChanged(next, nullptr, this); });
    }
    if (actors_.empty()) CoreSolver::instance().setRunningMode(CoreSolver::ModeNone, true);
}

void ActorsManagerBase::selectActor(Actor* actor, bool notify) {
    // The flag keeps a second call from entering the actor in selected_ twice.
    if (!actor || actor->isSelected()) return;
    actor->setSelected(true);
    selected_.push_back(actor);
    if (notify) notifyAll([&](IDelegate* d) { d->actorSelected(actor, this); });
}

void ActorsManagerBase::deselectActor(Actor* actor, bool notify) {
    if (!actor || !actor->isSelected()) return;
    actor->setSelected(false);
    auto it = std::find(selected_.begin(), selected_.end(), actor);
    if (it != selected_.end()) selected_.erase(it);
    if (notify) notifyAll([&](IDelegate* d) { d->actorDeselected(actor, this); });
}

void ActorsManagerBase::setCurrentActor(Actor* actor, bool notify) {
    if (actor == current_) return;
    Actor* old = current_;
    // During this call currentActor() still returns the old actor; during the one after the
    // assignment it returns the new one.
    if (notify) notifyAll([&](IDelegate* d) { d->currentActorChanging(actor, old, this); });
    current_ = actor;
    if (notify) notifyAll([&](IDelegate* d) { d->currentActorChanged(actor, old, this); });
}

void ActorsManagerBase::clearSelectionSilently() { selected_.clear(); }

void ActorsManagerBase::announceClearing()
{
    setCurrentActor(nullptr, true);
    notifyAll([&](IDelegate* d) { d->actorsClearing(this); });
    clearingAnnounced_ = true;
}

void ActorsManagerBase::clear()
{
    // An announcement counts for one clear() only. A clearing nobody announced, such as the one
    // after a failed opening, is told to the observers here.
    if (!clearingAnnounced_) {
        setCurrentActor(nullptr, true);
        notifyAll([&](IDelegate* d) { d->actorsClearing(this); });
    }
    clearingAnnounced_ = false;
    selected_.clear();
    // The library's avatars go first, so no callback finds an avatar whose actor is gone;
    // then the objects, out of the list before they are deleted.
    for (BaseActor* a : actors_) static_cast<Actor*>(a)->detachFromFeed();
    // Counts down so that a removal does not shift the indices still to come: three avatars go as
    // 2, 1, 0.
    for (int i = binding::avatarCount() - 1; i >= 0; --i) binding::removeAvatar(i);
    std::vector<BaseActor*> gone;
    {
        std::unique_lock<std::shared_mutex> lk(listLock_);
        gone.swap(actors_);
    }
    ids_.clear();
    for (BaseActor* a : gone) delete a;
}

int ActorsManagerBase::loadAvatarsFromSolver() {
    int count = binding::avatarCount();
    // The count is read again after each pass, so the loop follows the library if its number of
    // avatars changes meanwhile.
    for (int i = 0; i < count; count = binding::avatarCount(), ++i) {
        Actor* a = createFileActor();
        if (!a) continue;
        a->setAvatarIndex(i);
        a->setOwner(this);
        std::unique_lock<std::shared_mutex> lk(listLock_);
        actors_.push_back(a);
    }
    return count;
}

void ActorsManagerBase::reloadActors() {
    loadAvatarsFromSolver();
    for (int i = 0; i < actorCount(); ++i) {
        Actor* a = actorAt(i);
        assignActorId(a);
        // May name a nameless file actor, in which case observers get actorNameChanged before
        // actorsReloaded.
        a->bindSensors();
    }
    notifyAll([&](IDelegate* d) { d->actorsReloaded(this); });
    notifyAll([&](IDelegate* d) { d->actorsLoaded(this); });
    if (!actors_.empty() && actorAt(0) != current_) setCurrentActor(actorAt(0), true);
}

void ActorsManagerBase::notifySensorsBinding(Actor* actor, bool done) {
    if (done)
        notifyAll([&](IDelegate* d) { d->actorSensorsBound(actor, this); });
    else
        notifyAll([&](IDelegate* d) { d->actorSensorsBinding(actor, this); });
}

void ActorsManagerBase::notifyNameChanged(Actor* actor) {
    notifyAll([&](IDelegate* d) { d->actorNameChanged(actor, this); });
}

// ---- ActorsManager ----

ActorsManager& ActorsManager::instance() {
    static ActorsManager list;
    return list;
}

ActorsManager::~ActorsManager() {
    // Unhooks playback and the core solver first, so neither calls into the list while its actors
    // are deleted.
    release();
    deleteActors();
}

void ActorsManager::initialize() {
    // A second call changes nothing, which keeps the delegate from being registered twice.
    if (impl_) return;
    impl_ = std::make_unique<Impl>(this, &ActorSolver::instance());
    setActorSolver(&ActorSolver::instance());
    PlayController::instance().addDelegate(impl_.get());
    CoreSolver::instance().addDelegate(impl_.get());
}

void ActorsManager::release() {
    if (!impl_) return;
    // Both hold a plain pointer to impl_, so it has to be withdrawn from them before the object is
    // freed.
    PlayController::instance().removeDelegate(impl_.get());
    CoreSolver::instance().removeDelegate(impl_.get());
    impl_.reset();
}

Actor* ActorsManager::createFileActor() {
    auto* a = new YTLocalFileActor(&ActorSolver::instance());
    a->setOwner(&ActorsManager::instance());
    // The type comes from the recording opened last; without initialize() it is -1.
    a->setSensorType(impl_ ? impl_->sensorType() : -1);
    return a;
}

}  // namespace zucore::solver
