// The X11 grab under Xvfb: another client cannot take the key while it is held, a key
// injected through XTEST (xdotool) reaches the program, and releasing the key frees it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

#include "platform/hotkey/globalhotkey.h"

namespace {

using platform::GlobalHotKey;

// A second X client, written against the protocol directly.
struct OtherClient {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ~OtherClient() { xcb_disconnect(c); }

    xcb_keycode_t keycodeOf(uint32_t sym)
    {
        xcb_key_symbols_t* s = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(s, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        xcb_key_symbols_free(s);
        return code;
    }
    // 0 when the grab succeeded, else the X error code (10: BadAccess).
    int grab(xcb_keycode_t code)
    {
        xcb_generic_error_t* e =
            xcb_request_check(c, xcb_grab_key_checked(c, 1, root, 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int rc = e ? e->error_code : 0;
        free(e);
        return rc;
    }
    // Returns once the server has done it: a request on the program's own connection could
    // otherwise reach the server first.
    void ungrab(xcb_keycode_t code) { free(xcb_request_check(c, xcb_ungrab_key_checked(c, code, root, 0))); }
};

bool xdotoolKey(const char* key)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (tool.isEmpty()) return false;
    return QProcess::execute(tool, {QStringLiteral("key"), QString::fromLatin1(key)}) == 0;
}

QApplication* hotKeyApp()
{
    static int argc = 1;
    static char name[] = "hotkey_x11_test";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process, like every platform's screen.
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

TEST(GlobalHotKeyX11, TheGrabHoldsTheKeyAgainstOtherClients)
{
    hotKeyApp();
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X11 display";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
    OtherClient other;
    ASSERT_EQ(xcb_connection_has_error(other.c), 0);
    const xcb_keycode_t b = other.keycodeOf('b');
    ASSERT_NE(b, 0);

    GlobalHotKey key;
    ASSERT_EQ(key.kind(), GlobalHotKey::X11Grab);
    QSignalSpy spy(&key, &GlobalHotKey::activated);
    ASSERT_TRUE(key.setShortcut(QKeySequence(Qt::Key_B)));
    EXPECT_EQ(other.grab(b), XCB_ACCESS);

    ASSERT_TRUE(xdotoolKey("b"));
    EXPECT_TRUE(spy.wait(5000) || spy.count() > 0);
    EXPECT_EQ(spy.count(), 1);

    // NumLock on: the same key still arrives.
    ASSERT_TRUE(xdotoolKey("Num_Lock"));
    ASSERT_TRUE(xdotoolKey("b"));
    EXPECT_TRUE(spy.wait(5000) || spy.count() > 1);
    ASSERT_TRUE(xdotoolKey("Num_Lock"));

    key.setShortcut(QKeySequence());
    EXPECT_EQ(other.grab(b), 0);
    other.ungrab(b);

    // The same client taking a key another client holds fails and leaves nothing held.
    ASSERT_EQ(other.grab(b), 0);
    EXPECT_FALSE(key.setShortcut(QKeySequence(Qt::Key_B)));
    EXPECT_FALSE(key.isRegistered());
    other.ungrab(b);
    EXPECT_TRUE(key.setShortcut(QKeySequence(Qt::Key_B)));
}

}  // namespace
