// Recording from the capture form: checks, question, record dialog, the solver's file at
// the chosen path with its parameter file, states, signals, cues and the shutter road.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QStringList>
#include <QtGlobal>
#include <cerrno>
#include <functional>
#include <cstring>

#include "external/kvlib/include/kvlib_test.h"
#include "tests/app/workspace/form/form_fixture.h"

namespace {

using namespace formtest;

TEST_F(FormTest, ChecksRefuseARecordingWithTheirMessage)
{
    // Each row breaks one condition only. The last one has a valid actor in mode 2, so the path
    // ending alone causes the refusal.
    const struct {
        const char* what;
        int mode;  // -1: no actor
        QString path;
        QString message;
    } rows[] = {
        {"no device actor", -1, QString(), "There is no device connecting."},
        {"incomplete sensor set", 5, QString(),
         "Recording can not start, because actor Walker is not in a supported combination mode."},
        {"path without .raw", 2, "/tmp/take.txt", "A recording file name must end in \".raw\"."},
    };
    for (const auto& r : rows) {
        // Every row starts from an empty list; mode -1 leaves it empty, which gives the case
        // without a device.
        emptyActorList();
        if (r.mode >= 0) liveActor("Walker", r.mode);
        QSignalSpy begun(form.get(), &YTMotionCaptureForm::OnBeginRecord);
        responder.expectMessage(r.message, QMessageBox::Ok);
        EXPECT_FALSE(form->BeginRecord(r.path)) << r.what;
        EXPECT_FALSE(form->isRecording());
        EXPECT_EQ(begun.count(), 0);
        // Verifying inside the loop ties a message that did not appear to its own row instead of
        // to the end of the test.
        responder.verify();
    }
    EXPECT_TRUE(cues.played.isEmpty());
}

// A path passed by the caller replaces the record dialog but not the question. The take is written
// to solverPath() and moved to the caller's path by EndRecord(), so the test looks for the
// solver's file during the recording and for the final file after it.
TEST_F(FormTest, ACallerPathSkipsTheDialogAndEndsAtThatPath)
{
    liveActor("Walker");
    QSignalSpy begun(form.get(), &YTMotionCaptureForm::OnBeginRecord);
    QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);
    const QString path = records + "/Scene.raw";
    responder.expectMessage(kQuestion, QMessageBox::Yes);
    ASSERT_TRUE(form->BeginRecord(path));
    EXPECT_EQ(sdk->recordState(), 1);
    // Connecting and calibrating are locked while a take runs and must be released by EndRecord().
    EXPECT_FALSE(form->connectAction()->isEnabled());
    EXPECT_FALSE(form->calibrateAction()->isEnabled());
    ASSERT_EQ(begun.count(), 1);
    EXPECT_EQ(begun[0][0].toString(), path);
    // The parameter file is already written at the start, beside the chosen path, because that
    // path is free.
    EXPECT_TRUE(QFileInfo::exists(records + "/Scene.xml"));
    EXPECT_TRUE(QFileInfo::exists(form->solverPath()));

    form->EndRecord();
    EXPECT_FALSE(form->isRecording());
    EXPECT_EQ(sdk->recordState(), 0);
    EXPECT_TRUE(form->connectAction()->isEnabled());
    EXPECT_TRUE(form->calibrateAction()->isEnabled());
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(ended.count(), 1);
    // The end signal carries the path where the take finally lies, which here equals the requested
    // one.
    EXPECT_EQ(ended[0][0].toString(), path);
    EXPECT_EQ(cues.played, QStringList({"go.wav", "over.wav"}));
    EXPECT_EQ(form->recordIconName(), "Record1.png");
    // A finished take makes its folder the current work directory.
    EXPECT_EQ(recent->currentWorkDirectory(), QDir(records));
}

TEST_F(FormTest, NoToTheQuestionStartsNothing)
{
    liveActor("Walker");
    responder.expectMessage(kQuestion, QMessageBox::No);
    EXPECT_FALSE(form->BeginRecord(records + "/Scene.raw"));
    EXPECT_FALSE(form->isRecording());
    EXPECT_TRUE(cues.played.isEmpty());
    // The parameter file is written at the start of a take, so its absence shows that the refusal
    // came before anything reached the disk.
    EXPECT_FALSE(QFileInfo::exists(records + "/Scene.xml"));
}

