// Opening a short take that ended without its end record and is followed by damage (random
// bytes, and shapes made to cost more: heads that claim all after them, heads aimed at a far
// 0xFE, bytes that all start frames, chunk heads that claim records; zeros after a little
// damage, which cost little but must not stay resident), as the program opens it
// the first time after the file changed (the recording's summary, the opening and its
// pre-calculation), beside reading the same file's bytes once and a walk of one pass. Goal:
// the damaged tail costs time in proportion to its length, within a few times reading it,
// and memory that does not grow with it; its bytes are read once (through the mapping).
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <map>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bench/playback/takebench.h"
#include "tools/damagegen/damagegen.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawfileinfo.h"

using namespace takebench;
using zucore::solver::PlayController;

namespace {

// The shapes of damage after the take.
enum Shape {
    kRandom,     // random bytes
    kChain,      // a packet that checks, then a 7-byte head whose length claims all after it, repeated
    kFarHeads,   // a head every 8 bytes aimed at the one 0xFE of its MiB, none checking
    kEveryFD,    // every byte 0xFD, the first byte of a frame
    kRecordHeads,  // a chunk head every 8 bytes claiming a record of 32 KiB, none checking
    kZeros,      // a few damaged bytes, then zeros written out (no hole)
};

const char* shapeName(int shape)
{
    static const char* const names[] = {
        "random", "chain", "far heads", "every byte 0xFD", "record heads", "zeros after damage"};
    return shape >= kRandom && shape <= kZeros ? names[shape] : "?";
}

// One MiB of `shape`, the `m`-th of `total`.
void fillBlock(int shape, size_t m, size_t total, std::mt19937_64& gen, std::vector<uint8_t>& b)
{
    const size_t n = b.size();
    switch (shape) {
    case kRandom:
        damagegen::randomWords(gen, b.data(), n);
        break;
    case kEveryFD:
        std::fill(b.begin(), b.end(), uint8_t(0xFD));
        break;
    case kChain:
        // 13-byte steps from the tail's start: 6 bytes of packet, 7 of head
        damagegen::chainOfClaims(b.data(), m * n, n, total * n);
        break;
    case kFarHeads:
        damagegen::headsAimedFar(b.data(), n);
        break;
    case kRecordHeads:
        damagegen::recordHeadsEvery8(b.data(), n, 32764);
        break;
    case kZeros:
        std::fill(b.begin(), b.end(), uint8_t(0));
        if (m == 0)
            damagegen::randomWords(gen, b.data(), 4096);
        break;
    }
}

// The take without its end record, followed by `tailMiB` MiB of damage of `shape`; empty when
// the sample tool failed.
QString take(int tailMiB, int shape)
{
    static QByteArray unfinished;
    static bool tried = false;
    static std::map<std::pair<int, int>, QString> made;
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
    auto it = made.find({tailMiB, shape});
    if (it != made.end())
        return it->second;
    const QString path = folder().filePath(QStringLiteral("take-%1MiB-%2.raw").arg(tailMiB).arg(shape));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(unfinished) != unfinished.size())
        return QString();
    std::mt19937_64 gen(79);
    std::vector<uint8_t> block(1u << 20);
    for (int m = 0; m < tailMiB; ++m) {
        fillBlock(shape, static_cast<size_t>(m), static_cast<size_t>(tailMiB), gen, block);
        if (m == 0)
            block[0] = 0x01;  // no chunk's head
        const qint64 n = qint64(block.size());
        if (out.write(reinterpret_cast<const char*>(block.data()), n) != n)
            return QString();
    }
    if (!out.flush())
        return QString();
    made[{tailMiB, shape}] = path;
    return path;
}

// The take of the run's size and shape; empty, and the run skipped, when it cannot be made.
QString takeOf(benchmark::State& state)
{
    const QString path = take(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (path.isEmpty())
        state.SkipWithError("the sample tool could not make the take");
    return path;
}

// The number on the line of /proc/self/`file` that `format` (a sscanf format of one double)
// reads; 0 when there is none.
double procValue(const char* file, const char* format)
{
    double v = 0;
    const std::string path = std::string("/proc/self/") + file;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, format, &v) == 1)
                break;
        std::fclose(f);
    }
    return v;
}

// The peak of the process's resident memory since the last reset, in MiB; resets it.
double peakResidentMiB(bool reset)
{
    const double kib = procValue("status", "VmHWM: %lf");
    if (reset)
        if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", f);  // the peak starts again from what is resident now
            std::fclose(f);
        }
    return kib / 1024;
}

// The bytes the process has read with read() and pread() so far, in MiB (what the mapping
// brings in is not among them).
double readMiB()
{
    return procValue("io", "rchar: %lf") / (1024 * 1024);
}

double residentMiB()
{
    return procValue("status", "VmRSS: %lf") / 1024;
}

