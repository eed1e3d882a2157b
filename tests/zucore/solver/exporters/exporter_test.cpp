// Exports of a stretch of an open two-actor recording: the replay's fractions, the player,
// output format and 3D view given back, cancelling while playing, per-actor results, the
// BVH and calculation files (while the solver library writes them) and moving files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

#include "tests/support/filesizelimit/filesizelimit.h"
#include "tests/zucore/solver/exporters/export_drivers.h"
#include "tests/zucore/solver/exports_recording.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/baseexporter.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawplaycontroller.h"

using namespace zucore::solver;
using exportstest::GuiDriver;
using exportstest::ReportingDriver;

namespace {

// Reads in binary so that line ends and odd bytes compare exactly. A file that cannot be opened
// gives an empty string, the same as an empty file, so an absent file shows up as a content
// mismatch and not as an error.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "Frames:" of a BVH file and the number of frame lines after "Frame Time:".
std::pair<int, int> bvhFrames(const std::string& path) {
    std::istringstream in(readText(path));
    std::string line;
    // Without a "Frames:" line the declared count stays at -1, which no count of lines can equal,
    // so a missing header cannot pass as a match with zero frames.
    int declared = -1, lines = 0;
    bool motion = false;
    while (std::getline(in, line)) {
        // rfind with position 0 tests the start of the line. substr(7) drops "Frames:" and stoi
        // skips the blanks before the number, so "Frames: 101" gives 101.
        if (line.rfind("Frames:", 0) == 0) declared = std::stoi(line.substr(7));
        else if (line.rfind("Frame Time:", 0) == 0) motion = true;
        else if (motion && line.find_first_not_of(" \t\r") != std::string::npos) ++lines;
    }
    return {declared, lines};
}

// The frame lines of a BVH file (after "Frame Time:").
std::vector<std::string> bvhFrameLines(const std::string& path) {
    std::istringstream in(readText(path));
    std::string line;
    std::vector<std::string> out;
    bool motion = false;
    while (std::getline(in, line)) {
        // The "Frame Time:" line itself is not collected; collecting starts with the line after
        // it, and lines of blanks alone are left out. This is the same rule as in bvhFrames, so
        // the size of this list equals the second number there.
        if (line.rfind("Frame Time:", 0) == 0) motion = true;
        else if (motion && line.find_first_not_of(" \t\r") != std::string::npos) out.push_back(line);
    }
    return out;
}

// The library's injected export failure stays pending until an export consumes it; a raw
// export start consumes it (and a started recording is dropped at once).
void dropPendingExportFailure() {
    const std::string p = KVExportRawData();
    KVStopExportRawData();
    // An empty path means the pending failure was used up here. A path means none was pending and
    // a real recording was begun, so its file is removed again.
    if (!p.empty()) QFile::remove(QString::fromLocal8Bit(p.c_str()));
}

// The solver services, the data folder and one recording are shared by the suite; the open file,
// play position, render log and output folder are set up afresh for each test. Tests rely on that
// start state: paused output at position 250, BVH format (false, 1), an empty render log and an
// empty output folder. expectPlayerGivenBack compares against exactly these values.
class ExportTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        solvertest::ensureApp();
        data_ = new QTemporaryDir;
        solvertest::SolverServices::startUp(data_->path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
        take_ = data_->filePath("take.raw").toStdString();
        // The result is kept in a flag and asserted in SetUp, so a recording that could not be
        // made stops each test before its body runs.
        recorded_ = exportstest::makeTwoActorRecording(QString::fromStdString(take_), 150);
    }
    static void TearDownTestSuite() {
        solvertest::SolverServices::shutDown();
        // The folder goes after the services have shut down, since they were started with its
        // path.
        delete data_;
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(recorded_);
        CoreSolver::instance().setRenderProvider(&render_);
        // The format that expectPlayerGivenBack looks for. It is set again before each test
        // because the settings object is a singleton and outlives the test.
        OutputSettings::instance().setBvhDataFormat(false, 1);
        ASSERT_TRUE(pc.openFile(take_, true));
        // The recording has to reach well past position 250, which is set below and expected back
        // after an export, and past the last fixed stretch, which ends at frame 200.
        ASSERT_GE(pc.totalFrames(), 260);
        ASSERT_EQ(ActorsManager::instance().actorCount(), 2);
        pc.setSpeed(2.0f);
        pc.setPlayingPosition(250);
        // The predicate is never true, so this pumps events until the limit of 50 runs out. Work
        // queued by opening and seeking gets done here, before the render log is cleared.
        solvertest::pumpUntil([] { return false; }, 50);
        // From here on the log holds the calls of the test itself. Without this, switches made
        // while opening the file would break the exact comparison in expectPlayerGivenBack.
        render_.clear();
        out_ = data_->path().toStdString() + "/out";
        // Files of an earlier test would otherwise be taken names for this one, as the tests share
        // the names char0 and char1.
        QDir(QString::fromStdString(out_)).removeRecursively();
        QDir().mkpath(QString::fromStdString(out_));
    }
    void TearDown() override {
        // The file is paused and closed to live, then events are pumped so that queued work is
        // done before the next SetUp opens the recording again.
        pc.pause(true);
        pc.closeFile(PlayController::CloseToLive);
        solvertest::pumpUntil([] { return false; }, 50);
    }
    Actor* actor(int i) { return ActorsManager::instance().actorAt(i); }
    // The map is keyed by the actor pointer, so the exporter meets the targets by address and not
    // by index: char1 may come first. Tests that export twice pass a different suffix for the
    // second run to keep the destinations apart.
    BaseExporter::Targets twoTargets(const std::string& suffix) {
        return {{actor(0), out_ + "/char0" + suffix}, {actor(1), out_ + "/char1" + suffix}};
    }
    // Keeps the order of the switches and drops other render calls, so a run that turns rendering
    // off once and on again once reads as Disable, Enable.
    std::vector<std::string> renderSwitches() {
        std::vector<std::string> out;
        for (const auto& c : render_.calls())
            if (c.op == "Enable" || c.op == "Disable") out.push_back(c.op);
        return out;
    }
    // Holds for a test that did not move the player after SetUp and made one export since the
    // render log was last cleared. A second export without render_.clear() would give four
    // switches and fail here.
    void expectPlayerGivenBack() {
        RawPlayController& raw = RawPlayController::instance();
        EXPECT_EQ(raw.position(), 250);
        // The cast picks the delegate base of pc, so the comparison is between two pointers of the
        // same type.
        EXPECT_EQ(raw.delegate(), static_cast<IPlayControllerBase::IDelegate*>(&pc));
        EXPECT_EQ(renderSwitches(), (std::vector<std::string>{"Disable", "Enable"}));
        const BvhDataFormat f = OutputSettings::instance().bvhDataFormat();
        EXPECT_FALSE(f.displacement);
        EXPECT_EQ(f.rotationOrder, 1);
    }
    // One result without a temporary file is enough for false, and so is an empty list; the answer
    // therefore has a meaning only after an export has run. Tests use it to skip their file
    // checks.
    static bool libraryWritesBvh(const BaseExporter& e) {
        for (const auto& r : e.results())
            if (r.temporary.empty()) return false;
        return !e.results().empty();
    }

