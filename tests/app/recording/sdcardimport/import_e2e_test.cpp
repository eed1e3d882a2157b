// The import launcher in the running program: what starts the import program, what it is
// told, what it is refused, and how it is closed.
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

#include "app/recording/choicesearchpath.h"
#include "app/recording/guidewidget.h"
#include "app/recording/sdcardmodule.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/shell/sdkhost/ytappcommmsghandler.h"
#include "common/folders/ytfoldermanager.h"
#include "platform/folders/standardfolders.h"
#include "platform/process/socketfolder.h"
#include "platform/volumes/volumesource.h"
#include "tests/app/recording/sdcardimport/importenv.h"
#include "tests/support/prompts/promptresponder.h"
#include "tests/support/wait/waitfor.h"
#include "tools/sdcardgen/sdcardgen.h"

using namespace importtest;

namespace {

const QString kExplore = QStringLiteral("File Explore");

// Finds the entry by its English text, so the program has to run untranslated. The result is null
// when the menu or the entry is not there, which the first case asserts against.
QAction* importAction()
{
    for (QMenu* m : window()->findChildren<QMenu*>())
        if (m->objectName() == QLatin1String("File"))
            for (QAction* a : m->actions())
                if (a->text() == QLatin1String("&Import..."))
                    return a;
    return nullptr;
}

// Writes the half-second recording on the first call and finds it again on later ones. The path
// returned is the top of the card, two folders above the recording, so the import has to search
// below it.
QString card()
{
    const QString folder = QDir(root()).filePath(QStringLiteral("card/DCIM/Take01"));
    if (!QFile::exists(QDir(folder).filePath(QStringLiteral("CaptureData.bin")))) {
        sdcardgen::RecordingSpec rec;
        rec.captureSeconds = 0.5;
        sdcardgen::writeRecording(folder, rec, nullptr);
    }
    return QDir(root()).filePath(QStringLiteral("card"));
}

// A log for the next import program, which runs in `mode`.
QString nextPeer(const char* mode, int connectDelayMs = 0)
{
    // Numbers the logs so that no two imports share one: a wait on a new log can't be satisfied by
    // a line an earlier program wrote.
    static int n = 0;
    const QString log = QDir(root()).filePath(QStringLiteral("sdpeer-%1.log").arg(++n));
    // The import program is told its log, mode and delay through the environment, so this has to
    // happen before the import is triggered.
    qputenv("SDPEER_LOG", QFile::encodeName(log));
    qputenv("SDPEER_MODE", mode);
    qputenv("SDPEER_CONNECT_DELAY_MS", QByteArray::number(connectDelayMs));
    return log;
}

// Gives an empty list when the log can't be opened, so callers can poll it before the import
// program has created it.
QStringList lines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool waitForLine(const QString& log, const QString& start, int ms = 60000)
{
    return vstest::waitFor(
        [&] {
            for (const QString& l : lines(log))
                if (l.startsWith(start))
                    return true;
            return false;
        },
        ms);
}

// "START " is six characters long, so "START 4242" gives 4242. Without such a line the result is
// 0, which kill would take for the whole process group, so callers wait for a later line first.
qint64 pidOf(const QString& log)
{
    for (const QString& l : lines(log))
        if (l.startsWith(QLatin1String("START ")))
            return l.mid(6).toLongLong();
    return 0;
}

// No import leaves a file in the folder the program was started from.
bool markerFileWritten()
{
    return QFileInfo::exists(QDir::current().filePath(QStringLiteral("startProcess.txt")));
}

// For checks that something does not happen, where there is no event to wait for. The limit lies a
// second beyond ms so that the elapsed time, not the limit, ends the wait.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    vstest::waitFor([&] { return t.elapsed() > ms; }, ms + 1000);
}

// Does nothing when no import is running, so it suits both the set-up and the end of a case.
void closeRunningImport()
{
    if (guide() && guide()->handler())
        guide()->closeImport(SDCardModule::kCloseWaitMs);
}

