// The main window: object names and menus, full screen and Escape, dropped recordings,
// the layout commands and their dialogs.
#include "tests/app/shell/application/app_test_env.h"
#include "app/shell/application/welcomedialog.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/workspace/equipmentidelegateimpl.h"
#include "app/workspace/ytbonemapgeneratordlg.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include "app/shell/dialogs/floatlabel.h"
#include "app/shell/dialogs/ytaboutdialog.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/fileversion.h"
#include "app/shell/shellcontext.h"
#include "app/shell/widgets/ytdockwidget.h"
#include "app/shell/ytsettings.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "tests/support/prompts/modaldriver.h"
#include "tests/support/prompts/promptresponder.h"
#include "tests/support/wait/waitfor.h"
#include "zucore/solver/binding/coresolverbase.h"
#include "zucore/comm/netaddress.h"

#include <QActionGroup>
#include <memory>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>

using apptest::app;
using apptest::window;

namespace {

// Titles of the menu bar in order, with their mnemonic ampersands; actions that carry no menu are
// left out.
QStringList barMenus()
{
    QStringList out;
    for (QAction* a : window()->menuBar()->actions())
        if (a->menu()) out.append(a->text());
    return out;
}

// Reads the layout entries afresh from the action group on each call, so a test sees layouts
// added, deleted or retexted since the last one.
QStringList layoutEntries()
{
    QStringList out;
    for (QAction* a : window()->findChild<QActionGroup*>("LayoutActionGroup")->actions()) out.append(a->text());
    return out;
}

// The text of the ticked layout, or an empty string when none is ticked. It shows what the menu
// says, which the tests compare separately with the layout manager's current id.
QString checkedLayout()
{
    QAction* a = window()->findChild<QActionGroup*>("LayoutActionGroup")->checkedAction();
    return a ? a->text() : QString();
}

// Saves the current layout under a new name through the layout dialog.
void saveNewLayout(const QString& name)
{
    MainWindow* w = window();
    // OnNewLayout() blocks while its dialog is open, so the typing and the click are queued
    // beforehand and run inside the dialog's own event loop.
    QTimer::singleShot(0, [w, name] {
        QDialog* d = w->layoutDialog();
        // A fatal assertion leaves this lambda, not the test that called the helper.
        ASSERT_NE(d, nullptr);
        d->findChild<QLineEdit*>("layoutNameEdit")->setText(name);
        d->findChild<QPushButton*>("saveButton")->click();
    });
    w->OnNewLayout();
}

// Every test starts from the built-in layouts, out of full screen, in the program's own
// language, whatever a test before it left.
class MainWindowTest : public ::testing::Test
{
protected:
    // One window serves the whole program run, so what an earlier test changed is put back here.
    // OnFullScreen is a signal, and calling it emits it; the guard avoids that when the window is
    // not in full screen. OnTranslate() renews texts that a translator, since removed, may have
    // changed, and the last line handles events still queued.
    void SetUp() override
    {
        MainWindow* w = window();
        if (w->isFullScreen()) w->OnFullScreen(false);
        w->OnTranslate();
        w->resetLayouts();
        QCoreApplication::processEvents();
    }
};

TEST_F(MainWindowTest, ObjectNamesMenusAndNoStyleOutsideExpertMode)
{
    for (const char* name : {"BvhSceneWidget", "MainMenuBar", "File", "Help", "LayoutMenu", "LayoutActionGroup",
                             "LayoutBeforeAction", "dockPanels", "statusBarAction", "MotionCaptureToolBar"})
        EXPECT_NE(window()->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(window()->objectName(), "VexoMainWindow");
    // Titled before any file opens, in the program's name.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Vexo Sorbel");
    EXPECT_EQ(window()->windowTitle(), "Vexo Sorbel");
    EXPECT_EQ(barMenus(), (QStringList{"&File", "Wi&ndow", "&Tools", "&Help"}));
    EXPECT_EQ(layoutEntries(), (QStringList{"F&ull Function", "&Editing", "&Capture", "&Replay and Demo"}));
    EXPECT_EQ(checkedLayout(), "F&ull Function");
    // The window was made with expert mode off, so no style menu may exist anywhere below it, not
    // just on the menu bar.
    for (QMenu* m : window()->findChildren<QMenu*>()) EXPECT_NE(m->title(), "&Style");
    const QStringList file = [] {
        QStringList t;
        for (QAction* a : window()->findChild<QMenu*>("File")->actions())
            if (!a->isSeparator()) t.append(a->text());
        return t;
    }();
    EXPECT_EQ(file,
        (QStringList{"&Open File...", "Open &Directory...", "Re&cent File", "Recent Di&rectory", "Se&ttings...",
            "E&xport...", "&Import...", "&Exit"}));
    EXPECT_EQ(shellContext().statusBar, window()->statusBarWidget());
    // Without a network address the bar says, once, that network hubs wait for one.
    std::list<std::string> addresses;
    // The expected text depends on the machine running the test. With an address the bar must say
    // "Ready"; without one either "Ready" or the warning is accepted.
    if (zucore::comm::localIpv4AddressTexts(addresses, nullptr))
        EXPECT_EQ(apptest::statusAtStart(), "Ready");
    else
        EXPECT_TRUE(
            apptest::statusAtStart() == "Ready" || apptest::statusAtStart().startsWith("Warning: No network address"))
            << apptest::statusAtStart().toStdString();
}

TEST_F(MainWindowTest, FullScreenHidesEverythingAndEscapeBringsItBack)
{
    QSignalSpy spy(window(), &MainWindow::OnFullScreen);
    // A dock of the test's own, shown beforehand, so its hiding can be put down to full screen. It
    // is a local object with the window as parent; it is taken out of the window at the end and
    // destroyed on return, long before the window.
    QDockWidget dock(window());
    dock.setObjectName("TestDock");
    window()->addDockWidget(Qt::RightDockWidgetArea, &dock);
    dock.show();
    window()->setFullScreen(true);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_TRUE(window()->isFullScreen());
    // isHidden() tells whether the widget itself was hidden, while isVisible() would also be false
    // because of a hidden parent.
    EXPECT_TRUE(window()->menuBar()->isHidden());
    EXPECT_TRUE(window()->statusBar()->isHidden());
    EXPECT_TRUE(dock.isHidden());
    EXPECT_TRUE(window()->captureForm()->captureToolBar()->isHidden());
    ASSERT_NE(window()->floatLabel(), nullptr);
    EXPECT_TRUE(window()->floatLabel()->isVisible());
    // An id other than 0 means that the timer which hides the hint is running.
    EXPECT_NE(window()->floatLabel()->hideTimerId(), 0);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent() delivers at once, so the signal count can be checked on the next line without
    // turning the event loop.
    QCoreApplication::sendEvent(window(), &esc);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FALSE(spy.at(1).at(0).toBool());
    EXPECT_FALSE(window()->isFullScreen());
    EXPECT_FALSE(window()->menuBar()->isHidden());
    EXPECT_FALSE(window()->statusBar()->isHidden());
    EXPECT_FALSE(window()->captureForm()->captureToolBar()->isHidden());
    // Escape outside full screen reaches the base class and switches nothing.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window(), &again);
    EXPECT_EQ(spy.count(), 2);
    window()->removeDockWidget(&dock);
}

// The hint deletes itself when closed: the next full screen makes a new one; Escape typed
// while the hint has the focus reaches the window and leaves full screen.
TEST_F(MainWindowTest, ClosedFullScreenHintIsMadeAgainAndPassesEscapeOn)
{
    // Two round trips: the first loses its hint by closing it, the second must get a new one and
    // leave full screen through it.
    window()->setFullScreen(true);
    QPointer<FloatLabel> first = window()->floatLabel();
    ASSERT_TRUE(first);
    first->close();
    // A deferred delete normally waits for control to return to the event loop. Sending it here
    // destroys the hint at once, which the guarded pointer shows by turning null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    window()->setFullScreen(false);
    window()->setFullScreen(true);
    ASSERT_NE(window()->floatLabel(), nullptr);
    EXPECT_TRUE(window()->floatLabel()->isVisible());
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window()->floatLabel(), &esc);
    // Delivers what is queued for the window, so an Escape that the hint passes on by posting has
    // arrived before the checks.
    QCoreApplication::sendPostedEvents(window());
    EXPECT_FALSE(window()->isFullScreen());
    EXPECT_FALSE(window()->floatLabel()->isVisible());
    EXPECT_EQ(window()->floatLabel()->hideTimerId(), 0);
}

TEST_F(MainWindowTest, DragsAcceptOnlyAnExistingRawFile)
{
    QTemporaryDir dir;
    // Makes an empty file and returns its full path. An empty a.RAW is enough to be accepted, so
    // the drag is judged without looking at the content, and the suffix without regard to case.
    auto touch = [&dir](const QString& name) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        return f.fileName();
    };
    const QString raw = touch("a.RAW"), bvh = touch("b.bvh");
    struct Case
    {
        QString path;
        bool accepted;
    };
    for (const Case& c : {Case{raw, true}, Case{bvh, false}, Case{dir.path(), false}, Case{dir.filePath("gone.raw"), false}}) {
        QMimeData data;
        // A good recording always follows as the second URL. The cases that must be refused
        // therefore also show that the first URL decides.
        data.setUrls({QUrl::fromLocalFile(c.path), QUrl::fromLocalFile(raw)});
        QDragEnterEvent e(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts from a refusal, so an accepted event can only have been accepted by its receiver.
        e.setAccepted(false);
        QCoreApplication::sendEvent(window(), &e);
        EXPECT_EQ(e.isAccepted(), c.accepted) << c.path.toStdString();
    }
}

// Covers the wrap at both ends, from 0 back to 3 and from 3 on to 0, and then stepping through the
// ids after a user layout has come and gone.
TEST_F(MainWindowTest, NextAndPreviousWrapAndFollowIdsAfterADelete)
{
    MainWindow* w = window();
    YTLayoutManager* m = w->layoutManager();
    EXPECT_EQ(m->layoutIds(), (QList<int>{0, 1, 2, 3}));
    w->previousLayout();
    EXPECT_EQ(m->currentLayout(), 3);
    EXPECT_EQ(checkedLayout(), "&Replay and Demo");
    w->nextLayout();
    EXPECT_EQ(m->currentLayout(), 0);
    // A layout of the user's own (id 4) deleted through the dialog, which stays open until
    // "OK" and offers only the user's layouts.
    saveNewLayout("walk");
    EXPECT_EQ(m->layoutIds(), (QList<int>{0, 1, 2, 3, 4}));
    // Switching the layout and ticking its menu entry are separate calls. Going to layout 0 first
    // means that the layout deleted below is not the current one.
    w->OnLayout(0);
    w->checkLayoutAction(0);
    PromptResponder prompts;
    prompts.expectMessage("Delete the layout \"walk\"? It cannot be restored.", QMessageBox::Yes);
    // Queued before OnDeleteLayout(), which blocks until "OK" is pressed. The list must hold one
    // entry before the deletion and none after it, with the dialog still open.
    QTimer::singleShot(0, [w] {
        QDialog* d = w->layoutDialog();
        ASSERT_NE(d, nullptr);
        auto* combo = d->findChild<QComboBox*>("layoutCombo");
        ASSERT_EQ(combo->count(), 1);
        EXPECT_EQ(combo->itemText(0), "walk");
        d->findChild<QPushButton*>("deleteButton")->click();
        EXPECT_EQ(combo->count(), 0);
        d->findChild<QPushButton*>("okButton")->click();
    });
    w->OnDeleteLayout();
    prompts.verify();
    ASSERT_FALSE(prompts.shown().isEmpty());
    // The safe answer is the default, so pressing Enter at the question deletes nothing.
    EXPECT_EQ(prompts.shown().last().defaultButton, QMessageBox::No);
    EXPECT_EQ(m->layoutIds(), (QList<int>{0, 1, 2, 3}));
    w->OnLayout(1);
    w->checkLayoutAction(1);
    // From layout 1 the next is 2 again: the deleted id 4 leaves no trace in the order.
    w->nextLayout();
    EXPECT_EQ(m->currentLayout(), 2);
    EXPECT_EQ(checkedLayout(), "&Capture");
}

TEST_F(MainWindowTest, NewLayoutRefusesBlankNamesAndKeepsSpaces)
{
    MainWindow* w = window();
    PromptResponder prompts;
    prompts.expectMessage("Please input a name.", QMessageBox::Ok);
    // One visit to the dialog tries two names. Three spaces are refused with a message and leave
    // the dialog open; "  walk  " is accepted and closes it, with its outer spaces kept in the
    // menu entry.
    QTimer::singleShot(0, [w] {
        QDialog* d = w->layoutDialog();
        ASSERT_NE(d, nullptr);
        d->findChild<QLineEdit*>("layoutNameEdit")->setText("   ");
        d->findChild<QPushButton*>("saveButton")->click();
        EXPECT_TRUE(d->isVisible());
        d->findChild<QLineEdit*>("layoutNameEdit")->setText("  walk  ");
        d->findChild<QPushButton*>("saveButton")->click();
    });
    w->OnNewLayout();
    prompts.verify();
    EXPECT_EQ(w->layoutManager()->layoutIds(), (QList<int>{0, 1, 2, 3, 4}));
    // The new layout gets the next id, 4, and becomes the current one at once.
    EXPECT_EQ(w->layoutManager()->currentLayout(), 4);
    EXPECT_EQ(checkedLayout(), "  walk  ");
}

// The built-in layouts are never offered for deletion; a stray Enter in the dialog presses
// "OK", not "Delete"; a user layout goes only after a Yes.
TEST_F(MainWindowTest, BuiltInLayoutsCannotBeDeletedAndAUserLayoutOnlyAfterYes)
{
    MainWindow* w = window();
    {
        // With no layout of the user's own there is just a message and no dialog, so nothing has
        // to be queued to close one. The block gives this message a responder of its own, apart
        // from the question further down.
        PromptResponder prompts;
        prompts.expectMessage(
            "The built-in layouts cannot be deleted, and there is no layout of your own.", QMessageBox::Ok);
        w->OnDeleteLayout();
        prompts.verify();
    }
    EXPECT_EQ(w->layoutManager()->layoutIds(), (QList<int>{0, 1, 2, 3}));
    saveNewLayout("mine");
    PromptResponder prompts;
    prompts.expectMessage("Delete the layout \"mine\"? It cannot be restored.", QMessageBox::No);
    QTimer::singleShot(0, [w] {
        QDialog* d = w->layoutDialog();
        ASSERT_NE(d, nullptr);
        auto* combo = d->findChild<QComboBox*>("layoutCombo");
        EXPECT_EQ(combo->count(), 1);
        // An auto-default button would take over Enter while it has the focus; switching that off
        // leaves Enter to "OK".
        EXPECT_FALSE(d->findChild<QPushButton*>("deleteButton")->autoDefault());
        EXPECT_TRUE(d->findChild<QPushButton*>("okButton")->isDefault());
        d->findChild<QPushButton*>("deleteButton")->click();  // answered No
        EXPECT_EQ(combo->count(), 1);
        // The key goes to the combo box, which leaves Return to the dialog, and the dialog then
        // presses its default button. This also ends the blocking call below.
        QTest::keyClick(combo, Qt::Key_Return);  // the default button: OK
    });
    w->OnDeleteLayout();
    prompts.verify();
    EXPECT_EQ(w->layoutManager()->layoutIds(), (QList<int>{0, 1, 2, 3, 4}));
    // Once the dialog has closed, the window no longer hands out a pointer to it.
    EXPECT_EQ(w->layoutDialog(), nullptr);
}

TEST_F(MainWindowTest, ResetLayoutsSaysWhatItDropsAndBringsBackTheFour)
{
    MainWindow* w = window();
    YTSettings s;
    // Stores an answer for the reset to forget. The checks below ask whether the key exists, not
    // what it holds: after No it must remain, after Yes it must be gone.
    s.setValue(SettingsKey::EnableWelcomeShow, false);
    saveNewLayout("walk");
    const QString question = "Reset every layout to the program's default?\n"
                             "Your own layouts will be deleted: \"walk\".\n"
                             "The built-in layouts lose their changes, and the answers remembered with \"Don't "
                             "show this again\" are asked again.";
    {
        PromptResponder prompts;
        prompts.expectMessage(question, QMessageBox::No);
        w->OnResetLayout();
        prompts.verify();
        ASSERT_FALSE(prompts.shown().isEmpty());
        EXPECT_EQ(prompts.shown().last().defaultButton, QMessageBox::No);
    }
    EXPECT_EQ(w->layoutManager()->layoutIds(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(s.contains(SettingsKey::EnableWelcomeShow));
    {
        PromptResponder prompts;
        prompts.expectMessage(question, QMessageBox::Yes);
        w->OnResetLayout();
        prompts.verify();
    }
    EXPECT_FALSE(s.contains(SettingsKey::EnableWelcomeShow));
    EXPECT_EQ(w->layoutManager()->layoutIds(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(layoutEntries(), (QStringList{"F&ull Function", "&Editing", "&Capture", "&Replay and Demo"}));
    EXPECT_EQ(checkedLayout(), "F&ull Function");
}

// Applies three layouts to a small window filled with extra bottom docks, and checks that the
// central view keeps its minimum share and that no docked panel is squeezed to nothing.
TEST_F(MainWindowTest, ABuiltInLayoutLeavesTheSceneAtLeastItsShareOfTheHeight)
{
    // Built-in layouts hold bottom panels sized for a large window; in a small one the
    // 3D view would get what is left.
    MainWindow* w = window();
    w->show();
    w->resize(840, 640);
    QList<QDockWidget*> docks;
    for (const char* name : {"PlayController", "WorkDirectoryPanel", "SensorsManagerPanel"}) {
        auto* d = new YTDockWidget(QString::fromLatin1(name), w);
        d->setObjectName(QString::fromLatin1(name));
        auto* body = new QLabel(QString::fromLatin1(name));
        // A minimum height makes the panels really compete with the scene for room.
        body->setMinimumHeight(40);
        d->setWidget(body);
        w->addDockWidget(Qt::BottomDockWidgetArea, d);
        docks.append(d);
    }
    QWidget* scene = w->centralWidget();
    for (int id : {0, 2, 1}) {
        w->OnLayout(id);
        // Sizes settle over several turns of the event loop, hence the wait. The share is cut to
        // whole pixels, and 2 more pixels are allowed below it.
        const bool roomy = vstest::waitFor(
            [&] { return scene->height() >= int(w->height() * MainWindow::kSceneShare) - 2; }, 5000);
        EXPECT_TRUE(roomy) << "layout " << id << ": scene " << scene->height() << " of " << w->height();
        for (QDockWidget* d : docks)
            if (!d->isFloating() && d->isVisible()) {
                EXPECT_GT(d->height(), 0) << d->objectName().toStdString();
            }
    }
    // The test's docks go before the layout is applied again, so the last layout is laid out
    // without them.
    qDeleteAll(docks);
    w->OnLayout(0);
}

// Full screen hides both the menu and the status bar. Hiding just the status bar beforehand makes
// the two states differ: a stored hidden bar with a shown menu can only be the state from before
// full screen.
TEST_F(MainWindowTest, ClosingInFullScreenStoresTheStateFromBefore)
{
    MainWindow* w = window();
    w->statusBar()->hide();
    w->setFullScreen(true);
    w->saveLayoutOnClose();
    LayoutContent stored;
    w->layoutManager()->loadCurrentUser(stored);
    EXPECT_FALSE(stored.showStatusBar);
    EXPECT_TRUE(stored.showMenu);
    w->setFullScreen(false);
    // Undoes the test's own hiding of the bar, which leaving full screen rightly keeps.
    w->statusBar()->show();
}

}  // namespace

namespace {

// Marks every text of the main window's context, as a loaded language would change it (the
// modules' menus, of other contexts, stay as they are).
class MarkingTranslator : public QTranslator
{
public:
    // A null string tells Qt that this translator has no entry, so it falls back to other
    // translators or the source text. That is how the texts of other contexts stay unmarked.
    QString translate(const char* context, const char* source, const char* = nullptr, int = -1) const override
    {
        return QByteArray(context) == "MainWindow" ? QStringLiteral("~") + QString::fromUtf8(source) : QString();
    }
};

TEST_F(MainWindowTest, LanguageChangeRetextsMenusAndBuiltInLayoutsButNotUserLayouts)
{
    MainWindow* w = window();
    saveNewLayout("walk");
    ASSERT_EQ(layoutEntries().size(), 5);

    MarkingTranslator marks;
    QCoreApplication::installTranslator(&marks);
    w->OnTranslate();
    // "&Tools" stays unmarked because its text comes from another context. In the layout list
    // below, "walk" stays as the user typed it, since a name is not a text to translate.
    EXPECT_EQ(barMenus(), (QStringList{"~&File", "~Wi&ndow", "&Tools", "~&Help"}));
    EXPECT_EQ(layoutEntries(), (QStringList{"~F&ull Function", "~&Editing", "~&Capture", "~&Replay and Demo", "walk"}));
    QCoreApplication::removeTranslator(&marks);
    w->OnTranslate();
    EXPECT_EQ(barMenus(), (QStringList{"&File", "Wi&ndow", "&Tools", "&Help"}));
}

TEST_F(MainWindowTest, StyleMenuOnlyInExpertMode)
{
    // a window made while expert mode is on carries the style choices
    app()->launchRecord()->expertMode = true;
    {
        // A second main window beside the shared one. Its block ends before the flag is switched
        // back, so it lives wholly in expert mode.
        MainWindow expert;
        QMenu* style = nullptr;
        for (QMenu* m : expert.findChildren<QMenu*>())
            if (m->title() == "&Style") style = m;
        ASSERT_NE(style, nullptr);
        QStringList entries;
        // A ticked entry gets a trailing "*", which lets one comparison check the texts, their
        // order and the choice: here the dark style alone is ticked.
        for (QAction* a : style->actions()) entries.append(a->text() + (a->isChecked() ? "*" : ""));
        EXPECT_EQ(entries, (QStringList{"&Dark*", "L&ight", "&Simple"}));
    }
    app()->launchRecord()->expertMode = false;
    // The shared window was built earlier, so switching the flag on and off must not have given it
    // a style menu.
    for (QMenu* m : window()->findChildren<QMenu*>()) EXPECT_NE(m->title(), "&Style");
}

// Finds an entry of the Help menu by its exact text, ampersand and dots included, and returns null
// when there is none.
QAction* helpEntry(QWidget* w, const QString& text)
{
    for (QAction* a : w->findChild<QMenu*>("Help")->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// The slot opens the generator modally without parent and deletes it after; only expert
// mode puts it on the Help menu.
TEST_F(MainWindowTest, BoneMapGeneratorOpensByNameAndOnHelpMenuOnlyInExpertMode)
{
    EXPECT_EQ(helpEntry(window(), "&Bone Map Generator..."), nullptr);
    QPointer<QDialog> seen;
    // Made before the slot is called, because the slot blocks while the dialog is open; the driver
    // then checks the dialog and closes it from within.
    ModalDriver driver([&seen](QDialog* d) {
        seen = d;
        EXPECT_NE(qobject_cast<YTBoneMapGeneratorDlg*>(d), nullptr);
        EXPECT_EQ(d->windowTitle(), "Bone Map Generator");
        EXPECT_EQ(d->parentWidget(), nullptr);
        EXPECT_TRUE(d->isModal());
        auto* table = d->findChild<QTableWidget*>("tableWidget");
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->rowCount(), 167);
        ModalDriver::click(d, "Cancel");
    });
    // Calls the slot by its name, so it works although the shared window has no menu entry for it.
    // A missing slot would make the call return false.
    ASSERT_TRUE(QMetaObject::invokeMethod(window(), "OnOpenBoneMapGenerator"));
    EXPECT_TRUE(driver.done());
    // The guarded pointer has turned null, so the dialog was deleted by the time the slot
    // returned.
    EXPECT_TRUE(seen.isNull());

    app()->launchRecord()->expertMode = true;
    {
        MainWindow expert;
        QAction* entry = helpEntry(&expert, "&Bone Map Generator...");
        ASSERT_NE(entry, nullptr);
        // Leaves the dialog by "Close", where the first part used "Cancel"; either must end the
        // modal call.
        ModalDriver close([](QDialog* d) { ModalDriver::click(d, "Close"); });
        entry->trigger();
        EXPECT_TRUE(close.done());
    }
    app()->launchRecord()->expertMode = false;
}

}  // namespace

namespace {

// The welcome observes the devices while open and hands them back to the capture form;
// "Don't show this again" is stored when it closes; a recording disables its list.
TEST_F(MainWindowTest, WelcomeObservesDevicesWhileOpenAndRemembersItsSwitch)
{
    MainWindow* w = window();
    zucore::EquipmentsManagerExt* ext = zucore::EquipmentsManagerExt::instance();
    // setDelegate() returns the delegate it replaces, so the present one is read by taking it out
    // and putting it straight back.
    auto observer = [ext] {
        auto* current = ext->setDelegate(nullptr);
        ext->setDelegate(current);
        return current;
    };
    w->ShowWelcome();
    QPointer<WelcomeDialog> welcome = w->findChild<WelcomeDialog*>();
    ASSERT_FALSE(welcome.isNull());
    EXPECT_TRUE(welcome->isVisible());
    EXPECT_EQ(welcome->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(welcome->size(), QSize(708, 468));
    EXPECT_EQ(observer(), welcome->candidateList());
    EXPECT_FALSE(welcome->dontShowBox()->isChecked());
    // The recording signals are emitted by hand, so the list's reaction is tested without a device
    // or an actual recording.
    emit w->captureForm()->OnBeginRecord(QString());
    EXPECT_FALSE(welcome->candidateList()->isEnabled());
    emit w->captureForm()->OnEndRecord(QString());
    EXPECT_TRUE(welcome->candidateList()->isEnabled());
    // Ticking the box comes before the close, because the switch is written when the dialog
    // closes. The pending deletion is then sent at once, after which the guarded pointer must be
    // null.
    welcome->dontShowBox()->setChecked(true);
    welcome->closeButton()->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(welcome.isNull());
    // The fallback is true, so reading false proves that the value was really stored.
    EXPECT_FALSE(shellContext().settings->value("UILayout3/EnableWelcomeShow", true).toBool());
    EXPECT_EQ(observer(), w->captureForm()->equipmentDelegate());
    // Puts the switch back on, since the settings outlive this test.
    shellContext().settings->setValue("UILayout3/EnableWelcomeShow", true);
}

TEST_F(MainWindowTest, WelcomeShortensLongPaths)
{
    const QString name12 = QStringLiteral("take_001.raw");
    // One slash, 59 - 12 - 1 = 46 letters, another slash and the 12-letter name make 60. The
    // expected text is shorter: the first 28 characters, ".../" and the name, 44 in all.
    const QString path60 = QStringLiteral("/") + QString(59 - name12.size() - 1, QLatin1Char('d')) + "/" + name12;
    ASSERT_EQ(path60.size(), 60);
    EXPECT_EQ(WelcomeDialog::displayText(path60), path60.left(28) + ".../" + name12);
    // A name of 36 + 4 = 40 characters is long enough that the folder is dropped altogether, while
    // the short path below comes back unchanged.
    const QString name40 = QString(36, QLatin1Char('n')) + ".raw";
    EXPECT_EQ(WelcomeDialog::displayText("/some/folder/" + name40), name40);
    EXPECT_EQ(WelcomeDialog::displayText("/short/take.raw"), "/short/take.raw");
}

// Paths from users and devices never become markup: a path holding a quote, "<", ">" and
// "&" shows literally and opens its own file; missing files leave no gap; at most five.
TEST_F(MainWindowTest, WelcomeRecentFilesShowLiterallyAndOpenTheirOwnFile)
{
    QTemporaryDir dir;
    const QString hostile = dir.path() + QStringLiteral("/a\"<b>&c.raw");
    QStringList paths;
    for (int i = 0; i < 6; ++i)
        paths << dir.path() + QStringLiteral("/take%1.raw").arg(i);
    paths.insert(1, hostile);
    // The order is now take0, the odd name, the missing file, then take1 to take5. The first five
    // entries are therefore take0, the odd name, missing, take1 and take2.
    paths.insert(2, dir.path() + QStringLiteral("/missing.raw"));
    for (const QString& p : paths) {
        if (p.contains("missing"))
            continue;
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    YTRecentRecorder* recorder = shellContext().recentRecorder;
    ASSERT_NE(recorder, nullptr);
    // Added from last to first, because the latest file added heads the recent list; the list then
    // has the same order as the paths here.
    for (int i = paths.size() - 1; i >= 0; --i)
        recorder->addRecentFile(paths.at(i));
    QStringList opened;
    // Replaces the real opening with a note of the path asked for. The empty result stands for an
    // open that did not succeed. The lambda refers to a local list, so the opener is reset before
    // the test ends.
    WelcomeDialog::setOpener([&](const QString& p) {
        opened << p;
        return QString();
    });
    {
        WelcomeDialog welcome(window());
        // Five entries taken, the missing one skipped: four labels, no gap.
        ASSERT_EQ(welcome.recentLabels().size(), 4);
        // Rows lie 35 apart. The third label, take1, sits at 150 and not at 185, so the missing
        // file in front of it takes no row.
        EXPECT_EQ(welcome.recentLabels().at(0)->pos(), QPoint(340, 80));
        EXPECT_EQ(welcome.recentLabels().at(1)->pos(), QPoint(340, 115));
        EXPECT_EQ(welcome.recentLabels().at(2)->pos(), QPoint(340, 150));
        QLabel* label = welcome.recentLabels().at(1);
        // Renders the label's markup back to plain text. If the quote, the brackets or the "&" had
        // been taken as markup, the result would differ from the displayed path.
        QTextDocument doc;
        doc.setHtml(label->text());
        EXPECT_EQ(doc.toPlainText(), WelcomeDialog::displayText(hostile));
        emit label->linkActivated(QStringLiteral("recent"));
        EXPECT_EQ(opened, QStringList{hostile});
        // "Open the file" cancelled: the welcome comes back.
        welcome.show();
        emit welcome.openLink()->linkActivated(QStringLiteral("open"));
        // The "open" link names no file of its own, so the opener receives an empty path.
        EXPECT_EQ(opened.last(), QString());
        EXPECT_TRUE(welcome.isVisible());
        welcome.hide();
    }
    WelcomeDialog::setOpener(nullptr);
    // Files that no longer exist leave the list.
    ASSERT_TRUE(dir.remove());
    for (const QString& p : paths)
        recorder->openRecentFile(p);
}

TEST_F(MainWindowTest, AboutIsModalWithTheProgramAndEngineVersions)
{
    YTAboutDialog about(window());
    EXPECT_TRUE(about.isModal());
    EXPECT_EQ(about.windowTitle(), "About");
    // The caller owns the object returned, so a unique pointer takes it over.
    const std::unique_ptr<FileVersion> own(createFileVersion(1));
    ASSERT_TRUE(own);
    EXPECT_FALSE(own->productVersion().isEmpty());
    // The engine's version is asked of the library itself, so the expected text follows the
    // library in use and needs no change when that is updated.
    const auto lib = zucore::solver::CoreSolverBase::libVersion();
    EXPECT_EQ(about.versionLabel()->text(),
        "Vexo Sorbel Version: " + own->productVersion() + "\nCalculation Engine Version: " +
            QString("%1.%2.%3.%4").arg(lib.parts[0]).arg(lib.parts[1]).arg(lib.parts[2]).arg(lib.parts[3]) + "\n");
}

}  // namespace

// A dock the layout shows lies in the window, itself or the front tab of its group.
bool onScreen(QMainWindow* w, QDockWidget* d)
{
    // Qt's list of tabbed partners leaves out the dock asked about, so it is added in front. A
    // dock without partners is then judged by itself.
    QList<QDockWidget*> group = w->tabifiedDockWidgets(d);
    group.prepend(d);
    // A dock behind another tab can still count as visible, so its rectangle must have a size and
    // also meet the window's own rectangle.
    for (QDockWidget* g : group)
        if (g->isVisible() && g->width() > 0 && g->height() > 0 && w->rect().intersects(g->geometry()))
            return true;
    return false;
}

// Names the window's direct docks that should be seen but are not. Closed and floating docks are
// left out, so an empty list means the layout has lost nothing; the names serve as the failure
// message.
QStringList lostDocks(QMainWindow* w)
{
    QStringList lost;
    for (QDockWidget* d : w->findChildren<QDockWidget*>())
        if (d->parentWidget() == w && !d->isHidden() && !d->isFloating() && !onScreen(w, d))
            lost << d->objectName();
    return lost;
}

TEST_F(MainWindowTest, EveryBuiltInLayoutShowsTheDocksItTicksAndResetBringsThemBack)
{
    MainWindow* w = window();
    w->show();
    w->resize(1200, 800);
    struct Case {
        int id;
        QString entry;
        QStringList shown;  // docks the program builds today that the layout must show
    };
    // The panels that layouts 0 and 2 have in common, added to each one's own list below.
    const QStringList six = {"RoleAlignmentPanel", "ParametersPanel", "RoleMangaerPanel", "SmoothFactorPanel",
        "KalmanContactPanel", "KalmanParametersPanel"};
    const QList<Case> cases = {
        {0, "F&ull Function", QStringList{"WorkDirectoryPanel", "PlayController", "SensorsManagerPanel"} + six},
        {1, "&Editing", {"WorkDirectoryPanel", "PlayController", "RoleAlignmentPanel", "SmoothFactorPanel"}},
        {2, "&Capture", QStringList{"WorkDirectoryPanel", "PlayController", "PropsSettingPanel"} + six},
        {3, "&Replay and Demo", {"PlayController", "WorkDirectoryPanel", "SensorsManagerPanel"}},
    };
    QMenu* panels = w->findChild<QMenu*>("dockPanels");
    ASSERT_NE(panels, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        // Chosen from the Layout submenu.
        for (QAction* a : w->findChild<QActionGroup*>("LayoutActionGroup")->actions())
            if (a->text() == c.entry)
                a->trigger();
        // Triggering the menu entry must have switched the layout; if the entry had not been
        // found, the id would not match and the test would stop here.
        ASSERT_EQ(w->layoutManager()->currentLayout(), c.id);
        EXPECT_TRUE(vstest::waitFor([&] { return lostDocks(w).isEmpty(); }, 5000))
            << lostDocks(w).join(' ').toStdString();
        for (const QString& name : c.shown) {
            auto* d = w->findChild<QDockWidget*>(name);
            ASSERT_NE(d, nullptr) << name.toStdString();
            // Visible here includes docks behind a tab; whether their group can really be seen is
            // what the wait above checks. The dock's menu entry must also agree, being both ticked
            // and part of the panels menu.
            EXPECT_TRUE(d->isVisible()) << name.toStdString();
            EXPECT_TRUE(d->toggleViewAction()->isChecked()) << name.toStdString();
            EXPECT_TRUE(panels->actions().contains(d->toggleViewAction())) << name.toStdString();
        }
        // Closed docks come back with Reset Current Layout.
        for (const QString& name : c.shown)
            w->findChild<QDockWidget*>(name)->close();
        // Closing the docks does not change which layout is current, so the reset has to show the
        // same docks again.
        w->resetCurrentLayout();
        EXPECT_TRUE(vstest::waitFor([&] { return lostDocks(w).isEmpty(); }, 5000))
            << lostDocks(w).join(' ').toStdString();
        for (const QString& name : c.shown)
            EXPECT_TRUE(w->findChild<QDockWidget*>(name)->isVisible()) << name.toStdString();
    }
    w->OnLayout(0);
}

TEST_F(MainWindowTest, TheSixParameterDocksTabTogetherBesideTheWorkingDirectory)
{
    MainWindow* w = window();
    w->show();
    w->resize(1200, 800);
    w->OnLayout(0);
    auto* work = w->findChild<QDockWidget*>("WorkDirectoryPanel");
    auto* alignment = w->findChild<QDockWidget*>("RoleAlignmentPanel");
    ASSERT_TRUE(work && alignment);
    // Waits for both groups to reach the window, as positions read before the layout has settled
    // would mean nothing.
    ASSERT_TRUE(vstest::waitFor([&] { return onScreen(w, work) && onScreen(w, alignment); }, 5000));
    // The list leaves out the alignment dock itself, so the names expected are the other five
    // parameter docks and the data visualizer's.
    QStringList group;
    for (QDockWidget* d : w->tabifiedDockWidgets(alignment))
        group << d->objectName();
    // The data visualizer's dock is tabbed behind the model alignment as its module starts.
    EXPECT_EQ(group,
        (QStringList{"DataVlPanel", "ParametersPanel", "RoleMangaerPanel", "SmoothFactorPanel", "KalmanContactPanel",
            "KalmanParametersPanel"}))
        << group.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(w->dockWidgetArea(alignment), Qt::BottomDockWidgetArea);
    EXPECT_EQ(w->dockWidgetArea(work), Qt::BottomDockWidgetArea);
    // Side by side on one row, not stacked, and the scene keeps its room.
    QDockWidget* front = alignment;
    // Looks for the tab of the group that lies within the window, since the position of one behind
    // it says nothing about the row. The alignment dock stands in if no partner qualifies.
    for (QDockWidget* d : w->tabifiedDockWidgets(alignment))
        if (w->rect().intersects(d->geometry()))
            front = d;
    // Tops less than 40 pixels apart count as one row, and the group must start to the right of
    // the working directory.
    EXPECT_LT(std::abs(front->geometry().top() - work->geometry().top()), 40);
    EXPECT_GT(front->geometry().left(), work->geometry().left());
    EXPECT_GT(front->height(), 40);
}

namespace {

// Where the 3D view and every shown dock lie, one line each.
QString arrangement(MainWindow* w)
{
    auto text = [](const QRect& r) {
        return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    QStringList out;
    for (QDockWidget* d : w->findChildren<QDockWidget*>())
        if (d->isVisible())
            out << d->objectName() + QLatin1Char(' ') + text(d->geometry());
    out.sort();
    out.prepend(QStringLiteral("scene ") + text(w->centralWidget()->geometry()));
    return out.join(QLatin1Char('\n'));
}

// A window manager brings a window out of full screen in steps of its own: a maximized
// window passes its normal size first, a late answer may give the full screen's size once
// more. Whatever sizes it passes, the window ends as it was before full screen, and what is
// stored at exit on the way is that arrangement.
TEST_F(MainWindowTest, LeavingFullScreenBringsBackEveryDockWhateverSizesTheWindowPasses)
{
    MainWindow* w = window();
    w->show();
    w->resize(1200, 800);
    w->OnLayout(0);
    ASSERT_TRUE(vstest::waitFor([&] { return lostDocks(w).isEmpty(); }, 5000)) << lostDocks(w).join(' ').toStdString();
    // Lets outstanding events finish before the reference is taken, so a late layout pass cannot
    // make it out of date.
    vstest::drain();
    const QString before = arrangement(w);
    // The byte form of the dock state, compared below with what is stored at exit. The text form
    // serves for the arrangement seen on the screen.
    const QByteArray beforeState = w->saveState(0);
    const QSize own = w->size();
    const struct {
        const char* what;
        QList<QSize> passes;
    } rows[] = {
        {"straight back", {}},
        {"through a smaller normal size", {QSize(900, 520)}},
        {"through the full screen's size, then a smaller one", {QSize(1280, 900), QSize(760, 480)}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        w->setFullScreen(true);
        ASSERT_TRUE(w->isFullScreen());
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &esc);
        ASSERT_FALSE(w->isFullScreen());
        // Plays the window manager's part: each size is applied and its events are handled before
        // the next. The third row passes 1280 x 900 and then 760 x 480, and the first row passes
        // none.
        for (const QSize& s : r.passes) {
            w->resize(s);
            vstest::drain();
        }
        // Saved while the window still has the last size passed, such as 760 x 480. What is stored
        // must nevertheless equal the dock state from before full screen, not one squeezed into
        // the smaller window.
        w->saveLayoutOnClose();
        LayoutContent stored;
        w->layoutManager()->loadCurrentUser(stored);
        EXPECT_EQ(stored.mainWindowStatus, beforeState);
        // Ends the sequence at the size from before full screen; the docks and the scene must then
        // return to their exact former rectangles, for which the loop gets up to five seconds.
        w->resize(own);
        EXPECT_TRUE(vstest::waitFor([&] { return arrangement(w) == before; }, 5000))
            << arrangement(w).toStdString() << "\ninstead of\n"
            << before.toStdString();
    }
    w->OnLayout(0);
}

}  // namespace
