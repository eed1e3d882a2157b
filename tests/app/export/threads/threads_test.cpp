// Export runs of the processed BVH and centre-of-mass exporters through the settings
// manager: frames and progress arrive on the solver's threads, the GUI thread takes the
// progress and cancels part-way, or lets the run end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/export/centerofmassexporter.h"
#include "app/export/configwidgetmgr.h"
#include "app/export/custombvhexporter.h"
#include "app/export/exporttypes.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/playcontroller.h"

using namespace zucore::solver;

namespace {

// Runs two motion exporters over a recorded take and checks the progress that reaches the GUI
// thread and the files left on disk. The suite setup generates a two-actor take once and registers
// both exporters; each test then starts from that take, paused at position 100, with a slow frame
// subscriber attached. A test starts one run per exporter type and pumps events until it ends,
// either cancelling from inside the progress handler or letting it finish. Afterwards the written
// files are read back and their frames counted.
std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "Frames:" and the frame lines of a BVH file.
std::pair<int, int> bvhCounts(const std::string& path)
{
    std::istringstream in(readText(path));
    std::string line;
    // Starting at -1 keeps a file without a "Frames:" line from matching its own count, which is
    // never below zero.
    int declared = -1, frames = 0;
    bool motion = false;
    while (std::getline(in, line)) {
        // The number is taken from behind the seven characters of "Frames:", so "Frames: 200"
        // gives 200; std::stoi skips the blank and throws if no digits follow.
        if (line.rfind("Frames:", 0) == 0)
            declared = std::stoi(line.substr(7));
        else if (line.rfind("Frame Time:", 0) == 0)
            motion = true;
        else if (motion && !line.empty())
            ++frames;
    }
    return {declared, frames};
}

class ExportThreads : public ::testing::Test
{
public:
    // Runs once for both tests, because generating the take starts a process and may take a while.
    // The temporary directory has to exist first: it holds the take and is also the path the
    // solver services start on.
    static void SetUpTestSuite()
    {
        solvertest::ensureApp();
        data_ = new QTemporaryDir;
        take_ = data_->filePath("Take_001.raw");
        QProcess p;
        p.start(QStringLiteral(VS_SAMPLEREC),
            {"--output", take_, "--actors", "2", "--names", "Char00,Char01", "--seconds", "5"});
        // The outcome is only stored here; SetUp asserts it, so a failed or timed-out generator
        // fails each test instead of leaving it without a take.
        made_ = p.waitForFinished(120000) && p.exitCode() == 0;
        solvertest::SolverServices::startUp(data_->path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
        ConfigWidgetMgr* m = ConfigWidgetMgr::instance();
        m->addExporter(exporttypes::kProcessedBvh, nullptr, new CustomBvhExporter);
        m->addExporter(exporttypes::kCenterOfMass, nullptr, new CenterOfMassExporter);
    }
    static void TearDownTestSuite()
    {
        // Undoes the suite setup backwards: the manager goes before the solver services, and the
        // directory those services were started on goes last.
        ConfigWidgetMgr::releaseInstance();
        solvertest::SolverServices::shutDown();
        delete data_;
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(made_);
        PlayController& pc = PlayController::instance();
        ASSERT_TRUE(pc.openFile(take_.toStdString(), true));
        pc.pause(true);
        // The cancel test expects to find this position again after its run, which shows that
        // exporting leaves the playing position as it was.
        pc.setPlayingPosition(100);
        ASSERT_TRUE(out_.isValid());
        // A subscriber that takes its time holds the replay long enough to cancel it.
        slow_ = OutputPipe::instance().createSubscriber(OutputPipe::LiveSubscriber);
        // At 500 microseconds a call, 1,000 calls cost at least half a second.
        OutputPipe::instance().setBvhCallback(slow_, [](const _tagBVH_PIPE_DATA_FRAME*, int) { QThread::usleep(500); });
    }
    void TearDown() override
    {
        OutputPipe::instance().destroySubscriber(slow_);
        PlayController::instance().closeFile(PlayController::CloseToLive);
    }
    // Pairs each actor with a path in the test's directory: ".out" gives a.out for actor 0 and
    // b.out for actor 1. The same suffix gives the same paths again, which the cancel test uses to
    // find the files it deletes.
    BaseExporter::Targets targets(const char* suffix)
    {
        ActorsManager& list = ActorsManager::instance();
        return {{list.actorAt(0), out_.filePath(QString("a") + suffix).toStdString()},
            {list.actorAt(1), out_.filePath(QString("b") + suffix).toStdString()}};
    }

    OutputPipe::Handle slow_ = nullptr;
    QTemporaryDir out_;
    static QTemporaryDir* data_;
    static QString take_;
    static bool made_;
};
QTemporaryDir* ExportThreads::data_ = nullptr;
QString ExportThreads::take_;
bool ExportThreads::made_ = false;

TEST_F(ExportThreads, TheGuiThreadTakesProgressAndCancels)
{
    ConfigWidgetMgr* m = ConfigWidgetMgr::instance();
    for (const char* type : {exporttypes::kProcessedBvh, exporttypes::kCenterOfMass}) {
        SCOPED_TRACE(type);
        m->pageFor(type);
        std::vector<double> seen;
        bool cancelled = false;
        // The handler captures locals of this loop pass by reference, so it is disconnected before
        // the pass ends.
        const QMetaObject::Connection c = QObject::connect(m, &ConfigWidgetMgr::SigToNoitifyProcess, m, [&](double f) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            seen.push_back(f);
            // The first report above 0.2 cancels from within the progress handler itself; the flag
            // keeps later reports from cancelling a second time.
            if (f > 0.2 && !cancelled) {
                cancelled = true;
                m->cancelExport();
            }
        });
        const int total = PlayController::instance().totalFrames();
        ASSERT_TRUE(m->startExport(targets(".out"), type, 0, total - 1));
        // The flag is set before the run has wound down, so the manager must also report that it
        // stopped.
        ASSERT_TRUE(solvertest::pumpUntil([&] { return cancelled && !m->isRunning(); }, 120000));
        // The condition is never true, so this just pumps events for 100 ms and lets late reports
        // arrive before the handler is disconnected and the checks below run.
        solvertest::pumpUntil([] { return false; }, 100);
        QObject::disconnect(c);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_LT(seen.back(), 1.0);
        EXPECT_FALSE(m->currentExporter()->isRunning());
        EXPECT_EQ(PlayController::instance().playingPosition(), 100);
        // what was written before the cancel is complete at the targets
        for (const auto& r : m->currentExporter()->results()) {
            EXPECT_TRUE(r.delivered) << r.reason;
            // Wrapping one side in std::string compares the text; two const char* would compare
            // addresses.
            if (type == std::string(exporttypes::kProcessedBvh)) {
                const auto counts = bvhCounts(r.destination);
                EXPECT_EQ(counts.first, counts.second);
                EXPECT_GT(counts.second, 0);
                EXPECT_LT(counts.second, total);
            }
        }
        // Both exporter types write to the same names, so the files are removed before the next
        // pass.
        for (const auto& t : targets(".out"))
            QFile::remove(QString::fromStdString(t.second));
    }
}

TEST_F(ExportThreads, ARunLeftAloneEndsOnceWithItsFiles)
{
    ConfigWidgetMgr* m = ConfigWidgetMgr::instance();
    for (const char* type : {exporttypes::kProcessedBvh, exporttypes::kCenterOfMass}) {
        SCOPED_TRACE(type);
        m->pageFor(type);
        std::vector<double> seen;
        ExportOutcomes outcomes;
        int ends = 0;
        const QMetaObject::Connection c1 =
            QObject::connect(m, &ConfigWidgetMgr::SigToNoitifyProcess, m, [&](double f) { seen.push_back(f); });
        const QMetaObject::Connection c2 =
            QObject::connect(m, &ConfigWidgetMgr::SigToNoitifyResults, m, [&](ExportOutcomes o) {
                outcomes = o;
                ++ends;
            });
        const bool bvh = type == std::string(exporttypes::kProcessedBvh);
        // The range includes both ends: 299 - 100 + 1 = 200 frames, the count each BVH file must
        // declare and hold.
        ASSERT_TRUE(m->startExport(targets(bvh ? ".bvh" : ".txt"), type, 100, 299));
        ASSERT_TRUE(solvertest::pumpUntil([&] { return !seen.empty() && seen.back() >= 1.0; }, 120000));
        // Gives a second end report or a second result the time to show up in the counts below.
        solvertest::pumpUntil([] { return false; }, 100);
        QObject::disconnect(c1);
        QObject::disconnect(c2);
        // Compares with exactly 1.0: the last report must be that value, not something close to
        // it, and it must come once.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1.0), 1);
        EXPECT_EQ(ends, 1);
        ASSERT_EQ(outcomes.size(), 2);
        for (const ExportOutcome& o : outcomes) {
            EXPECT_FALSE(o.failed()) << o.reason.toStdString();
            if (type == std::string(exporttypes::kProcessedBvh))
                EXPECT_EQ(bvhCounts(QFile::encodeName(o.file).toStdString()), std::make_pair(200, 200));
            else {
                const std::string text = readText(QFile::encodeName(o.file).toStdString());
                // At least 200 line ends, one for each exported frame; lines beyond the frames are
                // allowed.
                EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 200);
            }
        }
    }
}

}  // namespace
