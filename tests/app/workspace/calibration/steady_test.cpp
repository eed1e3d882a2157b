// The steady-pose check: device take-over, the result page, Retry and Skip, error answers,
// the result views' template, and the mends of the check's timing.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/workspace/calibration/calibratingdlg.h"
#include "app/workspace/calibration/gposemodelview.h"
#include "scriptedservices.h"

using namespace calibtest;
using Phase = CalibratingDlg::Phase;

namespace {

class SteadyCheck : public ::testing::Test
{
protected:
    void SetUp() override { ensureApp(); }

    // A Kova actor on its own device whose observer is `form`.
    zucore::solver::Actor* kovaActor(ScriptedServices& s, const QString& name, RecordingObserver* form,
                                     std::deque<Correction> corrections = {})
    {
        ScriptedServices::ActorSpec spec;
        spec.name = name;
        spec.device = s.addDevice(1);
        // Set before the dialog takes the device over, so form is what must be back in place after
        // the run.
        s.setDeviceDelegate(spec.device, form);
        s.deviceStates[spec.device].corrections = std::move(corrections);
        return s.addActor(spec);
    }

    static Correction answer(QList<int> failed)
    {
        Correction c;
        c.failed = std::move(failed);
        return c;
    }

    // Sensor ids come in the order of boneNodes(), not sorted, so exact comparisons rest on that
    // order.
    static QList<int> visibleSensors(GPoseModelView* v)
    {
        QList<int> ids;
        for (BoneNode* n : v->boneNodes())
            if (n->isVisible()) ids << n->sensorId();
        return ids;
    }
};

TEST_F(SteadyCheck, NoFailedSensorGoesOnAndHandsTheDeviceBack)
{
    ScriptedServices s;
    RecordingObserver form;
    auto* a = kovaActor(s, "Char00", &form, {answer({})});
    // No steps are needed here; the Script only closes the dialog if the run hangs.
    Script guard;
    CalibratingDlg dlg(s);
    dlg.execForPoses({a}, {SteadyPose, APose});
    EXPECT_FALSE(guard.timedOut());
    // The order matters: the device check and the solver's steady hold (step 3) both come before
    // setCalibrated, beginAPose and reset come before the A pose (step 1), and the data is saved
    // once at the end.
    EXPECT_EQ(s.calls,
        (QStringList{"correct dev0", "calibrate 3 Char00", "setCalibrated Char00", "beginAPose dev0", "reset Char00",
            "calibrate 1 Char00", "save Char00", "message 0 Char00: calibrated and saved."}));
    EXPECT_EQ(s.deviceDelegate(s.deviceOf(a)), &form);
    EXPECT_EQ(s.messages, QStringList{"Char00: calibrated and saved."});
}

// Char00 passes and Char01 fails on sensors 4 and 11. The page must leave out the actor that
// passed, and with two actors in the run the tab bar stays shown even for one tab, so the user can
// see whose sensors they are.
TEST_F(SteadyCheck, FailuresOnTheSecondActorShowOneTabWithItsName)
{
    ScriptedServices s;
    RecordingObserver form1, form2;
    auto* a = kovaActor(s, "Char00", &form1, {answer({})});
    auto* b = kovaActor(s, "Char01", &form2, {answer({4, 11})});
    CalibratingDlg dlg(s);
    Script script;
    script.when([&] { return dlg.phase() == Phase::ResultPage; }, [&] {
        auto* tabs = dlg.findChild<QTabWidget*>("GPoseResult");
        // A failed ASSERT leaves only this lambda. Skip is then not clicked, and the Script's time
        // limit ends the run.
        ASSERT_EQ(tabs->count(), 1);
        EXPECT_EQ(tabs->tabText(0), QStringLiteral("Char01"));
        EXPECT_EQ(tabs->widget(0), dlg.resultView(b));
        EXPECT_FALSE(tabs->findChild<QTabBar*>()->isHidden());
        EXPECT_TRUE(dlg.resultView(a)->isHidden());
        EXPECT_EQ(visibleSensors(dlg.resultView(b)), (QList<int>{4, 11}));
        // A grab of the result page, for review.
        QDir().mkpath(QStringLiteral(VS_BINARY_DIR "/review"));
        dlg.grab().save(QStringLiteral(VS_BINARY_DIR "/review/calibration_result_page.png"));
        EXPECT_FALSE(dlg.findChild<QLabel*>("GPosFailedHint")->isHidden());
        EXPECT_TRUE(dlg.findChild<QLabel*>("posPicture")->isHidden());
        // Still taken over until the user decides.
        EXPECT_EQ(s.deviceDelegate(s.deviceOf(b)), &dlg);
        dlg.findChild<QPushButton*>("skipBtn")->click();
    });
    dlg.execForPoses({a, b}, {SteadyPose, APose});
    EXPECT_TRUE(script.done());
    // Only the actor whose check passed is marked; Skip goes on and the run completes.
    EXPECT_EQ(s.count("setCalibrated Char00"), 1);
    EXPECT_TRUE(s.isCalibrated(b));  // a completed run that held the steady pose
    EXPECT_EQ(s.count("calibrate 1 Char01"), 1);
    EXPECT_EQ(s.deviceDelegate(s.deviceOf(a)), &form1);
    EXPECT_EQ(s.deviceDelegate(s.deviceOf(b)), &form2);
}

// Each Retry narrows the views already built and does not start afresh. The first answer leaves 5
// and 9 visible; the second fails 9 and 12, but 12 was hidden by the first, so only 9 remains. The
// third answer is empty and the run completes.
TEST_F(SteadyCheck, RetryFiltersTheSameViewsAgain)
{
    ScriptedServices s;
    RecordingObserver form;
    auto* a = kovaActor(s, "Char00", &form, {answer({5, 9}), answer({9, 12}), answer({})});
    CalibratingDlg dlg(s);
    QList<QList<int>> pages;
    Script script;
    auto retryOnPage = [&] {
        pages << visibleSensors(dlg.resultView(a));
        EXPECT_TRUE(dlg.findChild<QTabWidget*>("GPoseResult")->findChild<QTabBar*>()->isHidden());
        dlg.findChild<QPushButton*>("retryBtn")->click();
    };
    script.when([&] { return dlg.phase() == Phase::ResultPage; }, retryOnPage);
    // The script tests this condition right after the first retryOnPage returns, so the click on
    // Retry must already have left ResultPage; otherwise the same page would be recorded twice.
    script.when([&] { return dlg.phase() == Phase::ResultPage; }, retryOnPage);
    dlg.execForPoses({a}, {SteadyPose});
    EXPECT_EQ(pages, (QList<QList<int>>{{5, 9}, {9}}));
    EXPECT_EQ(s.count("correct dev0"), 3);
    // Three checks with a count-down of three ticks each.
    EXPECT_EQ(s.cueCount(CalibrationCue::Tick), 9);
    EXPECT_EQ(s.count("save Char00"), 1);
    EXPECT_EQ(s.deviceDelegate(s.deviceOf(a)), &form);
}

// One device reports an error and the other stays silent. With the time-out ten minutes away, it
// is the error alone that is expected to end the check for both, and both actors are named in the
// warning. An error carries no sensor list, so each view keeps all 16 sensors of the default spec.
TEST_F(SteadyCheck, ErrorAnswerShowsEveryBoundSensorAndWarns)
{
    ScriptedServices s;
    RecordingObserver form1, form2;
    Correction error;
    error.kind = Correction::Error;
    error.code = 8;
    auto* a = kovaActor(s, "Char00", &form1, {error});
    auto* b = kovaActor(s, "Char01", &form2, {Correction{Correction::Silent, {}, 0}});
    CalibratingDlg dlg(s);
    Script script;
    script.when([&] { return dlg.phase() == Phase::ResultPage; },
        [&] {
            EXPECT_EQ(s.messages,
                QStringList{"Calibration failed.\nChar00: the Steady-Pose was rejected (the sensor check failed).\n"
                            "Char01: the Steady-Pose was rejected (the sensor check failed)."});
            auto* tabs = dlg.findChild<QTabWidget*>("GPoseResult");
            EXPECT_EQ(tabs->count(), 2);
            for (auto* actor : {a, b}) {
                QList<int> shown = visibleSensors(dlg.resultView(actor));
                std::sort(shown.begin(), shown.end());
                EXPECT_EQ(shown.size(), 16);
            }
            dlg.findChild<QPushButton*>("cancel")->click();
        });
    dlg.execForPoses({a, b}, {SteadyPose, APose});
    EXPECT_TRUE(script.done());
    // Cancel marks nobody as calibrated, yet both devices still go back to their own observers.
    EXPECT_EQ(s.count("setCalibrated Char00") + s.count("setCalibrated Char01"), 0);
    EXPECT_FALSE(s.isCalibrated(a));
    EXPECT_EQ(s.deviceDelegate(s.deviceOf(a)), &form1);
    EXPECT_EQ(s.deviceDelegate(s.deviceOf(b)), &form2);
}

// Skip counts as completing the run, not as giving it up: with Steady as its only pose, the actor
// is still saved and marked although sensor 2 failed the device check.
TEST_F(SteadyCheck, SteadyOnlyWithFailuresThenSkipCompletesAndSaves)
{
    ScriptedServices s;
    RecordingObserver form;
    auto* a = kovaActor(s, "Char00", &form, {answer({2})});
    CalibratingDlg dlg(s);
    Script script;
    script.when([&] { return dlg.phase() == Phase::ResultPage; },
                [&] { dlg.findChild<QPushButton*>("skipBtn")->click(); });
    dlg.execForPoses({a}, {SteadyPose});
    EXPECT_EQ(dlg.phase(), Phase::Finished);
    EXPECT_EQ(s.count("save Char00"), 1);
    EXPECT_TRUE(s.isCalibrated(a));
    EXPECT_EQ(s.deviceDelegate(s.deviceOf(a)), &form);
}

TEST_F(SteadyCheck, ResultViewsLoadTheLanguagesTemplateAtLevelOne)
{
    // The 32 bone ids of the template in node order; both languages must give the same list.
    const QList<int> ids = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                            19, 27, 28, 31, 32, 37, 42, 47, 58, 59, 62, 63, 68, 73, 78, 161};
    for (const QString& language : {QString(), QStringLiteral("zh_cn")}) {
        SCOPED_TRACE(language.toStdString());
        ScriptedServices s;
        s.language = language;
        // The dialog stays in its first count-down, so the views are checked before any result has
        // filtered them.
        s.timings.countdownMs = 600000;
        ScriptedServices::ActorSpec spec;
        // Bones 0, 9 and 14 carry sensors 1, 10 and 15, and the nodes expected to show are those
        // with bone ids 1, 10 and 15; the node ids are thus one above these bone numbers.
        spec.sensors = {{0, 1}, {9, 10}, {14, 15}};
        spec.device = s.addDevice(1);
        auto* a = s.addActor(spec);
        CalibratingDlg dlg(s);
        Script script;
        script.when([&] { return dlg.isVisible(); }, [&] {
            GPoseModelView* v = dlg.resultView(a);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->backgroundPath().contains(QStringLiteral("_zh_cn")), language == "zh_cn");
            QList<int> got;
            QList<int> shown;
            for (BoneNode* n : v->boneNodes()) {
                got << n->boneId();
                EXPECT_EQ(BoneNode::levelOf(n->ratio()), 1) << n->boneId();
                if (n->isVisible()) shown << n->boneId();
            }
            EXPECT_EQ(got, ids);
            EXPECT_EQ(shown, (QList<int>{1, 10, 15}));
            dlg.reject();
        });
        dlg.execForPoses({a}, {SteadyPose});
        EXPECT_TRUE(script.done());
    }
}

