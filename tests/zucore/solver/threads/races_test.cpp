// Concurrency of the solver layer, run under ThreadSanitizer: subscriber storms against
// delivery, the play range's end handling against GUI calls, held actors against hierarchy
// announcements, and the pipe's release while frames flow.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>

#include "tests/external/kvlib/kv_test_util.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/internal/motreelfactor.h"
#include "zucore/solver/outputpipeprivate.h"

using namespace zucore::solver;

namespace {

// Pushes one still full-body set of frames straight into the library, past ActorSolver. The
// sensors must have been bound to the avatar before.
void pushRest(int avatar, uint8_t seq) {
    std::vector<uint8_t> buf;
    for (const kvt::Bind& b : kvt::fullBody()) {
        kvt::WireSample s[2];
        s[0].q = s[1].q = kvt::sensorFor(b.bone, kvt::Qd{});
        s[0].acc[2] = s[1].acc[2] = 1.0;
        uint8_t f[37];
        kvt::packFrame(f, seq, b.sensor, s);
        buf.insert(buf.end(), f, f + 37);
    }
    KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size()));
}

// Counts since the last KVTestResetCounters(), so reset first when only new frames matter.
uint64_t bvhBuilt() {
    KVTestCounters c;
    KVTestGetCounters(&c);
    return c.bvhFramesBuilt;
}

}  // namespace

// One avatar with a full set of bound sensors and, on request, a thread that pushes to it without
// pause. Tests create and drop subscribers or release the pipe while that thread runs.
class LiveRoad : public ::testing::Test {
protected:
    void SetUp() override {
        solvertest::ensureApp();
        solvertest::SolverServices::startUp(data.path().toStdString());
        // The bindings below and the pusher address avatar 0 by number, so the new avatar has to
        // get that index.
        ASSERT_EQ(KVCreateAvatar(), 0);
        for (const kvt::Bind& b : kvt::fullBody()) KVBindSensor(0, b.bone, b.sensor);
    }
    void TearDown() override {
        // Comes first: the pusher must not feed an avatar that is being removed or a library that
        // is being released.
        stopPushing();
        while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
        solvertest::SolverServices::shutDown();
    }
    void startPushing() {
        // Set before the thread starts, or its loop could see false and end at once. Call
        // stopPushing() before starting again, since assigning over a joinable std::thread
        // terminates the program.
        pushing = true;
        pusher = std::thread([this] {
            while (pushing) pushRest(0, nextSeq());
        });
    }
    // May be called repeatedly: tests stop the pusher themselves and TearDown() does so again,
    // when there is nothing left to join.
    void stopPushing() {
        pushing = false;
        if (pusher.joinable()) pusher.join();
    }
    // The library unwraps the 8-bit sequence: every push continues it.
    uint8_t nextSeq() { return static_cast<uint8_t>(seq++); }
    QTemporaryDir data;
    // Counts wider than the 8 bits sent; nextSeq() takes the low byte, so 255 is followed by 0.
    // Going on from one counter keeps pushes by the test in line with the pusher's.
    std::atomic<unsigned> seq{0};
    std::atomic<bool> pushing{false};
    std::thread pusher;
};

// Two threads make and destroy 600 subscribers in all while frames are being delivered, then the
// idle and the listening state are checked with the pusher stopped.
TEST_F(LiveRoad, AttachDetachStormsAgainstDelivery) {
    OutputPipe& pipe = OutputPipe::instance();
    std::atomic<uint64_t> delivered{0};
    startPushing();
    auto storm = [&](int rounds) {
        for (int r = 0; r < rounds; ++r) {
            auto* s = pipe.createSubscriber(OutputPipe::LiveSubscriber);
            pipe.setBvhCallback(s, [&](const _tagBVH_PIPE_DATA_FRAME*, int n) {
                EXPECT_EQ(n, 784);
                delivered++;
            });
            // Subscribers leave in three ways: rounds 0, 3, 6 while paused, rounds 1, 4, 7 with
            // the callback already cleared, and the rest with a live callback.
            if (r % 3 == 0) pipe.setSubscriberPaused(s, true);
            if (r % 3 == 1) pipe.setBvhCallback(s, nullptr);
            pipe.destroySubscriber(s);
        }
    };
    std::thread a(storm, 300), b(storm, 300);
    a.join();
    b.join();
    // From here only this thread pushes, so the counters below measure exactly the pushes of this
    // test.
    stopPushing();
    // A detach lost in the race would leave a count above 0 and keep the library building frames
    // for nobody.
    EXPECT_EQ(pipe.pipe()->subscriberCount(OutputPipe::BvhOutput), 0u);
    // nobody listens: the library builds no BVH frame
    KVTestResetCounters();
    pushRest(0, nextSeq());
    pushRest(0, nextSeq());
    EXPECT_EQ(bvhBuilt(), 0u);
    // one listener: it does again
    auto* s = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setBvhCallback(s, [](const _tagBVH_PIPE_DATA_FRAME*, int) {});
    pushRest(0, nextSeq());
    EXPECT_GT(bvhBuilt(), 0u);
    pipe.destroySubscriber(s);
}

