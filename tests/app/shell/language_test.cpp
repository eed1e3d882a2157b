/*
 * Checks how the language manager lists the translations found in a folder, picks the current one
 * from the stored code and installs its translator. A test fills its own temporary folder, stores
 * a code if it needs one, and only then constructs the manager and calls initialize, which does
 * the choosing. The manager is handed just the folder; the settings object is placed in the shell
 * context by the fixture beforehand. Results are read from three sides: the manager's getters, the
 * stored code and a text translated through the application.
 */
#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kChinese = QString::fromUtf8("\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87");
const QString kEnglish = QStringLiteral("English (United States)");

QString translatedEnglishName()
{
    // Shows which translator is active: translate returns the source text itself when no installed
    // translator knows it, so the English name also stands for "none installed".
    return QCoreApplication::translate("LanguageManager", "English (United States)");
}

class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The store outlasts a single test, so what an earlier one left is removed before a
        // manager can read it.
        settings_.clear();
        context_.settings = &settings_;
        scope_ = std::make_unique<ShellContextScope>(context_);
        lang_ = dir_.path() + "/lang";
    }
    void TearDown() override
    {
        // The context is taken back while the settings it points to still exist.
        scope_.reset();
        settings_.clear();
    }
    // Copies the built translation files into the test's own "lang" folder.
    void install(std::initializer_list<const char*> codes)
    {
        QDir().mkpath(lang_);
        for (const char* code : codes) {
            const QString src = QStringLiteral(VS_BINARY_DIR "/bin/lang/%1.qm").arg(QLatin1String(code));
            // A failed assertion leaves only this helper, not the calling test. QFile::copy does
            // not overwrite, so installing the same code twice would fail here.
            ASSERT_TRUE(QFile::copy(src, lang_ + "/" + code + ".qm")) << src.toStdString();
        }
    }
    QString stored() const { return settings_.value(SettingsKey::LanguageCurrent).toString(); }

    YTSettings settings_;
    ShellContext context_;
    std::unique_ptr<ShellContextScope> scope_;
    QTemporaryDir dir_;
    QString lang_;
};

TEST_F(LanguageTest, WithoutLangFolderOnlyEnglish)
{
    // install was not called, so the folder does not exist. English is then offered without a
    // file, and its code is stored all the same.
    LanguageManager m(nullptr, lang_);
    m.initialize();
    EXPECT_EQ(m.languages(), QStringList{kEnglish});
    EXPECT_EQ(m.currentLanguage(), kEnglish);
    EXPECT_EQ(m.currentLanguageCode(), "en_us");
    EXPECT_TRUE(m.currentLanguageFile().isEmpty());
    EXPECT_EQ(stored(), "en_us");
}

TEST_F(LanguageTest, StoredSystemSelectsEnglish)
{
    install({"en_us", "zh_cn"});
    // This value matches neither installed code and has to end at English.
    settings_.setValue(SettingsKey::LanguageCurrent, "System");
    LanguageManager m(nullptr, lang_);
    m.initialize();
    EXPECT_EQ(m.currentLanguageCode(), "en_us");
    EXPECT_EQ(m.currentLanguageFile(), QDir(lang_).absoluteFilePath("en_us.qm"));
    EXPECT_EQ(m.languages(), (QStringList{kEnglish, kChinese}));
}

TEST_F(LanguageTest, StoredChineseIsInstalledAtStart)
{
    install({"en_us", "zh_cn"});
    settings_.setValue(SettingsKey::LanguageCurrent, "zh_cn");
    {
        LanguageManager m(nullptr, lang_);
        m.initialize();
        EXPECT_EQ(m.currentLanguage(), kChinese);
        EXPECT_EQ(m.currentLanguageCode(), "zh_cn");
        EXPECT_EQ(translatedEnglishName(), kChinese);
        EXPECT_EQ(stored(), "zh_cn");
        // Taking the translator out brings the source text back at once, while the manager still
        // exists.
        m.removeCurrentTranslator();
        EXPECT_EQ(translatedEnglishName(), kEnglish);
    }
    // The translator must not come back or linger once the manager is destroyed.
    EXPECT_EQ(translatedEnglishName(), kEnglish);
}

