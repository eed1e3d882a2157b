/*
 * Checks the typed reads of the settings store, which return the caller's default when a key is
 * absent or its text does not convert, and the scope that swaps the shell context. The objects
 * made here all open the same store, so what one writes can be read through another. For that
 * reason the fixture empties the store both before and after each of its tests.
 */
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"

#include <gtest/gtest.h>

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    // A temporary object is enough: QSettings writes pending changes when it is destroyed.
    void SetUp() override { YTSettings().clear(); }
    void TearDown() override { YTSettings().clear(); }
};

TEST_F(SettingsTest, StoreIsAddressedByOrganisationAndApplication)
{
    YTSettings s;
    // These names come from YTSettings itself; runTests in shell_test_env.h gives the application
    // object a different application name.
    EXPECT_EQ(s.organizationName(), "Tavrel");
    EXPECT_EQ(s.applicationName(), "Vexo");
    EXPECT_EQ(s.format(), QSettings::NativeFormat);
    EXPECT_EQ(s.scope(), QSettings::UserScope);
    // Stays inside the test's temporary configuration folder.
    EXPECT_TRUE(s.fileName().startsWith(QString::fromUtf8(qgetenv("XDG_CONFIG_HOME")))) << s.fileName().toStdString();
}

TEST_F(SettingsTest, TextThatIsNoNumber)
{
    YTSettings s;
    s.setValue(SettingsKey::Rotation, "abc");
    // "abc" is present but no number, so both number reads fall back to the default passed in,
    // here 1 and 7. As a bool it is true, since QVariant takes a text as false only if it is
    // empty, "0" or "false".
    EXPECT_EQ(s.intValue(SettingsKey::Rotation, SettingsDefault::Rotation), 1);
    EXPECT_EQ(s.uintValue(SettingsKey::Rotation, 7u), 7u);
    EXPECT_TRUE(s.boolValue(SettingsKey::Rotation, false));
    EXPECT_EQ(s.stringValue(SettingsKey::Rotation, "x"), "abc");
}

TEST_F(SettingsTest, FalseTexts)
{
    YTSettings s;
    for (const char* text : {"false", "0"}) {
        s.setValue(SettingsKey::Displacement, text);
        // The default is true, so false can only come from the stored text.
        EXPECT_FALSE(s.boolValue(SettingsKey::Displacement, true)) << text;
    }
}

TEST_F(SettingsTest, AbsentKeysGiveDefaults)
{
    YTSettings s;
    EXPECT_TRUE(s.boolValue(SettingsKey::EnableWifi, true));
    EXPECT_FALSE(s.boolValue(SettingsKey::EnableWifi, false));
    EXPECT_EQ(s.intValue(SettingsKey::GyroType, SettingsDefault::GyroType), 2);
    EXPECT_EQ(s.uintValue(SettingsKey::SorbelHostPort, SettingsDefault::SorbelHostPort), 7009u);
    EXPECT_EQ(s.stringValue(SettingsKey::VersionSorbel), QString());
    EXPECT_EQ(s.stringValue(SettingsKey::SorbelHostAddress, "d"), "d");
    // A null key is treated like an absent one.
    EXPECT_EQ(s.intValue(nullptr, 5), 5);
}

TEST_F(SettingsTest, StoredValuesAreConverted)
{
    YTSettings s;
    s.setValue(SettingsKey::SorbelHostPort, 8001);
    // Stored as text and read as the number 3. The defaults passed below differ from the stored
    // values, so a fallback would be noticed.
    s.setValue(SettingsKey::GyroType, "3");
    s.setValue(SettingsKey::EnableWifi, false);
    EXPECT_EQ(s.uintValue(SettingsKey::SorbelHostPort, 7009u), 8001u);
    EXPECT_EQ(s.intValue(SettingsKey::GyroType, 2), 3);
    EXPECT_FALSE(s.boolValue(SettingsKey::EnableWifi, true));
    // Replaces the good number 8001; the read then gives the default, not the earlier value.
    s.setValue(SettingsKey::SorbelHostPort, "port");
    EXPECT_EQ(s.uintValue(SettingsKey::SorbelHostPort, 7009u), 7009u);
}

TEST_F(SettingsTest, SecondInstanceReadsWhatTheFirstWroteAfterSync)
{
    YTSettings first;
    first.setValue(SettingsKey::VersionSorbel, "1.2.3");
    // Writes the change out before the second object is opened.
    first.sync();
    YTSettings second;
    EXPECT_EQ(second.stringValue(SettingsKey::VersionSorbel), "1.2.3");
}

TEST(ShellContextTest, ScopeRestoresTheEarlierContext)
{
    YTSettings a;
    YTSettings b;
    ShellContext ca;
    ca.settings = &a;
    // The settings are declared before the scopes and so outlive them. The inner scope ends with
    // its block, and the outer context must then be in force again.
    ShellContextScope outer(ca);
    {
        ShellContext cb;
        cb.settings = &b;
        ShellContextScope inner(cb);
        EXPECT_EQ(shellContext().settings, &b);
    }
    EXPECT_EQ(shellContext().settings, &a);
}

}  // namespace
