// The solver parameters, smoothing, Kalman and model alignment panels over fake actors:
// what they show, what an edit sends, what they refuse, and that nothing they show is
// written back rounded.
#include "app/actorsetup/kalmanfields.h"
#include "app/actorsetup/ytactoralignmentwidget.h"
#include "app/actorsetup/ytkalmancontactwidget.h"
#include "app/actorsetup/ytkalmanparameterswidget.h"
#include "app/actorsetup/ytparameterswidget.h"
#include "app/actorsetup/ytsmoothfactorwidget.h"
#include "tests/app/actorsetup/panels/panelsenv.h"
#include "tests/support/prompts/promptresponder.h"
#include "ui_ytactoralignmentwidget.h"
#include "ui_ytkalmancontactwidget.h"
#include "ui_ytkalmanparameterswidget.h"
#include "ui_ytparameterswidget.h"
#include "ui_ytsmoothfactorwidget.h"
#include "zucore/solver/coresolver.h"

#include <QTranslator>

namespace {

using namespace panelstest;
using zucore::solver::CoreSolver;
using zucore::solver::KalmanParams;
namespace kf = kalmanfields;

// Gives the tests short names for the five panels' forms, and reads the solver's records directly,
// so that what a panel shows and what the solver holds can be compared separately.
class SolverPanels : public PanelsTest
{
protected:
    Ui::YTParametersWidget* params() const { return module->parameters()->widget()->form(); }
    Ui::YTSmoothFactorWidget* smooth() const { return module->smoothing()->widget()->form(); }
    Ui::YTKalmanParametersWidget* kalman() const { return module->kalmanParameters()->widget()->form(); }
    Ui::YTKalmanContactWidget* contact() const { return module->kalmanContact()->widget()->form(); }
    Ui::YTActorAlignmentWidget* align() const { return module->alignment()->form(); }
    // Returns a copy: changing it does nothing until it is passed to setKalmanParams().
    KalmanParams record(Actor* a) const
    {
        KalmanParams k;
        ActorSolver::instance().getKalmanParams(&k, a);
        return k;
    }
    // Takes one of the kalmanfields accessors, such as &kf::hipH. They return a reference into a
    // record they may modify, so the value is read from a local copy and returned by value.
    double valueOf(Actor* a, double& (*field)(KalmanParams&)) const
    {
        KalmanParams k = record(a);
        return field(k);
    }
};

TEST_F(SolverPanels, WithoutAnActorThePanelsShowTheDefaults)
{
    EXPECT_FALSE(module->parameters()->widget()->isEnabled());
    EXPECT_EQ(params()->comboBox_Mag->currentIndex(), 0);
    // This box is inverted: ticked means that climb contact is off.
    EXPECT_TRUE(params()->checkBox_GC->isChecked()) << "climb contact off";
    EXPECT_TRUE(params()->checkBox_Feet->isChecked());
    EXPECT_FALSE(params()->checkBox_Hands->isChecked());
    EXPECT_FALSE(params()->checkBox_Hip->isChecked());
    EXPECT_TRUE(params()->checkBox_CoM->isChecked());
    EXPECT_EQ(params()->groundLevel->text(), QStringLiteral("0.0"));
    // The field shows the stored hip height times 100: the default 1.2 reads 120.0.
    EXPECT_EQ(params()->lineEdit_HH->text(), QStringLiteral("120.0"));
    EXPECT_EQ(params()->lineEdit_CoM->text(), QStringLiteral("0.8000"));
    EXPECT_EQ(params()->label_JS->text(), QStringLiteral("0.65"));
    EXPECT_EQ(params()->label_SS->text(), QStringLiteral("0.85"));
    EXPECT_EQ(params()->label_SC->text(), QStringLiteral("0.25"));
    EXPECT_FALSE(params()->btnApply->isEnabled());
    const QStringList shown = {kalman()->lineEdit_wERR->text(), kalman()->lineEdit_aERR->text(),
        kalman()->lineEdit_alpha->text(), kalman()->lineEdit_dERR->text(), kalman()->lineEdit_gERR->text(),
        kalman()->lineEdit_damp->text(), kalman()->lineEdit_damp1->text(), kalman()->lineEdit_c->text(),
        kalman()->lineEdit_g->text()};
    // Each field has its own number of decimals: two for most, but four for dERR, where two would
    // leave only 0.01 of 0.0076.
    EXPECT_EQ(shown, QStringList({"0.30", "196.03", "5.00", "0.0076", "0.73", "1.00", "1.00", "1.33", "1.00"}));
    EXPECT_EQ(contact()->lineEdit_stick->text(), QStringLiteral("0"));
    EXPECT_EQ(align()->label_Yaw->text(), QStringLiteral("0.0"));
    EXPECT_FALSE(module->alignment()->isEnabled());
    // The Kalman panel stays usable without an actor, unlike the Parameters and alignment panels.
    EXPECT_TRUE(module->kalmanParameters()->widget()->isEnabled());
}

TEST_F(SolverPanels, ANewActorWithoutAFileGetsTheDefaults)
{
    CoreSolver::instance().enableLostDataFitting(true);
    Actor* a = addActor(Actor::DeviceKind, 1);
    ActorSolver& s = ActorSolver::instance();
    float joint = 0, step = 0, constraint = 0;
    s.stiffnessPercent(&joint, &step, &constraint, a);
    EXPECT_FLOAT_EQ(joint, 0.65f);
    EXPECT_FLOAT_EQ(step, 0.85f);
    EXPECT_FLOAT_EQ(constraint, 0.25f);
    KalmanParams k = record(a);
    // Compared as floats, so a default that passed through single precision on its way still
    // matches.
    EXPECT_FLOAT_EQ(float(kf::hipH(k)), 1.2f);
    EXPECT_FLOAT_EQ(float(kf::acmm(k)), 0.8f);
    EXPECT_TRUE(kf::massSwitch(k));
    EXPECT_EQ(s.magneticImmune(a), 0);
    EXPECT_FALSE(s.isClimbContactEnabled(a));
    EXPECT_FLOAT_EQ(s.getGroundHeight(a), 0.0f);
    // The option numbers follow the panel's boxes: 0 feet, 1 hands, 2 hip.
    EXPECT_TRUE(s.contactOption(0, a));
    EXPECT_FALSE(s.contactOption(1, a));
    EXPECT_FALSE(s.contactOption(2, a));
    const zucore::solver::SmoothFactors f = s.getSmoothFactor(a);
    // The order is displacement of hip, feet and global, then rotation of the same three.
    EXPECT_EQ(std::vector<int>({f.hipDisp, f.feetDisp, f.globalDisp, f.hipRot, f.feetRot, f.globalRot}),
        std::vector<int>({5, 3, 3, 5, 3, 3}));
    EXPECT_FALSE(s.isSmoothFilterEnabled(a));
    // Starts as ones, so the zeros checked below must have been written by modelRotation().
    double r[3] = {1, 1, 1};
    s.modelRotation(r, a);
    EXPECT_EQ(std::vector<double>(r, r + 3), std::vector<double>({0, 0, 0}));
    EXPECT_FALSE(CoreSolver::instance().isFootLockEnabled());
    EXPECT_TRUE(module->parameters()->widget()->isEnabled());
    EXPECT_FALSE(params()->btnApply->isEnabled()) << "a device actor has nothing to recalculate";
    // The factor fields open only when smoothing is switched on, and it is off by default.
    EXPECT_FALSE(smooth()->lineEdit_HD->isEnabled());
}

TEST_F(SolverPanels, EditsReachTheSolver)
{
    Actor* a = addActor(Actor::DeviceKind, 1);
    ActorSolver& s = ActorSolver::instance();
    // One slider step is a hundredth, so 37 reads and applies as 0.37.
    params()->horizontalSlider_JS->setValue(37);
    EXPECT_EQ(params()->label_JS->text(), QStringLiteral("0.37"));
    float joint = 0, step = 0, constraint = 0;
    s.stiffnessPercent(&joint, &step, &constraint, a);
    EXPECT_FLOAT_EQ(joint, 0.37f);
    // Unticking the inverted box allows climb contact, and ticking it again forbids it.
    params()->checkBox_GC->setChecked(false);
    EXPECT_TRUE(s.isClimbContactEnabled(a));
    params()->checkBox_GC->setChecked(true);
    EXPECT_FALSE(s.isClimbContactEnabled(a));
    params()->comboBox_Mag->setCurrentIndex(2);
    EXPECT_EQ(s.magneticImmune(a), 2);
    // One foot lock for every actor.
    params()->checkBox_footLock->setChecked(true);
    EXPECT_TRUE(CoreSolver::instance().isFootLockEnabled());
    Actor* b = addActor(Actor::DeviceKind, 1);
    // The lock was switched on under the first actor; the box still shows it after another has
    // been added, because the state lies in CoreSolver and not in an actor.
    EXPECT_TRUE(params()->checkBox_footLock->isChecked());
    (void)b;
    params()->checkBox_footLock->setChecked(false);

    // The slider counts tenths of a degree: -1800 is -180.0.
    align()->horizontalSlider_Yaw->setValue(-1800);
    EXPECT_EQ(align()->label_Yaw->text(), QStringLiteral("-180.0"));
    double r[3];
    // Read from b: the actor added last is the current one, so the slider's value goes there and
    // not to a.
    s.modelRotation(r, b);
    EXPECT_DOUBLE_EQ(r[0], -180.0);
    // Pitch and roll end at 45 degrees either way, while yaw reaches 180. Using the sliders' own
    // limits checks that range too.
    align()->horizontalSlider_Pitch->setValue(align()->horizontalSlider_Pitch->minimum());
    align()->horizontalSlider_Roll->setValue(align()->horizontalSlider_Roll->maximum());
    EXPECT_EQ(align()->label_Pitch->text(), QStringLiteral("-45.0"));
    EXPECT_EQ(align()->label_Roll->text(), QStringLiteral("45.0"));
}

TEST_F(SolverPanels, TheLineEditsTakeNumbersOnly)
{
    Actor* a = addActor(Actor::DeviceKind, 1);
    type(params()->lineEdit_HH, QStringLiteral("150"));
    // The field takes the height times 100, so 150 is stored as 1.5.
    EXPECT_DOUBLE_EQ(valueOf(a, &kf::hipH), 1.5);
    // Fills the field again from the solver, which turns the typed 150 into 150.0.
    module->parameters()->widget()->refresh();
    EXPECT_EQ(params()->lineEdit_HH->text(), QStringLiteral("150.0"));

    QTest::keyClicks(params()->groundLevel, QStringLiteral("abc"));
    EXPECT_EQ(params()->groundLevel->text(), QStringLiteral("0.0")) << "letters cannot be typed";

    // An emptied field comes back as it was and applies nothing.
    const std::vector<std::string> calls = tracedCalls([&] {
        params()->lineEdit_CoM->setFocus();
        params()->lineEdit_CoM->selectAll();
        QTest::keyClick(params()->lineEdit_CoM, Qt::Key_Delete);
        params()->lineEdit_HH->setFocus();  // the focus leaves the emptied field
        // Sends the focus events itself, so the field sees its focus leave even when the test
        // window is not the active one.
        passThrough(params()->lineEdit_CoM);
    });
    EXPECT_EQ(params()->lineEdit_CoM->text(), QStringLiteral("0.8000"));
    // Every library call whose name starts with KVSet counts, so an unrelated setter would fail
    // this as well.
    EXPECT_EQ(countStarting(calls, "KVSet"), 0u);

    // The contact panel's stick takes whole numbers.
    QLineEdit* stick = contact()->lineEdit_stick;
    type(stick, QStringLiteral("4.5"));
    // The point is refused and the digits around it are kept, so 4.5 becomes 45 and not 4.
    EXPECT_EQ(stick->text(), QStringLiteral("45"));
    // The contact fields reach the solver only through Apply.
    contact()->pushButton_Apply->click();
    EXPECT_EQ(record(a).int2, 45);
}

TEST_F(SolverPanels, NothingShownIsWrittenBackRounded)
{
    Actor* a = addActor(Actor::FileKind, 1);
    ActorSolver& s = ActorSolver::instance();
    KalmanParams k = record(a);
    // Each value has more digits than its field shows, so writing back the shown text would change
    // it: 0.896 would come back as 0.90.
    kf::kFeetX(k) = 0.896;
    kf::gERR(k) = 0.73028;
    kf::c(k) = 1.326665;
    kf::hipH(k) = 1.2345;
    s.setKalmanParams(&k, a);
    s.setJointStiffness(0.657, a);
    s.setGroundHeight(0.0123f, a);
    s.setModelRotation(12.34, 3.21, 0.0, a);
    // Letting go of the actor and choosing it again makes all panels load the values set above.
    ActorsManager::instance().setCurrentActor(nullptr, true);
    ActorsManager::instance().setCurrentActor(a, true);

    struct Held {
        KalmanParams k;
        float joint, ground;
        double r[3];
    };
    auto held = [&] {
        // Filled in the order of the members: the record, joint and ground as zeros, then the
        // rotation. The calls below overwrite the zeros.
        Held h{record(a), 0, 0, {0, 0, 0}};
        float step = 0, constraint = 0;
        s.stiffnessPercent(&h.joint, &step, &constraint, a);
        h.ground = s.getGroundHeight(a);
        s.modelRotation(h.r, a);
        return h;
    };
    const Held before = held();
    // 0.0123 is shown times 100 with one decimal: 1.23 becomes 1.2.
    EXPECT_EQ(params()->groundLevel->text(), QStringLiteral("1.2"));
    EXPECT_EQ(align()->label_Yaw->text(), QStringLiteral("12.3"));
    // The slider can hold tenths only, so 12.34 stands at 123. Writing that position back would
    // lose the 0.04.
    EXPECT_EQ(align()->horizontalSlider_Yaw->value(), 123);
    EXPECT_EQ(contact()->lineEdit_kFeetX->text(), QStringLiteral("0.90"));

    auto same = [&](const Held& now, bool yawToo) {
        // Copies again, because the field accessors take a record they could modify.
        KalmanParams x = before.k, y = now.k;
        // Exact comparison is the point here; a tolerance could hide the very rounding that the
        // test looks for.
        EXPECT_EQ(kf::kFeetX(y), kf::kFeetX(x));
        EXPECT_EQ(kf::gERR(y), kf::gERR(x));
        EXPECT_EQ(kf::c(y), kf::c(x));
        EXPECT_EQ(kf::hipH(y), kf::hipH(x));
        EXPECT_EQ(now.joint, before.joint);
        EXPECT_EQ(now.ground, before.ground);
        if (yawToo) {
            EXPECT_EQ(now.r[0], before.r[0]);
        }
        EXPECT_EQ(now.r[1], before.r[1]);
        EXPECT_EQ(now.r[2], before.r[2]);
    };
    // The steps run one after another on the same actor and are each compared with the state
    // before the first, so a small drift cannot build up unnoticed.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"refresh",
            [&] {
                module->parameters()->widget()->refresh();
                module->alignment()->refresh();
            }},
        {"Apply everywhere",
            [&] {
                // Nothing was edited, so Apply must leave the stored values alone instead of
                // parsing the texts.
                kalman()->pushButton_Apply->click();
                contact()->pushButton_Apply->click();
                smooth()->pushButton_Apply->click();
            }},
        {"focus through every field",
            [&] {
                for (QLineEdit* e : module->parameters()->findChildren<QLineEdit*>())
                    passThrough(e);
                for (QLineEdit* e : module->kalmanParameters()->findChildren<QLineEdit*>())
                    passThrough(e);
                for (QLineEdit* e : module->kalmanContact()->findChildren<QLineEdit*>())
                    passThrough(e);
                for (QLineEdit* e : module->smoothing()->findChildren<QLineEdit*>())
                    passThrough(e);
                // Leaving a field sends nothing in these two panels; a field wrongly marked as
                // edited by the focus would show only at Apply.
                kalman()->pushButton_Apply->click();
                contact()->pushButton_Apply->click();
            }},
        {"language change", [&] { env->sdk->notifyLanguageChanged(); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.first);
        step.second();
        same(held(), true);
    }
    align()->horizontalSlider_Yaw->setValue(200);
    const Held turned = held();
    // Moving yaw must not carry the other angles along: pitch stays 3.21 although its slider can
    // only stand at 32.1.
    same(turned, false);
    EXPECT_DOUBLE_EQ(turned.r[0], 20.0);
}

