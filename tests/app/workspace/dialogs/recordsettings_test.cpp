// The record settings dialog: proposals, acceptance, the per-folder history and its keys.
#include "tests/app/workspace/dialogs/dialogs_fixture.h"

#include "app/shell/feedback/recentlist.h"
#include "app/workspace/ytrecordsettingdialog.h"
#include "common/folders/ytfoldermanager.h"
#include "platform/folders/standardfolders.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

using dialogstest::DialogsFixture;

constexpr int kOk = 0x400;
// The history is one string of <folder/name> items, one item for each folder. The dialog reads it
// for its proposal and rewrites it on acceptance.
const char kHistoryKey[] = "UserTrack/FileNameRecordset";

class RecordSettings : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        folder = root.path() + QStringLiteral("/Takes");
        QDir().mkpath(folder);
        setWorkDirectory(folder);
    }
    // Stores a recent list with a single entry, which the dialog takes as its folder while it is
    // being constructed. Call this before creating the dialog.
    void setWorkDirectory(const QString& dir)
    {
        settings->setValue(QStringLiteral("UserTrack/RecentWorkDirectory"), RecentList::serialise({dir}));
    }
    // Creates an empty file in the work folder. The assertion returns from this helper only, so a
    // failure is recorded but the calling test carries on.
    void touch(const QString& name) const
    {
        QFile f(folder + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Returns null for an unknown object name, and the callers use the result unchecked, so
    // renaming a line edit in the dialog's form means changing the names here.
    static QLineEdit* field(YTRecordSettingDialog& d, const char* name)
    {
        return d.findChild<QLineEdit*>(QLatin1String(name));
    }

    // Deleted with the fixture object, and each test gets a new one, so files and folders never
    // pass from one test to another.
    QTemporaryDir root;
    QString folder;
};

// The proposal starts from the folder's last name in the history, or from "Scene" without one, and
// takes the lowest free number when that name is in use. With Scene.raw and Scene_2.raw present it
// is Scene_1. For walk_fast the number goes on the stem, giving walk_1 and not walk_fast_1.
TEST_F(RecordSettings, ProposesAFreeNameFromTheFolderHistory)
{
    struct Case {
        const char* label;
        QStringList files;
        QString history;  // %1 = the folder
        QString proposal;
    } cases[] = {
        {"nothing there", {}, {}, "Scene"},
        {"Scene.raw exists", {"Scene.raw"}, {}, "Scene_1"},
        {"gaps are reused", {"Scene.raw", "Scene_2.raw"}, {}, "Scene_1"},
        {"numbers count up", {"Scene.raw", "Scene_1.raw"}, {}, "Scene_2"},
        {"last name of the folder", {}, "<D:/other/run><%1/walk>", "walk"},
        {"stem before the first _", {"walk_fast.raw"}, "<%1/walk_fast>", "walk_1"},
        {"folders compare ignoring case", {"walk.raw"}, "<%2/walk>", "walk_1"},
        {"entry without a slash is skipped", {}, "<walk>", "Scene"},
    };
    for (const Case& c : cases) {
        // Removes the files of the previous row, which would otherwise count as names in use.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        for (const QString& f : c.files)
            touch(f);
        QString history = c.history;
        // %2 puts the folder in upper case, so that row passes only if the history is matched
        // without regard to case.
        history.replace(QLatin1String("%1"), folder).replace(QLatin1String("%2"), folder.toUpper());
        // Written for every row, even an empty one, so no history is left over from the row
        // before. The dialog makes its proposal on construction, hence the order.
        settings->setValue(QLatin1String(kHistoryKey), history);
        YTRecordSettingDialog dialog;
        EXPECT_EQ(field(dialog, "lineEdit_Name")->text(), c.proposal) << c.label;
        EXPECT_EQ(field(dialog, "lineEdit_Folder")->text(), folder) << c.label;
    }
}

TEST_F(RecordSettings, TakesNeverGoIntoTheShippedSamples)
{
    // opening the program's sample made its folder the work directory
    QTemporaryDir shipped;
    ASSERT_TRUE(shipped.isValid());
    const QString previous = platform::standardFolder(platform::ShippedDataFolder);
    platform::setStandardFolder(platform::ShippedDataFolder, shipped.path());
    const QString samples = YTFolderManager::commonAppDataFolder() + QStringLiteral("/motionfiles");
    ASSERT_TRUE(QDir().mkpath(samples));
    setWorkDirectory(samples);
    {
        // The inner scope ends this dialog before the work directory changes; the second dialog
        // then has to read the new value for itself.
        YTRecordSettingDialog dialog;
        EXPECT_EQ(field(dialog, "lineEdit_Folder")->text(),
            QDir(YTFolderManager::documentsFolder() + QStringLiteral("/Motion Files")).path());
    }
    // any other folder stays the takes' folder
    setWorkDirectory(folder);
    {
        YTRecordSettingDialog dialog;
        EXPECT_EQ(field(dialog, "lineEdit_Folder")->text(), folder);
    }
    // The override is not tied to the fixture, so the test puts the earlier folder back itself.
    platform::setStandardFolder(platform::ShippedDataFolder, previous);
}

// Calls accept directly, without exec. A new QDialog has the result Rejected, so a refused name is
// one that leaves this value alone. Spaces around a name are cut off but inner ones stay: "  take
// 1  " becomes "take 1". A name of spaces only gets its own message, and "taken" clashes because
// .raw is added before looking in the folder.
TEST_F(RecordSettings, AcceptsTrimmedNamesAndRefusesTheRestWithItsMessage)
{
    touch(QStringLiteral("taken.raw"));
    struct Case {
        QString typed;
        QString warning;  // empty: accepted
        QString accepted;
    } cases[] = {
        {"  take 1  ", {}, "take 1"},
        {"   ", "Please input a valid file name.", {}},
        {"take:1", "Invalid file name", {}},
        {"take\t1", "Invalid file name", {}},
        {QStringLiteral("take") + QChar(0x01), "Invalid file name", {}},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "Invalid file name", {}},
        {"..", "Invalid file name", {}},
        {"../escape", "Invalid file name", {}},
        {"taken", "taken.raw already exists.", {}},
    };
    for (const Case& c : cases) {
        YTRecordSettingDialog dialog;
        field(dialog, "lineEdit_Name")->setText(c.typed);
        // The expected message must be queued first, because the prompt comes up inside accept.
        if (!c.warning.isEmpty())
            prompts->expectMessage(c.warning, kOk);
        dialog.accept();
        EXPECT_EQ(dialog.result(), c.warning.isEmpty() ? QDialog::Accepted : QDialog::Rejected) << c.typed.toStdString();
        if (c.warning.isEmpty()) {
            EXPECT_EQ(dialog.fileName(), c.accepted);
            EXPECT_EQ(dialog.fileFolder(), folder);
        }
        prompts->verify();
    }
    // Accepting "take 1" creates no file: the dialog only hands back a name and a folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"taken.raw"});
}

