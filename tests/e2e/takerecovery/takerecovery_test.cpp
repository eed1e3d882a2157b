// A take interrupted by kill -9: the capture program records from a simulated hub on a
// pseudo-terminal in a child process of this test, as main runs it, and is killed during
// the take. The next start moves the take where it was meant to go and tells the user
// once; the start after that says nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <csignal>
#include <memory>
#include <vector>

#include "app/shell/application/mainwindow.h"
#include "app/shell/application/programrun.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/feedback/prompts.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "external/kvlib/include/kvlib.h"
#include "tests/support/isolate/ownnetwork.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/solver/actorsmanager.h"

namespace {

// ---- the program's side ------------------------------------------------------------------

// Stands in for the user: every prompt is told on standard output ("prompt <text>") and
// answered Yes (or Ok).
class Answers : public PromptHandler
{
public:
    PromptAnswer answer(const PromptRequest& request) override
    {
        QString text = request.text;
        text.replace(QLatin1Char('\n'), QLatin1String(" | "));
        std::printf("prompt %s\n", text.toUtf8().constData());
        std::fflush(stdout);
        PromptAnswer a;
        a.button = (request.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        return a;
    }
};

// "record": connects the one hub there is and records into VS_TAKE_PATH, telling the
// library's file ("recording <path>").
class Recorder : public QObject
{
public:
    Recorder()
    {
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(50);
    }

private:
    void step()
    {
        MainWindow* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<MainWindow*>(w))
                window = m;
        YTMotionCaptureForm* form = window ? window->captureForm() : nullptr;
        if (!form)
            return;
        if (!connected_) {
            std::vector<zucore::EquipmentExt*> devices;
            zucore::EquipmentsManagerExt::instance()->equipments(devices);
            if (devices.empty())
                return;
            connected_ = true;
            form->connectAction()->trigger();
            return;
        }
        if (zucore::solver::ActorsManager::instance().actorCount() == 0)
            return;
        tick_.stop();
        if (!form->BeginRecord(qEnvironmentVariable("VS_TAKE_PATH"))) {
            std::printf("record refused\n");
        } else {
            std::printf("recording %s\n", qPrintable(form->solverPath()));
        }
        std::fflush(stdout);
    }

    QTimer tick_;
    bool connected_ = false;
};

int runAsProgram(int argc, char** argv)
{
    VexoApplication app(argc, argv);
    app.installSignalHandlers();
    Answers answers;
    Prompts::setHandler(&answers);
    std::unique_ptr<Recorder> recorder;
    if (qEnvironmentVariable("VS_RUN_AS_PROGRAM") == QLatin1String("record"))
        recorder.reset(new Recorder);
    const int rc = runProgram(app);
    Prompts::setHandler(nullptr);
    return rc;
}

// ---- the test's side ---------------------------------------------------------------------

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

}  // namespace

