// "About": the version lines, the language's licence file and web address, the link that
// opens only the configured address, and the layout by width.
#include "tests/app/shell/dialogs/dialogs_fixture.h"

#include "app/shell/dialogs/ytaboutdialog.h"
#include "app/shell/fileversion.h"
#include "app/shell/languagemanager.h"
#include "resources/app/app_resources.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QUrl>

namespace {

using dialogstest::DialogsFixture;
using dialogstest::UrlSink;

// Gives each test two licence pages whose heading is their own name, and sends https, http and
// file links to the sink so that no browser starts. The licence folder, version reader and URL
// handlers are static state that outlives a test, so TearDown resets them.
class AboutTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        for (const char* code : {"license", "license_zh_cn"}) {
            QFile f(folder.path() + QStringLiteral("/%1.html").arg(QLatin1String(code)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("<html><body><h1>") + code + "</h1></body></html>");
        }
        YTAboutDialog::setLicenceFolder(folder.path());
        // Qt finds the slot by its name, so "open" must stay a slot of UrlSink.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &sink, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
    }
    void TearDown() override
    {
        for (const char* scheme : {"https", "http", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        YTAboutDialog::setLicenceFolder(QString());
        YTAboutDialog::setVersionReader(nullptr);
        // The scope goes before the manager, because its context holds a plain pointer to it. Both
        // go before the base fixture takes down its own context.
        languageScope.reset();
        languages.reset();
        DialogsFixture::TearDown();
    }
    void useChinese()
    {
        // The language code is stored before the manager is made, as nothing here calls
        // setLanguage() afterwards. Call this once per test: QFile::copy fails when the target
        // exists.
        const QString lang = folder.path() + QStringLiteral("/lang");
        QDir().mkpath(lang);
        for (const char* code : {"en_us", "zh_cn"})
            ASSERT_TRUE(QFile::copy(
                QStringLiteral(VS_BINARY_DIR "/bin/lang/%1.qm").arg(QLatin1String(code)), lang + "/" + code + ".qm"));
        settings->setValue(SettingsKey::LanguageCurrent, QStringLiteral("zh_cn"));
        languages = std::make_unique<LanguageManager>(nullptr, lang);
        languages->initialize();
        ShellContext context = shellContext();
        context.languageManager = languages.get();
        languageScope = std::make_unique<ShellContextScope>(context);
    }
    static QString heading(const YTAboutDialog& about)
    {
        return about.licenceBrowser()->document()->toPlainText().trimmed();
    }

    QTemporaryDir folder;
    UrlSink sink;
    // Declared before the scope, so that even without TearDown the scope would be destroyed first.
    std::unique_ptr<LanguageManager> languages;
    std::unique_ptr<ShellContextScope> languageScope;
};

// The library version is read as four 16-bit groups from the low end: 0x0004000300020001 gives
// 0001, 0002, 0003, 0004 and so 1.2.3.4.
TEST_F(AboutTest, EngineVersionLowPartFirstAndNoProgramLineWithoutAReader)
{
    // The test program's library reports 0x0004000300020001 (services.cpp).
    YTAboutDialog::setVersionReader([]() -> FileVersion* { return nullptr; });
    YTAboutDialog about;
    // The whole text is compared, so a program line after the newline would fail the test.
    EXPECT_EQ(about.versionLabel()->text(), QStringLiteral("Calculation Engine Version: 1.2.3.4\n"));
}

TEST_F(AboutTest, LicenceAndWebAddressFollowTheLanguage)
{
    initAppResources();
    QImage englishBanner;
    {
        YTAboutDialog about;
        // Kept as an image because this dialog is gone when the two banners are compared.
        englishBanner = about.pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
        EXPECT_EQ(heading(about), QStringLiteral("license"));
        EXPECT_EQ(about.websiteAddress(), YTAboutDialog::mainSiteAddress());
        EXPECT_TRUE(about.websiteLabel()->text().contains(YTAboutDialog::mainSiteAddress()));
    }
    useChinese();
    YTAboutDialog about;
    EXPECT_EQ(heading(about), QStringLiteral("license_zh_cn"));
    EXPECT_EQ(about.websiteAddress(), YTAboutDialog::shopSiteAddress());
    EXPECT_NE(about.windowTitle(), QStringLiteral("About"));
    // The banner's line is drawn in the picture: the Chinese one has its own.
    const QImage chineseBanner = about.pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
    // A null image also differs from a real one, so both must be loaded before the inequality
    // means anything.
    ASSERT_FALSE(englishBanner.isNull());
    ASSERT_FALSE(chineseBanner.isNull());
    EXPECT_NE(chineseBanner, englishBanner);
}

TEST_F(AboutTest, MissingLicenceLeavesTheBrowserEmpty)
{
    // The file has to go before the dialog is made, since SetUp has already written it.
    QFile::remove(folder.path() + QStringLiteral("/license.html"));
    YTAboutDialog about;
    EXPECT_TRUE(heading(about).isEmpty());
}

TEST_F(AboutTest, AnyActivatedLinkOpensOnlyTheConfiguredAddress)
{
    YTAboutDialog about;
    // The address carried by the signal must be ignored. If the javascript link were passed on,
    // its scheme would have no handler here and the sink would hold fewer than three entries.
    for (const char* link : {"https://www.tavrel.example/", "file:///etc/passwd", "javascript:alert(1)"})
        emit about.websiteLabel()->linkActivated(QLatin1String(link));
    const QUrl configured(YTAboutDialog::mainSiteAddress());
    EXPECT_EQ(sink.opened, QList<QUrl>({configured, configured, configured}));
    EXPECT_TRUE(YTAboutDialog::mainSiteAddress().startsWith(QLatin1String("http")));
}

TEST_F(AboutTest, LayoutFollowsTheWidth)
{
    YTAboutDialog about;
    // Shown before the resize, because a hidden widget gets its resize event only when it is
    // shown.
    about.show();
    about.resize(1024, 600);
    EXPECT_EQ(about.pictureLabel()->height(), 236);
    EXPECT_EQ(about.pictureLabel()->width(), 1024);
    // QRect::right() is the last pixel inside, so 1024 - 11 = 1013 leaves pixels 1014 to 1023
    // free, a margin of 10. The bottom edge works the same way, with 589 of 600.
    EXPECT_EQ(about.okButton()->geometry().right(), 1024 - 11);
    EXPECT_EQ(about.okButton()->geometry().bottom(), 600 - 11);
    // The browser's last row is 11 above the button's first, which leaves 10 empty rows between
    // them.
    EXPECT_EQ(about.licenceBrowser()->geometry().bottom(), about.okButton()->geometry().top() - 11);
    EXPECT_EQ(about.websiteLabel()->geometry().left(), 10);
    EXPECT_EQ(about.websiteLabel()->geometry().right(), 1024 - 11);
}

}  // namespace
