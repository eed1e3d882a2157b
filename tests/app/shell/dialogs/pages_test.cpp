// The Advanced and Output Format pages: what they show, what saving stores and which solver
// calls it makes (the library stand-in's call trace).
#include "tests/app/shell/dialogs/dialogs_fixture.h"

#include "app/shell/dialogs/settingsadvanced.h"
#include "app/shell/dialogs/settingsoutputformat.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/support/sdkhost/testhost.h"
#include "zusdk/zuapplication.h"
#include "zucore/solver/outputsettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace {

using dialogstest::DialogsFixture;

// Checks two settings pages by the same path: prepare the store, construct the page, edit its
// widgets, call save(), then compare the stored keys and the solver calls traced meanwhile. The
// trace is shared by everything that runs in the process, and calls() empties it on reading. Tests
// that save therefore call calls() once just before save(), to drop whatever constructing and
// editing the page added, and again afterwards to see what saving alone did.
class PagesTest : public DialogsFixture
{
protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        // Taking the trace here discards what the base set-up left in it, so a test starts with an
        // empty one.
        KVTestTakeTrace();
        KVTestEnableTrace(2);
    }
    void TearDown() override
    {
        // Tracing stops before the last take, so the base tear-down adds nothing that the next
        // test could read.
        KVTestEnableTrace(0);
        KVTestTakeTrace();
        DialogsFixture::TearDown();
    }
    // The traced calls made since the last look.
    static QStringList calls()
    {
        // Skipping empty parts makes an empty trace an empty list. Without it the split would give
        // one empty string, and the isEmpty() checks on calls() would fail.
        QStringList out = QString::fromUtf8(KVTestTakeTrace()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return out;
    }
    QStringList keys() const
    {
        // Sorted so that comparisons do not depend on the order in which the store lists its keys.
        // Expected lists must be written in sorted order too, such as Displacement before
        // Rotation.
        QStringList k = settings->allKeys();
        std::sort(k.begin(), k.end());
        return k;
    }
};

TEST_F(PagesTest, AdvancedUnchangedSavesOnlyTheFingerOption)
{
    SettingsAdvanced page;
    EXPECT_EQ(page.levelList()->currentText(), QStringLiteral("2"));
    EXPECT_EQ(page.gyroList()->currentText(), QStringLiteral("Auto detect"));
    EXPECT_FALSE(page.fingerBox()->isChecked());
    EXPECT_TRUE(page.gyroList()->isEnabled());
    calls();
    EXPECT_TRUE(page.save());
    EXPECT_EQ(keys(), QStringList({"Settings/Advanced/fingerConstrain"}));
    // The key holds the opposite of the box: unchecked is stored as true and sent as 1. It is
    // written even when nothing was touched, while the two lists leave no key.
    EXPECT_EQ(settings->value(SettingsKey::FingerConstrain), QVariant(true));
    EXPECT_EQ(calls(), QStringList({"KVEnableGameModeForFingers 1"}));
}

TEST_F(PagesTest, AdvancedStoredValuesOutsideTheListsAreLeftAlone)
{
    // Neither number has an entry in its list, so both lists open with no selection (index -1),
    // and saving must not replace the stored numbers with a default.
    settings->setValue(SettingsKey::ContactOptLevel, 42);
    settings->setValue(SettingsKey::GyroType, 7);
    SettingsAdvanced page;
    EXPECT_EQ(page.levelList()->currentIndex(), -1);
    EXPECT_EQ(page.gyroList()->currentIndex(), -1);
    calls();
    EXPECT_TRUE(page.save());
    EXPECT_EQ(settings->value(SettingsKey::ContactOptLevel).toInt(), 42);
    EXPECT_EQ(settings->value(SettingsKey::GyroType).toInt(), 7);
    EXPECT_EQ(calls(), QStringList({"KVEnableGameModeForFingers 1"}));
}

TEST_F(PagesTest, AdvancedChangesReachTheStoreAndTheSolver)
{
    // Text that is no number falls back to the default entry "2", unlike the number 42 in the test
    // above, which leaves the list without a selection.
    settings->setValue(SettingsKey::ContactOptLevel, QStringLiteral("junk"));
    SettingsAdvanced page;
    EXPECT_EQ(page.levelList()->currentText(), QStringLiteral("2"));
    page.fingerBox()->setChecked(true);
    page.levelList()->setCurrentIndex(page.levelList()->findText(QStringLiteral("10")));
    // Selected by the item's data, not its visible text, because the data is what gets stored: 1
    // here, read back below.
    page.gyroList()->setCurrentIndex(page.gyroList()->findData(1));
    calls();
    EXPECT_TRUE(page.save());
    EXPECT_EQ(settings->value(SettingsKey::FingerConstrain), QVariant(false));
    EXPECT_EQ(settings->value(SettingsKey::ContactOptLevel).toInt(), 10);
    EXPECT_EQ(settings->value(SettingsKey::GyroType).toInt(), 1);
    // The order matters in this comparison: contact level first, finger option second. The changed
    // gyro type is stored but adds no call to the trace.
    EXPECT_EQ(calls(), QStringList({"KVSetFeetContactOptimizationLevel 10", "KVEnableGameModeForFingers 0"}));
}