TEST_F(SolverPanels, ApplyAndResetRecalculateAFileActor)
{
    Actor* file = addActor(Actor::FileKind, 1);
    // A file actor has recorded frames to calculate again, so both Apply buttons are open.
    EXPECT_TRUE(params()->btnApply->isEnabled());
    EXPECT_TRUE(align()->btnApply->isEnabled());
    // Moves the step stiffness to 0.10, away from its default, so that the reset has something to
    // undo.
    params()->horizontalSlider_SS->setValue(10);
    const std::vector<std::string> reset = tracedCalls([&] { params()->pushButtonReset->click(); });
    float joint = 0, step = 0, constraint = 0;
    ActorSolver::instance().stiffnessPercent(&joint, &step, &constraint, file);
    EXPECT_FLOAT_EQ(step, 0.85f);
    EXPECT_EQ(params()->label_SS->text(), QStringLiteral("0.85"));
    // Exactly one recalculation, although the reset sets many values: one per value would repeat
    // the work over all frames.
    EXPECT_EQ(countStarting(reset, "KVCalculateFrames"), 1u);

    Actor* device = addActor(Actor::DeviceKind, 1);
    ActorSolver::instance().setModelRotation(5, 6, 7, device);
    // The rotation was set past the panel, so the actor is chosen anew to make the panel load it.
    ActorsManager::instance().setCurrentActor(nullptr, true);
    ActorsManager::instance().setCurrentActor(device, true);
    EXPECT_FALSE(align()->btnApply->isEnabled());
    const std::vector<std::string> deviceReset = tracedCalls([&] { align()->pushButtonReset->click(); });
    double r[3] = {1, 1, 1};
    ActorSolver::instance().modelRotation(r, device);
    EXPECT_EQ(std::vector<double>(r, r + 3), std::vector<double>({0, 0, 0}));
    // The reset clears a device actor's rotation too, but there are no frames to calculate again.
    EXPECT_EQ(countStarting(deviceReset, "KVCalculateFrames"), 0u);
}

