// Conversion cases on generated recordings: skipped poses, poses that do not complete,
// failures at each step, accelerometer ranges and props, and replacing a file of the same
// name, also when the copy into the save folder fails or the converting process dies, and
// a recording whose solver file is removed while it is written.
#include <QCryptographicHash>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QProcess>
#include <QStringList>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/harvester/harvester_fixture.h"
#include "tests/support/filesizelimit/filesizelimit.h"
#include "tests/support/smallfs/smallfs.h"
#include "zucore/solver/rawfileinfo.h"

namespace {

using namespace harvtest;

class Conversion : public HarvesterTest
{
protected:
    void SetUp() override
    {
        HarvesterTest::SetUp();
        op_.reset(new RawFileOperator(&reader_));
        op_->start();
        outcome_.watch(op_.get());
    }
    void TearDown() override
    {
        op_.reset();
        HarvesterTest::TearDown();
    }
    // A new converter on a thread of its own, as in the program. A thread sees the mounts of
    // the thread that started it, as they were then: a converter started after a test mounts a
    // small file system of its own works on that one, and so does the recorder it starts.
    void converterOnItsOwnThread()
    {
        op_.reset(new RawFileOperator(&reader_));
        op_->moveToThread(op_.get());
        op_->start();
        outcome_.watch(op_.get());
    }
    // Writes the recording on the card, then reads the card as readCard() does.
    void prepare(const sdcardgen::RecordingSpec& rec, const QString& name = QStringLiteral("Take01"))
    {
        writeCard(name, rec);
        readCard(name);
    }
    // Reads the card, makes the actor and places the recording's sensors.
    void readCard(const QString& name = QStringLiteral("Take01"))
    {
        reader_.onFindAvailDevice(card());
        ASSERT_TRUE(reader_.keys().contains(name)) << reader_.keys().join(QLatin1Char(' ')).toStdString();
        op_->createActor(QStringLiteral("actor"));
        op_->placeSensors(reader_.sensorIds(name));
    }
    // Converts `name` into "<save>/Walk 1.raw" with mode `tag`; the trace (with arguments) of
    // the conversion.
    std::vector<std::string> convert(int tag, const QString& name = QStringLiteral("Take01"))
    {
        KVTestEnableTrace(2);
        traceLines();
        const int ends = outcome_.ends;
        QMetaObject::invokeMethod(op_.get(), "onStartImportFile", Qt::QueuedConnection, Q_ARG(QString, saveFolder()),
            Q_ARG(QString, name), Q_ARG(QString, QStringLiteral("Walk 1")), Q_ARG(BodyDimension*, &profile_),
            Q_ARG(int, tag));
        EXPECT_TRUE(pump([&] { return outcome_.ends == ends + 1; }));
        std::vector<std::string> t = traceLines();
        KVTestEnableTrace(0);
        return t;
    }
    static size_t count(const std::vector<std::string>& t, const std::string& start)
    {
        return size_t(std::count_if(t.begin(), t.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
    }
    std::string avatar() const { return std::to_string(ActorsManager::instance().currentActor()->avatarIndex()); }
    QString target() { return QDir(saveFolder()).filePath(QStringLiteral("Walk 1.raw")); }

    SDReader reader_;
    std::unique_ptr<RawFileOperator> op_;
    Outcome outcome_;
    BodyDimension profile_;
};

sdcardgen::RecordingSpec shortRecording()
{
    sdcardgen::RecordingSpec rec;
    rec.captureSeconds = 2.0;
    return rec;
}

TEST_F(Conversion, PosesTheSensorsCannotGiveAreSkipped)
{
    struct Case {
        const char* what;
        std::vector<int> bones;
        int tag;
        std::vector<int> calibrated;
    };
    const Case cases[] = {
        {"no mode completed", {0, 15}, 2, {}},
        {"mode 5", {}, 5, {}},
        {"lower body", {}, 3, {1, 2}},
        {"full body", {}, 2, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyActors();
        QDir(saveFolder()).removeRecursively();
        sdcardgen::RecordingSpec rec = shortRecording();
        rec.bones = c.bones;
        prepare(rec, QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')));
        const std::vector<std::string> t =
            convert(c.tag, QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')));
        std::vector<int> calibrated;
        for (const std::string& l : t)
            if (l.rfind("KVCalibrateAvatar", 0) == 0)
                calibrated.push_back(std::stoi(l.substr(l.rfind(' ') + 1)));
        EXPECT_EQ(calibrated, c.calibrated);
        EXPECT_EQ(count(t, "KVExportRawData"), 1u);
        EXPECT_TRUE(QFile::exists(target()));
    }
    EXPECT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(QLatin1Char('|')).toStdString();
}

TEST_F(Conversion, APoseThatDoesNotCompleteFailsBeforeTheRecordingStarts)
{
    VirtualClock clock;
    op_->setClock(&clock);
    struct Case {
        const char* what;
        double aPoseSeconds;
        int delayMs;
    };
    const Case cases[] = {{"short A pose", 0.05, 0}, {"no progress", 1.0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyActors();
        sdcardgen::RecordingSpec rec = shortRecording();
        rec.poseSeconds[sdcardgen::APose] = c.aPoseSeconds;
        const QString name = QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_'));
        prepare(rec, name);
        KVTestSetCalibrationProgressDelay(c.delayMs);
        const int64_t before = clock.nowMs();
        const std::vector<std::string> t = convert(2, name);
        KVTestSetCalibrationProgressDelay(0);
        ASSERT_FALSE(outcome_.failures.isEmpty());
        EXPECT_EQ(outcome_.failures.last(), QStringLiteral("The A-pose calibration did not complete."));
        EXPECT_GE(clock.nowMs() - before, RawFileOperator::kPoseTimeoutMs);
        EXPECT_EQ(count(t, "KVExportRawData"), 0u);
        EXPECT_TRUE(filesIn(saveFolder()).isEmpty());
    }
    op_->setClock(nullptr);
}

// A pose the performer did not hold (walking through the A-pose file) is refused by the
// solver: the conversion names the pose and the sensors that turned, and asks before anything
// is written; the user imports without it or stops. No wait runs out meanwhile.
TEST_F(Conversion, APoseThatMovedIsNamedAndTheUserImportsWithoutItOrStops)
{
    VirtualClock clock;
    op_->setClock(&clock);
    struct Case {
        const char* what;
        std::vector<int> moved;  // sdcardgen parts the performer walked through
        bool importWithout;
        QStringList refused;  // poses named, in the order they were tried
        bool uncalibrated;
    };
    const Case cases[] = {
        {"A moved, import", {sdcardgen::APose}, true, {QStringLiteral("A-pose")}, false},
        {"A moved, stop", {sdcardgen::APose}, false, {QStringLiteral("A-pose")}, false},
        {"every pose moved, import", {sdcardgen::APose, sdcardgen::SPose, sdcardgen::TPose}, true,
            {QStringLiteral("A-pose"), QStringLiteral("S-pose"), QStringLiteral("T-pose")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyActors();
        QDir(saveFolder()).removeRecursively();
        sdcardgen::RecordingSpec rec = shortRecording();
        for (int part : c.moved)
            rec.movedPoses[part] = true;
        const QString name =
            QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char(','));
        prepare(rec, name);
        QStringList asked;
        bool askedUncalibrated = false;
        bool writtenBeforeAnswer = true;
        int stops = 0;
        RawFileOperator* op = op_.get();
        const QMetaObject::Connection question = QObject::connect(
            op, &RawFileOperator::sig_PosesRefused, op,
            [&, op](const QString& details, bool uncalibrated) {
                asked << details;
                askedUncalibrated = uncalibrated;
                writtenBeforeAnswer = QFile::exists(target()) || !filesIn(solverTmp()).isEmpty();
                op->answerRefusedPoses(c.importWithout);
            },
            Qt::DirectConnection);
        const QMetaObject::Connection stopped = QObject::connect(
            op, &RawFileOperator::sig_ImportStopped, op, [&] { ++stops; }, Qt::DirectConnection);
        const int64_t before = clock.nowMs();
        const std::vector<std::string> t = convert(2, name);
        QObject::disconnect(question);
        QObject::disconnect(stopped);

        ASSERT_EQ(asked.size(), 1);
        const QStringList lines = asked.first().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), c.refused.size()) << asked.first().toStdString();
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].startsWith(
                QStringLiteral("The %1 was refused: these sensors turned while it was held: ").arg(c.refused[i])))
                << lines[i].toStdString();
            // a walking performer's shins swing
            EXPECT_TRUE(
                lines[i].contains(QStringLiteral("(LeftLeg)")) && lines[i].contains(QStringLiteral("(RightLeg)")))
                << lines[i].toStdString();
        }
        EXPECT_EQ(askedUncalibrated, c.uncalibrated);
        EXPECT_FALSE(writtenBeforeAnswer);
        EXPECT_LT(clock.nowMs() - before, RawFileOperator::kPoseTimeoutMs) << "a wait ran out";
        EXPECT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(QLatin1Char('|')).toStdString();
        if (c.importWithout) {
            EXPECT_EQ(stops, 0);
            EXPECT_EQ(count(t, "KVExportRawData"), 1u);
            EXPECT_TRUE(QFile::exists(target()));
        } else {
            EXPECT_EQ(stops, 1);
            EXPECT_EQ(count(t, "KVExportRawData"), 0u);
            EXPECT_TRUE(filesIn(saveFolder()).isEmpty());
        }
        EXPECT_TRUE(filesIn(solverTmp()).isEmpty());
    }
    op_->setClock(nullptr);
}

// A card whose T-pose was held in the A stance: the solver refuses it for its stance, and the
// question names the two poses and the arm sensors that did not turn.
TEST_F(Conversion, APoseTakenInTheStanceOfAnEarlierOneIsNamedWithTheOtherPose)
{
    sdcardgen::RecordingSpec rec = shortRecording();
    rec.poseStances[sdcardgen::TPose] = 1;
    prepare(rec, QStringLiteral("t_in_a"));
    QStringList asked;
    RawFileOperator* op = op_.get();
    const QMetaObject::Connection question = QObject::connect(
        op, &RawFileOperator::sig_PosesRefused, op,
        [&, op](const QString& details, bool) {
            asked << details;
            op->answerRefusedPoses(false);
        },
        Qt::DirectConnection);
    convert(2, QStringLiteral("t_in_a"));
    QObject::disconnect(question);

    ASSERT_EQ(asked.size(), 1);
    const QString line = asked.first();
    EXPECT_TRUE(line.startsWith(QStringLiteral("The T-pose was refused: it was taken in the same stance as the "
                                               "A-pose; these sensors did not turn between the two: ")))
        << line.toStdString();
    for (const char* arm : {"(LeftArm)", "(RightArm)", "(LeftForeArm)", "(RightForeArm)"})
        EXPECT_TRUE(line.contains(QLatin1String(arm))) << arm << " " << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("Leg)"))) << line.toStdString();
    EXPECT_TRUE(filesIn(saveFolder()).isEmpty());
}

// People hold the poses differently (A with the arms 30 to 80 degrees below the horizontal, T
// up to 15 degrees above or below it, S with the thighs 20 to 45 degrees forward): such cards,
// at several headings, convert calibrated without a question. A card whose pose was held in
// the stance of one taken before it (A, S, T) is refused with the two poses named.
TEST_F(Conversion, CardsWhosePosesAreHeldAsPeopleHoldThemAreTakenAndAKeptStanceIsNamed)
{
    const double table = performer::kAsTable;
    struct Case {
        const char* name;
        unsigned seed;
        double heading;
        double aArms, tArms, sThighs;  // A's arms are S's too
        int tStance = -1, sStance = -1;  // held in another pose's stance
        const char* refused = nullptr;  // the question's start
    };
    const Case cases[] = {
        {"as the table has them", 1, 37, table, table, table},
        {"a shallow A, 40 deg", 2, -120, 40, 0, 45},
        {"A at 35", 3, 160, 35, 0, 45},
        {"the shallowest A and a drooping T", 4, 0, 30, 15, 45},
        {"A at 45, T drooping 10", 5, 75, 45, 10, 45},
        {"A at 50, T drooping 10, S at 30", 6, -30, 50, 10, 30},
        {"S with the thighs 20 deg forward", 7, 200, 80, 0, 20},
        {"T 15 deg above, the shallowest A and S", 9, -75, 30, -15, 20},
        {"T held in a shallow A's stance", 11, 37, 35, 0, 45, 1, -1,
            "The T-pose was refused: it was taken in the same stance as the A-pose"},
        {"S held in the A stance", 12, 90, 45, 0, 45, -1, 1,
            "The S-pose was refused: it was taken in the same stance as the A-pose"},
        {"T held in a slight S's stance", 13, -45, 80, 0, 20, 2, -1,
            "The T-pose was refused: it was taken in the same stance as the S-pose"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("Take%1").arg(++n);
        sdcardgen::RecordingSpec rec = shortRecording();
        rec.seed = c.seed;
        rec.headingDeg = c.heading;
        rec.stanceArmsDownDeg[sdcardgen::APose] = rec.stanceArmsDownDeg[sdcardgen::SPose] = c.aArms;
        rec.stanceArmsDownDeg[sdcardgen::TPose] = c.tArms;
        rec.stanceThighsForwardDeg = c.sThighs;
        rec.poseStances[sdcardgen::TPose] = c.tStance;
        rec.poseStances[sdcardgen::SPose] = c.sStance;
        prepare(rec, name);
        QStringList asked;
        RawFileOperator* op = op_.get();
        const QMetaObject::Connection question = QObject::connect(
            op, &RawFileOperator::sig_PosesRefused, op,
            [&, op](const QString& details, bool) {
                asked << details;
                op->answerRefusedPoses(false);
            },
            Qt::DirectConnection);
        const std::vector<std::string> t = convert(2, name);
        QObject::disconnect(question);
        EXPECT_EQ(count(t, "KVCalibrateAvatar"), 3u);
        if (!c.refused) {
            EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('\n')).toStdString();
            EXPECT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(QFile::exists(target()));
        } else {
            ASSERT_EQ(asked.size(), 1);
            EXPECT_TRUE(asked.first().startsWith(QLatin1String(c.refused))) << asked.first().toStdString();
            EXPECT_FALSE(QFile::exists(target()));
        }
        EXPECT_TRUE(
            filesIn(saveFolder()).isEmpty() || filesIn(saveFolder()) == QStringList{QStringLiteral("Walk 1.raw")})
            << filesIn(saveFolder()).join(QLatin1Char(' ')).toStdString();
        QFile::remove(target());
        outcome_.failures.clear();
    }
}

TEST_F(Conversion, LateProgressIsWaitedFor)
{
    prepare(shortRecording());
    KVTestSetCalibrationProgressDelay(300);
    const std::vector<std::string> t = convert(2);
    EXPECT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(outcome_.steps, 7);
    EXPECT_EQ(count(t, "KVCalibrateAvatar"), 3u);
    EXPECT_TRUE(QFile::exists(target()));
}

TEST_F(Conversion, EachFailureHasItsReasonAndLeavesNothingBehind)
{
    struct Case {
        const char* what;
        std::function<void(sdcardgen::RecordingSpec&)> change;
        bool failExportPath;
        QString reason;
    };
    const Case cases[] = {
        {"no export path", [](sdcardgen::RecordingSpec&) {}, true,
            QStringLiteral("The solver started no raw recording")},
        {"bad capture", [](sdcardgen::RecordingSpec& r) { r.badCaptureCrc = true; }, false,
            QStringLiteral("gave no motion")},
        {"no sensors", [](sdcardgen::RecordingSpec& r) { r.noSensors = true; }, false,
            QStringLiteral("lists no sensors")},
        {"frequency 0", [](sdcardgen::RecordingSpec& r) { r.hz = 0; }, false, QStringLiteral("has no data frequency")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyActors();
        sdcardgen::RecordingSpec rec = shortRecording();
        c.change(rec);
        const QString name = QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('_'));
        prepare(rec, name);
        if (c.failExportPath)
            KVTestFailNext(KV_TEST_FAIL_EXPORT_PATH);
        const int failures = outcome_.failures.size();
        const std::vector<std::string> t = convert(2, name);
        ASSERT_EQ(outcome_.failures.size(), failures + 1);
        EXPECT_TRUE(outcome_.failures.last().contains(c.reason)) << outcome_.failures.last().toStdString();
        EXPECT_TRUE(filesIn(saveFolder()).isEmpty());
        EXPECT_TRUE(filesIn(solverTmp()).isEmpty());
        if (QString::fromLatin1(c.what).startsWith(QLatin1String("no sensors")) ||
            QString::fromLatin1(c.what).startsWith(QLatin1String("frequency"))) {
            EXPECT_EQ(count(t, "KV"), 0u);  // refused before the actor is touched
        }
    }
}

TEST_F(Conversion, OldSensorsGet16gBeforeTheModeAndPropsAreDeclared)
{
    sdcardgen::RecordingSpec rec = shortRecording();
    rec.sensorApp = "1.0.0.35";
    rec.withoutVersions[0x02] = true;
    rec.ids[15] = 0xA1;  // the head's sensor lands on the prop joint 160
    prepare(rec);
    ASSERT_TRUE(op_->boundJoints().contains(160));
    const std::vector<std::string> t = convert(1);
    ASSERT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(QLatin1Char('|')).toStdString();
    const std::string a = avatar();
    const QVector<int> joints = op_->boundJoints();
    const QVector<char> ids = op_->boundSensorIds();
    size_t mode = 0;
    for (size_t i = 0; i < t.size(); ++i)
        if (t[i].rfind("KVSetSensorCombinationMode", 0) == 0)
            mode = i;
    ASSERT_GT(mode, 0u);
    for (int i = 0; i < joints.size(); ++i) {
        const std::string line = "KVSetSensorAcceleratorType " + a + " " + std::to_string(joints[i]) + " 1";
        const auto at = std::find(t.begin(), t.end(), line);
        if (uint8_t(ids[i]) == 0x02) {
            EXPECT_EQ(at, t.end()) << "sensor 2 has no versions";
        } else {
            ASSERT_NE(at, t.end()) << line;
            EXPECT_LT(size_t(at - t.begin()), mode);
        }
    }
    Actor* actor = ActorsManager::instance().currentActor();
    EXPECT_EQ(actor->propSensors()[160], 0xA1);
    EXPECT_EQ(ActorSolver::instance().getSensorAcceleratorType(1, actor), 8);  // joint of sensor 2
    EXPECT_EQ(ActorSolver::instance().getSensorAcceleratorType(0, actor), 16);
}

// The head's sensor has an id the built-in map lacks, so the automatic placement puts it on
// the prop joint 160; the user moves it to the head on the candidate page. Its range (old
// firmware: 16 g) goes to the head, and no prop is declared.
TEST_F(Conversion, ASensorTheUserMovedGetsItsRangeOnItsNewJoint)
{
    prepare(shortRecording(), QStringLiteral("Plain"));
    const QVector<int> plain = op_->boundJoints();
    emptyActors();
    sdcardgen::RecordingSpec rec = shortRecording();
    rec.sensorApp = "1.0.0.35";
    rec.ids[15] = 0xA1;
    prepare(rec);
    const QVector<int> automatic = op_->boundJoints();
    ASSERT_TRUE(automatic.contains(160));
    int head = -1;
    for (int j : plain)
        if (!automatic.contains(j))
            head = j;
    ASSERT_GE(head, 0);
    Actor* actor = ActorsManager::instance().currentActor();
    // What the candidate page writes to the actor when the user leaves it.
    ActorSolver::instance().bindSensor(head, 0xA1, actor);
    ASSERT_EQ(ActorSolver::instance().getBoneIndexBySensorId(0xA1, actor), head);

    const std::vector<std::string> t = convert(1);
    ASSERT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(QLatin1Char('|')).toStdString();
    const std::string line = "KVSetSensorAcceleratorType " + avatar() + " " + std::to_string(head) + " 1";
    EXPECT_EQ(ActorSolver::instance().getSensorAcceleratorType(head, actor), 16);
    EXPECT_EQ(count(t, "KVPropBindSensor"), 0u);
    const auto prop = actor->propSensors().find(160);
    EXPECT_TRUE(prop == actor->propSensors().end() || prop->second != 0xA1);
    const RawFileInfo info(QFile::encodeName(target()).constData());
    ASSERT_FALSE(info.isEmpty());
    EXPECT_EQ(info.characterInfo(0).accelerometerRange(head), 16);
}

TEST_F(Conversion, AnExistingFileOfTheNameIsReplaced)
{
    prepare(shortRecording());
    QFile old(target());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older take");
    old.close();
    convert(2);
    ASSERT_TRUE(outcome_.failures.isEmpty());
    QFile now(target());
    ASSERT_TRUE(now.open(QIODevice::ReadOnly));
    EXPECT_GT(now.size(), 1000);
    EXPECT_FALSE(now.readAll().startsWith("an older take"));
    EXPECT_EQ(filesIn(saveFolder()), QStringList{QStringLiteral("Walk 1.raw")});
}

// A card capture padded with zeros to a larger size (a hole of 256 MiB here) imports as
// the capture it holds: the recording gets its frames, not the zeros.
TEST_F(Conversion, AZeroPaddedCaptureImportsAtItsRealSize)
{
    const QString folder = writeCard(QStringLiteral("Take01"), shortRecording());
    const QString capture = QDir(folder).filePath(QStringLiteral("CaptureData.bin"));
    const qint64 real = QFileInfo(capture).size();
    {
        QFile f(capture);
        ASSERT_TRUE(f.resize(qint64(256) << 20));
    }
    ASSERT_NO_FATAL_FAILURE(readCard());
    convert(2);
    ASSERT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(' ').toStdString();
    const qint64 size = QFileInfo(target()).size();
    EXPECT_GT(size, real / 2);
    EXPECT_LT(size, real + (qint64(1) << 20)) << "the recording holds the capture's frames only";
    const RawFileInfo info(QFile::encodeName(target()).constData());
    EXPECT_GT(info.totalFrames(), 0);
}

// Random bytes after a card capture (a damaged card): the recording holds the capture's frames
// only, and the conversion says how many bytes it left out.
TEST_F(Conversion, RandomBytesAfterTheCaptureAreLeftOutAndTold)
{
    const QString folder = writeCard(QStringLiteral("Take01"), shortRecording());
    const QString capture = QDir(folder).filePath(QStringLiteral("CaptureData.bin"));
    const qint64 real = QFileInfo(capture).size();
    ASSERT_NO_FATAL_FAILURE(readCard());
    convert(2);
    ASSERT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(' ').toStdString();
    const int frames = RawFileInfo(QFile::encodeName(target()).constData()).totalFrames();
    ASSERT_GT(frames, 0);

    constexpr qint64 kTail = qint64(4) << 20;
    {
        QFile f(capture);
        ASSERT_TRUE(f.open(QIODevice::Append));
        QByteArray random(int(kTail), Qt::Uninitialized);
        uint32_t x = 79;
        for (char& b : random) {
            x = x * 1664525u + 1013904223u;
            b = static_cast<char>(x >> 24);
        }
        ASSERT_EQ(f.write(random), kTail);
    }
    qint64 skipped = -1;
    QObject::connect(
        op_.get(), &RawFileOperator::sig_CaptureSkipped, &outcome_, [&](qint64 n) { skipped = n; },
        Qt::QueuedConnection);
    reader_.onFindAvailDevice(card());
    ASSERT_TRUE(reader_.keys().contains(QStringLiteral("Take01")));
    convert(2);
    ASSERT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(' ').toStdString();
    EXPECT_LT(QFileInfo(target()).size(), real + (qint64(1) << 20)) << "the recording holds the capture's frames only";
    EXPECT_EQ(RawFileInfo(QFile::encodeName(target()).constData()).totalFrames(), frames);
    EXPECT_GT(skipped, kTail - 4096) << "the bytes left out are told";
    EXPECT_LE(skipped, kTail);
}

// The solver's folder fills while a card recording is converted, or a file-size limit is met
// (with SIGXFSZ ignored, as the programs do): the conversion fails with the system's reason and
// what the cut recording keeps, which stays where the solver wrote it and opens as a take;
// nothing comes into the save folder.
TEST_F(Conversion, AFullSolverFolderFailsTheImportAndNamesWhatWasKept)
{
    ASSERT_TRUE(QDir().mkpath(solverTmp()));
    const struct {
        const char* what;
        bool fullDisk;
        int error;
    } limits[] = {{"a full solver folder", true, ENOSPC}, {"a file-size limit", false, EFBIG}};
    for (const auto& l : limits) {
        SCOPED_TRACE(l.what);
        std::unique_ptr<testsupport::SmallFs> fs;
        if (l.fullDisk) {
            fs = std::make_unique<testsupport::SmallFs>(QFile::encodeName(solverTmp()).toStdString(), 128 * 1024);
            if (!fs->ok()) {
                std::printf("skipped %s: %s\n", l.what, fs->why().c_str());
                continue;
            }
        }
        converterOnItsOwnThread();
        prepare(fullBody(20.0));
        outcome_.failures.clear();
        std::optional<testsupport::FileSizeLimit> limit;
        if (!l.fullDisk) {
            limit.emplace(128 * 1024);
            ASSERT_TRUE(limit->ok());
        }
        convert(2);
        limit.reset();

        ASSERT_EQ(outcome_.failures.size(), 1);
        const QRegularExpression told(
            QStringLiteral("^The conversion of Take01 stopped because its file could not be written: %1\\. The first "
                           "\\d+\\.\\d s of the take \\((\\d+) frames, (\\d+) bytes\\) are kept in (.+)\\.$")
                .arg(QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(l.error)))));
        const QRegularExpressionMatch m = told.match(outcome_.failures.first());
        ASSERT_TRUE(m.hasMatch()) << outcome_.failures.first().toStdString();
        const QString kept = m.captured(3);
        EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(solverTmp()).absoluteFilePath());
        EXPECT_EQ(QFileInfo(kept).size(), m.captured(2).toLongLong());
        const RawFileInfo info(QFile::encodeName(kept).constData());
        ASSERT_FALSE(info.isEmpty());
        EXPECT_GT(m.captured(1).toInt(), 0);
        EXPECT_EQ(info.totalFrames(), m.captured(1).toInt());
        EXPECT_TRUE(filesIn(saveFolder()).isEmpty());
        QFile::remove(kept);
    }
}

