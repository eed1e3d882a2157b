// The solver's calibration poses against a simulated Kova hub on a pseudo-terminal, driven as a
// person drives hubsim: a pose command typed when the pose's picture comes up, typed late, or
// not at all, and poses held as people hold them (a shallow A, a drooping T, a slight S). A
// pose taken in the stance of an earlier pose is refused on the result page, which names both
// poses and shows the sensors that did not turn; Retry in the right stance passes. Each case
// starts a hub of its own and leaves no actor behind.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <limits>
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

// A pose command as typed into hubsim: "pose A", or "pose A 35" with an angle (see
// hubsim::Hub::setPose).
struct Typed {
    Typed(Pose p, double d = std::numeric_limits<double>::quiet_NaN())
        : pose(p)
        , degrees(d)
    {}
    Pose pose;
    double degrees;
};

// A refusal on the result page: the pose refused, its hint and the nodes (bone + 1) shown. The
// performer then takes `retry` and Retry is pressed when given, else the run is cancelled.
struct Refusal {
    int pose = -1;
    QString hint;
    QList<int> nodes;
    std::optional<Typed> retry = std::nullopt;
};

// What the performer does at each picture the dialog shows, in the order shown (a refused
// pose shown again after Retry counts again); nothing: the performer stays as it is.
struct Case {
    const char* name;
    QList<int> poses;
    std::optional<Typed> startStance;  // typed before the run; none: the ended script's stance
    std::vector<std::optional<Typed>> atPicture;
    std::vector<Refusal> refusals;  // in the order expected
    QStringList messages;  // at the end of the run
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

struct Outcome {
    std::vector<Refusal> refusals;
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
        EXPECT_TRUE(hub.setPose(c.startStance->pose, c.startStance->degrees));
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
                        Refusal seen;
                        seen.pose = dlg.currentPose();
                        seen.hint = dlg.findChild<QLabel*>("GPosFailedHint")->text();
                        for (BoneNode* n : dlg.resultView(actor)->boneNodes())
                            if (n->isVisible())
                                seen.nodes << n->boneId();
                        std::sort(seen.nodes.begin(), seen.nodes.end());
                        const size_t k = out.refusals.size();
                        out.refusals.push_back(seen);
                        if (k >= c.refusals.size() || !c.refusals[k].retry) {
                            dlg.findChild<QPushButton*>("cancel")->click();
                            return;
                        }
                        hub.setPose(c.refusals[k].retry->pose, c.refusals[k].retry->degrees);
                        dlg.findChild<QPushButton*>("retryBtn")->click();
                        next();
                        return;
                    }
                    if (size_t(shown) < c.atPicture.size() && c.atPicture[size_t(shown)])
                        hub.setPose(c.atPicture[size_t(shown)]->pose, c.atPicture[size_t(shown)]->degrees);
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
const QList<int> kArmAndLegNodes{2, 3, 5, 6, 9, 10, 11, 13, 14, 15};
const QString kSaved = QStringLiteral("Char00: calibrated and saved.");

QString sameStance(const char* pose, const char* earlier)
{
    return QStringLiteral("Char00: the %1 was taken in the same stance as the %2; the sensors shown did not turn "
                          "between the two.")
        .arg(QLatin1String(pose), QLatin1String(earlier));
}

class PoseStanceOnAHub : public ::testing::TestWithParam<Case>
{
};

TEST_P(PoseStanceOnAHub, RunEndsAsThePerformerStood)
{
    const Case& c = GetParam();
    const Outcome o = runOnAHub(c);
    ASSERT_EQ(o.refusals.size(), c.refusals.size());
    for (size_t i = 0; i < c.refusals.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(o.refusals[i].pose, c.refusals[i].pose);
        EXPECT_EQ(o.refusals[i].hint.toStdString(), c.refusals[i].hint.toStdString());
        EXPECT_EQ(o.refusals[i].nodes, c.refusals[i].nodes);
    }
    EXPECT_EQ(o.messages.join('\n').toStdString(), c.messages.join('\n').toStdString());
    EXPECT_TRUE(o.finished);
}

INSTANTIATE_TEST_SUITE_P(Performers, PoseStanceOnAHub,
    ::testing::Values(
        // Each pose typed as its picture comes up.
        Case{"EachPoseTakenAtItsPicture", {APose, TPose, SPose}, Typed(Pose::T), {Pose::A, Pose::T, Pose::S}, {},
            {kSaved}},
        // `pose T` forgotten: T is taken in the A stance and refused; typed, Retry passes.
        Case{"TTakenInTheAStanceThenRetried", {APose, TPose}, Typed(Pose::T), {Pose::A, std::nullopt},
            {{TPose, sameStance("T-Pose", "A-Pose"), kArmNodes, Typed(Pose::T)}}, {kSaved}},
        // Each command typed one picture late: A taken in the T stance, T in the A stance, and S
        // in the T stance again, where A was taken.
        Case{"EachPoseTypedOnePictureLate", {APose, TPose, SPose}, Typed(Pose::T), {std::nullopt, Pose::A, Pose::T},
            {{SPose, sameStance("S-Pose", "A-Pose"), kLegNodes}}, {}},
        // No pose typed at all: the performer stands as its script left it, and T is refused.
        Case{"NoPoseTyped", {APose, TPose, SPose}, std::nullopt, {},
            {{TPose, sameStance("T-Pose", "A-Pose"), kArmNodes}}, {}},
        // People hold the poses differently: a shallow A, a drooping T, a slight S.
        Case{"AShallowAThenTAndS", {APose, TPose, SPose}, std::nullopt, {Typed(Pose::A, 35), Pose::T, Pose::S}, {},
            {kSaved}},
        Case{"AShallowADroopingTAndSlightS", {APose, TPose, SPose}, std::nullopt,
            {Typed(Pose::A, 45), Typed(Pose::T, 10), Typed(Pose::S, 20)}, {}, {kSaved}},
        // The shallowest A, `pose T` forgotten: refused; typed, Retry passes against that A.
        Case{"TheShallowestAThenTForgottenThenRetried", {APose, TPose}, std::nullopt,
            {Typed(Pose::A, 30), std::nullopt}, {{TPose, sameStance("T-Pose", "A-Pose"), kArmNodes, Typed(Pose::T)}},
            {kSaved}},
        // Typed a picture late, then Retry once the performer took the pose.
        Case{"EachPoseTypedOnePictureLateThenRetried", {APose, TPose, SPose}, Typed(Pose::T),
            {std::nullopt, Pose::A, Pose::T}, {{SPose, sameStance("S-Pose", "A-Pose"), kLegNodes, Typed(Pose::S)}},
            {kSaved}},
        // No pose typed; each refused pose taken at its Retry.
        Case{"NoPoseTypedThenEachRetried", {APose, TPose, SPose}, std::nullopt, {},
            {{TPose, sameStance("T-Pose", "A-Pose"), kArmNodes, Typed(Pose::T)},
                {SPose, sameStance("S-Pose", "T-Pose"), kArmAndLegNodes, Typed(Pose::S)}},
            {kSaved}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
