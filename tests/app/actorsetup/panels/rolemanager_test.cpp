// The body size manager over the real profile manager: adding, renaming, editing lengths,
// deleting, importing and exporting profiles, the recording lock, the context menu, and
// every change as the manager's observers hear it.
#include "app/actorsetup/bodysizebrowser.h"
#include "app/actorsetup/rolemanagerwidget.h"
#include "tests/app/actorsetup/support/actorsetupenv.h"
#include "tests/support/prompts/modaldriver.h"
#include "tests/support/prompts/promptresponder.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <functional>

namespace {

using namespace actorsetuptest;

// Every notification of the profile manager, as "Added Male170_1" and so on.
struct Recorder : BodyDimensionManager::IDelegate {
    // Kept in the order of arrival, so a comparison with a whole list also catches an extra,
    // missing or misplaced notification.
    QStringList heard;
    void OnBodyDimensionAdded(BodyDimension* p) override { heard << "Added " + p->name(); }
    void OnBodyDimensionRemoved(BodyDimension* p) override { heard << "Removed " + p->name(); }
    void OnBodyDimensionAboutToChange(BodyDimension* p) override { heard << "AboutToChange " + p->name(); }
    void OnBodyDimensionChanged(BodyDimension* p) override { heard << "Changed " + p->name(); }
};

// Runs the widget over a profile manager whose folder lies in a temporary directory. A test may
// drop the widget and the environment, put files into that folder and call start() again to see
// them loaded.
class BodySizes : public ::testing::Test
{
protected:
    void SetUp() override { start(); }
    void start()
    {
        // A test's second start() passes the same path, which is how profiles written in between
        // are found.
        env.reset(new Env({}, userData.path()));
        // The recorder joins before the widget exists, so it also hears what the widget's
        // construction may change.
        env->bodies()->addDelegate(&recorder);
        widget.reset(new RoleManagerWidget);
        widget->resize(600, 500);
        widget->show();
    }
    void TearDown() override
    {
        // The widget works on the environment's profile manager, so it has to go first. Tests that
        // restart by hand keep the same order.
        widget.reset();
        env.reset();
        drain();
    }
    // Null when there is no such row, so tests check names() first or add the profiles they index.
    QTreeWidgetItem* top(int i) const { return widget->tree()->topLevelItem(i); }
    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < widget->tree()->topLevelItemCount(); ++i)
            out << top(i)->text(0);
        return out;
    }
    // Finishes the open editor with `text`, as Return does.
    void finish(const QString& text)
    {
        // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
        QLineEdit* e = widget->editor();
        ASSERT_NE(e, nullptr);
        e->setText(text);
        // Emitted by hand, so the result does not depend on keyboard focus or on a validator
        // letting Return through.
        emit e->editingFinished();
        drain();
    }
    // The tests rely on this order of the tool bar: 0 adds, 1 deletes, 2 exports, 3 imports. An
    // action inserted between them shifts the numbers.
    QAction* tool(int i) const { return widget->toolBar()->actions().at(i); }

    // The same folders for a test's second start.
    QTemporaryDir userData;
    // Declared before the environment and so destroyed after it: the manager keeps a pointer to it
    // as an observer.
    Recorder recorder;
    std::unique_ptr<Env> env;
    std::unique_ptr<RoleManagerWidget> widget;
};

TEST_F(BodySizes, AddingGivesUniqueNamesAtTheTopWithTheNameEditorOpen)
{
    env->addProfile(QStringLiteral("Male170"));
    // The profile was added past the widget; this call brings the tree up to date before its rows
    // are used.
    widget->OnLanguageChanged();
    // Forgets the set-up's own notifications, so the list at the end holds only what the tool bar
    // caused.
    recorder.heard.clear();
    tool(0)->trigger();
    // Male170 is the name a new profile asks for. It is taken, so the new one gets the suffix _1
    // and the row above the old one.
    EXPECT_EQ(names(), QStringList({"Male170_1", "Male170"}));
    EXPECT_TRUE(top(0)->isExpanded());
    EXPECT_EQ(top(0)->childCount(), 12);
    EXPECT_EQ(top(0)->child(0)->text(1), QStringLiteral("15.94"));
    EXPECT_EQ(top(0)->child(11)->text(1), QStringLiteral("25.00"));
    ASSERT_NE(widget->editor(), nullptr);
    // The tool bar stays locked while a name is being edited, so no second action can start on a
    // half-named profile.
    EXPECT_FALSE(widget->toolBar()->isEnabled());
    finish(QStringLiteral("Male170_1"));  // its own name: nothing changes
    EXPECT_TRUE(widget->toolBar()->isEnabled());
    EXPECT_EQ(widget->editor(), nullptr);
    tool(0)->trigger();
    // A name of blanks is refused without a message: the profile stays under the name it was
    // created with, Male170_2.
    finish(QStringLiteral("   "));
    EXPECT_EQ(names(), QStringList({"Male170_2", "Male170_1", "Male170"}));
    // Two additions and no "Changed": neither the unchanged name nor the blank one counts as a
    // rename.
    EXPECT_EQ(recorder.heard, QStringList({"Added Male170_1", "Added Male170_2"}));
}

