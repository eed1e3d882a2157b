// Export replay of a two-actor, ten-minute recording (goal: 100 times real time or more),
// moving a large exported file across file systems (goal: resident memory grows by less
// than 8 MiB), and the contact status of 5 contacts over an hour at 120 Hz (goal: 0.5 s).
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "tests/zucore/solver/exports_recording.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/baseexporter.h"
#include "zucore/solver/contacteditor.h"
#include "zucore/solver/playcontroller.h"

using namespace zucore::solver;

namespace {

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

void startServices() {
    static bool started = false;
    if (started) return;
    started = true;
    solvertest::ensureApp();
    solvertest::SolverServices::startUp(scratch().path().toStdString());
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();
}

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Finisher : BaseExporter::IDelegate {
    void exportProgress(BaseExporter* e, double f) override {
        if (f >= 1.0) {
            e->finishExport();
            done = true;
        }
    }
    std::atomic<bool> done{false};
};

}  // namespace

static void BM_ExportReplayTenMinutes(benchmark::State& state) {
    startServices();
    const QString take = scratch().filePath("ten_minutes.raw");
    static bool recorded = exportstest::makeTwoActorRecording(take, 36000);  // 72000 frames
    if (!recorded) {
        state.SkipWithError("no recording");
        return;
    }
    PlayController& pc = PlayController::instance();
    if (!pc.openFile(take.toStdString(), false)) {
        state.SkipWithError("cannot open");
        return;
    }
    const int frames = pc.totalFrames();
    const std::string out = scratch().path().toStdString();
    double seconds = 0;
    for (auto _ : state) {
        BvhExporter exporter;
        Finisher driver;
        const auto t0 = std::chrono::steady_clock::now();
        exporter.startExport({{ActorsManager::instance().actorAt(0), out + "/a.bvh"},
                              {ActorsManager::instance().actorAt(1), out + "/b.bvh"}},
                             &driver, 0, frames - 1);
        while (!driver.done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    const double recordedSeconds = frames / 120.0;
    state.counters["times_real_time"] = recordedSeconds * state.iterations() / seconds;
    pc.closeFile(PlayController::CloseToLive);
}
BENCHMARK(BM_ExportReplayTenMinutes)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

static void BM_MoveLargeFileAcrossFileSystems(benchmark::State& state) {
    QTemporaryDir shm("/dev/shm/vs-bench-XXXXXX");
    if (!shm.isValid()) {
        state.SkipWithError("no second file system");
        return;
    }
    const size_t bytes = static_cast<size_t>(state.range(0)) << 20;
    const std::string src = shm.path().toStdString() + "/export.tmp";
    const std::string dst = scratch().path().toStdString() + "/moved.bvh";
    long growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            std::ofstream f(src, std::ios::binary | std::ios::trunc);
            std::vector<char> block(1 << 20, 'b');
            for (size_t done = 0; done < bytes; done += block.size()) f.write(block.data(), block.size());
        }
        const long before = residentKiB();
        state.ResumeTiming();
        moveFileByCopy(src, dst);
        state.PauseTiming();
        growth = std::max(growth, residentKiB() - before);
        ::unlink(dst.c_str());
        state.ResumeTiming();
    }
    state.counters["rss_growth_KiB"] = static_cast<double>(growth);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_MoveLargeFileAcrossFileSystems)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_ContactStripOneHour(benchmark::State& state) {
    startServices();
    ContactEditor& editor = ContactEditor::instance();
    const int frames = 3600 * 120;
    const int contacts[5] = {0, 3, 6, 10, 14};
    int inContact = 0;
    for (auto _ : state) {
        for (int c : contacts)
            for (int f = 0; f < frames; ++f) inContact += editor.getContactStatus(c, f, nullptr) ? 0 : 1;
    }
    benchmark::DoNotOptimize(inContact);
    state.counters["calls"] = 5.0 * frames;
}
BENCHMARK(BM_ContactStripOneHour)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
