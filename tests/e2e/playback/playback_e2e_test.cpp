// The capture program started in-process with a recording as its first argument: the
// recording opens, the transport bar plays it, and the work-directory panel renames and
// deletes whole sets in a folder of its own.
#include "tests/support/home/redirecthome.h"
#include "tests/support/isolate/ownnetwork.h"
#include "app/recording/workdirwidget.h"
#include "app/recording/ytplaycontrollerpanel.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/widgets/qwtrangeslider.h"
#include "app/shell/ytsettings.h"
#include "tests/support/prompts/modaldriver.h"
#include "tests/support/prompts/promptresponder.h"
#include "zucore/solver/playcontroller.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QUdpSocket>
#include <gtest/gtest.h>

using zucore::solver::PlayController;

namespace {

// main sets these before it runs the tests against the live program, so the test bodies use them
// without a null check. The window is deleted once the run is over.
VexoApplication* g_app = nullptr;
MainWindow* g_window = nullptr;
QString g_sample;
QString g_root;

// The program runs on this same thread, so a wait has to keep handling its events or nothing would
// change. The condition is tested before the clock, and the clock is read between turns, so one
// long turn can overrun `ms`.
bool waitFor(const std::function<bool()>& cond, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the short sleep keeps the loop
        // from spinning.
        QThread::msleep(2);
    }
    return true;
}

// A file that can't be opened gives an empty array, which differs from the 32-byte digest of a
// file that exists but is empty.
QByteArray digestOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// Looked up afresh at each call, and null while the window has no such child. button(), frame()
// and the like dereference panel(), so the first wait of a test checks panel() before them.
YTPlayControllerPanel* panel() { return g_window->findChild<YTPlayControllerPanel*>(); }
WorkDirWidget* workDir() { return g_window->findChild<WorkDirWidget*>(); }
QPushButton* button(const char* name) { return panel()->findChild<QPushButton*>(QLatin1String(name)); }
// Reads what the bar displays, not the controller's position, so a check on it also covers the
// display. Text that is not a number reads as 0.
int frame() { return panel()->findChild<QLineEdit*>(QStringLiteral("lineEdit_FrameTime"))->text().toInt(); }
int state() { return PlayController::instance().state(); }

TEST(PlaybackEndToEnd, TheFirstArgumentOpensAndTheTransportPlaysIt)
{
    PlayController& pc = PlayController::instance();
    ASSERT_TRUE(waitFor([&] { return panel() && panel()->isEnabled() && button("Button_Play")->isEnabled(); }));
    EXPECT_EQ(QString::fromLocal8Bit(pc.filePath().c_str()), g_sample);
    EXPECT_EQ(state(), PlayController::Stopped);
    EXPECT_EQ(frame(), 0);
    const int total = pc.totalFrames();
    // With at least 101 frames, total / 2 is 50 or more. That lies outside the range 10 to 40 set
    // further down, so the narrowing has a position to clamp.
    ASSERT_GT(total, 100);
    EXPECT_EQ(panel()->rangeStart(), 0);
    // The range end is inclusive: 120 frames give 0 to 119.
    EXPECT_EQ(panel()->rangeEnd(), total - 1);

    auto* rate = panel()->findChild<QComboBox*>(QStringLiteral("comboBox_Rate"));
    rate->setCurrentIndex(2);  // half speed
    button("Button_Play")->click();
    ASSERT_TRUE(waitFor([] { return frame() >= 10; }));
    button("Button_Play")->click();
    ASSERT_TRUE(waitFor([] { return state() == PlayController::Paused && !button("Button_Play")->isChecked(); }));
    // Read after the pause has settled, so the position no longer moves: paused at 12, Next has to
    // show 13 and Previous 12 again.
    const int at = pc.playingPosition();
    button("Button_Next")->click();
    ASSERT_TRUE(waitFor([&] { return frame() == at + 1; }));
    button("Button_Previous")->click();
    ASSERT_TRUE(waitFor([&] { return frame() == at; }));
    button("Button_Last")->click();
    // The two ends leave different states: Last ends in Stopped, First in Paused.
    ASSERT_TRUE(waitFor([&] { return frame() == total - 1 && state() == PlayController::Stopped; }));
    button("Button_First")->click();
    ASSERT_TRUE(waitFor([&] { return frame() == 0 && state() == PlayController::Paused; }));

    // Narrowing while playing backward: paused, clamped, resumed backward.
    pc.setPlayingPosition(total / 2);
    button("Button_Playback")->click();
    ASSERT_TRUE(waitFor([] { return button("Button_Playback")->isChecked(); }));
    panel()->slotRangeChanged(10, 40);
    // Checked without a wait: the slot has to pause, clamp and resume before it returns. The
    // displayed frame may follow later, so that check waits.
    EXPECT_EQ(state(), PlayController::ReversePlaying);
    ASSERT_TRUE(waitFor([] { return frame() >= 10 && frame() <= 40; }));

    // Loop: forward at 10x wraps from the range end to its start.
    button("Button_Playback")->click();
    button("Button_Repeat")->click();
    rate->setCurrentIndex(6);
    EXPECT_FLOAT_EQ(pc.speed(), 10.0f);
    button("Button_Play")->click();
    // A frame of 12 or less proves nothing alone, as playing may begin there. At 40 the flag is
    // set but the wait goes on; a later 10 then ends it, which takes a wrap. The margins of a
    // frame or two allow for frames skipped at this speed.
    bool sawEnd = false;
    ASSERT_TRUE(waitFor([&] {
        if (frame() >= 39) sawEnd = true;
        return sawEnd && frame() <= 12;
    }));
    button("Button_Play")->click();
    // Repeat is a toggle on a controller shared by the whole process, so it is switched back off
    // before the next test.
    button("Button_Repeat")->click();
    EXPECT_FALSE(pc.isLoop());
}