TEST_F(FormTest, ARememberedAnswerOpensTheDialogAtOnceAndCancelStaysIdle)
{
    liveActor("Walker");
    // The third argument makes the answer a remembered one, which the second trigger below relies
    // on.
    responder.expectMessage(kQuestion, QMessageBox::Yes, true);
    {
        // The driver has to exist before the trigger, since the dialog is modal and trigger()
        // returns only after it closes.
        auto driver = cancelDialog();
        form->recordAction()->trigger();
        EXPECT_TRUE(driver->done());
    }
    // Checking here proves that the question was asked in the first round, so its absence in the
    // second is due to the remembered answer.
    responder.verify();
    auto driver = cancelDialog();
    form->recordAction()->trigger();  // no question this time (the responder refuses any)
    EXPECT_TRUE(driver->done());
    EXPECT_FALSE(form->isRecording());
    EXPECT_EQ(sdk->recordState(), 0);
    EXPECT_TRUE(cues.played.isEmpty());
}

TEST_F(FormTest, TheRecordDialogChoosesTheFileAndItsSideFile)
{
    liveActor("Walker");
    responder.expectMessage(kQuestion, QMessageBox::Yes);
    {
        auto driver = acceptDialog("take 1");
        form->recordAction()->trigger();
        EXPECT_TRUE(driver->done());
    }
    ASSERT_TRUE(form->isRecording());
    // The dialog was given "take 1" without an ending; the form joins folder, name and ".raw".
    EXPECT_EQ(form->chosenPath(), records + "/take 1.raw");
    // The same action stops a running take, and only then is the .raw file expected at the chosen
    // path.
    form->recordAction()->trigger();
    EXPECT_TRUE(QFileInfo::exists(records + "/take 1.raw"));
    EXPECT_TRUE(QFileInfo::exists(records + "/take 1.xml"));
}

TEST_F(FormTest, AnExportThatDoesNotStartLeavesNothingBehind)
{
    liveActor("Walker");
    QSignalSpy begun(form.get(), &YTMotionCaptureForm::OnBeginRecord);
    // The failure text has a variable tail, so the boxes are collected and compared by prefix
    // instead of being announced to the responder in full.
    TextBoxes boxes;
    // The failure is armed before BeginRecord(), so the question is still asked and answered and
    // the start fails afterwards.
    KVTestFailNext(KV_TEST_FAIL_EXPORT_PATH);
    EXPECT_FALSE(form->BeginRecord(records + "/Scene.raw"));
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[0], kQuestion);
    EXPECT_TRUE(boxes.texts[1].startsWith("The recording could not start: ")) << boxes.texts[1].toStdString();
    EXPECT_FALSE(form->isRecording());
    EXPECT_EQ(sdk->recordState(), 0);
    EXPECT_EQ(begun.count(), 0);
    EXPECT_TRUE(form->connectAction()->isEnabled());
    // A failed start must leave no parameter file, no recording state and no locked actions, so
    // that the user can try again at once.
    EXPECT_FALSE(QFileInfo::exists(records + "/Scene.xml"));
    EXPECT_TRUE(cues.played.isEmpty());
}

TEST_F(FormTest, AnOccupiedTargetKeepsTheSolverFileAndNamesIt)
{
    liveActor("Walker");
    const QString path = records + "/Scene.raw";
    {
        // The older take occupies the target before the start. It must survive unchanged, which is
        // why its content is read back at the end.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older take");
    }
    QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);
    TextBoxes boxes;
    ASSERT_TRUE(form->BeginRecord(path));
    // The path is read while the take is running, to compare it afterwards with the message and
    // the signal.
    const QString solverFile = form->solverPath();
    form->EndRecord();
    ASSERT_EQ(boxes.texts.size(), 2);
    // The reason in brackets is the system's text for EEXIST, as the move refuses to overwrite.
    // Passing all three values to one arg() call fills the places in a single pass, so a percent
    // sign in a path is not taken for a placeholder.
    EXPECT_EQ(boxes.texts[1],
        QString("The recording could not be moved to %1 (%2). It is kept at %3.")
            .arg(path, QString::fromLocal8Bit(std::strerror(EEXIST)), solverFile));
    ASSERT_EQ(ended.count(), 1);
    // Listeners get the file that really holds the take, not the path that was asked for.
    EXPECT_EQ(ended[0][0].toString(), solverFile);
    EXPECT_TRUE(QFileInfo::exists(solverFile));
    QFile older(path);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("older take"));
    // The work directory follows the kept file too, so it is the solver's folder here and not the
    // takes folder.
    EXPECT_EQ(recent->currentWorkDirectory(), QDir(QFileInfo(solverFile).absolutePath()));
    // The parameter file lies beside the file that was kept; the older take's name gets none.
    EXPECT_TRUE(QFileInfo::exists(QString(solverFile).replace(".raw", ".xml")));
    EXPECT_FALSE(QFileInfo::exists(records + "/Scene.xml"));
}

