// The General page: validation before anything is stored, the bind results, the rebind
// when shown, and the language switch.
#include "tests/app/shell/dialogs/dialogs_fixture.h"

#include "app/shell/dialogs/settingsgeneral.h"
#include "app/shell/dialogs/ytsettingsdlg.h"
#include "app/shell/languagemanager.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

using dialogstest::DialogsFixture;
using dialogstest::kOk;

// These must match the page's wording exactly. The port, no-address and bind-failed texts are
// expected in boxes, the other three in the status bar.
const QString kBadPort = QStringLiteral("Port is not valid! Please input a number from 1 to 65535.");
const QString kNoAddress = QStringLiteral("There's no available net address! Please check your network settings.");
const QString kBindFailed = QStringLiteral("Net address bind failed! Maybe another software used the same port.");
const QString kChanged = QStringLiteral("Net address changed!");
const QString kConfigured = QStringLiteral("A new net address is configured!");
const QString kWaiting = QStringLiteral("No network address: network hubs are found once this computer has one.");

using GeneralTest = DialogsFixture;

// One input of the page and its outcome. When refusal is set, stored is null and must not be read.
struct ValidationCase {
    const char* name;
    bool wifi;
    const char* address;
    const char* port;
    QString refusal;  // empty: accepted
    const char* stored;  // the stored address when accepted
    bool binds;
};

TEST_F(GeneralTest, ValidatesBeforeStoringAndBinding)
{
    const ValidationCase cases[] = {
        {"local", true, "10.213.0.1", "7009", {}, "10.213.0.1", true},
        {"spaces", true, " 10.213.0.1 ", "7009", {}, "10.213.0.1", true},
        {"loopback", true, "127.0.0.1", "7009", dialogstest::badAddressText(), nullptr, false},
        {"foreign", true, "10.99.0.1", "7009", dialogstest::badAddressText(), nullptr, false},
        {"empty with wifi", true, "", "7009", {}, "", true},
        {"spaces only with wifi", true, "   ", "7009", {}, "", true},
        {"port 0", true, "10.213.0.1", "0", kBadPort, nullptr, false},
        {"port 65536", true, "10.213.0.1", "65536", kBadPort, nullptr, false},
        {"port with letter", true, "10.213.0.1", "7009x", kBadPort, nullptr, false},
        {"empty port", true, "10.213.0.1", "", kBadPort, nullptr, false},
        {"junk without wifi", false, "junk", "7009", dialogstest::badAddressText(), nullptr, false},
        {"empty without wifi", false, "", "7009", {}, "", false},
        {"dotted without wifi", false, "1.2.3.4", "7009", {}, "1.2.3.4", false},
    };
    for (const ValidationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before Wi-Fi is set, since clearing would wipe that too. Values left by the row
        // before would also break the contains() checks.
        settings->clear();
        settings->setValue(SettingsKey::EnableWifi, c.wifi);
        binding.binds.clear();
        binding.result = 1;
        SettingsGeneral page;
        page.addressEdit()->setText(QLatin1String(c.address));
        page.portEdit()->setText(QLatin1String(c.port));
        // The expectation has to be in place before save(), because the box opens and is answered
        // inside that call.
        if (!c.refusal.isEmpty())
            prompts->expectMessage(c.refusal, kOk);
        EXPECT_EQ(page.save(), c.refusal.isEmpty());
        prompts->verify();
        if (c.refusal.isEmpty()) {
            EXPECT_EQ(settings->value(SettingsKey::SorbelHostAddress).toString(), QLatin1String(c.stored));
            EXPECT_EQ(settings->value(SettingsKey::SorbelHostPort).toString(), QLatin1String(c.port));
        } else {
            EXPECT_FALSE(settings->contains(SettingsKey::SorbelHostAddress));
            EXPECT_FALSE(settings->contains(SettingsKey::SorbelHostPort));
        }
        EXPECT_EQ(binding.binds.size(), c.binds ? 1 : 0);
        if (c.binds) {
            // The scripted bind records its argument before it replaces a blank address with
            // 10.213.0.2. For a blank field both the record and the store therefore hold an empty
            // string.
            EXPECT_EQ(binding.binds.at(0).first, QLatin1String(c.stored));
            EXPECT_EQ(binding.binds.at(0).second, 7009);
        }
    }
}

