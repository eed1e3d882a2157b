// A card recording of a walking performer searched on the reader's thread, converted on the
// converter's thread and replayed through the play controller: the solver is called as the
// conversion prescribes, and the replay follows the performer.
#include <QMetaObject>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>

#include "common/bonenames/bonenames.h"
#include "tests/harvester/harvester_fixture.h"
#include "tests/harvester/script_match.h"
#include "tests/support/bvhpose/bvhpose.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawfileinfo.h"

namespace {

using namespace harvtest;

// Every BVH frame of the live pipe, as floats.
struct FrameSink {
    OutputPipe::Handle handle = nullptr;
    std::mutex m;
    std::vector<std::vector<float>> frames;
    FrameSink()
    {
        OutputPipe& pipe = OutputPipe::instance();
        handle = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(handle, [this](const _tagBVH_PIPE_DATA_FRAME* f, int length) {
            const auto* p = reinterpret_cast<const uint8_t*>(f);
            std::vector<float> v(static_cast<size_t>(std::max(0, length - 64)) / 4);
            if (!v.empty())
                std::memcpy(v.data(), p + 64, v.size() * 4);
            std::lock_guard<std::mutex> lk(m);
            frames.push_back(std::move(v));
        });
        pipe.setSubscriberEnabled(handle, true);
    }
    ~FrameSink() { OutputPipe::instance().destroySubscriber(handle); }
    size_t count()
    {
        std::lock_guard<std::mutex> lk(m);
        return frames.size();
    }
};

size_t indexOf(const std::vector<std::string>& lines, const std::string& start, size_t from)
{
    for (size_t i = from; i < lines.size(); ++i)
        if (lines[i].rfind(start, 0) == 0)
            return i;
    return std::string::npos;
}

// Starts the program's reader and converter; what an earlier test found is freed first, as the
// wizard frees it on closing.
void startProgramServices(SDReader* reader, RawFileOperator* op)
{
    reader->onFreeData();
    reader->start();
    op->start();
}

// The program's reader and converter, started as the wizard starts them, and what its
// conversions come to.
struct ProgramConverter {
    SDReader* reader = SDReader::instance();
    RawFileOperator* op = RawFileOperator::instance();
    Outcome outcome;
    BodyDimension profile;
    ProgramConverter()
    {
        startProgramServices(reader, op);
        outcome.watch(op);
    }
    // Searches the card at `card` on the reader's thread until `count` takes are found, in
    // `found`; false when they were not.
    bool listTakes(const QString& card, int count, QStringList& found)
    {
        QObject receiver;
        QObject::connect(reader, &SDReader::sig_findedAvailFile, &receiver, [&](const QString& k) { found << k; });
        QMetaObject::invokeMethod(reader, "onFindAvailDevice", Qt::QueuedConnection, Q_ARG(QString, card));
        return pump([&] { return found.size() == count; });
    }
    // Converts `take` into "<save>/<name>.raw" for a new actor placed on its sensors, queued
    // as the wizard queues it; it is the `ends`-th conversion to end, and it ends without a
    // failure.
    void importTake(const QString& save, const QString& take, const QString& name, int ends)
    {
        op->createActor(QStringLiteral("actor"));
        op->placeSensors(reader->sensorIds(take));
        QMetaObject::invokeMethod(op, "onStartImportFile", Qt::QueuedConnection, Q_ARG(QString, save),
            Q_ARG(QString, take), Q_ARG(QString, name), Q_ARG(BodyDimension*, &profile), Q_ARG(int, 2));
        ASSERT_TRUE(pump([&] { return outcome.ends == ends; }));
        ASSERT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join(QLatin1Char('|')).toStdString();
    }
};

TEST_F(HarvesterTest, ACardRecordingConvertsIntoARawRecordingThatReplaysThePerformer)
{
    const sdcardgen::RecordingSpec rec = fullBody(20.0);
    writeCard(QStringLiteral("DCIM/2026/Take01"), rec);
    SDReader* reader = SDReader::instance();
    RawFileOperator* op = RawFileOperator::instance();
    startProgramServices(reader, op);

    // The search on the reader's thread.
    QStringList found;
    QObject receiver;
    QObject::connect(reader, &SDReader::sig_findedAvailFile, &receiver, [&](const QString& k) {
        EXPECT_EQ(QThread::currentThread(), receiver.thread());
        found << k;
    });
    QMetaObject::invokeMethod(reader, "onFindAvailDevice", Qt::QueuedConnection, Q_ARG(QString, card()));
    ASSERT_TRUE(pump([&] { return !found.isEmpty(); }));
    pump([] { return false; }, 200);
    EXPECT_EQ(found, QStringList{QStringLiteral("Take01")});

    // The actor and its placement.
    op->createActor(QStringLiteral("actor"));
    Actor* actor = ActorsManager::instance().currentActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->sensorType(), 1);
    op->placeSensors(reader->sensorIds(QStringLiteral("Take01")));
    EXPECT_FALSE(op->placementAmbiguous());
    EXPECT_EQ(op->boundJoints(), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 18, 15, 7, 8, 9, 10, 11, 12, 13, 14}));

    // The conversion, queued.
    Outcome outcome;
    outcome.watch(op);
    KVTestEnableTrace(2);
    traceLines();
    BodyDimension profile;
    const QString save = saveFolder();
    QMetaObject::invokeMethod(op, "onStartImportFile", Qt::QueuedConnection, Q_ARG(QString, save),
        Q_ARG(QString, QStringLiteral("Take01")), Q_ARG(QString, QStringLiteral("Walk 1")),
        Q_ARG(BodyDimension*, &profile), Q_ARG(int, 2));
    ASSERT_TRUE(pump([&] { return outcome.ends == 1; }));
    EXPECT_EQ(outcome.steps, 7);
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join(QLatin1Char('|')).toStdString();
    const std::vector<std::string> trace = traceLines();
    KVTestEnableTrace(0);

    const std::string a = std::to_string(actor->avatarIndex());
    const auto size = [&](const QByteArray& b) { return std::to_string(b.size()); };
    const std::vector<std::string> expected = {
        "KVSetBoneDimensions " + a + " 0.1594 0.0947 0.5584 0.32 0.265 0.26 0.175 0.185 0.4187 0.4187 0.0769 0.25",
        "KVSetDataAcquisitionFrequency " + a + " 120",
        "KVSetSensorCombinationMode " + a + " 2",
        "KVResetCalibrationSteps " + a,
        "KVCalibrateAvatar " + a + " 1",
        "KVPushDataForAvatar " + a + " " + size(reader->aPoseData(QStringLiteral("Take01"))),
        "KVCalibrateAvatar " + a + " 2",
        "KVPushDataForAvatar " + a + " " + size(reader->sPoseData(QStringLiteral("Take01"))),
        "KVCalibrateAvatar " + a + " 0",
        "KVPushDataForAvatar " + a + " " + size(reader->tPoseData(QStringLiteral("Take01"))),
        "KVExportRawData",
        "KVStopExportRawData",
    };
    size_t at = 0;
    size_t exportAt = 0;
    for (const std::string& line : expected) {
        const size_t next = indexOf(trace, line, at);
        ASSERT_NE(next, std::string::npos) << "missing after line " << at << ": " << line;
        if (line == "KVExportRawData")
            exportAt = next;
        at = next + 1;
    }
    // The capture goes in pieces of about 64 KiB, every byte once, while the export runs.
    const std::string push = "KVPushDataForAvatar " + a + " ";
    long captureBytes = 0;
    int pieces = 0;
    for (size_t i = exportAt + 1; i + 1 < at; ++i) {
        if (trace[i].rfind(push, 0) != 0)
            continue;
        const long bytes = std::stol(trace[i].substr(push.size()));
        EXPECT_LE(bytes, 64 * 1024 + 37) << trace[i];
        captureBytes += bytes;
        ++pieces;
    }
    const QByteArray capture = reader->captureData(QStringLiteral("Take01"));
    EXPECT_EQ(captureBytes, capture.size());
    EXPECT_GE(pieces, capture.size() / (64 * 1024));
    EXPECT_EQ(indexOf(trace, "KVSetSensorAcceleratorType", 0), std::string::npos);
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                  [](const std::string& l) { return l.rfind("KVPushDataForAvatar", 0) == 0; }),
        3 + pieces);

    const QString file = QDir(save).filePath(QStringLiteral("Walk 1.raw"));
    EXPECT_EQ(filesIn(save), QStringList{QStringLiteral("Walk 1.raw")});
    EXPECT_TRUE(filesIn(solverTmp()).isEmpty()) << filesIn(solverTmp()).join(QLatin1Char(' ')).toStdString();

    // The file's information.
    emptyActors();
    {
        const RawFileInfo info(QFile::encodeName(file).constData());
        ASSERT_FALSE(info.isEmpty());
        EXPECT_EQ(info.characterCount(), 1);
        EXPECT_EQ(info.sensorType(), 1);
        EXPECT_EQ(info.frequency(), 120);
        const RawFileCharacterInfo c = info.characterInfo(0);
        EXPECT_EQ(c.name(), "Char00");
        float want[12];
        profile.solverDimensions(want);
        const std::array<float, 12> dims = c.bodyDimensions();
        for (int i = 0; i < 12; ++i)
            EXPECT_FLOAT_EQ(dims[size_t(i)], want[i]) << i;
        for (int joint : op->boundJoints())
            EXPECT_EQ(c.accelerometerRange(joint), 8) << joint;
    }

    // The replay at the largest speed.
    PlayController& pc = PlayController::instance();
    FrameSink sink;
    ASSERT_TRUE(pc.openFile(QFile::encodeName(file).toStdString(), true));
    const int total = pc.totalFrames();
    ASSERT_GT(total, 0);
    Actor* fileActor = ActorsManager::instance().actorCount() > 0 ? ActorsManager::instance().actorAt(0) : nullptr;
    ASSERT_NE(fileActor, nullptr);
    std::unique_ptr<ActorSkeletonInfo> skeleton(ActorSolver::instance().createSkeletonInfo(fileActor));
    ASSERT_TRUE(skeleton && skeleton->root);
    {
        std::lock_guard<std::mutex> lk(sink.m);
        sink.frames.clear();
    }
    pc.setSpeed(FLT_MAX);
    pc.setPlayRange(0, total - 1);
    pc.setPlayingPosition(0);
    {
        std::lock_guard<std::mutex> lk(sink.m);
        sink.frames.clear();
    }
    pc.play(true);
    ASSERT_TRUE(pump([&] { return int(sink.count()) >= total; }, 180000)) << sink.count() << " of " << total;
    pc.pause(true);
    pc.setSpeed(1.0f);

    std::vector<bvhpose::JointChannels> joints;
    bvhpose::flatten(skeleton->root.get(), -1, joints);
    std::vector<std::vector<float>> frames;
    {
        std::lock_guard<std::mutex> lk(sink.m);
        frames.assign(sink.frames.begin(), sink.frames.begin() + total);
    }
    for (const auto& f : frames)
        for (float v : f)
            ASSERT_TRUE(std::isfinite(v));

    const performer::Performer perf = sdcardgen::performerFor(rec, sdcardgen::Capture);
    const ScriptMatch match = matchScript(perf, joints, frames);
    const double bestWorst = match.worstDeg;
    const int best = match.offset;
    EXPECT_LT(bestWorst, 2.0) << "offset " << best;
    // Every recorded frame arrived: N seconds give N x frequency frames, and the first one is
    // the script's first instant (the card's capture file counts its frames from 0 again).
    EXPECT_EQ(total, static_cast<int>(rec.captureSeconds * rec.hz));
    EXPECT_EQ(best, 0);
    // The root's path against the scripted walk, in steps of half a second (the solved root
    // moves step by step with the feet).
    double solvedPath = 0, scriptPath = 0;
    const size_t stride = 60;
    for (size_t f = stride; f < frames.size() && int(f) + best < 2 * perf.instants(); f += stride) {
        solvedPath += std::hypot(frames[f][0] - frames[f - stride][0], frames[f][2] - frames[f - stride][2]) / 100.0;
        const performer::Vec h0 = perf.truth(int(f - stride) + best).hips, h1 = perf.truth(int(f) + best).hips;
        scriptPath += std::hypot(h1.x - h0.x, h1.z - h0.z);
    }
    ASSERT_GT(scriptPath, 5.0);
    EXPECT_NEAR(solvedPath / scriptPath, 1.0, 0.05) << solvedPath << " m against " << scriptPath << " m";
    // Back to live as the program leaves a replay: the file closes and the solver takes pushes again.
    CoreSolver::instance().setRunningMode(CoreSolver::ModeLive, true);
    EXPECT_TRUE(pc.filePath().empty());
}