// A take whose target is freed while it records moves there, and its parameter file with it.
TEST_F(FormTest, TheParameterFileFollowsTheFileThatWasKept)
{
    liveActor("Walker");
    const QString path = records + "/Freed.raw";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("older take");
    }
    TextBoxes boxes;
    ASSERT_TRUE(form->BeginRecord(path));
    // replace() changes the string in place, so it works on a copy of the solver path.
    const QString solverXml = QString(form->solverPath()).replace(".raw", ".xml");
    // With the target occupied at the start, the parameter file first goes beside the solver's
    // file.
    EXPECT_TRUE(QFileInfo::exists(solverXml));
    // Freeing the name during the take lets the move at the end succeed, so no second box appears.
    ASSERT_TRUE(QFile::remove(path));
    form->EndRecord();
    ASSERT_EQ(boxes.texts.size(), 1);  // the question only
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(records + "/Freed.xml"));
    // The parameter file is moved and not copied, so nothing stays beside the solver's old path.
    EXPECT_FALSE(QFileInfo::exists(solverXml));
}

// A parameter file that cannot be written is named to the user when the take ends.
TEST_F(FormTest, AParameterFileThatCannotBeWrittenIsReported)
{
    liveActor("Walker");
    const QString path = records + "/Blocked.raw";
    // A folder of that name cannot be opened as a file for writing, which forces the failure
    // without touching permissions.
    ASSERT_TRUE(QDir(records).mkpath("Blocked.xml"));  // a folder where the file would go
    TextBoxes boxes;
    ASSERT_TRUE(form->BeginRecord(path));
    form->EndRecord();
    // The missing parameter file costs only a message: the take itself still arrives at its path.
    EXPECT_TRUE(QFileInfo::exists(path));
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[1],
        QString("The parameter file %1 of the recording could not be written.").arg(records + "/Blocked.xml"));
}

TEST_F(FormTest, TheBlinkAlternatesUntilTheEnd)
{
    liveActor("Walker");
    responder.expectMessage(kQuestion, QMessageBox::Yes);
    ASSERT_TRUE(form->BeginRecord(records + "/Blink.raw"));
    EXPECT_EQ(form->recordIconName(), "Record1.png");
    QStringList seen;
    for (int i = 0; i < 4; ++i) {
        // The blink step is called directly. No events are processed in this loop, so the form's
        // own timer cannot slip in an extra step and the sequence is exact.
        form->OnRecord();
        seen << form->recordIconName();
    }
    // The idle icon Record1 is not part of the blink: the first step goes to Record3, then 2 and 3
    // alternate until EndRecord() restores Record1.
    EXPECT_EQ(seen, QStringList({"Record3.png", "Record2.png", "Record3.png", "Record2.png"}));
    form->EndRecord();
    EXPECT_EQ(form->recordIconName(), "Record1.png");
}

TEST_F(FormTest, RemovingAnActorEndsTheRecording)
{
    Actor* a = liveActor("Walker");
    // A second actor stays in the list, so the test shows that losing one is enough to end the
    // take, even with another still present.
    liveActor("Runner");
    QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);
    responder.expectMessage(kQuestion, QMessageBox::Yes);
    ASSERT_TRUE(form->BeginRecord(records + "/Scene.raw"));
    ActorsManager::instance().removeActor(a, true);
    EXPECT_FALSE(form->isRecording());
    // The removal ends the take through the normal stop, so the signal comes once and the file is
    // kept.
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(QFileInfo::exists(records + "/Scene.raw"));
}