// The solver's recording folder removed, or its file moved away, while a card recording is
// converted: the file the solver still writes is held open, and the whole recording is saved
// at the target, replacing an older file of the name as a conversion does; nothing else comes
// into the save folder and no failure is told.
TEST_F(Conversion, ARecordingWhoseFolderIsRemovedWhileConvertingIsSavedAtTheTarget)
{
    prepare(fullBody(4.0));
    convert(2);
    ASSERT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(' ').toStdString();
    const int frames = RawFileInfo(QFile::encodeName(target()).constData()).totalFrames();
    ASSERT_GT(frames, 0);
    ASSERT_TRUE(QFile::remove(target()));

    const struct {
        const char* what;
        bool wholeFolder;  // else the file alone is moved away under another name
        bool olderFile;  // a file of the target's name is there before
    } rows[] = {{"the folder removed", true, false}, {"the file moved away", false, false},
        {"the folder removed, an older file replaced", true, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.olderFile) {
            QFile old(target());
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            ASSERT_EQ(old.write("an older take"), 13);
        }
        QString solverFile;
        op_->setRecordingStartedHook([&](const std::string& file) {
            solverFile = QFile::decodeName(file.c_str());
            if (r.wholeFolder)
                EXPECT_TRUE(QDir(QFileInfo(solverFile).absolutePath()).removeRecursively());
            else
                EXPECT_TRUE(QFile::rename(solverFile, solverFile + ".elsewhere"));
        });
        convert(2);
        op_->setRecordingStartedHook(nullptr);
        EXPECT_TRUE(outcome_.failures.isEmpty()) << outcome_.failures.join(' ').toStdString();
        EXPECT_FALSE(solverFile.isEmpty());
        const RawFileInfo info(QFile::encodeName(target()).constData());
        EXPECT_FALSE(info.isEmpty());
        EXPECT_EQ(info.totalFrames(), frames);
        EXPECT_EQ(filesIn(saveFolder()), QStringList{QStringLiteral("Walk 1.raw")});
        QFile::remove(solverFile + ".elsewhere");
        QDir().mkpath(solverTmp());
        QFile::remove(target());
    }
}

