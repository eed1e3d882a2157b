// The export dialog's opening and checks, its option pages and the module around it.
#include "tests/app/export/dialog/export_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScrollArea>
#include <QTest>
#include <QTranslator>

#include "app/export/bvhconfigwidget.h"
#include "app/export/calcconfigwidget.h"
#include "app/export/custombvhconfigwidget.h"
#include "app/export/exporttypes.h"
#include "app/export/fileexportmodule.h"
#include "app/shell/application/moduletable.h"
#include "app/shell/application/vexoapplication.h"
#include "common/folders/ytfoldermanager.h"
#include "platform/folders/standardfolders.h"
#include "tests/support/prompts/promptresponder.h"
#include "ui_calcconfigwidget.h"
#include "ui_custombvhexportconfig.h"
#include "ui_bvhexportconfig.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/playcontroller.h"
#include "zusdk/moduletable.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

using namespace exporttest;
using zucore::solver::PlayController;

namespace {

// These keys name the test's own types. The second ends in *.fbx, which brings the FBX name check
// into play.
constexpr const char* kNoteType = "Noted (*.nte)";
constexpr const char* kNoteFbx = "Noted ascii (*.fbx)";

// The dialog, its manager and the two note exporters are shared by the tests, so exporter counts
// are compared with their value before a step. Only the output folder is new for each test.
class ExportDialog : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        ConfigWidgetMgr* m = exportenv::dialog()->manager();
        // A name can be registered only once, so the guard keeps a repeated set-up from adding the
        // exporters again and from replacing the static pointers.
        if (!m->exporterFor(kNoteType)) {
            note_ = new NoteExporter;
            m->addExporter(kNoteType, nullptr, note_);
            noteFbx_ = new NoteExporter;
            m->addExporter(kNoteFbx, nullptr, noteFbx_);
        }
    }

protected:
    void SetUp() override
    {
        // Some tests close the recording or open another one; this brings the usual one back
        // before the next test.
        exportenv::ensureRecordingOpen();
        out_.reset(new QTemporaryDir);
    }
    // The dialog rebuilds its fields when it opens, so hiding it here gives the next test a fresh
    // start.
    void TearDown() override { exportenv::dialog()->hide(); }
    // Opens the dialog on the note type with the output folder of the test.
    void openOnNote(const char* type = kNoteType)
    {
        // Opening resets the type and the folder, so both are set only afterwards.
        openDialog();
        chooseType(QString::fromLatin1(type));
        form()->FileDir->setText(out_->path());
    }

    std::unique_ptr<QTemporaryDir> out_;
    static NoteExporter* note_;
    static NoteExporter* noteFbx_;
};
NoteExporter* ExportDialog::note_ = nullptr;
NoteExporter* ExportDialog::noteFbx_ = nullptr;