namespace recoverytest {

struct ProgramRun {
    QProcess process;
    QString output;
    QString take()
    {
        output += QString::fromUtf8(process.readAllStandardOutput());
        return output;
    }
    // The rest of the first line starting with `prefix`; null when none.
    QString after(const QString& prefix)
    {
        for (const QString& l : take().split('\n'))
            if (l.startsWith(prefix))
                return l.mid(prefix.size()).trimmed();
        return QString();
    }
};

class TakeRecovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OWN_NETWORK_ADDRESS(host);
        ASSERT_TRUE(root_.isValid());
        for (const char* d : {"home/.config/Tavrel", "data", "cache", "runtime", "tmp", "takes"})
            ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(d)));
        QFile::setPermissions(root_.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("HOME", root_.filePath("home"));
        env_.insert("XDG_CONFIG_HOME", root_.filePath("home/.config"));
        env_.insert("XDG_DATA_HOME", root_.filePath("data"));
        env_.insert("XDG_CACHE_HOME", root_.filePath("cache"));
        env_.insert("XDG_RUNTIME_DIR", root_.filePath("runtime"));
        env_.insert("VEXO_INSTANCE_FOLDER", root_.filePath("runtime"));
        env_.insert("TMPDIR", root_.filePath("tmp"));
        env_.insert("VEXO_TRACE_FILE", root_.filePath("trace.txt"));
        env_.remove("LocalServerName");
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QSettings store(root_.filePath("home/.config/Tavrel/Vexo.conf"), QSettings::NativeFormat);
        store.setValue("Settings/General/SorbelHostAddress", QString::fromStdString(host));
        store.setValue("Settings/General/SorbelHostPort", probe.localPort());
        store.setValue("Settings/General/EnableWifi", false);
        store.setValue("UILayout3/EnableWelcomeShow", false);
        store.setValue("UILayout3/EnableWizardShow", false);
        store.sync();
    }
    void TearDown() override
    {
        for (auto& r : runs_)
            if (r->process.state() != QProcess::NotRunning) {
                r->process.kill();
                r->process.waitForFinished(30000);
            }
        if (hub_.state() != QProcess::NotRunning) {
            hub_.terminate();
            if (!hub_.waitForFinished(10000))
                hub_.kill();
            hub_.waitForFinished(10000);
        }
    }
    ProgramRun& start(
        const QString& mode, const QProcessEnvironment& extra = QProcessEnvironment(), const QStringList& args = {})
    {
        runs_.push_back(std::make_unique<ProgramRun>());
        ProgramRun& r = *runs_.back();
        QProcessEnvironment env = env_;
        env.insert("VS_RUN_AS_PROGRAM", mode);
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        r.process.setProcessEnvironment(env);
        r.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        r.process.start(QCoreApplication::applicationFilePath(), args);
        return r;
    }
    // The start-up and shut-down steps one run wrote.
    QStringList trace(qint64 pid) const
    {
        QStringList out;
        QFile f(root_.filePath("trace.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            if (line.section(' ', 1, 1).toLongLong() == pid)
                out << line.section(' ', 2);
        }
        return out;
    }
    // Starts the program (with `args`), waits for its start, ends it with SIGTERM; its prompts.
    QStringList startAndEnd(QStringList* steps, const QStringList& args = {})
    {
        ProgramRun& r = start("start", QProcessEnvironment(), args);
        EXPECT_TRUE(r.process.waitForStarted(30000));
        const qint64 pid = r.process.processId();
        EXPECT_TRUE(waitFor([&] { return trace(pid).contains("start started"); }, 180000));
        // A message after the start comes at the next turn of the event loop.
        waitFor([&] { return !r.after("prompt ").isNull(); }, 3000);
        ::kill(pid_t(pid), SIGTERM);
        EXPECT_TRUE(r.process.waitForFinished(60000));
        EXPECT_EQ(r.process.exitCode(), 0);
        *steps = trace(pid);
        QStringList prompts;
        for (const QString& l : r.take().split('\n'))
            if (l.startsWith("prompt "))
                prompts << l.mid(7);
        return prompts;
    }

    QTemporaryDir root_;
    QProcessEnvironment env_;
    QProcess hub_;
    std::vector<std::unique_ptr<ProgramRun>> runs_;
};

}  // namespace recoverytest

using recoverytest::ProgramRun;
using recoverytest::TakeRecovery;

