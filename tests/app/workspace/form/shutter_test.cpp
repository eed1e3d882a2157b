// The shutter mode's keys and the calibration guard.
#include "platform/hotkey/globalhotkey.h"
#include "tests/app/workspace/form/form_fixture.h"

#include <QShortcut>

namespace {

using namespace formtest;

// Switching the mode off must leave no shortcut or hot key behind, since a leftover from the first
// switch-on would answer a press a second time.
TEST_F(FormTest, ShutterOnOffOnLeavesOneConnectionPerKey)
{
    form->shutterAction()->setChecked(true);
    form->shutterAction()->setChecked(false);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(form->shutterShortcut(i), nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(form->shutterHotKey(i), nullptr);
    form->shutterAction()->setChecked(true);
    const QList<QKeySequence> keys = {QKeySequence(Qt::Key_Enter), QKeySequence(Qt::Key_B), QKeySequence(Qt::Key_Tab),
                                      QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_B)};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(form->shutterShortcut(i), nullptr);
        EXPECT_EQ(form->shutterShortcut(i)->key(), keys[i]);
        // No actor: exactly one box per press.
        responder.expectMessage("No data can record.", QMessageBox::Ok);
        emit form->shutterShortcut(i)->activated();
        responder.verify();
        EXPECT_FALSE(form->shutterHotKey(i)->isRegistered());
    }
}

TEST_F(FormTest, TheNoDataBoxArmsTheGlobalKeysOnlyWhileItIsOpen)
{
    // The switch-on has to fall between these two backend calls, because the counts below are read
    // from ScriptedHotKeys.
    platform::GlobalHotKey::useScriptedBackend(true);
    form->shutterAction()->setChecked(true);
    platform::GlobalHotKey::useScriptedBackend(false);
    int registeredWhileOpen = -1;
    // Probe stands in front of the responder: it counts the registrations at the moment the box is
    // asked for, then passes the request on so that the expected message is still answered.
    struct Probe : PromptHandler {
        int* out;
        PromptHandler* next;
        PromptAnswer answer(const PromptRequest& r) override
        {
            *out = platform::ScriptedHotKeys::registeredCount(QKeySequence(Qt::Key_B));
            return next->answer(r);
        }
    };
    responder.expectMessage("No data can record.", QMessageBox::Ok);
    Probe probe;
    probe.out = &registeredWhileOpen;
    probe.next = &responder;
    // setHandler returns the handler it replaces, which is put back right after the press because
    // probe is a local object.
    PromptHandler* previous = Prompts::setHandler(&probe);
    emit form->shutterShortcut(1)->activated();
    Prompts::setHandler(previous);
    EXPECT_EQ(registeredWhileOpen, 1);
    EXPECT_EQ(platform::ScriptedHotKeys::registeredCount(QKeySequence(Qt::Key_B)), 0);
}

TEST_F(FormTest, UpTwiceStartsOneCalibration)
{
    form->shutterAction()->setChecked(true);
    int runs = 0;
    shellContext().calibrateAllActors = [&] {
        ++runs;
        EXPECT_NE(form->calibrationGuard(), 0);
        // Without the guard this nested press would run the callback again and again. With it,
        // runs stays 1, the guard is back to 0 afterwards, and the next separate press brings runs
        // to 2.
        emit form->shutterShortcut(4)->activated();  // Up again, inside the calibration
    };
    emit form->shutterShortcut(4)->activated();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(form->calibrationGuard(), 0);
    emit form->shutterShortcut(4)->activated();
    EXPECT_EQ(runs, 2);
}

}  // namespace