TEST_F(LiveRoad, ReleaseWhileFramesFlow) {
    OutputPipe& pipe = OutputPipe::instance();
    std::atomic<uint64_t> delivered{0};
    auto* s = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setBvhCallback(s, [&](const _tagBVH_PIPE_DATA_FRAME*, int) { delivered++; });
    pipe.setCalculationCallback(s, [&](const _tagQVX_PIPE_DATA_FRAME*, int) { delivered++; });
    startPushing();
    // Waits until frames really arrive, so that the release falls into a running stream and not
    // before it.
    ASSERT_TRUE(solvertest::pumpUntil([&] { return delivered.load() > 20; }));
    pipe.release();
    // Taken once release() has returned, with the pusher still running. A callback that got
    // through in the next 50 ms would raise the count.
    const uint64_t after = delivered.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(delivered.load(), after);  // nothing reaches the freed pipe
    stopPushing();
    // The subscriber is still destroyed through the released pipe. Starting the pipe again lets
    // TearDown() run its usual shut-down.
    pipe.destroySubscriber(s);
    pipe.initialize();
}

namespace {

// The index is atomic because the test moves it while the other thread may be asking for it.
struct MovingActor {
    std::atomic<int> index{1};
    int avatarIndex() const { return index.load(); }
};

}  // namespace

