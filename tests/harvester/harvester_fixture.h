#pragma once
// Harvester's reader and converter over the solver services and the solver stand-in, as
// the import program starts them; cards written by the generator; the converter's signals
// recorded on the test's thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "external/kvlib/include/kvlib_test.h"
#include "harvester/bodydimension.h"
#include "harvester/rawfileoperator.h"
#include "sdcard/sdreader.h"
#include "tests/zucore/solver/solver_services.h"
#include "tools/sdcardgen/sdcardgen.h"
#include "zucore/comm/clock.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"

namespace harvtest {

using namespace zucore::solver;

inline bool pump(const std::function<bool()>& done, int ms = 120000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A clock whose time moves on only when someone sleeps on it.
class VirtualClock : public zucore::comm::internal::Clock
{
public:
    int64_t nowMs() const override { return now_.load(); }
    void sleepMs(int64_t ms) const override
    {
        now_ += ms;
        std::this_thread::yield();
    }

private:
    mutable std::atomic<int64_t> now_{0};
};

// The converter's signals as they reach the test's thread.
struct Outcome : QObject {
    int steps = 0;
    int ends = 0;
    QStringList failures;
    void watch(RawFileOperator* op)
    {
        QObject::connect(
            op, &RawFileOperator::sig_SetBarValue, this, [this](int v) { steps += v; }, Qt::QueuedConnection);
        QObject::connect(
            op, &RawFileOperator::sig_ImportFailed, this, [this](const QString& r) { failures << r; },
            Qt::QueuedConnection);
        QObject::connect(
            op, &RawFileOperator::sig_Importend, this, [this] { ++ends; }, Qt::QueuedConnection);
    }
};

inline std::vector<std::string> traceLines()
{
    std::vector<std::string> out;
    std::istringstream in(KVTestTakeTrace());
    std::string l;
    while (std::getline(in, l))
        if (!l.empty())
            out.push_back(l);
    return out;
}

inline QStringList filesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Solver services and actor services, once per test program; the solver's data folder is a
// temporary folder whose "tmp" the stand-in records into.
class HarvesterTest : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        static bool started = false;
        if (started)
            return;
        started = true;
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char name[] = "harvester_test";
            static char* argv[] = {name, nullptr};
            new QApplication(argc, argv);
        }
        static QTemporaryDir data;
        dataFolder() = data.path();
        solvertest::SolverServices::startUp(QFile::encodeName(data.path()).toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }
    static QString& dataFolder()
    {
        static QString f;
        return f;
    }
    static QString solverTmp() { return QDir(dataFolder()).filePath(QStringLiteral("tmp")); }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        emptyActors();
        KVTestSetCalibrationProgressDelay(0);
    }
    void TearDown() override
    {
        // A replay left open (a test that stopped half-way) goes back to live, or the solver
        // would ignore every later conversion's data.
        CoreSolver& core = CoreSolver::instance();
        if (core.runningMode() == CoreSolver::ModeRaw)
            core.setRunningMode(CoreSolver::ModeLive, true);
        emptyActors();
        KVTestEnableTrace(0);
        KVTestSetCalibrationProgressDelay(0);
    }
    static void emptyActors()
    {
        ActorsManager& list = ActorsManager::instance();
        while (list.actorCount() > 0)
            list.removeActor(list.actorAt(list.actorCount() - 1), false);
    }
    // Writes `rec` as the recording `name` below the card folder; returns its folder.
    QString writeCard(const QString& relative, const sdcardgen::RecordingSpec& rec)
    {
        const QString folder = dir_.filePath(QStringLiteral("card/") + relative);
        EXPECT_TRUE(sdcardgen::writeRecording(folder, rec, &manifest_));
        return folder;
    }
    QString card() const { return dir_.filePath(QStringLiteral("card")); }
    QString saveFolder()
    {
        const QString s = dir_.filePath(QStringLiteral("save"));
        QDir().mkpath(s);
        return s;
    }

    QTemporaryDir dir_;
    sdcardgen::Manifest manifest_;
};

// The standard recording of these tests: a full body in the Kova map at 120 Hz, sensor
// versions 1.0.0.36, pose files of 1 s and `seconds` of walking and turning.
inline sdcardgen::RecordingSpec fullBody(double seconds)
{
    sdcardgen::RecordingSpec rec;
    rec.captureSeconds = seconds;
    rec.script = sdcardgen::Script::WalkTurn;
    return rec;
}

}  // namespace harvtest
