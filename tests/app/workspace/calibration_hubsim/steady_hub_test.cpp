// The steady-pose check against a simulated Kova hub on a pseudo-terminal: the real device
// facade, command helper and solver behind the dialog. A first check fails (two sensors the
// hub fails, or a performer who walks); Retry passes, the run saves, and the facade's
// observer is back. The cases share the process's solver; each leaves it with no actor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <thread>

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/workspace/calibration/calibratingdlg.h"
#include "app/workspace/calibration/gposemodelview.h"
#include "app/workspace/calibration/systemcalibrationservices.h"
#include "common/bonenames/bonenames.h"
#include "tests/app/workspace/calibration/scriptedservices.h"
#include "tests/support/devices/devicekit.h"
#include "tests/zucore/solver/solver_services.h"
#include "tools/hubsim/ptylink.h"
#include "tools/performer/performer.h"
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

// A run of the Steady pose alone on a fresh hub: the first check fails (the hub's first
// correction round fails `devicesFailing`, or the performer holds `firstStance`); Retry with
// the performer standing still passes, the run saves and the device's observer is back. The
// bone nodes (bone + 1) the result page showed.
QList<int> steadyRunFailingOnce(const std::vector<int>& devicesFailing, hubsim::PerformerPose firstStance)
{
    calibtest::ensureApp();
    static QTemporaryDir data;
    solvertest::SolverServices::startUp(data.path().toStdString());
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();

    // A performer standing still in the steady stance.
    performer::Config pc;
    pc.hz = 120;
    pc.seed = 5;
    auto perf = std::make_shared<performer::Performer>(pc);
    perf->add({performer::Phase::Hold, 1.0, 4, 0});
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129");
    cfg.performer = perf;
    hubsim::Hub hub(cfg);
    EXPECT_TRUE(hub.setPose(hubsim::PerformerPose::Steady));
    hubsim::PtyLink link(hub);
    EXPECT_TRUE(link.open());
    link.start();
    zucore::comm::EquipmentInfo info;
    info.family = 1;
    info.portName = "pts";
    info.devicePath = link.slavePath();
    auto device = std::make_unique<zucore::comm::SerialportEquipment>(info);
    EXPECT_TRUE(device->initialize());
    zucore::EquipmentExt ext;
    EXPECT_TRUE(ext.init(device.get()));
    ResultLog form;
    ext.setDelegate(&form);
    auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(device->helper());
    if (!kova) {
        ADD_FAILURE() << "no Kova helper";
        return {};
    }
    EXPECT_TRUE(kova->startCapture(0));
    EXPECT_TRUE(waitUntil([&] { return ActorsManager::instance().actorCount() == 1; }));
    Actor* actor = ActorsManager::instance().actorAt(0);

    ActorSolver& solver = ActorSolver::instance();
    // The hub's first correction round fails those sensors (none: every sensor passes); every
    // later round passes.
    std::vector<uint8_t> ids;
    for (int bone : devicesFailing)
        ids.push_back(solver.getSensorId(bone, actor));
    hub.queueCorrectionRound(ids);
    EXPECT_TRUE(hub.setPose(firstStance));

    HubServices services(&ext);
    // The count-down gives the performer time to stand still, as the user's does.
    services.timings.countdownMs = 300;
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
            // The performer stands still for the retry.
            hub.setPose(hubsim::PerformerPose::Steady);
            dlg.findChild<QPushButton*>("retryBtn")->click();
        });
        dlg.execForPoses({actor}, {SteadyPose});
        EXPECT_TRUE(script.done());
        EXPECT_EQ(dlg.phase(), Phase::Finished);
    }
    EXPECT_EQ(services.messages, QStringList{QString::fromStdString(actor->name()) + ": calibrated and saved."});
    EXPECT_EQ(services.saved, QList<Actor*>{actor});
    EXPECT_TRUE(solver.isCalibrated(actor));
    EXPECT_EQ(ext.delegate(), &form);
    EXPECT_EQ(hub.correctionRounds(), 2);
    EXPECT_EQ(hub.commandCounts().at("gyro-correct").received, 6u);
    EXPECT_EQ(hub.commandCounts().at("states").received, 2u);

    EXPECT_TRUE(kova->stopCapture());
    EXPECT_TRUE(waitUntil([&] { return ActorsManager::instance().actorCount() == 0; }));
    ext.detach();
    device->stopLink();
    device.reset();
    link.stop();
    return failedNodes;
}

// The hub fails the sensors on RightForeArm (bone 9) and LeftHand (bone 14) in its first
// correction round while the performer stands still.
TEST(SteadyCheckOnAHub, FailedSensorsShowThenRetryPasses)
{
    EXPECT_EQ(steadyRunFailingOnce({9, 14}, hubsim::PerformerPose::Steady), (QList<int>{10, 15}));
}

// The performer walks through the first check ("pose walk") while the hub finds nothing
// wrong: the solver's stance check fails the legs. Which of a leg's bones turn far enough
// inside the check depends on where the walk is when the check begins; both legs swing in
// every step, and nothing above the hips moves.
TEST(SteadyCheckOnAHub, AWalkingPerformerFailsTheCheckWithTheLegsThenRetryHeldStillPasses)
{
    const QList<int> nodes = steadyRunFailingOnce({}, hubsim::PerformerPose::Walk);
    QStringList named;
    for (int node : nodes)
        named << QString::fromLatin1(bonenames::boneName(node - 1));
    const QStringList rightLeg = {"RightUpLeg", "RightLeg", "RightFoot"};
    const QStringList leftLeg = {"LeftUpLeg", "LeftLeg", "LeftFoot"};
    auto anyOf = [&](const QStringList& leg) {
        for (const QString& b : leg)
            if (named.contains(b))
                return true;
        return false;
    };
    const QString shown = named.join(QLatin1Char(' '));
    EXPECT_TRUE(anyOf(rightLeg)) << shown.toStdString();
    EXPECT_TRUE(anyOf(leftLeg)) << shown.toStdString();
    for (const QString& b : named)
        EXPECT_TRUE(rightLeg.contains(b) || leftLeg.contains(b)) << b.toStdString() << " is no leg bone";
}

}  // namespace