TEST_F(SolverPanels, ALanguageChangeKeepsWhatIsShown)
{
    Actor* a = addActor(Actor::DeviceKind, 1);
    params()->comboBox_Mag->setCurrentIndex(1);
    align()->horizontalSlider_Pitch->setValue(123);
    struct Marks : QTranslator {
        QString translate(const char* ctx, const char* src, const char*, int) const override
        {
            const QByteArray c(ctx);
            // Marks the texts of contexts that start with "YT". The null string for the others
            // tells Qt that there is no translation, so they keep their source text.
            return c.startsWith("YT") ? QStringLiteral("~") + QString::fromUtf8(src) : QString();
        }
        // A QTranslator without a loaded file counts as empty, and installTranslator() would then
        // announce no language change.
        bool isEmpty() const override { return false; }
    } marks;
    QCoreApplication::installTranslator(&marks);
    env->sdk->notifyLanguageChanged();
    // The translator is a local object and must not stay installed; the texts already set keep
    // their mark for the checks below.
    QCoreApplication::removeTranslator(&marks);
    // Translating a combo box anew can reset its choice. The index must survive, and the solver
    // must not be sent a passing one, as the check on magneticImmune shows.
    EXPECT_EQ(params()->comboBox_Mag->currentIndex(), 1);
    EXPECT_EQ(params()->comboBox_Mag->currentText(), QStringLiteral("~On-feet"));
    EXPECT_EQ(ActorSolver::instance().magneticImmune(a), 1);
    EXPECT_EQ(align()->label_Pitch->text(), QStringLiteral("12.3"));
    EXPECT_EQ(align()->label->text(), QStringLiteral("~Yaw:"));
    EXPECT_EQ(params()->label_JS->text(), QStringLiteral("0.65"));
}

