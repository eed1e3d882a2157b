// The actor list over the solver library: names and renumbering, current actor and
// selection, ids, refused avatars, file actors, and library call-backs by position.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/zucore/solver/actors/actors_fixture.h"
#include "zucore/solver/binding/callbacks.h"
#include "zucore/solver/coresolver.h"

using namespace actorstest;

namespace actorsmanager_test {

// Drives the shared ActorsManager together with the solver library and checks that the manager's
// list and the library's avatars stay matched by position. The tests run on the ActorsTest
// fixture, which empties the list around each of them, so names and indexes can be written as
// literals. The helper below asks the library directly for its names, which lets a test compare
// both sides. The last two tests enter through the calibration progress callback with a raw avatar
// index, which has to be turned into an actor while the list may be changing.
std::vector<std::string> libraryNames() {
    std::vector<std::string> out;
    for (int i = 0; i < KVGetAvatarCount(); ++i) {
        // Zeroed on each pass, so a call that wrote nothing would give an empty string, not the
        // previous avatar's name.
        char buf[128] = {};
        KVGetAvatarName(i, buf, sizeof(buf));
        out.push_back(buf);
    }
    return out;
}

TEST_F(ActorsTest, NamesRenumberingAndTheNextName) {
    ActorsManager& list = ActorsManager::instance();
    PlainActor* a = add();
    PlainActor* b = add();
    PlainActor* c = add();
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Char00", "Char01", "Char02"}));
    EXPECT_EQ(a->bindCount, 1);
    EXPECT_EQ(a->solver(), &ActorSolver::instance());
    // Removing the avatar at 0 moves the ones behind it down by one (b from 1 to 0, c from 2 to
    // 1), but their names stay. Position and number in the name differ from here on.
    list.removeActor(a, true);
    EXPECT_EQ(b->avatarIndex(), 0);
    EXPECT_EQ(c->avatarIndex(), 1);
    EXPECT_EQ(libraryNames(), (std::vector<std::string>{"Char01", "Char02"}));
    EXPECT_EQ(b->name(), "Char01");
    // The new name comes from the highest avatar index, not from the names in use: c sits at index
    // 1 and is already called Char02, and d gets Char02 as well. Names are therefore no key for
    // finding an actor.
    PlainActor* d = add();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name(), "Char02");  // highest index 1, plus 1
    EXPECT_EQ(list.actorAt(2), d);
}

TEST_F(ActorsTest, CurrentActorAndRunningModeOnRemoval) {
    ActorsManager& list = ActorsManager::instance();
    // Set to live first, so that the change to ModeNone at the end can be seen.
    CoreSolver::instance().setRunningMode(CoreSolver::ModeLive, true);
    PlainActor* a = add();
    PlainActor* b = add();
    EXPECT_EQ(list.currentActor(), b);  // the newest becomes current
    // Registered after both adds, so the counts below cover the removals alone.
    list.addDelegate(&log);
    list.removeActor(b, true);
    EXPECT_EQ(list.currentActor(), a);
    EXPECT_EQ(log.count("removing:Char01"), 1u);
    EXPECT_EQ(log.count("changed:Char00"), 1u);
    // One actor is still in the list, so the mode stays. It is the removal of the last actor that
    // resets it to ModeNone.
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeLive);
    list.removeActor(a, true);
    EXPECT_EQ(list.currentActor(), nullptr);
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeNone);
    EXPECT_EQ(a == nullptr, false);
}

TEST_F(ActorsTest, SelectionIdsAndDetachBeforeRemoval) {
    ActorsManager& list = ActorsManager::instance();
    PlainActor* a = add();
    PlainActor* b = add();
    list.addDelegate(&log);
    list.selectActor(a, true);
    // Selecting an actor that is already selected changes nothing and sends no second notice.
    list.selectActor(a, true);
    EXPECT_EQ(log.count("selected:Char00"), 1u);
    EXPECT_EQ(list.selectedActorCount(), 1);
    EXPECT_NE(a->actorId(), b->actorId());  // added within the same second
    EXPECT_EQ(list.actorById(a->actorId()), a);
    EXPECT_EQ(list.actorById(b->actorId()), b);
    // Read before the removal, so the look-up afterwards does not need the removed actor.
    const int id = a->actorId();
    list.removeActor(a, true);
    EXPECT_EQ(log.count("deselected:Char00"), 1u);
    EXPECT_EQ(list.selectedActorCount(), 0);
    EXPECT_EQ(list.actorById(id), nullptr);
    EXPECT_EQ(b->detachCount, 0);
}

TEST_F(ActorsTest, RefusedAvatarGivesNullWithoutNotice) {
    ActorsManager& list = ActorsManager::instance();
    // Registered before the add, so an empty event list proves that a refused actor is announced
    // to nobody.
    list.addDelegate(&log);
    KVTestFailNext(KV_TEST_FAIL_CREATE_AVATAR);
    EXPECT_EQ(list.addActor(new PlainActor, true), nullptr);
    EXPECT_EQ(list.actorCount(), 0);
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(KVGetAvatarCount(), 0);
}

