// A ten-minute full-body recording, made once and kept in the build tree. Each iteration
// times its conversion, then the peers: the stand-in fed the same pose and capture bytes
// with its raw export on, and `cp` of the converted file. The counter gives the ratio of
// the conversion to the peers' sum; the peak resident memory is reported.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <sys/resource.h>

#include "external/kvlib/include/kvlib.h"
#include "harvester/bodydimension.h"
#include "harvester/rawfileoperator.h"
#include "sdcard/sdreader.h"
#include "tests/zucore/solver/solver_services.h"
#include "tools/sdcardgen/sdcardgen.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

namespace {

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

double seconds(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ConvertTenMinutes(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_harvester_convert";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    static QTemporaryDir data;
    solvertest::SolverServices::startUp(QFile::encodeName(data.path()).toStdString());
    zucore::solver::ActorSolver::instance().initialize();
    zucore::solver::ActorsManager::instance().initialize();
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
        const auto performerOfCapture = sdcardgen::performerFor(spec, sdcardgen::Capture);  // outlives the loop
        for (const performer::Sensor& s : performerOfCapture.sensors())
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

}  // namespace

BENCHMARK_MAIN();