    // Shared by two tests. With false it ends once the player is seen to go on; with true it goes
    // on to compare the cancelled files with those of a finished export, or skips when none were
    // written.
    void cancelledExportWhilePlaying(bool checkFiles);

    PlayController& pc = PlayController::instance();
    solvertest::RenderDouble render_;
    std::string out_;
    // Static because SetUpTestSuite runs without a fixture object; gtest makes a new ExportTest
    // for each test.
    static QTemporaryDir* data_;
    static std::string take_;
    static bool recorded_;
};
QTemporaryDir* ExportTest::data_ = nullptr;
std::string ExportTest::take_;
bool ExportTest::recorded_ = false;

void ExportTest::cancelledExportWhilePlaying(bool checkFiles) {
    pc.play(true);
    // Waits for the state to change, so that the export really begins from a playing player and
    // the check for Playing after the cancel means something.
    solvertest::pumpUntil([&] { return pc.state() == PlayController::Playing; });
    // the saved frame is where the play had come to when the export started
    // The driver asks the GUI thread to cancel once a fifth is done and holds the replay
    // until the cancel has begun, so the cancel always meets a running replay.
    struct CancellingDriver : BaseExporter::IDelegate {
        void exportProgress(BaseExporter* e, double f) override {
            last = f;
            // The fraction is tested first, so asked is not set by an early frame, and the
            // exchange lets one call alone through. In a stretch of 300 frames, frame 60 gives
            // 60/300 = 0.2 and returns; frame 61 gives about 0.203 and asks for the cancel.
            if (f <= 0.2 || asked.exchange(true)) return;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this, e] {
                // Set before the cancel and not after it: the reporting thread is held below until
                // it sees this flag, and a cancel that waited for that thread would otherwise be
                // stuck until the time limit.
                entered = true;
                e->cancelExport();
            }, Qt::QueuedConnection);
            // The limit keeps the reporting thread from waiting for good if the queued call is not
            // run. In that case entered stays false and the check after the run fails.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!entered.load() && std::chrono::steady_clock::now() < end)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Atomic because the reporting thread and the GUI thread both use them: asked and last are
        // written while fractions are reported, entered is written by the queued call.
        std::atomic<bool> asked{false}, entered{false};
        std::atomic<double> last{0};
        bool finished = false;
    } driver;
    BvhExporter exporter;
    const int total = pc.totalFrames();
    ASSERT_TRUE(exporter.startExport(twoTargets(".bvh"), &driver, 0, total - 1));
    // A cancelled run reports no fraction of 1, so the end is read from the exporter and not from
    // the driver.
    ASSERT_TRUE(solvertest::pumpUntil([&] { return !exporter.isRunning(); }));
    EXPECT_TRUE(driver.entered.load());
    EXPECT_LT(driver.last.load(), 1.0);  // cancelled during the replay
    EXPECT_FALSE(driver.finished);
    // One pair of switches: the cancel turned rendering on again, and did so once.
    EXPECT_EQ(renderSwitches(), (std::vector<std::string>{"Disable", "Enable"}));
    EXPECT_EQ(pc.state(), PlayController::Playing);
    RawPlayController& raw = RawPlayController::instance();
    EXPECT_EQ(raw.delegate(), static_cast<IPlayControllerBase::IDelegate*>(&pc));
    // forward play goes on from the saved frame
    const int at = raw.position();
    // Either the position has changed or play stands on the last frame, where no further change
    // would come. The second condition keeps the test from waiting in vain when the saved frame
    // was close to the end.
    EXPECT_TRUE(solvertest::pumpUntil([&] { return raw.position() != at || raw.position() == total - 1; }));
    const auto results = exporter.results();
    ASSERT_EQ(results.size(), 2u);
    // The player is paused on this way out too, since play is still going on at this point.
    if (!checkFiles || results[0].temporary.empty()) {
        pc.pause(true);
        if (checkFiles) GTEST_SKIP() << "the solver library does not write BVH exports yet";
        return;
    }
    // what was written is delivered, and it is the start of the stretch: the same lines as a
    // finished export of the stretch, nothing of the restored position
    pc.pause(true);
    // The pause is waited for, so that the reference export starts from a resting player and not
    // in the middle of play.
    solvertest::pumpUntil([&] { return pc.state() == PlayController::Paused; });
    BvhExporter reference;
    ReportingDriver finisher;
    // The same stretch with a suffix of its own, since the names of the cancelled run are now
    // taken and an export does not replace a file that is there.
    ASSERT_TRUE(reference.startExport(twoTargets(".ref.bvh"), &finisher, 0, total - 1));
    ASSERT_TRUE(solvertest::pumpUntil([&] { return finisher.finished.load(); }));
    const auto refs = reference.results();
    // Both exports were given the same two actors and go through them in map order, so results[i]
    // and refs[i] belong to the same actor.
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[i].delivered) << results[i].reason;
        const auto frames = bvhFrames(results[i].destination);
        // The count in the header has to match the lines that follow even though the run was cut
        // short.
        EXPECT_EQ(frames.first, frames.second);
        const auto lines = bvhFrameLines(results[i].destination);
        const auto full = bvhFrameLines(refs[i].destination);
        // An ASSERT and not an EXPECT, because std::equal below reads as many lines from full as
        // the cancelled file has. With 70 lines against 300, the first 70 are compared.
        ASSERT_LT(lines.size(), full.size());
        EXPECT_TRUE(std::equal(lines.begin(), lines.end(), full.begin()));
    }
}


