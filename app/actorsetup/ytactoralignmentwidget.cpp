/*
 * Edits three rotation angles of the current actor's model through sliders that count tenths of a
 * degree. A slider move updates its label and angles_, then sends all three angles to ActorSolver,
 * which holds the actor's values; refresh goes the other way and reads them back into the panel.
 * The parameter file is read into and written from the solver, not the sliders. Recalculating a
 * recording is a separate step, started by Apply or by a reset on a file actor.
 */
#include "app/actorsetup/ytactoralignmentwidget.h"

#include "app/shell/feedback/busyrun.h"

#include "ui_ytactoralignmentwidget.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/params/actorparamfile.h"
#include "zucore/solver/playcontroller.h"

#include <QSignalBlocker>

using zucore::solver::ActorSolver;
using zucore::solver::PlayController;

namespace {

QString oneDecimal(double v)
{
    return QString::asprintf("%0.1f", v);
}

}  // namespace

YTActorAlignmentWidget::YTActorAlignmentWidget(QWidget* parent)
    : ActorParamsWidget(parent)
    , ui_(new Ui::YTActorAlignmentWidget)
{
    ui_->setupUi(this);
    setFocusPolicy(Qt::StrongFocus);
    observe();
    // The ranges are in tenths: yaw runs from -180.0 to 180.0 degrees, pitch and roll from -45.0
    // to 45.0. They are set before the first refresh, since a slider clamps its value to the range
    // it has at that moment.
    ui_->horizontalSlider_Yaw->setRange(-1800, 1800);
    ui_->horizontalSlider_Pitch->setRange(-450, 450);
    ui_->horizontalSlider_Roll->setRange(-450, 450);
    refresh();
    setEnabled(false);
    ui_->btnApply->setEnabled(false);
}

YTActorAlignmentWidget::~YTActorAlignmentWidget() = default;

void YTActorAlignmentWidget::refresh()
{
    // Without an actor the panel falls back to three zeros.
    double r[3] = {0, 0, 0};
    if (Actor* actor = currentActor())
        ActorSolver::instance().modelRotation(r, actor);
    QSlider* sliders[3] = {ui_->horizontalSlider_Yaw, ui_->horizontalSlider_Pitch, ui_->horizontalSlider_Roll};
    QLabel* labels[3] = {ui_->label_Yaw, ui_->label_Pitch, ui_->label_Roll};
    for (int i = 0; i < 3; ++i) {
        angles_[i] = r[i];
        // Unblocked, setValue would run the slider's slot and send the shortened value back: 12.34
        // becomes position 123, and the solver would be given 12.3. angles_ keeps 12.34.
        const QSignalBlocker block(sliders[i]);
        sliders[i]->setValue(int(r[i] * 10));
        labels[i]->setText(oneDecimal(r[i]));
    }
}

void YTActorAlignmentWidget::turn(int which, double degrees)
{
    // The solver takes the three angles together, so the two that did not move are passed as last
    // read or set, not as their sliders round them.
    angles_[which] = degrees;
    if (Actor* actor = currentActor())
        ActorSolver::instance().setModelRotation(angles_[0], angles_[1], angles_[2], actor);
}

void YTActorAlignmentWidget::on_horizontalSlider_Yaw_valueChanged(int value)
{
    ui_->label_Yaw->setText(oneDecimal(value / 10.0));
    turn(0, value / 10.0);
}

void YTActorAlignmentWidget::on_horizontalSlider_Pitch_valueChanged(int value)
{
    ui_->label_Pitch->setText(oneDecimal(value / 10.0));
    turn(1, value / 10.0);
}

void YTActorAlignmentWidget::on_horizontalSlider_Roll_valueChanged(int value)
{
    ui_->label_Roll->setText(oneDecimal(value / 10.0));
    turn(2, value / 10.0);
}

void YTActorAlignmentWidget::on_btnApply_clicked()
{
    // With 500 frames in total, the range handed to the solver is 0 to 499.
    Actor* actor = currentActor();
    if (!actor)
        return;
    // The whole recording: solved on a thread of its own, the window painting meanwhile.
    ActorSolver::instance().calculateFrames(0, PlayController::instance().totalFrames() - 1, actor,
        [this](const std::function<void()>& solve) { busyrun::run(window(), solve); });
}

void YTActorAlignmentWidget::on_pushButtonReset_clicked()
{
    Actor* actor = currentActor();
    if (!actor)
        return;
    // The solver is reset first because refresh reads the angles back from it.
    ActorSolver::instance().setModelRotation(0, 0, 0, actor);
    refresh();
    if (actor->kind() == Actor::FileKind)
        on_btnApply_clicked();
}

void YTActorAlignmentWidget::readKeys(ActorParamFile& file, Actor* actor)
{
    // An angle that getDouble leaves untouched stays 0. The solver call takes yaw first, unlike
    // the order of the keys here.
    double pitch = 0, roll = 0, yaw = 0;
    file.getDouble(QStringLiteral("Pitch"), pitch);
    file.getDouble(QStringLiteral("Roll"), roll);
    file.getDouble(QStringLiteral("Yaw"), yaw);
    ActorSolver::instance().setModelRotation(yaw, pitch, roll, actor);
}

void YTActorAlignmentWidget::writeKeys(ActorParamFile& file, Actor* actor)
{
    double r[3] = {0, 0, 0};
    // The array is ordered yaw, pitch, roll, hence index 1 for Pitch, 2 for Roll and 0 for Yaw.
    ActorSolver::instance().modelRotation(r, actor);
    file.setDouble(QStringLiteral("Pitch"), r[1]);
    file.setDouble(QStringLiteral("Roll"), r[2]);
    file.setDouble(QStringLiteral("Yaw"), r[0]);
}

void YTActorAlignmentWidget::currentActorChanged(Actor* now, Actor*, ActorsManagerBase*)
{
    refresh();
    const bool on = usable(now);
    // The kind is looked at after usable has accepted the actor; the short circuit keeps a refused
    // one from being dereferenced.
    ui_->btnApply->setEnabled(on && now->kind() == Actor::FileKind);
    setEnabled(on);
}

void YTActorAlignmentWidget::OnLanguageChanged()
{
    // retranslateUi puts the form's own texts back on the labels, so the numbers are saved before
    // it and restored after.
    const QString yaw = ui_->label_Yaw->text(), pitch = ui_->label_Pitch->text(), roll = ui_->label_Roll->text();
    ui_->retranslateUi(this);
    ui_->label_Yaw->setText(yaw);
    ui_->label_Pitch->setText(pitch);
    ui_->label_Roll->setText(roll);
}
