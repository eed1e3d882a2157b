#pragma once
// Posture selection: which of the steady, T, A and S poses to run for a set of actors,
// offered and pre-ticked as their sensors allow. Next (or Up) hands over to the run dialog.
#include <QDialog>
#include <QList>

#include <memory>

#include "app/workspace/calibration/calibrationservices.h"

namespace Ui {
class CalibrationPosSel;
}
class QShortcut;

class CalibrationDlg : public QDialog, public zucore::solver::ActorsManagerBase::IDelegate
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;

    CalibrationDlg(CalibrationServices& services, QWidget* parent = nullptr);
    ~CalibrationDlg() override;

    int execForActors(const QList<Actor*>& actors);
    int execForActor(Actor* actor);

    void actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase* list) override;

    // The ticked poses in run order: Steady, A, T, S.
    QList<int> selectedPoses() const;
    QList<Actor*> actors() const { return actors_; }

public slots:
    void on_next_clicked();
    void on_selectButton_toggled(bool checked);
    void on_selectButton_clicked();
    void OnDialgAccepted();

private:
    void setupSteadyPose();
    void setupBodyPoses();
    void setupPosePictures();
    void setUp();

    CalibrationServices& services_;
    std::unique_ptr<Ui::CalibrationPosSel> ui_;
    QList<Actor*> actors_;
    QShortcut* upKey_ = nullptr;
};
