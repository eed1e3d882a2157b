// The contact editor's strip refresh (five strips rebuilt from the solver after every edit)
// beside its peer, the bare status loop over the same frames and joints, on one-actor
// recordings of 10,000, 100,000 and 432,000 frames recorded once through the solver stand-in
// (a full body moving through a scripted pose cycle) and kept in the build tree. Each
// iteration times both, interleaved; the counters give the ratio, the time per frame, the
// heap allocations per frame and, for the hour, the growth against 10,000 frames.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <new>
#include <vector>

#include "app/recording/contactedit.h"
#include "bench/fullbodyrecording.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/contacteditor.h"
#include "zucore/solver/playcontroller.h"

namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace

// Counting allocator. Out of line, so that no caller sees new and free paired.
__attribute__((noinline)) void* operator new(std::size_t n)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](std::size_t n)
{
    return operator new(n);
}
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
__attribute__((noinline)) void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

using zucore::solver::ActorsManager;
using zucore::solver::ContactEditor;
using zucore::solver::PlayController;

constexpr int kJoints[5] = {14, 6, 10, 3, 0};

const int kFrameCounts[3] = {10000, 100000, 432000};

QString recordingPath(int frames)
{
    return QStringLiteral(VS_BENCH_DATA "/contact_strips_%1.raw").arg(frames);
}

// Records one full-body actor for `frames` frames (two per pushed instant) through the
// solver stand-in, before the solver services start; kept for later runs.
void makeRecordings()
{
    QDir(QStringLiteral(VS_BENCH_DATA)).mkpath(QStringLiteral("."));
    for (int frames : kFrameCounts) {
        const QString target = recordingPath(frames);
        if (!QFile::exists(target))
            benchutil::makeFullBodyRecording(target, frames, QStringLiteral(VS_BENCH_DATA));
    }
}

struct Services {
    Services()
    {
        makeRecordings();
        static int argc = 1;
        static char name[] = "bench_contact_strips";
        static char* argv[] = {name, nullptr};
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
        solvertest::SolverServices::startUp(data.path().toStdString());
        zucore::solver::ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
        ContactEditor::instance();
        editor = new ContactEdit;
    }
    QApplication* app = nullptr;
    QTemporaryDir data;
    ContactEdit* editor = nullptr;
};

Services& services()
{
    static Services* s = new Services;
    return *s;
}

// Opens the recording of `frames` frames with its whole length as the play range.
bool openRecording(int frames)
{
    const QString path = recordingPath(frames);
    PlayController& pc = PlayController::instance();
    if (path.isEmpty() || !pc.openFile(path.toLocal8Bit().toStdString(), true))
        return false;
    pc.setPlayRange(0, pc.totalFrames() - 1);
    return pc.totalFrames() == frames && ActorsManager::instance().currentActor() != nullptr;
}

std::map<int, double>& refreshSeconds()
{
    static std::map<int, double> m;
    return m;
}

void BM_ContactStrips(benchmark::State& state)
{
    const int frames = int(state.range(0));
    Services& s = services();
    if (!openRecording(frames)) {
        state.SkipWithError("the recording could not be made or opened");
        return;
    }
    ContactEditor& solver = ContactEditor::instance();
    zucore::solver::Actor* actor = ActorsManager::instance().currentActor();
    s.editor->setJointsPixmap();  // the strips' buffers exist from here on
    std::vector<double> loop, refresh;
    uint64_t allocations = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int inContact = 0;
        for (int i = 0; i < frames; ++i)
            for (int joint : kJoints)
                inContact += solver.getContactStatus(joint, i, actor) ? 0 : 1;
        benchmark::DoNotOptimize(inContact);
        auto t1 = std::chrono::steady_clock::now();
        const uint64_t before = g_allocations.load();
        s.editor->setJointsPixmap();
        allocations += g_allocations.load() - before;
        auto t2 = std::chrono::steady_clock::now();
        loop.push_back(std::chrono::duration<double>(t1 - t0).count());
        refresh.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    std::sort(loop.begin(), loop.end());
    std::sort(refresh.begin(), refresh.end());
    const double loopS = loop[loop.size() / 2], refreshS = refresh[refresh.size() / 2];
    refreshSeconds()[frames] = refreshS;
    state.counters["loop_ms"] = loopS * 1e3;
    state.counters["refresh_ms"] = refreshS * 1e3;
    state.counters["refresh_over_loop"] = refreshS / loopS;  // goal <= 1.2
    state.counters["ns_per_frame"] = refreshS * 1e9 / frames;
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations()) / frames;  // goal 0
    state.counters["allocs_per_refresh"] = double(allocations) / double(state.iterations());
    const auto small = refreshSeconds().find(10000);
    if (frames == 432000) {
        state.counters["hour_s"] = refreshS;  // goal <= 0.6
        if (small != refreshSeconds().end())
            state.counters["growth_vs_10k"] = refreshS / small->second;  // goal <= 47.5 (43.2 x 1.1)
    }
    PlayController::instance().closeFile(PlayController::CloseForOpen);
}
BENCHMARK(BM_ContactStrips)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(432000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
