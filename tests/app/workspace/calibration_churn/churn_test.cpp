// Hubs that go away during a calibration run, 50 times in each phase of the steady pose
// (count-down, the check's animation, waiting for the answers, the result page): the
// dialog goes on with the actor left, closes when that one goes too, hands the other
// device its observer back and saves nothing. Devices are the real helpers over the
// simulated hub in virtual time; the lost hub takes the device manager's road.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <memory>
#include <ostream>
#include <set>

#include "app/workspace/calibration/calibratingdlg.h"
#include "app/workspace/calibration/systemcalibrationservices.h"
#include "tests/app/workspace/calibration/scriptedservices.h"
#include "tests/support/devices/devicekit.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"

using namespace zucore::solver;
using Phase = CalibratingDlg::Phase;

namespace {

const char* kBody = "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129";

// The real services, with the shell's parts and the files recorded.
class ChurnServices : public SystemCalibrationServices
{
public:
    bool deviceExists(Device* d) override { return live.count(d) > 0; }
    void messageBox(const QString& text, int) override { messages << text; }
    void playCue(CalibrationCue) override {}
    bool saveCalibrationData(Actor* a) override
    {
        saved << a;
        return true;
    }
    void zeroOutPosition(Actor* a) override { zeroed << a; }
    std::set<Device*> live;
    QStringList messages;
    QList<Actor*> saved, zeroed;
};

// One device with its facade and its own observer, as the capture form keeps them.
struct Hub {
    explicit Hub(hubsim::Config cfg) : device(std::make_unique<devicekit::FakeLinkEquipment>(std::move(cfg))) {}
    bool connect()
    {
        if (!device->initialize() || !ext->init(device.get())) return false;
        ext->setDelegate(&form);
        return startActor();
    }
    bool startActor()
    {
        if (!device->kova()->startCapture(0)) return false;
        return devicekit::processUntil([&] { return !ext->actors().empty(); });
    }
    Actor* actor() const { return ext->actors().empty() ? nullptr : ext->actors().front(); }
    // Its motion now stops in the gate: the device's worker does nothing more.
    void holdWorker()
    {
        device->setAsyncDelegate(&gate);
        gate.arm();
        ASSERT_TRUE(gate.waitInside());
    }

    std::unique_ptr<devicekit::FakeLinkEquipment> device;
    std::unique_ptr<zucore::EquipmentExt> ext = std::make_unique<zucore::EquipmentExt>();
    calibtest::RecordingObserver form;
    devicekit::GateReceiver gate;
};

enum class Stage { Countdown, Calibrating, WaitingResults, ResultPage };

void PrintTo(Stage stage, std::ostream* os)
{
    static const char* const kStageNames[] = {"count-down", "calibrating", "waiting for the check", "result page"};
    *os << kStageNames[int(stage)];
}

class CalibrationChurn : public ::testing::TestWithParam<Stage>
{
public:
    static void SetUpTestSuite()
    {
        calibtest::ensureApp();
        static bool started = false;
        if (started) return;
        started = true;
        static QTemporaryDir data;
        solvertest::SolverServices::startUp(data.path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }
};

hubsim::Config quietBody()
{
    hubsim::Config c = devicekit::kovaHub("1.0.2.0", kBody);
    c.dataFrequency = 30;
    return c;
}

TEST_P(CalibrationChurn, AHubGoesAwayFiftyTimes)
{
    const Stage stage = GetParam();
    ChurnServices services;
    services.timings = calibtest::quickTimings();
    if (stage == Stage::Countdown) services.timings.countdownMs = 600000;
    if (stage == Stage::Calibrating) services.timings.steadyTickMs = 600000;

    Hub stay(quietBody());
    ASSERT_TRUE(stay.connect());
    services.live.insert(stay.ext.get());

    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        if (!stay.actor()) {
            ASSERT_TRUE(stay.startActor());
        }
        auto gone = std::make_unique<Hub>(quietBody());
        ASSERT_TRUE(gone->connect());
        services.live.insert(gone->ext.get());
        Actor* leaving = gone->actor();
        Actor* staying = stay.actor();
        ASSERT_TRUE(leaving && staying);
        // Calibrating and waiting: the leaving hub's worker never gets to its answer. In virtual
        // time the answer would otherwise come back at once, and with the other hub's answer it
        // ends the check before the script sees the calibrating phase.
        if (stage == Stage::Calibrating || stage == Stage::WaitingResults)
            gone->holdWorker();
        if (stage == Stage::ResultPage)
            gone->device->hub.queueCorrectionRound(
                {uint8_t(ActorSolver::instance().getSensorId(9, leaving))});

        const Phase wanted = stage == Stage::Countdown        ? Phase::Countdown
                             : stage == Stage::Calibrating    ? Phase::Calibrating
                             : stage == Stage::WaitingResults ? Phase::WaitingResults
                                                              : Phase::ResultPage;
        bool wentOn = false, closedAtEnd = false;
        {
            CalibratingDlg dlg(services);
            calibtest::Script script;
            script.limitMs = 60000;
            script.when([&] { return dlg.phase() == wanted; }, [&] {
                // The device manager's road for a hub that went away.
                std::string error;
                ASSERT_TRUE(hubsim::applyControl(gone->device->hub, "disconnect", &error)) << error;
                gone->gate.open();
                gone->device->shutdown();
                services.live.erase(gone->ext.get());
                gone->ext->detach();
                gone->ext.reset();
                wentOn = dlg.isVisible() && dlg.actors() == QList<Actor*>{staying};
                // The stop answer of the other hub removes the last actor.
                ASSERT_TRUE(stay.device->kova()->stopCapture());
            });
            dlg.execForPoses({leaving, staying}, {SteadyPose, APose});
            EXPECT_TRUE(script.done());
            EXPECT_FALSE(script.timedOut());
            closedAtEnd = !dlg.isVisible() && dlg.phase() == Phase::Finished && dlg.actors().isEmpty();
        }
        EXPECT_TRUE(wentOn);
        EXPECT_TRUE(closedAtEnd);
        EXPECT_EQ(stay.ext->delegate(), &stay.form);
        EXPECT_TRUE(services.saved.isEmpty());
        EXPECT_TRUE(services.zeroed.isEmpty());
        EXPECT_EQ(ActorsManager::instance().actorCount(), 0);
        gone.reset();
        if (HasFailure()) break;
    }
    EXPECT_TRUE(services.messages.filter("timeout").isEmpty());
    stay.device->shutdown();
    stay.ext->detach();
}

std::string stageName(const ::testing::TestParamInfo<Stage>& info)
{
    static const char* const kNames[] = {"Countdown", "Calibrating", "WaitingResults", "ResultPage"};
    return kNames[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, CalibrationChurn,
                         ::testing::Values(Stage::Countdown, Stage::Calibrating, Stage::WaitingResults,
                                           Stage::ResultPage),
                         stageName);

}  // namespace