// A hub that never answers: the result page comes with the pose time-out, and Retry can pass.
TEST_F(SteadyCheck, SilentDeviceFailsAtTheTimeOutAndRetryPasses)
{
    ScriptedServices s;
    // Longer than the 25 ticks of 1 ms that the animation nominally takes, so the check is waiting
    // for its answer when the limit strikes.
    s.timings.timeoutMs = 60;
    RecordingObserver form;
    // The first check uses up the silent outcome, so Retry gets the passing answer.
    auto* a = kovaActor(s, "Char00", &form, {Correction{Correction::Silent, {}, 0}, answer({})});
    CalibratingDlg dlg(s);
    Script script;
    script.when([&] { return dlg.phase() == Phase::ResultPage; },
        [&] {
            EXPECT_EQ(s.messages,
                QStringList{"Calibration failed.\nChar00: the Steady-Pose was rejected (the sensor check failed)."});
            EXPECT_EQ(visibleSensors(dlg.resultView(a)).size(), 16);
            // Set back before Retry, so the second check is not held to the 60 ms limit.
            s.timings.timeoutMs = 600000;
            dlg.findChild<QPushButton*>("retryBtn")->click();
        });
    dlg.execForPoses({a}, {SteadyPose, APose});
    EXPECT_TRUE(script.done());
    EXPECT_EQ(s.count("calibrate 1 Char00"), 1);
    EXPECT_EQ(s.count("save Char00"), 1);
    // no "Calibration timeout!"; the retry's result
    EXPECT_EQ(s.messages,
        (QStringList{"Calibration failed.\nChar00: the Steady-Pose was rejected (the sensor check failed).",
            "Char00: calibrated and saved."}));
}