// Starts an import from the menu; the log of the import program, empty when it did not answer.
QString startImport(const char* mode)
{
    PromptResponder prompts;
    prompts.expectDirectory(kExplore, card());
    const QString log = nextPeer(mode);
    importAction()->trigger();
    // The save folder is the last of the import program's questions, so once its answer is logged
    // the earlier ones are logged too.
    return waitForLine(log, QStringLiteral("ANSWER TSaveFileDir")) ? log : QString();
}

// Each case starts with the launcher idle: an import an earlier case left running for the
// program's end is closed first, and one is started again once every case has run.
class SdCardImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(guide(), nullptr);
        closeRunningImport();
    }
};

class ProgramEnd : public ::testing::Environment
{
public:
    void TearDown() override
    {
        if (!importLeftForShutdown() || !guide() || guide()->handler())
            return;
        const QString log = startImport("normal");
        ASSERT_FALSE(log.isEmpty()) << "no import program running for the shut-down";
        expectClosedAtShutdown(pidOf(log), log);
    }
};

// Registered while the program's statics are set up, before the tests run. The framework takes
// ownership of the object and calls its TearDown after the last case.
[[maybe_unused]] ::testing::Environment* const programEnd = ::testing::AddGlobalTestEnvironment(new ProgramEnd);

TEST_F(SdCardImport, MenuImportStartsOneProgramAndAnswersItsThreeQuestions)
{
    ASSERT_NE(importAction(), nullptr);
    ASSERT_NE(guide(), nullptr);
    const QString folder = card();
    PromptResponder prompts;
    prompts.expectDirectory(kExplore, folder);
    const QString log = nextPeer("normal");
    importAction()->trigger();
    ASSERT_NE(guide()->handler(), nullptr);
    ASSERT_TRUE(waitForLine(log, QStringLiteral("ANSWER TSaveFileDir")));
    const QStringList got = lines(log);
    QStringList answers;
    for (const QString& l : got)
        if (l.startsWith(QLatin1String("ANSWER")))
            answers << l;
    // Three kinds of question but five answers: the search folder, one set of body dimensions for
    // each of the three profiles, and the save folder.
    ASSERT_EQ(answers.size(), 5) << got.join(QLatin1Char('\n')).toStdString();
    // Sizes are counted in UTF-8 bytes, not characters, and the body is two bytes longer than the
    // path: a path of 40 bytes gives body=42.
    EXPECT_TRUE(answers[0].startsWith(QStringLiteral("ANSWER TSearchFileDir header=4 body=%1 path=[%2] pathbytes=%3")
                                          .arg(folder.toUtf8().size() + 2)
                                          .arg(folder)
                                          .arg(folder.toUtf8().size())))
        << answers[0].toStdString();
    const QStringList names = profileNames();
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0], QStringLiteral("Male170"));
    const double heads[3] = {15.94, 16.5, 17.25};
    for (int i = 0; i < 3; ++i) {
        const QString& a = answers[1 + i];
        EXPECT_TRUE(a.startsWith(QLatin1String("ANSWER TBodyDimension"))) << a.toStdString();
        EXPECT_TRUE(
            a.contains(QStringLiteral(" title=[%1] titlebytes=%2 ").arg(names[i]).arg(names[i].toUtf8().size())))
            << a.toStdString();
        EXPECT_TRUE(a.contains(QStringLiteral(" Head=%1 ").arg(heads[i], 0, 'g', 10))) << a.toStdString();
    }
    // The lengths of the sample names are checked too, one in bytes and one in characters, so that
    // the title checks above keep covering long names.
    EXPECT_EQ(names[1].toUtf8().size(), 30);
    EXPECT_EQ(names[2].size(), 50);
    // The work directory has to be exactly 200 bytes long. Its answer arrives with a header of 5,
    // where the search folder's had 4.
    EXPECT_TRUE(answers[4].contains(QStringLiteral(" path=[%1] pathbytes=200").arg(workDirectory())))
        << answers[4].toStdString();
    EXPECT_TRUE(answers[4].contains(QLatin1String("header=5"))) << answers[4].toStdString();
    EXPECT_FALSE(markerFileWritten());

    // A second import while it runs starts nothing, and the chooser opens at the current path.
    prompts.expectDirectory(kExplore, folder);
    importAction()->trigger();
    settle(500);
    EXPECT_EQ(lines(log).filter(QStringLiteral("START")).size(), 1);
    EXPECT_FALSE(markerFileWritten());
    EXPECT_EQ(prompts.shown().last().directory, folder);

    // It ends; the next import starts a new one.
    guide()->handler()->sendClose();
    ASSERT_TRUE(vstest::waitFor([] { return guide()->handler() == nullptr; }));
    EXPECT_TRUE(lines(log).contains(QStringLiteral("CLOSE")));
    const QString second = nextPeer("normal");
    prompts.expectDirectory(kExplore, folder);
    importAction()->trigger();
    ASSERT_TRUE(waitForLine(second, QStringLiteral("ANSWER TSaveFileDir")));
    EXPECT_NE(pidOf(second), pidOf(log));
    closeRunningImport();
    EXPECT_TRUE(lines(second).contains(QStringLiteral("EXIT")));
}

