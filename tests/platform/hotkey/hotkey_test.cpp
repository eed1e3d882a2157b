// The global hot key's scripted backend and, without an X11 display, its application-wide
// shortcut.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "platform/hotkey/globalhotkey.h"

namespace {

using platform::GlobalHotKey;
using platform::ScriptedHotKeys;

// Puts GlobalHotKey on its scripted backend for the life of a test's scope, and switches it back
// even when a failed ASSERT returns early. The first two tests hold one, register key sequences,
// fire them through ScriptedHotKeys::press and check its result, in the first against the
// activated signals too. The last test goes without it and sends key events to a window instead.
struct ScriptedScope {
    ScriptedScope() { GlobalHotKey::useScriptedBackend(true); }
    ~ScriptedScope() { GlobalHotKey::useScriptedBackend(false); }
};

TEST(GlobalHotKey, ScriptedPressesReachOnlyTheKeysRegisteredNow)
{
    // Declared before the keys so that it is destroyed after them, while the scripted backend is
    // still on.
    ScriptedScope scripted;
    GlobalHotKey b, enter;
    ASSERT_EQ(b.kind(), GlobalHotKey::Scripted);
    QSignalSpy bSpy(&b, &GlobalHotKey::activated);
    QSignalSpy enterSpy(&enter, &GlobalHotKey::activated);
    EXPECT_TRUE(b.setShortcut(QKeySequence(Qt::Key_B)));
    EXPECT_TRUE(enter.setShortcut(QKeySequence(Qt::Key_Return)));
    EXPECT_TRUE(b.isRegistered());
    EXPECT_EQ(b.shortcut(), QKeySequence(Qt::Key_B));

    EXPECT_EQ(ScriptedHotKeys::press(QKeySequence(Qt::Key_B)), 1);
    EXPECT_EQ(bSpy.count(), 1);
    EXPECT_EQ(enterSpy.count(), 0);

    // A new key replaces the old; an empty one unregisters.
    EXPECT_TRUE(b.setShortcut(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_B)));
    EXPECT_EQ(ScriptedHotKeys::press(QKeySequence(Qt::Key_B)), 0);
    EXPECT_EQ(ScriptedHotKeys::press(QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_B)), 1);
    EXPECT_TRUE(enter.setShortcut(QKeySequence()));
    EXPECT_FALSE(enter.isRegistered());
    EXPECT_TRUE(enter.shortcut().isEmpty());
    EXPECT_EQ(ScriptedHotKeys::press(QKeySequence(Qt::Key_Return)), 0);
    // The plain B press and the Ctrl+Shift+B press make two; the B press after the replacement
    // returned 0 and added nothing.
    EXPECT_EQ(bSpy.count(), 2);
    EXPECT_EQ(enterSpy.count(), 0);
}

TEST(GlobalHotKey, ADestroyedKeyIsUnregistered)
{
    ScriptedScope scripted;
    {
        GlobalHotKey up;
        ASSERT_TRUE(up.setShortcut(QKeySequence(Qt::Key_Up)));
        EXPECT_EQ(ScriptedHotKeys::registeredCount(QKeySequence(Qt::Key_Up)), 1);
    }
    // The scripted backend is still on here, so the drop from 1 to 0 comes from the key's
    // destruction alone.
    EXPECT_EQ(ScriptedHotKeys::registeredCount(QKeySequence(Qt::Key_Up)), 0);
    EXPECT_EQ(ScriptedHotKeys::press(QKeySequence(Qt::Key_Up)), 0);
}

TEST(GlobalHotKey, WithoutX11AnApplicationShortcutStandsIn)
{
    ASSERT_NE(QGuiApplication::platformName(), "xcb");
    GlobalHotKey key;
    EXPECT_EQ(key.kind(), GlobalHotKey::ApplicationShortcut);
    QSignalSpy spy(&key, &GlobalHotKey::activated);
    ASSERT_TRUE(key.setShortcut(QKeySequence(Qt::Key_B)));

    QWidget window;
    window.show();
    window.activateWindow();
    // An application shortcut needs an active window, and activation is asynchronous, so wait up
    // to 5000 ms before clicking.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    QTest::keyClick(&window, Qt::Key_B);
    EXPECT_EQ(spy.count(), 1);

    key.setShortcut(QKeySequence());
    QTest::keyClick(&window, Qt::Key_B);
    EXPECT_EQ(spy.count(), 1);
}

}  // namespace