TEST_F(LanguageTest, OnlyChineseWithStoredEnglishPicksChinese)
{
    install({"zh_cn"});
    // The stored code has no file here. The one translation present is taken instead, and the
    // setting is rewritten to match it.
    settings_.setValue(SettingsKey::LanguageCurrent, "en_us");
    LanguageManager m(nullptr, lang_);
    m.initialize();
    EXPECT_EQ(m.currentLanguage(), kChinese);
    EXPECT_EQ(stored(), "zh_cn");
    EXPECT_EQ(translatedEnglishName(), kChinese);
}

TEST_F(LanguageTest, SetLanguageWithCurrentNameStillNotifies)
{
    install({"en_us", "zh_cn"});
    LanguageManager m(nullptr, lang_);
    m.initialize();
    int changes = 0;
    // Connected after initialize, so the count covers only the setLanguage calls below.
    QObject::connect(&m, &LanguageManager::LanguageChanged, [&] { ++changes; });
    m.setLanguage(kEnglish, true);
    EXPECT_EQ(changes, 1);
    // With false the translator is exchanged at once, but no signal is sent.
    m.setLanguage(kChinese, false);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(translatedEnglishName(), kChinese);
    EXPECT_EQ(stored(), "en_us");  // without notify the setting waits for saveCurrentLanguage
    m.saveCurrentLanguage();
    EXPECT_EQ(stored(), "zh_cn");
    // An unknown name is ignored even with true: no signal, and the current language stays.
    m.setLanguage(QStringLiteral("Klingon"), true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m.currentLanguage(), kChinese);
    m.setLanguage(kEnglish, true);
    EXPECT_EQ(translatedEnglishName(), kEnglish);
}

TEST_F(LanguageTest, StrayEntriesChangeNothing)
{
    install({"en_us", "zh_cn"});
    // Both stray names sort before "en_us.qm" ('!' and '0' come before 'e'), so taking the first
    // folder entry as a language would go wrong. The stored code matches no file either, which
    // leads to English.
    QFile stray(lang_ + "/!readme.txt");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("not a translation");
    stray.close();
    QDir(lang_).mkdir("0old");
    settings_.setValue(SettingsKey::LanguageCurrent, "gone");
    LanguageManager m(nullptr, lang_);
    m.initialize();
    EXPECT_EQ(m.languages(), (QStringList{kEnglish, kChinese}));
    EXPECT_EQ(m.currentLanguageCode(), "en_us");
}

TEST_F(LanguageTest, StrayNameBesideATranslationIsNoLanguage)
{
    install({"en_us", "zh_cn"});
    // The name begins with the stored code "zh_cn" but the content is no translation, so matching
    // by the start of the name alone could pick the wrong file.
    QFile stray(lang_ + "/zh_cn_old");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("left over");
    stray.close();
    ASSERT_TRUE(QFile::copy(lang_ + "/en_us.qm", lang_ + "/en_us_copy"));  // a real translation: listed
    settings_.setValue(SettingsKey::LanguageCurrent, "zh_cn");
    LanguageManager m(nullptr, lang_);
    m.initialize();
    // English appears once although two files now hold its translation.
    EXPECT_EQ(m.languages(), (QStringList{kEnglish, kChinese}));
    EXPECT_EQ(m.currentLanguageCode(), "zh_cn");
    EXPECT_EQ(m.currentLanguageFile(), QDir(lang_).absoluteFilePath("zh_cn.qm"));
}

TEST_F(LanguageTest, OnlyStrayEntriesIsLikeNoFolder)
{
    // The folder exists but holds just a subfolder and a text file; the outcome has to equal that
    // of a missing folder.
    QDir().mkpath(lang_ + "/sub");
    QFile stray(lang_ + "/a.txt");
    ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
    stray.write("x");
    stray.close();
    LanguageManager m(nullptr, lang_);
    m.initialize();
    EXPECT_EQ(m.languages(), QStringList{kEnglish});
    EXPECT_EQ(m.currentLanguageCode(), "en_us");
}

}  // namespace
