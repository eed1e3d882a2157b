// The posture selection: poses offered and ticked per actor set, the pictures, the run
// order handed to the run dialog, and the dialog's buttons and keys.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/workspace/calibration/calibratingdlg.h"
#include "app/workspace/calibration/calibrationdlg.h"
#include "scriptedservices.h"

using namespace calibtest;

namespace {

class Selection : public ::testing::Test
{
protected:
    // The application object must exist before a test creates its first widget.
    void SetUp() override { ensureApp(); }
};

struct BoxState {
    bool checked;
    bool enabled;
};

struct SelectionCase {
    const char* name;
    QList<ScriptedServices::ActorSpec> actors;
    BoxState steady, t, a, s;
    const char* tPicture;
    const char* aPicture;
    QList<int> runOrder;
};

// A is always present, so only T and S vary. Name, sensors and device stay at their defaults,
// which leaves the actor with no device.
ScriptedServices::ActorSpec spec(int sensorType, int mode, bool calibrated, bool t, bool s)
{
    ScriptedServices::ActorSpec a;
    a.sensorType = sensorType;
    a.mode = mode;
    a.calibrated = calibrated;
    a.parts[0] = t;
    a.parts[1] = true;
    a.parts[2] = s;
    return a;
}

QImage pictureOf(const QString& name) { return QPixmap(":/pic/resources/pic/" + name).toImage(); }

TEST_F(Selection, PosesOfferedAndTickedPerActorSet)
{
    // The cases show the rules for a mixed set. One legacy actor (type 0) takes the Steady pose
    // away from everyone, and a part missing from one actor takes its pose away too: the single
    // arm beside a full body loses S although the full body has it. When all are calibrated,
    // Steady is still offered but not ticked. A is ticked and locked in each case, and the run
    // order is Steady, A, T, S with the unticked ones left out.
    const auto kova = spec(1, 2, false, true, true);
    const QList<SelectionCase> cases = {
        {"full body Kova", {kova, kova}, {true, true}, {true, true}, {true, false}, {true, true},
         "T-Pos.png", "A-Pos.png", {SteadyPose, APose, TPose, SPose}},
        {"all calibrated", {spec(1, 2, true, true, true)}, {false, true}, {true, true}, {true, false},
         {true, true}, "T-Pos.png", "A-Pos.png", {APose, TPose, SPose}},
        {"legacy among Kova", {kova, spec(0, 2, false, true, true)}, {false, false}, {true, true},
         {true, false}, {true, true}, "T-Pos.png", "A-Pos.png", {APose, TPose, SPose}},
        {"upper body", {spec(1, 1, false, true, false)}, {true, true}, {true, true}, {true, false},
         {false, false}, "upbodyT-Pos.png", "upbodyA-Pos.png", {SteadyPose, APose, TPose}},
        {"single right arm with full body", {spec(1, 4, false, true, false), kova}, {true, true},
         {true, true}, {true, false}, {false, false}, "singleArmT-Pos.png", "upbodyA-Pos.png",
         {SteadyPose, APose, TPose}},
        {"lower body", {spec(1, 3, false, false, true)}, {true, true}, {false, false}, {true, false},
         {true, true}, "T-Pos.png", "A-Pos.png", {SteadyPose, APose, SPose}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServices s;
        // Ten minutes per count-down step keeps the run dialog from starting a pose before the
        // script has looked at it.
        s.timings.countdownMs = 600000;
        QList<zucore::solver::Actor*> actors;
        for (auto a : c.actors) {
            a.name = QStringLiteral("Char%1").arg(actors.size());
            actors << s.addActor(a);
        }
        CalibrationDlg dlg(s);
        QList<int> handed;
        Script script;
        // Steps are queued first because execForActors blocks until the dialogs are gone.
        script.when([&] { return dlg.isVisible(); }, [&] {
            const QList<QPair<const char*, BoxState>> boxes = {
                {"GPose", c.steady}, {"TPose", c.t}, {"APose", c.a}, {"SPose", c.s}};
            for (const auto& b : boxes) {
                auto* box = dlg.findChild<QCheckBox*>(b.first);
                EXPECT_EQ(box->isChecked(), b.second.checked) << b.first;
                EXPECT_EQ(box->isEnabled(), b.second.enabled) << b.first;
            }
            const QImage t = pictureOf(c.tPicture);
            const QImage a = pictureOf(c.aPicture);
            // A missing resource would load as a null image on both sides, and the comparisons
            // below could still agree.
            EXPECT_FALSE(t.isNull());
            EXPECT_EQ(dlg.findChild<QLabel*>("TPoseLabel")->pixmap(Qt::ReturnByValue).toImage(), t);
            EXPECT_EQ(dlg.findChild<QLabel*>("APoseLabel")->pixmap(Qt::ReturnByValue).toImage(), a);
            EXPECT_EQ(dlg.focusWidget(), dlg.findChild<QPushButton*>("next"));
            dlg.findChild<QPushButton*>("next")->click();
        });
        // The run dialog is a child of the selection dialog, so findChild gives null until Next
        // has created it.
        script.when([&] { return dlg.findChild<CalibratingDlg*>() && dlg.findChild<CalibratingDlg*>()->isVisible(); },
                    [&] {
                        auto* run = dlg.findChild<CalibratingDlg*>();
                        handed = run->poses();
                        EXPECT_EQ(run->actors().size(), actors.size());
                        EXPECT_FALSE(dlg.isVisible());
                        // Rejecting the run also ends execForActors, which lets the loop go on to
                        // the next case.
                        run->reject();
                    });
        dlg.execForActors(actors);
        EXPECT_TRUE(script.done());
        EXPECT_EQ(handed, c.runOrder);
    }
}

TEST_F(Selection, DeselectAllThenNextAsksForAPoseAndSelectAllTicksWhatIsOffered)
{
    ScriptedServices s;
    auto* a = s.addActor(spec(1, 3, true, false, true));  // lower body, calibrated
    CalibrationDlg dlg(s);
    EXPECT_EQ(dlg.minimumSize(), QSize(717, 495));
    EXPECT_EQ(dlg.maximumSize(), QSize(717, 495));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Posture Calibration Selection"));
    Script script;
    script.when([&] { return dlg.isVisible(); }, [&] {
        auto* select = dlg.findChild<QPushButton*>("selectButton");
        // The first click clears even the A box, which the user cannot untick by hand.
        select->click();
        EXPECT_EQ(select->text(), QStringLiteral("Select all"));
        EXPECT_TRUE(dlg.selectedPoses().isEmpty());
        // Next with nothing selected must only warn; the selection dialog stays open for another
        // try.
        dlg.findChild<QPushButton*>("next")->click();
        EXPECT_EQ(s.messages, QStringList{"No Pose selected."});
        EXPECT_TRUE(dlg.isVisible());
        select->click();
        EXPECT_EQ(select->text(), QStringLiteral("Deselect all"));
        // Steady is on offer (Kova) and follows the button; T is not offered.
        EXPECT_EQ(dlg.selectedPoses(), (QList<int>{SteadyPose, APose, SPose}));
        EXPECT_FALSE(dlg.findChild<QCheckBox*>("TPose")->isChecked());
        dlg.close();
    });
    dlg.execForActor(a);
    EXPECT_TRUE(script.done());
    // filter() matches substrings with case, so setCalibrated is not caught and an empty result
    // means that no solver step was requested.
    EXPECT_TRUE(s.calls.filter("calibrate").isEmpty());
}

TEST_F(Selection, UpKeyActsAsNext)
{
    ScriptedServices s;
    s.timings.countdownMs = 600000;
    auto* a = s.addActor(spec(0, 2, false, true, true));
    CalibrationDlg dlg(s);
    QList<int> handed;
    Script script;
    // The key goes to the dialog itself, not to the Next button, so the dialog must handle it.
    script.when([&] { return dlg.isActiveWindow(); }, [&] { QTest::keyClick(&dlg, Qt::Key_Up); });
    script.when([&] { return dlg.findChild<CalibratingDlg*>() != nullptr; }, [&] {
        handed = dlg.findChild<CalibratingDlg*>()->poses();
        dlg.findChild<CalibratingDlg*>()->reject();
    });
    dlg.execForActor(a);
    EXPECT_TRUE(script.done());
    // Sensor type 0 has no Steady pose, so the run begins with A.
    EXPECT_EQ(handed, (QList<int>{APose, TPose, SPose}));
}

TEST_F(Selection, RemovingTheLastActorClosesWithoutARun)
{
    ScriptedServices s;
    auto* a = s.addActor(spec(1, 2, false, true, true));
    ScriptedServices::ActorSpec other = spec(1, 2, false, true, true);
    other.name = "Char01";
    auto* b = s.addActor(other);
    CalibrationDlg dlg(s);
    Script script;
    // Nothing in the script closes the dialog. The first removal leaves Char01, so it stays open;
    // the second empties the actor list, and that is what ends execForActors.
    script.when([&] { return dlg.isVisible(); }, [&] {
        s.removeActor(a);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_EQ(dlg.actors(), QList<zucore::solver::Actor*>{b});
        s.removeActor(b);
    });
    dlg.execForActors({a, b});
    EXPECT_TRUE(script.done());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.findChild<CalibratingDlg*>(), nullptr);
    EXPECT_TRUE(s.calls.filter("calibrate").isEmpty());
}

}  // namespace

