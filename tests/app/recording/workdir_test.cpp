// The work-directory panel on a fixture folder: listing, rename and delete of whole sets,
// clicks, the open recording, the watcher, the file-browser seam and the two modules.
#include "app/recording/deletetipdialog.h"
#include "app/recording/dirmodule.h"
#include "app/recording/playcontrollermodule.h"
#include "app/recording/recordingset.h"
#include "app/recording/workdirwidget.h"
#include "platform/desktop/opener.h"
#include "tests/app/recording/recording_env.h"
#include "tests/support/prompts/modaldriver.h"

#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDockWidget>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

using rectest::drain;
using rectest::waitFor;
using zucore::solver::PlayController;

namespace {

// Gives an empty array for a file that cannot be opened. A real digest has 32 bytes, so a match
// with one taken from an existing file also proves that the second file is there.
QByteArray digest(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Gives each test a fresh folder with eight small files and a panel that lists them. The files
// hold plain text, so a test that really opens a recording first copies a sample over one of them.
class WorkDirTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Five of these are recordings, one of them with an upper-case suffix. A.fcd belongs to
        // the set of A, while C.txt and noext must not be listed.
        for (const char* name : {"A.raw", "A.fcd", "B.RAW", "C.txt", "noext", "x y.raw", "n#1.raw", "Tänzer_1.raw"})
            put(QString::fromUtf8(name), QByteArray("bytes of ") + name);
        previousOpener = platform::setFolderOpener(&opener);
        // The panel comes after the files and the opener, so its first listing is complete and no
        // real file browser can start.
        panel.reset(new WorkDirWidget);
        // With 30 seconds a slow machine cannot turn a second click into a first one. The short
        // refresh delay keeps the waits brief.
        panel->setClickInterval(30000);
        panel->setRefreshDelay(20);
    }
    // Closes the recording and runs the queued events while the panel still exists, then removes
    // the panel before the opener it may use. The opener, the file operations and the tick
    // interval belong to the whole process, so they are put back for the next test.
    void TearDown() override
    {
        PlayController::instance().closeFile(PlayController::CloseForOpen);
        drain();
        panel.reset();
        platform::setFolderOpener(previousOpener);
        recordingset::resetFileOps();
        TimerDialog::setTickInterval(1000);
    }

    QString dir() const { return env.work.path(); }
    QString path(const QString& name) const { return QDir(dir()).filePath(name); }
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    void put(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Hidden files are included, so a leftover under a dot name also shows up when two listings
    // are compared.
    QStringList files() const
    {
        QStringList l = QDir(dir()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        return l;
    }
    // Joins the two columns of a row, so A.raw appears as "A|raw".
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < panel->tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = panel->tree()->topLevelItem(i);
            out << it->text(0) + "|" + it->text(1);
        }
        return out;
    }
    // Returns null when no row matches both columns. A rebuild of the list may delete the row, so
    // tests ask again after a refresh instead of keeping the pointer.
    QTreeWidgetItem* item(const QString& base, const QString& type = QStringLiteral("raw")) const
    {
        for (int i = 0; i < panel->tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = panel->tree()->topLevelItem(i);
            if (it->text(0) == base && it->text(1) == type) return it;
        }
        return nullptr;
    }
    // The menu and its actions are deleted on return, so only the texts are handed out. No menu
    // gives an empty list.
    QStringList menuEntries()
    {
        std::unique_ptr<QMenu> menu(panel->createContextMenu());
        QStringList out;
        if (!menu) return out;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) out << a->text();
        return out;
    }
    // Runs the first entry with this text and fails the test when there is none. A question asked
    // by the entry is answered within this call, so a test sets up its ModalDriver beforehand.
    void trigger(const QString& entry)
    {
        std::unique_ptr<QMenu> menu(panel->createContextMenu());
        ASSERT_TRUE(menu);
        for (QAction* a : menu->actions())
            if (a->text() == entry) {
                a->trigger();
                return;
            }
        FAIL() << "no entry " << entry.toStdString();
    }
    // Renames through the tree's own editor: the menu entry, typing, Enter.
    void rename(const QString& base, const QString& type, const QString& typed)
    {
        QTreeWidgetItem* it = item(base, type);
        ASSERT_TRUE(it) << base.toStdString();
        panel->tree()->setCurrentItem(it);
        trigger(QStringLiteral("Rename"));
        QLineEdit* editor = nullptr;
        // The editor is a child of the tree's viewport and may appear only after some events, so
        // it is polled for.
        ASSERT_TRUE(waitFor([&] {
            editor = panel->tree()->viewport()->findChild<QLineEdit*>();
            return editor != nullptr;
        }));
        editor->setText(typed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        // Runs what the key press left in the event queue, so that the files and messages can be
        // checked as soon as this returns.
        drain();
    }

    rectest::Env env;
    platform::RecordingFolderOpener opener;
    platform::FolderOpener* previousOpener = nullptr;
    // Reset in TearDown, while env and opener are still alive.
    std::unique_ptr<WorkDirWidget> panel;
};