// A correction refused at once counts as answered and failed.
TEST_F(SteadyCheck, RefusedCorrectionFailsAtOnce)
{
    ScriptedServices s;
    // 25 ticks of ten minutes each put the end of the animation more than four hours away, so the
    // page can only come up in time if the refusal itself ends the check.
    s.timings.steadyTickMs = 600000;
    RecordingObserver form;
    auto* a = kovaActor(s, "Char00", &form, {Correction{Correction::Refused, {}, 0}});
    CalibratingDlg dlg(s);
    Script script;
    script.when([&] { return dlg.phase() == Phase::ResultPage; },
                [&] { dlg.findChild<QPushButton*>("cancel")->click(); });
    dlg.execForPoses({a}, {SteadyPose});
    EXPECT_TRUE(script.done());
    EXPECT_EQ(s.messages,
        QStringList{"Calibration failed.\nChar00: the Steady-Pose was rejected (the sensor check failed)."});
    EXPECT_FALSE(s.isCalibrated(a));
}

// Mend: a passed check answered before the animation ends leaves the next pose whole.
TEST_F(SteadyCheck, EarlyPassDoesNotCutTheNextPose)
{
    ScriptedServices s;
    s.timings.steadyTickMs = 20;  // 0.5 s of animation
    RecordingObserver form;
    // The answer is due after 0 ms, long before the 25 ticks of 20 ms are over. If the end of the
    // animation then acted a second time, it would cut into the A pose, and the calls, ticks or
    // starts below would no longer add up.
    auto* a = kovaActor(s, "Char00", &form, {answer({})});
    Script guard;
    CalibratingDlg dlg(s);
    dlg.execForPoses({a}, {SteadyPose, APose, TPose});
    EXPECT_FALSE(guard.timedOut());
    EXPECT_EQ(s.count("beginAPose dev0"), 1);
    EXPECT_EQ(s.count("calibrate 1 Char00"), 1);
    EXPECT_EQ(s.count("calibrate 0 Char00"), 1);
    // Three ticks for Steady, then five for A and three for T, with one start cue per pose.
    EXPECT_EQ(s.cueCount(CalibrationCue::Tick), 3 + 5 + 3);
    EXPECT_EQ(s.cueCount(CalibrationCue::Start), 3);
}

