// The solver's calibration poses against a simulated Kova hub on a pseudo-terminal, driven as a
// person drives hubsim: a pose command typed when the pose's picture comes up, typed late, or
// not at all. A pose taken in the stance of an earlier pose is refused on the result page,
// which names both poses and shows the sensors that did not turn; Retry in the right stance
// passes. Each case starts a hub of its own and leaves no actor behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/workspace/calibration/calibratingdlg.h"
#include "app/workspace/calibration/gposemodelview.h"
#include "tests/app/workspace/calibration/scriptedservices.h"
#include "tests/app/workspace/calibration_hubsim/hubdevice.h"
#include "tests/support/devices/devicekit.h"
#include "tests/zucore/solver/solver_services.h"
#include "tools/hubsim/hub.h"
#include "tools/performer/performer.h"

using namespace zucore::solver;
using Phase = CalibratingDlg::Phase;
using Pose = hubsim::PerformerPose;

namespace {

// What the performer does at each picture the dialog shows, in the order shown (a refused
// pose shown again after Retry counts again); nothing: the performer stays as it is.
struct Case {
    const char* name;
    QList<int> poses;
    std::optional<Pose> startStance;  // typed before the run; none: the ended script's stance
    std::vector<std::optional<Pose>> atPicture;
    // The refusal expected: the pose refused, its hint, and the nodes (bone + 1) shown; none
    // expected when empty. At the result page the performer takes `retryStance` and Retry is
    // pressed when given, else the run is cancelled.
    int refusedPose = -1;
    QString hint;
    QList<int> nodes;
    std::optional<Pose> retryStance;
    QStringList messages;  // at the end of the run
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

struct Outcome {
    int refusedPose = -1;
    QString hint;
    QList<int> nodes;
    QStringList messages;
    bool finished = false;
};

Outcome runOnAHub(const Case& c)
{
    calibtest::ensureApp();
    static QTemporaryDir data;
    static const bool started = [] {
        solvertest::SolverServices::startUp(data.path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
        return true;
    }();
    (void)started;

    // Without a pose typed the performer stands as it does once its script has ended.
    performer::Config pc;
    pc.hz = 120;
    pc.seed = 9;
    auto perf = std::make_shared<performer::Performer>(pc);
    perf->add({performer::Phase::Stand, 0.5});
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", calibhub::fullBody());
    cfg.performer = perf;
    hubsim::Hub hub(cfg);
    if (c.startStance) {
        EXPECT_TRUE(hub.setPose(*c.startStance));
    }
    calibhub::PtyHubDevice hubDevice(hub);
    Outcome out;
    if (!hubDevice.startCapture())
        return out;
    Actor* actor = ActorsManager::instance().actorAt(0);

    calibhub::HubServices services(&hubDevice.ext);
    // Half the program's count-down: time enough for the performer to take the pose typed
    // at the picture.
    services.timings.countdownMs = 500;
    services.timings.timeoutMs = 60000;
    {
        CalibratingDlg dlg(services);
        calibtest::Script script;
        script.limitMs = 120000;
        // Each picture in turn: the dialog counts down for it.
        int shown = 0;
        std::function<void()> next;
        next = [&] {
            script.when([&] { return dlg.phase() == Phase::Countdown || dlg.phase() == Phase::ResultPage; },
                [&] {
                    if (dlg.phase() == Phase::ResultPage) {
                        out.refusedPose = dlg.currentPose();
                        out.hint = dlg.findChild<QLabel*>("GPosFailedHint")->text();
                        for (BoneNode* n : dlg.resultView(actor)->boneNodes())
                            if (n->isVisible())
                                out.nodes << n->boneId();
                        std::sort(out.nodes.begin(), out.nodes.end());
                        if (!c.retryStance) {
                            dlg.findChild<QPushButton*>("cancel")->click();
                            return;
                        }
                        hub.setPose(*c.retryStance);
                        dlg.findChild<QPushButton*>("retryBtn")->click();
                        next();
                        return;
                    }
                    if (size_t(shown) < c.atPicture.size() && c.atPicture[size_t(shown)])
                        hub.setPose(*c.atPicture[size_t(shown)]);
                    ++shown;
                    script.when([&] { return dlg.phase() != Phase::Countdown; },
                        [&] {
                            if (dlg.phase() != Phase::Finished)
                                next();
                        });
                });
        };
        next();
        dlg.execForPoses({actor}, c.poses);
        EXPECT_FALSE(script.timedOut());
        out.finished = dlg.phase() == Phase::Finished;
    }
    out.messages = services.messages;

    hubDevice.stopCapture();
    return out;
}

const QList<int> kArmNodes{9, 10, 11, 13, 14, 15};  // both arms: upper arm, forearm, hand
const QList<int> kLegNodes{2, 3, 5, 6};  // both thighs and shanks
const QString kSaved = QStringLiteral("Char00: calibrated and saved.");

class PoseStanceOnAHub : public ::testing::TestWithParam<Case>
{
};

TEST_P(PoseStanceOnAHub, RunEndsAsThePerformerStood)
{
    const Case& c = GetParam();
    const Outcome o = runOnAHub(c);
    EXPECT_EQ(o.refusedPose, c.refusedPose);
    EXPECT_EQ(o.hint.toStdString(), c.hint.toStdString());
    EXPECT_EQ(o.nodes, c.nodes);
    EXPECT_EQ(o.messages.join('\n').toStdString(), c.messages.join('\n').toStdString());
    EXPECT_TRUE(o.finished);
}

INSTANTIATE_TEST_SUITE_P(Performers, PoseStanceOnAHub,
    ::testing::Values(
        // Each pose typed as its picture comes up.
        Case{"EachPoseTakenAtItsPicture", {APose, TPose, SPose}, Pose::T, {Pose::A, Pose::T, Pose::S}, -1, {}, {},
            std::nullopt, {kSaved}},
        // `pose T` forgotten: T is taken in the A stance and refused; typed, Retry passes.
        Case{"TTakenInTheAStanceThenRetried", {APose, TPose}, Pose::T, {Pose::A, std::nullopt}, TPose,
            "Char00: the T-Pose was taken in the same stance as the A-Pose; the sensors shown did not turn between "
            "the two.",
            kArmNodes, Pose::T, {kSaved}},
        // Each command typed one picture late: A taken in the T stance, T in the A stance, and S
        // in the T stance again, where A was taken.
        Case{"EachPoseTypedOnePictureLate", {APose, TPose, SPose}, Pose::T, {std::nullopt, Pose::A, Pose::T}, SPose,
            "Char00: the S-Pose was taken in the same stance as the A-Pose; the sensors shown did not turn between "
            "the two.",
            kLegNodes, std::nullopt, {}},
        // No pose typed at all: the performer stands as its script left it, and T is refused.
        Case{"NoPoseTyped", {APose, TPose, SPose}, std::nullopt, {}, TPose,
            "Char00: the T-Pose was taken in the same stance as the A-Pose; the sensors shown did not turn between "
            "the two.",
            kArmNodes, std::nullopt, {}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
