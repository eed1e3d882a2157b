// The run dialog with scripted services: pose sequences, count-downs, progress, pictures,
// completion, time-out and the ways a run ends early.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

#include "app/workspace/calibration/calibratingdlg.h"
#include "scriptedservices.h"

using namespace calibtest;
using Phase = CalibratingDlg::Phase;

namespace {

// Runs the calibration dialog from start to end on scripted services, which stand in for solver,
// devices, timings and message boxes and log calls as text. execForPoses returns when the run is
// over, so anything a test does in between is handed to a Script beforehand, as a condition and an
// action to run once it holds. Afterwards the tests compare the call log, the messages, the cue
// counts and the dialog's phase. SetUp calls ensureApp first because Qt widgets cannot be built
// without an application object.
class RunDialog : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }
};

// One complete run with a single actor: its sensors, the poses in order, and the exact log and
// tick count the run must produce.
struct SequenceCase {
    const char* name;
    int sensorType;  // 0 legacy, 1 Kova (on a device)
    int gyro;
    QList<int> poses;
    QStringList calls;  // everything but messages, in order
    int ticks;          // count-down numbers played
};

TEST_F(RunDialog, PoseSequencesCallTheSolverAndCountDown)
{
    // In the log, calibrate 1 is the A-Pose, 0 the T-Pose, 2 the S-Pose and 3 the Steady-Pose. The
    // solver is reset right before the A-Pose, so a leading Steady-Pose with its sensor correction
    // runs ahead of the reset. A and T on a device play 6 ticks and the same run with Steady in
    // front plays 11, so that pose adds 5. Gyro type 1 adds 2 to the 9 of the legacy run.
    const QList<SequenceCase> cases = {
        {"A T S legacy", 0, 2, {APose, TPose, SPose},
            {"reset Char00", "calibrate 1 Char00", "calibrate 0 Char00", "calibrate 2 Char00", "save Char00"}, 9},
        {"A T S legacy, gyro type 1", 0, 1, {APose, TPose, SPose},
            {"reset Char00", "calibrate 1 Char00", "calibrate 0 Char00", "calibrate 2 Char00", "save Char00"}, 11},
        {"Steady A T Kova", 1, 2, {SteadyPose, APose, TPose},
            {"correct dev0", "calibrate 3 Char00", "setCalibrated Char00", "beginAPose dev0", "reset Char00",
                "calibrate 1 Char00", "calibrate 0 Char00", "save Char00"},
            11},
        {"A T Kova", 1, 2, {APose, TPose},
            {"beginAPose dev0", "reset Char00", "calibrate 1 Char00", "calibrate 0 Char00", "save Char00"}, 6},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServices s;
        s.gyro = c.gyro;
        ScriptedServices::ActorSpec spec;
        spec.sensorType = c.sensorType;
        // Legacy actors stay without a device, which is why their logs hold no "correct" or
        // "beginAPose" entry.
        if (c.sensorType == 1) spec.device = s.addDevice(1);
        auto* a = s.addActor(spec);
        // Given no step to run; it is only asked afterwards whether the run timed out.
        Script guard;
        {
            // The dialog is destroyed before the log is compared, so a service call from its
            // destructor would show up as an extra entry.
            CalibratingDlg dlg(s);
            dlg.execForPoses({a}, c.poses);
            EXPECT_EQ(dlg.phase(), Phase::Finished);
        }
        EXPECT_FALSE(guard.timedOut());
        // The whole list is compared, so order counts too: the message comes last, after the save.
        EXPECT_EQ(s.calls, c.calls + QStringList{"message 0 Char00: calibrated and saved."});
        EXPECT_EQ(s.cueCount(CalibrationCue::Tick), c.ticks);
        // One start cue for each pose, whatever the length of its count-down.
        EXPECT_EQ(s.cueCount(CalibrationCue::Start), c.poses.size());
        EXPECT_EQ(s.messages, QStringList{"Char00: calibrated and saved."});
    }
}