// The folder is made before the name is checked, so it exists although the dialog is refused. Two
// missing levels show that the whole path is created.
TEST_F(RecordSettings, CreatesATypedFolderEvenWhenTheNameIsThenRefused)
{
    const QString fresh = root.path() + QStringLiteral("/new/deeper");
    YTRecordSettingDialog dialog;
    field(dialog, "lineEdit_Folder")->setText(fresh);
    field(dialog, "lineEdit_Name")->setText(QStringLiteral("bad|name"));
    prompts->expectMessage(QStringLiteral("Invalid file name"), kOk);
    dialog.accept();
    EXPECT_TRUE(QDir(fresh).exists());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
}

TEST_F(RecordSettings, AChosenFolderGetsAFreshProposal)
{
    const QString other = root.path() + QStringLiteral("/Other");
    QDir().mkpath(other);
    // The temporary QFile creates an empty run.raw and closes it at the end of the statement. This
    // makes the name from the history taken, so the proposal has to become run_1.
    QFile(other + QStringLiteral("/run.raw")).open(QIODevice::WriteOnly);
    settings->setValue(QLatin1String(kHistoryKey), QStringLiteral("<%1/run>").arg(other));
    YTRecordSettingDialog dialog;
    // The history has an entry for the other folder only, so the work folder still starts from the
    // default name.
    EXPECT_EQ(field(dialog, "lineEdit_Name")->text(), QStringLiteral("Scene"));
    prompts->expectDirectory(QStringLiteral("Select file folder"), other);
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Folder"))->click();
    EXPECT_EQ(field(dialog, "lineEdit_Folder")->text(), other);
    EXPECT_EQ(field(dialog, "lineEdit_Name")->text(), QStringLiteral("run_1"));
    // Cancelling the chooser changes nothing.
    prompts->expectDirectory(QStringLiteral("Select file folder"), QString());
    dialog.findChild<QPushButton*>(QStringLiteral("pushButton_Folder"))->click();
    EXPECT_EQ(field(dialog, "lineEdit_Folder")->text(), other);
    dialog.accept();
    EXPECT_EQ(dialog.fileFolder(), other);
    EXPECT_EQ(dialog.fileName(), QStringLiteral("run_1"));
}

