// Opening a short take (3 s, one actor, made by the sample tool) as the program does, with
// its pre-calculation, beside the same take extended to 2 GiB by a hole (a file padded with
// zeros past its end, or copied onto a larger one). Goal: the padded take opens in about the
// time and memory of the plain one; what its tail adds is a look at the file's layout.
#include <benchmark/benchmark.h>

#include <QFile>
#include <chrono>
#include <fstream>
#include <string>
#include <unistd.h>

#include "bench/playback/takebench.h"
#include "zucore/solver/playcontroller.h"

using namespace takebench;
using zucore::solver::PlayController;

namespace {

constexpr qint64 kPaddedSize = qint64(2048) << 20;

// The plain take and the padded one; empty when the sample tool failed.
QString take(bool padded)
{
    static QString plain, extended;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const QString p = folder().filePath(QStringLiteral("take.raw"));
        if (makeShortTake(p)) {
            const QString e = folder().filePath(QStringLiteral("take-2GiB.raw"));
            QFile f(e);
            if (QFile::copy(p, e) && f.resize(kPaddedSize)) {  // sparse: a hole up to 2 GiB
                plain = p;
                extended = e;
            }
        }
    }
    return padded ? extended : plain;
}

// A field of /proc/self/status in KiB ("VmRSS", "VmHWM").
long statusKiB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return -1;
}

// The peak resident size starts over from the current one.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Open with pre-calculation, as the program opens a take. Counters: the time of the
// opening, and how much the resident size and its peak grew with it (MiB).
void BM_OpenTake(benchmark::State& state)
{
    startServices("bench_padded_open");
    const bool padded = state.range(0) != 0;
    const QString path = take(padded);
    if (path.isEmpty()) {
        state.SkipWithError("the sample tool could not make the take");
        return;
    }
    PlayController& pc = PlayController::instance();
    double seconds = 0, grew = 0, peak = 0;
    for (auto _ : state) {
        pc.closeFile(PlayController::CloseForOpen);
        const long before = statusKiB("VmRSS");
        resetPeak();
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = pc.openFile(QFile::encodeName(path).toStdString(), true);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("open failed");
            return;
        }
        seconds = std::chrono::duration<double>(t1 - t0).count();
        grew = double(statusKiB("VmRSS") - before) / 1024.0;
        peak = double(statusKiB("VmHWM") - before) / 1024.0;
        state.SetIterationTime(seconds);
    }
    state.counters["frames"] = pc.totalFrames();
    pc.closeFile(PlayController::CloseForOpen);
    state.SetLabel(padded ? "extended to 2 GiB by a hole" : "plain (the peer)");
    state.counters["open_ms"] = seconds * 1000.0;
    state.counters["rss_growth_MiB"] = grew;
    state.counters["peak_growth_MiB"] = peak;
    state.counters["file_MiB"] = double(QFile(path).size()) / (1 << 20);
}
BENCHMARK(BM_OpenTake)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