// A driver that records every fraction and finishes on the reporting thread.
struct CountingDriver : BaseExporter::IDelegate {
    void exportProgress(BaseExporter* e, double f) override {
        {
            // The lock covers the list alone and is released before finishExport, so finishing
            // does not run with the mutex held.
            std::lock_guard<std::mutex> lk(m);
            fractions.push_back(f);
        }
        if (f >= 1.0) {
            e->finishExport();
            // Set after finishExport has returned. A test that sees done can therefore read the
            // exporter and its results as they are after the finish.
            done = true;
        }
    }
    std::mutex m;
    std::vector<double> fractions;
    std::atomic<bool> done{false};
};

TEST_F(ExportTest, FractionsOfTheStretch) {
    BvhExporter exporter;
    CountingDriver driver;
    // Both ends belong to the stretch: 199 - 100 + 1 = 100 frames, each with one fraction. The
    // first is 1/100 = 0.01 and the last 100/100 = 1.
    ASSERT_TRUE(exporter.startExport(twoTargets(".bvh"), &driver, 100, 199));
    ASSERT_TRUE(solvertest::pumpUntil([&] { return driver.done.load(); }));
    // The list was filled on the reporting thread, so it is read under the same lock.
    std::lock_guard<std::mutex> lk(driver.m);
    ASSERT_EQ(driver.fractions.size(), 100u);
    EXPECT_DOUBLE_EQ(driver.fractions.front(), 0.01);
    EXPECT_DOUBLE_EQ(driver.fractions.back(), 1.0);
    // Strictly greater: a frame that was reported twice or out of order fails here.
    for (size_t i = 1; i < driver.fractions.size(); ++i) EXPECT_GT(driver.fractions[i], driver.fractions[i - 1]);
    EXPECT_FALSE(exporter.isRunning());
}