// Reports fed to a two-actor run, with the bar's value expected after each and whether the last
// one ends the pose.
struct ProgressCase {
    const char* name;
    QList<QPair<int, double>> reports;  // actor index, fraction
    QList<int> shown;                   // the bar after each report
    bool ends;
};

TEST_F(RunDialog, ProgressBarFollowsTheSlowestActorInStepsOfTwo)
{
    // The bar shows the lowest fraction of the two actors and moves by at least 2. In the first
    // case actor 1 is done, so actor 0 decides: 0.50 shows 50, 0.51 is one step too small and
    // stays at 50, 0.52 shows 52. In the last case 0.99 shows 99 and the final 1.0 leaves it
    // there, yet the pose still ends: completion follows the reports, not the bar.
    const QList<ProgressCase> cases = {
        {"small steps", {{1, 1.0}, {0, 0.50}, {0, 0.51}, {0, 0.52}}, {0, 50, 50, 52}, false},
        {"slowest actor", {{0, 1.0}, {1, 0.4}}, {0, 40}, false},
        {"both done", {{0, 1.0}, {1, 0.99}, {1, 1.0}}, {0, 99, 99}, true},
    };
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServices s;
        // The solver reports nothing by itself, so the bar moves by the test's own reports alone.
        s.progressScript = [](int, zucore::solver::Actor*) { return std::vector<double>{}; };
        auto* a = s.addActor({});
        ScriptedServices::ActorSpec second;
        second.name = "Char01";
        auto* b = s.addActor(second);
        CalibratingDlg dlg(s);
        auto* bar = dlg.findChild<QProgressBar*>("calibrationProgress");
        QList<int> shown;
        Script script;
        script.when([&] { return dlg.phase() == Phase::Calibrating; }, [&] {
            for (const auto& r : c.reports) {
                dlg.slotOnCalibrationProgress(r.first == 0 ? a : b, r.second);
                // Read straight after the call, so the slot has to update the bar itself and not
                // in a later event.
                shown << bar->value();
            }
            EXPECT_EQ(dlg.phase() != Phase::Calibrating, c.ends);
            // Without its last reports the run would go on waiting, and execForPoses would not
            // return.
            if (!c.ends) dlg.findChild<QPushButton*>("cancel")->click();
        });
        dlg.execForPoses({a, b}, {TPose});
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(s.count("save Char00"), c.ends ? 1 : 0);
    }
}

// A pose and the modes of the actors taking part, with the picture, title and hand hint they must
// give. handAt is compared only when the hint is expected.
struct PictureCase {
    int pose;
    QList<int> modes;
    int sensorType;
    const char* picture;
    const char* title;
    bool hand;
    QPoint handAt;
};

