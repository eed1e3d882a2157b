// The Shortcuts page over shortcuts registered as the program registers them: row order,
// conflict marks, refusal, "Set default" and the user's file.
#include "tests/app/shell/dialogs/dialogs_fixture.h"

#include "app/shell/dialogs/settingshortcut.h"
#include "app/shell/widgets/qkeysequenceeditex.h"
#include "app/shell/ytshortcutmanager.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

namespace {

using dialogstest::DialogsFixture;
using dialogstest::kOk;

// Opens the Shortcuts page over three registered shortcuts, types keys into its rows, and checks
// the conflict marks, the saving and the live shortcuts. The page finds its manager through the
// shell context, so registerShortcuts() must run before a page is built. A user file that a test
// needs must be written before that call, since loading happens inside it. Rows are addressed by
// number: Connect 0, Export 1, Record 2.
class ShortcutsTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        // The folder must exist before a test can write its own file there. Removing an old file
        // makes the default keys apply.
        QDir().mkpath(YTShortCutManager::shortcutFolder());
        QFile::remove(file());
    }
    void TearDown() override
    {
        // The context installed by scope2 holds a plain pointer to the manager, so it is withdrawn
        // before the manager is destroyed.
        scope2.reset();
        manager.reset();
        QFile::remove(file());
        DialogsFixture::TearDown();
    }
    static QString file() { return YTShortCutManager::shortcutFolder() + QStringLiteral("/shortcuts.xml"); }

    // Registered out of key order, as the program's modules do.
    void registerShortcuts()
    {
        manager = std::make_unique<YTShortCutManager>();
        manager->loadShortcuts();
        target = window->centralWidget();
        for (const auto& p : {qMakePair(QStringLiteral("Record"), QKeySequence(QStringLiteral("Ctrl+R"))),
                 qMakePair(QStringLiteral("Connect"), QKeySequence(QStringLiteral("Ctrl+1"))),
                 qMakePair(QStringLiteral("Export"), QKeySequence(QStringLiteral("Ctrl+E")))}) {
            // A copy that the lambda captures by value, because the manager keeps the lambda after
            // this loop and its list are gone.
            const QString title = p.first;
            manager->createShortcut(
                target, [title] { return title; }, p.second);
        }
        // Starts from the current context and replaces the manager alone, so the page still finds
        // the fixture's other services.
        ShellContext context = shellContext();
        context.shortcutManager = manager.get();
        scope2 = std::make_unique<ShellContextScope>(context);
    }
    static QStringList titles(const settingshortcut& page)
    {
        QStringList out;
        for (int i = 0; i < page.tree()->topLevelItemCount(); ++i)
            out << page.tree()->topLevelItem(i)->text(0);
        return out;
    }
    // One flag per row from the top, so {true, false, true} means that Connect and Record clash.
    static QList<bool> marks(const settingshortcut& page)
    {
        QList<bool> out;
        for (int i = 0; i < page.tree()->topLevelItemCount(); ++i)
            out << settingshortcut::isMarked(page.tree()->topLevelItem(i));
        return out;
    }
    // Goes through the row's own editor, as a user would, and the marks are up to date when it
    // returns.
    static void type(settingshortcut& page, int row, const QString& keys)
    {
        page.editorOf(page.tree()->topLevelItem(row))->setKeySequence(QKeySequence(keys));
    }

    QWidget* target = nullptr;
    std::unique_ptr<YTShortCutManager> manager;
    // Declared after the manager and so destroyed before it, the same order as in TearDown().
    std::unique_ptr<ShellContextScope> scope2;
};

TEST_F(ShortcutsTest, RowsFollowTheDefaultKeysAndDuplicatesAreMarked)
{
    registerShortcuts();
    settingshortcut page;
    // Ctrl+1 < Ctrl+E < Ctrl+R in the key sequences' own order.
    EXPECT_EQ(titles(page), QStringList({"Connect", "Export", "Record"}));
    EXPECT_EQ(marks(page), QList<bool>({false, false, false}));
    // Record takes Connect's key. Both rows are marked, not just the one edited.
    type(page, 2, QStringLiteral("Ctrl+1"));
    EXPECT_EQ(marks(page), QList<bool>({true, false, true}));
    EXPECT_TRUE(page.hasConflict());
    prompts->expectMessage(QStringLiteral("Shortcut conflict!"), kOk);
    EXPECT_FALSE(page.save());
    type(page, 1, QStringLiteral("Ctrl+1"));
    EXPECT_EQ(marks(page), QList<bool>({true, true, true}));
    // After this line Connect and Record still share Ctrl+1. The marks clear once the next line
    // gives Record its own key back.
    type(page, 1, QStringLiteral("Ctrl+E"));
    type(page, 2, QStringLiteral("Ctrl+R"));
    EXPECT_EQ(marks(page), QList<bool>({false, false, false}));
    EXPECT_FALSE(page.hasConflict());
}

TEST_F(ShortcutsTest, SetDefaultThenSaveRestoresEveryKeyAtOnceAndWritesTheFile)
{
    registerShortcuts();
    {
        settingshortcut page;
        type(page, 0, QStringLiteral("Ctrl+7"));
        ASSERT_TRUE(page.save());
    }
    // The map is keyed by default key, so Ctrl+1 still finds Connect although its active key is
    // now Ctrl+7. An unknown key would give an empty entry, hence the assertion.
    const QShortcut* connect = manager->shortcuts().value(QKeySequence(QStringLiteral("Ctrl+1"))).shortcut;
    ASSERT_TRUE(connect);
    EXPECT_EQ(connect->key(), QKeySequence(QStringLiteral("Ctrl+7")));
    settingshortcut page;
    page.defaultButton()->click();
    ASSERT_TRUE(page.save());
    EXPECT_EQ(connect->key(), QKeySequence(QStringLiteral("Ctrl+1")));
    // The restored key works at once.
    window->show();
    window->activateWindow();
    // A shortcut fires only in an active window, so the key press has to wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QSignalSpy fired(connect, &QShortcut::activated);
    QTest::keyClick(window.get(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(fired.count(), 1);
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_FALSE(text.contains("Ctrl+7"));
}

TEST_F(ShortcutsTest, KeysCollidingInTheUserFileAreMarkedAtOpeningAndRefused)
{
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Gives the shortcut whose default is Ctrl+R the user key Ctrl+1, which is Connect's default.
    // Rows are ordered by default key, so Record stays in row 2 and the marks fall on rows 0 and
    // 2.
    f.write("<?xml version=\"1.0\"?><Shortcuts version=\"1.0\">"
            "<Key desc=\"a\"><Default>Ctrl+R</Default><User>Ctrl+1</User></Key></Shortcuts>");
    // Closing flushes the text to disk before registerShortcuts() reads the file.
    f.close();
    registerShortcuts();
    settingshortcut page;
    EXPECT_EQ(marks(page), QList<bool>({true, false, true}));
    prompts->expectMessage(QStringLiteral("Shortcut conflict!"), kOk);
    EXPECT_FALSE(page.save());
}

}  // namespace
