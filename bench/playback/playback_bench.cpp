// A ten-minute recording of eight actors at 120 Hz, made once by the sample tool and kept
// in the build tree (making it takes many minutes): opening it (with its pre-calculation)
// from a warm cache, and random seeks while paused.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/playcontroller.h"

using zucore::solver::PlayController;

namespace {

// Times the player on one long recording: whole openings, then single seeks in the paused take.
// Both benchmarks first start the solver's services, which happens once per process, and then ask
// for the recording, which the sample tool makes only when the build tree has none. They share the
// one PlayController, and each opens the file itself, so either can run alone. Times are taken by
// hand around the call of interest, which keeps closing and setup out of the figures.
constexpr double kRecordedSeconds = 600.0;

QString longRecording()
{
    static QString path;
    static bool tried = false;
    // A failure is remembered too: the path stays empty, and later calls return at once instead of
    // running the tool again.
    if (tried) return path;
    tried = true;
    QDir(QStringLiteral(VS_BENCH_DATA)).mkpath(QStringLiteral("."));
    const QString target = QStringLiteral(VS_BENCH_DATA "/playback_600s_8actors.raw");
    // An existing file is used as it is, so a change to the arguments below needs a new file name
    // or the old file removed; the seconds must also agree with kRecordedSeconds.
    if (!QFile::exists(target)) {
        QProcess p;
        p.start(QStringLiteral(VS_SAMPLEREC), {QStringLiteral("--output"), target, QStringLiteral("--actors"),
                                               QStringLiteral("8"), QStringLiteral("--seconds"), QStringLiteral("600"),
                                               QStringLiteral("--frequency"), QStringLiteral("120")});
        // -1 waits without a time limit, as the default of 30 s would cut the tool off.
        if (!p.waitForFinished(-1) || p.exitCode() != 0) return QString();
    }
    path = target;
    return path;
}

void startServices()
{
    static bool started = false;
    if (started) return;
    started = true;
    // QCoreApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "bench_playback";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    // Static because the folder is deleted with its object, while the services use it until the
    // process ends.
    static QTemporaryDir data;
    solvertest::SolverServices::startUp(data.path().toStdString());
}

void warmCache(const QString& path)
{
    // Reads the file through and drops the bytes, leaving them in the system's page cache so that
    // the first opening is not charged for the disk.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    while (!f.atEnd()) f.read(1 << 20);
}

// Open with pre-calculation; the counter gives the times-real-time of the whole opening.
void BM_OpenLongRecording(benchmark::State& state)
{
    startServices();
    const QString path = longRecording();
    if (path.isEmpty()) {
        state.SkipWithError("the sample tool could not make the recording");
        return;
    }
    warmCache(path);
    PlayController& pc = PlayController::instance();
    double seconds = 0;
    for (auto _ : state) {
        // Closed before the clock starts, so each round opens from the same state.
        pc.closeFile(PlayController::CloseForOpen);
        const auto t0 = std::chrono::steady_clock::now();
        const bool ok = pc.openFile(path.toLocal8Bit().toStdString(), true);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("open failed");
            return;
        }
        seconds = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(seconds);
    }
    state.counters["open_s"] = seconds;
    // From the last iteration: an opening of 20 s would give 600 / 20 = 30.
    state.counters["times_real_time"] = kRecordedSeconds / seconds;
    state.counters["frames"] = pc.totalFrames();
}
BENCHMARK(BM_OpenLongRecording)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

// Random seeks while paused (each returns once the frame is delivered): the 95th percentile.
void BM_SeekWhilePaused(benchmark::State& state)
{
    startServices();
    const QString path = longRecording();
    PlayController& pc = PlayController::instance();
    if (path.isEmpty() || !pc.openFile(path.toLocal8Bit().toStdString(), true)) {
        state.SkipWithError("open failed");
        return;
    }
    pc.pause(true);
    // The fixed seed gives the same sequence of seeks for the same frame count, so runs compare.
    std::mt19937 rng(7);
    // The distribution needs its upper bound at or above 0, also when there are no frames.
    std::uniform_int_distribution<int> frame(0, std::max(0, pc.totalFrames() - 1));
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        pc.setPlayingPosition(frame(rng));
        const auto t1 = std::chrono::steady_clock::now();
        const double d = std::chrono::duration<double>(t1 - t0).count();
        ms.push_back(d * 1000.0);
        state.SetIterationTime(d);
    }
    std::sort(ms.begin(), ms.end());
    // With 200 samples the index is 0.95 * 199 = 189.05, cut to 189: the 190th smallest time.
    if (!ms.empty()) state.counters["p95_ms"] = ms[static_cast<size_t>(0.95 * double(ms.size() - 1))];
}
BENCHMARK(BM_SeekWhilePaused)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
