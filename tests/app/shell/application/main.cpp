/*
 * Runs the tests against one application object and one main window, which they reach through the
 * accessors of apptest. The settings are written before init(), and the start-up status text is
 * kept before the first test can change it. A listing, or a host without a usable address, goes to
 * gtest without making either object, and the accessors then return null. Exit codes 2, 3 and 4
 * stand for a failed temporary folder, init() and device start; otherwise gtest's result is
 * returned.
 */
#include "tests/support/home/redirecthome.h"
#include "tests/support/isolate/ownnetwork.h"
#include "tests/app/shell/application/app_test_env.h"

#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/ytsettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>

namespace apptest {
namespace {
VexoApplication* g_app = nullptr;
MainWindow* g_window = nullptr;
QString g_root;
QString g_statusAtStart;
}  // namespace
VexoApplication* app() { return g_app; }
MainWindow* window() { return g_window; }
QString root() { return g_root; }
QString statusAtStart()
{
    return g_statusAtStart;
}
}  // namespace apptest

int main(int argc, char** argv)
{
    // A help or a listing runs no test: it gets no home, and makes nothing.
    if (vstest::listingOnly(argc, argv)) {
        ::testing::InitGoogleMock(&argc, argv);
        return RUN_ALL_TESTS();
    }
    QTemporaryDir root;
    if (!root.isValid()) return 2;
    const QString r = root.path();
    vstest::redirectHome(r);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    apptest::g_root = r;

    // Takes the test options off the command line before the program reads it.
    ::testing::InitGoogleMock(&argc, argv);
    const std::string host = ownnet::hostAddressOrSkipAll();
    if (host.empty())
        return RUN_ALL_TESTS();

    static VexoApplication* app = new VexoApplication(argc, argv);
    apptest::g_app = app;
    {
        YTSettings s;
        s.setValue(SettingsKey::EnableWelcomeShow, false);
        s.setValue(SettingsKey::EnableWizardShow, false);
        QUdpSocket probe;
        // Port 0 lets the system choose a free port. The probe holds it until this block ends, so
        // it is released again before init() runs.
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        s.setValue(SettingsKey::SorbelHostAddress, QString::fromStdString(host));
        s.setValue(SettingsKey::SorbelHostPort, probe.localPort());
        // the data server on free ports of its own, beside other programs of the suite
        for (const char* key : {"Modules/dataservermodule/cmdport", "Modules/dataservermodule/dataport"}) {
            QTcpServer free;
            free.listen(QHostAddress(QHostAddress::LocalHost), 0);
            s.setValue(QString::fromLatin1(key), free.serverPort());
        }
        s.sync();
    }
    if (!app->init()) return 3;
    auto* window = new MainWindow;
    apptest::g_window = window;
    app->initMainWindow(window);
    window->show();
    if (!app->startDevices()) return 4;
    apptest::g_statusAtStart = window->statusBarWidget()->currentText();
    const int rc = RUN_ALL_TESTS();
    // The window is deleted between the two steps: after the shutdown, while the application's
    // members still exist.
    app->shutdown();
    delete window;
    app->releaseMembers();
    return rc;
}
