// A card of 20 two-minute recordings among 200 other folders, made once and kept in the
// build tree. Each iteration times `cat` of every file to /dev/null and then a search of
// the card, on a warm cache; the counter gives their ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <chrono>

#include "sdcard/sdreader.h"
#include "tools/sdcardgen/sdcardgen.h"

namespace {

// Returns an empty string when a recording cannot be written. The path is remembered only after
// success, so a failed attempt is tried again on the next call.
QString card()
{
    static QString path;
    if (!path.isEmpty())
        return path;
    const QString root = QStringLiteral(VS_BENCH_DATA "/harvester_card_20x120");
    // The marker is created last, so a card left half made by an interrupted run lacks it and is
    // removed and rebuilt. A change to the recipe below takes effect only once the marker or the
    // folder is deleted.
    const QString done = QDir(root).filePath(QStringLiteral(".complete"));
    if (!QFile::exists(done)) {
        QDir(root).removeRecursively();
        sdcardgen::RecordingSpec rec;
        rec.captureSeconds = 120;
        rec.script = sdcardgen::Script::WalkTurn;
        for (int i = 0; i < 20; ++i) {
            rec.seed = static_cast<unsigned>(i + 1);
            // Five takes go into each of four folders, so i = 7 becomes DCIM/3/Take7 with seed 8.
            if (!sdcardgen::writeRecording(
                    QDir(root).filePath(QStringLiteral("DCIM/%1/Take%2").arg(i % 4).arg(i)), rec, nullptr))
                return QString();
        }
        for (int i = 0; i < 200; ++i)
            QDir(root).mkpath(QStringLiteral("MISC/%1/folder%2").arg(i % 10).arg(i));
        QFile(done).open(QIODevice::WriteOnly);
    }
    path = root;
    return path;
}

void BM_SearchAgainstCat(benchmark::State& state)
{
    // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are
    // static, like the application itself.
    static int argc = 1;
    static char name[] = "bench_harvester_search";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    const QString root = card();
    if (root.isEmpty()) {
        state.SkipWithError("the card could not be written");
        return;
    }
    QStringList files;
    QDirIterator it(root, {QStringLiteral("*.bin")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    double search = 0, cat = 0;
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QStringLiteral("/dev/null"));
        auto t0 = std::chrono::steady_clock::now();
        // The time includes starting the process. Running cat first also brings the files into the
        // page cache before the search reads them.
        p.start(QStringLiteral("cat"), files);
        p.waitForFinished(-1);
        cat += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        SDReader reader;
        t0 = std::chrono::steady_clock::now();
        reader.onFindAvailDevice(root);
        search += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // Must match the number of recordings written by card().
        if (reader.keys().size() != 20)
            state.SkipWithError("not every recording was found");
    }
    // A ratio of the totals, not a mean of the ratios of each iteration.
    state.counters["ratio_goal_1.5"] = search / cat;
    state.counters["search_ms"] = search / double(state.iterations()) * 1000;
    state.counters["cat_ms"] = cat / double(state.iterations()) * 1000;
}
BENCHMARK(BM_SearchAgainstCat)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
