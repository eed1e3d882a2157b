// Play controller over a scripted player: opening, closing, the play range at both ends,
// stepping and observers.
#include <gtest/gtest.h>

#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawplaycontroller.h"

using namespace zucore::solver;

// A player that records its calls; progress is injected by the test.
class ScriptedPlayer : public IPlayControllerBase {
public:
    void setDelegate(IDelegate* r) override { receiver = r; }
    IDelegate* delegate() override { return receiver; }
    bool acceptsSuffix(const std::string& s) override { return s == "raw" || s == "RAW"; }
    bool open(const std::string& path) override {
        // Logged before the result is known, so a refused open can be seen in the calls as well.
        log("open " + path);
        return openResult;
    }
    void start() override { log("start"); }
    void pause() override { log("pause"); }
    void stop() override { log("stop"); }
    void setReverse(bool r) override { log(r ? "reverse 1" : "reverse 0"); }
    int totalFrames() override { return 100; }
    int position() override { return pos; }
    void setPosition(int f) override {
        // Moves the position without sending progress. A frame an observer hears after a seek
        // therefore comes from the controller and not from this player.
        pos = f;
        log("seek " + std::to_string(f));
    }
    void next() override {
        ++pos;
        log("next");
    }
    void prev() override {
        --pos;
        log("prev");
    }
    void setSpeed(float) override { log("speed"); }
    void close() override { log("close"); }
    // Calls the controller directly on the caller's thread, with the same total of 100 that the
    // player reports. A receiver must be set first, as it is used without a check.
    void progress(int frame) { receiver->progress(frame, 100, this); }

    void log(const std::string& s) {
        // The controller may pause or seek from within a progress call on another thread, so the
        // log is locked against the test reading it.
        std::lock_guard<std::mutex> lk(m);
        calls.push_back(s);
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lk(m);
        // Returns and empties the log in one locked step, so a call made in between cannot be
        // lost.
        return std::exchange(calls, {});
    }
    IDelegate* receiver = nullptr;
    bool openResult = true;
    int pos = 0;
    std::mutex m;
    std::vector<std::string> calls;
};

// Listens on both interfaces and writes what it hears as text. State changes go to `notes` and
// single frames to `frames`, because the frames come at once while the notes may be posted and
// arrive later.
struct Observer : PlayController::IDelegate, PlayController::IPlayingDelegate {
    void fileOpening(const std::string& p, int m, PlayController*) override { add("fileOpening " + p + " " + std::to_string(m)); }
    void openFailed(const std::string& p, int m, PlayController*) override { add("openFailed " + p + " " + std::to_string(m)); }
    void preCalculationStarted(const std::string&, int, PlayController*) override { add("preCalculationStarted"); }
    void preCalculationFinished(const std::string&, int, PlayController*) override { add("preCalculationFinished"); }
    void positionChanged(int f) override { add("positionChanged " + std::to_string(f)); }
    void playRangeChanged(int a, int b) override { add("playRangeChanged " + std::to_string(a) + " " + std::to_string(b)); }
    void fileOpened(const std::string& p, int m, PlayController*) override { add("fileOpened " + p + " " + std::to_string(m)); }
    void fileClosing(int r, PlayController*) override { add("fileClosing " + std::to_string(r)); }
    void fileClosed(int r, PlayController*) override { add("fileClosed " + std::to_string(r)); }
    void playing(PlayController*) override { add("playing"); }
    void reversePlaying(PlayController*) override { add("reversePlaying"); }
    void paused(PlayController*) override { add("paused"); }
    void stopped(PlayController*) override { add("stopped"); }
    // Shares its name with the state notification but has other arguments. Frames are kept as
    // numbers, apart from the notes.
    void playing(int frame, int total, PlayController*) override {
        std::lock_guard<std::mutex> lk(m);
        frames.push_back(frame);
        (void)total;
    }
    void add(const std::string& s) {
        std::lock_guard<std::mutex> lk(m);
        notes.push_back(s);
        // Goes in step with `notes`, one thread for each note, and is cleared together with it.
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> lk(m);
        threads.clear();
        return std::exchange(notes, {});
    }
    std::vector<int> takeFrames() {
        std::lock_guard<std::mutex> lk(m);
        return std::exchange(frames, {});
    }
    std::mutex m;
    std::vector<std::string> notes;
    std::vector<std::thread::id> threads;
    std::vector<int> frames;
};

