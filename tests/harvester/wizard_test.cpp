// The import wizard over a fake parent in the test's process: the conversation, the pages
// and the imports.
#include "tests/harvester/wizard_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>

#include "app/actorsetup/sensormap/sensorlistview.h"
#include "harvester/bodydimension.h"
#include "resources/qss/qss_resources.h"
#include "tests/support/shown/showntexts.h"
#include "tests/support/smallfs/smallfs.h"
#include "zucore/solver/rawfileinfo.h"

namespace {

using namespace wiztest;

// The requests as the parent sees them: a LANG query, then USER 08 00, 08 01, 08 02.
TEST_F(WizardTest, AsksForTheLanguageThenTheThreeAnswersAndComesUpUntranslatedWithoutALanguage)
{
    init();
    const QByteArray got = fromWizard() + fromWizard();
    const QByteArray lang = frame(3, 2, nullptr);
    const QByteArray r0 = userFrame(QByteArray("\x08\x00", 2)), r1 = userFrame(QByteArray("\x08\x01", 2)),
                     r2 = userFrame(QByteArray("\x08\x02", 2));
    EXPECT_EQ(got, lang + r0 + r1 + r2) << got.toHex().constData();
    EXPECT_EQ(wizard_->windowTitle(), QStringLiteral("Import File"));
    // A language that arrives later is applied all the same.
    const QByteArray path = QFile::encodeName(QStringLiteral(VS_HARVESTER_TEST_QM));
    send(frame(3, 1, &path));
    ASSERT_TRUE(pump([&] { return wizard_->windowTitle() == QStringLiteral("Datei einlesen"); }, 20000));
    EXPECT_EQ(wizard_->buttonText(QWizard::CancelButton), QStringLiteral("Schließen"));
}

TEST_F(WizardTest, LongPathsAndNamesArriveIntactAndBrokenAnswersChangeNothing)
{
    init();
    QString longPath = QStringLiteral("/mnt/Kärtchen/");
    while (longPath.toUtf8().size() < 200)
        longPath += QLatin1Char('d');
    const QString longName = QStringLiteral("Ärztin ") + QString(53, QLatin1Char('n'));
    ASSERT_EQ(longName.toUtf8().size(), 61);
    send(userFrame(answer(2, pathBody(longPath))));
    send(userFrame(answer(1, profileBody(QStringLiteral("Male170"), 15.94))));
    send(userFrame(answer(1, profileBody(longName))));
    send(userFrame(answer(1, profileBody(QStringLiteral("Male170"), 99.0))));
    ASSERT_TRUE(pump([&] { return wizard_->saveDir() == longPath && wizard_->bodySize()->isContainsTitle(longName); }));
    pump([] { return false; }, 200);
    EXPECT_EQ(wizard_->bodySize()->profileOf(QStringLiteral("Male170"))->lengths()[BodyDimension::Head], 15.94);

    // A foreign type, a body cut short, a header announcing more than arrived.
    const QByteArray good = answer(2, pathBody(QStringLiteral("/other")));
    const QByteArray broken[] = {answer(3, pathBody(QStringLiteral("/other"))), good.left(good.size() - 2),
        QByteArray("\x08\x02\x10\x7f", 4) + pathBody(QStringLiteral("/other"))};
    for (const QByteArray& b : broken)
        send(userFrame(b));
    ASSERT_TRUE(pump([&] { return wizard_->refusedAnswers() == 3; }));
    EXPECT_EQ(wizard_->saveDir(), longPath);
    EXPECT_EQ(wizard_->exportDetail()->saveFolder(), longPath);
}

TEST_F(WizardTest, EachMissingPieceIsToldAndNoRecordingClosesTheWizard)
{
    Prompter prompts;
    cardWith({{QStringLiteral("Take01"), quickRecording()}}, {});
    // Nothing selected.
    wizard_->next();
    EXPECT_EQ(wizard_->currentId(), 0);
    EXPECT_EQ(prompts.texts().value(0), QStringLiteral("Please Select Import File!"));
    // A warning looks like one: its title and its icon agree.
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.first().title, QStringLiteral("Warning"));
    EXPECT_EQ(prompts.shown.first().icon, QMessageBox::Warning);
    // No profile from the capture program (a new installation): its default body size is
    // offered with a note on how to add one, and the import goes on.
    tick(QStringLiteral("Take01"));
    wizard_->next();
    ASSERT_EQ(wizard_->currentId(), 1);
    EXPECT_TRUE(wizard_->bodySize()->isDefaultOffered());
    EXPECT_EQ(wizard_->bodySize()->currentTitle(), QStringLiteral("Male170"));
    EXPECT_TRUE(wizard_->bodySize()->shownRows().contains(QStringLiteral("Head=15.94")));
    const auto* note = wizard_->bodySize()->findChild<QLabel*>(QStringLiteral("label_defaultNote"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().contains(QLatin1String("Body Size Manager")));
    wizard_->next();
    EXPECT_GT(wizard_->currentId(), 1);
    EXPECT_EQ(prompts.texts().size(), 1) << prompts.texts().join(QLatin1Char('|')).toStdString();
    // A profile that arrives later takes the default's place, under the same title too.
    auto* received = new BodyDimension(wizard_.get());  // as the wizard makes a received one
    received->setName(QStringLiteral("Male170"));
    received->setHead(20.0);
    wizard_->onSetBodyDimesion(received->name(), received);
    wizard_->bodySize()->refreshTitles();
    EXPECT_FALSE(wizard_->bodySize()->isDefaultOffered());
    EXPECT_TRUE(note->isHidden());
    EXPECT_TRUE(wizard_->bodySize()->shownRows().contains(QStringLiteral("Head=20.00")));
    wizard_->restart();

    // A card without any recording: the message, then the wizard closes.
    QTemporaryDir empty;
    QSignalSpy finished(wizard_.get(), &QDialog::finished);
    wizard_->fileList()->onCleanupListWidget();
    QMetaObject::invokeMethod(reader_, "onFindAvailDevice", Qt::QueuedConnection, Q_ARG(QString, empty.path()));
    ASSERT_TRUE(pump([&] { return finished.count() == 1; }));
    EXPECT_EQ(prompts.texts().value(1), QStringLiteral("No complete recording was found in the chosen folder."));
    EXPECT_EQ(ActorsManager::instance().actorCount(), 0);
}

TEST_F(WizardTest, TheListKeepsOneRowPerNameOneSelectionAndRenamesThatStay)
{
    cardWith({{QStringLiteral("Take01"), quickRecording(1)}, {QStringLiteral("Take02"), quickRecording(2)}}, {});
    RawFileList* list = wizard_->fileList();
    list->onFindAvailData(QStringLiteral("Take01"));
    EXPECT_EQ(list->getAllFileNameList(), (QStringList{QStringLiteral("Take01"), QStringLiteral("Take02")}));
    tick(QStringLiteral("Take01"));
    tick(QStringLiteral("Take02"));
    EXPECT_EQ(list->getSelectedFileNameList(), QStringList{QStringLiteral("Take02")});
    // The pick is a radio button; the list shows it as its one selection; every row names
    // the card folder it came from.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(row(QStringLiteral("Take02"))->pickButton()));
    ASSERT_EQ(list->findChild<QListWidget*>()->selectedItems().size(), 1);
    EXPECT_EQ(list->findChild<QListWidget*>()->selectedItems().first(), row(QStringLiteral("Take02"))->listItem());
    for (const QString& name : {QStringLiteral("Take01"), QStringLiteral("Take02")})
        EXPECT_EQ(QDir(row(name)->folder()).dirName(), name) << row(name)->folder().toStdString();
    // Clicking the row itself picks it.
    list->findChild<QListWidget*>()->itemClicked(row(QStringLiteral("Take01"))->listItem());
    EXPECT_EQ(list->getSelectedFileNameList(), QStringList{QStringLiteral("Take01")});
    tick(QStringLiteral("Take02"));

    // A name another row shows: the row takes its old name back and the reader keeps its keys.
    FileItemWidget* r = row(QStringLiteral("Take01"));
    r->onDoubleClickFileItem(nullptr);
    r->lineEdit()->setText(QStringLiteral("Take02"));
    r->onEditFinished();
    EXPECT_EQ(r->name(), QStringLiteral("Take01"));
    EXPECT_EQ(reader_->keys(), (QStringList{QStringLiteral("Take01"), QStringLiteral("Take02")}));
    // A blank name keeps the old one too.
    r->onDoubleClickFileItem(nullptr);
    r->lineEdit()->setText(QStringLiteral("  "));
    r->onEditFinished();
    EXPECT_EQ(r->name(), QStringLiteral("Take01"));
    // A free name is taken by the reader.
    r->onDoubleClickFileItem(nullptr);
    r->lineEdit()->setText(QStringLiteral("Take09"));
    r->onEditFinished();
    EXPECT_EQ(r->committedName(), QStringLiteral("Take09"));
    EXPECT_EQ(reader_->keys(), (QStringList{QStringLiteral("Take02"), QStringLiteral("Take09")}));
    // An empty search folder starts no search.
    const int rows = list->rows().size();
    list->onSetSearchDir(QString());
    pump([] { return false; }, 300);
    EXPECT_EQ(list->rows().size(), rows);
}

TEST_F(WizardTest, ARenamedRecordingImportsUnderItsNewName)
{
    watchEnds();
    Prompter prompts;
    cardWith({{QStringLiteral("Take01"), quickRecording()}}, {QStringLiteral("Male170")});
    FileItemWidget* r = row(QStringLiteral("Take01"));
    r->onDoubleClickFileItem(nullptr);
    r->lineEdit()->setText(QStringLiteral("Take09"));
    r->onEditFinished();
    tick(QStringLiteral("Take09"));
    wizard_->next();
    EXPECT_EQ(wizard_->windowTitle(), QStringLiteral("Import File(Take09)"));
    EXPECT_EQ(wizard_->exportDetail()->fileName(), QStringLiteral("Take09"));
    EXPECT_EQ(ActorsManager::instance().actorCount(), 1);
    wizard_->back();
    wizard_->next();
    EXPECT_EQ(ActorsManager::instance().actorCount(), 1);  // the actor was replaced
    wizard_->next();
    ASSERT_EQ(wizard_->currentId(), 3);
    EXPECT_EQ(wizard_->sensorMap()->modeTexts(),
        (QStringList{QStringLiteral("Single arm(Left)"), QStringLiteral("Single arm(Right)"),
            QStringLiteral("Upper body"), QStringLiteral("Full body"), QStringLiteral("Lower body")}));
    EXPECT_EQ(wizard_->sensorMap()->workModeText(), QStringLiteral("Full body"));
    EXPECT_EQ(
        wizard_->sensorMap()->shownJoints(), (QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18}));
    wizard_->next();
    ASSERT_EQ(wizard_->currentId(), 4);
    EXPECT_EQ(wizard_->buttonText(QWizard::FinishButton), QStringLiteral("Import"));
    EXPECT_EQ(wizard_->exportDetail()->bodySizeText(), QStringLiteral("Male170"));
    EXPECT_EQ(wizard_->exportDetail()->workModeText(), QStringLiteral("Full body"));
    wizard_->next();  // Finish in the Import state
    ASSERT_TRUE(waitImport());
    EXPECT_TRUE(QFile::exists(QDir(saveFolder()).filePath(QStringLiteral("Take09.raw"))));
    EXPECT_EQ(wizard_->exportDetail()->doneText(),
        QStringLiteral("Done: Take09 was imported as %1.")
            .arg(QDir::toNativeSeparators(QDir(saveFolder()).filePath(QStringLiteral("Take09.raw")))));
    EXPECT_EQ(wizard_->buttonText(QWizard::FinishButton), QStringLiteral("Next File"));
    EXPECT_FALSE(wizard_->exportDetail()->isProgressShown());
    EXPECT_EQ(wizard_->exportDetail()->progressValue(), 0);
    wizard_->next();  // Next File
    EXPECT_EQ(wizard_->currentId(), 0);
    EXPECT_EQ(wizard_->fileList()->getAllFileNameList(), QStringList{QStringLiteral("Take09")});
    EXPECT_TRUE(prompts.shown.isEmpty()) << prompts.texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(WizardTest, FileNamesOverwritesAndFailuresKeepTheImportState)
{
    watchEnds();
    Prompter prompts;
    cardWith({{QStringLiteral("Take01"), quickRecording()}}, {QStringLiteral("Male170")});
    tick(QStringLiteral("Take01"));
    for (int i = 0; i < 3; ++i)
        wizard_->next();
    ASSERT_EQ(wizard_->currentId(), 4);
    ExportFileDetail* page = wizard_->exportDetail();
    for (const QString& bad :
        {QStringLiteral("a/b"), QString(), QStringLiteral("x:y"), QStringLiteral("a\tb"), QStringLiteral("..")}) {
        page->setFileName(bad);
        wizard_->next();
        EXPECT_EQ(prompts.texts().last(), QStringLiteral("The file name is invalid!")) << bad.toStdString();
        EXPECT_FALSE(wizard_->isImporting());
    }
    // An existing file and the answer No: nothing happens.
    page->setFileName(QStringLiteral("Take01"));
    QFile old(QDir(saveFolder()).filePath(QStringLiteral("Take01.raw")));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    prompts.buttons << QMessageBox::No;
    wizard_->next();
    EXPECT_EQ(prompts.texts().last(),
        QStringLiteral("The file Take01.raw already exists in %1. Overwrite it?")
            .arg(QDir::toNativeSeparators(QDir(saveFolder()).absolutePath())));
    // Enter keeps the recording that is there.
    EXPECT_EQ(prompts.shown.last().defaultButton, QMessageBox::No);
    EXPECT_EQ(prompts.shown.last().buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_FALSE(wizard_->isImporting());
    EXPECT_EQ(wizard_->buttonText(QWizard::FinishButton), QStringLiteral("Import"));
    // Cancelling the folder chooser keeps the folder.
    prompts.directory.clear();
    page->onBrowserDir();
    EXPECT_EQ(page->saveFolder(), saveFolder());

    // A conversion that fails: the reason, a hidden bar and the Import state.
    QFile::remove(QDir(saveFolder()).filePath(QStringLiteral("Take01.raw")));
    KVTestFailNext(KV_TEST_FAIL_EXPORT_PATH);
    wizard_->next();
    ASSERT_TRUE(waitImport());
    EXPECT_TRUE(prompts.texts().last().startsWith(QLatin1String("The solver started no raw recording")))
        << prompts.texts().last().toStdString();
    EXPECT_EQ(prompts.shown.last().icon, QMessageBox::Critical);
    EXPECT_FALSE(page->isProgressShown());
    EXPECT_EQ(wizard_->buttonText(QWizard::FinishButton), QStringLiteral("Import"));
    EXPECT_FALSE(QFile::exists(QDir(saveFolder()).filePath(QStringLiteral("Take01.raw"))));
}

// A card take whose A pose moved: the wizard names the pose and its sensors and asks before
// anything is written, with No as the answer of Return; Yes imports without the pose, No stops
// with nothing written and says so; every pose moved says the take will be uncalibrated, and
// the end line says that it was.
TEST_F(WizardTest, ACardTakeWhoseAPoseMovedAsksAndImportsWithoutItOrStops)
{
    // The real box, answered by a Return key.
    constexpr int kReturn = -1;
    struct Case {
        const char* what;
        std::vector<int> moved;
        int answer;
        const char* question;
        const char* end;  // the end line's start
    };
    const std::vector<int> every = {sdcardgen::APose, sdcardgen::SPose, sdcardgen::TPose};
    const char* const withoutPoses = "Import the take calibrated without the refused poses?";
    const char* const uncalibrated =
        "No calibration pose is left, so the take will be imported uncalibrated. Import it uncalibrated?";
    const Case cases[] = {
        {"A moved, Yes", {sdcardgen::APose}, QMessageBox::Yes, withoutPoses, "Done: Take01 was imported as "},
        {"A moved, No", {sdcardgen::APose}, QMessageBox::No, withoutPoses,
            "Stopped: Take02 was not imported; nothing was written."},
        {"every pose moved, Yes", every, QMessageBox::Yes, uncalibrated, "Done: Take03 was imported uncalibrated as "},
        {"A moved, Return", {sdcardgen::APose}, kReturn, withoutPoses,
            "Stopped: Take04 was not imported; nothing was written."},
        {"every pose moved, Return", every, kReturn, uncalibrated,
            "Stopped: Take05 was not imported; nothing was written."},
    };
    const int n = int(std::size(cases));
    // Notes whether each prompt's parent could take input while it was asked; kReturn shows
    // the real box and presses Return in it.
    struct EnabledPrompter : Prompter {
        QList<bool> parentEnabled;
        PromptAnswer answer(const PromptRequest& r) override
        {
            parentEnabled << (r.parent && r.parent->isEnabled());
            if (buttons.isEmpty() || buttons.first() != kReturn)
                return Prompter::answer(r);
            buttons.removeFirst();
            shown << r;
            QTimer::singleShot(0, [] {
                QWidget* box = QApplication::activeModalWidget();
                if (!box)
                    return;
                QWidget* target = box->focusWidget() ? box->focusWidget() : box;
                QTest::keyClick(target, Qt::Key_Return);
            });
            return Prompts::showDialog(r);
        }
    };
    watchEnds();
    EnabledPrompter prompts;
    QList<QPair<QString, sdcardgen::RecordingSpec>> takes;
    for (int i = 0; i < n; ++i) {
        sdcardgen::RecordingSpec rec = quickRecording();
        for (int part : cases[i].moved)
            rec.movedPoses[part] = true;
        takes << qMakePair(QStringLiteral("Take0%1").arg(i + 1), rec);
    }
    cardWith(takes, {QStringLiteral("Male170")});
    for (int i = 0; i < n; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const QString take = QStringLiteral("Take0%1").arg(i + 1);
        if (i > 0)
            wizard_->restart();
        tick(take);
        for (int k = 0; k < 3; ++k)
            wizard_->next();
        ASSERT_EQ(wizard_->currentId(), 4);
        const int shown = prompts.shown.size();
        prompts.buttons << c.answer;
        wizard_->next();
        ASSERT_TRUE(pump([&] { return prompts.shown.size() > shown; }, 120000));
        const PromptRequest asked = prompts.shown.last();
        EXPECT_TRUE(
            asked.text.startsWith(QLatin1String("The A-pose was refused: these sensors turned while it was held: ")))
            << asked.text.toStdString();
        EXPECT_TRUE(asked.text.endsWith(QLatin1String(c.question))) << asked.text.toStdString();
        EXPECT_EQ(asked.buttons, QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(asked.defaultButton, QMessageBox::No);
        EXPECT_TRUE(prompts.parentEnabled.last()) << "the question's parent was disabled";
        EXPECT_FALSE(QFile::exists(QDir(saveFolder()).filePath(take + QStringLiteral(".raw"))));
        ASSERT_TRUE(waitImport(i + 1));
        EXPECT_EQ(prompts.shown.size(), shown + 1) << prompts.texts().join(QLatin1Char('|')).toStdString();
        const bool imports = c.answer == QMessageBox::Yes;
        const bool written = QFile::exists(QDir(saveFolder()).filePath(take + QStringLiteral(".raw")));
        EXPECT_EQ(written, imports);
        EXPECT_EQ(wizard_->buttonText(QWizard::FinishButton),
            imports ? QStringLiteral("Next File") : QStringLiteral("Import"));
        const QString end = wizard_->exportDetail()->doneText();
        EXPECT_TRUE(end.startsWith(QLatin1String(c.end))) << end.toStdString();
    }
}

TEST_F(WizardTest, ProgressFillsSevenEighthsThenFullThenHides)
{
    ExportFileDetail page;
    page.setProgressRange(8);
    page.showProgress();
    for (int i = 0; i < 7; ++i)
        page.onSetValue(1);
    EXPECT_EQ(page.progressValue(), 7);
    page.onSetValue(8);
    EXPECT_EQ(page.progressValue(), 8);
    page.hideProgress();
    page.setProgressRange(8);
    EXPECT_FALSE(page.isProgressShown());
    EXPECT_EQ(page.progressValue(), 0);
    page.setBodySizeText(QStringLiteral("Male170"));
    page.setWorkModeText(QStringLiteral("Full body"));
    page.onLanguageChanged();
    EXPECT_TRUE(page.bodySizeText().isEmpty());
    EXPECT_TRUE(page.workModeText().isEmpty());
}

TEST_F(WizardTest, ALanguageChangeWithARecordingSelectedTitlesTheWindowWithoutParentheses)
{
    cardWith({{QStringLiteral("Take01"), quickRecording()}}, {});
    tick(QStringLiteral("Take01"));
    wizard_->onLanguigeChanged(std::string("/nonexistent.qm"));
    EXPECT_EQ(wizard_->windowTitle(), QStringLiteral("Import FileTake01"));
}

// Goes through one import in the language installed: the texts and the cut-off labels of
// every page, and of the last page once the import ended, then the boxes' texts.
class WizardWalk : public WizardTest
{
protected:
    // The wizard comes up in its style sheet, as in the program.
    void SetUp() override
    {
        initStyleSheetResources();
        WizardTest::SetUp();
    }
    void walk(const std::string& qm, QStringList* texts, QStringList* clipped)
    {
        watchEnds();
        Prompter prompts;
        // No profile from the capture program, as on a new installation: the default's note shows.
        cardWith({{QStringLiteral("Take01"), quickRecording()}}, {});
        wizard_->onLanguigeChanged(qm);
        const auto read = [&] {
            pump([] { return false; }, 100);  // the page laid out and painted
            *texts << shown::textsOf(wizard_.get());
            for (const QString& c : shown::clippedLabels(wizard_.get()))
                *clipped << QStringLiteral("page %1: ").arg(wizard_->currentId()) + c;
        };
        read();
        tick(QStringLiteral("Take01"));
        for (int page = 1; page <= 4; ++page) {
            wizard_->next();
            read();
            if (wizard_->currentId() == 3)
                sensorMapPicture_ = wizard_->sensorMap()->view()->grab().toImage();
        }
        ASSERT_EQ(wizard_->currentId(), 4);
        wizard_->next();  // Import
        ASSERT_TRUE(waitImport());
        read();
        for (const PromptRequest& r : prompts.shown)
            *texts << QStringLiteral("box: ") + r.text;
        texts->removeDuplicates();
        clipped->removeDuplicates();
    }
    // The sensor map page's drawing as it was shown.
    QImage sensorMapPicture_;
};

// The share of `image`'s pixels that are white or nearly so.
double whiteShare(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 white = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            white += qRed(p) >= 245 && qGreen(p) >= 245 && qBlue(p) >= 245;
        }
    return rgb.isNull() ? 1.0 : double(white) / (qint64(rgb.width()) * rgb.height());
}

// The shipped Chinese translation: every page, its buttons and the lines filled in while
// going through the import show Chinese, not the English source texts, and whole.
TEST_F(WizardWalk, InChineseEveryPageAndButtonShowsChineseAndWhole)
{
    shown::Catalogue catalogue;
    ASSERT_TRUE(catalogue.load(QStringLiteral(VS_ZH_TS)));
    QStringList texts, clipped;
    walk(std::string(VS_ZH_QM), &texts, &clipped);
    // The body-part names, the mode and the wizard's own buttons among them.
    EXPECT_TRUE(texts.contains(QStringLiteral("QTreeWidget item: \u5934")) ||
        texts.join('|').contains(QStringLiteral("\u5934")));
    EXPECT_EQ(wizard_->sensorMap()->workModeText(), QStringLiteral("\u5168\u8EAB"));
    EXPECT_EQ(wizard_->buttonText(QWizard::BackButton), QCoreApplication::translate("QWizard", "< &Back"));
    EXPECT_NE(wizard_->buttonText(QWizard::BackButton), QStringLiteral("< &Back"));
    const QStringList english = shown::untranslated(texts, catalogue);
    EXPECT_TRUE(english.isEmpty()) << english.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
}

// In English (no translation file) every label of every page shows its whole text.
TEST_F(WizardWalk, InEnglishEveryLabelShowsItsWholeText)
{
    QStringList texts, clipped;
    walk(std::string("/nonexistent.qm"), &texts, &clipped);
    EXPECT_TRUE(texts.contains(QStringLiteral("labelSave label: Save file to path:")))
        << texts.join('\n').toStdString();
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    // In the dark style the body drawing stands on dark ground, with no white panes beside it.
    ASSERT_FALSE(sensorMapPicture_.isNull());
    EXPECT_GT(sensorMapPicture_.width(), 2 * sensorMapPicture_.height() / 3)
        << "the view leaves room beside the picture";
    EXPECT_LT(whiteShare(sensorMapPicture_), 0.01);
}

// The solver's folder is a small file system that fills while the card recording is converted.
class WizardOnAFullSolverFolder : public WizardTest
{
protected:
    // Mounted before the wizard's threads start, so that they and the recorder see it.
    void SetUp() override
    {
        QDir().mkpath(solverTmp());
        fs_ = std::make_unique<testsupport::SmallFs>(QFile::encodeName(solverTmp()).toStdString(), 128 * 1024);
        WizardTest::SetUp();
    }
    std::unique_ptr<testsupport::SmallFs> fs_;
};

// An import that fills the disk ends as a failure in the user's language: the box names the
// system's reason and what the cut recording keeps and where; no done line, nothing in the save
// folder.
TEST_F(WizardOnAFullSolverFolder, AnImportThatFillsTheDiskFailsWithTheReasonAndWhatWasKept)
{
    if (!fs_->ok())
        GTEST_SKIP() << fs_->why();
    const QString reason = QRegularExpression::escape(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    const struct {
        const char* language;
        std::string qm;
        QString told;  // captures the frames, the bytes and the file
    } rows[] = {
        {"English", "/nonexistent.qm",
            QStringLiteral("^The conversion of Take01 stopped because its file could not be written: %1\\. The first "
                           "\\d+\\.\\d s of the take \\((\\d+) frames, (\\d+) bytes\\) are kept in (.+)\\.$")
                .arg(reason)},
        {"Chinese", VS_ZH_QM,
            QStringLiteral("^Take01 \u7684\u8f6c\u6362\u5df2\u505c\u6b62\uff0c\u56e0\u4e3a\u65e0\u6cd5\u5199\u5165"
                           "\u5f55\u5236\u6587\u4ef6\uff1a%1\u3002\u5df2\u4fdd\u7559\u5f55\u5236\u7684\u524d "
                           "\\d+\\.\\d \u79d2\uff08(\\d+) \u5e27\uff0c(\\d+) \u5b57\u8282\uff09\uff0c"
                           "\u4f4d\u4e8e (.+)\u3002$")
                .arg(reason)},
    };
    watchEnds();
    Prompter prompts;
    cardWith({{QStringLiteral("Take01"), fullBody(20.0)}}, {QStringLiteral("Male170")});
    tick(QStringLiteral("Take01"));
    for (int i = 0; i < 3; ++i)
        wizard_->next();
    ASSERT_EQ(wizard_->currentId(), 4);
    int ends = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.language);
        wizard_->onLanguigeChanged(r.qm);
        const int shown = prompts.shown.size();
        wizard_->next();  // Import
        ASSERT_TRUE(waitImport(++ends));
        ASSERT_EQ(prompts.shown.size(), shown + 1) << prompts.texts().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(prompts.shown.last().icon, QMessageBox::Critical);
        const QRegularExpressionMatch m = QRegularExpression(r.told).match(prompts.shown.last().text);
        ASSERT_TRUE(m.hasMatch()) << prompts.shown.last().text.toStdString();
        const QString kept = m.captured(3);
        EXPECT_EQ(QFileInfo(kept).size(), m.captured(2).toLongLong());
        EXPECT_GT(m.captured(1).toInt(), 0);
        EXPECT_EQ(RawFileInfo(QFile::encodeName(kept).constData()).totalFrames(), m.captured(1).toInt());
        EXPECT_TRUE(wizard_->exportDetail()->doneText().isEmpty()) << wizard_->exportDetail()->doneText().toStdString();
        EXPECT_EQ(
            wizard_->buttonText(QWizard::FinishButton), QCoreApplication::translate("WizardPageManager", "Import"));
        EXPECT_FALSE(QFile::exists(QDir(saveFolder()).filePath(QStringLiteral("Take01.raw"))));
        // Room for the next import.
        EXPECT_TRUE(QFile::remove(kept));
    }
}

TEST_F(WizardTest, SensorsCompletingNoModeGiveNoModesAndModeZero)
{
    sdcardgen::RecordingSpec rec = quickRecording();
    rec.bones = {0, 15};
    cardWith({{QStringLiteral("Take01"), rec}}, {QStringLiteral("Male170")});
    tick(QStringLiteral("Take01"));
    wizard_->next();
    wizard_->next();
    ASSERT_EQ(wizard_->currentId(), 3);
    EXPECT_TRUE(wizard_->sensorMap()->modeTexts().isEmpty());
    EXPECT_EQ(wizard_->sensorMap()->shownJoints(), (QVector<int>{0, 15}));
    wizard_->next();
    EXPECT_EQ(wizard_->workMode(), 0);
}

TEST_F(WizardTest, AnAmbiguousPlacementVisitsTheCandidatePageAndTheDrawingFollowsItsMoves)
{
    Actor* actor = nullptr;
    ASSERT_NO_FATAL_FAILURE(openAmbiguousTakeOnTheCandidatePage(&actor));
    // A move on the candidate page: sensor 0xA3 goes to joint 12, 0xA4 to joint 1.
    ActorSolver& s = ActorSolver::instance();
    s.bindSensor(12, 0xA3, actor);
    s.bindSensor(1, 0xA4, actor);
    wizard_->candidatePage()->setActor(actor);
    wizard_->next();
    ASSERT_EQ(wizard_->currentId(), 3);
    const QVector<int> shown = wizard_->sensorMap()->shownJoints();
    std::vector<int> bound;
    for (int j = 0; j < 167; ++j)
        if (s.getSensorId(j, actor))
            bound.push_back(j);
    EXPECT_EQ(std::vector<int>(shown.begin(), shown.end()), bound);
}

// A sensor the user takes off the body on the candidate page: the work modes offered are
// those the sensors complete where they sit now, so a full body is no longer one of them.
TEST_F(WizardTest, TheWorkModesFollowThePlacementTheUserLeftOnTheCandidatePage)
{
    Actor* actor = nullptr;
    ASSERT_NO_FATAL_FAILURE(openAmbiguousTakeOnTheCandidatePage(&actor));
    ActorSolver& s = ActorSolver::instance();
    const int thigh = s.getBoneIndexBySensorId(0xA3, actor);
    ASSERT_GE(thigh, 0);
    s.removeSensor(thigh, actor);
    wizard_->candidatePage()->setActor(actor);
    wizard_->next();
    ASSERT_EQ(wizard_->currentId(), 3);
    EXPECT_FALSE(wizard_->sensorMap()->modeTexts().contains(QStringLiteral("Full body")))
        << wizard_->sensorMap()->modeTexts().join(QLatin1Char(',')).toStdString();
}

TEST_F(WizardTest, CloseDuringAConversionWaitsForTheFinishedFile)
{
    watchEnds();
    sdcardgen::RecordingSpec rec = quickRecording();
    rec.captureSeconds = 6;
    cardWith({{QStringLiteral("Take01"), rec}}, {QStringLiteral("Male170")});
    QSignalSpy finished(wizard_.get(), &QDialog::finished);
    tick(QStringLiteral("Take01"));
    for (int i = 0; i < 3; ++i)
        wizard_->next();
    wizard_->next();  // Import
    ASSERT_TRUE(wizard_->isImporting());
    send(frame(2, 1, nullptr));  // CLOSE
    pump([&] { return finished.count() > 0 || !wizard_->isImporting(); }, 120000);
    EXPECT_EQ(finished.count() > 0, !wizard_->isImporting() || finished.count() > 0);
    ASSERT_TRUE(pump([&] { return finished.count() == 1; }, 120000));
    EXPECT_EQ(importEnds(), 1);
    QFile f(QDir(saveFolder()).filePath(QStringLiteral("Take01.raw")));
    ASSERT_TRUE(f.exists());
    const RawFileInfo info(QFile::encodeName(f.fileName()).constData());
    EXPECT_FALSE(info.isEmpty());
    EXPECT_EQ(ActorsManager::instance().actorCount(), 0);
    EXPECT_TRUE(reader_->keys().isEmpty());
}

TEST_F(WizardTest, CloseWithoutAConversionClosesAtOnce)
{
    init();
    QSignalSpy finished(wizard_.get(), &QDialog::finished);
    wizard_->show();
    send(frame(2, 1, nullptr));
    ASSERT_TRUE(pump([&] { return finished.count() == 1; }));
    EXPECT_TRUE(wizard_->isClosed());
}

}  // namespace