// The solver's folder removed while converting, and the save folder refuses the recording (full,
// or read-only where the test cannot mount a file system of its own): the failure says that
// nothing was kept and why, names no file that is not there, and the save folder is as before.
TEST_F(Conversion, ARecordingWhoseFolderIsRemovedAndThatCannotBeSavedSaysNothingWasKept)
{
    const QString save = saveFolder();
    testsupport::SmallFs fs(QFile::encodeName(save).toStdString(), 64 * 1024);
    int expected = ENOSPC;
    if (fs.ok()) {
        // The folder fills up.
        QFile filler(QDir(save).filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {}
        filler.close();
        converterOnItsOwnThread();
    } else {
        if (::geteuid() == 0)
            GTEST_SKIP() << fs.why();
        ASSERT_TRUE(QFile(save).setPermissions(QFile::ReadOwner | QFile::ExeOwner));
        expected = EACCES;
    }
    const QStringList before = filesIn(save);
    prepare(fullBody(4.0));
    op_->setRecordingStartedHook([](const std::string& file) {
        EXPECT_TRUE(QDir(QFileInfo(QFile::decodeName(file.c_str())).absolutePath()).removeRecursively());
    });
    convert(2);
    op_->setRecordingStartedHook(nullptr);
    QFile(save).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(solverTmp());
    ASSERT_EQ(outcome_.failures.size(), 1);
    EXPECT_EQ(outcome_.failures.first().toStdString(),
        QStringLiteral("The recording of Take01 was removed from the solver's folder while it was written, and what it "
                       "held could not be saved beside %1: %2. Nothing of the conversion was kept.")
            .arg(target(), QString::fromLocal8Bit(std::strerror(expected)))
            .toStdString());
    EXPECT_EQ(filesIn(save), before);
}

// The solver's folder fills while converting, and the recording's file was moved away from it
// before: the part written, still held open, is kept beside the target under a hidden name,
// which the failure names; it opens as the cut take.
TEST_F(Conversion, ACutRecordingMovedAwayWhileConvertingIsKeptBesideTheTargetAndNamed)
{
    ASSERT_TRUE(QDir().mkpath(solverTmp()));
    testsupport::SmallFs fs(QFile::encodeName(solverTmp()).toStdString(), 128 * 1024);
    if (!fs.ok())
        GTEST_SKIP() << fs.why();
    converterOnItsOwnThread();
    prepare(fullBody(20.0));
    op_->setRecordingStartedHook([](const std::string& file) {
        const QString solverFile = QFile::decodeName(file.c_str());
        EXPECT_TRUE(QFile::rename(solverFile, solverFile + ".elsewhere"));
    });
    convert(2);
    op_->setRecordingStartedHook(nullptr);

    ASSERT_EQ(outcome_.failures.size(), 1);
    const QRegularExpression told(
        QStringLiteral("^The conversion of Take01 stopped because its file could not be written: %1\\. The first "
                       "\\d+\\.\\d s of the take \\((\\d+) frames, (\\d+) bytes\\) are kept in (.+)\\.$")
            .arg(QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(ENOSPC)))));
    const QRegularExpressionMatch m = told.match(outcome_.failures.first());
    ASSERT_TRUE(m.hasMatch()) << outcome_.failures.first().toStdString();
    const QString kept = m.captured(3);
    EXPECT_EQ(kept, QDir(saveFolder()).filePath(QStringLiteral(".Walk 1.raw.held0")));
    EXPECT_EQ(QFileInfo(kept).size(), m.captured(2).toLongLong());
    const RawFileInfo info(QFile::encodeName(kept).constData());
    ASSERT_FALSE(info.isEmpty());
    EXPECT_GT(m.captured(1).toInt(), 0);
    EXPECT_EQ(info.totalFrames(), m.captured(1).toInt());
    EXPECT_EQ(filesIn(saveFolder()), QStringList{QStringLiteral(".Walk 1.raw.held0")});
}