// Mend: a device's results that are not its correction answer still reach its own
// observer while the dialog holds it (a restart notice, for one).
TEST_F(SteadyCheck, OtherResultsReachTheDevicesObserver)
{
    ScriptedServices s;
    // The animation cannot end in time and the device never answers, so the notice is the only
    // thing left to bring up the result page. It is expected to do two things: reach form, and end
    // the check as failed.
    s.timings.steadyTickMs = 600000;
    RecordingObserver form;
    auto* a = kovaActor(s, "Char00", &form, {Correction{Correction::Silent, {}, 0}});
    CalibratingDlg dlg(s);
    Script script;
    script.when([&] { return dlg.phase() == Phase::Calibrating; }, [&] {
        zucore::comm::RequireResult notice;
        notice.RequireCode = 0;
        notice.ResultCode = 11;
        // The dialog is the device's delegate at this point, so form gets the notice only if the
        // dialog passes it on.
        s.deliver(s.deviceOf(a), notice);
    });
    script.when([&] { return dlg.phase() == Phase::ResultPage; },
                [&] { dlg.findChild<QPushButton*>("cancel")->click(); });
    dlg.execForPoses({a}, {SteadyPose});
    EXPECT_TRUE(script.done());
    EXPECT_EQ(form.received, (QList<QPair<int, int>>{{0, 11}}));
    EXPECT_EQ(s.messages,
        QStringList{"Calibration failed.\nChar00: the Steady-Pose was rejected (the sensor check failed)."});
}

