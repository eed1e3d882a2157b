#pragma once

#include "zucore/solver/actorsmanager.h"

#include <QDialog>

class KovaCandidateSensorMapWiget;
class QPushButton;

// Lets the user place the sensors that the automatic binding left ambiguous, for one
// device actor. OK writes the map to the actor; any other way out leaves the binding as
// it is. Closes itself when its actor is removed.
class YTKovaCandidateSensorMapDlg : public QDialog, public zucore::solver::ActorsManager::IDelegate
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;

    explicit YTKovaCandidateSensorMapDlg(Actor* actor, QWidget* parent = nullptr);
    ~YTKovaCandidateSensorMapDlg() override;

    Actor* actor() const { return actor_; }
    KovaCandidateSensorMapWiget* mapWidget() const { return map_; }
    QPushButton* okButton() const { return ok_; }

    // The actor list's removal notice.
    void actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase* list) override;

private slots:
    void onOk();

private:
    Actor* actor_;
    KovaCandidateSensorMapWiget* map_ = nullptr;
    QPushButton* ok_ = nullptr;
};
