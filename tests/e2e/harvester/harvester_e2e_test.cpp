// File > Import... in the running capture program with a card of two recordings (one with
// an ambiguous sensor placement), a second folder of a known name and an incomplete folder;
// Harvester imports both recordings into the work directory and closes.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>

#include "tests/harvester/script_match.h"
#include "tests/support/isolate/ownnetwork.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "tools/sdcardgen/sdcardgen.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawfileinfo.h"

namespace {

using namespace zucore::solver;

// VS_BINARY_DIR has to be a string literal, because it is joined to the path while compiling.
const QString kProgram = QStringLiteral(VS_BINARY_DIR "/bin/VexoSorbel");
// The three letters outside ASCII make this name 25 characters but 28 UTF-8 bytes, so a length
// counted in characters shows up in the trace check further down.
const QString kLongName = QStringLiteral("Größe Ärztin Langname 182");

QByteArray profileXml(const QString& name, double head)
{
    return QStringLiteral("<body name=\"%1\">\n"
                          " <desc name=\"Head\" length=\"%2\"/>\n <desc name=\"Neck\" length=\"9.47\"/>\n"
                          " <desc name=\"Body\" length=\"55.84\"/>\n <desc name=\"Shoulder width\" length=\"32\"/>\n"
                          " <desc name=\"Upper arm\" length=\"26.5\"/>\n <desc name=\"Forearm\" length=\"26\"/>\n"
                          " <desc name=\"Palm\" length=\"17.5\"/>\n <desc name=\"Hip width\" length=\"18.5\"/>\n"
                          " <desc name=\"Upper leg\" length=\"41.87\"/>\n <desc name=\"Lower leg\" length=\"41.87\"/>\n"
                          " <desc name=\"Heel height\" length=\"7.69\"/>\n <desc name=\"Foot length\" length=\"25\"/>\n"
                          "</body>\n")
        .arg(name)
        .arg(head)
        .toUtf8();
}

// A folder below `root` whose path is at least `bytes` long, with letters outside ASCII.
QString longFolder(const QString& root, const QString& stem, int bytes)
{
    // The loop counts UTF-8 bytes, and "Ü" alone takes two. Each round adds ten bytes, so a path
    // of 135 bytes with a goal of 140 ends at 145. A root that is already long enough gets no
    // extra level.
    QString path = QDir(root).filePath(stem + QStringLiteral("-Übung"));
    while (path.toUtf8().size() < bytes)
        path += QStringLiteral("/Aufnahmen");
    QDir().mkpath(path);
    return path;
}

// A file that can't be opened gives an empty list, so polling before the programs have written
// their first line just finds nothing yet.
QStringList traceLines(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                       : QStringList();
}

// The text of each trace line after time stamp and process id.
QStringList texts(const QStringList& lines)
{
    // Takes everything from the third space-separated field to the end and keeps the spaces in it:
    // "12:00:01 4711 harvester exit 0" becomes "harvester exit 0". This holds only while the time
    // stamp itself has no space.
    QStringList out;
    for (const QString& l : lines)
        out << l.section(QLatin1Char(' '), 2);
    return out;
}

// Writes the test script whole and in one step: the programs read it again while they run.
bool writeScript(const QString& path, const QStringList& lines)
{
    // The text goes into a neighbouring file that then replaces the script, so a reader finds
    // either the old or the new script, never half of one. std::rename is used because
    // QFile::rename refuses to overwrite an existing file, and the second script replaces the
    // first.
    const QString next = path + QStringLiteral(".next");
    QFile f(next);
    if (!f.open(QIODevice::WriteOnly) || f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n') < 0)
        return false;
    // Closing flushes the buffer. Renaming before that could show the programs a script with its
    // end missing.
    f.close();
    return std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0;
}

// Waits until Harvester has written its exit line `count` times; a script step that went
// wrong fails at once, a hang after minutes.
bool waitForExits(const QString& trace, const QProcess& vexo, int count)
{
    // The limit is 900000 ms, a quarter of an hour. `count` covers the whole trace, not just the
    // lines since the last call, so the second wait asks for 2.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 900000 && vexo.state() == QProcess::Running) {
        const QStringList now = texts(traceLines(trace));
        // An exit with any code counts here; the caller looks for code 0. Exits are tested before
        // script complaints, so a complaint no longer matters once enough exits are there.
        if (now.filter(QRegularExpression(QStringLiteral("^harvester exit "))).size() >= count)
            return true;
        // A script step that found nothing to act on never comes to an exit.
        if (!now.filter(QRegularExpression(QStringLiteral("^test script (found no|unexpected)"))).isEmpty())
            return false;
        QThread::msleep(200);
    }
    return false;
}

// Everything the program reads or writes is first laid out below one temporary root. The program
// then runs under two scripts in turn, and its trace is split at the first clean exit and checked.
// Only after it has ended does the test start the solver in its own process and replay the two raw
// files against the motion that the card was generated from.
TEST(HarvesterEndToEnd, FileImportConvertsTwoCardRecordingsIntoTheWorkDirectory)
{
    OWN_NETWORK_ADDRESS(host);
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString trace = root.filePath(QStringLiteral("trace.txt"));
    // These folders must agree with the XDG variables set for the process below, or the program
    // would look for its settings and profiles elsewhere.
    for (const char* sub : {"home/.config/Tavrel", "data/Tavrel/Vexo Sorbel/Bodies", "cache", "runtime", "tmp"})
        QDir(root.path()).mkpath(QString::fromLatin1(sub));
    // The XDG rules want the runtime directory open to its owner alone, while mkpath leaves the
    // mode to the umask.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // The card.
    const QString card = longFolder(root.path(), QStringLiteral("Speicherkarte"), 140);
    sdcardgen::RecordingSpec take01;
    take01.captureSeconds = 3;
    take01.script = sdcardgen::Script::WalkTurn;
    // A copy of take01 with another sensor version, two other ids and another seed. Its import is
    // expected to differ in two ways: it goes through the candidate page, and its accelerometer
    // range is 16 instead of 8.
    sdcardgen::RecordingSpec take02 = take01;
    take02.sensorApp = "1.0.0.35";
    take02.ids[1] = 0xA3;
    take02.ids[12] = 0xA4;
    take02.seed = 2;
    sdcardgen::RecordingSpec other = take01;
    other.seed = 3;
    ASSERT_TRUE(sdcardgen::writeRecording(QDir(card).filePath(QStringLiteral("DCIM/100/Take01")), take01, nullptr));
    ASSERT_TRUE(sdcardgen::writeRecording(QDir(card).filePath(QStringLiteral("DCIM/200/Sub/Take02")), take02, nullptr));
    // Same folder name as the first recording but a different seed. It must be listed as Take01_2,
    // not hide the first one or be hidden by it.
    ASSERT_TRUE(sdcardgen::writeRecording(QDir(card).filePath(QStringLiteral("ZBackup/Take01")), other, nullptr));
    ASSERT_TRUE(sdcardgen::writeRecording(QDir(card).filePath(QStringLiteral("Broken/Take03")), other, nullptr));
    // One missing file makes the folder incomplete, so Take03 must not turn up in the list.
    ASSERT_TRUE(QFile::remove(QDir(card).filePath(QStringLiteral("Broken/Take03/SteadyPose.bin"))));

    // Settings, profiles and the work directory.
    const QString work = longFolder(root.path(), QStringLiteral("Arbeitsverzeichnis"), 140);
    {
        // The settings reach the disk when `store` is destroyed at the end of this block, which
        // has to happen before the program starts.
        QSettings store(root.filePath(QStringLiteral("home/.config/Tavrel/Vexo.conf")), QSettings::NativeFormat);
        QUdpSocket probe;
        // Port 0 lets the system pick a free port. The number is saved, and the socket closes with
        // the block so that the program can bind the port itself.
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        store.setValue(QStringLiteral("Settings/General/SorbelHostAddress"), QString::fromStdString(host));
        store.setValue(QStringLiteral("Settings/General/SorbelHostPort"), probe.localPort());
        store.setValue(QStringLiteral("UILayout3/EnableWelcomeShow"), false);
        store.setValue(QStringLiteral("UILayout3/EnableWizardShow"), false);
        // Checked later through the trace: the language file Harvester reports has to end in
        // zh_cn.qm.
        store.setValue(QStringLiteral("UserTrack/Languagecurrentlang"), QStringLiteral("zh_cn"));
        // The path is stored between angle brackets, but Harvester is expected to receive it
        // without them.
        store.setValue(QStringLiteral("UserTrack/RecentWorkDirectory"), QStringLiteral("<%1>").arg(work));
    }
    const QDir bodies(root.filePath(QStringLiteral("data/Tavrel/Vexo Sorbel/Bodies")));
    // The two profiles differ in the head length, so choosing the wrong one shows in the converted
    // file: 0.1594 instead of 0.175.
    for (const auto& p : {qMakePair(QStringLiteral("a.xml"), profileXml(QStringLiteral("Male170"), 15.94)),
             qMakePair(QStringLiteral("b.xml"), profileXml(kLongName, 17.5))}) {
        QFile f(bodies.filePath(p.first));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(p.second);
    }

    // The script of both programs.
    const QString script = root.filePath(QStringLiteral("script.txt"));
    {
        // Tabs separate the fields because the profile name contains spaces. Take01 needs three
        // "next" steps and Take02 four; the extra one passes the candidate page. The directory
        // prompt stands ahead of the Import action it answers.
        QStringList lines = {
            QStringLiteral("vexo\tprompt\tdirectory\ttr:GuideWidget:File Explore\t") + card,
            QStringLiteral("vexo\taction\tFile\ttr:QObject:&Import..."),
            QStringLiteral("harvester\taction\ttick\tTake01"),
            QStringLiteral("harvester\taction\tnext"),
            QStringLiteral("harvester\taction\tprofile\t") + kLongName,
            QStringLiteral("harvester\taction\tnext"),
            QStringLiteral("harvester\taction\tnext"),
            QStringLiteral("harvester\taction\timport"),
            QStringLiteral("harvester\taction\twait"),
            QStringLiteral("harvester\taction\tnextfile"),
            QStringLiteral("harvester\taction\ttick\tTake02"),
            QStringLiteral("harvester\taction\tnext"),
            QStringLiteral("harvester\taction\tprofile\t") + kLongName,
            QStringLiteral("harvester\taction\tnext"),
            QStringLiteral("harvester\taction\tnext"),
            QStringLiteral("harvester\taction\tnext"),
            QStringLiteral("harvester\taction\timport"),
            QStringLiteral("harvester\taction\twait"),
            QStringLiteral("harvester\taction\tclose"),
        };
        ASSERT_TRUE(writeScript(script, lines));
    }

    // Starting from the system environment keeps what the program needs to run, such as its
    // library and display settings. The overrides then move home, configuration, data, cache and
    // temporary files below the root, so the user's own settings are neither read nor changed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/.config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("VEXO_INSTANCE_FOLDER"), root.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("VEXO_TRACE_FILE"), trace);
    env.insert(QStringLiteral("VEXO_TEST_SCRIPT"), script);
    // A value inherited from the calling shell must not reach the program.
    env.remove(QStringLiteral("LocalServerName"));
    QProcess vexo;
    vexo.setProcessEnvironment(env);
    vexo.setWorkingDirectory(root.path());
    // Output goes straight to the test's own console, so there is no pipe that could fill up while
    // the test only watches the trace.
    vexo.setProcessChannelMode(QProcess::ForwardedChannels);
    vexo.start(kProgram, QStringList());
    ASSERT_TRUE(vexo.waitForStarted(60000));
    // The first Harvester imports and closes; then a second File > Import... starts a new one,
    // which closes once it has listed the card.
    ASSERT_TRUE(waitForExits(trace, vexo, 1)) << texts(traceLines(trace)).join(QLatin1Char('\n')).toStdString();
    // This script has no "next" and no "import". Ticking Take01 requires a finished list, and
    // closing follows at once; the check that `later` holds no started import depends on that.
    ASSERT_TRUE(writeScript(script,
        {QStringLiteral("vexo\tprompt\tdirectory\ttr:GuideWidget:File Explore\t") + card,
            QStringLiteral("vexo\tprompt\tdirectory\ttr:GuideWidget:File Explore\t") + card,
            QStringLiteral("vexo\taction\tFile\ttr:QObject:&Import..."),
            QStringLiteral("vexo\taction\tFile\ttr:QObject:&Import..."),
            QStringLiteral("harvester\taction\ttick\tTake01"), QStringLiteral("harvester\taction\tclose")}));
    // Kept in a variable instead of asserted, so that a failed second run still ends the program
    // below. It is checked once the trace has been read.
    const bool second = waitForExits(trace, vexo, 2);
    ::kill(static_cast<pid_t>(vexo.processId()), SIGTERM);
    // The trace is read only after this, so it includes what the program writes while shutting
    // down.
    vexo.waitForFinished(120000);
    const QStringList everything = texts(traceLines(trace));
    const QString all = everything.join(QLatin1Char('\n'));
    // indexOf compares whole lines, so an exit with another code is not taken as the end of the
    // first run. `lines` includes the exit line itself and `later` starts right after it.
    const int firstExit = everything.indexOf(QStringLiteral("harvester exit 0"));
    ASSERT_GE(firstExit, 0) << all.toStdString();
    const QStringList lines = everything.mid(0, firstExit + 1);
    const QStringList later = everything.mid(firstExit + 1);
    EXPECT_TRUE(second) << all.toStdString();
    // The second script names the Import action twice, yet exactly one Harvester may start.
    EXPECT_EQ(later.filter(QStringLiteral("harvester start")).size(), 1) << all.toStdString();
    EXPECT_TRUE(later.contains(QStringLiteral("harvester parent check passed")));
    EXPECT_TRUE(later.contains(QStringLiteral("harvester exit 0")));
    EXPECT_TRUE(later.filter(QStringLiteral("harvester import started")).isEmpty());

    // The conversation and the list.
    EXPECT_TRUE(lines.contains(QStringLiteral("harvester parent check passed")));
    EXPECT_EQ(lines.filter(QStringLiteral("harvester sent LANG QUERY")).size(), 1);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^harvester language .*zh_cn\\.qm$"))).size(), 1)
        << all.toStdString();
    // The whole list is compared, so a missing, repeated or reordered request fails.
    EXPECT_EQ(lines.filter(QStringLiteral("harvester sent request")),
        (QStringList{QStringLiteral("harvester sent request 0"), QStringLiteral("harvester sent request 1"),
            QStringLiteral("harvester sent request 2")}));
    // The size is in UTF-8 bytes and exceeds the number of characters because of the "Ü" in the
    // path. The long profile name is checked the same way, with 28 bytes.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("harvester received TSearchFileDir bytes=%1 [%2]").arg(card.toUtf8().size()).arg(card)));
    EXPECT_TRUE(lines.contains(QStringLiteral("harvester received TBodyDimension bytes=7 [Male170]")));
    EXPECT_TRUE(lines.contains(QStringLiteral("harvester received TBodyDimension bytes=%1 [%2]")
                                   .arg(kLongName.toUtf8().size())
                                   .arg(kLongName)));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("harvester received TSaveFileDir bytes=%1 [%2]").arg(work.toUtf8().size()).arg(work)));
    // Sorted first, because the order in which the folders are found is not part of what is
    // checked. The exact comparison also proves that the incomplete Take03 is absent.
    QStringList listed = lines.filter(QStringLiteral("harvester listed "));
    listed.sort();
    EXPECT_EQ(listed,
        (QStringList{QStringLiteral("harvester listed Take01"), QStringLiteral("harvester listed Take01_2"),
            QStringLiteral("harvester listed Take02")}));
    // Full body is preselected for both; only the ambiguous placement shows the candidate page.
    EXPECT_EQ(lines.filter(QStringLiteral("harvester import started")),
        (QStringList{QStringLiteral("harvester import started Take01 as Take01 mode 2"),
            QStringLiteral("harvester import started Take02 as Take02 mode 2")}));
    // The anchored pattern keeps a line such as "page 20" from matching. One hit over both imports
    // means that Take01 skipped the page.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^harvester page 2$"))).size(), 1)
        << "the candidate page follows the ambiguous placement";
    EXPECT_TRUE(lines.filter(QStringLiteral("test script unexpected")).isEmpty()) << all.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("harvester import ended ok")).size(), 2) << all.toStdString();

    // The work directory, and nothing left in Harvester's solver folder.
    EXPECT_EQ(QDir(work).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        (QStringList{QStringLiteral("Take01.raw"), QStringLiteral("Take02.raw")}));
    // Looks at folders called "tmp" at any depth below the data folder and keeps those with
    // "CoreSolver" in their path. Where none exists, there is nothing to check and the test goes
    // on.
    QDirIterator tmp(
        root.filePath(QStringLiteral("data")), {QStringLiteral("tmp")}, QDir::Dirs, QDirIterator::Subdirectories);
    while (tmp.hasNext()) {
        const QString t = tmp.next();
        if (t.contains(QLatin1String("CoreSolver"))) {
            EXPECT_TRUE(QDir(t).entryList(QDir::Files | QDir::Hidden).isEmpty()) << t.toStdString();
        }
    }

    // Each file: one character at 120 Hz with the profile's lengths and its ranges; its replay
    // holds finite values and follows the performer on every joint that carries a sensor.
    solvertest::ensureApp();
    // The solver inside the test gets a data folder of its own, apart from the one the program
    // used.
    QTemporaryDir solverData;
    solvertest::SolverServices::startUp(QFile::encodeName(solverData.path()).toStdString());
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();
    // The long-named profile in metres, in the order of its entries: head 17.5 cm is 0.175, neck
    // 9.47 cm is 0.0947, and so on to the foot with 25 cm.
    const float want[12] = {
        0.175f, 0.0947f, 0.5584f, 0.32f, 0.265f, 0.26f, 0.175f, 0.185f, 0.4187f, 0.4187f, 0.0769f, 0.25f};
    struct Imported {
        QString file;
        int range;
        sdcardgen::RecordingSpec spec;
    };
    for (const Imported& f :
        {Imported{QStringLiteral("Take01.raw"), 8, take01}, Imported{QStringLiteral("Take02.raw"), 16, take02}}) {
        SCOPED_TRACE(f.file.toStdString());
        const QByteArray path = QFile::encodeName(QDir(work).filePath(f.file));
        {
            // The inner scope ends `info` before the play controller opens the same file.
            const RawFileInfo info(path.constData());
            ASSERT_FALSE(info.isEmpty());
            EXPECT_EQ(info.characterCount(), 1);
            EXPECT_EQ(info.frequency(), 120);
            const RawFileCharacterInfo c = info.characterInfo(0);
            EXPECT_EQ(c.name(), "Char00");
            const std::array<float, 12> dims = c.bodyDimensions();
            for (int i = 0; i < 12; ++i)
                EXPECT_NEAR(dims[size_t(i)], want[i], 1e-6) << i;
            // Only bones with a sensor are compared, since the expected range says nothing about
            // the others.
            for (int bone : c.boundBones())
                EXPECT_EQ(c.accelerometerRange(bone), f.range) << bone;
        }
        OutputPipe& pipe = OutputPipe::instance();
        // Guards `frames`, which the pipe's callback fills while the test polls its size. The
        // callback holds both by reference, so the subscriber has to be gone before they are.
        std::mutex m;
        std::vector<std::vector<float>> frames;
        OutputPipe::Handle sub = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(sub, [&](const _tagBVH_PIPE_DATA_FRAME* frame, int length) {
            // The first 64 bytes are skipped and the rest is read as floats: 464 bytes give 100
            // values. max() turns a shorter frame into an empty vector instead of a huge size.
            std::vector<float> v(static_cast<size_t>(std::max(0, length - 64)) / 4);
            std::memcpy(v.data(), reinterpret_cast<const uint8_t*>(frame) + 64, v.size() * 4);
            std::lock_guard<std::mutex> lk(m);
            frames.push_back(std::move(v));
        });
        PlayController& pc = PlayController::instance();
        ASSERT_TRUE(pc.openFile(path.toStdString(), true));
        const int total = pc.totalFrames();
        // With no frames, the play range below would run from 0 to -1.
        ASSERT_GT(total, 0);
        Actor* actor = ActorsManager::instance().actorCount() > 0 ? ActorsManager::instance().actorAt(0) : nullptr;
        ASSERT_NE(actor, nullptr);
        // The test owns the skeleton and must keep it until flatten() has walked it after the
        // replay.
        std::unique_ptr<ActorSkeletonInfo> skeleton(ActorSolver::instance().createSkeletonInfo(actor));
        ASSERT_TRUE(skeleton && skeleton->root);
        pipe.setSubscriberEnabled(sub, true);
        // Plays as fast as possible instead of in real time. That works because the wait below
        // counts frames, not seconds.
        pc.setSpeed(FLT_MAX);
        pc.setPlayRange(0, total - 1);
        pc.setPlayingPosition(0);
        {
            // Enabling the subscriber and moving the position may already have delivered frames.
            // Dropping them makes index 0 the first frame played.
            std::lock_guard<std::mutex> lk(m);
            frames.clear();
        }
        pc.play(true);
        // EXPECT and not ASSERT, so that after a timeout the player is still paused and the
        // subscriber removed.
        EXPECT_TRUE(solvertest::pumpUntil(
            [&] {
                std::lock_guard<std::mutex> lk(m);
                return frames.size() >= size_t(total);
            },
            120000));
        pc.pause(true);
        // The controller is a single shared instance, so the speed is set back before the next
        // recording uses it.
        pc.setSpeed(1.0f);
        pipe.destroySubscriber(sub);
        std::vector<std::vector<float>> replay;
        {
            std::lock_guard<std::mutex> lk(m);
            // Cuts off surplus frames, for instance 362 down to 360, and takes what is there if
            // the wait timed out.
            replay.assign(frames.begin(), frames.begin() + std::min(frames.size(), size_t(total)));
        }
        // Counts the NaN and infinite values, so a broken replay gives one failure with a number
        // instead of one for each value.
        size_t bad = 0;
        for (const auto& frame : replay)
            for (float x : frame)
                bad += !std::isfinite(x);
        EXPECT_EQ(bad, 0u);
        std::vector<bvhpose::JointChannels> joints;
        bvhpose::flatten(skeleton->root.get(), -1, joints);
        // The reference motion is built from the spec that generated the card, not from the
        // converted file, so an error in the conversion can't hide in both sides.
        const harvtest::ScriptMatch match =
            harvtest::matchScript(sdcardgen::performerFor(f.spec, sdcardgen::Capture), joints, replay);
        EXPECT_LT(match.worstDeg, 2.0) << "offset " << match.offset;
        pc.closeFile(PlayController::CloseToLive);
    }
    solvertest::SolverServices::shutDown();
}

}  // namespace
