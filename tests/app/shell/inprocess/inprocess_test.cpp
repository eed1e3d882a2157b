// The program's whole life in one process, as main runs it, while a simulated Kova hub on a
// pseudo-terminal streams into a live actor: start-up, capture, the close question, and
// the ordered shut-down with the solver library released after everything that uses it.
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/ytsettings.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/support/capturerun/capturerun.h"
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

using capturerun::pumpUntil;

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
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());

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
        capturerun::Options options;
        options.beforeDevices = [&ports] { zucore::comm::EquipmentsManager::instance()->setPortSource(&ports); };
        capturerun::Program program(options);
        QString why;
        ASSERT_TRUE(program.start(&why)) << why.toStdString();
        MainWindow* window = program.window();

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
        program.shutDown();
    }
    // The device manager outlives the test; the port source does not.
    zucore::comm::EquipmentsManager::instance()->setPortSource(nullptr);
    link.stop();

    const QStringList steps = sandbox.traceSteps();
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