// The program's converter converts one recording, then another picked afterwards for a new
// actor, as the wizard does when the user goes back to the list.
TEST_F(HarvesterTest, TheProgramsConverterConvertsOneRecordingAfterAnother)
{
    writeCard(QStringLiteral("Take11"), fullBody(2.0));
    writeCard(QStringLiteral("Take12"), fullBody(2.0));
    ProgramConverter program;
    QStringList found;
    ASSERT_TRUE(program.listTakes(card(), 2, found)) << found.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(found, (QStringList{QStringLiteral("Take11"), QStringLiteral("Take12")}));

    const QString save = saveFolder();
    const QString takes[2] = {QStringLiteral("Take11"), QStringLiteral("Take12")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(takes[i].toStdString());
        emptyActors();
        ASSERT_NO_FATAL_FAILURE(program.importTake(save, takes[i], QStringLiteral("Walk %1").arg(i + 1), i + 1));
        const RawFileInfo info(
            QFile::encodeName(QDir(save).filePath(QStringLiteral("Walk %1.raw").arg(i + 1))).constData());
        ASSERT_FALSE(info.isEmpty());
        EXPECT_GT(info.totalFrames(), 0);
    }
    EXPECT_EQ(program.outcome.steps, 14);
    EXPECT_EQ(filesIn(save), (QStringList{QStringLiteral("Walk 1.raw"), QStringLiteral("Walk 2.raw")}));
}