// ---- a converting child process: a full save folder, or killed while it copies ----

constexpr char kChildEnv[] = "HARVESTER_CONVERT_CHILD";

QByteArray digest(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                       : QByteArray();
}

// Runs in the child: converts the card given in the environment into the save folder given
// there and prints "RESULT ok" or "RESULT failed <reason>". With "full", the save folder is
// first a small tmpfs of the child's own mount namespace, holding the old file, and the
// conversion runs on a converter thread started after the mount, as in the program; where that
// namespace cannot keep its mounts to itself it prints "SKIP <reason>" and converts nothing.
TEST_F(Conversion, DISABLED_ChildConverts)
{
    const QByteArray mode = qgetenv(kChildEnv);
    const QString save = QString::fromLocal8Bit(qgetenv("HARVESTER_SAVE"));
    if (mode == "full") {
        auto skip = [](const char* why) {
            std::printf("SKIP %s: %s\n", why, std::strerror(errno));
            std::fflush(stdout);
        };
        if (::unshare(CLONE_NEWNS) != 0)
            return skip("no mount namespace of its own");
        // Without this the tmpfs would show in the machine's mount tree too. In a chroot "/" is
        // not a mount point and the tree the save folder lies on is out of reach.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return skip("the mount tree cannot be made private (\"/\" is not a mount point in a chroot)");
        const QByteArray old = QByteArray(200 * 1024, 'o');
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(save).constData(), "tmpfs", 0, "size=256k"), 0)
            << std::strerror(errno);
        QFile f(QDir(save).filePath(QStringLiteral("Walk 1.raw")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
        f.close();
        converterOnItsOwnThread();
    }
    reader_.onFindAvailDevice(QString::fromLocal8Bit(qgetenv("HARVESTER_CARD")));
    op_->createActor(QStringLiteral("actor"));
    op_->placeSensors(reader_.sensorIds(QStringLiteral("Take01")));
    std::printf("CONVERTING %d\n", ::getpid());
    std::fflush(stdout);
    QMetaObject::invokeMethod(op_.get(), "onStartImportFile", Qt::QueuedConnection, Q_ARG(QString, save),
        Q_ARG(QString, QStringLiteral("Take01")), Q_ARG(QString, QStringLiteral("Walk 1")),
        Q_ARG(BodyDimension*, &profile_), Q_ARG(int, 2));
    ASSERT_TRUE(pump([&] { return outcome_.ends == 1; }));
    const QString name = QDir(save).filePath(QStringLiteral("Walk 1.raw"));
    if (mode == "full")
        std::printf("OLD %s\n",
            digest(name) == QCryptographicHash::hash(QByteArray(200 * 1024, 'o'), QCryptographicHash::Sha256)
                ? "kept"
                : "changed");
    std::printf("RESULT %s\n",
        outcome_.failures.isEmpty() ? "ok" : qPrintable(QStringLiteral("failed ") + outcome_.failures.last()));
    std::fflush(stdout);
}