// The summary the program reads, then the opening with its pre-calculation.
void BM_OpenTakeWithDamagedTail(benchmark::State& state)
{
    startServices("bench_damaged_tail");
    const QString path = takeOf(state);
    if (path.isEmpty())
        return;
    const std::string file = QFile::encodeName(path).toStdString();
    PlayController& pc = PlayController::instance();
    double peakAbove = 0, read = 0;
    for (auto _ : state) {
        pc.closeFile(PlayController::CloseForOpen);
        // a file changed since it was last opened: its layout is looked at again
        if (::utimensat(AT_FDCWD, file.c_str(), nullptr, 0) != 0) {
            state.SkipWithError("cannot touch the take");
            return;
        }
        const double before = residentMiB();
        peakResidentMiB(true);
        const double readBefore = readMiB();
        const auto t0 = std::chrono::steady_clock::now();
        const zucore::solver::RawFileInfo info(file.c_str());
        const bool ok = !info.isEmpty() && pc.openFile(file, true);
        const auto t1 = std::chrono::steady_clock::now();
        if (!ok) {
            state.SkipWithError("open failed");
            return;
        }
        read = std::max(read, readMiB() - readBefore);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        peakAbove = std::max(peakAbove, peakResidentMiB(false) - before);
    }
    state.counters["frames"] = pc.totalFrames();
    state.counters["peak_MiB"] = peakAbove;  // resident memory at most above what was before
    state.counters["read_MiB"] = read;  // read with read() and pread(), the most of an opening
    pc.closeFile(PlayController::CloseForOpen);
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    state.SetLabel(std::string("open as the program does, ") + shapeName(static_cast<int>(state.range(1))));
}

// Reads `file` through `buf` a block a call, handing each block's length to `block`; false
// when the file cannot be opened.
template <typename Block> bool readBlocks(const QByteArray& file, std::vector<uint8_t>& buf, Block&& block)
{
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ssize_t n;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0)
        block(static_cast<size_t>(n));
    ::close(fd);
    return true;
}

// The peer: the same file's bytes read once, 1 MiB a call.
void BM_ReadSameBytes(benchmark::State& state)
{
    const QString path = takeOf(state);
    if (path.isEmpty())
        return;
    const QByteArray file = QFile::encodeName(path);
    std::vector<uint8_t> buf(1u << 20);
    for (auto _ : state) {
        uint64_t sum = 0;
        if (!readBlocks(file, buf, [&](size_t n) { sum += buf[n - 1]; })) {
            state.SkipWithError("cannot read the take");
            return;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    state.SetLabel(std::string("read the same bytes (the peer), ") + shapeName(static_cast<int>(state.range(1))));
}

// The bound of a walk of one pass: each block read once, searched for 0xFD with memchr, and
// every byte summed once into a CRC-8, as the walk of damage must at least do.
void BM_OnePassBound(benchmark::State& state)
{
    const QString path = takeOf(state);
    if (path.isEmpty())
        return;
    const QByteArray file = QFile::encodeName(path);
    std::vector<uint8_t> buf(1u << 20);
    for (auto _ : state) {
        uint64_t found = 0;
        uint8_t crc = 0;
        const bool read = readBlocks(file, buf, [&](size_t n) {
            const uint8_t* p = buf.data();
            const uint8_t* const end = p + n;
            while (const void* fd8 = std::memchr(p, 0xFD, static_cast<size_t>(end - p))) {
                ++found;
                p = static_cast<const uint8_t*>(fd8) + 1;
            }
            crc = damagegen::crc8().sum(buf.data(), n, crc);
        });
        if (!read) {
            state.SkipWithError("cannot read the take");
            return;
        }
        benchmark::DoNotOptimize(found);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(state.iterations() * QFile(path).size());
    state.SetLabel(std::string("one pass: read, memchr and a CRC-8 (the bound), ") +
        shapeName(static_cast<int>(state.range(1))));
}

// Sizes in MiB by shapes; VS_DAMAGE_MIB (a list of sizes) replaces the sizes, up to 2 GiB.
void sizesAndShapes(benchmark::internal::Benchmark* b)
{
    std::vector<int> sizes = {16, 64, 256};
    if (const char* e = std::getenv("VS_DAMAGE_MIB")) {
        sizes.clear();
        for (const char* p = e; *p;) {
            char* next = nullptr;
            const long v = std::strtol(p, &next, 10);
            if (next == p)
                break;
            if (v > 0 && v <= 2048)
                sizes.push_back(static_cast<int>(v));
            p = *next ? next + 1 : next;
        }
    }
    for (int shape = kRandom; shape <= kZeros; ++shape)
        for (int mib : sizes)
            b->Args({mib, shape});
}

BENCHMARK(BM_OpenTakeWithDamagedTail)
    ->Apply(sizesAndShapes)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadSameBytes)->Apply(sizesAndShapes)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OnePassBound)->Apply(sizesAndShapes)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