// Mend: the stop answer removes the actor during the check and the dialog goes; the
// device's next result reaches the form's observer.
TEST_F(SteadyCheck, RemovedActorThenDestroyedDialogLeavesNoDanglingObserver)
{
    ScriptedServices s;
    RecordingObserver form;
    auto* a = kovaActor(s, "Char00", &form, {Correction{Correction::Silent, {}, 0}});
    // Fetched now, as deviceOf returns null once the actor has been removed.
    zucore::EquipmentExt* device = s.deviceOf(a);
    {
        // dlg is declared before script, so the script and its timers go first; its lambdas refer
        // to dlg.
        auto dlg = std::make_unique<CalibratingDlg>(s);
        Script script;
        // The actor goes while its answer is still outstanding; it is the only one, so its removal
        // ends execForPoses.
        script.when([&] { return dlg->phase() == Phase::WaitingResults; }, [&] { s.removeActor(a); });
        dlg->execForPoses({a}, {SteadyPose});
        EXPECT_TRUE(script.done());
    }
    zucore::comm::RequireResult late;
    late.RequireCode = 3;
    // The dialog is already destroyed. If it were still the device's delegate, this call would go
    // to freed memory; form must get the result instead, with ResultCode 0 as constructed.
    s.deliver(device, late);
    EXPECT_EQ(form.received, (QList<QPair<int, int>>{{3, 0}}));
}