TEST_F(SolverPanels, SmoothingRefusesBadFactorsAndShowsTheActorsOwn)
{
    Actor* a = addActor(Actor::DeviceKind, 1);
    smooth()->checkBox_Enable->setChecked(true);
    EXPECT_TRUE(ActorSolver::instance().isSmoothFilterEnabled(a));
    EXPECT_TRUE(smooth()->lineEdit_HD->isEnabled());
    // "1" and "50" are taken; "51" cannot be typed.
    type(smooth()->lineEdit_HD, QStringLiteral("1"));
    type(smooth()->lineEdit_OR, QStringLiteral("50"));
    // The field already holds 3, so taking both digits would make 351, above the limit of 50.
    QTest::keyClicks(smooth()->lineEdit_FD, QStringLiteral("51"));
    EXPECT_NE(smooth()->lineEdit_FD->text(), QStringLiteral("351"));
    // Puts a valid factor back, so that Apply is not refused because of this field.
    smooth()->lineEdit_FD->setText(QStringLiteral("3"));
    smooth()->pushButton_Apply->click();
    zucore::solver::SmoothFactors f = ActorSolver::instance().getSmoothFactor(a);
    EXPECT_EQ(f.hipDisp, 1);
    EXPECT_EQ(f.globalRot, 50);

    // Another actor with its own values: a bad Apply shows that actor's values again.
    Actor* b = addActor(Actor::DeviceKind, 1);
    smooth()->checkBox_Enable->setChecked(true);
    // setText() bypasses the checks on typing, so 0, below the smallest factor 1, and the empty
    // field next to it both reach Apply.
    smooth()->lineEdit_HR->setText(QStringLiteral("0"));
    smooth()->lineEdit_FR->clear();
    PromptResponder answers;
    answers.expectMessage(QStringLiteral("Error, Value is invalid!"), QMessageBox::Ok);
    smooth()->pushButton_Apply->click();
    answers.verify();
    EXPECT_EQ(smooth()->lineEdit_HR->text(), QStringLiteral("5"));
    EXPECT_EQ(smooth()->lineEdit_FR->text(), QStringLiteral("3"));
    EXPECT_EQ(smooth()->lineEdit_HD->text(), QStringLiteral("5")) << "b's, not a's applied 1";
    f = ActorSolver::instance().getSmoothFactor(b);
    // The refused Apply changed nothing in the solver; the field and the stored value are checked
    // separately.
    EXPECT_EQ(f.hipRot, 5);

    // Choosing an actor unticks "Lost data fit" and switches fitting off.
    smooth()->checkBox_LostDataFit->setChecked(true);
    // Traced because the panel must also tell the library; unticking the box alone would leave
    // fitting on.
    const std::vector<std::string> calls = tracedCalls([&] { ActorsManager::instance().setCurrentActor(a, true); });
    EXPECT_FALSE(smooth()->checkBox_LostDataFit->isChecked());
    EXPECT_EQ(solvertest::countOf(calls, "KVEnableLostDataFitting 0"), 1u);

    smooth()->pushButtonReset->click();
    EXPECT_FALSE(ActorSolver::instance().isSmoothFilterEnabled(a));
    EXPECT_FALSE(smooth()->checkBox_Enable->isChecked());
    EXPECT_FALSE(smooth()->lineEdit_HD->isEnabled());
    f = ActorSolver::instance().getSmoothFactor(a);
    // This actor had 1 applied earlier, so 5 shows that the reset reached the solver and not only
    // the fields.
    EXPECT_EQ(f.hipDisp, 5);
}