// Both lists are sorted before the comparison, so the order of the rows is left open here.
TEST_F(WorkDirTest, ListsRecordingsAndOnRequestTheirFcdFiles)
{
    const QStringList raws = {"A|raw", "B|raw", "n#1|raw", "Tänzer_1|raw", "x y|raw"};
    QStringList got = listed();
    got.sort();
    QStringList want = raws;
    want.sort();
    EXPECT_EQ(got, want);
    panel->onCheckFcd(true);
    got = listed();
    got.sort();
    want << "A|fcd";
    want.sort();
    EXPECT_EQ(got, want);
    // The row shows the type in lower case, but the stored path must keep the spelling on disk, or
    // the file would not be found.
    EXPECT_EQ(item("B")->data(0, WorkDirWidget::kPathRole).toString(), path("B.RAW"));
    EXPECT_EQ(panel->tree()->headerItem()->text(0), "File Name");
    EXPECT_EQ(panel->tree()->headerItem()->text(1), "Type");
}

TEST_F(WorkDirTest, RenameActsOnTheWholeSet)
{
    put("A.xml", "xml of A");
    put("A.avi", "avi of A");
    // The digests are taken before the rename, so the check covers the content of each member and
    // not just its new name.
    QMap<QString, QByteArray> before;
    for (const char* s : {"raw", "xml", "fcd", "avi"}) before[s] = digest(path(QStringLiteral("A.") + s));
    // The blanks around the typed name must be cut off: the files are expected as "Take2" with
    // their old suffixes.
    rename("A", "raw", "  Take2  ");
    EXPECT_TRUE(env.answers.messages.isEmpty()) << env.answers.messages.join(";").toStdString();
    for (const char* s : {"raw", "xml", "fcd", "avi"}) {
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("A.") + s))) << s;
        EXPECT_EQ(digest(path(QStringLiteral("Take2.") + s)), before[s]) << s;
    }
    // The renamed row must still be the current one, although its name has changed.
    ASSERT_TRUE(panel->tree()->currentItem());
    EXPECT_EQ(panel->tree()->currentItem()->text(0), "Take2");
}

// Each row of the table is one refusal with its exact message. Afterwards the folder and the shown
// name must be as they were.
TEST_F(WorkDirTest, RenameRefusalsMoveNothing)
{
    struct Case
    {
        const char* base;
        const char* type;
        const char* typed;
        const char* foreign;  // a file put in place first, or null
        QString message;
    };
    // The last three rows are clashes with a recording, with a lone side file and with a suffix in
    // other case. In the last one A.raw would become B.raw, and the existing B.RAW already blocks
    // it.
    const Case table[] = {
        {"A", "raw", "a:b", nullptr, "Invalid File Name"},
        {"A", "raw", "   ", nullptr, "File name is not allowed to NULL"},
        {"A", "raw", "..", nullptr, "Invalid File Name"},
        {"A", "raw", "x y", nullptr, path("x y.raw") + " already exists."},
        {"A", "raw", "Take2", "Take2.xml", path("Take2.xml") + " already exists."},
        {"A", "fcd", "B", nullptr, path("B.RAW") + " already exists."},
    };
    // The last case renames from the row of the fcd file, which is listed only with this switched
    // on.
    panel->onCheckFcd(true);
    for (const Case& c : table) {
        // The foreign file is put in place before the listing is taken, so it counts among the
        // files that must not change.
        if (c.foreign) put(QString::fromLatin1(c.foreign), "foreign");
        const QStringList before = files();
        env.answers.messages.clear();
        rename(c.base, c.type, c.typed);
        EXPECT_EQ(env.answers.messages, QStringList{c.message}) << c.typed;
        EXPECT_EQ(files(), before) << c.typed;
        ASSERT_TRUE(item(c.base, c.type)) << c.typed;
        // The row must be back to its old name and not keep the rejected text.
        EXPECT_EQ(item(c.base, c.type)->text(0), c.base);
        if (c.foreign) QFile::remove(path(QString::fromLatin1(c.foreign)));
        // Rebuilds the list directly, so the next case does not depend on when the watcher reports
        // the removed file.
        panel->onUpdateList();
    }
}