TEST_F(ExportTest, LastPastTheEndIsClampedSoTheRunEnds) {
    BvhExporter exporter;
    CountingDriver driver;
    const int total = pc.totalFrames();
    // With 300 frames this asks for 290 to 800, which is cut to 290 to 299, so ten frames. Without
    // the cut the replay would end at 10/511, about 0.02, and the driver would wait for a fraction
    // of 1 that cannot come.
    ASSERT_TRUE(exporter.startExport(twoTargets(".bvh"), &driver, total - 10, total + 500));
    EXPECT_EQ(exporter.lastFrame(), total - 1);
    ASSERT_TRUE(solvertest::pumpUntil([&] { return driver.done.load(); }));
    std::lock_guard<std::mutex> lk(driver.m);
    EXPECT_EQ(driver.fractions.size(), 10u);
    EXPECT_DOUBLE_EQ(driver.fractions.back(), 1.0);
}

TEST_F(ExportTest, RefusedWithoutTargetsOrRange) {
    BvhExporter exporter;
    CountingDriver driver;
    // Three refusals in turn: no targets, a last frame before the first, and a first frame past
    // the end of the recording, where cutting the last frame leaves nothing to replay.
    EXPECT_FALSE(exporter.startExport({}, &driver, 0, 10));
    EXPECT_FALSE(exporter.startExport(twoTargets(".bvh"), &driver, 50, 40));
    EXPECT_FALSE(exporter.startExport(twoTargets(".bvh"), &driver, pc.totalFrames() + 5, pc.totalFrames() + 9));
    // A refused start must leave the player as it was. Rendering was not switched at all, not even
    // off and on again, and pc is still the delegate.
    EXPECT_TRUE(renderSwitches().empty());
    EXPECT_EQ(RawPlayController::instance().delegate(), static_cast<IPlayControllerBase::IDelegate*>(&pc));
}

TEST_F(ExportTest, ReportingDriverGivesThePlayerBack) {
    OutputSettings::instance().setBvhDataFormat(false, 1);
    BvhExporter exporter;
    // The exporter gets values that both differ from the settings (false, 1), so a format that was
    // not restored shows up in expectPlayerGivenBack.
    exporter.setBvhDataFormat(true, 3);
    ReportingDriver driver;
    const int stateBefore = pc.state();
    KVTestEnableTrace(1);
    // Takes and drops what the trace may hold already, so that the count below covers this export
    // alone.
    KVTestTakeTrace();
    ASSERT_TRUE(exporter.startExport(twoTargets(".bvh"), &driver, 20, 120));
    ASSERT_TRUE(solvertest::pumpUntil([&] { return driver.finished.load(); }));
    // Counted before the trace is turned off. Two calls are one to apply the exporter's format and
    // one to put back the old one; a third would mean a needless change.
    EXPECT_EQ(solvertest::countOf(solvertest::takeTrace(), "KVSetBvhDataFormat"), 2u);  // applied, restored
    KVTestEnableTrace(0);
    const auto reported = driver.reportedFractions();
    ASSERT_FALSE(reported.empty());
    EXPECT_DOUBLE_EQ(reported.back(), 1.0);
    EXPECT_NE(driver.threads.back(), std::this_thread::get_id());  // finished on the reporting thread
    expectPlayerGivenBack();
    EXPECT_EQ(pc.state(), stateBefore);
    // per-actor results: delivered, or the reason
    const auto results = exporter.results();
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        // An actor without a temporary file must be reported as not delivered, with a reason, and
        // must not leave a file under the destination name.
        if (r.temporary.empty()) {
            EXPECT_FALSE(r.delivered);
            EXPECT_FALSE(r.reason.empty());
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(r.destination)));
        }
    }
}