// Opening the sample installed with the program makes its folder the work directory; an
// import then saves in the user's "Motion Files", never among the installed files.
TEST_F(SdCardImport, WithTheInstalledSamplesAsWorkDirectoryTheImportSavesInTheUsersMotionFiles)
{
    const QString installed = QDir(root()).filePath(QStringLiteral("installed/share"));
    const QString samples = installed + QStringLiteral("/Tavrel/Vexo Sorbel/motionfiles");
    ASSERT_TRUE(QDir().mkpath(samples));
    // Makes the program take this folder for the installed data, which is what turns the samples
    // in it into installed files. It has to be in place before the import asks where to save.
    platform::setStandardFolder(platform::ShippedDataFolder, installed);
    app()->recentRecorder()->openWorkDirectory(samples);
    ASSERT_EQ(app()->workDirectory(), samples);
    PromptResponder prompts;
    prompts.expectDirectory(kExplore, card());
    const QString log = nextPeer("normal");
    importAction()->trigger();
    ASSERT_TRUE(waitForLine(log, QStringLiteral("ANSWER TSaveFileDir")));
    const QString own = YTFolderManager::documentsFolder() + QStringLiteral("/Motion Files");
    const QStringList saves = lines(log).filter(QStringLiteral("ANSWER TSaveFileDir"));
    ASSERT_EQ(saves.size(), 1);
    EXPECT_TRUE(saves.first().contains(QStringLiteral(" path=[%1] ").arg(own))) << saves.first().toStdString();
    closeRunningImport();
    // The cases share one running program, so the work directory and the installed-data folder are
    // put back for those that follow.
    app()->recentRecorder()->openWorkDirectory(workDirectory());
    platform::setStandardFolder(platform::ShippedDataFolder, QString());
}

TEST_F(SdCardImport, RequestsThatAreNoRequestsAreDroppedAndCountedNeverAnswered)
{
    struct Case {
        const char* mode;
        int refused;
        bool dropsConnection;
    };
    const Case cases[] = {{"junk", 4, false}, {"type3", 1, false}, {"oversize", 0, true}};
    const QString folder = card();
    for (const Case& c : cases) {
        PromptResponder prompts;
        prompts.expectDirectory(kExplore, folder);
        // The counter runs on from round to round, so each one compares with its value at the
        // start: with 4 refused before, type3 has to bring it to 5.
        const int before = guide()->refusedRequests();
        const QString log = nextPeer(c.mode);
        importAction()->trigger();
        ASSERT_TRUE(waitForLine(log, QStringLiteral("CONNECTED"))) << c.mode;
        if (c.dropsConnection) {
            EXPECT_TRUE(vstest::waitFor([] { return guide()->handler() == nullptr; })) << c.mode;
            EXPECT_TRUE(waitForLine(log, QStringLiteral("DISCONNECTED"))) << c.mode;
        } else {
            EXPECT_TRUE(vstest::waitFor([&] { return guide()->refusedRequests() == before + c.refused; })) << c.mode;
            // The count is reached as soon as the last bad request is refused; the extra time lets
            // a late answer or one refusal too many show up in the checks below.
            settle(300);
        }
        EXPECT_EQ(guide()->refusedRequests(), before + c.refused) << c.mode;
        EXPECT_TRUE(lines(log).filter(QStringLiteral("ANSWER")).isEmpty()) << c.mode;
        closeRunningImport();
    }
}