TEST_F(WorkDirTest, RenameOfFcdCaseOnlyAndUpperCaseSuffix)
{
    panel->onCheckFcd(true);
    // Renaming from the fcd row must move the recording too, as the set shares one name.
    rename("A", "fcd", "Z");
    EXPECT_TRUE(QFile::exists(path("Z.raw")));
    EXPECT_TRUE(QFile::exists(path("Z.fcd")));
    EXPECT_FALSE(QFile::exists(path("A.raw")));

    // Only the case changes, so the set's own files must not count as a clash. The folder listing
    // is used for the check because it shows the exact spelling.
    rename("Z", "raw", "z");
    EXPECT_TRUE(env.answers.messages.isEmpty());
    EXPECT_TRUE(files().contains("z.raw"));
    EXPECT_TRUE(files().contains("z.fcd"));
    EXPECT_FALSE(files().contains("Z.raw"));
    EXPECT_TRUE(item("z"));

    // Only the base name changes; the suffix keeps its spelling, so B.RAW becomes Bee.RAW.
    rename("B", "raw", "Bee");
    EXPECT_TRUE(files().contains("Bee.RAW"));
    EXPECT_FALSE(files().contains("B.RAW"));
    // No member may be left under an intermediate name with this ending.
    for (const QString& f : files()) EXPECT_FALSE(f.endsWith(".renaming")) << f.toStdString();
}

TEST_F(WorkDirTest, FailedRenamePartWayMovesEverythingBack)
{
    put("A.xml", "xml of A");
    // The set has three members: raw, fcd and xml. Calls one and two succeed and call three
    // refuses; later calls work again, so the way back can succeed.
    int calls = 0;
    recordingset::fileOps().rename = [&calls](const QString& from, const QString& to) {
        if (++calls == 3) return false;  // the third member refuses
        return QFile::rename(from, to);
    };
    const QStringList before = files();
    rename("A", "raw", "Moved");
    EXPECT_EQ(files(), before);
    // One message for the whole set, not one for each member.
    ASSERT_EQ(env.answers.messages.size(), 1);
}

TEST_F(WorkDirTest, DeleteAsksAndRemovesTheWholeSet)
{
    put("A.xml", "x");
    put("A.avi", "v");
    struct Case
    {
        const char* name;
        std::function<void(QDialog*)> act;  // null: the count-down runs out
        bool removed;
    };
    // The confirmed case stands last because it removes the set that the first two cases need.
    const Case table[] = {
        {"cancelled", [](QDialog* d) { ModalDriver::click(d, "cancelButton"); }, false},
        {"timed out", nullptr, false},
        {"confirmed", [](QDialog* d) { ModalDriver::click(d, "confirmButton"); }, true},
    };
    for (const Case& c : table) {
        panel->tree()->setCurrentItem(item("A"));
        std::unique_ptr<ModalDriver> driver;
        // Without a driver nobody answers the dialog, so the count-down must end it. Ticks of 2 ms
        // make that quick, and the normal interval is back before the next case.
        if (c.act) driver.reset(new ModalDriver(c.act));
        else TimerDialog::setTickInterval(2);
        trigger(QStringLiteral("Delete"));
        TimerDialog::setTickInterval(1000);
        if (driver) {
            EXPECT_TRUE(driver->done()) << c.name;
        }
        // The four files share one fate: after each case either all of them exist or none does.
        for (const char* s : {"raw", "xml", "fcd", "avi"})
            EXPECT_EQ(QFile::exists(path(QStringLiteral("A.") + s)), !c.removed) << c.name << " " << s;
    }
    EXPECT_FALSE(item("A"));
    EXPECT_TRUE(env.answers.messages.isEmpty());
}

// Ticks the box twice, once with Cancel and once with Confirm, and then deletes another recording
// to see the stored choice at work.
TEST_F(WorkDirTest, DontShowAgainIsStoredOnlyOnConfirmAndSkipsTheDialog)
{
    YTSettings s;
    panel->tree()->setCurrentItem(item("A"));
    {
        ModalDriver driver([](QDialog* d) {
            ModalDriver::setChecked(d, "dontShowBox", true);
            ModalDriver::click(d, "cancelButton");
        });
        trigger(QStringLiteral("Delete"));
    }
    // The panel may write through a settings object of its own, so this one is synchronised before
    // it is read.
    s.sync();
    EXPECT_FALSE(s.contains(WorkDirWidget::kConfirmDeleteKey));
    {
        ModalDriver driver([](QDialog* d) {
            ModalDriver::setChecked(d, "dontShowBox", true);
            ModalDriver::click(d, "confirmButton");
        });
        trigger(QStringLiteral("Delete"));
    }
    s.sync();
    EXPECT_EQ(s.value(WorkDirWidget::kConfirmDeleteKey).toInt(), 0);
    EXPECT_FALSE(QFile::exists(path("A.raw")));
    // Nobody would answer a question here, and an unanswered one keeps the file. That the file
    // goes therefore shows that no question was asked.
    panel->tree()->setCurrentItem(item("x y"));
    trigger(QStringLiteral("Delete"));  // no dialog now
    EXPECT_FALSE(QFile::exists(path("x y.raw")));
}

