// The shutter's "No data can record." box under X11: while it is open the record keys are
// grabbed system-wide (another client cannot take B), a B injected through XTEST closes
// it, the grab ends with it, and the next B opens it again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "tests/app/workspace/support/sceneenv.h"

namespace {

QApplication* shutterApp()
{
    static int argc = 1;
    static char name[] = "workspace_shutter_x11_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);  // kept to the end of the process
    return app;
}

// Another X client, speaking the protocol directly.
struct SecondClient {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    ~SecondClient() { xcb_disconnect(c); }
    xcb_keycode_t keycodeOfB()
    {
        xcb_key_symbols_t* s = xcb_key_symbols_alloc(c);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(s, 'b');
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        xcb_key_symbols_free(s);
        return code;
    }
    int grab(xcb_keycode_t code)
    {
        xcb_generic_error_t* e =
            xcb_request_check(c, xcb_grab_key_checked(c, 1, root, 0, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        const int rc = e ? e->error_code : 0;
        free(e);
        if (rc == 0) {
            xcb_ungrab_key(c, code, root, 0);
            xcb_flush(c);
        }
        return rc;
    }
};

TEST(ShutterKeysX11, BClosesTheNoDataBoxAndTheGrabEndsWithIt)
{
    shutterApp();
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X11 display";
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    if (xdotool.isEmpty()) GTEST_SKIP() << "needs xdotool";
    workspacetest::startSolverServicesOnce();
    workspacetest::emptyActorList();

    QTemporaryDir dir;
    QSettings store(dir.path() + "/settings.ini", QSettings::IniFormat);
    YTGuiManager gui;
    ShellContext ctx;
    ctx.settings = &store;
    ctx.guiManager = &gui;
    ShellContextScope scope(ctx);

    YTMotionCaptureForm form;
    form.show();
    form.shutterAction()->setChecked(true);
    SecondClient other;
    ASSERT_EQ(xcb_connection_has_error(other.c), 0);
    const xcb_keycode_t b = other.keycodeOfB();
    ASSERT_NE(b, 0);

    int boxesSeen = 0;
    int grabWhileOpen = -1;
    bool pressed = false;
    QTimer watch;
    int ticks = 0;
    bool closedByTheBound = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (++ticks > 1200 && box) {  // a minute: a hang becomes a failure
            closedByTheBound = true;
            box->reject();
        }
        if (!box || pressed) return;
        if (!box->isVisible() || box->text() != "No data can record.") return;
        ++boxesSeen;
        grabWhileOpen = other.grab(b);
        pressed = QProcess::execute(xdotool, {QStringLiteral("key"), QStringLiteral("b")}) == 0;
    });
    watch.start(50);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        pressed = false;
        grabWhileOpen = -1;
        ticks = 0;
        closedByTheBound = false;
        emit form.shutterShortcut(1)->activated();  // returns when the box has closed
        EXPECT_TRUE(pressed);
        EXPECT_FALSE(closedByTheBound) << "the key closed the box";
        EXPECT_EQ(grabWhileOpen, XCB_ACCESS);
        EXPECT_EQ(other.grab(b), 0);
        EXPECT_EQ(boxesSeen, round + 1);
    }
}

}  // namespace
