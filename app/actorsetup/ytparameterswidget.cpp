/*
 * Shows and edits the current actor's solver settings: stiffness, magnetic mode, contacts, ground
 * height and three fields of its Kalman record. Edits go straight to ActorSolver, with shown_
 * keeping a copy of several of them for the labels; refresh reads the solver back into the widgets
 * with their signals blocked. Loading a file and resetting both build a Values and send it through
 * apply, while saving asks the solver. Foot lock is the exception: it belongs to CoreSolver and is
 * neither per actor nor stored in the file. Apply recalculates the recording with the current
 * settings.
 */
#include "app/actorsetup/ytparameterswidget.h"

#include "app/shell/feedback/busyrun.h"

#include "app/actorsetup/kalmanfields.h"
#include "app/actorsetup/numberfield.h"
#include "app/actorsetup/panelcontainer.h"
#include "resources/actorsetup/actorsetup_resources.h"
#include "ui_ytparameterswidget.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/params/actorparamfile.h"

#include <QDebug>
#include <QIcon>
#include <QSignalBlocker>

#include <cmath>

using zucore::solver::ActorSolver;
using zucore::solver::CoreSolver;
using zucore::solver::PlayController;
namespace kf = kalmanfields;

namespace {

QString twoDecimals(double v)
{
    return QString::asprintf("%0.2f", v);
}

}  // namespace

// One set of fallbacks serves the empty panel, the reset and the values that a file load starts
// from.
YTParametersWidget::Values YTParametersWidget::defaults()
{
    return Values();
}

YTParametersWidget::YTParametersWidget(QWidget* parent)
    : ActorParamsWidget(parent)
    , ui_(new Ui::YTParametersWidget)
{
    initActorSetupResources();
    ui_->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/qss/resources/qss/selected.png")));
    numberfield::makeDecimal(ui_->groundLevel);
    numberfield::makeDecimal(ui_->lineEdit_HH);
    numberfield::makeDecimal(ui_->lineEdit_CoM);
    observe();
    // Paired with removeDelegate in the destructor, so the controller does not keep a pointer to a
    // destroyed panel.
    PlayController::instance().addDelegate(this);
    // The list needs its three entries before refresh selects one of them.
    fillMagneticList();
    // Switches foot lock off for the whole solver whenever a panel is built, ahead of the refresh
    // that reads the state into its box.
    CoreSolver::instance().enableFootLock(false);
    refresh();
    setEnabled(false);
    // Blocked so that clearing the box does not reach setContact and change an actor's hand
    // contact.
    const QSignalBlocker block(ui_->checkBox_Hands);
    ui_->checkBox_Hands->setChecked(false);
}

YTParametersWidget::~YTParametersWidget()
{
    PlayController::instance().removeDelegate(this);
}

void YTParametersWidget::fillMagneticList()
{
    // Clearing and refilling a combo box changes its index, first to -1 and then to 0. The flag
    // makes the slot ignore this; otherwise a language change would set the actor's mode to Off.
    refilling_ = true;
    const int at = ui_->comboBox_Mag->currentIndex();
    ui_->comboBox_Mag->clear();
    ui_->comboBox_Mag->addItems({tr("Off"), tr("On-feet"), tr("On-entire")});
    // The old selection returns by position, as the texts may be in another language now. An empty
    // list gave -1, which becomes entry 0.
    ui_->comboBox_Mag->setCurrentIndex(at < 0 ? 0 : at);
    refilling_ = false;
}

void YTParametersWidget::showValueLabels()
{
    ui_->label_JS->setText(twoDecimals(shown_.joint));
    ui_->label_SS->setText(twoDecimals(shown_.step));
    // The sign of the constraint is dropped on the label; shown_ keeps it.
    ui_->label_SC->setText(twoDecimals(std::fabs(shown_.constraint)));
}