TEST_F(RunDialog, PosePicturesCaptionsAndHandHint)
{
    // One actor in a mode with a reduced picture is enough to change it for the whole group: {4,
    // 2} gives the single-arm T-Pose although mode 2 alone gives the full one. The hand hint shows
    // for the T-Pose with sensor type 1; the same pose with type 0 has none. It sits at x 80 on
    // the full picture and at x 20 on the other two.
    const QList<PictureCase> cases = {
        {TPose, {2}, 1, "T-Pos.png", "T-Pose", true, {80, 140}},
        {TPose, {1}, 1, "upbodyT-Pos.png", "T-Pose", true, {20, 140}},
        {TPose, {4, 2}, 1, "singleArmT-Pos.png", "T-Pose", true, {20, 140}},
        {TPose, {2}, 0, "T-Pos.png", "T-Pose", false, {}},
        {APose, {2}, 1, "A-Pos.png", "A-Pose", false, {}},
        {APose, {0}, 1, "upbodyA-Pos.png", "A-Pose", false, {}},
        {APose, {1, 3}, 1, "upbodyA-Pos.png", "A-Pose", false, {}},
        {SPose, {3}, 1, "S-Pos.png", "S-Pose", false, {}},
        {SteadyPose, {2}, 1, "Steady-pos.png", "Steady-Pose", false, {}},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.picture).arg(c.modes.size()).toStdString());
        ScriptedServices s;
        // Ten minutes, so the count-down page is still up while the checks run.
        s.timings.countdownMs = 600000;
        QList<zucore::solver::Actor*> actors;
        for (int m : c.modes) {
            ScriptedServices::ActorSpec spec;
            spec.mode = m;
            spec.sensorType = c.sensorType;
            spec.name = QStringLiteral("Char%1").arg(actors.size());
            actors << s.addActor(spec);
        }
        CalibratingDlg dlg(s);
        Script script;
        script.when([&] { return dlg.isVisible(); }, [&] {
            auto* picture = dlg.findChild<QLabel*>("posPicture");
            // The Steady-Pose is spelled with spaces in the caption but without them in the window
            // title; the other poses use one text for both.
            const QString caption = c.pose == SteadyPose ? QStringLiteral("Steady - Pose") : QString(c.title);
            EXPECT_EQ(picture->text(),
                      QStringLiteral("<img src=\"qrc:/pic/resources/pic/%1\" /><hr/><br/>%2").arg(c.picture, caption));
            // The picture itself resolves (300 pixels tall), not a broken-image icon.
            EXPECT_GE(picture->sizeHint().height(), 300);
            // What the label draws is the file's picture, pixel for pixel.
            const QString path = QStringLiteral(":/pic/resources/pic/") + c.picture;
            // QLabel keeps rich text in a QTextDocument below itself, where the picture it really
            // loaded can be fetched by its URL.
            auto* doc = picture->findChild<QTextDocument*>();
            ASSERT_NE(doc, nullptr);
            const QImage drawn = doc->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("qrc") + path))
                                     .value<QPixmap>()
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            // Both sides are converted to one format, because images of different formats do not
            // compare equal even when they look the same.
            EXPECT_EQ(drawn, QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied));
            EXPECT_EQ(dlg.windowTitle(), QString(c.title));
            auto* hand = dlg.findChild<QLabel*>("HandPoseLabel");
            // isHidden tells whether the widget itself was hidden, regardless of the state of its
            // parents.
            EXPECT_EQ(!hand->isHidden(), c.hand);
            if (c.hand) {
                EXPECT_EQ(hand->pos(), c.handAt);
            }
            EXPECT_TRUE(dlg.findChild<QProgressBar*>("calibrationProgress")->isHidden());
            EXPECT_FALSE(dlg.findChild<QWidget*>("readyState")->isHidden());
            dlg.reject();
        });
        dlg.execForPoses(actors, {c.pose});
        // The checks sit inside the script's action, so a run in which it did not fire must fail
        // here instead of passing without having checked anything.
        EXPECT_TRUE(script.done());
    }
}

// Equal minimum and maximum sizes keep the user from resizing the form. "Dialog" is the title
// before a run starts; a pose then replaces it with its own name.
TEST_F(RunDialog, FormHasFixedSizeAndStartsOnTheNormalPage)
{
    ScriptedServices s;
    CalibratingDlg dlg(s);
    EXPECT_EQ(dlg.minimumSize(), QSize(719, 545));
    EXPECT_EQ(dlg.maximumSize(), QSize(719, 545));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Dialog"));
}

