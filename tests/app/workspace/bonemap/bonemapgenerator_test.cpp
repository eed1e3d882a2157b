// The bone map generator: the table, the number bases, saving and loading documents, and
// the refusals of bad cells, unreadable documents and unwritable paths.
#include "app/workspace/ytbonemapgeneratordlg.h"
#include "tests/support/prompts/promptresponder.h"

#include <QCheckBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

// Drives the bone map dialog through its own widgets and compares table cells, dialog results and
// files on disk with expected values. The fixture supplies a temporary folder and a shown dialog;
// tests that loop over input cases build a new dialog per case, so no table or remembered path
// leaks from one to the next. Prompts are scripted in a PromptResponder before the click that
// raises them, because the click does not return until they are answered. Saved documents are read
// with a separate DOM reader, so a mistake shared by the dialog's saving and loading would still
// show.
const QString kSaveCaption = QStringLiteral("Save File");
const QString kOpenCaption = QStringLiteral("Open File");

// VS_SOURCE_DIR has to be a string literal, since it is joined to the folder by literal
// concatenation. Tests that could write over a document copy the fixture into the temporary folder
// first, which keeps the source tree unchanged.
QString fixture(const char* name)
{
    return QStringLiteral(VS_SOURCE_DIR "/tests/app/workspace/bonemap/fixtures/") + QLatin1String(name);
}

// A file that cannot be opened gives an empty array, the same as an empty file; readDocument then
// fails to parse it and reports parsed as false.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a document holds, read with a DOM parser of its own: the count attribute and every
// "Join" as (name, tag, text) in document order.
struct Document {
    bool parsed = false;
    // Tag name and version attribute joined by a space, such as "VexoBoneSensorMap 1.0", so one
    // comparison covers both.
    QString root;
    QString count;
    std::vector<std::vector<QString>> joins;
};

Document readDocument(const QString& path)
{
    Document d;
    QDomDocument dom;
    // The early return leaves parsed false and the other fields empty.
    if (!dom.setContent(fileBytes(path)))
        return d;
    d.parsed = true;
    const QDomElement root = dom.documentElement();
    d.root = root.tagName() + QLatin1Char(' ') + root.attribute(QStringLiteral("version"));
    const QDomElement map = root.firstChildElement(QStringLiteral("JoinSensorMap"));
    d.count = map.attribute(QStringLiteral("count"));
    // Elements with other names are skipped. Without a JoinSensorMap the first lookup gives a null
    // element, so the loop ends at once and joins stays empty.
    for (QDomElement j = map.firstChildElement(QStringLiteral("Join")); !j.isNull();
         j = j.nextSiblingElement(QStringLiteral("Join")))
        d.joins.push_back({j.attribute(QStringLiteral("name")), j.attribute(QStringLiteral("tag")), j.text()});
    return d;
}

// One "-" per table row; 167 must match the row count that the first test asserts, or comparisons
// with sensors() fail on length alone.
QStringList noSensors()
{
    QStringList out;
    for (int r = 0; r < 167; ++r)
        out << QStringLiteral("-");
    return out;
}

class BoneMapGeneratorTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running without a folder. The dialog is shown
    // so that later visibility checks can tell whether it was closed.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dialog.show();
    }

    QTableWidget* table() { return dialog.table(); }
    QString cell(int row, int column) { return table()->item(row, column)->text(); }
    // Changes the item directly instead of opening a cell editor; the table still signals the
    // change, which is how the dialog gets to react to it. The row must exist, as item() returns
    // null otherwise.
    void setSensor(int row, const QString& text) { table()->item(row, 2)->setText(text); }
    // Finds the button by object name and runs its handler before returning, so expected prompts
    // must already be scripted.
    void click(const char* name) { dialog.findChild<QPushButton*>(QLatin1String(name))->click(); }
    void setHex(bool on) { dialog.findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(on); }
    QString path(const char* name) { return dir.filePath(QLatin1String(name)); }
    QStringList sensors()
    {
        QStringList out;
        for (int r = 0; r < table()->rowCount(); ++r)
            out << cell(r, 2);
        return out;
    }

    // Declared before the dialog and therefore destroyed after it: the folder outlives the dialog
    // that may hold a path inside it.
    QTemporaryDir dir;
    YTBoneMapGeneratorDlg dialog;
};