TEST_F(WorkDirTest, UndeletableRecordingKeepsItsSideFilesAndWarns)
{
    // The stored 0 switches the question off, so the two deletes below run without a driver.
    YTSettings().setValue(WorkDirWidget::kConfirmDeleteKey, 0);
    put("A.xml", "x");
    // Refuses the recording but would remove the side files. They can survive only if the
    // recording is tried first and its failure stops the rest.
    recordingset::fileOps().trash = [](const QString& p) { return p.endsWith(".raw") ? false : QFile::remove(p); };
    panel->tree()->setCurrentItem(item("A"));
    trigger(QStringLiteral("Delete"));
    EXPECT_TRUE(QFile::exists(path("A.raw")));
    EXPECT_TRUE(QFile::exists(path("A.xml")));
    EXPECT_TRUE(QFile::exists(path("A.fcd")));
    ASSERT_EQ(env.answers.messages.size(), 1);
    EXPECT_TRUE(env.answers.messages[0].contains(path("A.raw")));

    // A side file that stays is named too; the recording itself is gone.
    recordingset::fileOps().trash = [](const QString& p) { return p.endsWith(".fcd") ? false : QFile::remove(p); };
    // Cleared so that the count below covers the second delete alone.
    env.answers.messages.clear();
    panel->tree()->setCurrentItem(item("A"));
    trigger(QStringLiteral("Delete"));
    EXPECT_FALSE(QFile::exists(path("A.raw")));
    EXPECT_FALSE(QFile::exists(path("A.xml")));
    ASSERT_EQ(env.answers.messages.size(), 1);
    EXPECT_TRUE(env.answers.messages[0].contains(path("A.fcd")));
    // With the recording gone its row must go too, even though A.fcd is still in the folder.
    EXPECT_FALSE(item("A"));
}

// A Return or Enter meant for another window lands on the question: it answers Cancel.
TEST_F(WorkDirTest, EnterOnTheDeleteQuestionKeepsTheRecordingItNames)
{
    put("A.xml", "x");
    // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter, so both
    // are tried.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        QString tip;
        panel->tree()->setCurrentItem(item("A"));
        ModalDriver driver([&](QDialog* d) {
            // The label may hold quotation marks in escaped form. They are turned back so that the
            // name can be searched as the user sees it.
            for (QLabel* l : d->findChildren<QLabel*>())
                tip += QString(l->text()).replace("&quot;", "\"");
            // A real key stroke goes to the widget with the focus; the dialog itself takes it when
            // there is none.
            QWidget* target = d->focusWidget() ? d->focusWidget() : d;
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &release);
            EXPECT_FALSE(d->isVisible());  // answered at once, not by the count-down
        });
        trigger(QStringLiteral("Delete"));
        EXPECT_TRUE(driver.done());
        EXPECT_TRUE(tip.contains("\"A\"")) << tip.toStdString();
        // The question must name the files at stake, and all of them must still be there after the
        // answer.
        for (const char* name : {"A.raw", "A.xml", "A.fcd"}) {
            EXPECT_TRUE(tip.contains(name)) << tip.toStdString();
            EXPECT_TRUE(QFile::exists(path(name))) << name;
        }
    }
}