TEST_F(RunDialog, CompletionSavesEveryActorAndZeroesThoseWithFingers)
{
    ScriptedServices s;
    ScriptedServices::ActorSpec plain;
    plain.sensorType = 0;
    ScriptedServices::ActorSpec hands = plain;
    hands.name = "Char01";
    hands.fingers = true;
    auto* a = s.addActor(plain);
    auto* b = s.addActor(hands);
    // Saving fails for this actor, which must not stop the run: the other actor is still saved and
    // the result names both.
    s.unsavable << "Char01";
    CalibratingDlg dlg(s);
    dlg.execForPoses({a, b}, {APose});
    // one result per actor, a warning when one was not saved
    EXPECT_EQ(s.messages,
        QStringList{"Char00: calibrated and saved.\nChar01: calibrated, but the calibration could not be saved."});
    // The log puts a number before the text: 2 here, where one actor was not saved, against 0 in
    // the runs where all were.
    EXPECT_EQ(
        s.count("message 2 Char00: calibrated and saved.\nChar01: calibrated, but the calibration could not be saved."),
        1);
    EXPECT_EQ(s.count("save Char00"), 1);
    EXPECT_EQ(s.count("save Char01"), 1);
    EXPECT_EQ(s.count("zero Char00"), 0);
    // Zeroing depends on the actor having fingers and not on the save, which failed for this one.
    EXPECT_EQ(s.count("zero Char01"), 1);
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(RunDialog, TimeOutWarnsClosesAndSavesNothing)
{
    ScriptedServices s;
    s.timings.timeoutMs = 30;
    // A single report of one half: the pose makes progress but cannot complete, so the 30 ms limit
    // ends it.
    s.progressScript = [](int, zucore::solver::Actor*) { return std::vector<double>{0.5}; };
    ScriptedServices::ActorSpec spec;
    spec.fingers = true;
    auto* a = s.addActor(spec);
    Script guard;
    CalibratingDlg dlg(s);
    dlg.execForPoses({a}, {APose, TPose});
    EXPECT_FALSE(guard.timedOut());
    ASSERT_EQ(s.messages.size(), 1);
    // Only the start is compared, which leaves out the reason in brackets.
    EXPECT_TRUE(s.messages.front().startsWith("Calibration timeout!\nChar00: the A-Pose was rejected ("));
    // The T-Pose comes second and must not begin once the A-Pose has timed out.
    EXPECT_EQ(s.count("calibrate 0 Char00"), 0);
    EXPECT_EQ(s.count("save Char00"), 0);
    EXPECT_EQ(s.count("zero Char00"), 0);
    EXPECT_FALSE(dlg.isVisible());
}

// The run ends early in every phase, by Cancel or by its last actor leaving: the dialog
// closes, the device has its own observer back and nothing is saved.
TEST_F(RunDialog, EarlyEndsInEveryPhaseHandTheDeviceBack)
{
    // Four phases, each ended in two ways, make eight runs with new services and a new dialog.
    const QList<Phase> phases = {Phase::Countdown, Phase::Calibrating, Phase::WaitingResults, Phase::ResultPage};
    for (Phase at : phases) {
        for (bool cancel : {true, false}) {
            SCOPED_TRACE(QStringLiteral("phase %1 %2").arg(int(at)).arg(cancel ? "cancel" : "removal").toStdString());
            ScriptedServices s;
            // Ten minutes for the count-down or for the steady tick hold the run in the wanted
            // phase until the script acts.
            if (at == Phase::Countdown) s.timings.countdownMs = 600000;
            if (at == Phase::Calibrating) s.timings.steadyTickMs = 600000;
            RecordingObserver form;
            ScriptedServices::ActorSpec spec;
            spec.device = s.addDevice(1);
            // The observer is installed before the run. The dialog takes its place while it works
            // with the device and has to put this same one back.
            s.setDeviceDelegate(spec.device, &form);
            Correction c;
            // An answer naming sensor 3 as failed leads to the result page. A silent device gives
            // no answer, so the run can be caught while it is still waiting for one.
            c.kind = at == Phase::ResultPage ? Correction::Answer : Correction::Silent;
            c.failed = {3};
            s.deviceStates[spec.device].corrections.push_back(c);
            auto* a = s.addActor(spec);
            Script script;
            {
                CalibratingDlg dlg(s);
                script.when([&] { return dlg.phase() == at; }, [&] {
                    if (cancel)
                        dlg.findChild<QPushButton*>("cancel")->click();
                    else
                        s.removeActor(a);
                });
                dlg.execForPoses({a}, {SteadyPose, APose});
                EXPECT_EQ(dlg.phase(), Phase::Finished);
                EXPECT_FALSE(dlg.isVisible());
                // Checked while the dialog still exists: the end of the run must restore the
                // observer, not the destructor. The repeat after the scope shows that destruction
                // leaves it in place.
                EXPECT_EQ(s.deviceDelegate(spec.device), &form);
            }
            EXPECT_TRUE(script.done());
            EXPECT_EQ(s.deviceDelegate(spec.device), &form);
            EXPECT_EQ(s.count("save Char00"), 0);
            // A Steady-Pose that was broken off must not mark the actor as calibrated either.
            EXPECT_EQ(s.count("setCalibrated Char00"), 0);
            EXPECT_TRUE(s.messages.isEmpty());
        }
    }
}

}  // namespace

