// Solver threads feed the scene widget for four avatars at 120 Hz while the GUI thread
// adds, removes and renames actors.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "app/workspace/ytmotionscenewidget.h"
#include "tests/app/workspace/support/recordingplayer.h"
#include "tests/app/workspace/support/sceneenv.h"

namespace {

using namespace workspacetest;

TEST(SceneProviderStress, SolverThreadsRaceActorChurnCleanly)
{
    startSolverServicesOnce();
    emptyActorList();
    RecordingPlayer player;
    YTMotionSceneWidget widget(nullptr, &player);
    widget.show();
    ASSERT_TRUE(widget.isInitialised());
    widget.setCameraTrace(nullptr, true);

    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    std::vector<std::thread> feeders;
    for (int avatar = 0; avatar < 4; ++avatar) {
        feeders.emplace_back([&, avatar] {
            const float values[9] = {};
            const BVH_FRAME frame{9, values};
            const float com[3] = {0.1f, 0.2f, 0.3f};
            const int joints[2] = {1, 2};
            auto next = std::chrono::steady_clock::now();
            int n = 0;
            while (!stop.load()) {
                if (n++ % 60 == 0) widget.BuildBvhHierarchy("HIERARCHY", avatar);
                widget.FlushFrame(&frame, avatar);
                widget.PutGravity(com, avatar);
                widget.LightenJoint(joints, 2, avatar);
                calls.fetch_add(1);
                next += std::chrono::microseconds(8333);
                std::this_thread::sleep_until(next);
            }
        });
    }

    // Three seconds of churn at least, and on until the feeders have called in a good while
    // beside it (a busy machine gives them less time); the bound only ends a hung run.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int round = 0;
    auto churning = [&] {
        const auto now = std::chrono::steady_clock::now();
        return now < bound && (now < end || calls.load() <= 4 * 120 || round <= 10);
    };
    while (churning()) {
        ActorsManager& list = ActorsManager::instance();
        if (list.actorCount() < 4) {
            addBareActor("A" + std::to_string(round));
        } else {
            Actor* a = list.actorAt(round % list.actorCount());
            if (round % 3 == 0) {
                list.removeActor(a, true);
            } else {
                a->setName("R" + std::to_string(round));
                list.notifyNameChanged(a);
                list.setCurrentActor(a, true);
            }
        }
        ++round;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.store(true);
    for (auto& t : feeders) t.join();
    emptyActorList();
    EXPECT_GT(calls.load(), 4 * 120);  // the feeders ran beside the churn
    EXPECT_GT(round, 10);
    EXPECT_FALSE(player.callsOf("flushFrame").empty());
}

}  // namespace