// A solver pose whose sensors turned while it was held (a walking performer) is rejected:
// the result page shows the sensors that turned; Retry holds the pose again, and a run whose
// every solver pose was rejected and skipped saves nothing.
TEST_F(SteadyCheck, ASolverPoseRejectedForMovementShowsTheMovedSensorsAndRetryOrSkip)
{
    struct Case {
        const char* name;
        const char* button;
        QStringList messages;
        int saves;
    };
    const Case cases[] = {
        {"retry, then held", "retryBtn", {"Char00: calibrated and saved."}, 1},
        {"skip", "skipBtn", {"Char00: not calibrated: every pose was rejected."}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServices s;
        RecordingObserver form;
        auto* a = kovaActor(s, "Char00", &form);
        // These are the ids that the page must show; the progress value itself carries no sensors.
        s.moved[a] = {5, 6, 7};
        int attempts = 0;
        // A negative last value is a rejection. The first hold is rejected and a second one,
        // reached only through Retry, passes.
        s.progressScript = [&attempts](int, zucore::solver::Actor*) {
            return ++attempts == 1 ? std::vector<double>{0.5, -1.0} : std::vector<double>{0.5, 1.0};
        };
        CalibratingDlg dlg(s);
        QList<QList<int>> pages;
        QString hint;
        Script script;
        script.when([&] { return dlg.phase() == Phase::ResultPage; },
            [&] {
                pages << visibleSensors(dlg.resultView(a));
                hint = dlg.findChild<QLabel*>("GPosFailedHint")->text();
                dlg.findChild<QPushButton*>(c.button)->click();
            });
        dlg.execForPoses({a}, {APose});
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(pages, (QList<QList<int>>{{5, 6, 7}}));
        EXPECT_TRUE(hint.startsWith("The following sensors failed this calibration. Please keep steady."))
            << hint.toStdString();
        EXPECT_EQ(s.count("calibrate 1 Char00"), QString(c.button) == "retryBtn" ? 2 : 1);
        // In the skip case A was the only pose and it was rejected, so there is nothing to save.
        EXPECT_EQ(s.count("save Char00"), c.saves);
        EXPECT_EQ(s.messages, c.messages);
    }
}

// The steady stance is held to the solver's rule too: a performer who walks during the
// Steady pose fails it even when the devices' own check passes; the result page shows the
// sensors that turned, Retry holds the stance again, Skip goes on to the next pose.
TEST_F(SteadyCheck, APerformerWhoMovesDuringTheSteadyPoseFailsItWithTheMovedSensors)
{
    struct Case {
        const char* name;
        const char* button;
        int steadyChecks;
    };
    const Case cases[] = {{"retry, then held", "retryBtn", 2}, {"skip", "skipBtn", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServices s;
        RecordingObserver form;
        // Both device checks pass, so only the solver's steady hold can bring up the result page.
        auto* a = kovaActor(s, "Char00", &form, {answer({}), answer({})});
        s.moved[a] = {2, 3, 5, 6};
        int stances = 0;
        s.progressScript = [&stances](int step, zucore::solver::Actor*) {
            // Only the first steady hold is rejected. Steps for other poses are answered before
            // the counter, so they do not use up an attempt.
            if (step != kSteadyHoldStep)
                return std::vector<double>{0.5, 1.0};
            return ++stances == 1 ? std::vector<double>{-1.0} : std::vector<double>{1.0};
        };
        CalibratingDlg dlg(s);
        QList<QList<int>> pages;
        QString title;
        Script script;
        script.when([&] { return dlg.phase() == Phase::ResultPage; },
            [&] {
                pages << visibleSensors(dlg.resultView(a));
                title = dlg.windowTitle();
                dlg.findChild<QPushButton*>(c.button)->click();
            });
        dlg.execForPoses({a}, {SteadyPose, APose});
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(pages, (QList<QList<int>>{{2, 3, 5, 6}}));
        EXPECT_EQ(title, QStringLiteral("Steady-Pose"));
        // Retry repeats both halves of the check, the device correction and the solver hold, so
        // the two counts go up together.
        EXPECT_EQ(s.count("calibrate 3 Char00"), c.steadyChecks);
        EXPECT_EQ(s.count("correct dev0"), c.steadyChecks);
        EXPECT_EQ(s.count("calibrate 1 Char00"), 1);
        EXPECT_EQ(s.deviceDelegate(s.deviceOf(a)), &form);
        // Skipping Steady still leads to a save here because the A pose was held.
        EXPECT_EQ(s.messages, QStringList{"Char00: calibrated and saved."});
    }
}

// Of several actors only one performer moves during the Steady pose: the page names whose
// performer it was (its tab, with the tab bar shown) and shows only that actor's sensors.
TEST_F(SteadyCheck, OneOfTwoPerformersMovingDuringTheSteadyPoseIsNamed)
{
    ScriptedServices s;
    RecordingObserver form1, form2;
    auto* a = kovaActor(s, "Char00", &form1, {answer({}), answer({})});
    auto* b = kovaActor(s, "Char01", &form2, {answer({}), answer({})});
    s.moved[b] = {2, 3};
    int stances = 0;
    s.progressScript = [&stances, b](int step, zucore::solver::Actor* actor) {
        if (step != kSteadyHoldStep)
            return std::vector<double>{0.5, 1.0};
        // The && stops before the increment for Char00, so stances counts only Char01's holds and
        // its first one is rejected whichever actor is asked first.
        return actor == b && ++stances == 1 ? std::vector<double>{-1.0} : std::vector<double>{1.0};
    };
    CalibratingDlg dlg(s);
    // Values are copied out on the page and compared after the run, so the test fails if the page
    // never came up.
    QStringList tabNames;
    bool barShown = false, otherHidden = false;
    QList<int> shownSensors;
    Script script;
    script.when([&] { return dlg.phase() == Phase::ResultPage; },
        [&] {
            auto* tabs = dlg.findChild<QTabWidget*>("GPoseResult");
            for (int i = 0; i < tabs->count(); ++i)
                tabNames << tabs->tabText(i);
            barShown = tabs->findChild<QTabBar*>()->isVisibleTo(&dlg);
            otherHidden = dlg.resultView(a)->isHidden();
            shownSensors = visibleSensors(dlg.resultView(b));
            dlg.findChild<QPushButton*>("skipBtn")->click();
        });
    dlg.execForPoses({a, b}, {SteadyPose, APose});
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(tabNames, QStringList{"Char01"});
    EXPECT_TRUE(barShown);
    EXPECT_TRUE(otherHidden);
    EXPECT_EQ(shownSensors, (QList<int>{2, 3}));
}

}  // namespace