void YTParametersWidget::refresh()
{
    Actor* actor = currentActor();
    // Starts from the defaults, which stay in place when there is no actor, and overwrites them
    // with what the solver holds for an actor.
    Values v = defaults();
    if (actor) {
        ActorSolver& s = ActorSolver::instance();
        v.kalman = zucore::solver::KalmanParams();
        s.getKalmanParams(&v.kalman, actor);
        s.stiffnessPercent(&v.joint, &v.step, &v.constraint, actor);
        v.magnetic = s.magneticImmune(actor);
        v.climb = s.isClimbContactEnabled(actor);
        v.ground = s.getGroundHeight(actor);
        for (int i = 0; i < 3; ++i)
            v.contacts[i] = s.contactOption(i, actor);
    }
    shown_ = v;
    ui_->btnApply->setEnabled(actor && actor->kind() == Actor::FileKind);

    // The widgets show the values; nothing goes back to the solver from here.
    const QList<QObject*> shownWidgets = {ui_->horizontalSlider_JS, ui_->horizontalSlider_SS, ui_->horizontalSlider_SC,
        ui_->comboBox_Mag, ui_->checkBox_GC, ui_->checkBox_footLock, ui_->checkBox_Feet, ui_->checkBox_Hands,
        ui_->checkBox_Hip, ui_->checkBox_CoM};
    // The blockers live until the function returns, covering all the setters below. Without them a
    // stiffness of 0.256 would move its slider to 25, and the slot would send 0.25 to the solver.
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    for (QObject* w : shownWidgets)
        blocks.emplace_back(new QSignalBlocker(w));
    ui_->checkBox_footLock->setChecked(CoreSolver::instance().isFootLockEnabled());
    // Limited to the three entries of the list: a mode of 5 selects entry 2.
    ui_->comboBox_Mag->setCurrentIndex(std::max(0, std::min(2, v.magnetic)));
    ui_->horizontalSlider_JS->setValue(int(v.joint * 100));
    ui_->horizontalSlider_SS->setValue(int(v.step * 100));
    ui_->horizontalSlider_SC->setValue(int(v.constraint * 100));
    showValueLabels();
    // The box is the inverse of the solver's flag: checked means climb contact is off.
    ui_->checkBox_GC->setChecked(!v.climb);
    // The solver's height is in metres and the field shows hundredths: 0.05 reads 5.0. The editing
    // slot divides by 100 to match; the hip height works the same way.
    numberfield::show(ui_->groundLevel, QString::asprintf("%.1f", double(v.ground) * 100.0));
    ui_->checkBox_Feet->setChecked(v.contacts[0]);
    ui_->checkBox_Hands->setChecked(v.contacts[1]);
    ui_->checkBox_Hip->setChecked(v.contacts[2]);
    numberfield::show(ui_->lineEdit_HH, QString::asprintf("%.1f", kf::hipH(v.kalman) * 100.0));
    // Shown without scaling, unlike the hip height, so its slot must not divide either.
    numberfield::show(ui_->lineEdit_CoM, QString::asprintf("%.4f", kf::acmm(v.kalman)));
    ui_->checkBox_CoM->setChecked(kf::massSwitch(v.kalman));
}

// ---- edits

void YTParametersWidget::on_horizontalSlider_JS_valueChanged(int value)
{
    // Slider steps are hundredths: 75 stands for 0.75. The copy in shown_ lets a language change
    // redraw the label without asking the solver.
    shown_.joint = float(value / 100.0);
    ui_->label_JS->setText(twoDecimals(value / 100.0));
    qDebug() << "joint stiffness" << ui_->label_JS->text();
    if (Actor* actor = currentActor())
        ActorSolver::instance().setJointStiffness(value / 100.0, actor);
}

void YTParametersWidget::on_horizontalSlider_SS_valueChanged(int value)
{
    shown_.step = float(value / 100.0);
    ui_->label_SS->setText(twoDecimals(value / 100.0));
    if (Actor* actor = currentActor())
        ActorSolver::instance().setStepStiffness(value / 100.0, actor);
}

void YTParametersWidget::on_horizontalSlider_SC_valueChanged(int value)
{
    shown_.constraint = float(value / 100.0);
    ui_->label_SC->setText(twoDecimals(value / 100.0));
    if (Actor* actor = currentActor())
        ActorSolver::instance().setStepConstraint(value / 100.0, actor);
}

void YTParametersWidget::on_comboBox_Mag_currentIndexChanged(int index)
{
    // Index -1 means nothing is selected, which is no mode to pass on.
    if (refilling_ || index < 0)
        return;
    shown_.magnetic = index;
    if (Actor* actor = currentActor())
        ActorSolver::instance().enableMagneticImmune(index, actor);
}

void YTParametersWidget::on_checkBox_GC_toggled(bool checked)
{
    // Inverted just as in refresh; the two must change together.
    shown_.climb = !checked;
    if (Actor* actor = currentActor())
        ActorSolver::instance().enableClimbContact(!checked, actor);
}

void YTParametersWidget::setContact(int option, bool on)
{
    // Options are 0 feet, 1 hands and 2 hip, the order that refresh, apply and the file keys also
    // use.
    shown_.contacts[option] = on;
    if (Actor* actor = currentActor())
        ActorSolver::instance().setContactOption(option, on, actor);
}

void YTParametersWidget::on_checkBox_Feet_toggled(bool checked)
{
    setContact(0, checked);
}

void YTParametersWidget::on_checkBox_Hands_toggled(bool checked)
{
    setContact(1, checked);
}

void YTParametersWidget::on_checkBox_Hip_toggled(bool checked)
{
    setContact(2, checked);
}