TEST_F(SolverPanels, KalmanChangesRefreshBothKalmanPanels)
{
    Actor* a = addActor(Actor::DeviceKind, 1);
    type(kalman()->lineEdit_damp, QStringLiteral("2.5"));
    kalman()->pushButton_Apply->click();
    EXPECT_DOUBLE_EQ(valueOf(a, &kf::damp), 2.5);
    // The contact panel shows the new record: a value set behind it appears there.
    KalmanParams k = record(a);
    kf::tol1(k) = 0.5;
    // No actor is chosen anew and no panel is touched: the change of the record alone must refresh
    // both panels.
    ActorSolver::instance().setKalmanParams(&k, a);
    EXPECT_EQ(contact()->lineEdit_tol1->text(), QStringLiteral("0.50"));
    EXPECT_EQ(kalman()->lineEdit_damp->text(), QStringLiteral("2.50"));
    // A contact switch of the Parameters panel refreshes both.
    contact()->lineEdit_tol2->setText(QStringLiteral("stale"));
    kalman()->lineEdit_g->setText(QStringLiteral("stale"));
    // The hip contact is part of the same record, so ticking this box must refresh the two Kalman
    // panels as well.
    params()->checkBox_Hip->setChecked(true);
    EXPECT_TRUE(ActorSolver::instance().contactOption(2, a));
    EXPECT_EQ(contact()->lineEdit_tol2->text(), QStringLiteral("-0.02"));
    EXPECT_EQ(kalman()->lineEdit_g->text(), QStringLiteral("1.00"));
}

}  // namespace