TEST_F(ActorsTest, ReloadMakesFileActorsAndNamesBlankAvatars) {
    ActorsManager& list = ActorsManager::instance();
    // These avatars are made in the library directly, behind the manager's back, so reloadActors
    // has something to find that it did not add itself.
    ASSERT_EQ(KVCreateAvatar(), 0);
    ASSERT_EQ(KVCreateAvatar(), 1);
    // A name of one space counts as blank: the reload replaces it with Char00, built from index 0,
    // while "Dancer" is kept.
    KVSetAvatarName(0, " ");
    KVSetAvatarName(1, "Dancer");
    list.addDelegate(&log);
    list.reloadActors();
    ASSERT_EQ(list.actorCount(), 2);
    Actor* first = list.actorAt(0);
    EXPECT_EQ(first->kind(), Actor::FileKind);
    EXPECT_EQ(first->name(), "Char00");
    EXPECT_EQ(list.actorAt(1)->name(), "Dancer");
    EXPECT_EQ(list.currentActor(), first);
    EXPECT_NE(first->actorId(), list.actorAt(1)->actorId());
    // The order matters to delegates: blank names are filled in before "reloaded", and the first
    // actor becomes current after "loaded", when the list is complete.
    const std::vector<std::string> want = {"renamed:Char00", "reloaded", "loaded", "changing:Char00",
                                           "changed:Char00"};
    EXPECT_EQ(log.events, want);
    // Closing the recording: the library's avatars go, then the objects.
    log.events.clear();
    list.clear();
    EXPECT_EQ(list.actorCount(), 0);
    EXPECT_EQ(KVGetAvatarCount(), 0);
    // The current actor is dropped before "clearing" is sent, and no "removing" notice is sent for
    // the single actors.
    EXPECT_EQ(log.events, (std::vector<std::string>{"changing:null", "changed:null", "clearing"}));
}

// Atomics, because in the threaded test progress arrives from two threads at once.
struct ProgressLog : ActorSolver::ICalibrationDelegate {
    std::atomic<int> calls{0};
    std::atomic<Actor*> last{nullptr};
    void progress(Actor* actor, double) override {
        last.store(actor);
        calls.fetch_add(1);
    }
};

TEST_F(ActorsTest, CallbacksOutsideTheListAreDroppedAndCounted) {
    ActorsManager& list = ActorsManager::instance();
    ProgressLog p;
    ActorSolver::instance().addCalibrationDelegate(&p);
    PlainActor* a = add();
    // The counter runs on across tests in the same program, so the check compares with its value
    // at this point.
    const uint64_t before = list.droppedCallbacks();
    // With one actor in the list, 0 is the sole valid position. Both 1, just past the end, and -1
    // are dropped, which gives before + 2.
    zucore::solver::binding::calibrationProgressCallback(&ActorSolver::instance(), 0, 0.5f);
    zucore::solver::binding::calibrationProgressCallback(&ActorSolver::instance(), 1, 0.5f);
    zucore::solver::binding::calibrationProgressCallback(&ActorSolver::instance(), -1, 0.5f);
    EXPECT_EQ(p.calls.load(), 1);
    EXPECT_EQ(p.last.load(), a);
    EXPECT_EQ(list.droppedCallbacks(), before + 2);
    ActorSolver::instance().removeCalibrationDelegate(&p);
}

// Library threads look actors up while the GUI thread adds and removes them.
TEST_F(ActorsTest, LookUpsDuringAddsAndRemoves) {
    ActorsManager& list = ActorsManager::instance();
    ProgressLog p;
    ActorSolver::instance().addCalibrationDelegate(&p);
    std::atomic<bool> stop{false};
    std::vector<std::thread> lookers;
    for (int t = 0; t < 2; ++t)
        lookers.emplace_back([&] {
            int i = 0;
            while (!stop.load()) {
                // Positions 0 to 3 fall inside and outside the list in turn: a round adds two
                // actors and removes one, so the list grows to 10 by the tenth round and is then
                // emptied.
                zucore::solver::binding::calibrationProgressCallback(&ActorSolver::instance(), i % 4, 0.1f);
                ++i;
            }
        });
    for (int round = 0; round < 100; ++round) {
        add();
        add();
        list.removeActor(list.actorAt(0), true);
        if (round % 10 == 9) emptyList();
    }
    stop.store(true);
    // The threads must be finished before p is removed and goes out of scope.
    for (auto& t : lookers) t.join();
    ActorSolver::instance().removeCalibrationDelegate(&p);
    // How the calls split between delivered and dropped depends on timing, so the sum is checked.
    // The main point is that the look-ups and list changes run side by side without a crash.
    EXPECT_GT(p.calls.load() + static_cast<int>(list.droppedCallbacks()), 0);
}

}  // namespace actorsmanager_test
