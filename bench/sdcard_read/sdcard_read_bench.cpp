// The card is made once by the generator and kept in the build tree. Each iteration times
// the reader and its peer on the same warm files, one after the other; the counters give
// the ratio the goals are about. The reader's side is a search (headers only) and then a
// read of every part in pieces, as a conversion reads them; its resident memory grows by
// the one buffer, not by the motion bytes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <unistd.h>

#include "sdcard/sdreader.h"
#include "tools/sdcardgen/sdcardgen.h"

namespace {

constexpr int kRecordings = 8;
constexpr double kSeconds = 600.0;

// VS_SDCARD_READ_CARD names a card folder to read in place of the generated one.
QString card()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    if (!qEnvironmentVariableIsEmpty("VS_SDCARD_READ_CARD"))
        return path = QString::fromLocal8Bit(qgetenv("VS_SDCARD_READ_CARD"));
    const QString root = QStringLiteral(VS_BENCH_DATA "/sdcard_8x600");
    const QString done = QDir(root).filePath(QStringLiteral(".complete"));
    if (!QFile::exists(done)) {
        QDir(root).removeRecursively();
        sdcardgen::RecordingSpec rec;
        rec.captureSeconds = kSeconds;
        rec.script = sdcardgen::Script::WalkTurn;
        for (int i = 0; i < kRecordings; ++i) {
            rec.seed = static_cast<unsigned>(i + 1);
            if (!sdcardgen::writeRecording(
                    QDir(root).filePath(QStringLiteral("DCIM/%1/Take%2").arg(2026 + i % 2).arg(i + 1)), rec, nullptr))
                return QString();
        }
        QFile(done).open(QIODevice::WriteOnly);
    }
    path = root;
    return path;
}

QString tree()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        made = true;
        for (int a = 0; a < 100; ++a)
            for (int b = 0; b < 100; ++b)
                QDir(dir.path()).mkpath(QStringLiteral("f%1/g%2").arg(a).arg(b));
    }
    return dir.path();
}

QStringList filesOf(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QStringList{QStringLiteral("*.bin")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    return files;
}

long residentBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * ::sysconf(_SC_PAGESIZE) : 0;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void ensureApp()
{
    static int argc = 1;
    static char name[] = "bench_sdcard_read";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

// Search and read of the whole card beside QFile::readAll of its files.
void BM_SearchAndReadCard(benchmark::State& state)
{
    ensureApp();
    const QString root = card();
    if (root.isEmpty()) {
        state.SkipWithError("the card could not be written");
        return;
    }
    const QStringList files = filesOf(root);
    qint64 bytes = 0;
    for (const QString& f : files) {
        QFile file(f);
        file.open(QIODevice::ReadOnly);
        bytes += file.readAll().size();  // warms the cache
    }
    double reader = 0, peer = 0, growth = 0, motion = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (const QString& f : files) {
            QFile file(f);
            file.open(QIODevice::ReadOnly);
            benchmark::DoNotOptimize(file.readAll());
        }
        peer += seconds(std::chrono::steady_clock::now() - t0);

        // The search reads headers; every part's motion bytes are then read as a conversion
        // reads them, piece by piece through one buffer.
        SDReader r;
        const long before = residentBytes();
        t0 = std::chrono::steady_clock::now();
        r.onFindAvailDevice(root);
        double read = 0;
        for (const QString& k : r.keys()) {
            const auto d = r.recording(k);
            for (int p = 0; p < SDData::PartCount; ++p)
                d->readPart(SDData::Part(p), [&read](const char* data, int size) {
                    benchmark::DoNotOptimize(data);
                    read += size;
                    return true;
                });
        }
        reader += seconds(std::chrono::steady_clock::now() - t0);
        const long after = residentBytes();
        if (r.keys().size() != files.filter(QStringLiteral("CaptureData.bin")).size())
            state.SkipWithError("not every recording was found");
        growth = std::max(growth, double(after - before));
        motion = read;
    }
    const double n = double(state.iterations());
    state.counters["MBps_reader"] = bytes / (reader / n) / 1e6;
    state.counters["MBps_readAll"] = bytes / (peer / n) / 1e6;
    state.counters["ratio_goal_0.8"] = peer / reader;
    state.counters["motion_MiB"] = motion / (1 << 20);
    state.counters["rss_growth_MiB_goal_16"] = growth / (1 << 20);
    state.SetBytesProcessed(int64_t(bytes) * state.iterations());
}
BENCHMARK(BM_SearchAndReadCard)->Unit(benchmark::kMillisecond)->Iterations(20);

// A search of 10,000 empty folders beside a QDirIterator walk of them.
void BM_WalkTenThousandFolders(benchmark::State& state)
{
    ensureApp();
    const QString root = tree();
    double reader = 0, peer = 0;
    int folders = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        QDirIterator it(root, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        int n = 0;
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        peer += seconds(std::chrono::steady_clock::now() - t0);
        SDReader r;
        t0 = std::chrono::steady_clock::now();
        r.onFindAvailDevice(root);
        reader += seconds(std::chrono::steady_clock::now() - t0);
        folders = r.lastSearch().folders;
        benchmark::DoNotOptimize(n);
    }
    state.counters["folders"] = folders;
    state.counters["ratio_goal_1.5"] = reader / peer;
}
BENCHMARK(BM_WalkTenThousandFolders)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