TEST_F(TakeRecovery, KilledDuringATakeTheNextStartRecoversItOnce)
{
    // A Kova hub with a full body on the built-in map, on a pseudo-terminal.
    hub_.start(QStringLiteral(VS_BINARY_DIR "/bin/hubsim"),
        {"--family", "kova", "--pty", "--sensors", "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129", "--rate",
            "60"});
    QString pty;
    ASSERT_TRUE(waitFor(
        [&] {
            const QString out = QString::fromUtf8(hub_.readAllStandardOutput());
            for (const QString& l : out.split('\n'))
                if (l.startsWith("PTY "))
                    pty = l.mid(4).trimmed();
            return !pty.isEmpty() || hub_.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_FALSE(pty.isEmpty()) << "hubsim gave no pseudo-terminal";

    const QString intended = root_.filePath("takes/Walk.raw");
    QProcessEnvironment extra;
    extra.insert("VEXO_EXTRA_SERIAL_PORTS", pty);
    extra.insert("VS_TAKE_PATH", intended);
    ProgramRun& rec = start("record", extra);
    ASSERT_TRUE(rec.process.waitForStarted(30000));
    QString solverFile;
    ASSERT_TRUE(waitFor(
        [&] {
            solverFile = rec.after("recording ");
            return !solverFile.isNull() || rec.process.state() == QProcess::NotRunning;
        },
        240000))
        << rec.take().toStdString();
    ASSERT_FALSE(solverFile.isEmpty()) << rec.take().toStdString();
    // Killed once the library has put packets on disk.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(solverFile).size() > 16384; }, 120000));
    ::kill(pid_t(rec.process.processId()), SIGKILL);
    ASSERT_TRUE(rec.process.waitForFinished(30000));
    // What a crash leaves: the side file where the take was meant to go, the take itself
    // in the library's folder.
    EXPECT_EQ(QDir(root_.filePath("takes")).entryList(QDir::Files), QStringList{"Walk.xml"});
    ASSERT_TRUE(QFileInfo::exists(solverFile));

    // The next start moves the take and says so.
    QStringList steps;
    const QStringList prompts = startAndEnd(&steps);
    EXPECT_TRUE(steps.contains("recovered " + intended)) << steps.join('\n').toStdString();
    ASSERT_EQ(prompts.size(), 1) << prompts.join('\n').toStdString();
    EXPECT_TRUE(prompts[0].contains(intended)) << prompts[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(solverFile));
    EXPECT_TRUE(QDir(QFileInfo(solverFile).absolutePath()).entryList({"*.raw", "*.target"}, QDir::Files).isEmpty());
    const QByteArray path = QFile::encodeName(intended);
    const KVRawFileInfo* info = KVGetRawFileInfo(path.constData());
    ASSERT_NE(info, nullptr) << "the recovered take does not read";
    EXPECT_GT(int32_t{info->totalFrames}, 0);
    EXPECT_EQ(int32_t{info->characterCount}, 1);

    // The start after that has nothing to say.
    const QStringList again = startAndEnd(&steps);
    EXPECT_TRUE(again.isEmpty()) << again.join('\n').toStdString();
    EXPECT_TRUE(steps.filter("recovered").isEmpty());

    // Opening the recovered take tells what it is, in the UI's language: a take that ended
    // without its end record, with the frames it kept; no damage, no words of the solver's.
    const int frames = int32_t{info->totalFrames};
    const struct {
        const char* language;
        const char* says;
        const char* damaged;
    } languages[] = {
        {"en_us", "This take ended without its end record", "damaged"},
        {"zh_cn", "该录制没有结束记录", "损坏"},
    };
    for (const auto& l : languages) {
        SCOPED_TRACE(l.language);
        {
            QSettings store(root_.filePath("home/.config/Tavrel/Vexo.conf"), QSettings::NativeFormat);
            store.setValue("UserTrack/Languagecurrentlang", QString::fromLatin1(l.language));
            store.sync();
        }
        const QStringList opened = startAndEnd(&steps, {intended});
        EXPECT_TRUE(steps.contains("opened " + intended)) << steps.join('\n').toStdString();
        ASSERT_EQ(opened.size(), 1) << opened.join('\n').toStdString();
        const QString& notice = opened[0];
        EXPECT_TRUE(notice.contains(QString::fromUtf8(l.says))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::number(frames))) << notice.toStdString() << " (" << frames << " frames)";
        EXPECT_FALSE(notice.contains(QString::fromUtf8(l.damaged), Qt::CaseInsensitive)) << notice.toStdString();
        EXPECT_FALSE(notice.contains("recording:")) << notice.toStdString();
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("VS_RUN_AS_PROGRAM"))
        return runAsProgram(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
