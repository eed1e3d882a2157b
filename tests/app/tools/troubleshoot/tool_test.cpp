// The trouble-shooter's module, intro steps, log, clean-up, log viewer, pictures, fixed
// labels and languages.
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTranslator>

#include <sys/stat.h>

#include "app/tools/troubleshoot/docdetail.h"
#include "app/tools/troubleshoot/page01.h"
#include "app/tools/troubleshoot/page02.h"
#include "app/tools/troubleshoot/page03.h"
#include "common/folders/ytfoldermanager.h"
#include "ts_env.h"

namespace tooltest {

// What one click on Back adds to the log, newline included.
const char* const kBack = "---------------BACK---------------\n";

// Installs the Chinese translator for one scope and takes it out again even when an assertion
// leaves the test early. Tests check `loaded`, because a missing .qm file would leave the texts
// English. The scope sends no language notice itself; tests with an open wizard call
// notifyLanguageChanged().
struct ChineseScope {
    QTranslator zh;
    bool loaded = false;
    ChineseScope()
    {
        loaded = zh.load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm"));
        QCoreApplication::installTranslator(&zh);
    }
    ~ChineseScope() { QCoreApplication::removeTranslator(&zh); }
};

// Covers two separate conditions: the begin and end notices switch the menu item off and on, while
// the record state decides whether triggering it opens the wizard.
TEST(TroubleShootModule, ItemIsDisabledWhileRecordingAndOpensOnlyOutsideARecording)
{
    tstest::Env env;
    QAction* item = env.helpItem();
    ASSERT_NE(item, nullptr);
    ASSERT_NE(env.helpMenu(), nullptr);
    EXPECT_TRUE(env.helpMenu()->actions().contains(item));
    EXPECT_EQ(item->text(), QStringLiteral("&Troubleshooting..."));
    env.sdk->notifyBeginRecord(QStringLiteral("/tmp/a.raw"));
    EXPECT_FALSE(item->isEnabled());
    env.sdk->notifyEndRecord(QStringLiteral("/tmp/a.raw"));
    EXPECT_TRUE(item->isEnabled());

    // The test sends no begin notice here, so the record state is tried on its own: 1 has to keep
    // the wizard closed and 2 lets it open.
    env.sdk->setRecordState(1);
    item->trigger();
    // The wizard object may exist without being shown, so absent and hidden both pass.
    EXPECT_TRUE(env.wizard() == nullptr || !env.wizard()->isVisible());
    env.sdk->setRecordState(2);
    item->trigger();
    ASSERT_NE(env.wizard(), nullptr);
    EXPECT_TRUE(env.wizard()->isVisible());
    env.sdk->setRecordState(0);
}

// Two clicks on Next lead to page 3 and two on Back return to page 1. The log is compared as a
// whole, so it also shows that the Next clicks add no line.
TEST(TroubleShootIntro, BackWalksTheIntroAndWritesOneBackLineEach)
{
    tstest::Env env;
    TroubleShootWizard* w = env.open();
    auto* p1 = w->findChild<Page01*>();
    auto* p2 = w->findChild<Page02*>();
    auto* p3 = w->findChild<Page03*>();
    w->nextButton()->click();
    w->nextButton()->click();
    w->backButton()->click();
    // The text label belongs to page 2 and is hidden again on page 1, while the picture label has
    // to be gone as soon as page 3 is left.
    EXPECT_TRUE(p2->isVisible() && w->textLabel()->isVisible());
    EXPECT_FALSE(p1->isVisible() || p3->isVisible() || w->pictureLabel()->isVisible());
    w->backButton()->click();
    EXPECT_TRUE(p1->isVisible());
    EXPECT_FALSE(p2->isVisible() || p3->isVisible() || w->textLabel()->isVisible());
    EXPECT_FALSE(w->backButton()->isEnabled());
    EXPECT_EQ(env.log(), QByteArray(kBack) + kBack);
}

TEST(TroubleShootIntro, ALanguageChangeAtStepThreeKeepsTheTextLabelAndTranslatesTheRest)
{
    tstest::Env env;
    TroubleShootWizard* w = env.open();
    w->nextButton()->click();
    w->nextButton()->click();
    // Taken before the translator is installed, as the reference for the label that must not
    // change.
    const QString text = w->textLabel()->text();
    ChineseScope zh;
    ASSERT_TRUE(zh.loaded);
    env.sdk->notifyLanguageChanged();
    EXPECT_EQ(w->textLabel()->text(), text);
    EXPECT_NE(w->nextButton()->text(), QStringLiteral("Next"));
    EXPECT_NE(w->findChild<Page03*>()->findChild<QLabel*>(QStringLiteral("label"))->text(),
        QStringLiteral("CONNECT TO COMPUTER --- USB MODE"));
    EXPECT_NE(env.helpItem()->text(), QStringLiteral("&Troubleshooting..."));
    // zh lives until the end of the test, so the translator is taken out by hand first; only then
    // can the second notice bring the English texts back. Its destructor removing it again has no
    // effect.
    QCoreApplication::removeTranslator(&zh.zh);
    env.sdk->notifyLanguageChanged();
}

TEST(TroubleShootLanguage, ASubFlowQuestionIsTranslatedInPlaceAndTheNextClickActsOnIt)
{
    tstest::Env env;
    TroubleShootWizard* w = env.toQuestions();
    for (const char c : {'Y', 'N', 'Y', 'N'})  // sub-flow 3, step 13
        (c == 'Y' ? w->yesButton() : w->noButton())->click();
    const QString english = w->sorbelPage()->questionLabel()->text();
    // A pixmap's cacheKey stays the same as long as its content is not replaced, so an equal key
    // later shows that the language change left the picture alone.
    const qint64 picture = w->sorbelPage()->backgroundLabel()->pixmap(Qt::ReturnByValue).cacheKey();
    // A copy, so that the later size is compared with the state before the change.
    const auto history = TroubleShootObj::instance()->history();
    {
        // The block ends before the last notice of the test, which therefore goes out with the
        // translator already removed.
        ChineseScope zh;
        ASSERT_TRUE(zh.loaded);
        env.sdk->notifyLanguageChanged();
        const QString chinese = w->sorbelPage()->questionLabel()->text();
        EXPECT_NE(chinese, english);
        // The page's class name is the context and the English question the key, so the expected
        // text comes from the same .qm file.
        EXPECT_EQ(chinese, QCoreApplication::translate("TroubleShootSorbelPage", english.toUtf8().constData()));
        EXPECT_EQ(w->sorbelPage()->backgroundLabel()->pixmap(Qt::ReturnByValue).cacheKey(), picture);
        EXPECT_EQ(TroubleShootObj::instance()->history().size(), history.size());
        EXPECT_EQ(w->subFlow(), 3);
        // No at step 13 leads to step 16.
        w->noButton()->click();
        EXPECT_EQ(TroubleShootObj::instance()->currentStep()->step, 16);
        // No at main step 14 stays English; No at main step 6 is translated.
        env.prompts.texts.clear();
    }
    env.sdk->notifyLanguageChanged();
}

TEST(TroubleShootLanguage, UnknownSensorErrorStaysEnglishWhileUnknownHubErrorIsTranslated)
{
    tstest::Env env;
    ChineseScope zh;
    ASSERT_TRUE(zh.loaded);
    env.sdk->notifyLanguageChanged();
    TroubleShootWizard* w = env.toQuestions();
    // One Yes and eight No end at the mail form with the sensor text; three No from the first
    // question, further down, end there with the hub text.
    for (const char c : {'Y', 'N', 'N', 'N', 'N', 'N', 'N', 'N', 'N'})
        (c == 'Y' ? w->yesButton() : w->noButton())->click();
    EXPECT_EQ(w->mailGui()->tipLabel()->text(),
        QStringLiteral("Unknown sorbel sensor error. Please send report file to us."));
    // Hiding the form and rejecting the wizard ends the first run, so toQuestions() can begin
    // again.
    w->mailGui()->hide();
    w->reject();
    w = env.toQuestions();
    for (int i = 0; i < 3; ++i)
        w->noButton()->click();
    EXPECT_EQ(w->mailGui()->tipLabel()->text(),
        QCoreApplication::translate("TroubleShootWizard", "Unknown Hub error. Please send report file to us."));
    // translate() returns its source text when it finds no translation. Without this check the
    // comparison above could pass with English on both sides.
    EXPECT_NE(w->mailGui()->tipLabel()->text(), QStringLiteral("Unknown Hub error. Please send report file to us."));
    w->mailGui()->hide();
    w->reject();
    QCoreApplication::removeTranslator(&zh.zh);
    env.sdk->notifyLanguageChanged();
}

TEST(TroubleShootLog, LivesInThePrivateFolderAsUtf8Lines)
{
    tstest::Env env;
    const QString path = TroubleShootObj::logPath();
    EXPECT_FALSE(path.contains('\\'));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("TroubleShoot.txt"));
    const QFileInfo folder(QFileInfo(path).absolutePath());
    EXPECT_EQ(folder.fileName(), QStringLiteral("TroubleShoot"));
    EXPECT_EQ(folder.absolutePath(), QFileInfo(YTFolderManager::userAppDataFolder()).absoluteFilePath());
    struct stat st = {};
    // Only the permission bits are compared; 0700 leaves group and others without access.
    ASSERT_EQ(::stat(QFile::encodeName(folder.absoluteFilePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    TroubleShootWizard* w = env.open();
    w->mailGui()->onAddNewContent(QString::fromUtf8("插头 ok"));
    // Two characters of three bytes, a space, "ok" and the newline added by the form make 10
    // bytes. The exact match also requires a log that was empty before.
    EXPECT_EQ(env.log(), QByteArray("\xe6\x8f\x92\xe5\xa4\xb4 ok\n"));
}

// Works on the folders directly, without Env or a wizard.
TEST(TroubleShootLog, CleanUpRemovesOnlyTheToolsOwnStaleLogs)
{
    const QString data = YTFolderManager::userAppDataFolder();
    const QString tool = TroubleShootObj::toolFolder();
    QTemporaryDir outside;
    // True only if the file opened and took its one byte, so a failed set-up stops the test before
    // the clean-up is judged.
    auto write = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    // The first two files lie in the parent folder and must survive. In the tool's folder the two
    // TroubleShoot logs must go, while notes.txt stays, and so does a link with a matching name,
    // together with its target.
    ASSERT_TRUE(write(QDir(data).filePath("catalog.txt")));
    ASSERT_TRUE(write(QDir(data).filePath("dialog.log")));
    ASSERT_TRUE(write(QDir(tool).filePath("TroubleShoot.txt")));
    ASSERT_TRUE(write(QDir(tool).filePath("TroubleShootOld.txt")));
    ASSERT_TRUE(write(QDir(tool).filePath("notes.txt")));
    const QString target = QDir(outside.path()).filePath("TroubleShoot9.txt");
    ASSERT_TRUE(write(target));
    ASSERT_TRUE(QFile::link(target, QDir(tool).filePath("TroubleShoot9.txt")));
    {
        // With the translator installed, the choice of files has to hold outside English too.
        ChineseScope zh;
        TroubleShootObj::removeStaleLogs(tool);
    }
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath("catalog.txt")));
    EXPECT_TRUE(QFileInfo::exists(QDir(data).filePath("dialog.log")));
    EXPECT_FALSE(QFileInfo::exists(QDir(tool).filePath("TroubleShoot.txt")));
    EXPECT_FALSE(QFileInfo::exists(QDir(tool).filePath("TroubleShootOld.txt")));
    EXPECT_TRUE(QFileInfo::exists(QDir(tool).filePath("notes.txt")));
    // isSymLink() looks at the link itself, whereas exists() would follow it to the target.
    EXPECT_TRUE(QFileInfo(QDir(tool).filePath("TroubleShoot9.txt")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(target));
    // Both folders outlive this test, so what is left in them is removed by hand. Removing the
    // link does not touch its target.
    QFile::remove(QDir(tool).filePath("TroubleShoot9.txt"));
    QFile::remove(QDir(tool).filePath("notes.txt"));
    QFile::remove(QDir(data).filePath("catalog.txt"));
    QFile::remove(QDir(data).filePath("dialog.log"));
}

TEST(TroubleShootLog, ViewerShowsMarkupLiterallyAndTellsAMissingLog)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath("TroubleShoot.txt");
    {
        // The block closes the file, so the text is on disk before the viewer reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<b>x</b>\n");
    }
    DocDetail viewer;
    viewer.loadFile(path);
    // Read as HTML, the content would come back as "x" without its tags.
    EXPECT_EQ(viewer.content()->toPlainText(), QStringLiteral("<b>x</b>\n"));
    // The same viewer is used again, so the message also has to replace the text loaded before.
    viewer.loadFile(QDir(dir.path()).filePath("missing.txt"));
    EXPECT_EQ(viewer.content()->toPlainText(), QStringLiteral("The report file read failed."));
}

TEST(TroubleShootLog, AFolderThatCannotBeMadeLosesLinesWithoutACrash)
{
    tstest::Env env;
    TroubleShootWizard* w = env.open();
    const QString tool = TroubleShootObj::toolFolder();
    // The folder must be gone first, or the plain file could not take its name.
    ASSERT_TRUE(QDir(tool).removeRecursively());
    {
        QFile blocker(tool);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a plain file where the folder belongs
    }
    w->mailGui()->setLogPath();
    // An empty path stands for "no log", and the line added next must be dropped without a crash.
    EXPECT_TRUE(w->mailGui()->logPath().isEmpty());
    w->mailGui()->onAddNewContent(QStringLiteral("lost"));
    w->mailGui()->sendButton()->click();  // no server configured: offered to save, cancelled
    // The file dialog is recorded by its caption and answered with an empty path. The full
    // comparison shows that no other prompt appeared.
    EXPECT_EQ(env.prompts.texts, QStringList{QStringLiteral("Save trouble-shoot report")});
    // With the blocking file gone toolFolder() has to give a path again, and setLogPath() passes
    // it to the form.
    QFile::remove(tool);
    EXPECT_FALSE(TroubleShootObj::toolFolder().isEmpty());
    w->mailGui()->setLogPath();
}

// Four names are in both lists, as these have an animation and a still picture under the same
// name.
TEST(TroubleShootPictures, EveryLibraryNameResolvesAndEveryAnimationMoves)
{
    TroubleShootObj* obj = TroubleShootObj::instance();
    for (const char* name :
        {"HubFastFlash", "HubBreath", "SorbelBreath", "AllSlowFlash", "PartSlowFlash", "RandomSlowFlash"}) {
        QMovie* m = obj->movie(QString::fromLatin1(name));
        ASSERT_NE(m, nullptr) << name;
        EXPECT_TRUE(m->isValid()) << name;
        // A single frame would stand still. frameCount() is 0 when the format cannot tell the
        // number, and that fails as well.
        EXPECT_GT(m->frameCount(), 1) << name;
    }
    for (const char* name : {"HubLightOff", "AllSensorsLightOff", "ChangeNewUSBCable", "SorbelConstLight",
             "ExchangeSorbelPosition", "HubFirstTimeConnectWifi", "PartSorbelsLightOff", "ModuleDirectLinkHub",
             "SensorRandomLightOff", "RemoveProblemSorbel", "AddInOnePiece", "ReplugUSB", "RestartHubRouter",
             "WifiSSIDPassChanged", "HubBreath", "HubFastFlash", "SorbelBreath", "HubOffBackground",
             "ConstLightBackground", "PartSlowBackground", "AllSlowFlash", "RandomSlowBackground"}) {
        const QPixmap* p = obj->picture(QString::fromLatin1(name));
        ASSERT_NE(p, nullptr) << name;
        EXPECT_FALSE(p->isNull()) << name;
    }
    // Unknown names give a null pointer, not an empty picture, so callers can tell them apart.
    EXPECT_EQ(obj->picture(QStringLiteral("NoSuchPicture")), nullptr);
    EXPECT_EQ(obj->movie(QStringLiteral("NoSuchMovie")), nullptr);
    for (const char* file : {"01.jpg", "02.jpg", "03.jpg", "04.jpg"})
        EXPECT_FALSE(QPixmap(QStringLiteral(":/troubleshoot/resources/troubleshoot/") + file).isNull()) << file;
    EXPECT_FALSE(QPixmap(QStringLiteral(":/wizard/resources/wizard/tip_ShowLogDetail.png")).isNull());
}

// Every fixed label's text fits its rectangle: its advance the width, its ink the height.
void expectLabelsFit(QWidget* page, const char* language)
{
    // findChildren() goes through nested widgets too. The checks are EXPECTs, so one run reports
    // every label that is too small.
    for (QLabel* l : page->findChildren<QLabel*>()) {
        const QFontMetrics fm(l->font());
        // The tight rectangle covers just the drawn glyphs, so a label lower than the font's line
        // height passes as long as its own text fits.
        const QRect need = fm.tightBoundingRect(l->text());
        EXPECT_LE(fm.horizontalAdvance(l->text()), l->width())
            << language << " " << page->objectName().toStdString() << "." << l->objectName().toStdString();
        EXPECT_LE(need.height(), l->height()) << language << " " << l->objectName().toStdString();
    }
}

// Every line the first page shows is said once.
TEST(TroubleShootPages, TheFirstPageListsNoLineTwice)
{
    Page01 p1;
    QStringList shown;
    // The page is never shown, so isVisible() would be false for every label; isHidden() finds the
    // ones hidden on purpose.
    for (QLabel* l : p1.findChildren<QLabel*>())
        if (!l->isHidden() && !l->text().isEmpty())
            shown << l->text();
    // Counted first, because removeDuplicates() shortens the list and returns how many entries it
    // took out.
    EXPECT_EQ(shown.size(), 4);
    EXPECT_EQ(shown.removeDuplicates(), 0) << shown.join(" | ").toStdString();
}

TEST(TroubleShootPages, FixedLabelsFitTheirRectanglesInEnglishAndChinese)
{
    {
        Page01 p1;
        Page02 p2;
        Page03 p3;
        expectLabelsFit(&p1, "en_us");
        expectLabelsFit(&p2, "en_us");
        expectLabelsFit(&p3, "en_us");
    }
    ChineseScope zh;
    ASSERT_TRUE(zh.loaded);
    // Built after the translator is installed, so these pages take their texts in Chinese without
    // a language notice.
    Page01 p1;
    Page02 p2;
    Page03 p3;
    // Makes sure the pages really are translated; otherwise the checks below would measure the
    // English texts a second time.
    EXPECT_NE(
        p3.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("CONNECT TO COMPUTER --- USB MODE"));
    expectLabelsFit(&p1, "zh_cn");
    expectLabelsFit(&p2, "zh_cn");
    expectLabelsFit(&p3, "zh_cn");
}

}  // namespace tooltest
