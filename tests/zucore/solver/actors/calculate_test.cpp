// Recalculating frames around the player: paused and restarted while playing, left alone
// while paused. A player double stands in for the raw player.
#include <gtest/gtest.h>

#include "tests/zucore/solver/actors/actors_fixture.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawplaycontroller.h"

using namespace actorstest;

namespace calculate_test {

// Records only start and pause, so a comparison of calls sees just the transport commands. The
// other overrides do nothing or return fixed values: open succeeds without touching the disk,
// which lets a path that does not exist be opened, and only the suffix "raw" is accepted.
struct PlayerDouble : IPlayControllerBase {
    IDelegate* receiver = nullptr;
    std::vector<std::string> calls;
    void setDelegate(IDelegate* r) override { receiver = r; }
    IDelegate* delegate() override { return receiver; }
    bool acceptsSuffix(const std::string& s) override { return s == "raw"; }
    bool open(const std::string&) override { return true; }
    void start() override { calls.push_back("start"); }
    void pause() override { calls.push_back("pause"); }
    void stop() override {}
    void setReverse(bool) override {}
    int totalFrames() override { return 100; }
    int position() override { return 0; }
    void setPosition(int) override {}
    void next() override {}
    void prev() override {}
    void setSpeed(float) override {}
    void close() override {}
};

// Puts started and finished into one vector, so the order between the two notices is checked along
// with their ranges.
struct CalcLog : ActorSolver::ISolvingFactorsListener {
    std::vector<std::string> events;
    void framesCalculationStarted(int first, int last, Actor*) override {
        events.push_back("started " + std::to_string(first) + "-" + std::to_string(last));
    }
    void framesCalculationFinished(int first, int last, Actor*) override {
        events.push_back("finished " + std::to_string(first) + "-" + std::to_string(last));
    }
};

TEST_F(ActorsTest, CalculateFramesPausesAndRestartsOnlyWhilePlaying) {
    PlayController& pc = PlayController::instance();
    PlayerDouble player;
    pc.registerPlayer("raw", &player);
    ASSERT_TRUE(pc.openFile("/nonexistent/take.raw", true));
    PlainActor* a = add();
    ASSERT_NE(a, nullptr);
    CalcLog log;
    ActorSolver::instance().addSolvingFactorsListener(&log);

    pc.play(true);
    ASSERT_EQ(pc.state(), PlayController::Playing);
    // Drops whatever opening and playing left behind, so the comparison covers calculateFrames
    // alone.
    player.calls.clear();
    ActorSolver::instance().calculateFrames(10, 20, a);
    EXPECT_EQ(player.calls, (std::vector<std::string>{"pause", "start"}));

    pc.pause(true);
    player.calls.clear();
    ActorSolver::instance().calculateFrames(30, 40, a);
    // An unconditional restart would show up here as "start" and would set a paused recording
    // running again. The listener notices below still come for both ranges.
    EXPECT_TRUE(player.calls.empty());
    EXPECT_EQ(log.events, (std::vector<std::string>{"started 10-20", "finished 10-20", "started 30-40",
                                                    "finished 30-40"}));

    // The log and the player are locals, while the solver and the controller outlive the test.
    // Both pointers are taken out before return, and the real raw player goes back under "raw" for
    // later tests.
    ActorSolver::instance().removeSolvingFactorsListener(&log);
    pc.closeFile(PlayController::CloseToLive);
    pc.registerPlayer("raw", &RawPlayController::instance());
}

}  // namespace calculate_test