TEST_F(PagesTest, AdvancedGyroListIsDisabledWhileRecording)
{
    testsupport::TestHost host;
    ZUApplication app(&host);
    // The state is set before each page is built, so this covers what a page reads at
    // construction. Ending on 0 also leaves the application not recording.
    for (int state : {1, 2, 0}) {
        SCOPED_TRACE(state);
        app.setRecordState(state);
        SettingsAdvanced page;
        EXPECT_EQ(page.gyroList()->isEnabled(), state == 0);
        EXPECT_TRUE(page.levelList()->isEnabled());
    }
}

TEST_F(PagesTest, OutputFormatFreshStoreShowsDefaultsAndSavesNothing)
{
    SettingsOutputFormat page;
    EXPECT_EQ(page.freqList()->currentText(), QStringLiteral("1"));
    EXPECT_EQ(page.rotationList()->currentText(), QStringLiteral("YXZ"));
    EXPECT_TRUE(page.displacementBox()->isChecked());
    EXPECT_FALSE(page.referenceBox()->isChecked());
    EXPECT_EQ(page.quaternionList()->currentText(), QStringLiteral("Sensor global"));
    EXPECT_EQ(page.accelerationList()->currentText(), QStringLiteral("Sensor local"));
    EXPECT_EQ(page.gyroList()->currentText(), QStringLiteral("Sensor local"));
    calls();
    EXPECT_TRUE(page.save());
    // Unlike the Advanced page, an untouched Output Format page writes no key at all.
    EXPECT_TRUE(settings->allKeys().isEmpty());
    EXPECT_TRUE(calls().isEmpty());
}

TEST_F(PagesTest, OutputFormatStoresWhatChanged)
{
    // One edit and its full effect. Entry i of values belongs to entry i of keys, so both lists
    // need the same length, and keys must be in sorted order to match keys().
    struct Case {
        const char* name;
        std::function<void(SettingsOutputFormat&)> edit;
        QStringList keys;
        QList<QVariant> values;
        QStringList calls;
    };
    // Displacement and rotation travel in one solver call, so changing either stores both.
    // Unticking displacement gives false plus the untouched rotation 1, sent as "0 1".
    const Case cases[] = {
        {"displacement only", [](SettingsOutputFormat& p) { p.displacementBox()->setChecked(false); },
            {"Settings/OutputFormat/Displacement", "Settings/OutputFormat/Rotation"}, {false, 1},
            {"KVSetBvhDataFormat 0 1"}},
        {"BVH global",
            [](SettingsOutputFormat& p) { p.quaternionList()->setCurrentText(QStringLiteral("BVH global")); },
            {"Settings/OutputFormat/CalcQuaternion"}, {3}, {"KVSetCalculatedQuaternionDataType 3"}},
        {"BVH local", [](SettingsOutputFormat& p) { p.quaternionList()->setCurrentText(QStringLiteral("BVH local")); },
            {"Settings/OutputFormat/CalcQuaternion"}, {4}, {"KVSetCalculatedQuaternionDataType 4"}},
        {"1/8", [](SettingsOutputFormat& p) { p.freqList()->setCurrentText(QStringLiteral("1/8")); },
            {"Settings/OutputFormat/Freq"}, {8}, {"KVSetDataOutputFrequencyRatio 8"}},
        {"reference", [](SettingsOutputFormat& p) { p.referenceBox()->setChecked(true); },
            {"Settings/OutputFormat/Reference"}, {true}, {"KVSetBvhDataWithReference 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty store and a new page, so the keys found afterwards come
        // from its own edit alone.
        settings->clear();
        SettingsOutputFormat page;
        c.edit(page);
        calls();
        EXPECT_TRUE(page.save());
        // An assertion that stops the test, since the loop below pairs keys with values by index
        // and means nothing if the keys differ.
        ASSERT_EQ(keys(), c.keys);
        // Values are compared as text, so the number 8 matches whether the store returns it as a
        // number or as "8".
        for (int i = 0; i < c.keys.size(); ++i)
            EXPECT_EQ(settings->value(c.keys.at(i)).toString(), c.values.at(i).toString());
        EXPECT_EQ(calls(), c.calls);
    }
    // The solver's output format back as a fresh store gives it.
    zucore::solver::OutputSettings& out = zucore::solver::OutputSettings::instance();
    // The settings object is a single instance that outlives this test, so the edits above would
    // otherwise carry over into later tests.
    out.setDataOutputFrequencyRatio(1);
    out.setBvhDataFormat(true, 1);
    out.setBvhDataWithReference(false);
    out.setQuaternionType(0);
}

TEST_F(PagesTest, OutputFormatListWithoutSelectionWritesNothing)
{
    // Two kinds of unusable value: 3 is a number the list lacks, so nothing is selected, while
    // text falls back to the default entry. Saving rewrites neither.
    settings->setValue(SettingsKey::Freq, 3);
    settings->setValue(SettingsKey::CalcGyro, QStringLiteral("junk"));
    SettingsOutputFormat page;
    EXPECT_EQ(page.freqList()->currentIndex(), -1);
    EXPECT_EQ(page.gyroList()->currentText(), QStringLiteral("Sensor local"));
    calls();
    EXPECT_TRUE(page.save());
    EXPECT_EQ(keys(), QStringList({"Settings/OutputFormat/CalcGyro", "Settings/OutputFormat/Freq"}));
    EXPECT_EQ(settings->value(SettingsKey::Freq).toInt(), 3);
    EXPECT_TRUE(calls().isEmpty());
}

}  // namespace
