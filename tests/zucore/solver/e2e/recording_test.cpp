// A two-avatar recording made through the library's own raw recording, opened and played
// through the play controller: opening notifications, the render road, playing with a
// looped range, subscribers, leaving file mode and the shut-down order.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "tests/external/kvlib/kv_test_util.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/internal/motreelfactor.h"
#include "zucore/solver/outputframe.h"
#include "zucore/solver/rawplaycontroller.h"
#include "zucore/solver/rawfileinfo.h"

using namespace zucore::solver;
using solvertest::takeTrace;

namespace {

// One instant of every bound sensor, the right upper arm raised by `deg` degrees.
void pushPose(int avatar, uint8_t seq, double deg) {
    // Works as one instant per call: a two-sample frame for each bound sensor, joined in one
    // buffer and pushed together.
    std::vector<uint8_t> buf;
    for (const kvt::Bind& b : kvt::fullBody()) {
        // Only bone 8 turns, about the third axis; the other bones keep the default rotation, so
        // the recording holds one moving limb.
        const kvt::Qd g = (b.bone == 8) ? kvt::aa(0, 0, 1, deg) : kvt::Qd{};
        kvt::WireSample s[2];
        s[0].q = s[1].q = kvt::sensorFor(b.bone, g);
        s[0].acc[2] = s[1].acc[2] = 1.0;
        uint8_t f[37];
        kvt::packFrame(f, seq, b.sensor, s);
        buf.insert(buf.end(), f, f + 37);
    }
    ASSERT_EQ(KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size())), 1);
}

// One observer for three interfaces, so that notes from the controller and the core land in a
// single list and their relative order can be checked. Progress and frame reports go to lists of
// their own: their number varies, and they would break the exact comparisons of `notes`.
struct Notes : PlayController::IDelegate, PlayController::IPlayingDelegate, CoreSolver::IDelegate {
    struct Note {
        std::string text;
        std::thread::id thread;
    };
    // The thread is stored with each note so that the test can check where it was delivered.
    void add(const std::string& s) {
        std::lock_guard<std::mutex> lk(m);
        notes.push_back({s, std::this_thread::get_id()});
    }
    // The parameter `m` hides the mutex of the same name here; the locking is done in `add`, where
    // `m` is the mutex again.
    void fileOpening(const std::string&, int m, PlayController*) override { add("fileOpening " + std::to_string(m)); }
    void openFailed(const std::string&, int, PlayController*) override { add("openFailed"); }
    void preCalculationStarted(const std::string&, int, PlayController*) override { add("preCalculationStarted"); }
    void preCalculationFinished(const std::string&, int, PlayController*) override { add("preCalculationFinished"); }
    void loadingProgress(float f) override {
        std::lock_guard<std::mutex> lk(m);
        progress.push_back(f);
        progressThreads.push_back(std::this_thread::get_id());
    }
    void positionChanged(int f) override { add("positionChanged " + std::to_string(f)); }
    void fileOpened(const std::string&, int m, PlayController*) override { add("fileOpened " + std::to_string(m)); }
    void fileClosing(int r, PlayController*) override { add("fileClosing " + std::to_string(r)); }
    void fileClosed(int r, PlayController*) override { add("fileClosed " + std::to_string(r)); }
    void playing(PlayController*) override { add("playing"); }
    void reversePlaying(PlayController*) override { add("reversePlaying"); }
    void paused(PlayController*) override { add("paused"); }
    void stopped(PlayController*) override { add("stopped"); }
    void fileChangedOnDisk(PlayController*) override { add("fileChangedOnDisk"); }
    // The per-frame report, unlike the `playing` above that tells a change of state. It arrives on
    // a playback thread, so it takes the lock and stores its thread for the check that all reports
    // share one.
    void playing(int frame, int total, PlayController*) override {
        std::lock_guard<std::mutex> lk(m);
        frames.push_back({frame, total});
        frameThreads.push_back(std::this_thread::get_id());
    }
    // The new mode comes first, then the old one: opening a recording gives "2 0", and going back
    // to live gives "1 2".
    void runningModeChanging(int n, int o) override { add("runningModeChanging " + std::to_string(n) + " " + std::to_string(o)); }
    void runningModeChanged(int n, int o) override { add("runningModeChanged " + std::to_string(n) + " " + std::to_string(o)); }