void YTParametersWidget::on_groundLevel_editingFinished()
{
    QLineEdit* e = ui_->groundLevel;
    // Editing can finish by merely leaving the field. Testing for an edit keeps the rounded text
    // from replacing the solver's exact height: 0.0512 shows as 5.1 and would come back as 0.051.
    if (numberfield::edited(e) && numberfield::acceptable(e)) {
        // An entry of 12.5 becomes 0.125 metres.
        const double metres = numberfield::decimal(e) / 100.0;
        if (Actor* actor = currentActor()) {
            ActorSolver::instance().setGroundHeight(float(metres), actor);
            shown_.ground = float(metres);
        }
        numberfield::show(e, e->text());
    }
    e->clearFocus();
}

void YTParametersWidget::on_lineEdit_HH_editingFinished()
{
    QLineEdit* e = ui_->lineEdit_HH;
    Actor* actor = currentActor();
    if (actor && numberfield::edited(e) && numberfield::acceptable(e)) {
        ActorSolver& s = ActorSolver::instance();
        // The solver takes the Kalman record as a whole. It is read, one field is changed and it
        // is written back, so the fields edited in other panels survive.
        zucore::solver::KalmanParams k;
        s.getKalmanParams(&k, actor);
        kf::hipH(k) = numberfield::decimal(e) / 100.0;
        s.setKalmanParams(&k, actor);
        numberfield::show(e, e->text());
    }
    e->clearFocus();
}

void YTParametersWidget::on_lineEdit_CoM_editingFinished()
{
    QLineEdit* e = ui_->lineEdit_CoM;
    Actor* actor = currentActor();
    if (actor && numberfield::edited(e) && numberfield::acceptable(e)) {
        ActorSolver& s = ActorSolver::instance();
        zucore::solver::KalmanParams k;
        s.getKalmanParams(&k, actor);
        // The number goes in as typed, matching the unscaled display.
        kf::acmm(k) = numberfield::decimal(e);
        s.setKalmanParams(&k, actor);
        numberfield::show(e, e->text());
    }
    e->clearFocus();
}

void YTParametersWidget::on_checkBox_CoM_toggled(bool checked)
{
    Actor* actor = currentActor();
    if (!actor)
        return;
    ActorSolver& s = ActorSolver::instance();
    zucore::solver::KalmanParams k;
    s.getKalmanParams(&k, actor);
    // Read, changed and written as a whole record, like the two line edits above.
    kf::massSwitch(k) = checked;
    s.setKalmanParams(&k, actor);
}

void YTParametersWidget::on_checkBox_footLock_toggled(bool checked)
{
    // Needs no actor, as the switch applies to the whole solver.
    CoreSolver::instance().enableFootLock(checked);
}

void YTParametersWidget::on_btnApply_clicked()
{
    // The range runs from frame 0 to the total minus one, so 300 frames give 0 to 299.
    Actor* actor = currentActor();
    if (!actor)
        return;
    // The whole recording: solved on a thread of its own, the window painting meanwhile.
    ActorSolver::instance().calculateFrames(0, PlayController::instance().totalFrames() - 1, actor,
        [this](const std::function<void()>& solve) { busyrun::run(window(), solve); });
}

void YTParametersWidget::on_pushButtonReset_clicked()
{
    Actor* actor = currentActor();
    if (!actor)
        return;
    // The solver gets the defaults first, and refresh then shows what it holds. Foot lock and the
    // Kalman fields outside this panel stay as they are. A file actor is recalculated at once; for
    // another kind the new settings are simply in place.
    apply(defaults(), actor);
    refresh();
    if (actor->kind() == Actor::FileKind)
        on_btnApply_clicked();
}

// ---- the actor's file

void YTParametersWidget::apply(const Values& v, Actor* actor)
{
    ActorSolver& s = ActorSolver::instance();
    // Three fields are copied into the actor's present record, and the rest of v.kalman is
    // ignored; writing it whole would undo the settings of the other Kalman panels. The accessors
    // return references that can be assigned to, so the const v is copied into given first.
    zucore::solver::KalmanParams k;
    s.getKalmanParams(&k, actor);
    zucore::solver::KalmanParams given = v.kalman;
    kf::hipH(k) = kf::hipH(given);
    kf::acmm(k) = kf::acmm(given);
    kf::massSwitch(k) = kf::massSwitch(given);
    s.setKalmanParams(&k, actor);
    s.setStepConstraint(v.constraint, actor);
    s.setJointStiffness(v.joint, actor);
    s.setStepStiffness(v.step, actor);
    s.enableMagneticImmune(v.magnetic, actor);
    s.enableClimbContact(v.climb, actor);
    s.setGroundHeight(v.ground, actor);
    for (int i = 0; i < 3; ++i)
        s.setContactOption(i, v.contacts[i], actor);
}

