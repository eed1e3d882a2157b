// Opening a short take that ended without its end record and is followed by random bytes (a
// damaged tail), as the program opens it the first time after the file changed (the
// recording's summary, the opening and its pre-calculation), beside reading the same file's
// bytes once. Goal: the damaged tail costs
// time in proportion to its length, near the cost of reading it.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/playback/takebench.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawfileinfo.h"

using namespace takebench;
using zucore::solver::PlayController;

namespace {

// The take without its end record, followed by `tailMiB` MiB of random bytes; empty when
// the sample tool failed.
QString take(int tailMiB)
{
    static QByteArray unfinished;
    static bool tried = false;
    static std::map<int, QString> made;
    if (!tried) {
        tried = true;
        const QString p = folder().filePath(QStringLiteral("take.raw"));
        QFile f(p);
        if (makeShortTake(p) && f.open(QIODevice::ReadOnly)) {
            const QByteArray all = f.readAll();
            const int end = all.lastIndexOf("END ");
            if (end > 0)
                unfinished = all.left(end);
        }
    }
    if (unfinished.isEmpty())
        return QString();
    auto it = made.find(tailMiB);
    if (it != made.end())
        return it->second;
    const QString path = folder().filePath(QStringLiteral("take-%1MiB.raw").arg(tailMiB));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(unfinished) != unfinished.size())
        return QString();
    std::mt19937_64 gen(79);
    std::vector<uint64_t> block((1u << 20) / sizeof(uint64_t));
    for (int m = 0; m < tailMiB; ++m) {
        for (uint64_t& w : block)
            w = gen();
        const qint64 n = qint64(block.size() * sizeof(uint64_t));
        if (out.write(reinterpret_cast<const char*>(block.data()), n) != n)
            return QString();
    }
    if (!out.flush())
        return QString();
    made[tailMiB] = path;
    return path;
}

// The summary the program reads, then the opening with its pre-calculation.
void BM_OpenTakeWithDamagedTail(benchmark::State& state)
{
    startServices("bench_damaged_tail");
    const QString path = take(static_cast<int>(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("the sample tool could not make the take");
        return;
    }
    const std::string file = QFile::encodeName(path).toStdString();
    PlayController& pc = PlayController::instance();
    for (auto _ : state) {
        pc.closeFile(PlayController::CloseForOpen);
        // a file changed since it was last opened: its layout is looked at again
        if (::utimensat(AT_FDCWD, file.c_str(), nullptr, 0) != 0) {
            state.SkipWithError("cannot touch the take");
            return;
        }
        const auto t0 = std::chrono::steady_clock::now();
        const zucore::solver::RawFileInfo info(file.c_str());
        const bool ok = !info.isEmpty() && pc.openFile(file, true);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("open failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    state.counters["frames"] = pc.totalFrames();
    pc.closeFile(PlayController::CloseForOpen);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    state.SetLabel("open as the program does");
}

// The peer: the same file's bytes read once, 1 MiB a call.
void BM_ReadSameBytes(benchmark::State& state)
{
    const QString path = take(static_cast<int>(state.range(0)));
    if (path.isEmpty()) {
        state.SkipWithError("the sample tool could not make the take");
        return;
    }
    const QByteArray file = QFile::encodeName(path);
    std::vector<uint8_t> buf(1u << 20);
    for (auto _ : state) {
        const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot read the take");
            return;
        }
        uint64_t sum = 0;
        ssize_t n;
        while ((n = ::read(fd, buf.data(), buf.size())) > 0)
            sum += buf[static_cast<size_t>(n) - 1];
        ::close(fd);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    state.SetLabel("read the same bytes (the peer)");
}

BENCHMARK(BM_OpenTakeWithDamagedTail)->Arg(16)->Arg(64)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSameBytes)->Arg(16)->Arg(64)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