    std::vector<std::string> texts() {
        std::lock_guard<std::mutex> lk(m);
        std::vector<std::string> out;
        for (const Note& n : notes) out.push_back(n.text);
        return out;
    }
    // `progress` and `progressThreads` are left as they are; only notes and frame reports start
    // afresh.
    void clear() {
        std::lock_guard<std::mutex> lk(m);
        notes.clear();
        frames.clear();
        frameThreads.clear();
    }
    size_t frameCount() {
        std::lock_guard<std::mutex> lk(m);
        return frames.size();
    }
    size_t noteCount()
    {
        std::lock_guard<std::mutex> lk(m);
        return notes.size();
    }
    std::mutex m;
    std::vector<Note> notes;
    std::vector<float> progress;
    std::vector<std::thread::id> progressThreads, frameThreads;
    std::vector<std::pair<int, int>> frames;
};

struct BvhLog {
    std::mutex m;
    std::vector<int> lengths;
    std::vector<int> avatars;
    // The header is decoded before the lock is taken, so the mutex guards just the two appends,
    // and index i means the same frame in both vectors.
    void add(const _tagBVH_PIPE_DATA_FRAME* f, int n) {
        OutputFrameHeader h;
        readOutputFrameHeader(f, static_cast<size_t>(n), h);
        std::lock_guard<std::mutex> lk(m);
        lengths.push_back(n);
        avatars.push_back(h.avatarIndex);
    }
};

// The comparison adds 1 when a ROOT is present, so 58 JOINT entries and a root give the 59
// expected below.
int joints(const std::string& text) {
    int n = 0;
    for (size_t at = 0; (at = text.find("JOINT ", at)) != std::string::npos; ++at) ++n;
    return n + (text.find("ROOT ") != std::string::npos);
}

}  // namespace