namespace {

// A second 1.0 for a pose that already ended, and a late report during the next pose's
// count-down, change nothing: every pose is calibrated once, with one count-down each.
TEST_F(RunDialog, DuplicatedAndLateCompletionsEndAPoseOnce)
{
    ScriptedServices s;
    // Completes a pose and at once reports it complete again; the second report must not end the
    // next pose.
    s.progressScript = [](int, zucore::solver::Actor*) { return std::vector<double>{1.0, 1.0}; };
    s.timings.countdownMs = 50;
    ScriptedServices::ActorSpec spec;
    spec.sensorType = 0;
    auto* a = s.addActor(spec);
    CalibratingDlg dlg(s);
    Script script;
    bool injected = false;
    // The T-Pose count-down is the moment when a late report from the A-Pose could be taken for
    // the new pose. The phase must stay at Countdown after it.
    script.when([&] { return dlg.phase() == Phase::Countdown && dlg.currentPose() == TPose; }, [&] {
        dlg.slotOnCalibrationProgress(a, 1.0);
        EXPECT_EQ(dlg.phase(), Phase::Countdown);
        injected = true;
    });
    dlg.execForPoses({a}, {APose, TPose, SPose});
    EXPECT_TRUE(injected);
    EXPECT_EQ(s.calls,
        (QStringList{"reset Char00", "calibrate 1 Char00", "calibrate 0 Char00", "calibrate 2 Char00", "save Char00",
            "message 0 Char00: calibrated and saved."}));
    // The same 9 ticks as the undisturbed legacy run of these three poses, so no count-down was
    // skipped or started again.
    EXPECT_EQ(s.cueCount(CalibrationCue::Tick), 9);
    EXPECT_EQ(s.cueCount(CalibrationCue::Start), 3);
}

// A report queued before its actor left the list is dropped; the actor is never touched.
TEST_F(RunDialog, ReportForARemovedActorIsDropped)
{
    ScriptedServices s;
    s.progressScript = [](int, zucore::solver::Actor*) { return std::vector<double>{}; };
    ScriptedServices::ActorSpec spec;
    spec.sensorType = 0;
    auto* a = s.addActor(spec);
    spec.name = "Char01";
    auto* b = s.addActor(spec);
    CalibratingDlg dlg(s);
    Script script;
    script.when([&] { return dlg.phase() == Phase::Calibrating; }, [&] {
        // b leaves the list and is freed while the run is calibrating, which leaves a as the only
        // actor still to finish.
        s.destroyActor(b);
        dlg.slotOnCalibrationProgress(b, 1.0);  // b is freed: compared, never read
        EXPECT_EQ(dlg.actors(), QList<zucore::solver::Actor*>{a});
        // The report for b must not count as completion: a has reported nothing yet, so the pose
        // goes on.
        EXPECT_EQ(dlg.phase(), Phase::Calibrating);
        dlg.slotOnCalibrationProgress(a, 1.0);
    });
    dlg.execForPoses({a, b}, {APose});
    EXPECT_TRUE(script.done());
    EXPECT_EQ(s.count("save Char00"), 1);
    // Counts the save calls for all names, so together with the check above it proves that Char01
    // was not saved.
    EXPECT_EQ(s.calls.filter(QRegularExpression("^save ")).size(), 1);
    EXPECT_EQ(s.messages, QStringList{"Char00: calibrated and saved."});
}

struct RejectionCase {
    const char* name;
    QList<int> poses;
    QList<Correction::Kind> actors;  // a Kova hub per actor answering so; Answer: no hub, legacy sensors
    QString message;
};

// A failed run names each actor whose pose was rejected, under the warning itself.
TEST_F(RunDialog, FailureMessagesNameTheRejectedPosePerActor)
{
    // Running out of time gives "Calibration timeout!" with the progress reached, and a refused
    // sensor check gives "Calibration failed." In the last case one hub stays silent and the other
    // answers with an error; both actors are listed, since the error ends the check for the silent
    // one too.
    const QList<RejectionCase> cases = {
        {"first pose times out", {APose}, {Correction::Answer},
            "Calibration timeout!\nChar00: the A-Pose was rejected (0 % reached in time)."},
        {"second pose times out for both actors", {APose, TPose}, {Correction::Answer, Correction::Answer},
            "Calibration timeout!\nChar00: the T-Pose was rejected (0 % reached in time).\n"
            "Char01: the T-Pose was rejected (0 % reached in time)."},
        {"sensor check refused", {SteadyPose, APose}, {Correction::Refused},
            "Calibration failed.\nChar00: the Steady-Pose was rejected (the sensor check failed)."},
        {"error answer fails every hub", {SteadyPose, APose}, {Correction::Silent, Correction::Error},
            "Calibration failed.\nChar00: the Steady-Pose was rejected (the sensor check failed).\n"
            "Char01: the Steady-Pose was rejected (the sensor check failed)."},
    };
    for (const RejectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServices s;
        // Ten minutes, so the check cannot end by its own ticks before the hubs have answered.
        s.timings.steadyTickMs = 600000;  // the check ends by the hubs' answers alone
        QList<zucore::solver::Actor*> actors;
        for (Correction::Kind kind : c.actors) {
            ScriptedServices::ActorSpec spec;
            // The index is padded to two digits with zeros, giving Char00 and Char01 as the
            // expected messages spell them.
            spec.name = QStringLiteral("Char%1").arg(actors.size(), 2, 10, QLatin1Char('0'));
            spec.sensorType = kind == Correction::Answer ? 0 : 1;
            if (kind != Correction::Answer) {
                spec.device = s.addDevice(1);
                s.deviceStates[spec.device].corrections = {Correction{kind, {}, 8}};
            }
            actors << s.addActor(spec);
        }
        // The first pose completes, the last one never reports and times out.
        const int last = c.poses.last();
        s.progressScript = [last](int pose, zucore::solver::Actor*) {
            return pose == last ? std::vector<double>{} : std::vector<double>{1.0};
        };
        // When the A-Pose is followed by another pose, the limit drops to 30 ms once the solver is
        // asked for the A-Pose. That pose reports 1.0 and completes, and the silent one after it
        // then times out quickly. A run of one pose gets the short limit before it starts.
        s.onCall = [&s, last](const QString& call) {
            if (last != APose && call.startsWith("calibrate 1 "))
                s.timings.timeoutMs = 30;
        };
        if (c.poses.size() == 1)
            s.timings.timeoutMs = 30;
        CalibratingDlg dlg(s);
        Script script;
        // Waits for the failure message and cancels if the dialog is still open after it, so that
        // execForPoses returns in either case.
        script.when([&] { return !s.messages.isEmpty(); },
            [&] {
                if (dlg.isVisible())
                    dlg.findChild<QPushButton*>("cancel")->click();
            });
        dlg.execForPoses(actors, c.poses);
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(s.messages, QStringList{c.message});
    }
}

}  // namespace
