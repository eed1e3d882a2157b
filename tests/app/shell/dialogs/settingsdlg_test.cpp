// The settings dialog: its sections, OK across built-in and module pages, the hand-back of
// module widgets at every ending, and edits kept while switching sections.
#include "tests/app/shell/dialogs/dialogs_fixture.h"

#include "app/shell/dialogs/settingsadvanced.h"
#include "app/shell/dialogs/settingsgeneral.h"
#include "app/shell/dialogs/settingsoutputformat.h"
#include "app/shell/dialogs/ytsettingsdlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStringList>

namespace {

using dialogstest::DialogsFixture;
using dialogstest::kOk;
using dialogstest::TestPanel;

// Drives the settings dialog through its own widgets: open it, pick sections, edit, and end it by
// OK, Cancel, Escape or close. Module panels sit in a static registry that outlives any one
// dialog, so the fixture adds its two panels on request and removes them after each test. The
// panels count loads, applies and closes, which shows what the dialog asked of them. Section rows
// 0 to 3 are the built-in pages, and after registerBoth() row 4 is "Broadcasting" and row 5 is
// "Kept".
QStringList titles(const YTSettingsDlg& dlg)
{
    QStringList out;
    for (int i = 0; i < dlg.sectionList()->count(); ++i)
        out << dlg.sectionList()->item(i)->text();
    return out;
}

// Finds the button by its object name, so renaming it in the dialog breaks this helper. click()
// runs the connected handlers before it returns, so callers can check the outcome on the next
// line.
void pressOk(YTSettingsDlg& dlg)
{
    dlg.findChild<QPushButton*>(QStringLiteral("buttonOK"))->click();
}

class SettingsDlgTest : public DialogsFixture
{
protected:
    void TearDown() override
    {
        // The registry holds pointers to members of this fixture, so they must leave it before the
        // fixture is destroyed. Removing a panel that was not registered just returns 0, so tests
        // that register none need no special case.
        for (TestPanel* p : {&kept, &made})
            YTSettingsDlg::removeSettingsPanel(p);
        DialogsFixture::TearDown();
    }
    // The order fixes the rows the tests select by number: made at 4, kept at 5.
    void registerBoth()
    {
        YTSettingsDlg::addSettingsPanel(&made);
        YTSettingsDlg::addSettingsPanel(&kept);
    }
    // The flag decides what becomes of the panel's widget once a dialog ends: with false the panel
    // deletes it, with true the widget survives for the next opening.
    TestPanel made{QStringLiteral("Broadcasting"), false};
    TestPanel kept{QStringLiteral("Kept"), true};
};

TEST_F(SettingsDlgTest, BuiltInSectionsThenModulePagesInRegistryOrder)
{
    {
        // This dialog lives in its own block, so it is gone before the panels are registered and
        // the next one builds its list afresh.
        YTSettingsDlg dlg(window.get());
        EXPECT_EQ(titles(dlg), QStringList({"General", "Output Format", "Shortcuts", "Advanced"}));
        EXPECT_EQ(dlg.minimumSize(), QSize(673, 459));
        EXPECT_EQ(dlg.sectionList()->currentRow(), 0);
        EXPECT_EQ(dlg.pageArea()->widget(), dlg.builtInPages().at(0));
    }
    registerBoth();
    YTSettingsDlg::addSettingsPanel(&kept);  // listed once
    YTSettingsDlg dlg(window.get());
    EXPECT_EQ(titles(dlg), QStringList({"General", "Output Format", "Shortcuts", "Advanced", "Broadcasting", "Kept"}));
    EXPECT_EQ(made.loads, 1);
    EXPECT_EQ(kept.loads, 1);
    // The result is the number of entries removed. One and then zero shows that the second add
    // above left no duplicate behind.
    EXPECT_EQ(YTSettingsDlg::removeSettingsPanel(&kept), 1);
    EXPECT_EQ(YTSettingsDlg::removeSettingsPanel(&kept), 0);
}

TEST_F(SettingsDlgTest, RefusingGeneralPageStillSavesTheOtherBuiltInPagesAndAppliesNoModule)
{
    registerBoth();
    YTSettingsDlg dlg(window.get());
    dlg.show();
    // The casts are unchecked and rely on the page order General, Output Format, Shortcuts,
    // Advanced. Reordering the built-in pages means changing these indexes.
    auto* general = static_cast<SettingsGeneral*>(dlg.builtInPages().at(0));
    auto* output = static_cast<SettingsOutputFormat*>(dlg.builtInPages().at(1));
    auto* advanced = static_cast<SettingsAdvanced*>(dlg.builtInPages().at(3));
    general->addressEdit()->setText(QStringLiteral("10.99.0.1"));
    output->displacementBox()->setChecked(false);
    advanced->fingerBox()->setChecked(true);
    // Set before OK is pressed, because the message appears and is answered while the click is
    // still running.
    prompts->expectMessage(dialogstest::badAddressText(), kOk);
    pressOk(dlg);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(settings->contains(SettingsKey::SorbelHostAddress));
    EXPECT_EQ(settings->value(SettingsKey::Displacement), QVariant(false));
    EXPECT_EQ(settings->value(SettingsKey::FingerConstrain), QVariant(false));
    // The counters only go up, so a sum of 0 means that neither panel was applied.
    EXPECT_EQ(made.applies + kept.applies, 0);
}

TEST_F(SettingsDlgTest, RefusingModulePageLeavesTheDialogOpenAfterApplyingTheOthers)
{
    registerBoth();
    // The refusing panel is the first of the two, so the count of 1 for the second shows that a
    // refusal does not stop the round.
    made.accepts = false;
    YTSettingsDlg dlg(window.get());
    dlg.show();
    pressOk(dlg);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(made.applies, 1);
    EXPECT_EQ(kept.applies, 1);
    // The same dialog is used again: once the panel accepts, a second OK closes it.
    made.accepts = true;
    pressOk(dlg);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(SettingsDlgTest, EscapeOnModulePageHandsItBackAndTheNextOpeningLoadsItAfresh)
{
    registerBoth();
    // The second round matters most: the kept widget still holds "typed" from the first, so
    // finding "loaded" proves that opening loads it again.
    for (int round = 0; round < 2; ++round) {
        YTSettingsDlg dlg(window.get());
        dlg.show();
        dlg.sectionList()->setCurrentRow(5);
        ASSERT_EQ(dlg.pageArea()->widget(), kept.edit.data());
        EXPECT_EQ(kept.edit->text(), QStringLiteral("loaded"));
        kept.edit->setText(QStringLiteral("typed"));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Sent straight to the dialog, so the key is handled before the call returns and needs no
        // keyboard focus.
        QApplication::sendEvent(&dlg, &escape);
        EXPECT_FALSE(dlg.isVisible());
        ASSERT_TRUE(kept.edit);
        // Without a parent the widget is not deleted along with the dialog at the end of the
        // round.
        EXPECT_EQ(kept.edit->parent(), nullptr);
        EXPECT_FALSE(made.edit);  // deleted by its module
    }
    EXPECT_EQ(kept.loads, 2);
    EXPECT_EQ(kept.closes, 2);
}

TEST_F(SettingsDlgTest, SwitchingSectionsKeepsUnsavedEdits)
{
    registerBoth();
    YTSettingsDlg dlg(window.get());
    dlg.show();
    auto* general = static_cast<SettingsGeneral*>(dlg.builtInPages().at(0));
    general->portEdit()->setText(QStringLiteral("7123"));
    // Leaves the General page with an unsaved port. Coming back must show the same page object
    // with its text, not a rebuilt one.
    dlg.sectionList()->setCurrentRow(5);
    kept.edit->setText(QStringLiteral("typed"));
    dlg.sectionList()->setCurrentRow(1);
    dlg.sectionList()->setCurrentRow(0);
    EXPECT_EQ(dlg.pageArea()->widget(), general);
    EXPECT_EQ(general->portEdit()->text(), QStringLiteral("7123"));
    dlg.sectionList()->setCurrentRow(5);
    EXPECT_EQ(kept.edit->text(), QStringLiteral("typed"));
    EXPECT_FALSE(general->isVisible());
}

// Junk in the stored keys: every page opens, OK accepts, and no list key is rewritten from
// a value the lists do not hold.
TEST_F(SettingsDlgTest, JunkStoredValuesSurviveAnUntouchedOk)
{
    // Covers text where a number belongs, numbers the lists lack, a negative number and a huge
    // one.
    const QList<QPair<const char*, QVariant>> junk = {{SettingsKey::Freq, "abc"}, {SettingsKey::Rotation, 42},
        {SettingsKey::CalcQuaternion, "zz"}, {SettingsKey::CalcAcceleration, -5}, {SettingsKey::CalcGyro, 1e9},
        {SettingsKey::ContactOptLevel, 99}, {SettingsKey::GyroType, "x"}, {SettingsKey::Displacement, "maybe"}};
    for (const auto& k : junk)
        settings->setValue(k.first, k.second);
    settings->setValue(SettingsKey::SorbelHostAddress, QString(10240, QLatin1Char('z')));
    YTSettingsDlg dlg(window.get());
    dlg.show();
    // Shows every section once, so that merely visiting a page cannot change what OK stores.
    for (int row = 0; row < dlg.sectionList()->count(); ++row)
        dlg.sectionList()->setCurrentRow(row);
    pressOk(dlg);
    EXPECT_FALSE(dlg.isVisible());
    // The positions refer to the list above: rotation, quaternion, acceleration and contact level.
    // Reordering that list changes which keys are checked.
    for (const auto& k : {junk.at(1), junk.at(2), junk.at(3), junk.at(5)})
        EXPECT_EQ(settings->value(k.first), k.second) << k.first;
}

// Every way of ending, many times over: module widgets are handed back, the kept one
// survives, the one made on request is deleted by its module (LSan checks the rest).
TEST_F(SettingsDlgTest, RepeatedOpeningsEndedEveryWayHandBackTheModuleWidgets)
{
    registerBoth();
    for (int i = 0; i < 100; ++i) {
        YTSettingsDlg dlg(window.get());
        dlg.show();
        // Row and ending both follow from i: OK and Escape are pressed on row 4, Cancel and close
        // on row 5. For i = 6 that is row 4 and Escape. Each ending runs 25 times.
        dlg.sectionList()->setCurrentRow(4 + i % 2);
        switch (i % 4) {
        case 0:
            pressOk(dlg);
            break;
        case 1:
            dlg.findChild<QPushButton*>(QStringLiteral("buttonCancel"))->click();
            break;
        case 2: {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(&dlg, &escape);
            break;
        }
        default:
            dlg.close();
            break;
        }
        ASSERT_FALSE(dlg.isVisible()) << i;
        ASSERT_TRUE(kept.edit);
        ASSERT_EQ(kept.edit->parent(), nullptr);
        ASSERT_FALSE(made.edit);
    }
    // One close per opening, whichever way the dialog ended.
    EXPECT_EQ(kept.closes, 100);
    EXPECT_EQ(made.closes, 100);
}

}  // namespace
