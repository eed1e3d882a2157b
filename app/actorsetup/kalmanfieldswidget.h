#pragma once
// A view of some fields of the current actor's Kalman record: each field in its line edit,
// refreshed whenever the record or the current actor changes; Apply writes the fields the
// user changed and keeps every other value of the record as the solver has it.
#include "zucore/solver/actorrecords.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

#include <QList>
#include <QString>
#include <QWidget>

class QLineEdit;

class KalmanFieldsWidget : public QWidget,
                           public zucore::solver::ActorSolver::ISolvingFactorsListener,
                           public zucore::solver::ActorsManager::IDelegate
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;
    using KalmanParams = zucore::solver::KalmanParams;

    explicit KalmanFieldsWidget(QWidget* parent = nullptr);
    ~KalmanFieldsWidget() override;

    void kalmanParamsChanged(const KalmanParams* params, Actor* actor) override;
    void currentActorChanged(Actor* now, Actor* old, zucore::solver::ActorsManagerBase* list) override;

public slots:
    void on_pushButton_Apply_clicked();
    void slotOnRefresh();

protected:
    struct Field {
        QLineEdit* edit;
        double& (*value)(KalmanParams&);  // a decimal field
        int& (*integer)(KalmanParams&);  // the integer field
        const char* format;
    };
    // The derived form's fields; then registers, refreshes and connects "refresh".
    void start(const QList<Field>& fields, QWidget* refreshButton);

private:
    QList<Field> fields_;
    bool started_ = false;
};