TEST(RecordingE2E, OpenPlayLoopAndClose) {
    QTemporaryDir dir;
    solvertest::ensureApp();
    KVTestEnableTrace(1);
    solvertest::SolverServices::startUp(dir.path().toStdString());
    CoreSolver& core = CoreSolver::instance();

    // ---- the recording: two performers, 80 instants (160 frames each) ----
    KVTestSetWallClock(1765700000000000LL);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(KVCreateAvatar(), i);
        KVSetAvatarName(i, i == 0 ? "Char00" : "Char01");
        for (const kvt::Bind& b : kvt::fullBody()) KVBindSensor(i, b.bone, b.sensor);
    }
    // The avatars are named and bound before recording starts; the names and bound bones are read
    // back from the file further down. An empty path means that no recording was started.
    const std::string recorded = KVExportRawData();
    if (recorded.empty()) {
        while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
        // GTEST_SKIP returns from the test at once, so the avatars are removed and the services
        // shut down before it.
        solvertest::SolverServices::shutDown();
        GTEST_SKIP() << "the solver library does not record raw files yet";
    }
    for (int k = 0; k < 80; ++k)
        for (int i = 0; i < 2; ++i) pushPose(i, static_cast<uint8_t>(k), k * 1.0);
    // Recording is stopped before the file is moved, and the live avatars are removed, so the two
    // characters seen later come from the file.
    KVStopExportRawData();
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    const QString take = dir.filePath("take.RAW");
    // The library gives its path in the local 8-bit encoding, so it is converted on the way into
    // Qt and back again for `takePath`. QFile::rename fails rather than overwrite an existing
    // file.
    ASSERT_TRUE(QFile::rename(QString::fromLocal8Bit(recorded.c_str()), take));
    const std::string takePath = take.toLocal8Bit().toStdString();

    const RawFileInfo info(takePath.c_str());
    ASSERT_FALSE(info.isEmpty());
    EXPECT_EQ(info.characterCount(), 2);
    EXPECT_EQ(info.byteSize(), 2900u);
    EXPECT_EQ(info.characterInfo(1).name(), "Char01");
    EXPECT_EQ(info.characterInfo(0).boundBones().size(), kvt::fullBody().size());

    // ---- observers ----
    solvertest::RenderDouble render;
    core.setRenderProvider(&render);
    Notes notes;
    PlayController& pc = PlayController::instance();
    // The observers are added before the file is opened, because the notes of the opening itself
    // are compared.
    pc.addDelegate(&notes);
    pc.addPlayingDelegate(&notes);
    core.addDelegate(&notes);
    OutputPipe& pipe = OutputPipe::instance();
    BvhLog bvh1, bvh2;
    // Atomic because the callback may count on a solver thread while the test thread reads.
    std::atomic<int> comCount{0};
    auto* s1 = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    auto* s2 = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    auto* sc = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setBvhCallback(s1, [&](const _tagBVH_PIPE_DATA_FRAME* f, int n) { bvh1.add(f, n); });
    pipe.setBvhCallback(s2, [&](const _tagBVH_PIPE_DATA_FRAME* f, int n) { bvh2.add(f, n); });
    pipe.setCenterOfMassCallback(sc, [&](int id, float* xyz) {
        EXPECT_TRUE(id == 0 || id == 1);
        EXPECT_TRUE(std::isfinite(xyz[0]) && std::isfinite(xyz[1]) && std::isfinite(xyz[2]));
        comCount++;
    });
    const auto gui = std::this_thread::get_id();

    // ---- open ----
    ASSERT_TRUE(pc.openFile(takePath, true));
    EXPECT_EQ(core.runningMode(), CoreSolver::ModeRaw);
    const int total = pc.totalFrames();
    ASSERT_GT(total, 40);
    // The whole list is compared, so an extra or missing note fails too. The mode switch is
    // complete before the opening is announced, and no events are pumped first: openFile has
    // delivered all of these by the time it returns.
    EXPECT_EQ(notes.texts(), (std::vector<std::string>{"runningModeChanging 2 0", "runningModeChanged 2 0",
                                                       "fileOpening 1", "preCalculationStarted",
                                                       "preCalculationFinished", "stopped", "fileOpened 1",
                                                       "positionChanged 0"}));
    {
        std::lock_guard<std::mutex> lk(notes.m);
        ASSERT_FALSE(notes.progress.empty());
        EXPECT_FLOAT_EQ(notes.progress.back(), 1.0f);
        // Progress may repeat a value but must not go back, and it has to end at 1.
        for (size_t i = 1; i < notes.progress.size(); ++i) EXPECT_GE(notes.progress[i], notes.progress[i - 1]);
        for (auto t : notes.progressThreads) EXPECT_EQ(t, gui);
        // Opening shows the first frame exactly once.
        ASSERT_EQ(notes.frames.size(), 1u);
        EXPECT_EQ(notes.frames[0], std::make_pair(0, total));
    }
    const auto counts = render.callsOf("RequireActorsCount");
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back().count, 2);
    const auto hier = render.callsOf("BuildBvhHierarchy");
    ASSERT_GE(hier.size(), 2u);
    std::map<int, std::string> texts;
    // A hierarchy may be sent more than once per avatar; the map keeps the last text for each, so
    // its size is the number of avatars.
    for (const auto& h : hier) texts[h.avatar] = h.text;
    ASSERT_EQ(texts.size(), 2u);
    for (const auto& [a, t] : texts) EXPECT_EQ(joints(t), 59) << a;
    std::set<int> flushed;
    for (const auto& f : render.callsOf("FlushFrame")) flushed.insert(f.avatar);
    EXPECT_EQ(flushed, (std::set<int>{0, 1}));
    solvertest::FakeActor a0{0}, a1{1};
    std::string t0, t1;
    core.motreelFactor()->hierarchyText(&a0, t0);
    core.motreelFactor()->hierarchyText(&a1, t1);
    EXPECT_EQ(t0, texts[0]);
    EXPECT_EQ(t1, texts[1]);

    // ---- play the range (10, 20) with loop ----
    notes.clear();
    pc.setPlayRange(10, 20);
    pc.setLoop(true);
    pc.setPlayingPosition(10);
    // Drops the reports of the seek to 10, so the first frame logged is the first one played.
    // Otherwise an extra 10 would stand at the front.
    notes.clear();
    pc.play(true);
    // The range end's notes reach the GUI thread after its frames, and a pause given before
    // they arrive supersedes them: wait for them too.
    ASSERT_TRUE(solvertest::pumpUntil([&] { return notes.frameCount() >= 23 && notes.noteCount() >= 4; }, 60000));
    pc.pause(true);
    // Delivers notes still queued for this thread before the lists are read.
    QCoreApplication::processEvents();
    {
        std::lock_guard<std::mutex> lk(notes.m);
        std::vector<int> seen;
        // Two laps of 10 to 20 are 11 frames each, and the seek between them adds one: 11 + 1 + 11
        // = 23. A third lap may have begun before the pause, so later reports are ignored.
        for (size_t i = 0; i < 23; ++i) seen.push_back(notes.frames[i].first);
        std::vector<int> expected;
        for (int f = 10; f <= 20; ++f) expected.push_back(f);
        expected.push_back(10);  // the seek's own, sent while paused
        // The second lap plays 10 again after the seek has reported it, so the order around the
        // turn is 19, 20, 10, 10, 11.
        for (int f = 10; f <= 20; ++f) expected.push_back(f);
        EXPECT_EQ(seen, expected);
        for (size_t i = 0; i < 23; ++i) {
            EXPECT_NE(notes.frameThreads[i], gui);
            EXPECT_EQ(notes.frameThreads[i], notes.frameThreads[0]);
        }
        // paused, positionChanged and playing of the range end, on the GUI thread
        std::vector<std::string> endNotes;
        for (const auto& n : notes.notes) {
            EXPECT_EQ(n.thread, gui) << n.text;
            endNotes.push_back(n.text);
        }
        ASSERT_GE(endNotes.size(), 4u);
        // Only the first four are fixed: the test's own pause, or another turn of the loop, can
        // add more behind them.
        EXPECT_EQ(std::vector<std::string>(endNotes.begin(), endNotes.begin() + 4),
                  (std::vector<std::string>{"playing", "paused", "positionChanged 10", "playing"}));
    }
    {
        std::lock_guard<std::mutex> lk(bvh1.m);
        // Two laps of 11 frames for two avatars already make 44, so 40 is a lower bound and not an
        // exact count.
        ASSERT_GE(bvh1.lengths.size(), 40u);
        for (int n : bvh1.lengths) EXPECT_EQ(n, 784);
        EXPECT_EQ(std::count(bvh1.avatars.begin(), bvh1.avatars.end(), 0) > 0, true);
        EXPECT_EQ(std::count(bvh1.avatars.begin(), bvh1.avatars.end(), 1) > 0, true);
    }
    // both subscribers got every frame (a frame in flight at the pause reaches both)
    EXPECT_TRUE(solvertest::pumpUntil([&] {
        // Both locks are held so that the logs are compared at one moment. Each callback takes
        // just one of them, so this order cannot deadlock with a delivery.
        std::lock_guard<std::mutex> lk1(bvh1.m);
        std::lock_guard<std::mutex> lk2(bvh2.m);
        return bvh1.lengths == bvh2.lengths && bvh1.avatars == bvh2.avatars;
    }));
    EXPECT_GT(comCount.load(), 0);

    // an exporter freezes the reported position while it moves the player
    RawPlayController& raw = RawPlayController::instance();
    const int frozen = raw.freezePosition();
    // Picks a frame that differs from the frozen one, 31 if that is 30 and otherwise 30, so the
    // checks cannot pass by coincidence. Both exist, as more than 40 frames were asserted above.
    const int elsewhere = frozen == 30 ? 31 : 30;
    pc.setPlayingPosition(elsewhere);
    EXPECT_EQ(raw.position(), frozen);
    raw.unfreezePosition();
    // The move made while frozen was carried out, only not reported: the new position shows as
    // soon as the freeze ends.
    EXPECT_EQ(raw.position(), elsewhere);

    // ---- back to live mode ----
    notes.clear();
    core.setRunningMode(CoreSolver::ModeLive, true);
    QCoreApplication::processEvents();
    // the controller hears the switch first (it registered first) and closes the recording
    EXPECT_EQ(notes.texts(), (std::vector<std::string>{"fileClosing 1", "fileClosed 1", "stopped",
                                                       "runningModeChanging 1 2", "runningModeChanged 1 2"}));
    EXPECT_EQ(pc.currentPlayer(), nullptr);

    pipe.destroySubscriber(s1);
    pipe.destroySubscriber(s2);
    pipe.destroySubscriber(sc);
    // The controller and the core outlive this test, while `notes` is on its stack, so it must be
    // removed from all three lists before returning.
    pc.removeDelegate(&notes);
    pc.removePlayingDelegate(&notes);
    core.removeDelegate(&notes);
    takeTrace();
    solvertest::SolverServices::shutDown();
    // Cleared after shut-down, so the provider is still attached while the services close, and
    // before `render` is destroyed.
    core.setRenderProvider(nullptr);
    const auto end = takeTrace();
    ASSERT_GE(end.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(end.end() - 2, end.end()),
              (std::vector<std::string>{"KVCloseMotreel", "KVLibRelease"}));
    KVTestEnableTrace(0);
}

