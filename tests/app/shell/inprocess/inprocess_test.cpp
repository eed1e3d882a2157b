// The program's whole life in one process, as main runs it, while a simulated Kova hub on a
// pseudo-terminal streams into a live actor: start-up, capture, the close question, and
// the ordered shut-down with the solver library released after everything that uses it.
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/ytsettings.h"
#include "external/kvlib/include/kvlib_test.h"
#include "platform/ports/portsource.h"
#include "tests/support/devices/devicekit.h"
#include "tests/support/prompts/promptresponder.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/solver/actorsmanager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

int g_argc = 1;
char g_name[] = "VexoSorbel";
char* g_argv[] = {g_name, nullptr};

template <class F>
bool pumpUntil(F done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

QStringList traceTexts(const QString& path)
{
    QStringList out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.count(' ') >= 2) out.append(QString::fromUtf8(line).section(QLatin1Char(' '), 2));
    return out;
}

zucore::comm::KovaHelper* firstKovaHelper()
{
    std::vector<zucore::EquipmentExt*> devices;
    zucore::EquipmentsManagerExt::instance()->equipments(devices);
    for (zucore::EquipmentExt* d : devices)
        if (d && d->equipment())
            if (auto* k = dynamic_cast<zucore::comm::KovaHelper*>(d->equipment()->helper())) return k;
    return nullptr;
}

TEST(InProcess, StartsCapturesAndShutsDownInOrderWhileAHubStreams)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString r = root.path();
    for (const char* sub : {"home", "config", "data", "cache", "runtime", "tmp"}) QDir(r).mkpath(QString::fromLatin1(sub));
    qputenv("HOME", (r + "/home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (r + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (r + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (r + "/cache").toUtf8());
    qputenv("XDG_RUNTIME_DIR", (r + "/runtime").toUtf8());
    qputenv("TMPDIR", (r + "/tmp").toUtf8());
    const QString trace = r + "/trace.txt";
    qputenv("VEXO_TRACE_FILE", trace.toUtf8());
    QFile::setPermissions(r + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, r + "/config");

    // A full body on the Kova map's ids, so the start needs no mode or sensor-map question.
    hubsim::Hub hub(devicekit::kovaHub("1.0.2.0", "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129"));
    hubsim::PtyLink link(hub);
    ASSERT_TRUE(link.open());
    link.start();
    platform::ScriptedPortSource ports;
    platform::PortInfo port;
    port.name = QStringLiteral("ttyUSB0");
    port.path = QString::fromStdString(link.slavePath());
    ports.add(port);

    {
        // One application object per process, kept to the end as main keeps it.
        static VexoApplication* program = new VexoApplication(g_argc, g_argv);
        VexoApplication& app = *program;
        {
            YTSettings s;
            s.setValue(SettingsKey::EnableWelcomeShow, false);
            s.setValue(SettingsKey::EnableWizardShow, false);
            QUdpSocket probe;
            ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
            s.setValue(SettingsKey::SorbelHostPort, probe.localPort());
            s.sync();
        }
        ASSERT_TRUE(app.init());
        auto* window = new MainWindow;
        ASSERT_TRUE(app.initMainWindow(window));
        window->show();
        zucore::comm::EquipmentsManager::instance()->setPortSource(&ports);
        ASSERT_TRUE(app.startDevices());

        // the hub is found on its port, and its capture feeds a live actor
        zucore::comm::KovaHelper* kova = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (kova = firstKovaHelper()) != nullptr; }));
        KVTestResetCounters();
        ASSERT_TRUE(kova->startCapture(0));
        ASSERT_TRUE(pumpUntil([] { return zucore::solver::ActorsManager::instance().actorCount() == 1; }));
        ASSERT_TRUE(pumpUntil([] {
            KVTestCounters c;
            KVTestGetCounters(&c);
            return c.framesAccepted >= 17 * 60;
        }));

        // closing with the device actor asks; Yes closes while the hub still streams
        PromptResponder prompts;
        prompts.expectMessage("There are devices connected, close anyway?", QMessageBox::Yes);
        window->close();
        prompts.verify();
        EXPECT_TRUE(window->isClosed());
        app.shutdown();
        delete window;
        app.releaseMembers();
    }
    link.stop();

    const QStringList steps = traceTexts(trace);
    const QStringList order = {"start init", "start solver", "start initMainWindow", "start startDevices",
                               "start started", "close accepted", "shutdown closeFile 0",
                               "shutdown modules released", "shutdown devices released", "shutdown closeFile 1",
                               "shutdown actors released", "shutdown output pipe released",
                               "shutdown play controller", "shutdown solver released", "shutdown members released"};
    int last = -1;
    for (const QString& step : order) {
        const int at = steps.indexOf(step);
        EXPECT_GT(at, last) << step.toStdString() << "\n" << steps.join('\n').toStdString();
        last = qMax(last, at);
    }
    KVTestCounters c;
    KVTestGetCounters(&c);
    EXPECT_EQ(c.lockViolations, 0u);
}

}  // namespace
