#pragma once
// The process-wide list of actors, in the solver library's avatar order, with the
// selection, the current actor, a random id per actor and the list's observers.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "zucore/solver/actor.h"

namespace zucore::solver {

class ActorsManager;
class ActorSolver;

class ActorsManagerBase {
public:
    class IDelegate {
    public:
        virtual ~IDelegate() = default;
        virtual void currentActorChanging(Actor* now, Actor* old, ActorsManagerBase* list) { (void)now, (void)old, (void)list; }
        virtual void currentActorChanged(Actor* now, Actor* old, ActorsManagerBase* list) { (void)now, (void)old, (void)list; }
        virtual void actorSelected(Actor* actor, ActorsManagerBase* list) { (void)actor, (void)list; }
        virtual void actorDeselected(Actor* actor, ActorsManagerBase* list) { (void)actor, (void)list; }
        virtual void actorAdded(Actor* actor, ActorsManagerBase* list) { (void)actor, (void)list; }
        // The actor and its avatar still exist.
        virtual void actorRemoving(Actor* actor, ActorsManagerBase* list) { (void)actor, (void)list; }
        virtual void actorsReloaded(ActorsManagerBase* list) { (void)list; }
        // The actors still exist.
        virtual void actorsClearing(ActorsManagerBase* list) { (void)list; }
        virtual void actorNameChanged(Actor* actor, ActorsManagerBase* list) { (void)actor, (void)list; }
        virtual void actorsLoaded(ActorsManagerBase* list) { (void)list; }
        virtual void actorSensorsBinding(Actor* actor, ActorsManagerBase* list) { (void)actor, (void)list; }
        virtual void actorSensorsBound(Actor* actor, ActorsManagerBase* list) { (void)actor, (void)list; }
    };

    ActorsManagerBase() = default;
    ActorsManagerBase(const ActorsManagerBase&) = delete;
    ActorsManagerBase& operator=(const ActorsManagerBase&) = delete;

    // Appends one file actor per library avatar; returns the last avatar count read.
    virtual int loadAvatarsFromSolver();
    virtual Actor* createFileActor() = 0;
    virtual ~ActorsManagerBase();
    // Deletes every actor object (the library's avatars are not touched).
    virtual void deleteActors();

    void addDelegate(IDelegate* d);
    void removeDelegate(IDelegate* d);

    // GUI thread.
    int actorCount() const;
    Actor* actorAt(int position) const;
    Actor* actorById(int id) const;
    int selectedActorCount() const { return static_cast<int>(selected_.size()); }
    Actor* selectedActorAt(int position) const;
    Actor* currentActor() const { return current_; }

    // Creates the actor's avatar and appends it; null (and the actor deleted) when the
    // library refused the avatar.
    Actor* addActor(Actor* actor, bool notify);
    void removeActor(Actor* actor, bool notify);
    void selectActor(Actor* actor, bool notify);
    void deselectActor(Actor* actor, bool notify);
    void setCurrentActor(Actor* actor, bool notify);
    // The recording closed: the library's avatars are removed, then the actor objects.
    void clear();
    // The recording is about to close: no actor is current any more and the observers hear
    // actorsClearing while the library still holds the avatars and their values; the
    // clear() that follows does not announce it again.
    void announceClearing();
    void reloadActors();
    void notifySensorsBinding(Actor* actor, bool done);
    void notifyNameChanged(Actor* actor);
    // Empties the selection without touching the actors' flags or notifying.
    void clearSelectionSilently();

    // Any thread (library callbacks): calls fn with the actor at `position` while the list
    // is held shared; a position outside the list drops the call, counted.
    bool visitActorAt(int position, void (*fn)(BaseActor*, void*), void* context) const;
    uint64_t droppedCallbacks() const { return dropped_.load(); }

    void setActorSolver(ActorSolver* solver) { solver_ = solver; }
    ActorSolver* actorSolver() const { return solver_; }

protected:
    // Gives the actor a random id not yet in use and records it.
    void assignActorId(Actor* actor);
    template <class F>
    void notifyAll(F f) {
        std::vector<IDelegate*> copy = delegates_;
        for (IDelegate* d : copy) f(d);
    }

    std::vector<BaseActor*> actors_;  // owned, in avatar order
    std::vector<IDelegate*> delegates_;
    std::vector<Actor*> selected_;
    std::map<int, Actor*> ids_;
    Actor* current_ = nullptr;
    ActorSolver* solver_ = nullptr;
    bool clearingAnnounced_ = false;
    mutable std::shared_mutex listLock_;  // the vector, against library-thread look-ups
    mutable std::atomic<uint64_t> dropped_{0};
};

class ActorsManager : public ActorsManagerBase {
public:
    using IDelegate = ActorsManagerBase::IDelegate;
    class Impl;

    static ActorsManager& instance();
    // Links the list to playback and to the core solver.
    void initialize();
    void release();
    Impl* impl() const { return impl_.get(); }

    Actor* createFileActor() override;
    ~ActorsManager() override;

private:
    ActorsManager() = default;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zucore::solver