TEST_F(BoneMapGeneratorTest, BuiltWithEveryJointAndNoSensor)
{
    EXPECT_EQ(dialog.windowTitle(), "Bone Map Generator");
    EXPECT_EQ(dialog.size(), QSize(520, 424));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dialog.base(), 10);
    EXPECT_TRUE(dialog.filePath().isEmpty());
    ASSERT_EQ(table()->rowCount(), 167);
    ASSERT_EQ(table()->columnCount(), 3);
    EXPECT_FALSE(table()->verticalHeader()->isVisible());
    // Integer arithmetic: 451 / 3 is 150, less 6 gives 144 pixels for each of the three columns.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(table()->columnWidth(c), 451 / 3 - 6);
    EXPECT_EQ(table()->horizontalHeaderItem(0)->text(), "Join Name");
    EXPECT_EQ(table()->horizontalHeaderItem(1)->text(), "Join Tag");
    EXPECT_EQ(table()->horizontalHeaderItem(2)->text(), "Sensor ID");
    EXPECT_EQ(cell(0, 0), "Hips");
    EXPECT_EQ(cell(3, 0), "RightFoot");
    // A new table shows tags without padding; the padded form " 5" appears after a base change, as
    // the next test expects.
    EXPECT_EQ(cell(5, 1), "5");
    EXPECT_EQ(cell(166, 1), "166");
    EXPECT_EQ(sensors(), noSensors());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(table()->item(7, c)->textAlignment(), int(Qt::AlignCenter));
        // Name and tag are read-only and the sensor column alone can be edited; the streamed c
        // names the column on failure.
        EXPECT_EQ(bool(table()->item(7, c)->flags() & Qt::ItemIsEditable), c == 2) << c;
    }
    // An emptied cell shows "-" again.
    setSensor(4, "7");
    setSensor(4, "");
    EXPECT_EQ(cell(4, 2), "-");
}

TEST_F(BoneMapGeneratorTest, BaseChangesRewriteTagsAndSensors)
{
    // 26 is 1 * 16 + 10, so it must read "1a" in hex and come back as "26".
    setSensor(2, "26");
    // Text that is no number has no value to convert, so a base change must leave it as typed.
    setSensor(8, "junk");
    setHex(true);
    EXPECT_EQ(dialog.base(), 16);
    // 166 is 10 * 16 + 6, hence "a6"; one-digit tags are padded to two characters with a space.
    EXPECT_EQ(cell(166, 1), "a6");
    EXPECT_EQ(cell(5, 1), " 5");
    EXPECT_EQ(cell(2, 2), "1a");
    EXPECT_EQ(cell(8, 2), "junk");
    EXPECT_EQ(cell(9, 2), "-");
    setHex(false);
    EXPECT_EQ(dialog.base(), 10);
    // Back in decimal the padding stays for tags below ten, while 166 is wider than two characters
    // and is not cut.
    for (int r = 0; r <= 9; ++r)
        EXPECT_EQ(cell(r, 1), QStringLiteral(" %1").arg(r));
    EXPECT_EQ(cell(166, 1), "166");
    EXPECT_EQ(cell(2, 2), "26");
}

