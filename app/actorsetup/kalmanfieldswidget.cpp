/*
 * Shows chosen fields of the current actor's record and writes back the edited ones. A derived
 * form hands its field table to start(), which sets up the inputs, registers with the solver and
 * the actor list and fills the fields. Both kinds of notification end in slotOnRefresh(), which
 * reads the record again and replaces text typed but not yet applied.
 */
#include "app/actorsetup/kalmanfieldswidget.h"

#include "app/actorsetup/numberfield.h"

#include <QAbstractButton>
#include <QLineEdit>

using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;

KalmanFieldsWidget::KalmanFieldsWidget(QWidget* parent)
    : QWidget(parent)
{}

KalmanFieldsWidget::~KalmanFieldsWidget()
{
    if (!started_)
        return;
    ActorSolver::instance().removeSolvingFactorsListener(this);
    ActorsManager::instance().removeDelegate(this);
}

void KalmanFieldsWidget::start(const QList<Field>& fields, QWidget* refreshButton)
{
    fields_ = fields;
    for (const Field& f : fields_) {
        // A set integer pointer decides the kind of field; value is used only when integer is
        // null. The lower bound is written as a subtraction because 2147483648 does not fit an
        // int.
        if (f.integer)
            numberfield::makeInteger(f.edit, -2147483647 - 1, 2147483647);
        else
            numberfield::makeDecimal(f.edit);
    }
    started_ = true;
    ActorSolver::instance().addSolvingFactorsListener(this);
    ActorsManager::instance().addDelegate(this);
    slotOnRefresh();
    if (auto* button = qobject_cast<QAbstractButton*>(refreshButton))
        connect(button, &QAbstractButton::clicked, this, &KalmanFieldsWidget::slotOnRefresh);
}

void KalmanFieldsWidget::slotOnRefresh()
{
    // Without a current actor the fields show what a default-constructed record holds.
    KalmanParams record;
    if (Actor* actor = ActorsManager::instance().currentActor())
        ActorSolver::instance().getKalmanParams(&record, actor);
    for (const Field& f : fields_) {
        const QString text =
            f.integer ? QString::asprintf(f.format, f.integer(record)) : QString::asprintf(f.format, f.value(record));
        numberfield::show(f.edit, text);
    }
}

void KalmanFieldsWidget::on_pushButton_Apply_clicked()
{
    Actor* actor = ActorsManager::instance().currentActor();
    if (!actor)
        return;
    KalmanParams record;
    // The record is read afresh, so fields nobody edited go back with the solver's present values.
    ActorSolver::instance().getKalmanParams(&record, actor);
    bool changed = false;
    bool refused = false;
    for (const Field& f : fields_) {
        if (!numberfield::edited(f.edit))
            continue;  // written back exactly as the solver has it
        if (!numberfield::acceptable(f.edit)) {
            refused = true;
            continue;
        }
        if (f.integer)
            f.integer(record) = numberfield::integer(f.edit);
        else
            f.value(record) = numberfield::decimal(f.edit);
        changed = true;
    }
    // One bad field holds back the valid ones too. Those keep their typed text and still count as
    // edited at the next Apply.
    if (refused) {
        // Text that is no number applies nothing: the fields show what they showed.
        for (const Field& f : fields_)
            if (numberfield::edited(f.edit) && !numberfield::acceptable(f.edit))
                numberfield::restore(f.edit);
        return;
    }
    if (changed)
        ActorSolver::instance().setKalmanParams(&record, actor);
}

void KalmanFieldsWidget::kalmanParamsChanged(const KalmanParams*, Actor*)
{
    slotOnRefresh();
}

void KalmanFieldsWidget::currentActorChanged(Actor*, Actor*, zucore::solver::ActorsManagerBase*)
{
    slotOnRefresh();
}