void YTParametersWidget::readKeys(ActorParamFile& file, Actor* actor)
{
    Values v = defaults();
    // These fallbacks, 1.2 and 0.8, always replace the hip height and acmm of the default record,
    // whether or not the file changes them.
    float hip = 1.2f, acmm = 0.8f;
    file.getFloat(QStringLiteral("hipH"), hip);
    file.getFloat(QStringLiteral("acmm"), acmm);
    kf::hipH(v.kalman) = hip;
    kf::acmm(v.kalman) = acmm;
    bool mass = true;
    file.getBool(QStringLiteral("massSwitch"), mass);
    kf::massSwitch(v.kalman) = mass;
    file.getInt(QStringLiteral("MagneticImmune"), v.magnetic);
    // A mode outside 0 to 2 turns into 0 here, so 5 loads as Off, whereas refresh would merely
    // display it as entry 2.
    if (v.magnetic < 0 || v.magnetic > 2)
        v.magnetic = 0;
    file.getFloat(QStringLiteral("jointStiffness"), v.joint);
    file.getFloat(QStringLiteral("stepStiffness"), v.step);
    file.getFloat(QStringLiteral("stepConstraint"), v.constraint);
    // The key without a suffix is the feet option, index 0.
    file.getBool(QStringLiteral("constrain"), v.contacts[0]);
    file.getBool(QStringLiteral("constrainHands"), v.contacts[1]);
    file.getBool(QStringLiteral("constrainHip"), v.contacts[2]);
    // The file holds the solver's flag itself, not the inverted state of the check box.
    file.getBool(QStringLiteral("ClimbConstrain"), v.climb);
    file.getFloat(QStringLiteral("GroundLevel"), v.ground);
    // Applied once all keys are read, so the actor receives one complete set, with defaults for
    // the values the file did not change.
    apply(v, actor);
}

void YTParametersWidget::writeKeys(ActorParamFile& file, Actor* actor)
{
    // Values come from the solver and not from shown_ or the widgets, so a stiffness of 0.256 is
    // saved as such and not as the slider's 0.25.
    ActorSolver& s = ActorSolver::instance();
    zucore::solver::KalmanParams k;
    s.getKalmanParams(&k, actor);
    float joint = 0, step = 0, constraint = 0;
    s.stiffnessPercent(&joint, &step, &constraint, actor);
    file.setFloat(QStringLiteral("hipH"), float(kf::hipH(k)));
    file.setFloat(QStringLiteral("acmm"), float(kf::acmm(k)));
    // Switches are stored as a byte of 1 or 0, and readKeys reads them with getBool.
    file.setByte(QStringLiteral("massSwitch"), kf::massSwitch(k) ? 1 : 0);
    file.setInt(QStringLiteral("MagneticImmune"), s.magneticImmune(actor));
    file.setFloat(QStringLiteral("jointStiffness"), joint);
    file.setFloat(QStringLiteral("stepStiffness"), step);
    file.setFloat(QStringLiteral("stepConstraint"), constraint);
    file.setByte(QStringLiteral("constrain"), s.contactOption(0, actor) ? 1 : 0);
    file.setByte(QStringLiteral("constrainHands"), s.contactOption(1, actor) ? 1 : 0);
    file.setByte(QStringLiteral("constrainHip"), s.contactOption(2, actor) ? 1 : 0);
    file.setByte(QStringLiteral("ClimbConstrain"), s.isClimbContactEnabled(actor) ? 1 : 0);
    file.setFloat(QStringLiteral("GroundLevel"), s.getGroundHeight(actor));
}

// ---- notifications

void YTParametersWidget::currentActorChanging(Actor*, Actor*, ActorsManagerBase*)
{
    // Enabled while the change is under way; currentActorChanged then settles the state by whether
    // the new actor is usable.
    setEnabled(true);
}

void YTParametersWidget::currentActorChanged(Actor* now, Actor*, ActorsManagerBase*)
{
    // The values of the new actor are in the widgets before the panel opens for input.
    refresh();
    setEnabled(usable(now));
}

void YTParametersWidget::fileOpened(const std::string&, int, PlayController*)
{
    // Opens the panel without looking at the current actor; the slots that need one test for it
    // themselves.
    setEnabled(true);
}

void YTParametersWidget::OnLanguageChanged()
{
    // Retranslating resets texts that the panel filled in, so the list and the value labels are
    // rebuilt after it, the labels from shown_.
    ui_->retranslateUi(this);
    fillMagneticList();
    // The labels only: the solver keeps its exact values.
    showValueLabels();
}

// ---- panel

YTParametersPanel::YTParametersPanel(QWidget* parent)
    : QWidget(parent)
    , widget_(putInContainer<YTParametersWidget>(this))
{}