TEST_F(BodySizes, TwoFilesNamedAlikeShowTheSecondWithASuffix)
{
    // Asked for while the manager still exists; the files are written after it is gone.
    const QString folder = env->bodies()->folder();
    ASSERT_FALSE(folder.isEmpty());
    widget.reset();
    env.reset();
    QDir().mkpath(folder);
    // The files differ in name but both hold a profile called Twin, so the clash arises from their
    // contents.
    for (const char* file : {"a.xml", "b.xml"}) {
        QFile f(QDir(folder).filePath(QLatin1String(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BodyDimension::serialize(QStringLiteral("Twin"), BodySegmentLengths()));
    }
    start();
    EXPECT_EQ(names(), QStringList({"Twin", "Twin_1"}));
    // The profile itself carries the suffix, not only its row in the tree.
    EXPECT_EQ(env->bodies()->bodyDimensions().at(1)->name(), QStringLiteral("Twin_1"));
}

TEST_F(BodySizes, LengthsTakeUpToThreeDigitsAndTwoDecimals)
{
    BodyDimension* p = env->addProfile(QStringLiteral("Tall"));
    widget->OnLanguageChanged();
    QTreeWidgetItem* head = top(0)->child(0);
    widget->slotOnItemDoubleClicked(head, 0);
    EXPECT_EQ(widget->editor(), nullptr) << "a segment's label is not edited";
    recorder.heard.clear();
    // Column 1 holds the length, and that is where a segment row opens an editor.
    widget->slotOnItemDoubleClicked(head, 1);
    finish(QStringLiteral("12"));
    EXPECT_EQ(head->text(1), QStringLiteral("12.00"));
    EXPECT_DOUBLE_EQ(p->lengths()->head, 12.0);
    // A length edit is announced before and after the change, unlike a rename, which sends
    // "Changed" alone.
    EXPECT_EQ(recorder.heard, QStringList({"AboutToChange Tall", "Changed Tall"}));

    widget->slotOnItemDoubleClicked(head, 1);
    QLineEdit* e = widget->editor();
    e->clear();
    QTest::keyClicks(e, QStringLiteral("1234.567"));
    // Key by key: 1, 2 and 3 are taken, 4 would be a fourth digit and is refused, then the point,
    // 5 and 6 are taken, and 7 would be a third decimal.
    EXPECT_EQ(e->text(), QStringLiteral("123.56"));
    e->clear();
    emit e->editingFinished();  // emptied: the length stays
    EXPECT_EQ(head->text(1), QStringLiteral("12.00"));
    EXPECT_DOUBLE_EQ(p->lengths()->head, 12.0);
}

TEST_F(BodySizes, RenamingToATakenNameWarnsAndKeepsTheEditorOpen)
{
    env->addProfile(QStringLiteral("Alpha"));
    BodyDimension* beta = env->addProfile(QStringLiteral("Beta"));
    widget->OnLanguageChanged();
    recorder.heard.clear();
    // Rename acts on the current row; Beta is the second one, after Alpha.
    widget->tree()->setCurrentItem(top(1));
    widget->slotOnRename();
    {
        PromptResponder answers;
        answers.expectMessage(QStringLiteral("The Body Size name has existed!"), QMessageBox::Ok);
        // The warning comes up inside this call, so its answer has to be registered beforehand.
        finish(QStringLiteral("Alpha"));
    }
    ASSERT_NE(widget->editor(), nullptr);
    // After the warning the editor holds the old name again, fully selected, so typing replaces
    // it.
    EXPECT_EQ(widget->editor()->text(), QStringLiteral("Beta"));
    EXPECT_EQ(widget->editor()->selectedText(), QStringLiteral("Beta"));
    EXPECT_FALSE(widget->toolBar()->isEnabled());
    finish(QStringLiteral("Gamma"));
    EXPECT_EQ(beta->name(), QStringLiteral("Gamma"));
    EXPECT_EQ(top(1)->text(0), QStringLiteral("Gamma"));
    // The refused attempt sent nothing; only the accepted name was announced, and the notification
    // already carries the new name.
    EXPECT_EQ(recorder.heard, QStringList({"Changed Gamma"}));
    // The name editor refuses the characters files and lists cannot take.
    widget->slotOnItemDoubleClicked(top(1), 0);
    QLineEdit* e = widget->editor();
    e->clear();
    // The forbidden ones here are <, its full-width form U+FF1C and the slash. Dropping them from
    // a<b＜c/d leaves abcd.
    for (const QChar c : QString::fromUtf8("a<b\uFF1Cc/d")) {
        // The event carries its text without a key code, so the full-width character takes the
        // same way in as the ASCII ones.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(e, &key);
    }
    EXPECT_EQ(e->text(), QStringLiteral("abcd"));
    // Fifty four-byte characters fit; a fifty-first does not.
    e->clear();
    QString wide;
    // Each of these characters takes two QChars, so 51 of them are 102 in QString::size(). The
    // limit is therefore checked on toUcs4(), which counts whole characters.
    for (int i = 0; i < 51; ++i)
        wide += QString::fromUcs4(U"\U0001F600");
    e->insert(wide);
    // An upper bound, not an equality: the editor may cut the text or refuse the insertion as a
    // whole.
    EXPECT_LE(e->text().toUcs4().size(), 50);
    finish(e->text());
}

TEST_F(BodySizes, ImportTakesOnlyProfiles)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("odd.xml"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A readable profile whose only defect is the < in its name. It is still imported, but
        // under another name.
        f.write(BodyDimension::serialize(QStringLiteral("a<b"), BodySegmentLengths()));
    }
    PromptResponder answers;
    answers.expectOpenFile(QStringLiteral("Vexo Sorbel import body size xml File, Please select a body size."), bad)
        .expectMessage(
            QStringLiteral("The name ( a<b ) of this body size is invalid, it has been reset."), QMessageBox::Ok);
    tool(3)->trigger();
    answers.verify();
    // The rejected name is replaced by Male170, which is free in this empty list and so gets no
    // suffix.
    EXPECT_EQ(names(), QStringList({"Male170"}));
    EXPECT_TRUE(top(0)->isExpanded());

    // Junk, a truncated profile, or no file at all: a warning naming the file, nothing added.
    const QByteArray good = BodyDimension::serialize(QStringLiteral("Tall"), BodySegmentLengths());
    const std::vector<std::pair<const char*, QByteArray>> refused = {
        {"junk.xml", QByteArray("\x01\x02 not xml")},
        {"cut.xml", good.left(good.size() / 2)},
        {"other.xml", QByteArray("<?xml version=\"1.0\"?><person name=\"x\"/>")},
        {"missing.xml", QByteArray()},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.first);
        const QString path = dir.filePath(QLatin1String(r.first));
        // A null array stands for a file that is never created. isEmpty() would not tell it from
        // an empty file.
        if (!r.second.isNull()) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(r.second);
        }
        // One responder serves every round; each queues a file dialog and a warning, and verify()
        // checks them before the next round adds its own.
        answers
            .expectOpenFile(QStringLiteral("Vexo Sorbel import body size xml File, Please select a body size."), path)
            .expectMessage(QStringLiteral("%1 holds no body size; nothing was imported.").arg(path), QMessageBox::Ok);
        tool(3)->trigger();
        answers.verify();
        EXPECT_EQ(names(), QStringList({"Male170"}));
    }
    // A cancelled dialog changes nothing.
    answers.expectOpenFile(QStringLiteral("Vexo Sorbel import body size xml File, Please select a body size."), "");
    tool(3)->trigger();
    // Still only the profile from the first import, counted in the manager and not just in the
    // tree.
    EXPECT_EQ(env->bodies()->bodyDimensions().size(), 1);
}