class PlayTable : public ::testing::Test {
protected:
    void SetUp() override {
        solvertest::ensureApp();
        CoreSolver::instance().initialize();
        pc.initialize();
        pc.registerPlayer("raw", &player);
        // The controller outlives each test, so a file left open by the one before is closed
        // first. The observer is attached after these resets, and the final takes discard what was
        // still recorded.
        pc.closeFile(PlayController::CloseToLive);
        player.openResult = true;
        player.pos = 0;
        CoreSolver::instance().setRunningMode(CoreSolver::ModeNone, false);
        pc.setPlayRange(0, 0);
        pc.setLoop(false);
        pc.addDelegate(&obs);
        pc.addPlayingDelegate(&obs);
        player.take();
        obs.take();
    }
    void TearDown() override {
        // The observer is a member of the fixture, so the controller must forget it before it is
        // destroyed. Running the event loop then uses up posted notifications that would otherwise
        // reach the next test.
        pc.removeDelegate(&obs);
        pc.removePlayingDelegate(&obs);
        QCoreApplication::processEvents();
    }
    // Opens a recording with the range 10 to 20 and forgets everything this caused. A failed
    // assertion leaves only this helper, and the calling test runs on.
    void openTake() {
        ASSERT_TRUE(pc.openFile("/data/take.RAW", true));
        pc.setPlayRange(10, 20);
        player.take();
        obs.take();
        obs.takeFrames();
    }
    // Runs the injected progress on a thread of its own, as the library's player does.
    void progressOnPlayerThread(int frame) {
        std::thread t([&] { player.progress(frame); });
        // After the join the frames and player calls caused by this step are complete. Posted
        // notifications are still waiting for the event loop.
        t.join();
    }
    std::vector<std::string> notesAfterEvents(size_t n) {
        solvertest::pumpUntil([&] {
            // The lock is held only for the check. Delivery runs on this same thread and takes the
            // same mutex, so holding it while events are pumped would block for good.
            std::lock_guard<std::mutex> lk(obs.m);
            return obs.notes.size() >= n;
        });
        return obs.take();
    }
    static ScriptedPlayer& sharedPlayer() {
        static ScriptedPlayer* p = new ScriptedPlayer;  // the controller keeps it between tests
        return *p;
    }
    PlayController& pc = PlayController::instance();
    ScriptedPlayer& player = sharedPlayer();
    Observer obs;
};

TEST_F(PlayTable, OpenRawInCapitals) {
    ASSERT_TRUE(pc.openFile("/data/take.RAW", true));
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeRaw);
    EXPECT_EQ(pc.state(), PlayController::Stopped);
    EXPECT_EQ(pc.rawMode(), 1);
    // The file counts as opened only after the player is stopped, and the first position follows
    // last, so an observer can prepare its view before it gets a frame.
    EXPECT_EQ(obs.take(), (std::vector<std::string>{"fileOpening /data/take.RAW 1", "preCalculationStarted",
                                                    "preCalculationFinished", "stopped", "fileOpened /data/take.RAW 1",
                                                    "positionChanged 0"}));
    EXPECT_EQ(obs.takeFrames(), std::vector<int>{0});
    EXPECT_EQ(player.take(), (std::vector<std::string>{"open /data/take.RAW", "speed", "seek 0"}));
    // the same path again: true, nothing happens
    EXPECT_TRUE(pc.openFile("/data/take.RAW", true));
    EXPECT_TRUE(obs.take().empty());
    EXPECT_TRUE(player.take().empty());
}

TEST_F(PlayTable, UnsupportedSuffixClosesAndFails) {
    openTake();
    EXPECT_FALSE(pc.openFile("/data/take.bvh", true));
    // The old recording is closed even though the new path cannot be played. The path is refused
    // without an `openFailed` note; that one belongs to a player that fails to open.
    EXPECT_EQ(obs.take(), (std::vector<std::string>{"fileClosing 0", "fileClosed 0", "stopped"}));
    EXPECT_EQ(pc.filePath(), "");
    EXPECT_FALSE(pc.isFileSupported("bvh"));
    EXPECT_TRUE(pc.isFileSupported("raw"));
}

TEST_F(PlayTable, FailedOpenNotifiesAndLeavesNothingOpen) {
    player.openResult = false;
    EXPECT_FALSE(pc.openFile("/data/bad.raw", true));
    player.openResult = true;
    const auto notes = obs.take();
    ASSERT_FALSE(notes.empty());
    // Only the last note is checked: failure must be the final word on this path, whatever was
    // announced before it.
    EXPECT_EQ(notes.back(), "openFailed /data/bad.raw 1");
    EXPECT_EQ(pc.filePath(), "");
    EXPECT_EQ(pc.currentPlayer(), nullptr);
}