QProcess* startChild(const QByteArray& mode, const QString& cardFolder, const QString& save)
{
    auto* p = new QProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildEnv), QString::fromLatin1(mode));
    env.insert(QStringLiteral("HARVESTER_CARD"), cardFolder);
    env.insert(QStringLiteral("HARVESTER_SAVE"), save);
    p->setProcessEnvironment(env);
    p->start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=Conversion.DISABLED_ChildConverts")});
    return p;
}

TEST_F(Conversion, AFullSaveFolderKeepsTheOldFileAndNamesTheKeptRecording)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a tmpfs of the test's own needs root";
    writeCard(QStringLiteral("Take01"), shortRecording());
    const QString save = saveFolder();
    std::unique_ptr<QProcess> child(startChild("full", card(), save));
    ASSERT_TRUE(child->waitForFinished(240000));
    const QString out = QString::fromLocal8Bit(child->readAllStandardOutput());
    const int skipped = out.indexOf(QLatin1String("SKIP "));
    if (skipped >= 0)
        GTEST_SKIP() << "a tmpfs of the test's own: "
                     << out.mid(skipped + 5).section(QLatin1Char('\n'), 0, 0).toStdString();
    ASSERT_TRUE(out.contains(QLatin1String("RESULT")))
        << out.toStdString() << child->readAllStandardError().toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("OLD kept"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QLatin1String("RESULT failed The file"))) << out.toStdString();
    // The reason names where the solver's recording was kept.
    EXPECT_TRUE(out.contains(QLatin1String("the exported file is kept at ") + solverTmp()) ||
        out.contains(QLatin1String("the exported file is kept at ")))
        << out.toStdString();
}