TEST_F(SdCardImport, ASecondClientConnectingDuringTheStartGetsNoAnswer)
{
    const QString folder = card();
    // The channel's sockets live in the user's own socket folder.
    const QString tmp = QString::fromStdString(platform::privateSocketFolder("vexo-sorbel", 64));
    ASSERT_FALSE(tmp.isEmpty());
    const QString uid = QStringLiteral("-%1-").arg(::getuid());
    // Sockets that are already there belong to something else, and the thread must not connect to
    // them. Only a new name that carries this user's id between dashes is tried.
    QSet<QString> before;
    for (const QString& e : QDir(tmp).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        before.insert(e);
    std::atomic<int> connected{0};
    // Stays at -1 unless the thread got through its whole exchange, so the later check for 0 can't
    // pass merely because nothing was tried.
    std::atomic<qint64> received{-1};
    std::thread intruder([&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            for (const QString& e : QDir(tmp).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
                if (before.contains(e) || !e.contains(uid))
                    continue;
                QLocalSocket s;
                s.connectToServer(QDir(tmp).filePath(e));
                if (!s.waitForConnected(1000))
                    continue;
                connected = 1;
                // The three requests, framed by hand: "AAAA", length, AppCommMsg(USER, NOTIFY, data).
                for (char type : {'\0', '\1', '\2'}) {
                    const QByteArray msg = QByteArray("\x08\x01\x10\x01\x1a\x02\x08", 7) + type;
                    QByteArray frame("AAAA");
                    // The length is four bytes, lowest first: one byte with the size, here 8, then
                    // three zeros. That makes frames of 4 + 4 + 8 = 16 bytes and works for
                    // messages of up to 255 bytes.
                    frame.append(char(msg.size())).append(3, '\0').append(msg);
                    s.write(frame);
                }
                s.flush();
                qint64 total = 0;
                QElapsedTimer w;
                w.start();
                // Listens for three seconds or until the connection is dropped, whichever comes
                // first, and adds up whatever arrives.
                while (w.elapsed() < 3000 && s.state() == QLocalSocket::ConnectedState) {
                    if (s.waitForReadyRead(100))
                        total += s.readAll().size();
                }
                received = total;
                return;
            }
            QThread::msleep(5);
        }
    });
    PromptResponder prompts;
    prompts.expectDirectory(kExplore, folder);
    // The real import program waits two seconds before it connects, which leaves the thread,
    // looking every 5 ms, time to get in first.
    const QString log = nextPeer("normal", 2000);
    importAction()->trigger();
    intruder.join();
    EXPECT_EQ(connected.load(), 1);
    EXPECT_EQ(received.load(), 0);
    ASSERT_TRUE(waitForLine(log, QStringLiteral("ANSWER TSaveFileDir")));
    closeRunningImport();
}