// save() returns true whatever the bind gives, as the values have passed the checks and are stored
// by then. Results 1 and 2 are told in the status bar, 3 and 4 in a box.
TEST_F(GeneralTest, EveryBindResultIsReportedAndAccepted)
{
    struct Case {
        int result;
        QString status;
        QString box;
    };
    const Case cases[] = {{1, kChanged, {}}, {2, kConfigured, {}}, {3, {}, kNoAddress}, {4, {}, kBindFailed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        // A marker text: if "-" still stands after save(), nothing was written to the bar.
        bar->message(QStringLiteral("-"), false, false);
        SettingsGeneral page;
        binding.result = c.result;
        page.addressEdit()->setText(QStringLiteral("10.213.0.2"));
        page.portEdit()->setText(QStringLiteral("7123"));
        if (!c.box.isEmpty())
            prompts->expectMessage(c.box, kOk);
        EXPECT_TRUE(page.save());
        prompts->verify();
        EXPECT_EQ(bar->currentText(), c.status.isEmpty() ? QStringLiteral("-") : c.status);
        // The port is kept even when the bind found no address or failed.
        EXPECT_EQ(settings->value(SettingsKey::SorbelHostPort).toString(), QStringLiteral("7123"));
        EXPECT_EQ(page.addressEdit()->text(), QStringLiteral("10.213.0.2"));
    }
}

// On showing, the page looks at the address now bound. If it is missing or not local, the page
// asks for a bind with a blank address, so that the binding picks one; a local address, or Wi-Fi
// off, is left alone.
TEST_F(GeneralTest, ShowingThePageRebindsOnlyAnAddressThatIsNotLocal)
{
    struct Case {
        const char* name;
        bool wifi;
        const char* bound;
        int result;
        QString status;
        QString box;
        const char* field;  // after the showing; null: no bind
    };
    const Case cases[] = {
        {"null address", true, "", 2, kConfigured, {}, "10.213.0.2"},
        {"foreign address", true, "10.99.0.1", 2, kChanged, {}, "10.213.0.2"},
        {"no address: said in the bar, no box", true, "10.99.0.1", 3, kWaiting, {}, ""},
        {"local address", true, "10.213.0.1", 1, {}, {}, nullptr},
        {"wifi off", false, "", 1, {}, {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->setValue(SettingsKey::EnableWifi, c.wifi);
        bar->message(QStringLiteral("-"), false, false);
        binding.ip = QLatin1String(c.bound);
        binding.result = c.result;
        binding.binds.clear();
        SettingsGeneral page;
        if (!c.box.isEmpty())
            prompts->expectMessage(c.box, kOk);
        page.show();
        prompts->verify();
        if (!c.field) {
            EXPECT_TRUE(binding.binds.isEmpty());
            // Without a bind the field shows the address the binding already holds, even when that
            // is empty.
            EXPECT_EQ(page.addressEdit()->text(), QLatin1String(c.bound));
            continue;
        }
        ASSERT_EQ(binding.binds.size(), 1);
        // The old address is not passed on; only the port 7009 is kept for the new bind.
        EXPECT_TRUE(binding.binds.at(0).first.isEmpty());
        EXPECT_EQ(binding.binds.at(0).second, 7009);
        EXPECT_EQ(page.addressEdit()->text(), QLatin1String(c.field));
        EXPECT_EQ(bar->currentText(), c.status.isEmpty() ? QStringLiteral("-") : c.status);
        // Once per showing.
        if (!c.box.isEmpty())
            prompts->expectMessage(c.box, kOk);
        page.hide();
        page.show();
        EXPECT_EQ(binding.binds.size(), c.result == 3 ? 2 : 1);
    }
}

TEST_F(GeneralTest, JunkStoredValuesNeverReachTheBindOrTheStore)
{
    settings->setValue(SettingsKey::SorbelHostAddress, QString(10240, QLatin1Char('x')));
    settings->setValue(SettingsKey::SorbelHostPort, QStringLiteral("not a port"));
    binding.ip = QString(10240, QLatin1Char('y'));
    binding.port = 0;
    // With no address found the field becomes blank, and a blank address passes the check. The
    // refusal below is therefore about the port.
    binding.result = 3;
    SettingsGeneral page;
    page.show();  // no address: said in the bar, no box
    prompts->expectMessage(kBadPort, kOk);
    EXPECT_FALSE(page.save());
    // A refused save leaves the old value as it was, even one that is not a port.
    EXPECT_EQ(settings->value(SettingsKey::SorbelHostPort).toString(), QStringLiteral("not a port"));
}

// Adds a real LanguageManager to the context, working on copies of the two built language files in
// a folder of its own. The .qm files must have been built before these tests run.
class GeneralLanguageTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        const QString lang = dir.path() + QStringLiteral("/lang");
        QDir().mkpath(lang);
        for (const char* code : {"en_us", "zh_cn"}) {
            const QString src = QStringLiteral(VS_BINARY_DIR "/bin/lang/%1.qm").arg(QLatin1String(code));
            ASSERT_TRUE(QFile::copy(src, lang + "/" + code + ".qm")) << src.toStdString();
        }
        languages = std::make_unique<LanguageManager>(nullptr, lang);
        languages->initialize();
        // Starts from the fixture's context and changes only the manager, so the settings, status
        // bar and binding stay the same.
        ShellContext context = shellContext();
        context.languageManager = languages.get();
        languageScope = std::make_unique<ShellContextScope>(context);
    }
    void TearDown() override
    {
        // Goes back to the first language while the manager still exists, because other tests in
        // this program compare English texts.
        languages->setLanguage(languages->languages().value(0), true);
        languageScope.reset();
        languages.reset();
        DialogsFixture::TearDown();
    }
    QTemporaryDir dir;
    std::unique_ptr<LanguageManager> languages;
    std::unique_ptr<ShellContextScope> languageScope;
};

TEST_F(GeneralLanguageTest, OnlyAChangedLanguageSwitchesAndIsAnnounced)
{
    int switches = 0;
    QObject::connect(languages.get(), &LanguageManager::LanguageChanged, [&] { ++switches; });
    {
        SettingsGeneral page;
        ASSERT_EQ(page.langList()->count(), 2);
        // Saving with the selection untouched must neither emit the signal nor announce a change.
        EXPECT_TRUE(page.save());
        EXPECT_EQ(switches, 0);
        EXPECT_FALSE(bar->htmlLog().contains(QStringLiteral("Language changed")));
    }
    {
        SettingsGeneral page;
        page.langList()->setCurrentIndex(1);
        EXPECT_TRUE(page.save());
        EXPECT_EQ(switches, 1);
        EXPECT_EQ(languages->currentLanguageCode(), QStringLiteral("zh_cn"));
        EXPECT_EQ(settings->value(SettingsKey::LanguageCurrent).toString(), QStringLiteral("zh_cn"));
        // The expected text is translated here, after the switch, so the announcement has to be in
        // the new language already.
        EXPECT_EQ(bar->currentText(), QCoreApplication::translate("SettingsGeneral", "Language changed"));
    }
    // The dialog's texts follow at the next opening.
    YTSettingsDlg dlg(window.get());
    // Only a difference from the English is checked, so the translations can be reworded freely.
    EXPECT_NE(dlg.windowTitle(), QStringLiteral("Settings"));
    EXPECT_NE(dlg.sectionList()->item(0)->text(), QStringLiteral("General"));
}

}  // namespace

namespace {

// Before the device layer runs (or in a program without one) the page shows the stored
// values, checks the address as with Wi-Fi off and binds nothing.
TEST_F(GeneralTest, WithoutDeviceLayerShowsTheStoredValues)
{
    // A copy of the context without a binding. The scope has to last as long as the page is used,
    // so it stays in the test's outer block.
    ShellContext context = shellContext();
    context.hostBinding = nullptr;
    ShellContextScope noDevices(context);
    settings->setValue(SettingsKey::SorbelHostAddress, QStringLiteral("10.1.1.1"));
    settings->setValue(SettingsKey::SorbelHostPort, QStringLiteral("7123"));
    SettingsGeneral page;
    page.show();
    EXPECT_EQ(page.addressEdit()->text(), QStringLiteral("10.1.1.1"));
    EXPECT_EQ(page.portEdit()->text(), QStringLiteral("7123"));
    EXPECT_TRUE(page.save());
    // The fixture's binding still exists but is out of the context, so an empty list shows that
    // the page reached it by no other way.
    EXPECT_TRUE(binding.binds.isEmpty());
}

}  // namespace
