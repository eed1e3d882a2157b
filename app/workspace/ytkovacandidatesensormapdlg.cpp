/*
 * Runs a dialog around a candidate map widget for one actor, registered with the global actor list
 * from construction to destruction. OK applies the map and closes; removal of the actor detaches
 * it from dialog and map, then closes.
 */
#include "app/workspace/ytkovacandidatesensormapdlg.h"

#include "ui_ytkovacandidatesensormapdlg.h"

#include "app/actorsetup/sensormap/kovacandidate.h"
#include "app/actorsetup/sensormap/solvercandidateactors.h"
#include "zucore/solver/actorsolver.h"

#include <QPushButton>

namespace candidatemapdlg {

// Puts the solver's actors behind the candidate map unless something else already is.
void ensureActors()
{
    if (!KovaCandidateActors::instance())
        SolverCandidateActors::install();
}

}  // namespace candidatemapdlg

YTKovaCandidateSensorMapDlg::YTKovaCandidateSensorMapDlg(Actor* actor, QWidget* parent)
    : QDialog(parent), ui_(new Ui::YTKovaCandidateSensorMapDlg), actor_(actor)
{
    candidatemapdlg::ensureActors();
    zucore::solver::ActorsManager::instance().addDelegate(this);
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    map_ = new KovaCandidateSensorMapWiget(actor, this);
    // Needs setupUi first, which creates the layout; index 0 puts the map ahead of the form's own
    // items.
    ui_->verticalLayout->insertWidget(0, map_);
}

YTKovaCandidateSensorMapDlg::~YTKovaCandidateSensorMapDlg()
{
    // The manager was given a bare pointer to this dialog, so it is withdrawn before destruction.
    zucore::solver::ActorsManager::instance().removeDelegate(this);
    delete ui_;
}

QPushButton* YTKovaCandidateSensorMapDlg::okButton() const
{
    return ui_->pushButton_OK;
}

void YTKovaCandidateSensorMapDlg::actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase*)
{
    // Once actor_ is null, a null argument would match it; the second test stops that.
    if (actor != actor_ || !actor_)
        return;
    actor_ = nullptr;
    map_->setActor(nullptr);
    close();
}

void YTKovaCandidateSensorMapDlg::on_pushButton_OK_clicked()
{
    if (actor_)
        map_->apply();
    close();
}