TEST_F(PlayTable, ForwardRangeEnd) {
    openTake();
    pc.play(true);
    EXPECT_EQ(obs.take(), std::vector<std::string>{"playing"});
    player.take();
    // The frames lie on either side of the range 10 to 20. Both are dropped, and 25 does not count
    // as reaching the end, so the player is not paused.
    for (int f : {5, 25}) progressOnPlayerThread(f);
    EXPECT_TRUE(obs.takeFrames().empty());
    progressOnPlayerThread(15);
    EXPECT_EQ(pc.state(), PlayController::Playing);
    // The end frame belongs to the range: observers get 20 first, and the pause follows.
    progressOnPlayerThread(20);
    EXPECT_EQ(obs.takeFrames(), (std::vector<int>{15, 20}));
    EXPECT_EQ(pc.state(), PlayController::Paused);
    EXPECT_EQ(player.take(), std::vector<std::string>{"pause"});
    EXPECT_EQ(notesAfterEvents(1), std::vector<std::string>{"paused"});
}

TEST_F(PlayTable, LoopForwardSeeksAndPlaysAgain) {
    openTake();
    pc.setLoop(true);
    pc.play(true);
    obs.take();
    player.take();
    progressOnPlayerThread(20);
    EXPECT_EQ(obs.takeFrames(), (std::vector<int>{20, 10}));  // the seek's own 10, while paused
    EXPECT_EQ(pc.state(), PlayController::Playing);
    // The player is paused before the seek, and the direction is set again before the restart. The
    // loop is thus a full new start and not a jump while running.
    EXPECT_EQ(player.take(), (std::vector<std::string>{"pause", "seek 10", "reverse 0", "start"}));
    EXPECT_EQ(notesAfterEvents(3), (std::vector<std::string>{"paused", "positionChanged 10", "playing"}));
}

TEST_F(PlayTable, LoopBackwardAtTheStart) {
    openTake();
    pc.setLoop(true);
    pc.reversePlay(true);
    EXPECT_EQ(player.take(), (std::vector<std::string>{"reverse 1", "start"}));
    obs.take();
    // Going backwards, 10 is the end of the range, so the loop jumps to 20 and keeps its
    // direction.
    progressOnPlayerThread(10);
    EXPECT_EQ(pc.state(), PlayController::ReversePlaying);
    EXPECT_EQ(player.take(), (std::vector<std::string>{"pause", "seek 20", "reverse 1", "start"}));
    EXPECT_EQ(notesAfterEvents(3), (std::vector<std::string>{"paused", "positionChanged 20", "reversePlaying"}));
    // without loop the backward end only pauses
    pc.setLoop(false);
    progressOnPlayerThread(10);
    EXPECT_EQ(pc.state(), PlayController::Paused);
    // The earlier calls were already taken, so a seek or a start here would mean that the loop
    // setting was still in force.
    EXPECT_EQ(player.take(), std::vector<std::string>{"pause"});
}