// A take imported with every pose refused starts where a calibrated take of the same card
// starts: its hips in frame 0 stand near the calibrated take's, not where the performer walked
// to while the poses were taken.
TEST_F(HarvesterTest, AnUncalibratedTakeStartsWhereACalibratedOneDoes)
{
    sdcardgen::RecordingSpec moved = fullBody(2.0);
    for (int part : {sdcardgen::APose, sdcardgen::SPose, sdcardgen::TPose})
        moved.movedPoses[part] = true;
    writeCard(QStringLiteral("Held"), fullBody(2.0));
    writeCard(QStringLiteral("Moved"), moved);
    ProgramConverter program;
    QStringList found;
    ASSERT_TRUE(program.listTakes(card(), 2, found)) << found.join(QLatin1Char(' ')).toStdString();

    RawFileOperator* op = program.op;
    int asked = 0;
    const QMetaObject::Connection question = QObject::connect(
        op, &RawFileOperator::sig_PosesRefused, op,
        [&asked, op](const QString&, bool) {
            ++asked;
            op->answerRefusedPoses(true);
        },
        Qt::DirectConnection);
    const QString save = saveFolder();
    double hips[2][3] = {};
    const QString takes[2] = {QStringLiteral("Held"), QStringLiteral("Moved")};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(takes[i].toStdString());
        emptyActors();
        ASSERT_NO_FATAL_FAILURE(program.importTake(save, takes[i], takes[i], i + 1));
        EXPECT_EQ(asked, i);

        // frame 0 of the written take, through the player
        emptyActors();
        PlayController& pc = PlayController::instance();
        FrameSink sink;
        const QString file = QDir(save).filePath(takes[i] + QStringLiteral(".raw"));
        ASSERT_TRUE(pc.openFile(QFile::encodeName(file).toStdString(), true));
        ASSERT_GT(pc.totalFrames(), 0);
        pc.setSpeed(FLT_MAX);
        pc.setPlayRange(0, pc.totalFrames() - 1);
        pc.setPlayingPosition(0);
        {
            std::lock_guard<std::mutex> lk(sink.m);
            sink.frames.clear();
        }
        pc.play(true);
        ASSERT_TRUE(pump([&] { return sink.count() >= 1; }));
        pc.pause(true);
        pc.setSpeed(1.0f);
        {
            std::lock_guard<std::mutex> lk(sink.m);
            ASSERT_GE(sink.frames.front().size(), 3u);
            for (int k = 0; k < 3; ++k)
                hips[i][k] = sink.frames.front()[size_t(k)];
        }
        CoreSolver::instance().setRunningMode(CoreSolver::ModeLive, true);
    }
    QObject::disconnect(question);
    // centimetres: the two takes start within half a metre of each other, on the ground alike
    EXPECT_LT(std::hypot(hips[1][0] - hips[0][0], hips[1][2] - hips[0][2]), 50.0)
        << "calibrated (" << hips[0][0] << ", " << hips[0][1] << ", " << hips[0][2] << "), uncalibrated (" << hips[1][0]
        << ", " << hips[1][1] << ", " << hips[1][2] << ")";
}

}  // namespace