// Records the path field when the question comes and answers it.
class QuestionProbe : public PromptHandler
{
public:
    // button_ is declared before previous_, so the answer is set before this object becomes the
    // handler. Probes must end in the reverse order of their creation, as each puts back the
    // handler it found.
    explicit QuestionProbe(int button)
        : button_(button)
        , previous_(Prompts::setHandler(this))
    {}
    ~QuestionProbe() override { Prompts::setHandler(previous_); }
    PromptAnswer answer(const PromptRequest& request) override
    {
        PromptAnswer a;
        if (request.kind == PromptKind::Message &&
            request.text == QLatin1String("Usb device is detected, Do you want to search .raw file?")) {
            ++questions;
            // Read while the question is open: looked up afterwards, the field could have been
            // filled in later than the question.
            fieldAtQuestion = guide()->pathDialog()->path();
            onGuiThread = QThread::currentThread() == guide()->thread();
            a.button = button_;
        } else {
            others << request.text;
            a.button = QMessageBox::Cancel;
        }
        return a;
    }
    int questions = 0;
    QString fieldAtQuestion;
    bool onGuiThread = false;
    QStringList others;

private:
    int button_;
    PromptHandler* previous_;
};

TEST_F(SdCardImport, AVolumeArrivalFillsThePathThenAsksAndYesStartsTheImport)
{
    const QString folder = card();
    auto push = [](platform::VolumeEvent::Kind kind, const QString& mount) {
        // The event comes from a thread of its own, while the probe checks that the question is
        // asked on the thread of the GUI. After join the event has been pushed but not necessarily
        // handled, so the callers still wait.
        std::thread([kind, mount] {
            platform::VolumeEvent e;
            e.kind = kind;
            e.mountPoint = mount.toStdString();
            volumes()->push(e);
        }).join();
    };
    // The volumes leave with the case: the next run's arrivals are new ones.
    QStringList arrived;
    auto arrive = [&](const QString& mount) {
        arrived << mount;
        push(platform::VolumeEvent::Arrived, mount);
    };
    // Does its work in the destructor, so the volumes are removed even when a failed ASSERT leaves
    // the case early. It is declared after arrived and push, and so runs while both still exist.
    struct Leave {
        std::function<void()> run;
        ~Leave() { run(); }
    } leave{[&] {
        for (const QString& mount : arrived)
            push(platform::VolumeEvent::Removed, mount);
    }};
    const QString log = nextPeer("normal");
    {
        QuestionProbe no(QMessageBox::No);
        arrive(folder);
        ASSERT_TRUE(vstest::waitFor([&] { return no.questions == 1; }));
        EXPECT_EQ(no.fieldAtQuestion, folder);
        EXPECT_TRUE(no.onGuiThread);
        settle(300);
        EXPECT_EQ(guide()->handler(), nullptr);
        EXPECT_TRUE(no.others.isEmpty()) << no.others.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_EQ(guide()->pathDialog()->path(), folder);
    EXPECT_TRUE(lines(log).isEmpty());
    // The same volume again is no new arrival; another one is, and Yes starts the import.
    const QString other = QDir(root()).filePath(QStringLiteral("card/DCIM"));
    {
        QuestionProbe yes(QMessageBox::Yes);
        arrive(other);
        ASSERT_TRUE(vstest::waitFor([&] { return yes.questions == 1; }));
        EXPECT_EQ(yes.fieldAtQuestion, other);
        ASSERT_TRUE(waitForLine(log, QStringLiteral("ANSWER TSaveFileDir")));
    }
    EXPECT_TRUE(
        lines(log).filter(QStringLiteral("ANSWER TSearchFileDir")).first().contains(QStringLiteral("[%1]").arg(other)));
    closeRunningImport();
}

TEST_F(SdCardImport, AMissingImportProgramIsReportedAndTheLauncherStaysIdle)
{
    const QString program = GuideWidget::childProgram();
    GuideWidget::setChildProgram(QStringLiteral("no-such-import-program"));
    PromptResponder prompts;
    prompts.expectDirectory(kExplore, card());
    prompts.expectMessage(QStringLiteral("Can't start Harvester."), QMessageBox::Ok);
    importAction()->trigger();
    // The real name is put back as soon as the trigger has returned, so the checks below can fail
    // without harming later cases.
    GuideWidget::setChildProgram(program);
    EXPECT_EQ(guide()->handler(), nullptr);
    prompts.verify();
}

TEST_F(SdCardImport, AnImportProgramThatDiesIsReportedWithWhy)
{
    const struct {
        int signal;  // 0: it ends on its own (CLOSE), with code 0
        QString text;
    } cases[] = {
        // A crash by a signal the sanitizers leave alone (they turn SIGSEGV into an abort).
        {SIGILL,
            QStringLiteral("The import program stopped unexpectedly: %1 (signal %2).")
                .arg(QString::fromLocal8Bit(::strsignal(SIGILL)))
                .arg(SIGILL)},
        {SIGKILL,
            QStringLiteral(
                "The import program was stopped by the system (signal 9), which happens when memory runs out.")},
        {0, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        PromptResponder prompts;
        prompts.expectDirectory(kExplore, card());
        if (c.signal)
            prompts.expectMessage(c.text, QMessageBox::Ok);
        const QString log = nextPeer("normal");
        importAction()->trigger();
        ASSERT_TRUE(waitForLine(log, QStringLiteral("ANSWER TSaveFileDir")));
        if (c.signal)
            ASSERT_EQ(::kill(pid_t(pidOf(log)), c.signal), 0);
        else
            guide()->handler()->sendClose();
        ASSERT_TRUE(vstest::waitFor([] { return guide()->handler() == nullptr; }));
        // The chooser is the first prompt, the report of the death the second. A program that ends
        // by itself leaves just the chooser, and since nothing can be awaited there, the case
        // gives a message time to appear.
        if (c.signal)
            EXPECT_TRUE(vstest::waitFor([&] { return prompts.shown().size() == 2; }));
        else
            settle(500);
        EXPECT_EQ(prompts.shown().size(), c.signal ? 2 : 1);
        prompts.verify();
    }
    EXPECT_EQ(GuideWidget::endMessage(3, false), QStringLiteral("The import program stopped with error code 3."));
}

TEST_F(SdCardImport, AnEmptyPathWarnsAndOpensTheChooserAgain)
{
    guide()->pathDialog()->setPath(QString());
    PromptResponder prompts;
    prompts.expectMessage(QStringLiteral("Please select file path."), QMessageBox::Ok);
    // The chooser is answered with no folder, so the path stays empty and no import starts.
    prompts.expectDirectory(kExplore, QString());
    guide()->pathDialog()->startStep();
    EXPECT_EQ(guide()->handler(), nullptr);
}

TEST_F(SdCardImport, AtShutDownARunningImportProgramGetsCloseAndEndsFirst)
{
    const QString log = startImport("normal");
    ASSERT_FALSE(log.isEmpty());
    // The import program is left running on purpose: this case needs the shut-down of the whole
    // program to close it.
    expectClosedAtShutdown(pidOf(log), log);
}

TEST_F(SdCardImport, AnImportProgramDeafToCloseIsLeftAfterTheWaitAndEndedAtExit)
{
    PromptResponder prompts;
    prompts.expectDirectory(kExplore, card());
    const QString log = nextPeer("deaf");
    importAction()->trigger();
    ASSERT_TRUE(waitForLine(log, QStringLiteral("ANSWER TSaveFileDir")));
    QElapsedTimer t;
    t.start();
    guide()->closeImport(SDCardModule::kCloseWaitMs);
    // The wait has to last about its full length; the 100 ms allow for timers that fire a little
    // early.
    EXPECT_GE(t.elapsed(), SDCardModule::kCloseWaitMs - 100);
    // The launcher lets go although the program still runs: its log has CLOSE, so the request
    // arrived, but no EXIT.
    EXPECT_EQ(guide()->handler(), nullptr);
    EXPECT_TRUE(lines(log).contains(QStringLiteral("CLOSE")));
    EXPECT_FALSE(lines(log).contains(QStringLiteral("EXIT")));
    expectEndedAtExit(pidOf(log));
}

}  // namespace