// Confirmed, the set goes to the desktop's trash whole; without a trash the question says
// that the files are gone for good.
TEST_F(WorkDirTest, ConfirmedDeleteMovesTheSetToTheTrashOrSaysItIsForever)
{
    put("A.xml", "x");
    const QByteArray raw = digest(path("A.raw"));
    // An old A.raw in the trash could satisfy the check below by itself, or make the new file land
    // there under a different name.
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash").removeRecursively();  // earlier tests' files
    QString tip;
    // Appends the text of the labels to tip before it confirms, so tip has to be cleared before
    // the driver is used again.
    const auto confirm = [&tip](QDialog* d) {
        for (QLabel* l : d->findChildren<QLabel*>())
            tip += l->text();
        ModalDriver::click(d, "confirmButton");
    };
    panel->tree()->setCurrentItem(item("A"));
    {
        ModalDriver driver(confirm);
        trigger(QStringLiteral("Delete"));
    }
    EXPECT_TRUE(tip.contains("trash")) << tip.toStdString();
    // In the desktop's trash layout the files lie in the subfolder "files", apart from the notes
    // on where they came from.
    const QDir trash(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files");
    for (const char* name : {"A.raw", "A.xml", "A.fcd"}) {
        EXPECT_FALSE(QFile::exists(path(name))) << name;
        EXPECT_TRUE(trash.exists(name)) << name;
    }
    EXPECT_EQ(digest(trash.filePath("A.raw")), raw);

    // TearDown resets this together with the other file operations.
    recordingset::fileOps().hasTrash = false;
    tip.clear();
    panel->tree()->setCurrentItem(item("x y"));
    {
        ModalDriver driver(confirm);
        trigger(QStringLiteral("Delete"));
    }
    EXPECT_TRUE(tip.contains("forever")) << tip.toStdString();
    EXPECT_FALSE(QFile::exists(path("x y.raw")));
    // The file must not turn up in the trash after the user was told that it is gone for good.
    EXPECT_FALSE(trash.exists("x y.raw"));
    EXPECT_TRUE(env.answers.messages.isEmpty());
}

TEST_F(WorkDirTest, OpenRecordingOffersNeitherRenameNorDelete)
{
    const QString sample = rectest::sampleRecording(QStringLiteral("dir2s"), {"--seconds", "2"});
    ASSERT_FALSE(sample.isEmpty());
    // QFile::copy does not overwrite, so the text file has to go before the real recording can
    // take its name.
    QFile::remove(path("A.raw"));
    ASSERT_TRUE(QFile::copy(sample, path("A.raw")));
    panel->onCheckFcd(true);
    panel->tree()->setCurrentItem(item("A"));
    EXPECT_EQ(menuEntries(), (QStringList{"Open", "Rename", "Delete", "Open containing folder..."}));
    trigger(QStringLiteral("Open"));
    // The menu checks below mean something only when the player really holds this file.
    ASSERT_EQ(QString::fromStdString(PlayController::instance().filePath()), path("A.raw"));
    panel->tree()->setCurrentItem(item("A"));
    EXPECT_EQ(menuEntries(), (QStringList{"Open", "Open containing folder..."}));
    // The fcd file belongs to the open set, so it must not be renamed or deleted from its own row
    // either.
    panel->tree()->setCurrentItem(item("A", "fcd"));
    EXPECT_EQ(menuEntries(), (QStringList{"Open containing folder..."}));
    // The restriction covers the open set alone; another recording keeps its full menu.
    panel->tree()->setCurrentItem(item("B"));
    EXPECT_EQ(menuEntries(), (QStringList{"Open", "Rename", "Delete", "Open containing folder..."}));

    // Opened another way (not through this panel) the rule is the same.
    PlayController::instance().closeFile(PlayController::CloseForOpen);
    // Opened through the host, so the panel has to follow what the player holds and not just what
    // it opened itself.
    ASSERT_FALSE(env.host.openFile(path("A.raw")).isEmpty());
    panel->tree()->setCurrentItem(item("A"));
    EXPECT_EQ(menuEntries(), (QStringList{"Open", "Open containing folder..."}));
}

// Calls the click handlers directly, so the result does not depend on mouse positions or on how Qt
// orders the events.
TEST_F(WorkDirTest, ClicksOpenRenameButNeverTheOpenRecording)
{
    const QString sample = rectest::sampleRecording(QStringLiteral("dir2s"), {"--seconds", "2"});
    QFile::remove(path("A.raw"));
    ASSERT_TRUE(QFile::copy(sample, path("A.raw")));
    const QSignalBlocker still(panel->watcher());  // the items below stay alive
    panel->onUpdateList();
    QTreeWidgetItem* b = item("B");
    panel->tree()->setCurrentItem(b);
    // A second single click on the same name starts the rename.
    panel->on_treeWidget_itemClicked(b, 0);
    panel->on_treeWidget_itemClicked(b, 0);
    EXPECT_EQ(panel->renameItem(), b);
    EXPECT_TRUE(b->flags() & Qt::ItemIsEditable);
    // Ends the rename and rebuilds the list, so the next part starts without an open editor.
    panel->tree()->closePersistentEditor(b, 0);
    panel->onUpdateList();

    // After the interval the second click is a first click again.
    panel->setClickInterval(1);
    QTreeWidgetItem* x = item("x y");
    panel->tree()->setCurrentItem(x);
    panel->on_treeWidget_itemClicked(x, 0);
    // The condition holds at once, so this is a single run of the event queue and not a real wait.
    ASSERT_TRUE(waitFor([&] {
        drain();
        return true;
    }));
    // 20 ms is well past the interval of 1 ms, and drain then lets an expired timer run before the
    // second click.
    QThread::msleep(20);
    drain();
    panel->on_treeWidget_itemClicked(x, 0);
    EXPECT_FALSE(x->flags() & Qt::ItemIsEditable);
    panel->setClickInterval(30000);

    // A double click opens.
    QTreeWidgetItem* a = item("A");
    panel->tree()->setCurrentItem(a);
    panel->onIntervalClicked();
    // A click follows the double click as well; it must not disturb the opening.
    panel->on_treeWidget_itemClicked(a, 0);
    panel->on_treeWidget_itemDoubleClicked(a, 0);
    panel->on_treeWidget_itemClicked(a, 0);
    EXPECT_EQ(QString::fromStdString(PlayController::instance().filePath()), path("A.raw"));
    EXPECT_EQ(panel->openedName(), "A");

    // The open recording: a slow second click does not rename it.
    drain();
    // The list is rebuilt here, so the row is looked up again instead of using the old pointer.
    panel->onUpdateList();
    a = item("A");
    panel->tree()->setCurrentItem(a);
    panel->on_treeWidget_itemClicked(a, 0);
    panel->on_treeWidget_itemClicked(a, 0);
    EXPECT_FALSE(a->flags() & Qt::ItemIsEditable);
}

// Mouse events as Qt 5.15 on Linux delivers a double click to the view: press, release,
// press, double click, release (no click after the double click).
TEST_F(WorkDirTest, OneDoubleClickOfTheMouseOpensASlowSecondClickRenames)
{
    const QString sample = rectest::sampleRecording(QStringLiteral("dir2s"), {"--seconds", "2"});
    QFile::remove(path("A.raw"));
    ASSERT_TRUE(QFile::copy(sample, path("A.raw")));
    const QSignalBlocker still(panel->watcher());  // the items below stay alive
    panel->onUpdateList();
    panel->resize(400, 300);
    panel->show();
    // The rows have to be laid out on a shown window, or the positions taken from them below would
    // not match the view.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    QWidget* view = panel->tree()->viewport();
    const auto at = [&](const QString& base) { return panel->tree()->visualItemRect(item(base)).center(); };
    const auto press = [&](const QPoint& p) { QTest::mousePress(view, Qt::LeftButton, {}, p); };
    const auto release = [&](const QPoint& p) { QTest::mouseRelease(view, Qt::LeftButton, {}, p); };

    // A point is kept instead of the row, so it can still be used if opening the file rebuilds the
    // list.
    const QPoint a = at(QStringLiteral("A"));
    press(a);
    release(a);
    press(a);
    QTest::mouseDClick(view, Qt::LeftButton, {}, a);
    release(a);
    drain();
    EXPECT_EQ(QString::fromStdString(PlayController::instance().filePath()), path("A.raw"));
    EXPECT_EQ(panel->openedName(), "A");

    // Two clicks on another name, apart: the second starts the rename.
    panel->onUpdateList();
    const QPoint x = at(QStringLiteral("x y"));
    press(x);
    release(x);
    // Waits 50 ms longer than the desktop's double-click time, so the two clicks are apart, yet
    // far within the 30 seconds set for the panel.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    press(x);
    release(x);
    EXPECT_EQ(panel->renameItem(), item(QStringLiteral("x y")));
    EXPECT_TRUE(waitFor([&] { return view->findChild<QLineEdit*>() != nullptr; }));
    // Starting a rename on another row must not change which recording counts as open.
    EXPECT_EQ(panel->openedName(), "A");
}

TEST_F(WorkDirTest, ColumnWidthsFollowTheTree)
{
    panel->resize(400, 300);
    panel->show();
    // The tree must fill the full width of the panel before the columns are measured.
    ASSERT_TRUE(waitFor([&] { return panel->tree()->width() == 400; }));
    drain();
    // The two columns take 326 + 50 = 376 of the 400 pixels, which leaves 24 over.
    EXPECT_EQ(panel->tree()->columnWidth(0), 326);
    EXPECT_EQ(panel->tree()->columnWidth(1), 50);
}

TEST_F(WorkDirTest, WatchesTheNewWorkDirectoryAndSelectsANewRecording)
{
    EXPECT_EQ(panel->watcher()->directories(), QStringList{dir()});
    QTemporaryDir other;
    // The host's folder is changed before the panel is told, so both name the same folder when the
    // panel refreshes.
    env.host.workDir = other.path();
    panel->OnWorkDirectoryChanged(other.path());
    // The old folder must be dropped; otherwise changes there would still refresh the list.
    EXPECT_EQ(panel->watcher()->directories(), QStringList{other.path()});
    EXPECT_EQ(panel->tree()->topLevelItemCount(), 0);

    // A burst of files, the newest recording last: a few refreshes, the last shows it selected.
    panel->setRefreshDelay(100);
    const int before = panel->refreshCount();
    // The number is padded to four digits, so the names run from burst0000.raw to burst0999.raw.
    for (int i = 0; i < 1000; ++i) {
        QFile f(QDir(other.path()).filePath(QStringLiteral("burst%1.raw").arg(i, 4, 10, QLatin1Char('0'))));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Gives the last file a later time than the burst, so that it is clearly the newest.
    QThread::msleep(20);
    QFile f(QDir(other.path()).filePath(QStringLiteral("Newest.raw")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("new");
    f.close();
    // 1000 files of the burst and Newest.raw make 1001 rows. The selection is part of the
    // condition because it may follow in a later refresh.
    ASSERT_TRUE(waitFor([&] {
        return panel->tree()->topLevelItemCount() == 1001 && panel->tree()->currentItem() &&
               panel->tree()->currentItem()->text(0) == "Newest";
    }));
    // The delay must gather many changes into one refresh; one refresh for each file would give
    // about a thousand.
    EXPECT_LT(panel->refreshCount() - before, 50);
}

TEST_F(WorkDirTest, OpeningDisablesTheWindowAndThePanelUntilItEnds)
{
    PlayController& pc = PlayController::instance();
    // The two notifications are sent by hand with no file behind them, so the state between start
    // and end can be looked at.
    panel->fileOpening("x", 1, &pc);
    EXPECT_FALSE(env.host.window.isEnabled());
    EXPECT_FALSE(panel->isEnabled());
    panel->fileOpened("x", 1, &pc);
    EXPECT_TRUE(env.host.window.isEnabled());
    EXPECT_TRUE(panel->isEnabled());

    // A garbage recording fails to open: everything is enabled again, nothing half-open.
    panel->tree()->setCurrentItem(item("B"));
    // B.RAW holds only a few bytes of text, so the player cannot open it. The failure must end the
    // disabled state just as a success does.
    panel->onOpen();
    EXPECT_TRUE(env.host.window.isEnabled());
    EXPECT_TRUE(panel->isEnabled());
    EXPECT_TRUE(pc.filePath().empty());
    EXPECT_TRUE(panel->openedName().isEmpty());
}

TEST_F(WorkDirTest, FileBrowserSeamGetsTheSetsRawFileAndTheFolder)
{
    panel->onCheckFcd(true);
    panel->tree()->setCurrentItem(item("A", "fcd"));
    trigger(QStringLiteral("Open containing folder..."));
    panel->tree()->setCurrentItem(item("B"));
    trigger(QStringLiteral("Open containing folder..."));
    // From the fcd row the recording of the set is shown, and B keeps its upper-case suffix. The
    // test opener only notes the paths.
    EXPECT_EQ(opener.shown, (QStringList{path("A.raw"), path("B.RAW")}));
    panel->onOpenFolder();
    EXPECT_EQ(opener.opened, QStringList{QDir(dir()).absolutePath()});
    EXPECT_TRUE(env.answers.messages.isEmpty());
    // no file manager: the user is told which folder did not open
    opener.opens = false;
    panel->onOpenFolder();
    ASSERT_EQ(env.answers.messages.size(), 1);
    EXPECT_TRUE(env.answers.messages[0].contains(QDir(dir()).absolutePath())) << env.answers.messages[0].toStdString();
    panel->onOpenFile();
    // The panel leaves the file dialog to the host, which counts the calls.
    EXPECT_EQ(env.host.openDialogs, 1);
}

TEST(RecordingModules, DocksAtTheBottomUnderTheirNames)
{
    rectest::Env env;
    // Only the two modules under test are registered, so the count below is exact.
    ZUApplication sdk(&env.host, {{"PlayControllerModule", &createPlayControllerModule}, {"DirModule", &createDirModule}});
    sdk.initialize();
    ASSERT_EQ(sdk.modules().size(), 2);
    const std::vector<std::pair<QString, QString>> docks = {{"PlayController", "Contact Editing"},
                                                            {"WorkDirectoryPanel", "Working Directory"}};
    for (const auto& [name, title] : docks) {
        // The docks are found by object name, which differs from the title that the user sees.
        auto* dock = env.host.window.findChild<QDockWidget*>(name);
        ASSERT_TRUE(dock) << name.toStdString();
        EXPECT_EQ(env.host.window.dockWidgetArea(dock), Qt::BottomDockWidgetArea);
        EXPECT_EQ(dock->windowTitle(), title);
        EXPECT_EQ(sdk.uiManager()->dockPanel(name)->name(), name);
    }
    sdk.release();
}

}  // namespace

namespace {

// Blanks alone count as an empty name, while "." and ".." are invalid because they stand for
// folders.
TEST(RecordingNames, UsableNamesAndTheRest)
{
    using recordingset::NameCheck;
    // The limit counts bytes with the suffix: 251 + 4 = 255 fits and 252 + 4 = 256 does not. The
    // last name has only 128 characters but 256 bytes, so a count of characters would wrongly
    // accept it.
    const std::vector<std::pair<QString, NameCheck>> table = {
        {"Take 2", NameCheck::Ok},
        {QString::fromUtf8("Tänzer_1"), NameCheck::Ok},
        {"", NameCheck::Empty},
        {"   ", NameCheck::Empty},
        {".", NameCheck::Invalid},
        {"..", NameCheck::Invalid},
        {"a\tb", NameCheck::Invalid},
        // the set's longest file name, name + ".raw", fits in 255 bytes
        {QString(251, QLatin1Char('x')), NameCheck::Ok},
        {QString(252, QLatin1Char('x')), NameCheck::Invalid},
        {QString(128, QChar(0x00E4)), NameCheck::Invalid},  // 256 bytes in UTF-8
    };
    for (const auto& [name, expected] : table) EXPECT_EQ(recordingset::checkName(name), expected) << name.toStdString();
    // Each character stands between two plain letters, so it alone can be the reason for the
    // refusal.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        EXPECT_EQ(recordingset::checkName(QStringLiteral("a") + c + QStringLiteral("b")), NameCheck::Invalid) << c.toLatin1();
}

TEST_F(WorkDirTest, PropertyDialogOpensOnTheWorkDirectory)
{
    QString title;
    // Stays at -1 when the dialog has no list of that name, which tells a missing list from an
    // empty one.
    int files = -1;
    {
        ModalDriver driver([&](QDialog* d) {
            title = d->windowTitle();
            if (auto* list = d->findChild<QListWidget*>(QStringLiteral("ShowFile"))) files = list->count();
            d->reject();
        });
        // The entry is found by its text. Triggering it returns once the driver has closed the
        // dialog, so title and files are filled in afterwards.
        for (QAction* a : panel->toolBar()->actions())
            if (a->text() == QLatin1String("Open Raw File Property Dialog...")) a->trigger();
        EXPECT_TRUE(driver.done());
    }
    EXPECT_EQ(title, "Raw File Property");
    EXPECT_EQ(files, 5);  // every ".raw" of the folder, in any case
}

TEST_F(WorkDirTest, PropertyDialogShowsTheSelectedRecording)
{
    // Rows that are not recordings fall back to the folder's first file.
    const struct {
        // The names with a blank and a '#' must reach the dialog unchanged. The row of A.fcd is no
        // recording, so A.raw is shown instead.
        QString base, type, shown;
    } table[] = {{"x y", "raw", "x y.raw"}, {"n#1", "raw", "n#1.raw"}, {"A", "fcd", "A.raw"}};
    // Lists the fcd row that the last case selects.
    panel->onCheckFcd(true);
    drain();
    for (const auto& row : table) {
        SCOPED_TRACE(row.shown.toStdString());
        QTreeWidgetItem* it = item(row.base, row.type);
        ASSERT_TRUE(it);
        panel->tree()->setCurrentItem(it);
        QString shown;
        // Each row gets its own driver, which reads the current entry before it closes the dialog.
        // Without a current entry the text stays empty and the comparison fails.
        ModalDriver driver([&](QDialog* d) {
            if (auto* list = d->findChild<QListWidget*>(QStringLiteral("ShowFile")))
                if (list->currentItem())
                    shown = list->currentItem()->text();
            d->reject();
        });
        for (QAction* a : panel->toolBar()->actions())
            if (a->text() == QLatin1String("Open Raw File Property Dialog..."))
                a->trigger();
        EXPECT_TRUE(driver.done());
        EXPECT_EQ(shown, row.shown);
    }
}

}  // namespace