// An accepted take goes to the end of the history, unless its folder is already there: then the
// entry keeps its place and gets the new name and the folder's accepted spelling. With five
// entries stored, a new folder makes six, so the first one, D:/1/a, is dropped.
TEST_F(RecordSettings, HistoryKeepsOneEntryPerFolderAndAtMostFive)
{
    struct Case {
        const char* label;
        QString stored;  // %1 = the folder in upper case
        QString expected;  // %2 = the folder as accepted
    } cases[] = {
        {"malformed reads up to the first open item", "<D:/a/x><D:/b/y", "<D:/a/x><%2/walk>"},
        {"empty pairs add nothing", "<><D:/a/x>", "<D:/a/x><%2/walk>"},
        {"a sixth folder drops the oldest", "<D:/1/a><D:/2/b><D:/3/c><D:/4/d><D:/5/e>",
         "<D:/2/b><D:/3/c><D:/4/d><D:/5/e><%2/walk>"},
        {"the same folder is replaced in place, ignoring case", "<D:/1/a><%1/old><D:/3/c>",
         "<D:/1/a><%2/walk><D:/3/c>"},
    };
    for (const Case& c : cases) {
        // Works on a copy, since replace changes the string in place and the table row is const.
        settings->setValue(QLatin1String(kHistoryKey), QString(c.stored).replace(QLatin1String("%1"), folder.toUpper()));
        YTRecordSettingDialog dialog;
        // The same name can be accepted in every row because no walk.raw is ever written.
        field(dialog, "lineEdit_Name")->setText(QStringLiteral("walk"));
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << c.label;
        EXPECT_EQ(settings->value(QLatin1String(kHistoryKey)).toString(), QString(c.expected).replace(QLatin1String("%2"), folder))
            << c.label;
    }
}

TEST_F(RecordSettings, EscapeDoesNothingAndBConfirmsOnlyOutsideTheNameField)
{
    YTRecordSettingDialog dialog;
    dialog.show();
    // Keyboard focus needs an active window, so the test stops here if the dialog does not become
    // active.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // QDialog normally rejects on Escape; this dialog must stay open.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());

    QLineEdit* name = field(dialog, "lineEdit_Name");
    name->setFocus();
    name->setText(QStringLiteral("take"));
    // In the name field B is ordinary text and must reach the line edit, giving "takeb" without
    // confirming.
    QTest::keyClick(name, Qt::Key_B);
    EXPECT_EQ(name->text(), QStringLiteral("takeb"));
    EXPECT_TRUE(dialog.isVisible());

    auto* ok = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_OK"));
    // With the focus outside the name field the same key confirms, and the accepted name includes
    // the b typed before.
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_B);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.fileName(), QStringLiteral("takeb"));
}

// The name is already taken on purpose: the message shows that the key reached the acceptance
// checks, and the dialog staying open shows that the key cannot bypass them.
TEST_F(RecordSettings, EveryConfirmingKeyRunsTheSameChecks)
{
    touch(QStringLiteral("dup.raw"));
    const QKeySequence keys[] = {QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_Tab),
                                 QKeySequence(QStringLiteral("ctrl+shift+B"))};
    for (const QKeySequence& key : keys) {
        YTRecordSettingDialog dialog;
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        field(dialog, "lineEdit_Name")->setText(QStringLiteral("dup"));
        // Queued for each key, so a key that does nothing leaves its message outstanding when
        // verify runs.
        prompts->expectMessage(QStringLiteral("dup.raw already exists."), kOk);
        QTest::keySequence(&dialog, key);
        prompts->verify();
        EXPECT_TRUE(dialog.isVisible()) << key.toString().toStdString();
    }
}

}  // namespace
