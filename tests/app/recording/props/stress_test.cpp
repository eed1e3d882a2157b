// The 3D view's thread reporting at about 1 kHz for every actor it ever knew while the GUI
// thread adds and removes actors: no report reaches a deleted listener or a removed actor.
#include "tests/app/recording/props/props_env.h"

#include <chrono>
#include <thread>

using namespace propstest;

namespace {

TEST_F(PropsTest, ReportsAtOneKilohertzWhileActorsComeAndGo)
{
    makePanel();
    std::mutex idsMutex;
    // Ids that should match no entry, among them the largest 32-bit number and a text that is no
    // number at all. Ids of real actors are added below and stay here after removal, so reports
    // for removed actors keep coming.
    std::vector<std::string> ids = {"0", "4294967295", "not a number"};
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::thread scene([&] {
        const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
        while (!stop.load()) {
            std::vector<std::string> now;
            {
                std::lock_guard<std::mutex> lock(idsMutex);
                // Copied under the lock and used outside it, so the GUI thread is not held up
                // while the view reports.
                now = ids;
            }
            for (const std::string& id : now) {
                view.reportContact(id, 1, 2, 3);
                view.reportMatrix(id, m, 16);
                // Alternates between true and false from round to round.
                view.reportHasProps(id, rounds.load() % 2 == 0);
            }
            rounds++;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ActorsManager& list = ActorsManager::instance();
    std::vector<Actor*> kept;
    for (int i = 0; i < 200; ++i) {
        Actor* a = list.addActor(new Actor(Actor::DeviceKind, &ActorSolver::instance()), true);
        ASSERT_NE(a, nullptr);
        {
            std::lock_guard<std::mutex> lock(idsMutex);
            ids.push_back(idText(a));
        }
        // The condition never holds, so this just lets queued reports be handled for a moment.
        rectest::waitFor([] { return false; }, 2);
        // Every third actor lives on for a while; the others are removed at once.
        if (i % 3 == 0) {
            kept.push_back(a);
        } else {
            list.removeActor(a, true);
        }
        // Keeps at most four, dropping the oldest.
        if (kept.size() > 4) {
            list.removeActor(kept.front(), true);
            kept.erase(kept.begin());
        }
    }
    for (Actor* a : kept)
        list.removeActor(a, true);
    stop = true;
    scene.join();
    // Delivers reports still queued for actors already removed.
    rectest::drain();
    EXPECT_GT(rounds.load(), 20);
    EXPECT_TRUE(panel->entries().empty());
    EXPECT_EQ(view.registered(), 0u);
}

}  // namespace
