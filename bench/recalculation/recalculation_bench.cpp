// The whole-recording recalculation of a one-hour recording (432,000 frames, one full-body
// actor recorded once through the solver stand-in and kept in the build tree), solved as
// Apply in Parameters solves it (busyrun: a worker thread while the GUI thread's event loop
// runs) beside its peer, the same solve on the GUI thread. A widget is repainted by a 10 ms
// timer all along; each iteration notes the longest gap between two paints and the time of
// the solve. Goal: max_gap_ms <= 100 for the busy run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/shell/feedback/busyrun.h"
#include "bench/fullbodyrecording.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/contacteditor.h"
#include "zucore/solver/playcontroller.h"

namespace {

using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;
using zucore::solver::PlayController;

constexpr int kHour = 432000;

QString recordingPath()
{
    // The same recording as the contact strips' benchmark makes.
    return QStringLiteral(VS_BENCH_DATA "/contact_strips_%1.raw").arg(kHour);
}

void makeRecording()
{
    QDir(QStringLiteral(VS_BENCH_DATA)).mkpath(QStringLiteral("."));
    const QString target = recordingPath();
    if (QFile::exists(target))
        return;
    benchutil::makeFullBodyRecording(target, kHour, QStringLiteral(VS_BENCH_DATA));
}

// Notes the time of every paint.
class Canvas : public QWidget
{
public:
    std::vector<qint64> paints;
    QElapsedTimer clock;
    Canvas()
    {
        clock.start();
        resize(320, 240);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        paints.push_back(clock.elapsed());
        QPainter(this).fillRect(rect(), QColor(40, 44, 52));
    }
};

struct Services {
    Services()
    {
        makeRecording();
        static int argc = 1;
        static char name[] = "bench_recalculation";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
        solvertest::SolverServices::startUp(data.path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
        zucore::solver::ContactEditor::instance();
        canvas = new Canvas;
        canvas->show();
    }
    QApplication* app = nullptr;
    QTemporaryDir data;
    Canvas* canvas = nullptr;
};

Services& services()
{
    static Services* s = new Services;
    return *s;
}

bool openHour()
{
    PlayController& pc = PlayController::instance();
    if (!pc.openFile(recordingPath().toLocal8Bit().toStdString(), true))
        return false;
    pc.setPlayRange(0, pc.totalFrames() - 1);
    return pc.totalFrames() == kHour && ActorsManager::instance().currentActor() != nullptr;
}

// Longest gap between two paints (or the start or the end) of one solve.
void measure(benchmark::State& state, bool busy)
{
    Services& s = services();
    if (!openHour()) {
        state.SkipWithError("the one-hour recording could not be made or opened");
        return;
    }
    zucore::solver::Actor* actor = ActorsManager::instance().currentActor();
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, s.canvas, [&s] { s.canvas->repaint(); });
    repaint.start(10);
    std::vector<double> gaps, solves;
    for (auto _ : state) {
        s.canvas->paints.clear();
        const qint64 start = s.canvas->clock.elapsed();
        if (busy) {
            ActorSolver::instance().calculateFrames(
                0, kHour - 1, actor, [](const std::function<void()>& solve) { busyrun::run(nullptr, solve); });
        } else {
            ActorSolver::instance().calculateFrames(0, kHour - 1, actor);
        }
        const qint64 end = s.canvas->clock.elapsed();
        QCoreApplication::processEvents();
        std::vector<qint64> t = {start};
        for (qint64 p : s.canvas->paints)
            if (p >= start && p <= end)
                t.push_back(p);
        t.push_back(end);
        qint64 gap = 0;
        for (size_t i = 1; i < t.size(); ++i)
            gap = std::max(gap, t[i] - t[i - 1]);
        gaps.push_back(double(gap));
        solves.push_back(double(end - start));
    }
    repaint.stop();
    std::sort(gaps.begin(), gaps.end());
    std::sort(solves.begin(), solves.end());
    state.counters["max_gap_ms"] = gaps.back();  // goal <= 100 for the busy run
    state.counters["median_gap_ms"] = gaps[gaps.size() / 2];
    state.counters["solve_ms"] = solves[solves.size() / 2];
    PlayController::instance().closeFile(PlayController::CloseForOpen);
}

void BM_RecalculateHourBusyRun(benchmark::State& state)
{
    measure(state, true);
}
void BM_RecalculateHourOnGuiThread(benchmark::State& state)
{
    measure(state, false);
}
BENCHMARK(BM_RecalculateHourBusyRun)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_RecalculateHourOnGuiThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