TEST(PlaybackEndToEnd, TheWorkDirectoryRenamesAndDeletesWholeSets)
{
    QTemporaryDir work;
    const QDir d(work.path());
    // A set is four files with one base name. The fcd and avi hold text such as "fcd of Other", so
    // their digests tell one set from another. A failed ASSERT leaves just the lambda, which must
    // return void for it.
    auto copySet = [&](const QString& base) {
        ASSERT_TRUE(QFile::copy(g_sample, d.filePath(base + ".raw")));
        QFile::copy(QString(g_sample).replace(".raw", ".xml"), d.filePath(base + ".xml"));
        for (const char* s : {"fcd", "avi"}) {
            QFile f(d.filePath(base + "." + s));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(s) + " of " + base.toUtf8());
        }
    };
    copySet("Take1");
    copySet("Other");
    {
        PromptResponder answers;
        answers.expectDirectory(QStringLiteral("Vexo Sorbel Open Directory"), work.path());
        g_app->openDirectory();
    }
    WorkDirWidget* w = workDir();
    ASSERT_TRUE(w);
    // Eight files make two rows: a row stands for a set, not for a file.
    ASSERT_TRUE(waitFor([&] { return w->tree()->topLevelItemCount() == 2; }));
    // Null when the set is not listed. menuOf passes the result straight on, so a set has to be in
    // the tree before it is acted on.
    auto itemOf = [&](const QString& base) -> QTreeWidgetItem* {
        for (int i = 0; i < w->tree()->topLevelItemCount(); ++i)
            if (w->tree()->topLevelItem(i)->text(0) == base) return w->tree()->topLevelItem(i);
        return nullptr;
    };
    // The row is made current first because the menu is built for the current row. The menu is not
    // popped up; its actions are triggered directly, and the caller owns it.
    auto menuOf = [&](const QString& base) {
        w->tree()->setCurrentItem(itemOf(base));
        return std::unique_ptr<QMenu>(w->createContextMenu());
    };
    auto act = [&](const QString& base, const QString& entry) {
        auto menu = menuOf(base);
        for (QAction* a : menu->actions())
            if (a->text() == entry) a->trigger();
    };
    // Renames through the inline editor as a user would: opens it from the menu, types, presses
    // Return and waits for the panel to finish.
    auto renameTo = [&](const QString& base, const QString& typed) {
        act(base, "Rename");
        // The open editor: a closed one stays a hidden child until its deferred deletion.
        QPointer<QLineEdit> editor;
        ASSERT_TRUE(waitFor([&] {
            for (QLineEdit* e : w->tree()->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible()) editor = e;
            return !editor.isNull();
        }));
        editor->setText(typed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        // The delegate commits and closes the editor on a later turn of the event loop and the
        // panel renames on the turn after; with the 3D view drawing, one turn can take longer
        // than any fixed pause.
        ASSERT_TRUE(waitFor([&] { return editor.isNull() || !editor->isVisible(); }));
        bool settled = false;
        // Started after the editor has closed, so its firing shows that a further turn of the
        // event loop has passed.
        QTimer::singleShot(0, w, [&] { settled = true; });
        ASSERT_TRUE(waitFor([&] { return settled; }));
    };

    // Open Take1 through the panel: it offers neither Rename nor Delete now.
    act("Take1", "Open");
    // The menu's entries depend on which recording is open, so the controller must hold Take1
    // before the menu is read.
    ASSERT_TRUE(waitFor([&] { return QString::fromLocal8Bit(PlayController::instance().filePath().c_str()) == d.filePath("Take1.raw"); }));
    {
        auto menu = menuOf("Take1");
        QStringList entries;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) entries << a->text();
        EXPECT_EQ(entries, (QStringList{"Open", "Open containing folder..."}));
    }

    // Rename the other set: all four files, same bytes.
    QMap<QString, QByteArray> sums;
    for (const char* s : {"raw", "xml", "fcd", "avi"}) sums[s] = digestOf(d.filePath(QStringLiteral("Other.") + s));
    renameTo("Other", "Take3");
    for (const char* s : {"raw", "xml", "fcd", "avi"}) {
        EXPECT_FALSE(QFile::exists(d.filePath(QStringLiteral("Other.") + s))) << s;
        EXPECT_EQ(digestOf(d.filePath(QStringLiteral("Take3.") + s)), sums[s]) << s;
    }

    // A foreign Take2.xml refuses the rename: nothing moves.
    {
        // Take2.raw itself is free; the clash is with the xml alone, so the check has to cover the
        // whole set before the first file moves.
        QFile f(d.filePath("Take2.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("foreign");
    }
    // The second rename needs the new row, which may appear later than the files.
    ASSERT_TRUE(waitFor([&] { return itemOf("Take3") != nullptr; }));
    {
        PromptResponder answers;
        answers.expectMessage(d.filePath("Take2.xml") + " already exists.", QMessageBox::Ok);
        renameTo("Take3", "Take2");
        answers.verify();
    }
    for (const char* s : {"raw", "xml", "fcd", "avi"}) EXPECT_TRUE(QFile::exists(d.filePath(QStringLiteral("Take3.") + s))) << s;

    // Delete, confirmed: the whole set goes.
    {
        // The driver has to exist before the command: the confirmation runs its own event loop
        // inside trigger(), so act() returns after the dialog has closed.
        ModalDriver driver([](QDialog* dlg) { ModalDriver::click(dlg, "confirmButton"); });
        act("Take3", "Delete");
        EXPECT_TRUE(driver.done());
    }
    for (const char* s : {"raw", "xml", "fcd", "avi"}) EXPECT_FALSE(QFile::exists(d.filePath(QStringLiteral("Take3.") + s))) << s;

    // A recording written into the folder is listed and selected.
    ASSERT_TRUE(QFile::copy(g_sample, d.filePath("Fresh.raw")));
    // Nothing here asks for a refresh: the panel has to notice the file by itself while the wait
    // handles events. With no current row the condition is false.
    ASSERT_TRUE(waitFor([&] {
        return w->tree()->currentItem() && w->tree()->currentItem()->text(0) == "Fresh";
    }));
    // Take1 is still open from the work folder, which is removed when this test returns.
    PlayController::instance().closeFile(PlayController::CloseForOpen);
}

}  // namespace

