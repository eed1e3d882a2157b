/*
 * Runs the whole program once around the test run, so that the tests share one application, one
 * window and one work directory through the importtest accessors. main redirects the home first,
 * then writes the settings and the profiles, and after that starts the program, its window and its
 * devices. While the tests run, they may register the process id of an import they leave behind.
 * main shuts the program down afterwards and looks at the registered processes, one after the
 * shut-down and the other after the window and members are released. A failed check replaces the
 * result of the tests as the exit code.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/recording/guidewidget.h"
#include "app/recording/sdcardmodule.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/shell/ytsettings.h"
#include "common/folders/ytfoldermanager.h"
#include "platform/volumes/volumesource.h"
#include "tests/app/recording/sdcardimport/importenv.h"
#include "tests/support/home/redirecthome.h"
#include "tests/support/isolate/ownnetwork.h"
#include "zusdk/bodydimension.h"
#include "zusdk/zuapplication.h"

namespace importtest {
namespace {
VexoApplication* g_app = nullptr;
MainWindow* g_window = nullptr;
platform::ScriptedVolumeSource g_volumes;
QString g_root;
QString g_work;
// Zero means that no test registered a process, and main then skips the check.
qint64 g_closedPid = 0;
QString g_closedLog;
qint64 g_endedPid = 0;

// A process that is gone or only waits to be reaped.
bool running(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name stands in parentheses and may itself hold a blank or a ')', so the state
    // letter is found from the last one. In "42 (sdpeer) Z 1" the ')' is at index 10 and the
    // letter at index 12.
    const int close = line.lastIndexOf(')');
    return close > 0 && line.size() > close + 2 && line[close + 2] != 'Z';
}

void writeProfile(const QString& folder, const QString& file, const QString& name, double head)
{
    BodySegmentLengths l;
    l.head = head;
    QFile f(QDir(folder).filePath(file));
    if (f.open(QIODevice::WriteOnly))
        f.write(BodyDimension::serialize(name, l));
}
}  // namespace

VexoApplication* app()
{
    return g_app;
}
MainWindow* window()
{
    return g_window;
}
platform::ScriptedVolumeSource* volumes()
{
    return &g_volumes;
}
QString root()
{
    return g_root;
}
QString workDirectory()
{
    return g_work;
}

// Searches the modules on each call; null while there is no ZUApplication or no SDCardModule among
// its modules.
GuideWidget* guide()
{
    ZUApplication* z = ZUApplication::instance();
    for (IModule* m : z ? z->modules() : QList<IModule*>())
        if (auto* s = dynamic_cast<SDCardModule*>(m))
            return s->guideWidget();
    return nullptr;
}

QStringList profileNames()
{
    QStringList names;
    ZUApplication* z = ZUApplication::instance();
    if (z && z->bodyDimensionManager())
        for (BodyDimension* b : z->bodyDimensionManager()->bodyDimensions())
            names << b->name();
    return names;
}

// Only stores the values; main evaluates them after app->shutdown(). A second call replaces the
// first.
void expectClosedAtShutdown(qint64 pid, const QString& log)
{
    g_closedPid = pid;
    g_closedLog = log;
}

bool importLeftForShutdown()
{
    return g_closedPid != 0;
}

void expectEndedAtExit(qint64 pid)
{
    g_endedPid = pid;
}

}  // namespace importtest

int main(int argc, char** argv)
{
    // A help or a listing runs no test: it gets no home, and makes nothing.
    if (vstest::listingOnly(argc, argv)) {
        ::testing::InitGoogleMock(&argc, argv);
        return RUN_ALL_TESTS();
    }
    QTemporaryDir rootDir;
    if (!rootDir.isValid())
        return 2;
    const QString r = rootDir.path();
    vstest::redirectHome(r);
    // A platform chosen by the caller is kept, so the tests can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    importtest::g_root = r;
    ::testing::InitGoogleMock(&argc, argv);
    // Without a host address the run ends before the program is built, and app() and window() stay
    // null.
    const std::string host = ownnet::hostAddressOrSkipAll();
    if (host.empty())
        return RUN_ALL_TESTS();

    // A folder of its own as the current folder: an import must leave nothing there.
    QDir(r).mkpath(QStringLiteral("cwd"));
    QDir::setCurrent(QDir(r).filePath(QStringLiteral("cwd")));
    GuideWidget::setChildProgram(QStringLiteral("sdpeer"));
    GuideWidget::setVolumeSource(&importtest::g_volumes);

    static VexoApplication* app = new VexoApplication(argc, argv);
    importtest::g_app = app;
    {
        YTSettings s;
        s.setValue(SettingsKey::EnableWelcomeShow, false);
        s.setValue(SettingsKey::EnableWizardShow, false);
        // Port 0 lets the system pick a free port. The socket closes with this block, so the port
        // is free again before the devices start.
        QUdpSocket probe;
        probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
        s.setValue(SettingsKey::SorbelHostAddress, QString::fromStdString(host));
        s.setValue(SettingsKey::SorbelHostPort, probe.localPort());
        s.sync();
    }
    // Three profiles: a short name, one of 30 bytes of UTF-8 and one of 50 characters.
    QCoreApplication::setOrganizationName(QStringLiteral("Tavrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Vexo Sorbel"));
    const QString bodies =
        YTFolderManager::makeFolderPath(YTFolderManager::userAppDataFolder(), {QStringLiteral("Bodies")});
    importtest::writeProfile(bodies, QStringLiteral("a.xml"), QStringLiteral("Male170"), 15.94);
    // 26 characters, four of them two bytes long in UTF-8, make the 30 bytes.
    importtest::writeProfile(bodies, QStringLiteral("b.xml"), QStringLiteral("Größe Ärztin Länge 1820 cm"), 16.5);
    importtest::writeProfile(bodies, QStringLiteral("c.xml"), QString(50, QLatin1Char('L')), 17.25);
    if (!app->init())
        return 3;
    auto* window = new MainWindow;
    importtest::g_window = window;
    app->initMainWindow(window);
    window->show();
    if (!app->startDevices())
        return 4;
    // A work directory of 200 bytes with letters outside ASCII.
    QString work = QDir(r).filePath(QStringLiteral("Arbeitsverzeichnis-Übungen/Tänzerin-"));
    // The padding is counted in bytes, not characters: a path of 59 bytes gets 141 letters. One
    // that is already too long still gets one.
    work += QString(qMax(1, 200 - work.toUtf8().size()), QLatin1Char('x'));
    QDir().mkpath(work);
    importtest::g_work = work;
    if (app->recentRecorder())
        app->recentRecorder()->openWorkDirectory(work);

    int rc = RUN_ALL_TESTS();
    app->shutdown();
    if (importtest::g_closedPid) {
        // A process that is gone is not enough, as it may have been killed: the log must hold both
        // lines in sequence. An unreadable log counts as empty and fails.
        QFile log(importtest::g_closedLog);
        const QByteArray text = log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
        if (importtest::running(importtest::g_closedPid) || !text.contains("CLOSE\nEXIT\n")) {
            fprintf(stderr, "the import program did not end on CLOSE at shut-down:\n%s\n", text.constData());
            rc = 5;
        }
    }
    delete window;
    app->releaseMembers();
    if (importtest::g_endedPid && importtest::running(importtest::g_endedPid)) {
        fprintf(stderr, "the import program %lld still runs after exit\n", importtest::g_endedPid);
        rc = 6;
    }
    return rc;
}
