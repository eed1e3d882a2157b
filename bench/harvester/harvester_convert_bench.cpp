// A ten-minute full-body recording, made once and kept in the build tree. Each iteration
// times its conversion, then the peers: the stand-in fed the same pose and capture bytes
// with its raw export on, and `cp` of the converted file. The counter gives the ratio of
// the conversion to the peers' sum; the peak resident memory is reported.
//
// Then a two-minute and a one-hour recording converted in turn, several times: the
// recorded seconds converted per second of each, their ratio (one hour against two
// minutes; goal 0.9 or more) and the memory each conversion takes on top of what was
// resident before it (the card's bytes already read; goal: flat in the length).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "external/kvlib/include/kvlib.h"
#include "harvester/bodydimension.h"
#include "harvester/rawfileoperator.h"
#include "sdcard/sdreader.h"
#include "tests/zucore/solver/solver_services.h"
#include "tools/sdcardgen/sdcardgen.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

namespace {

// A card with one full-body recording of the given capture length, written once.
QString lengthCard(int seconds)
{
    const QString root = QStringLiteral(VS_BENCH_DATA "/harvester_card_1x%1").arg(seconds);
    const QString done = QDir(root).filePath(QStringLiteral(".complete"));
    if (!QFile::exists(done)) {
        QDir(root).removeRecursively();
        sdcardgen::RecordingSpec rec;
        rec.captureSeconds = seconds;
        rec.script = sdcardgen::Script::WalkTurn;
        if (!sdcardgen::writeRecording(QDir(root).filePath(QStringLiteral("Take01")), rec, nullptr))
            return QString();
        QFile(done).open(QIODevice::WriteOnly);
    }
    return root;
}

// Resident and peak resident memory of this process in KiB, from /proc/self/status.
void residentKiB(long* now, long* peak)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    *now = *peak = 0;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            *now = std::stol(line.substr(6));
        else if (line.rfind("VmHWM:", 0) == 0)
            *peak = std::stol(line.substr(6));
    }
}

// Starts a new peak: the kernel sets VmHWM back to the present resident size.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

QString card(sdcardgen::RecordingSpec* spec)
{
    sdcardgen::RecordingSpec rec;
    rec.captureSeconds = 600;
    rec.script = sdcardgen::Script::WalkTurn;
    *spec = rec;
    const QString root = QStringLiteral(VS_BENCH_DATA "/harvester_card_1x600");
    const QString done = QDir(root).filePath(QStringLiteral(".complete"));
    if (!QFile::exists(done)) {
        QDir(root).removeRecursively();
        // The card read benchmark writes the same recording; its copy saves the writing.
        const QString same = QStringLiteral(VS_BENCH_DATA "/sdcard_8x600/DCIM/2026/Take1");
        const QString folder = QDir(root).filePath(QStringLiteral("Take01"));
        bool copied = QFile::exists(QStringLiteral(VS_BENCH_DATA "/sdcard_8x600/.complete")) && QDir().mkpath(folder);
        for (const QString& n : SDReader::expectedNames())
            copied = copied && QFile::copy(QDir(same).filePath(n), QDir(folder).filePath(n));
        if (!copied && !sdcardgen::writeRecording(folder, rec, nullptr))
            return QString();
        QFile(done).open(QIODevice::WriteOnly);
    }
    return root;
}