// Cells typed in a base, saved to a new file: the document holds decimal.
TEST_F(BoneMapGeneratorTest, SavesTheTypedMapAsDecimalDocument)
{
    struct Case {
        const char* name;
        bool hex;
        std::vector<std::pair<int, QString>> typed;
        QString count;
        std::vector<std::vector<QString>> joins;
    };
    // In the hex case "1a" becomes 26 and "ff" becomes 255, and the rows typed as 3, 0 are written
    // in table order. In the padded case the spaces around 0 are dropped, 0 counts as a real
    // sensor id, and the "-" row is left out. An empty table still gives a valid document with
    // count 0.
    const std::vector<Case> cases = {
        {"row 3 only", false, {{3, "12"}}, "1", {{"RightFoot", "3", "12"}}},
        {"hex", true, {{3, "1a"}, {0, "ff"}}, "2", {{"Hips", "0", "255"}, {"RightFoot", "3", "26"}}},
        {"padded and zero", false, {{3, " 0 "}, {2, "-"}}, "1", {{"RightFoot", "3", "0"}}},
        {"nothing", false, {}, "0", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        YTBoneMapGeneratorDlg d;
        d.show();
        if (c.hex)
            d.findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
        for (const auto& [row, text] : c.typed)
            d.table()->item(row, 2)->setText(text);
        const QString target = dir.filePath(QString::fromLatin1(c.name) + ".xml");
        PromptResponder prompts;
        prompts.expectSaveFile(kSaveCaption, target);
        d.findChild<QPushButton*>(QStringLiteral("Ok"))->click();
        prompts.verify();
        EXPECT_EQ(d.result(), QDialog::Accepted);
        EXPECT_FALSE(d.isVisible());
        EXPECT_EQ(d.filePath(), target);
        const Document doc = readDocument(target);
        ASSERT_TRUE(doc.parsed);
        EXPECT_EQ(doc.root, "VexoBoneSensorMap 1.0");
        EXPECT_EQ(doc.count, c.count);
        EXPECT_EQ(doc.joins, c.joins);
    }
}

// A cell that is neither "-" nor a sensor id names its joint and writes nothing, not even
// over a document that is there.
TEST_F(BoneMapGeneratorTest, BadSensorIdIsRefusedAndNothingWritten)
{
    struct Case {
        const char* text;
        bool hex;
    };
    // 255 is accepted in the test above, so 300 and hex 100 (256) are out of range. "1a" is a
    // valid hex id but is refused while the base is decimal; a sign, a fraction and a leading
    // letter are refused as well.
    const std::vector<Case> cases = {
        {"300", false}, {"x1", false}, {"-5", false}, {"1a", false}, {"100", true}, {"3.5", false}};
    QFile::copy(fixture("tag200.xml"), path("old.xml"));
    const QByteArray before = fileBytes(path("old.xml"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        YTBoneMapGeneratorDlg d;
        d.show();
        if (c.hex)
            d.findChild<QCheckBox*>(QStringLiteral("checkBox"))->setChecked(true);
        // A valid cell before the bad one: the refusal must name row 3, and the good row must not
        // be written on its own.
        d.table()->item(1, 2)->setText("4");
        d.table()->item(3, 2)->setText(QString::fromLatin1(c.text));
        {
            PromptResponder prompts;
            prompts.expectMessage("Invalid sensor ID for joint RightFoot.", QMessageBox::Ok);
            d.findChild<QPushButton*>(QStringLiteral("Ok"))->click();
        }
        EXPECT_TRUE(d.isVisible());
        // The offending row becomes the current one and keeps its text, so the user can correct it
        // in place.
        EXPECT_EQ(d.table()->currentRow(), 3);
        EXPECT_EQ(d.table()->item(3, 2)->text(), QString::fromLatin1(c.text));
        // Loaded from the old document: still refused, and the document is untouched.
        d.table()->item(3, 2)->setText("-");
        {
            PromptResponder prompts;
            // Loading makes the dialog remember old.xml, so the next Save has a target and would
            // not ask. The check of the cells therefore has to come before the file is opened for
            // writing.
            prompts.expectOpenFile(kOpenCaption, path("old.xml"));
            d.findChild<QPushButton*>(QStringLiteral("Load"))->click();
        }
        d.table()->item(3, 2)->setText(QString::fromLatin1(c.text));
        {
            PromptResponder prompts;
            prompts.expectMessage("Invalid sensor ID for joint RightFoot.", QMessageBox::Ok);
            d.findChild<QPushButton*>(QStringLiteral("Ok"))->click();
        }
        EXPECT_EQ(fileBytes(path("old.xml")), before);
    }
    // No case left another file behind, neither a saved map nor a partial one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.xml"});
}

TEST_F(BoneMapGeneratorTest, LoadFillsRowsAndIgnoresJointsWithoutRow)
{
    // Row 40 has no entry in the document, so its 9 must be gone after loading: a load replaces
    // the whole table instead of merging into it.
    setSensor(40, "9");
    setHex(true);
    PromptResponder prompts;
    prompts.expectOpenFile(kOpenCaption, fixture("tag200.xml"));
    click("Load");
    prompts.verify();
    QStringList expected = noSensors();
    // Loaded values are shown in the current base, here hex: 1 is padded to " 1" and 166 reads
    // "a6".
    expected[0] = " 1";
    expected[166] = "a6";
    EXPECT_EQ(sensors(), expected);
    EXPECT_EQ(dialog.filePath(), fixture("tag200.xml"));
}

// Save after Load writes over the loaded document without asking; what it writes reads
// back the same.
TEST_F(BoneMapGeneratorTest, SaveAfterLoadOverwritesTheLoadedDocument)
{
    QFile::copy(fixture("tag200.xml"), path("map.xml"));
    // QFile::copy also copies permissions, so a read-only source tree would give a copy that Save
    // cannot write.
    QFile(path("map.xml")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    // Only the open prompt is scripted; Save has to finish without a prompt of its own.
    PromptResponder prompts;
    prompts.expectOpenFile(kOpenCaption, path("map.xml"));
    click("Load");
    setSensor(3, "12");
    click("Ok");
    prompts.verify();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const Document doc = readDocument(path("map.xml"));
    EXPECT_EQ(doc.count, "3");
    EXPECT_EQ(doc.joins,
        (std::vector<std::vector<QString>>{
            {"Hips", "0", "1"}, {"RightFoot", "3", "12"}, {cell(166, 0), "166", "166"}}));
    // A second dialog loads the result, which checks that the dialog accepts its own output as
    // well as the DOM reader does.
    YTBoneMapGeneratorDlg again;
    prompts.expectOpenFile(kOpenCaption, path("map.xml"));
    again.findChild<QPushButton*>(QStringLiteral("Load"))->click();
    EXPECT_EQ(again.table()->item(3, 2)->text(), "12");
}

TEST_F(BoneMapGeneratorTest, CancelledOpenForgetsThePathSoSaveAsks)
{
    PromptResponder prompts;
    // An empty path stands for a cancelled file prompt. The first Load succeeds and sets the path,
    // the second one is cancelled and must clear it.
    prompts.expectOpenFile(kOpenCaption, fixture("tag200.xml")).expectOpenFile(kOpenCaption, QString());
    click("Load");
    click("Load");
    EXPECT_TRUE(dialog.filePath().isEmpty());
    EXPECT_EQ(cell(0, 2), " 1");  // the table stays
    // Save asks; cancelling it keeps the dialog open and writes nothing.
    prompts.expectSaveFile(kSaveCaption, QString());
    click("Ok");
    prompts.verify();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.filePath().isEmpty());
}

// A document that cannot be read: a warning naming it, every row "-", and no remembered
// path, so that Save cannot put this empty table over it.
TEST_F(BoneMapGeneratorTest, UnreadableDocumentWarnsClearsAndForgetsItsPath)
{
    QFile::copy(fixture("truncated.xml"), path("broken.xml"));
    const QByteArray before = fileBytes(path("broken.xml"));
    const std::vector<QString> unreadable = {path("broken.xml"), path("missing.xml")};
    for (const QString& bad : unreadable) {
        SCOPED_TRACE(bad.toStdString());
        // Set again in each round, because the round before leaves every row at "-" and the
        // clearing would otherwise go unseen.
        setSensor(2, "5");
        PromptResponder prompts;
        // Load uses up the open prompt and the warning. The save prompt belongs to the later click
        // on Ok and proves that the bad path was forgotten; it is cancelled so that nothing is
        // written.
        prompts.expectOpenFile(kOpenCaption, bad)
            .expectMessage(
                QDir::toNativeSeparators(bad) + " cannot be read as a bone map: it is missing, damaged or too large.",
                QMessageBox::Ok)
            .expectSaveFile(kSaveCaption, QString());
        click("Load");
        EXPECT_EQ(sensors(), noSensors());
        EXPECT_TRUE(dialog.filePath().isEmpty());
        click("Ok");
        prompts.verify();
    }
    EXPECT_EQ(fileBytes(path("broken.xml")), before);
    EXPECT_FALSE(QFile::exists(path("missing.xml")));
}

// A path whose folder is a regular file fails for root too: an error box, the dialog stays
// with its table, and Save asks again.
TEST_F(BoneMapGeneratorTest, UnwritablePathKeepsTheDialogAndItsTable)
{
    QFile plain(path("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString target = path("plain") + "/map.xml";
    setSensor(3, "12");
    PromptResponder prompts;
    // The first Save takes the first two prompts. The second Save takes the last one, which shows
    // that the failed path was not kept.
    prompts.expectSaveFile(kSaveCaption, target)
        .expectMessage("The bone map cannot be written to " + QDir::toNativeSeparators(target) + ".", QMessageBox::Ok)
        .expectSaveFile(kSaveCaption, path("ok.xml"));
    click("Ok");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(cell(3, 2), "12");
    EXPECT_TRUE(dialog.filePath().isEmpty());
    click("Ok");
    prompts.verify();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(readDocument(path("ok.xml")).joins, (std::vector<std::vector<QString>>{{"RightFoot", "3", "12"}}));
    // The listing is sorted by name and holds the saved map and the plain file, with no leftover
    // from the failed attempt.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"ok.xml", "plain"}));
}

// The typed cell is an unsaved change, yet no prompt is scripted and none may be shown: Cancel
// drops it without asking.
TEST_F(BoneMapGeneratorTest, CloseRejectsAndWritesNothing)
{
    setSensor(3, "12");
    PromptResponder prompts;
    click("Cancel");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(prompts.shown().isEmpty());
}

}  // namespace