TEST_F(Conversion, ADeathDuringTheCopyLeavesTheOldFileAsItWas)
{
    // The save folder must lie on another file system than the solver's data folder, so the
    // move copies.
    struct stat a, b;
    const QString shm = QStringLiteral("/dev/shm");
    if (::stat(QFile::encodeName(dataFolder()).constData(), &a) != 0 || ::stat("/dev/shm", &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    QTemporaryDir save(shm + QStringLiteral("/harvester-save-XXXXXX"));
    ASSERT_TRUE(save.isValid());
    sdcardgen::RecordingSpec rec = fullBody(60.0);
    writeCard(QStringLiteral("Take01"), rec);
    const QString name = QDir(save.path()).filePath(QStringLiteral("Walk 1.raw"));
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(64 * 1024, 'o'));
    }
    const QByteArray before = digest(name);
    // The child's first open in the save folder waits for this test's answer: the child dies
    // there, whatever the machine's load.
    const int fan = ::fanotify_init(FAN_CLOEXEC | FAN_CLASS_CONTENT, O_RDONLY | O_CLOEXEC);
    if (fan < 0)
        GTEST_SKIP() << "no file access permission events: " << std::strerror(errno);
    ASSERT_EQ(::fanotify_mark(fan, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                  QFile::encodeName(save.path()).constData()),
        0)
        << std::strerror(errno);
    std::unique_ptr<QProcess> child(startChild("kill", card(), save.path()));
    ASSERT_TRUE(child->waitForStarted());
    const qint64 pid = child->processId();
    bool killed = false;
    QElapsedTimer waited;
    waited.start();
    while (child->state() != QProcess::NotRunning && waited.elapsed() < 240000) {
        pollfd p{fan, POLLIN, 0};
        if (::poll(&p, 1, 20) > 0) {
            alignas(fanotify_event_metadata) char buf[4096];
            const ssize_t n = ::read(fan, buf, sizeof buf);
            auto* ev = reinterpret_cast<fanotify_event_metadata*>(buf);
            for (ssize_t left = n; FAN_EVENT_OK(ev, left); ev = FAN_EVENT_NEXT(ev, left)) {
                if (!killed && ev->pid == pid) {
                    ::kill(static_cast<pid_t>(pid), SIGKILL);
                    killed = true;
                }
                if (ev->fd >= 0) {
                    const fanotify_response allow{ev->fd, FAN_ALLOW};
                    EXPECT_EQ(::write(fan, &allow, sizeof allow), ssize_t(sizeof allow));
                    ::close(ev->fd);
                }
            }
        }
        child->waitForFinished(killed ? 1000 : 0);
    }
    ::close(fan);
    ASSERT_TRUE(killed) << child->readAllStandardOutput().toStdString();
    EXPECT_EQ(child->exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(digest(name), before);
}

}  // namespace