// The application object and the solver's services, once for all benchmarks.
void startOnce()
{
    static int argc = 1;
    static char name[] = "bench_harvester_convert";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    static QTemporaryDir data;
    static const bool started = [] {
        solvertest::SolverServices::startUp(QFile::encodeName(data.path()).toStdString());
        zucore::solver::ActorSolver::instance().initialize();
        zucore::solver::ActorsManager::instance().initialize();
        return true;
    }();
    (void)app;
    (void)started;
}

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ConvertTenMinutes(benchmark::State& state)
{
    startOnce();
    sdcardgen::RecordingSpec spec;
    const QString root = card(&spec);
    if (root.isEmpty()) {
        state.SkipWithError("the card could not be written");
        return;
    }
    SDReader reader;
    reader.onFindAvailDevice(root);
    RawFileOperator op(&reader);
    BodyDimension profile;
    QTemporaryDir save;
    double convert = 0, peer = 0;
    bool failed = false;
    QObject::connect(&op, &RawFileOperator::sig_ImportFailed, [&](const QString&) { failed = true; });
    const auto rec = reader.recording(QStringLiteral("Take01"));
    for (auto _ : state) {
        zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
        while (list.actorCount() > 0)
            list.removeActor(list.actorAt(list.actorCount() - 1), false);
        op.createActor(QStringLiteral("actor"));
        op.placeSensors(reader.sensorIds(QStringLiteral("Take01")));
        auto t0 = std::chrono::steady_clock::now();
        op.onStartImportFile(save.path(), QStringLiteral("Take01"), QStringLiteral("Take01"), &profile, 2);
        convert += seconds(t0);
        while (list.actorCount() > 0)
            list.removeActor(list.actorAt(list.actorCount() - 1), false);

        // The peers: the same bytes pushed straight into the stand-in with its raw export on.
        t0 = std::chrono::steady_clock::now();
        const int a = KVCreateAvatar();
        const performer::Performer capturePerformer = sdcardgen::performerFor(spec, sdcardgen::Capture);
        for (const performer::Sensor& s : capturePerformer.sensors())
            KVBindSensor(a, s.bone, s.id);
        KVSetDataAcquisitionFrequency(a, 120);
        for (const auto& part :
            {std::make_pair(1, SDData::APose), std::make_pair(2, SDData::SPose), std::make_pair(0, SDData::TPose)}) {
            KVCalibrateAvatar(a, part.first);
            const QByteArray pose = rec->part(part.second);
            KVPushDataForAvatar(a, pose.constData(), pose.size());
        }
        const std::string raw = KVExportRawData();
        rec->readPart(SDData::Capture, [a](const char* data, int size) {
            KVPushDataForAvatar(a, data, size);
            return true;
        });
        KVStopExportRawData();
        KVRemoveAvatar(a);
        QProcess cp;
        cp.start(QStringLiteral("cp"),
            {QDir(save.path()).filePath(QStringLiteral("Take01.raw")),
                QDir(save.path()).filePath(QStringLiteral("copy.raw"))});
        cp.waitForFinished(-1);
        peer += seconds(t0);
        QFile::remove(QString::fromLocal8Bit(raw.c_str()));
        QFile::remove(QDir(save.path()).filePath(QStringLiteral("copy.raw")));
    }
    if (failed)
        state.SkipWithError("the conversion failed");
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["ratio_goal_1.2"] = convert / peer;
    state.counters["convert_s"] = convert / double(state.iterations());
    state.counters["peers_s"] = peer / double(state.iterations());
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["capture_MiB"] = double(rec->captureSize()) / (1 << 20);
}
BENCHMARK(BM_ConvertTenMinutes)->Unit(benchmark::kSecond)->Iterations(3);

void BM_ConvertTwoMinutesAndOneHour(benchmark::State& state)
{
    startOnce();
    struct Length {
        int seconds;
        QString root;
        std::unique_ptr<SDReader> reader;
        std::unique_ptr<RawFileOperator> op;
        std::vector<double> wall;
        long workKiB = 0;  // the most any conversion took on top of what was resident
        double captureMiB = 0;
    } lengths[2] = {{120, {}, {}, {}, {}}, {3600, {}, {}, {}, {}}};
    bool failed = false;
    for (Length& l : lengths) {
        l.root = lengthCard(l.seconds);
        if (l.root.isEmpty()) {
            state.SkipWithError("a card could not be written");
            return;
        }
        l.reader = std::make_unique<SDReader>();
        l.reader->onFindAvailDevice(l.root);
        l.op = std::make_unique<RawFileOperator>(l.reader.get());
        QObject::connect(l.op.get(), &RawFileOperator::sig_ImportFailed, [&](const QString&) { failed = true; });
        const auto rec = l.reader->recording(QStringLiteral("Take01"));
        l.captureMiB = rec ? double(rec->part(SDData::Capture).size()) / (1 << 20) : 0;
    }
    BodyDimension profile;
    QTemporaryDir save;
    zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    for (auto _ : state) {
        for (Length& l : lengths) {
            while (list.actorCount() > 0)
                list.removeActor(list.actorAt(list.actorCount() - 1), false);
            l.op->createActor(QStringLiteral("actor"));
            l.op->placeSensors(l.reader->sensorIds(QStringLiteral("Take01")));
            long before = 0, peak = 0;
            resetPeak();
            residentKiB(&before, &peak);
            const auto t0 = std::chrono::steady_clock::now();
            l.op->onStartImportFile(save.path(), QStringLiteral("Take01"), QStringLiteral("Take01"), &profile, 2);
            l.wall.push_back(seconds(t0));
            long after = 0;
            residentKiB(&after, &peak);
            l.workKiB = std::max(l.workKiB, peak - before);
            QFile::remove(QDir(save.path()).filePath(QStringLiteral("Take01.raw")));
        }
    }
    while (list.actorCount() > 0)
        list.removeActor(list.actorAt(list.actorCount() - 1), false);
    if (failed)
        state.SkipWithError("a conversion failed");
    double rate[2];
    for (int i = 0; i < 2; ++i) {
        std::vector<double>& w = lengths[i].wall;
        std::sort(w.begin(), w.end());
        const double median = w.empty() ? 0 : w[w.size() / 2];
        rate[i] = median > 0 ? lengths[i].seconds / median : 0;
        const std::string tag = std::to_string(lengths[i].seconds) + "s";
        state.counters["median_s_" + tag] = median;
        state.counters["rate_" + tag] = rate[i];
        state.counters["work_MiB_" + tag] = double(lengths[i].workKiB) / 1024.0;
        state.counters["capture_MiB_" + tag] = lengths[i].captureMiB;
    }
    state.counters["rate_ratio_goal_0.9"] = rate[0] > 0 ? rate[1] / rate[0] : 0;
}
BENCHMARK(BM_ConvertTwoMinutesAndOneHour)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