TEST_F(ExportTest, GuiThreadDriverGivesThePlayerBack) {
    BvhExporter exporter;
    GuiDriver driver;
    ASSERT_TRUE(exporter.startExport(twoTargets(".bvh"), &driver, 20, 120));
    // finished is a plain bool here, which is enough because GuiDriver sets it in a call queued to
    // the GUI thread, the thread that also pumps and reads it.
    ASSERT_TRUE(solvertest::pumpUntil([&] { return driver.finished; }));
    EXPECT_DOUBLE_EQ(driver.fractions.back(), 1.0);
    // 120 - 20 + 1 = 101 frames. A frame replayed while the position is being restored would add a
    // fraction and make the count larger.
    EXPECT_EQ(driver.fractions.size(), 101u);  // nothing after the stretch
    expectPlayerGivenBack();
}

TEST_F(ExportTest, BvhFilesOfTheStretch) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "reporting driver" : "GUI driver");
        BvhExporter exporter;
        ReportingDriver reporting;
        GuiDriver gui;
        // The two drivers are unrelated types, so the conditional needs one side cast to the
        // shared base to have a common type.
        BaseExporter::IDelegate* driver = round == 0 ? static_cast<BaseExporter::IDelegate*>(&reporting) : &gui;
        // The files of the first round are still there in the second, so each round has its own
        // suffix.
        ASSERT_TRUE(exporter.startExport(twoTargets(round == 0 ? ".bvh" : ".gui.bvh"), driver, 20, 120));
        ASSERT_TRUE(solvertest::pumpUntil([&] { return round == 0 ? reporting.finished.load() : gui.finished; }));
        if (!libraryWritesBvh(exporter)) GTEST_SKIP() << "the solver library does not write BVH exports yet";
        for (const auto& r : exporter.results()) {
            EXPECT_TRUE(r.delivered) << r.reason;
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(r.temporary)));
            EXPECT_EQ(bvhFrames(r.destination), std::make_pair(101, 101));
            // The importer owns the scene it returns, so it has to live as long as scene is used.
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(r.destination, 0);
            ASSERT_NE(scene, nullptr) << importer.GetErrorString();
            ASSERT_EQ(scene->mNumAnimations, 1u);
            ASSERT_GT(scene->mAnimations[0]->mNumChannels, 0u);
            // One rotation key per frame, which shows that a separate parser reads the same 101
            // frames as the text count above.
            EXPECT_EQ(scene->mAnimations[0]->mChannels[0]->mNumRotationKeys, 101u);
        }
        expectPlayerGivenBack();
        // Empties the render log so that the second round again sees a single Disable, Enable
        // pair.
        render_.clear();
    }
}

TEST_F(ExportTest, CalcExporterAppliesAndRestoresItsTypes) {
    OutputSettings& s = OutputSettings::instance();
    // All three start at 0 and the exporter asks for 2, 1 and 1, so each type has to change and
    // each has to come back.
    s.setQuaternionType(0);
    s.setAccelerationType(0);
    s.setGyroType(0);
    CalcExporter exporter;
    exporter.setDataTypes(2, 1, 1);
    EXPECT_EQ(exporter.dataTypes().quaternion, 2);
    ReportingDriver driver;
    KVTestEnableTrace(1);
    // Emptied after the setters above, whose own calls must not be counted with those of the
    // export.
    KVTestTakeTrace();
    ASSERT_TRUE(exporter.startExport(twoTargets(".calc"), &driver, 20, 60));
    ASSERT_TRUE(solvertest::pumpUntil([&] { return driver.finished.load(); }));
    std::vector<std::string> types;
    for (const auto& t : solvertest::takeTrace())
        if (t.rfind("KVSetCalculated", 0) == 0) types.push_back(t);
    KVTestEnableTrace(0);
    const std::vector<std::string> order{"KVSetCalculatedAccelerationDataType", "KVSetCalculatedGyroDataType",
                                         "KVSetCalculatedQuaternionDataType"};
    std::vector<std::string> twice = order;
    twice.insert(twice.end(), order.begin(), order.end());
    // Six calls: acceleration, gyro, quaternion to apply, and the same three in the same order to
    // restore. Another order or an extra call fails.
    EXPECT_EQ(types, twice);
    EXPECT_EQ(s.quaternionType(), 0);
    EXPECT_EQ(s.accelerationType(), 0);
    EXPECT_EQ(s.gyroType(), 0);
    for (const auto& r : exporter.results()) {
        if (r.temporary.empty()) continue;  // the solver library writes no calculation files yet
        EXPECT_TRUE(r.delivered) << r.reason;
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(r.destination)));
        EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(r.temporary)));
    }
    expectPlayerGivenBack();
}