// One thread announces hierarchies for avatars 0 to 3 in turn. The other holds an actor, moves it
// to another avatar, asks for its text and lets it go.
TEST(RenderRoadRaces, HeldActorsAgainstHierarchies) {
    internal::MotreelFactor f;
    solvertest::RenderDouble r;
    f.setRenderProvider(&r);
    MovingActor actors[3];
    std::atomic<bool> run{true};
    std::thread lib([&] {
        int n = 0;
        while (run) {
            f.buildHierarchy("HIERARCHY", n % 4);
            std::string t;
            f.hierarchyTextOf(n % 4, t);
            ++n;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        MovingActor& a = actors[round % 3];
        f.addHeldActor(&a);
        a.index = round % 4;
        // Pauses in one round out of five, with the actor held. resumeRendering() ends all rounds,
        // so it also runs with no pause before it.
        if (round % 5 == 0) f.pauseRendering();
        std::string t;
        f.hierarchyText(&a, t);
        f.removeHeldActor(&a);
        f.resumeRendering();
    }
    // The thread uses the factory and the flag by reference, so it must be joined before they go
    // out of scope.
    run = false;
    lib.join();
    // After the storm a hierarchy must still be accepted, so no pause may have been left behind.
    EXPECT_TRUE(f.buildHierarchy("HIERARCHY", 3));
}

namespace {

// A player whose progress runs on its own thread; it obeys pause/start like the library's.
class LoopPlayer : public IPlayControllerBase {
public:
    void setDelegate(IDelegate* r) override { receiver = r; }
    IDelegate* delegate() override { return receiver; }
    bool acceptsSuffix(const std::string& s) override { return s == "raw"; }
    bool open(const std::string&) override { return true; }
    void start() override { running = true; }
    void pause() override { running = false; }
    void stop() override { running = false, pos = 0; }
    void setReverse(bool r) override { reverse = r; }
    int totalFrames() override { return 40; }
    int position() override { return pos; }
    void setPosition(int f) override { pos = f; }
    void next() override { ++pos; }
    void prev() override { --pos; }
    void setSpeed(float) override {}
    void close() override { running = false; }
    // One step on the player's thread: reports the current position, then moves by one within 0 to
    // 39. At 39 going forward it stays and reports 39 again. A delegate must be set before the
    // first step while running.
    void tick() {
        if (!running) return;
        const int p = pos.load();
        receiver.load()->progress(p, 40, this);
        pos = reverse ? std::max(0, p - 1) : std::min(39, p + 1);
    }
    // Set from the controller's side and read in tick() on another thread, hence atomic, like the
    // state below.
    std::atomic<IDelegate*> receiver{nullptr};
    std::atomic<bool> running{false}, reverse{false};
    std::atomic<int> pos{0};
};

// Sorts callbacks into two counts: state and position notices go to notes, played frames to
// frames. Both are atomic because the callbacks may come from the player's thread.
struct CountingObserver : PlayController::IDelegate, PlayController::IPlayingDelegate {
    std::atomic<int> notes{0}, frames{0};
    void paused(PlayController*) override { notes++; }
    void playing(PlayController*) override { notes++; }
    void reversePlaying(PlayController*) override { notes++; }
    void positionChanged(int) override { notes++; }
    void playing(int, int, PlayController*) override { frames++; }
};

}  // namespace

TEST(PlayControllerRaces, RangeEndsAgainstGuiSeeksAndDelegateChanges) {
    solvertest::ensureApp();
    QTemporaryDir data;
    solvertest::SolverServices::startUp(data.path().toStdString());
    static LoopPlayer* player = new LoopPlayer;  // the controller keeps it
    PlayController& pc = PlayController::instance();
    pc.registerPlayer("raw", player);
    // The file need not exist: LoopPlayer::open() accepts any path, and the suffix "raw" leads to
    // it.
    ASSERT_TRUE(pc.openFile("/data/take.raw", true));
    // A short looping range inside the 40 frames makes the position run into its ends again and
    // again, which is the handling under test.
    pc.setPlayRange(10, 20);
    pc.setLoop(true);
    pc.setPlayingPosition(10);
    pc.play(true);
    CountingObserver fixed;
    pc.addDelegate(&fixed);
    pc.addPlayingDelegate(&fixed);
    std::atomic<bool> run{true};
    std::thread playerThread([&] {
        while (run) {
            player->tick();
            std::this_thread::yield();
        }
    });
    // At least 1500 rounds, and on until the player thread has been heard (bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 1500 || ((fixed.frames.load() == 0 || fixed.notes.load() == 0) &&
                                 std::chrono::steady_clock::now() < deadline);
         ++i) {
        // Lives for one round and is removed before its scope ends. A callback after the removal
        // would touch a dead object.
        CountingObserver extra;
        pc.addDelegate(&extra);
        pc.addPlayingDelegate(&extra);
        if (i % 50 == 0) pc.setPlayingPosition(10 + i % 10);
        // Turns looping on at round 0, off at 70 and on again at 140. The intervals of these calls
        // differ, so they meet in changing combinations.
        if (i % 70 == 0) pc.setLoop(i % 140 == 0);
        if (i % 90 == 0) pc.setPlayRange(10, 20 + i % 3);
        // Swaps direction: round 0 plays in reverse, round 40 forward, round 80 in reverse again,
        // so both ends of the range are reached.
        if (i % 40 == 0) (i % 80 == 0) ? pc.reversePlay(true) : pc.play(true);
        pc.removePlayingDelegate(&extra);
        pc.removeDelegate(&extra);
        // Runs calls queued for this thread, which would otherwise wait until the loop is over.
        QCoreApplication::processEvents();
    }
    // The player thread ends first; the events still queued are then processed while the observer
    // is registered, so they are counted too.
    run = false;
    playerThread.join();
    QCoreApplication::processEvents();
    EXPECT_GT(fixed.frames.load(), 0);
    EXPECT_GT(fixed.notes.load(), 0);
    // The observer is on the stack and the controller is a singleton, so both registrations must
    // go before the test returns.
    pc.removeDelegate(&fixed);
    pc.removePlayingDelegate(&fixed);
    solvertest::SolverServices::shutDown();
}