namespace {

// The Qt messages of the program, what its debug log takes, while it lives.
class MessageCatch
{
public:
    // Qt takes a plain function pointer as handler, so take() and the list it fills are static.
    // Installing returns the handler in force before, which the destructor puts back.
    MessageCatch() { previous_ = qInstallMessageHandler(&MessageCatch::take); }
    ~MessageCatch()
    {
        qInstallMessageHandler(previous_);
        // The list is shared by all instances, so it is emptied here for the next catch to start
        // clean.
        lines().clear();
    }
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }

private:
    // Messages are only collected and not passed on to the previous handler, so they do not reach
    // it while this object lives.
    static void take(QtMsgType, const QMessageLogContext&, const QString& text) { lines() << text; }
    QtMessageHandler previous_ = nullptr;
};

}  // namespace

// Every stop of a take leaves one line in the debug log naming the take, why it stopped and
// the file it is kept in.
TEST_F(FormTest, EveryStopTellsTheDebugLogTheTakeWhyAndWhereItIsKept)
{
    // Each row brings its own way to stop and the reason the log line must contain. The actor is
    // passed in because it is created anew for every row.
    const struct {
        const char* what;
        const char* why;
        std::function<void(Actor*)> stop;
    } rows[] = {
        {"the user", "stopped by the user", [this](Actor*) { form->EndRecord(); }},
        {"an actor leaves", "actor Walker left", [](Actor* a) { ActorsManager::instance().removeActor(a, true); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Actor* a = liveActor("Walker");
        responder.expectMessage(kQuestion, QMessageBox::Yes);
        const QString take = records + QStringLiteral("/Take %1.raw").arg(QLatin1String(r.what));
        ASSERT_TRUE(form->BeginRecord(take));
        // The catch starts after BeginRecord(), so only messages from the stop onwards are
        // counted.
        MessageCatch caught;
        r.stop(a);
        ASSERT_FALSE(form->isRecording());
        QStringList said;
        // Other Qt messages may arrive as well; only lines beginning with "Recording " count, and
        // there must be exactly one.
        for (const QString& line : MessageCatch::lines())
            if (line.startsWith(QStringLiteral("Recording ")))
                said << line;
        ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
        // For the first row the line has to hold "Take the user" in quotes, the reason "stopped by
        // the user" and the full path of the file.
        EXPECT_TRUE(said[0].contains(QStringLiteral("\"Take %1\"").arg(QLatin1String(r.what))) &&
            said[0].contains(QLatin1String(r.why)) && said[0].contains(take))
            << said[0].toStdString();
        EXPECT_TRUE(QFileInfo::exists(take));
        // After the second row the actor is already gone, so the list is checked first. After the
        // first row it is still there and would otherwise be a second Walker.
        if (ActorsManager::instance().actorCount() > 0)
            ActorsManager::instance().removeActor(a, true);
    }
}

TEST_F(FormTest, TheShutterRoadRunsTheSameStartAndStop)
{
    liveActor("Walker");
    // Shutter mode is switched on before the shortcuts are used.
    form->shutterAction()->setChecked(true);
    ASSERT_TRUE(form->shutterOn());
    QSignalSpy begun(form.get(), &YTMotionCaptureForm::OnBeginRecord);
    QSignalSpy ended(form.get(), &YTMotionCaptureForm::OnEndRecord);

    // Record start, shutter stop.
    responder.expectMessage(kQuestion, QMessageBox::Yes);
    ASSERT_TRUE(form->BeginRecord(records + "/First.raw"));
    // Emitting the signal stands in for the key press, so the test needs no focus or active
    // window. Shortcut 1 stops a take and shortcut 0 starts one.
    emit form->shutterShortcut(1)->activated();
    EXPECT_FALSE(form->isRecording());
    EXPECT_EQ(sdk->recordState(), 0);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(form->connectAction()->isEnabled());
    EXPECT_TRUE(form->calibrateAction()->isEnabled());

    // Shutter start (no question), Record stop.
    {
        // No question is announced to the responder for this start, but the record dialog still
        // opens and needs its driver.
        auto driver = acceptDialog("Second");
        emit form->shutterShortcut(0)->activated();
        EXPECT_TRUE(driver->done());
    }
    ASSERT_TRUE(form->isRecording());
    // Both spies live through the whole test, so the counts add up: one start by Record and one by
    // the shutter.
    EXPECT_EQ(begun.count(), 2);
    EXPECT_TRUE(QFileInfo::exists(records + "/Second.xml"));
    form->recordAction()->trigger();
    EXPECT_TRUE(QFileInfo::exists(records + "/Second.raw"));
    EXPECT_EQ(ended.count(), 2);
}

}  // namespace