TEST_F(ExportTest, CancelWhilePlayingResumesPlayAndRendering) { cancelledExportWhilePlaying(false); }

TEST_F(ExportTest, CancelledFilesHoldOnlyTheStretch) { cancelledExportWhilePlaying(true); }

TEST_F(ExportTest, EmptyPathAndUnwritableDestinationAreReported) {
    BvhExporter exporter;
    ReportingDriver driver;
    // the first target's export (in the map's order, by actor address) is refused by the
    // library; the second goes where nobody can write
    ASSERT_TRUE(QFile(QString::fromStdString(out_ + "/plain")).open(QIODevice::WriteOnly));
    // twoTargets names the files by actor index, but the failure meets the first target in map
    // order. The paths are therefore set again by map position, so that char0.bvh is the refused
    // one whichever actor has the lower address.
    BaseExporter::Targets targets = twoTargets(".bvh");
    targets.begin()->second = out_ + "/char0.bvh";
    // plain is a regular file, so nothing can be created beneath it, whatever rights the process
    // has.
    std::next(targets.begin())->second = out_ + "/plain/char1.bvh";
    KVTestFailNext(KV_TEST_FAIL_EXPORT_PATH);
    ASSERT_TRUE(exporter.startExport(targets, &driver, 20, 120));
    ASSERT_TRUE(solvertest::pumpUntil([&] { return driver.finished.load(); }));
    // If the export did not use up the failure, it would hit a later test, so it is cleared before
    // the first check that can end this test.
    dropPendingExportFailure();
    const auto results = exporter.results();
    ASSERT_EQ(results.size(), 2u);
    for (const auto& r : results) {
        EXPECT_FALSE(r.delivered);
        EXPECT_FALSE(r.reason.empty());
    }
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out_ + "/char0.bvh")));
    if (results[1].temporary.empty()) GTEST_SKIP() << "the solver library does not write BVH exports yet";
    EXPECT_TRUE(results[0].temporary.empty());
    // The solver's file goes with the run, and the reason names no file of the run's own.
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(results[1].temporary)));
    // The reason must speak of the destination; the temporary file is gone by now, and naming it
    // would send the reader to a file that does not exist.
    EXPECT_EQ(results[1].reason.find(results[1].temporary), std::string::npos) << results[1].reason;
    expectPlayerGivenBack();
}

TEST_F(ExportTest, OneEmptyPathDoesNotStopTheOtherActor) {
    BvhExporter exporter;
    ReportingDriver driver;
    KVTestFailNext(KV_TEST_FAIL_EXPORT_PATH);
    ASSERT_TRUE(exporter.startExport(twoTargets(".bvh"), &driver, 20, 120));
    ASSERT_TRUE(solvertest::pumpUntil([&] { return driver.finished.load(); }));
    // Done before the checks and the possible skip below, so that the failure cannot carry over
    // into the next test.
    dropPendingExportFailure();
    const auto results = exporter.results();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[0].delivered);
    // targets go in the order of their map (by actor address): the first one met the failure
    EXPECT_EQ(results[0].actor, exporter.targets().begin()->first);
    if (results[1].temporary.empty()) GTEST_SKIP() << "the solver library does not write BVH exports yet";
    EXPECT_TRUE(results[1].delivered) << results[1].reason;
    EXPECT_EQ(bvhFrames(results[1].destination), std::make_pair(101, 101));
}

TEST_F(ExportTest, DestroyedWhileRunningGivesThePlayerBack) {
    {
        BvhExporter exporter;
        struct Silent : BaseExporter::IDelegate {
            void exportProgress(BaseExporter*, double) override {}
        } silent;
        ASSERT_TRUE(exporter.startExport(twoTargets(".bvh"), &silent, 0, 200));
    }
    RawPlayController& raw = RawPlayController::instance();
    // Nothing here calls finishExport or cancelExport, so the destructor has to hand the player
    // back. No events are pumped between the end of the block and these checks, so it must do so
    // before it returns.
    EXPECT_EQ(raw.delegate(), static_cast<IPlayControllerBase::IDelegate*>(&pc));
    EXPECT_EQ(raw.position(), 250);
    EXPECT_EQ(renderSwitches().back(), "Enable");
}

// ---- moving files ----