int main(int argc, char** argv)
{
    // Found out before InitGoogleTest, which takes the flags it knows out of argv. A listing then
    // needs no sample and no application.
    const bool listing = vstest::listingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing) return RUN_ALL_TESTS();
    const std::string host = ownnet::hostAddressOrSkipAll();
    if (host.empty())
        return RUN_ALL_TESTS();

    QTemporaryDir root;
    // The setup steps return codes of their own, 2 to 5, which tell them apart from failed tests,
    // for which RUN_ALL_TESTS returns 1.
    if (!root.isValid()) return 2;
    const QString r = root.path();
    g_root = r;
    // Comes before the application and its settings are created, so that both start out in the
    // temporary root.
    vstest::redirectHome(r);

    // The sample, made by the sample tool into a folder of its own.
    g_sample = QDir(r).filePath(QStringLiteral("sample/Sample_202601010000.raw"));
    QDir(r).mkpath(QStringLiteral("sample"));
    {
        QProcess p;
        p.start(QStringLiteral(VS_SAMPLEREC), {QStringLiteral("--output"), g_sample, QStringLiteral("--seconds"), QStringLiteral("4")});
        // waitForFinished is also false when the tool could not start. Its 4 seconds must give
        // over 100 frames, so more than 25 a second, for the playback test.
        if (!p.waitForFinished(120000) || p.exitCode() != 0) return 5;
    }

    // Qt keeps a reference to the count and uses the argument array later, so these locals stay in
    // main's scope for the whole run. The count of 2 leaves out the closing null.
    int args = 2;
    QByteArray program = argv[0];
    QByteArray first = g_sample.toLocal8Bit();
    char* appArgv[] = {program.data(), first.data(), nullptr};
    // The offscreen platform frees its screen objects only in part: the application object
    // lives until the process ends.
    static VexoApplication* app = new VexoApplication(args, appArgv);
    g_app = app;
    {
        YTSettings s;
        s.setValue(SettingsKey::EnableWelcomeShow, false);
        s.setValue(SettingsKey::EnableWizardShow, false);
        QUdpSocket probe;
        // Port 0 lets the system pick a free port. The probe closes at the end of this block,
        // before init(), so the number is free again for the program.
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        s.setValue(SettingsKey::SorbelHostAddress, QString::fromStdString(host));
        s.setValue(SettingsKey::SorbelHostPort, probe.localPort());
        s.sync();
    }
    if (!app->init()) return 3;
    auto* window = new MainWindow;
    g_window = window;
    app->initMainWindow(window);
    window->show();
    if (!app->startDevices()) return 4;
    // The result is kept while the program is taken down: shutdown with the window still there,
    // then the window, then the application's members.
    const int rc = RUN_ALL_TESTS();
    app->shutdown();
    delete window;
    app->releaseMembers();
    return rc;
}