TEST_F(PlayTable, NotificationsFromThePlayerThreadArriveOnTheGuiThread) {
    openTake();
    pc.play(true);
    obs.take();
    progressOnPlayerThread(20);
    {
        std::lock_guard<std::mutex> lk(obs.m);
        EXPECT_TRUE(obs.notes.empty());  // posted, not yet delivered
    }
    solvertest::pumpUntil([&] {
        std::lock_guard<std::mutex> lk(obs.m);
        return !obs.notes.empty();
    });
    std::lock_guard<std::mutex> lk(obs.m);
    for (auto id : obs.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(PlayTable, InitialRangeIgnoresFramesAboveZero) {
    // No range is set after opening, so the fixture's 0 to 0 still applies although the take has
    // 100 frames. Frames 1 and 50 lie beyond it and are ignored without ending playback.
    ASSERT_TRUE(pc.openFile("/data/take.raw", true));
    obs.takeFrames();
    pc.play(true);
    progressOnPlayerThread(1);
    progressOnPlayerThread(50);
    EXPECT_TRUE(obs.takeFrames().empty());
    EXPECT_EQ(pc.state(), PlayController::Playing);
}

TEST_F(PlayTable, SteppingAndSeeking) {
    openTake();
    pc.play(true);
    pc.setToNext();
    // Stepping has no effect for observers while the recording plays; it reports a frame once
    // playback is paused.
    EXPECT_TRUE(obs.takeFrames().empty());
    pc.pause(true);
    pc.setToNext();
    // The expected frame is read from the player after the step, so the controller has to report
    // the new position and not the one before it.
    EXPECT_EQ(obs.takeFrames(), std::vector<int>{player.pos});
    pc.setToPrev();
    EXPECT_EQ(obs.takeFrames(), std::vector<int>{player.pos});
    // 42 lies outside the range 10 to 20 and is still reported. The range limits playback, not a
    // position set by hand.
    pc.setPlayingPosition(42);
    EXPECT_EQ(obs.takeFrames(), std::vector<int>{42});
    pc.play(false);  // without notify only the player moves
    EXPECT_EQ(pc.state(), PlayController::Paused);
    pc.stop(true);
    EXPECT_EQ(pc.state(), PlayController::Stopped);
}

TEST_F(PlayTable, DelegateListChanges) {
    Observer never;
    // Removing an observer that was never added must leave the registered one in place, which the
    // next notification shows.
    pc.removeDelegate(&never);
    pc.removePlayingDelegate(&never);
    pc.setPlayRange(3, 4);
    EXPECT_EQ(obs.take(), std::vector<std::string>{"playRangeChanged 3 4"});
    EXPECT_EQ(pc.playRange(), std::make_pair(3, 4));
}

TEST_F(PlayTable, LiveModeClosesTheRecording) {
    openTake();
    CoreSolver::instance().setRunningMode(CoreSolver::ModeLive, true);
    // The reason given here is 1, where closing a recording for another path gives 0.
    EXPECT_EQ(obs.take(), (std::vector<std::string>{"fileClosing 1", "fileClosed 1", "stopped"}));
    EXPECT_EQ(pc.rawMode(), 0);
    EXPECT_EQ(pc.currentPlayer(), nullptr);
    CoreSolver::instance().setRunningMode(CoreSolver::ModeNone, false);
}

TEST_F(PlayTable, LoadingProgressAsAFraction) {
    // Nobody is listening for loading progress yet, so this must pass without effect; the probe
    // below hears two values and not three.
    CoreSolver::instance().onRawFileLoadingProgress(1, 4);
    struct Probe : PlayController::IDelegate {
        std::vector<float> f;
        void loadingProgress(float x) override { f.push_back(x); }
    } probe;
    pc.addDelegate(&probe);
    CoreSolver::instance().onRawFileLoadingProgress(1, 4);
    // The second report comes from another thread and is delivered through the event loop, so the
    // values are complete only after pumping. 1 of 4 becomes 0.25 and 4 of 4 becomes 1.
    std::thread t([] { CoreSolver::instance().onRawFileLoadingProgress(4, 4); });
    t.join();
    solvertest::pumpUntil([&] { return probe.f.size() == 2; });
    pc.removeDelegate(&probe);
    EXPECT_EQ(probe.f, (std::vector<float>{0.25f, 1.0f}));
}

TEST_F(PlayTable, GuiCommandSupersedesPostedRangeEndNotifications) {
    openTake();
    pc.setLoop(true);
    pc.play(true);
    obs.take();
    progressOnPlayerThread(20);  // loops: paused, positionChanged 10, playing are posted
    pc.pause(true);              // the user pauses before they are delivered
    // The pause from this thread is announced at once, ahead of the three notes still queued. If
    // those were delivered later, the observer would end on "playing" while the player stands
    // still.
    EXPECT_EQ(obs.take(), std::vector<std::string>{"paused"});
    // Several rounds give the overtaken notes every chance to arrive, so the empty list means they
    // were dropped and not just late.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(obs.take().empty());
    EXPECT_EQ(pc.state(), PlayController::Paused);
    EXPECT_EQ(player.take().back(), "pause");
    // while the user's pause is in force, a range end in flight does not restart the player
    progressOnPlayerThread(20);
    EXPECT_EQ(pc.state(), PlayController::Paused);
    // Frame 20 is the range end and the loop is on, yet no seek or start follows, because the
    // state was already paused when the frame came in.
    EXPECT_TRUE(player.take().empty());
}

TEST(RawPlayController, AcceptsRawInAnyCase) {
    RawPlayController& raw = RawPlayController::instance();
    for (const char* yes : {"raw", "RAW", "Raw", "rAw"}) EXPECT_TRUE(raw.acceptsSuffix(yes)) << yes;
    // The whole suffix has to match: a shorter one, a longer one and one with a different middle
    // letter are refused like the empty one.
    for (const char* no : {"", "ra", "raws", "bvh", "r w"}) EXPECT_FALSE(raw.acceptsSuffix(no)) << no;
}
