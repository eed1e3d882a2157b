// The steady-pose check against a simulated Kova hub on a pseudo-terminal: the real device
// facade, command helper and solver behind the dialog. The hub fails two sensors in the
// first correction round; Retry passes, the run saves, and the facade's observer is back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>
#include <thread>

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/workspace/calibration/calibratingdlg.h"
#include "app/workspace/calibration/gposemodelview.h"
#include "app/workspace/calibration/systemcalibrationservices.h"
#include "tests/app/workspace/calibration/scriptedservices.h"
#include "tests/support/devices/devicekit.h"
#include "tests/zucore/solver/solver_services.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/serialportequipment.h"
#include "zucore/equipmentext/equipmentext.h"

using namespace zucore::solver;
using Phase = CalibratingDlg::Phase;

namespace {

bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() >= timeoutMs) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The real services, with the shell's parts recorded: no boxes, no sounds, no files.
class HubServices : public SystemCalibrationServices
{
public:
    explicit HubServices(zucore::EquipmentExt* device) : device_(device) {}
    bool deviceExists(Device* d) override { return d == device_; }
    void messageBox(const QString& text, int) override { messages << text; }
    void playCue(CalibrationCue) override {}
    bool saveCalibrationData(Actor* a) override
    {
        saved << a;
        return true;
    }
    QStringList messages;
    QList<Actor*> saved;

private:
    zucore::EquipmentExt* device_;
};

struct ResultLog : zucore::EquipmentExt::IDelegate {
    QList<QPair<int, int>> seen;
    int onResult(zucore::comm::RequireResult* r, zucore::EquipmentExt*) override
    {
        seen << QPair<int, int>(r->RequireCode, r->ResultCode);
        return 0;
    }
};

TEST(SteadyCheckOnAHub, FailedSensorsShowThenRetryPasses)
{
    calibtest::ensureApp();
    static QTemporaryDir data;
    solvertest::SolverServices::startUp(data.path().toStdString());
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();

    hubsim::Hub hub(devicekit::kovaHub("1.0.2.0", "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129"));
    hubsim::PtyLink link(hub);
    ASSERT_TRUE(link.open());
    link.start();
    zucore::comm::EquipmentInfo info;
    info.family = 1;
    info.portName = "pts";
    info.devicePath = link.slavePath();
    auto device = std::make_unique<zucore::comm::SerialportEquipment>(info);
    ASSERT_TRUE(device->initialize());
    zucore::EquipmentExt ext;
    ASSERT_TRUE(ext.init(device.get()));
    ResultLog form;
    ext.setDelegate(&form);
    auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(device->helper());
    ASSERT_NE(kova, nullptr);
    ASSERT_TRUE(kova->startCapture(0));
    ASSERT_TRUE(waitUntil([&] { return ActorsManager::instance().actorCount() == 1; }));
    Actor* actor = ActorsManager::instance().actorAt(0);

    // Round 1 fails the sensors on RightForeArm (bone 9) and LeftHand (bone 14).
    ActorSolver& solver = ActorSolver::instance();
    hub.queueCorrectionRound({solver.getSensorId(9, actor), solver.getSensorId(14, actor)});

    HubServices services(&ext);
    services.timings.countdownMs = 1;
    services.timings.steadyTickMs = 1;
    services.timings.timeoutMs = 60000;
    QList<int> failedNodes;
    {
        CalibratingDlg dlg(services);
        calibtest::Script script;
        script.limitMs = 60000;
        script.when([&] { return dlg.phase() == Phase::ResultPage; }, [&] {
            for (BoneNode* n : dlg.resultView(actor)->boneNodes())
                if (n->isVisible()) failedNodes << n->boneId();
            EXPECT_EQ(ext.delegate(), &dlg);
            dlg.findChild<QPushButton*>("retryBtn")->click();
        });
        dlg.execForPoses({actor}, {SteadyPose});
        EXPECT_TRUE(script.done());
        EXPECT_EQ(dlg.phase(), Phase::Finished);
    }
    EXPECT_EQ(failedNodes, (QList<int>{10, 15}));
    EXPECT_EQ(services.messages, QStringList{QString::fromStdString(actor->name()) + ": calibrated and saved."});
    EXPECT_EQ(services.saved, QList<Actor*>{actor});
    EXPECT_TRUE(solver.isCalibrated(actor));
    EXPECT_EQ(ext.delegate(), &form);
    EXPECT_EQ(hub.correctionRounds(), 2);
    EXPECT_EQ(hub.commandCounts().at("gyro-correct").received, 6u);
    EXPECT_EQ(hub.commandCounts().at("states").received, 2u);

    ASSERT_TRUE(kova->stopCapture());
    ASSERT_TRUE(waitUntil([&] { return ActorsManager::instance().actorCount() == 0; }));
    ext.detach();
    device->stopLink();
    device.reset();
    link.stop();
}

}  // namespace
