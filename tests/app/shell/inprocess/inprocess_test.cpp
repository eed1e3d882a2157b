// The program's whole life in one process, as main runs it, while a simulated Kova hub on a
// pseudo-terminal streams into a live actor: start-up, capture, the close question, and
// the ordered shut-down with the solver library released after everything that uses it, and
// a termination signal while a box is open and a take records.
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/workspace/ytmotioncaptureform.h"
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

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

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
        CAPTURERUN_REQUIRE_NETWORK();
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

// SIGTERM while a box is open and a take is recording: the box takes its safe answer, the
// close asks nothing, the take is saved and the program shuts down in order.
TEST(InProcess, SignalWhileABoxIsOpenEndsTheProgramAndKeepsTheTake)
{
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    hubsim::Hub hub(devicekit::kovaHub("1.0.2.0", "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129"));
    hubsim::PtyLink link(hub);
    ASSERT_TRUE(link.open());
    link.start();
    platform::ScriptedPortSource ports;
    platform::PortInfo port;
    port.name = QStringLiteral("ttyUSB0");
    port.path = QString::fromStdString(link.slavePath());
    ports.add(port);

    const QString take = sandbox.folder("takes") + "/Signal.raw";
    {
        capturerun::Options options;
        options.beforeDevices = [&ports] { zucore::comm::EquipmentsManager::instance()->setPortSource(&ports); };
        capturerun::Program program(options);
        QString why;
        CAPTURERUN_REQUIRE_NETWORK();
        ASSERT_TRUE(program.start(&why)) << why.toStdString();
        program.app()->installSignalHandlers();
        MainWindow* window = program.window();

        zucore::comm::KovaHelper* kova = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (kova = firstKovaHelper()) != nullptr; }));
        ASSERT_TRUE(kova->startCapture(0));
        ASSERT_TRUE(pumpUntil([] { return zucore::solver::ActorsManager::instance().actorCount() == 1; }));
        YTMotionCaptureForm* form = window->captureForm();
        {
            PromptResponder prompts;
            prompts.expectMessage(
                "Some parameters will be locked during recording, are you ready to record?", QMessageBox::Yes);
            ASSERT_TRUE(form->BeginRecord(take));
        }
        capturerun::pumpFor(500);

        // the signal comes while a question is up
        bool signalled = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!signalled && QApplication::activeModalWidget()) {
                signalled = true;
                ::kill(::getpid(), SIGTERM);
            }
        });
        poll.start(20);
        const int answer = program.app()->guiManager()->messageBox("Go on?", 1);
        EXPECT_TRUE(signalled);
        EXPECT_EQ(answer, QMessageBox::No);
        EXPECT_TRUE(pumpUntil([&] { return window->isClosed(); }));
        EXPECT_FALSE(form->isRecording());
        program.shutDown();
    }
    Prompts::setEnding(false);
    zucore::comm::EquipmentsManager::instance()->setPortSource(nullptr);
    link.stop();

    EXPECT_GT(QFileInfo(take).size(), 0);
    const QStringList steps = sandbox.traceSteps();
    int last = -1;
    for (const QString& step :
        {QString("signal close"), QString("close accepted"), QString("shutdown members released")}) {
        const int at = steps.indexOf(step);
        EXPECT_GT(at, last) << step.toStdString() << "\n" << steps.join('\n').toStdString();
        last = qMax(last, at);
    }
}

}  // namespace