TEST_F(BodySizes, ExportWritesTheFileNameAsTheProfilesName)
{
    env->addProfile(QStringLiteral("Male170"));
    widget->OnLanguageChanged();
    // A segment row is enough: the export takes the profile that the row belongs to.
    widget->tree()->setCurrentItem(top(0)->child(3));
    QTemporaryDir dir;
    const QString tall = dir.filePath(QStringLiteral("tall.xml"));
    PromptResponder answers;
    answers.expectSaveFile(QStringLiteral("Export body size file"), tall);
    tool(2)->trigger();
    QFile f(tall);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString name;
    BodySegmentLengths l;
    ASSERT_TRUE(BodyDimension::parse(f.readAll(), &name, &l));
    // The written name follows the file, tall.xml giving "tall", while the next two checks show
    // that the profile in the list is still Male170.
    EXPECT_EQ(name, QStringLiteral("tall"));
    EXPECT_EQ(top(0)->text(0), QStringLiteral("Male170"));
    EXPECT_EQ(env->bodies()->bodyDimensions().at(0)->name(), QStringLiteral("Male170"));

    // A place that cannot be written (its "folder" is a file): a warning, and the profile
    // keeps its name.
    const QString notFolder = dir.filePath(QStringLiteral("plain"));
    {
        // With a plain file in the folder's place, the target cannot be created whatever rights
        // the test runs with.
        QFile plain(notFolder);
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    const QString target = notFolder + QStringLiteral("/short.xml");
    answers.expectSaveFile(QStringLiteral("Export body size file"), target)
        .expectMessage(QStringLiteral("The body size could not be written to %1.").arg(target), QMessageBox::Ok);
    tool(2)->trigger();
    answers.verify();
    EXPECT_EQ(env->bodies()->bodyDimensions().at(0)->name(), QStringLiteral("Male170"));
    EXPECT_FALSE(QFile::exists(target));

    // Without a selection: a warning only.
    widget->tree()->clearSelection();
    // clearSelection() leaves the tree's current row as it was, so the warning shows that export
    // goes by the selection.
    answers.expectMessage(QStringLiteral("Please select a body!"), QMessageBox::Ok);
    tool(2)->trigger();
}

TEST_F(BodySizes, DeleteTakesTheSelectedRowsProfileAndItsFile)
{
    const QString folder = env->bodies()->folder();
    widget.reset();
    env.reset();
    QDir().mkpath(folder);
    // File and profile share a name here, so the question can be checked for both "Drop" and
    // Drop.xml.
    for (const char* name : {"Drop", "Keep"}) {
        QFile f(QDir(folder).filePath(QLatin1String(name) + QStringLiteral(".xml")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(BodyDimension::serialize(QLatin1String(name), BodySegmentLengths()));
    }
    start();
    BodyDimension* drop = env->bodies()->bodyDimensions().at(0);
    ASSERT_EQ(drop->name(), QStringLiteral("Drop"));
    // The path is copied now because the profile is gone after the confirmed deletion, while the
    // file is still checked then.
    const QString file = drop->filePath();
    ASSERT_TRUE(QFile::exists(file));
    recorder.heard.clear();
    {
        PromptResponder answers;
        answers.expectMessage(QStringLiteral("Please select a Body Size!"), QMessageBox::Ok);
        // The freshly built tree has no row chosen, so the tool asks for one instead of deleting
        // the first profile.
        tool(1)->trigger();
    }
    // Any segment row stands for its profile; child 5 of the first row means Drop.
    widget->tree()->setCurrentItem(top(0)->child(5));
    PromptResponder none;  // no message box: the count-down question
    // A stray Return, Cancel and the count-down running out keep the profile; the question
    // names it; only Confirm deletes.
    struct Way {
        const char* name;
        std::function<void(QDialog*)> act;
        bool deletes;
    };
    // Confirm comes last: the ways before it need the profile and its file to be still there.
    const Way ways[] = {
        {"return",
            [](QDialog* d) {
                // Return goes to whichever widget has the focus, as it would for a user, or to the
                // dialog itself if none has.
                QWidget* target = d->focusWidget() ? d->focusWidget() : d;
                QTest::keyClick(target, Qt::Key_Return);
                EXPECT_FALSE(d->isVisible());  // answered at once, not by the count-down
            },
            false},
        {"cancel", [](QDialog* d) { ModalDriver::click(d, "cancelButton"); }, false},
        {"confirm", [](QDialog* d) { ModalDriver::click(d, "confirmButton"); }, true},
    };
    for (const Way& way : ways) {
        QString tip;
        // The driver must exist before the trigger, because the question runs modally and
        // trigger() returns only once it is answered.
        ModalDriver driver([&](QDialog* d) {
            for (QLabel* l : d->findChildren<QLabel*>())
                tip += QString(l->text()).replace("&quot;", "\"");
            way.act(d);
        });
        tool(1)->trigger();
        // Without this check a question that never appeared would pass for one that was declined.
        EXPECT_TRUE(driver.done()) << way.name;
        EXPECT_TRUE(tip.contains("\"Drop\"")) << tip.toStdString();
        EXPECT_TRUE(tip.contains("Drop.xml")) << tip.toStdString();
        EXPECT_EQ(QFile::exists(file), !way.deletes) << way.name;
    }
    EXPECT_EQ(names(), QStringList({"Keep"}));
    EXPECT_FALSE(QFile::exists(file));
    // Asked three times, deleted once: the declined questions notify nobody.
    EXPECT_EQ(recorder.heard, QStringList({"Removed Drop"}));
}

TEST_F(BodySizes, RecordingLocksTheTreeAndTheToolBar)
{
    env->beginRecord();
    EXPECT_FALSE(widget->tree()->isEnabled());
    EXPECT_FALSE(widget->toolBar()->isEnabled());
    env->endRecord();
    EXPECT_TRUE(widget->tree()->isEnabled());
    EXPECT_TRUE(widget->toolBar()->isEnabled());
}

TEST_F(BodySizes, TheContextMenuIsAProfileRowsAndTheRightButtons)
{
    env->addProfile(QStringLiteral("Tall"));
    widget->OnLanguageChanged();
    // The menu belongs to the caller, hence the unique_ptr; it is inspected here without being
    // shown.
    std::unique_ptr<QMenu> menu(widget->contextMenuFor(top(0)));
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* a : menu->actions())
        entries << a->text();
    EXPECT_EQ(entries, QStringList({"Rename", "Export", "Delete"}));
    // Only profile rows have a menu; a segment row gets null.
    EXPECT_EQ(widget->contextMenuFor(top(0)->child(0)), nullptr);

    // Pressed with the right button on the profile row, the menu opens; with the left, not.
    QWindow* window = widget->window()->windowHandle();
    // A widget has a window handle only once its native window exists, which show() in start()
    // sees to.
    ASSERT_NE(window, nullptr);
    QWidget* viewport = widget->tree()->viewport();
    auto press = [&](QTreeWidgetItem* row, Qt::MouseButton button) {
        bool opened = false;
        // An open menu may hold up the press until it closes, so the timer is set first. It notes
        // the popup and closes it 50 ms later.
        QTimer::singleShot(50, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = true;
                popup->close();
            }
        });
        // The clicks go to the window, so the row's centre is mapped from the tree's viewport to
        // the top-level widget.
        const QPoint at = viewport->mapTo(widget.get(), widget->tree()->visualItemRect(row).center());
        QTest::mousePress(window, button, Qt::NoModifier, at);
        QTest::mouseRelease(window, button, Qt::NoModifier, at);
        // Must outlast the 50 ms timer, which writes to the local `opened` by reference and would
        // otherwise fire after this function has returned.
        QTest::qWait(120);
        return opened;
    };
    EXPECT_TRUE(press(top(0), Qt::RightButton));
    EXPECT_FALSE(press(top(0), Qt::LeftButton));
    // A row under a collapsed parent has no visible rectangle to click, so the profile is opened
    // first.
    top(0)->setExpanded(true);
    EXPECT_FALSE(press(top(0)->child(1), Qt::RightButton));
}

TEST_F(BodySizes, ResizingGivesTheFirstColumnHalfTheWidth)
{
    widget->resize(701, 400);
    // Lets the layout and its resize events reach the tree before the column is measured.
    QCoreApplication::processEvents();
    // The odd width shows the rounding: 701 / 2 is cut to 350.
    EXPECT_EQ(widget->tree()->columnWidth(0), 350);
}

}  // namespace