// A recording whose file is cut while it is open: playing pauses and the change is told,
// and nothing ends the program.
TEST(RecordingE2E, ATakeCutWhileOpenPausesAndIsTold)
{
    QTemporaryDir dir;
    solvertest::ensureApp();
    solvertest::SolverServices::startUp(dir.path().toStdString());
    ASSERT_EQ(KVCreateAvatar(), 0);
    for (const kvt::Bind& b : kvt::fullBody()) KVBindSensor(0, b.bone, b.sensor);
    const std::string recorded = KVExportRawData();
    ASSERT_FALSE(recorded.empty());
    // The cast wraps the sequence number at 256: k = 255 gives 255, 256 gives 0, and the last,
    // 599, gives 87.
    for (int k = 0; k < 600; ++k) pushPose(0, static_cast<uint8_t>(k), k * 0.1);
    KVStopExportRawData();
    KVRemoveAvatar(0);
    const QString take = dir.filePath("take.raw");
    ASSERT_TRUE(QFile::rename(QString::fromLocal8Bit(recorded.c_str()), take));
    // 64 << 10 is 65536 bytes, far more than the 16 that remain after the cut, so most of the
    // recording lies beyond the new end.
    ASSERT_GT(QFile(take).size(), 64 << 10) << "pages past the cut to read";
    const std::string takePath = take.toLocal8Bit().toStdString();

    Notes notes;
    PlayController& pc = PlayController::instance();
    pc.addDelegate(&notes);
    ASSERT_TRUE(pc.openFile(takePath, true));
    ASSERT_GT(pc.totalFrames(), 100);
    // Nothing is refused while the file is whole, so the text found later comes from the cut.
    EXPECT_EQ(pc.refusedParts(), "");
    // Sets the range to the whole recording, the last index being one less than the count, because
    // the controller is shared by the process and the test plays near the end.
    pc.setPlayRange(0, pc.totalFrames() - 1);
    // Cut by path while the controller still has the recording open.
    ASSERT_TRUE(QFile::resize(take, 16));
    // Cleared before the seek, since either the seek or the playing may be what meets the cut.
    notes.clear();
    pc.setPlayingPosition(pc.totalFrames() - 2);  // read again from the last checkpoint
    pc.play(true);
    ASSERT_TRUE(solvertest::pumpUntil(
        [&] {
            // `texts` returns a copy made under the lock, so the search runs without holding it.
            const auto t = notes.texts();
            return std::find(t.begin(), t.end(), "fileChangedOnDisk") != t.end();
        },
        60000));
    EXPECT_EQ(pc.state(), PlayController::Paused);
    EXPECT_NE(pc.refusedParts().find("the file changed while it was open"), std::string::npos);
    const auto told = notes.texts();
    // Told once, even if more than one read meets the missing data.
    EXPECT_EQ(std::count(told.begin(), told.end(), "fileChangedOnDisk"), 1);
    // Closed explicitly here, as this test doesn't switch back to live mode, and before `notes` is
    // removed and the services shut down.
    pc.closeFile(PlayController::CloseForOpen);
    pc.removeDelegate(&notes);
    solvertest::SolverServices::shutDown();
}