class MoveFile : public ::testing::Test {
protected:
    static bool write(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        return static_cast<bool>(out);
    }
    static bool exists(const std::string& p) { return QFileInfo::exists(QString::fromStdString(p)); }
    // Finds names with ".part" in them, hidden files included. An empty list after a move, failed
    // or not, means that no half-made copy was left in the folder.
    static std::vector<std::string> leftovers(const std::string& folder) {
        std::vector<std::string> out;
        for (const QString& n : QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::Hidden))
            if (n.contains(".part")) out.push_back(n.toStdString());
        return out;
    }
    // A new folder for each test, removed together with the fixture; these tests need neither the
    // solver nor a recording.
    QTemporaryDir dir;
    std::string at(const std::string& name) { return dir.path().toStdString() + "/" + name; }
};

TEST_F(MoveFile, RenameWithinOneFileSystem) {
    ASSERT_TRUE(write(at("a.tmp"), "BVH text"));
    std::string why;
    ASSERT_TRUE(moveFileByCopy(at("a.tmp"), at("a.bvh"), &why)) << why;
    EXPECT_FALSE(exists(at("a.tmp")));
    EXPECT_EQ(readText(at("a.bvh")), "BVH text");
}

TEST_F(MoveFile, CopyAcrossFileSystems) {
    // On Linux /dev/shm is a file system in memory. A rename cannot cross from one file system to
    // another, so a move from here has to copy the bytes and then remove the source.
    QTemporaryDir shm("/dev/shm/vs-move-XXXXXX");
    if (!shm.isValid()) GTEST_SKIP() << "no second file system";
    const std::string src = shm.path().toStdString() + "/big.tmp";
    // 3 MiB and 123 bytes, 3145851 in all, so a copy made in blocks of a round size ends with a
    // short one.
    std::string bytes(3 * (1 << 20) + 123, '\0');
    // Neighbouring bytes differ (7, 38, 69 and so on), so a single lost or doubled byte shifts
    // what follows and shows in the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + 7);
    ASSERT_TRUE(write(src, bytes));
    // moveFileByCopy replaces a file that is already there, unlike moveFileNoReplace, which is
    // tested further down.
    ASSERT_TRUE(write(at("big.bvh"), "older"));
    std::string why;
    ASSERT_TRUE(moveFileByCopy(src, at("big.bvh"), &why)) << why;
    EXPECT_FALSE(exists(src));
    EXPECT_EQ(readText(at("big.bvh")), bytes);
    EXPECT_TRUE(leftovers(dir.path().toStdString()).empty());
}