TEST_F(ExportDialog, OpensOnTheRecordingItsActorsAndTheSolversBvh)
{
    // The range is read back from the controller below instead of repeating 10 and 280, so the
    // dialog is compared with what the controller really holds.
    PlayController::instance().setPlayRange(10, 280);
    openDialog();
    const std::pair<int, int> range = PlayController::instance().playRange();
    EXPECT_EQ(form()->FrameFrom->text(), QString::number(range.first));
    EXPECT_EQ(form()->FrameTo->text(), QString::number(range.second));
    EXPECT_EQ(form()->FileDir->text(), exportenv::folder());
    EXPECT_EQ(form()->FileName->text(), "Take_001");
    QTableWidget* t = form()->ActorsTable;
    ASSERT_EQ(t->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(t->item(row, 0)->checkState(), Qt::Checked);
        EXPECT_EQ(t->item(row, 1)->text(), row ? "Char01" : "Char00");
        EXPECT_FALSE(t->item(row, 1)->flags() & Qt::ItemIsEditable);
    }
    EXPECT_EQ(cell(0), "Take_001Char00");
    EXPECT_EQ(cell(1), "Take_001Char01");
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Character");
    EXPECT_EQ(t->horizontalHeaderItem(2)->text(), "File Name");
    EXPECT_EQ(form()->fileType->currentData().toString(), exporttypes::kBiovisionBvh);
    EXPECT_EQ(form()->ExportConfig->widget(), exportenv::dialog()->manager()->currentPage());
    EXPECT_EQ(exportenv::dialog()->windowTitle(), "Export Settings");
    // the combo lists the registered types in the dialog's order, the test's own after them
    QStringList listed;
    for (int i = 0; i < form()->fileType->count(); ++i)
        listed << form()->fileType->itemData(i).toString();
    QStringList known;
    for (const QString& t : exporttypes::order())
        if (listed.contains(t))
            known << t;
    // known holds the listed types sorted by the fixed order. Being equal to the front of the
    // combo shows both that their order is right and that the test's types come behind them.
    EXPECT_EQ(listed.mid(0, known.size()), known);
    for (const char* t :
        {exporttypes::kBiovisionBvh, exporttypes::kProcessedBvh, exporttypes::kCalculation, exporttypes::kCenterOfMass})
        EXPECT_TRUE(listed.contains(t)) << t;
    // Back to the full range: the second opening below expects 0 and 299, the first and last of
    // 300 frames.
    PlayController::instance().setPlayRange(0, PlayController::instance().totalFrames() - 1);

    // Opening again rebuilds everything from the recording.
    form()->FileName->setText("Other");
    // The table is the same widget after reopening, so the pointer t stays usable; only its rows
    // are filled anew.
    t->item(0, 0)->setCheckState(Qt::Unchecked);
    t->item(1, 2)->setText("edited");
    chooseType(exporttypes::kCalculation);
    form()->FileDir->setText("/elsewhere");
    setRange(3, 4);
    exportenv::dialog()->hide();
    openDialog();
    EXPECT_EQ(form()->FileName->text(), "Take_001");
    EXPECT_EQ(t->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(cell(1), "Take_001Char01");
    EXPECT_EQ(form()->fileType->currentIndex(), 0);
    EXPECT_EQ(form()->FileDir->text(), exportenv::folder());
    EXPECT_EQ(form()->FrameFrom->text(), "0");
    EXPECT_EQ(form()->FrameTo->text(), "299");
}

TEST_F(ExportDialog, ForAnInstalledSampleItProposesTheUsersMotionFiles)
{
    const QString installed = out_->filePath("share");
    const QString samples = installed + "/Tavrel/Vexo Sorbel/motionfiles";
    ASSERT_TRUE(QDir().mkpath(samples));
    const QString sample = samples + "/Take_001.raw";
    ASSERT_TRUE(QFile::copy(exportenv::recording(), sample));
    // Makes the temporary folder count as the place of the shipped data, so the copied recording
    // looks like an installed sample.
    platform::setStandardFolder(platform::ShippedDataFolder, installed);
    PlayController& pc = PlayController::instance();
    ASSERT_TRUE(pc.openFile(QFile::encodeName(sample).toStdString(), true));
    openDialog();
    // Not the sample's own folder, as for other recordings, but the one for the user's files.
    EXPECT_EQ(
        form()->FileDir->text().toStdString(), (YTFolderManager::documentsFolder() + "/Motion Files").toStdString());
    exportenv::dialog()->hide();
    // The standard folder is a global setting. It is reset and the sample closed before the usual
    // recording is opened again, as later tests expect that recording's folder.
    platform::setStandardFolder(platform::ShippedDataFolder, QString());
    pc.closeFile(PlayController::CloseForOpen);
    exportenv::ensureRecordingOpen();
    // Opening the sample and the dialog must have added nothing beside the sample.
    EXPECT_EQ(QDir(samples).entryList(QDir::Files), QStringList{"Take_001.raw"});
}

TEST_F(ExportDialog, WithoutFileActorsItAsksForARecording)
{
    zucore::solver::ActorsManager& actors = zucore::solver::ActorsManager::instance();
    {
        // a device actor beside the recording's
        auto* device = actors.addActor(new zucore::solver::Actor(zucore::solver::Actor::DeviceKind), false);
        // SetUp has opened the recording and it is not closed here, so the refusal comes from the
        // added device actor.
        ASSERT_NE(device, nullptr);
        PromptResponder answers;
        // The expected answer is set before the action is triggered, because the message box waits
        // for a button inside trigger().
        answers.expectMessage("Please select a RAW file for data export.", QMessageBox::Ok);
        exportAction()->trigger();
        answers.verify();
        EXPECT_FALSE(exportenv::dialog()->isVisible());
        actors.removeActor(device, false);
    }
    {
        // The second way to be refused: no recording is open at all.
        PlayController::instance().closeFile(PlayController::CloseToLive);
        PromptResponder answers;
        answers.expectMessage("Please select a RAW file for data export.", QMessageBox::Ok);
        exportAction()->trigger();
        answers.verify();
        EXPECT_FALSE(exportenv::dialog()->isVisible());
    }
}

TEST_F(ExportDialog, TypingTheBaseNameRenamesEveryRow)
{
    openDialog();
    QLineEdit* name = form()->FileName;
    name->setFocus();
    // Puts the cursor behind the text without selecting it, so the key is added: "Take_001" and 1
    // give "Take_0011".
    name->end(false);
    QTest::keyClick(name, Qt::Key_1);
    // Once the name is typed, rows are joined with an underscore, "Take_0011_Char00". The names
    // proposed on opening have none, "Take_001Char00".
    EXPECT_EQ(cell(0), "Take_0011_Char00");
    EXPECT_EQ(cell(1), "Take_0011_Char01");
    // the field refuses what no file name may hold
    QTest::keyClick(name, Qt::Key_Bar);
    // The key for "|" changes nothing: the text is still the one from the key before.
    EXPECT_EQ(name->text(), "Take_0011");
}

TEST_F(ExportDialog, EveryKeystrokeReachesTheCellAndLeavingClosesTheEditor)
{
    openDialog();
    QTableWidget* t = form()->ActorsTable;
    t->editItem(t->item(0, 2));
    QLineEdit* editor = nullptr;
    // The editor is not handed out by the table, so it is looked for among the visible line edits
    // of the viewport until it appears.
    ASSERT_TRUE(exportenv::waitFor([&] {
        for (QLineEdit* e : t->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible())
                editor = e;
        return editor != nullptr;
    }));
    // Drops a selection the editor may have started with; otherwise the first key would replace
    // the name instead of adding to it.
    editor->end(false);
    QTest::keyClick(editor, Qt::Key_X);
    EXPECT_EQ(cell(0), "Take_001Char00x");
    QTest::keyClick(editor, Qt::Key_Y);
    EXPECT_EQ(cell(0), "Take_001Char00xy");
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(cell(0), "Take_001Char00x");
    // The signal is sent by hand in place of the focus leaving the field. The editor goes later
    // through the event loop, hence the wait below.
    emit editor->editingFinished();
    EXPECT_TRUE(exportenv::waitFor([&] { return t->indexWidget(t->model()->index(0, 2)) == nullptr; }, 5000));
}

// One row's name, the type and what the dialog says (empty: the export starts).
struct NameCheck {
    const char* what;
    const char* type;
    QString row0;
    QString row1;
    bool uncheckRow1;
    QString refusal;
    int editedRow;  // the row whose cell is opened for editing, -1 none
};

// Runs each row of the table through a freshly opened dialog. An accepted name must start the
// export and finish it; a refused one must show its message, keep the dialog open and open an
// editor only in the offending row.
TEST_F(ExportDialog, TheChecksOfTheRows)
{
    const QString taken = QStringLiteral("Taken");
    // For FBX the stricter check comes first but lets "|" pass, so "a|b" still gets the general
    // message while "a?b" gets the one that mentions Chinese. An empty cell counts as invalid
    // characters; only blanks give the message about an empty name. Of two equal names the second
    // row is opened, and an unchecked row is not compared.
    const std::vector<NameCheck> checks = {
        {"a plain name", kNoteType, "Walk", "Run", false, "", -1},
        {"\"<\" passes", kNoteType, "a<b", "Run", false, "", -1},
        {"Chinese letters pass", kNoteType, QString::fromUtf8("\xe8\xb5\xb0\xe8\xb7\xaf"), "Run", false, "", -1},
        {"Chinese letters pass the FBX check", kNoteFbx, QString::fromUtf8("\xe8\xb5\xb0"), "Run", false, "", -1},
        {"\"|\" is refused", kNoteType, "a|b", "Run", false, "The file name contains invalid characters!", 0},
        {"\"|\" is refused for FBX too", kNoteFbx, "a|b", "Run", false, "The file name contains invalid characters!",
            0},
        {"\"?\" fails the FBX check first", kNoteFbx, "a?b", "Run", false,
            "The file name contains invalid characters or Chinese!", 0},
        {"a slash", kNoteType, "Run", "a/b", false, "The file name contains invalid characters!", 1},
        {"an empty cell", kNoteType, "", "Run", false, "The file name contains invalid characters!", 0},
        {"a newline at the end", kNoteType, "Walk\n", "Run", false, "The file name contains invalid characters!", 0},
        {"a carriage return inside", kNoteType, "Run", "a\rb", false, "The file name contains invalid characters!", 1},
        {"a newline for FBX", kNoteFbx, "Walk\n", "Run", false, "The file name contains invalid characters or Chinese!",
            0},
        {"three blanks", kNoteType, "   ", "Run", false, "The actor's file name is not allowed to be empty", 0},
        {"two rows named alike", kNoteType, "Same", "Same", false, "The actor's file name is repeated!", 1},
        {"alike, one unchecked", kNoteType, "Same", "Same", true, "", -1},
        {"a file there already", kNoteType, taken, "Run", false, "Taken.nte already exists.", -1},
    };
    for (const NameCheck& c : checks) {
        SCOPED_TRACE(c.what);
        openOnNote(c.type);
        // Taken.nte is there in every case, so the other names also show that an unrelated file
        // does not disturb the export.
        QFile existing(QDir(out_->path()).filePath("Taken.nte"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.close();
        form()->ActorsTable->item(0, 2)->setText(c.row0);
        form()->ActorsTable->item(1, 2)->setText(c.row1);
        if (c.uncheckRow1)
            form()->ActorsTable->item(1, 0)->setCheckState(Qt::Unchecked);
        // Compares the text of the type, not the pointers, to find the exporter whose counters
        // will change.
        NoteExporter* note = c.type == QLatin1String(kNoteFbx) ? noteFbx_ : note_;
        // The exporters keep their counts from one case to the next, so only the difference can be
        // checked.
        const int begun = note->begun;
        PromptResponder answers;
        if (!c.refusal.isEmpty())
            answers.expectMessage(c.refusal, QMessageBox::Ok);
        if (c.refusal.isEmpty()) {
            ASSERT_TRUE(exportAndWait());
            EXPECT_EQ(note->begun, begun + 1);
            // An unchecked row gets no target, so the exporter sees one file instead of two.
            EXPECT_EQ(note->noted.size(), c.uncheckRow1 ? 1u : 2u);
            const std::string first = note->noted.begin()->second;
            EXPECT_EQ(QFileInfo(QFile::decodeName(QByteArray::fromStdString(first))).absolutePath(), out_->path());
        } else {
            // A refusal is complete when click() returns, as the message box is answered inside
            // it. So the checks can follow without waiting.
            form()->Export->click();
            EXPECT_EQ(note->begun, begun);
            EXPECT_TRUE(exportenv::dialog()->isVisible());
            // front() needs a filled list. If no message came, verify() below reports it.
            if (!answers.shown().isEmpty()) {
                EXPECT_EQ(answers.shown().front().title, "Export Files");
                EXPECT_EQ(answers.shown().front().parent, exportenv::dialog());
            }
            QTableWidget* t = form()->ActorsTable;
            for (int row = 0; row < 2; ++row)
                EXPECT_EQ(t->indexWidget(t->model()->index(row, 2)) != nullptr, row == c.editedRow) << row;
        }
        answers.verify();
        // Hiding makes the next case open the dialog anew, which also gets rid of an editor left
        // open by a refusal.
        exportenv::dialog()->hide();
        QFile::remove(existing.fileName());
    }
}

TEST_F(ExportDialog, ABipedTargetIsTheRowNameWithItsSuffix)
{
    openDialog();
    chooseType(QString::fromLatin1(exporttypes::kBipedBvh));
    form()->FileDir->setText(out_->path());
    form()->ActorsTable->item(0, 2)->setText("Walk");
    // The file that is in the way has the suffix, while the cell holds only "Walk". So the check
    // must look for the final name and not for the typed one.
    QFile existing(QDir(out_->path()).filePath("Walk_biped.bvh"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    PromptResponder answers;
    answers.expectMessage("Walk_biped.bvh already exists.", QMessageBox::Ok);
    form()->Export->click();
    answers.verify();
    EXPECT_TRUE(exportenv::dialog()->isVisible());
    EXPECT_FALSE(exportenv::dialog()->isExporting());
}

TEST_F(ExportDialog, TheTargetPathsHoldTheNamesAsTyped)
{
    openOnNote();
    const QString chinese = QString::fromUtf8("\xe8\xb5\xb0\xe8\xb7\xaf");
    form()->ActorsTable->item(0, 2)->setText(chinese);
    ASSERT_TRUE(exportAndWait());
    bool found = false;
    // Targets are kept as encoded bytes, so each is decoded before the comparison. Only the first
    // row was renamed, so one match among the targets is enough.
    for (const auto& t : note_->noted)
        if (QFile::decodeName(QByteArray::fromStdString(t.second)) == QDir(out_->path()).filePath(chinese + ".nte"))
            found = true;
    EXPECT_TRUE(found);
}

TEST_F(ExportDialog, TheFrameRange)
{
    struct Range {
        QString first, last;
        int exportedFirst, exportedLast;  // -1: refused
    };
    const int total = PlayController::instance().totalFrames();
    // With 300 frames, "299" is the last valid end and "300" is refused. A reversed pair is put in
    // order, 120 to 20 becoming 20 to 120, and "abc" counts as 0.
    const std::vector<Range> ranges = {{"20", "120", 20, 120}, {"120", "20", 20, 120},
        {"0", QString::number(total - 1), 0, total - 1}, {"0", QString::number(total), -1, -1}, {"abc", "7", 0, 7}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.first.toStdString() + "-" + r.last.toStdString());
        openOnNote();
        // straight into the fields, as pasting past the validator would
        const QSignalBlocker b1(form()->FrameFrom), b2(form()->FrameTo);
        // setText goes past the validator, and the blocked signals keep the fields' own
        // corrections from changing the text before Export reads it.
        form()->FrameFrom->setText(r.first);
        form()->FrameTo->setText(r.last);
        PromptResponder answers;
        if (r.exportedFirst < 0) {
            // The message names the last frame's number, total - 1, not the number of frames.
            answers.expectMessage(
                QStringLiteral("Frames you want to export are out of range, the max range is from 0 to %1.")
                    .arg(total - 1),
                QMessageBox::Ok);
            form()->Export->click();
        } else {
            ASSERT_TRUE(exportAndWait());
            EXPECT_EQ(note_->firstNoted, r.exportedFirst);
            EXPECT_EQ(note_->lastNoted, r.exportedLast);
        }
        answers.verify();
    }
}

// An emptied field turns into 0. Over a full selection "05" is typed key by key: 0 replaces the
// text, then 5 makes it "05", which is corrected to "5".
TEST_F(ExportDialog, TheFrameFieldsDropALeadingZeroAndNeverStayEmpty)
{
    openDialog();
    QLineEdit* from = form()->FrameFrom;
    from->clear();
    EXPECT_EQ(from->text(), "0");
    from->selectAll();
    QTest::keyClicks(from, "05");
    EXPECT_EQ(from->text(), "5");
    from->selectAll();
    QTest::keyClick(from, Qt::Key_Backspace);
    EXPECT_EQ(from->text(), "0");
}

TEST_F(ExportDialog, NoCheckedRow)
{
    openOnNote();
    // Opening checks both rows, so both have to be unchecked here.
    form()->ActorsTable->item(0, 0)->setCheckState(Qt::Unchecked);
    form()->ActorsTable->item(1, 0)->setCheckState(Qt::Unchecked);
    PromptResponder answers;
    answers.expectMessage("No character selected.", QMessageBox::Ok);
    form()->Export->click();
    answers.verify();
}

TEST_F(ExportDialog, TheWriteTestLeavesTheFolderAsItWas)
{
    openOnNote();
    // The user's file has the very name in question, so a write test that reused or removed it
    // would change the text or the list below.
    const QString mine = QDir(out_->path()).filePath("QVexoTestFile");
    {
        QFile f(mine);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the user's own test file");
    }
    ASSERT_TRUE(exportAndWait());
    EXPECT_EQ(readText(mine), "the user's own test file");
    // The single entry also shows that neither the write test nor the note exporter left a file of
    // its own.
    EXPECT_EQ(filesIn(out_->path()), QStringList{"QVexoTestFile"});

    // a folder path that names a plain file takes no file, whoever runs the test
    openOnNote();
    form()->FileDir->setText(mine);
    // The first export has already raised the count, so it is taken again here.
    const int begun = note_->begun;
    PromptResponder answers;
    answers.expectMessage("The directory is invalid!", QMessageBox::Ok);
    form()->Export->click();
    answers.verify();
    EXPECT_EQ(note_->begun, begun);
}

TEST_F(ExportDialog, TheDirectoryChooser)
{
    openDialog();
    QTemporaryDir other;
    {
        PromptResponder answers;
        answers.expectDirectory("Get Directory", other.path());
        form()->ExploreFileDir->click();
        answers.verify();
    }
    EXPECT_EQ(form()->FileDir->text(), other.path());
    {
        PromptResponder answers;
        // An empty path stands for a cancelled chooser; the folder chosen before must then stay.
        answers.expectDirectory("Get Directory", QString());
        form()->ExploreFileDir->click();
        answers.verify();
    }
    EXPECT_EQ(form()->FileDir->text(), other.path());
}

TEST_F(ExportDialog, ARefusedTypeShowsItsTextBeforeAnyCheck)
{
    ConfigWidgetMgr* m = exportenv::dialog()->manager();
    // Registered once for the whole run, since the manager keeps the type and would refuse the
    // name a second time. The pointer is static so that a repeated test finds the same exporter.
    static NoteExporter* refused = nullptr;
    if (!refused) {
        refused = new NoteExporter;
        ASSERT_TRUE(m->addExporter("Refused (*.rfs)", nullptr, refused, "Refused cannot be written here."));
    }
    openDialog();
    chooseType("Refused (*.rfs)");
    form()->FileDir->setText("/no/such/folder");  // would fail the write test
    PromptResponder answers;
    answers.expectMessage("Refused cannot be written here.", QMessageBox::Ok);
    form()->Export->click();
    answers.verify();
    // Nothing ever starts this exporter, so its count can be compared with 0 itself.
    EXPECT_EQ(refused->begun, 0);
    EXPECT_TRUE(exportenv::dialog()->isVisible());
}

TEST_F(ExportDialog, TheFbxFormsWithoutAWriterAreListedAndRefusedWithTheFormsThatCanBeWritten)
{
    openDialog();
    QStringList listed;
    for (int i = 0; i < form()->fileType->count(); ++i)
        listed.append(form()->fileType->itemData(i).toString());
    const QStringList& order = exporttypes::order();
    for (const char* type :
        {exporttypes::kFbx6Ascii, exporttypes::kFbx6Binary, exporttypes::kFbx6Encrypted, exporttypes::kFbxEncrypted}) {
        const QString name = QString::fromLatin1(type);
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(listed.contains(name));
        // Listed at its place of the fixed order among the listed types.
        for (const QString& other : listed) {
            if (order.contains(other)) {
                // Compares the places pair by pair: where the combo puts the other type before
                // this one, the fixed order must do so too. For the type itself both sides are
                // false, and types outside the order are passed over.
                EXPECT_EQ(listed.indexOf(other) < listed.indexOf(name), order.indexOf(other) < order.indexOf(name));
            }
        }

        chooseType(name);
        form()->FileDir->setText(out_->path());
        PromptResponder answers;
        answers.expectMessage(name +
                QStringLiteral(" cannot be written by this program. Choose \"FBX binary (*.fbx)\" or "
                               "\"FBX ascii (*.fbx)\" (FBX 7.5)."),
            QMessageBox::Ok);
        form()->Export->click();
        answers.verify();
        EXPECT_TRUE(exportenv::dialog()->isVisible());
        EXPECT_FALSE(exportenv::dialog()->isExporting());
    }
    // Gives anything still queued time to act before the final checks; an export started by
    // mistake could otherwise go unseen.
    QTest::qWait(50);
    EXPECT_EQ(PlayController::instance().playingPosition(), 250);
    // Hidden entries are listed too, so a temporary file would also be found.
    EXPECT_TRUE(QDir(out_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

TEST_F(ExportDialog, InChineseTheTypesAreShownTranslatedAndStillChooseTheirPagesAndExporters)
{
    openDialog();
    QTranslator zh;
    ASSERT_TRUE(zh.load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm")));
    // Installing the translator is not enough for these texts; the notification below makes the
    // parts of the program set theirs again.
    QCoreApplication::installTranslator(&zh);
    exportenv::app()->sdk()->notifyLanguageChanged();
    struct Shown {
        const char* type;
        const char* text;
    };
    const Shown shown[] = {
        {exporttypes::kCenterOfMass, "质心 (*.txt)"},
        {exporttypes::kCalculation, "计算数据文件 (*.calc)"},
        {exporttypes::kFbxBinary, "FBX 二进制格式 (*.fbx)"},
    };
    for (const Shown& s : shown) {
        // The type's key is kept as item data and is not translated, so it still finds the entry
        // when the shown text is Chinese.
        const int at = form()->fileType->findData(QString::fromLatin1(s.type));
        ASSERT_GE(at, 0) << s.type;
        EXPECT_EQ(form()->fileType->itemText(at).toStdString(), s.text);
    }
    // The page follows the key, and a refused form is named as the combo shows it.
    chooseType(exporttypes::kCalculation);
    EXPECT_NE(qobject_cast<CalcConfigWidget*>(form()->ExportConfig->widget()), nullptr);
    chooseType(exporttypes::kFbx6Binary);
    form()->FileDir->setText(out_->path());
    PromptResponder answers;
    answers.expectMessage(
        QString::fromUtf8("本程序无法写入FBX 6.0 二进制格式 (*.fbx)。请选择“FBX 二进制格式 (*.fbx)”或“FBX "
                          "文本格式 (*.fbx)”(FBX 7.5)。"),
        QMessageBox::Ok);
    form()->Export->click();
    answers.verify();

    // The translator is a local object, so it is taken out before it goes, and a second
    // notification brings back the English texts, which equal the keys.
    QCoreApplication::removeTranslator(&zh);
    exportenv::app()->sdk()->notifyLanguageChanged();
    EXPECT_EQ(form()->fileType->currentText(), exporttypes::kFbx6Binary);
}

// ---- option pages

TEST_F(ExportDialog, ASecondRegistrationOfANameIsRefused)
{
    ConfigWidgetMgr* m = exportenv::dialog()->manager();
    auto* extra = new NoteExporter;
    EXPECT_FALSE(m->addExporter(exporttypes::kBiovisionBvh, nullptr, extra));
    EXPECT_NE(m->exporterFor(exporttypes::kBiovisionBvh), extra);
    // A refused exporter stays with the caller, so the test deletes it itself.
    delete extra;
}

TEST_F(ExportDialog, DisplacementShowsOnlyForTheSolversBvh)
{
    ConfigWidgetMgr* m = exportenv::dialog()->manager();
    auto* page = qobject_cast<BvhConfigWidget*>(m->pageFor(exporttypes::kBiovisionBvh));
    ASSERT_NE(page, nullptr);
    static zucore::solver::BvhExporter* fbxLike = nullptr;
    if (!fbxLike) {
        fbxLike = new zucore::solver::BvhExporter;
        fbxLike->setBvhDataFormat(true, 2);
        // Both types share one page. This lets the test see whether the page adapts to the type
        // chosen, not just to how it was built.
        ASSERT_TRUE(m->addExporter("Test ascii (*.fbx)", page, fbxLike));
    }
    openDialog();
    // isVisibleTo asks whether the box would show if the page did, so the answer does not depend
    // on the windows around it.
    EXPECT_TRUE(page->form()->mDisplacementCheck->isVisibleTo(page));
    chooseType("Test ascii (*.fbx)");
    EXPECT_EQ(form()->ExportConfig->widget(), page);
    EXPECT_FALSE(page->form()->mDisplacementCheck->isVisibleTo(page));
    EXPECT_EQ(page->form()->mRotation->currentText(), "XYZ");
    // the hidden box keeps the exporter's own flag
    page->apply();
    EXPECT_TRUE(fbxLike->displacement());
    EXPECT_EQ(fbxLike->rotationOrder(), 2);
}

TEST_F(ExportDialog, TheProcessedPageStartsWithoutATPoseEachTime)
{
    openDialog();
    chooseType(exporttypes::kProcessedBvh);
    auto* page = qobject_cast<CustomBvhConfigWidget*>(exportenv::dialog()->manager()->currentPage());
    ASSERT_NE(page, nullptr);
    QComboBox* tpose = page->form()->TPosPosition;
    EXPECT_EQ(tpose->count(), 4);
    EXPECT_EQ(tpose->itemText(3), "Head And Tail");
    // Index 1 is not "None". Going to another type and back must undo the choice.
    tpose->setCurrentIndex(1);
    chooseType(exporttypes::kCalculation);
    chooseType(exporttypes::kProcessedBvh);
    EXPECT_EQ(tpose->currentText(), "None");
}

TEST_F(ExportDialog, TheCalculationPageShowsTheExportersCodesAndKeepsThemAcrossLanguages)
{
    ConfigWidgetMgr* m = exportenv::dialog()->manager();
    auto* calc = dynamic_cast<zucore::solver::CalcExporter*>(m->exporterFor(exporttypes::kCalculation));
    ASSERT_NE(calc, nullptr);
    // The first number is the exporter's code, not a position in the combo: 3 must show as BVH
    // global, 4 as BVH local and 2 as Bone local.
    for (const auto& c :
        {std::make_pair(3, "BVH global"), std::make_pair(4, "BVH local"), std::make_pair(2, "Bone local")}) {
        // Set before the dialog opens, so the page has to take its choice from the exporter. The 1
        // and 0 stand for Sensor global acceleration and Sensor local gyro.
        calc->setDataTypes(c.first, 1, 0);
        openDialog();
        chooseType(exporttypes::kCalculation);
        auto* page = qobject_cast<CalcConfigWidget*>(m->currentPage());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->form()->mCalcQuaternion->currentText(), c.second);
        EXPECT_EQ(page->form()->mCalcAcc->currentText(), "Sensor global");
        EXPECT_EQ(page->form()->mGyro->currentText(), "Sensor local");
        exportenv::dialog()->hide();
    }
    openDialog();
    chooseType(exporttypes::kCalculation);
    auto* page = qobject_cast<CalcConfigWidget*>(m->currentPage());
    page->form()->mCalcQuaternion->setCurrentIndex(page->form()->mCalcQuaternion->findText("Bone global"));
    page->form()->mGyro->setCurrentIndex(1);
    // The notification renews the texts of the combos. The choices made above must outlast it,
    // which is checked by code because the texts may change.
    exportenv::app()->sdk()->notifyLanguageChanged();
    EXPECT_EQ(page->form()->mCalcQuaternion->currentData().toInt(), 1);
    EXPECT_EQ(page->form()->mGyro->currentData().toInt(), 1);
    page->apply();
    EXPECT_EQ(calc->dataTypes().quaternion, 1);
    EXPECT_EQ(calc->dataTypes().acceleration, 1);
    EXPECT_EQ(calc->dataTypes().gyro, 1);
    // The exporter belongs to the shared dialog, so its codes are set back to 0.
    calc->setDataTypes(0, 0, 0);
}

// ---- progress

TEST_F(ExportDialog, ProgressReachesTheDialogOnlyRisingAndOnceAtTheEnd)
{
    ConfigWidgetMgr* m = exportenv::dialog()->manager();
    QSignalSpy spy(m, &ConfigWidgetMgr::SigToNoitifyProcess);
    // Empties the spy after reading, so each check sees only the signals since the one before.
    auto fractions = [&] {
        std::vector<double> out;
        for (const QList<QVariant>& s : spy)
            out.push_back(s.at(0).toDouble());
        spy.clear();
        return out;
    };
    // For this test the progress calls are made by hand, so the flag is set here and cleared at
    // the end for the other tests.
    note_->swallow = true;
    const zucore::solver::BaseExporter::Targets targets = {
        {zucore::solver::ActorsManager::instance().actorAt(0), "/n"}};
    m->pageFor(kNoteType);
    ASSERT_TRUE(m->startExport(targets, kNoteType, 0, 50));
    for (double f : {0.2, 0.5, 0.4, 0.6, 1.0})
        m->exportProgress(note_, f);
    // 0.4 is left out because 0.5 was already reported. The 1.0 passes and also ends the run, as
    // the next two checks show.
    EXPECT_EQ(fractions(), (std::vector<double>{0.2, 0.5, 0.6, 1.0}));
    EXPECT_FALSE(m->isRunning());
    EXPECT_FALSE(note_->isRunning());
    // the next run starts from nothing; a cancel resets the filter as well
    ASSERT_TRUE(m->startExport(targets, kNoteType, 0, 50));
    for (double f : {0.3, 0.7})
        m->exportProgress(note_, f);
    m->cancelExport();
    EXPECT_FALSE(note_->isRunning());
    // 0.1 is below the 0.7 reported before, so it can pass only if the cancel cleared the last
    // value.
    m->exportProgress(note_, 0.1);
    EXPECT_EQ(fractions(), (std::vector<double>{0.3, 0.7, 0.1}));
    // fractions past 1 finish once and pass 1.0
    ASSERT_TRUE(m->startExport(targets, kNoteType, 0, 50));
    for (double f : {1.05, 1.2, 1.0})
        m->exportProgress(note_, f);
    // 1.05 ends the run and is passed on as 1.0; 1.2 and the second 1.0 come too late and are
    // dropped.
    EXPECT_EQ(fractions(), (std::vector<double>{1.0}));
    note_->swallow = false;
    exportenv::waitFor([] { return false; }, 50);  // the queued ends reach the dialog
}

// ---- the module

TEST(ExportModule, SitsEighthInTheModuleOrder)
{
    // The index counts from 0, so 7 is the eighth place.
    EXPECT_STREQ(zusdk::kModuleOrder[7], "FileExportModule");
    const auto& table = builtModuleTable();
    // The built table is searched by name, because an entry's place in it need not be the one it
    // has in the fixed order.
    const auto at = std::find_if(table.begin(), table.end(),
        [](const zusdk::ModuleEntry& e) { return std::string(e.name) == "FileExportModule"; });
    ASSERT_NE(at, table.end());
    EXPECT_EQ(at->create, &createFileExportModule);
    // every entry before it comes earlier in the order, every one after it later
    for (auto e = table.begin(); e != table.end(); ++e) {
        const auto pos = std::find_if(std::begin(zusdk::kModuleOrder), std::end(zusdk::kModuleOrder),
            [&](const char* n) { return std::string(n) == e->name; });
        // Both sides must agree: an entry stands before this module in the table exactly when its
        // place in the order is below 7. For the module itself both are false. A name missing from
        // the order gets the end position and so counts as later.
        EXPECT_EQ(e < at, pos - std::begin(zusdk::kModuleOrder) < 7) << e->name;
    }
}

TEST(ExportModule, TheMenuTextFollowsTheLanguage)
{
    struct German : QTranslator {
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            // Answers for one text in one context; the null string for the others makes Qt fall
            // back to the source text.
            return QLatin1String(context) == "QObject" && QLatin1String(source) == "E&xport..."
                ? QStringLiteral("E&xportieren...")
                : QString();
        }
        // A QTranslator with no file loaded calls itself empty, although this one has a text to
        // offer through translate().
        bool isEmpty() const override { return false; }
    } german;
    QAction* action = exportAction();
    ASSERT_NE(action, nullptr);
    QCoreApplication::installTranslator(&german);
    exportenv::app()->sdk()->notifyLanguageChanged();
    EXPECT_EQ(action->text(), "E&xportieren...");
    // Removed while the local object still exists; the second notification must then bring the
    // English text back.
    QCoreApplication::removeTranslator(&german);
    exportenv::app()->sdk()->notifyLanguageChanged();
    EXPECT_EQ(action->text(), "E&xport...");
}

}  // namespace
