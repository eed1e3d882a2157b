// The steady-pose check against a simulated Kova hub on a pseudo-terminal: the real device
// facade, command helper and solver behind the dialog. A first check fails (two sensors the
// hub fails, or a performer who walks); Retry passes, the run saves, and the facade's
// observer is back. The cases share the process's solver; each leaves it with no actor.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/workspace/calibration/calibratingdlg.h"
#include "app/workspace/calibration/gposemodelview.h"
#include "common/bonenames/bonenames.h"
#include "tests/app/workspace/calibration/scriptedservices.h"
#include "tests/app/workspace/calibration_hubsim/hubdevice.h"
#include "tests/support/devices/devicekit.h"
#include "tests/zucore/solver/solver_services.h"
#include "tools/hubsim/hub.h"
#include "tools/performer/performer.h"
#include "zucore/equipmentext/equipmentext.h"

using namespace zucore::solver;
using Phase = CalibratingDlg::Phase;

namespace {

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
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", calibhub::fullBody());
    cfg.performer = perf;
    hubsim::Hub hub(cfg);
    EXPECT_TRUE(hub.setPose(hubsim::PerformerPose::Steady));
    ResultLog form;
    calibhub::PtyHubDevice hubDevice(hub);
    zucore::EquipmentExt& ext = hubDevice.ext;
    ext.setDelegate(&form);
    if (!hubDevice.startCapture())
        return {};
    Actor* actor = ActorsManager::instance().actorAt(0);

    ActorSolver& solver = ActorSolver::instance();
    // The hub's first correction round fails those sensors (none: every sensor passes); every
    // later round passes.
    std::vector<uint8_t> ids;
    for (int bone : devicesFailing)
        ids.push_back(solver.getSensorId(bone, actor));
    hub.queueCorrectionRound(ids);
    EXPECT_TRUE(hub.setPose(firstStance));

    calibhub::HubServices services(&ext);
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

    hubDevice.stopCapture();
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