TEST_F(MoveFile, FailuresKeepTheSource) {
    ASSERT_TRUE(write(at("keep.tmp"), "frames"));
    ASSERT_TRUE(write(at("plain"), "x"));
    const struct {
        const char* what;
        std::string source, destination;
    } cases[] = {
        {"destination folder is a file", at("keep.tmp"), at("plain") + "/out.bvh"},
        {"no destination", at("keep.tmp"), ""},
        {"no source", "", at("out.bvh")},
        {"missing source", at("missing.tmp"), at("out.bvh")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        EXPECT_FALSE(moveFileByCopy(c.source, c.destination, &why));
        EXPECT_FALSE(why.empty());
        // Checked after each case, the two that do not use this file included: a failed move may
        // neither remove nor change it.
        EXPECT_EQ(readText(at("keep.tmp")), "frames");
        EXPECT_FALSE(exists(at("out.bvh")));
    }
}

TEST_F(MoveFile, ShortWriteKeepsSourceAndEarlierDestination) {
    QTemporaryDir shm("/dev/shm/vs-move-XXXXXX");
    if (!shm.isValid()) GTEST_SKIP() << "no second file system";
    const std::string src = shm.path().toStdString() + "/long.tmp";
    // 200000 bytes against a limit of 65536, so the copy starts well and fails part of the way
    // through.
    const std::string bytes(200000, 'f');
    ASSERT_TRUE(write(src, bytes));
    ASSERT_TRUE(write(at("long.bvh"), "earlier"));
    std::string why;
    // Declared outside the block so that the limit has ended before the checks run and write their
    // own output.
    bool moved;
    {
        // writes beyond 64 KiB fail for this process, as on a full disk (even as root)
        testsupport::FileSizeLimit limit(65536);
        ASSERT_TRUE(limit.ok());
        moved = moveFileByCopy(src, at("long.bvh"), &why);
    }
    EXPECT_FALSE(moved);
    EXPECT_NE(why.find(src), std::string::npos) << why;  // the report names the kept file
    EXPECT_EQ(readText(src), bytes);
    // The earlier file is still whole, so the failed copy was not written over it.
    EXPECT_EQ(readText(at("long.bvh")), "earlier");
    EXPECT_TRUE(leftovers(dir.path().toStdString()).empty());
}

// The no-replace move: into a free name on one file system and across two; a taken name
// (there before, or appearing while the copy is made) fails with both files untouched.
TEST_F(MoveFile, NoReplaceNeverTouchesAFileThatIsThere)
{
    QTemporaryDir shm("/dev/shm/vs-move-XXXXXX");
    const struct {
        const char* what;
        bool otherFileSystem;
        bool taken;
    } cases[] = {
        {"free, one file system", false, false},
        {"taken, one file system", false, true},
        {"free, across", true, false},
        {"taken, across", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Passes over the two cases that need a second file system and goes on; a skip of the
        // whole test would lose the others.
        if (c.otherFileSystem && !shm.isValid())
            continue;
        const std::string src = (c.otherFileSystem ? shm.path().toStdString() : dir.path().toStdString()) + "/x.tmp";
        const std::string dst = at("x.bvh");
        ASSERT_TRUE(write(src, "exported"));
        if (c.taken) {
            ASSERT_TRUE(write(dst, "the user's"));
        }
        std::string why;
        const bool moved = moveFileNoReplace(src, dst, &why);
        // The move succeeds exactly when the name was free. Then the source is gone and its text
        // is at the destination; with a taken name both files keep their own text.
        EXPECT_EQ(moved, !c.taken) << why;
        EXPECT_EQ(readText(dst), c.taken ? "the user's" : "exported");
        EXPECT_EQ(exists(src), c.taken);
        if (c.taken) {
            // The message has to name both files: the one in the way and the source, which still
            // holds the exported data.
            EXPECT_NE(why.find(dst + " already exists"), std::string::npos) << why;
            EXPECT_NE(why.find(src), std::string::npos) << why;
        }
        EXPECT_TRUE(leftovers(dir.path().toStdString()).empty());
        ::unlink(src.c_str());
        ::unlink(dst.c_str());
    }
    // the rename itself: a taken name reads EEXIST and keeps both
    ASSERT_TRUE(write(at("a"), "a"));
    ASSERT_TRUE(write(at("b"), "b"));
    // The error number is the return value itself, not -1 with errno set, and 0 means success. The
    // destination b keeps its text and the source a is not removed.
    EXPECT_EQ(renameNoReplace(at("a"), at("b")), EEXIST);
    EXPECT_EQ(readText(at("a")), "a");
    EXPECT_EQ(readText(at("b")), "b");
    EXPECT_EQ(renameNoReplace(at("a"), at("c")), 0);
    EXPECT_EQ(readText(at("c")), "a");
}

// A file that appears at a target during the run stays as it was; that actor fails, and the
// solver's file of it goes with the run.
TEST_F(ExportTest, ATargetTakenDuringTheRunIsNotReplaced)
{
    BvhExporter exporter;
    struct Taking : ReportingDriver {
        void exportProgress(BaseExporter* e, double f) override
        {
            // The first fraction comes after startExport has accepted a free name and before the
            // run delivers its files, so the name becomes taken in between. The exchange makes the
            // write happen once.
            if (!taken.exchange(true)) {
                std::ofstream out(path, std::ios::binary);
                out << "the user's";
            }
            // The base call comes last, so the file is there before a fraction of 1 can finish the
            // export.
            ReportingDriver::exportProgress(e, f);
        }
        std::string path;
        std::atomic<bool> taken{false};
    } driver;
    const BaseExporter::Targets targets = twoTargets(".taken.bvh");
    // Set before the start, because the reporting thread reads path as soon as the first fraction
    // arrives.
    driver.path = targets.at(actor(1));
    ASSERT_TRUE(exporter.startExport(targets, &driver, 20, 60));
    ASSERT_TRUE(solvertest::pumpUntil([&] { return driver.finished.load(); }));
    if (!libraryWritesBvh(exporter))
        GTEST_SKIP() << "the solver library does not write BVH exports yet";
    for (const auto& r : exporter.results()) {
        // Picked by actor and not by position in the list, whose order follows the actors'
        // addresses.
        if (r.actor == actor(1)) {
            EXPECT_FALSE(r.delivered);
            EXPECT_EQ(readText(r.destination), "the user's");
            // The whole text is compared: it names the destination and says nothing of the
            // solver's own file, which is deleted with the run.
            EXPECT_EQ(r.reason, r.destination + " already exists");
            EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(r.temporary)));
        } else {
            EXPECT_TRUE(r.delivered) << r.reason;
        }
    }
}

}  // namespace
