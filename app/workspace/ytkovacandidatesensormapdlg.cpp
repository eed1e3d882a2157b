#include "app/workspace/ytkovacandidatesensormapdlg.h"

#include "ui_ytkovacandidatesensormapdlg.h"

#include "app/actorsetup/sensormap/kovacandidate.h"
#include "zucore/solver/actorsolver.h"

#include <QPushButton>

namespace candidatemapdlg {

using zucore::solver::Actor;
using zucore::solver::ActorSolver;
using zucore::solver::ActorsManager;

// The candidate map's actor calls over the process's actor list and actor solver.
class SolverActors : public KovaCandidateActors
{
public:
    int sensorId(int boneIndex, Actor* actor) override { return ActorSolver::instance().getSensorId(boneIndex, actor); }
    void bindSensor(int boneIndex, int sensorId, Actor* actor) override
    {
        ActorSolver::instance().bindSensor(boneIndex, static_cast<uint8_t>(sensorId), actor);
    }
    void removeSensor(int boneIndex, Actor* actor) override { ActorSolver::instance().removeSensor(boneIndex, actor); }
    void setSensorCombinationMode(int mode, Actor* actor) override
    {
        ActorSolver::instance().setSensorCombinationMode(mode, actor);
    }
    bool hasActor(Actor* actor) const override
    {
        const ActorsManager& list = ActorsManager::instance();
        for (int i = 0; i < list.actorCount(); ++i) {
            if (list.actorAt(i) == actor)
                return true;
        }
        return false;
    }
};

// Puts the solver's actors behind the candidate map unless something else already is.
void ensureActors()
{
    static SolverActors actors;
    if (!KovaCandidateActors::instance())
        KovaCandidateActors::setInstance(&actors);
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
    ui_->verticalLayout->insertWidget(0, map_);
}

YTKovaCandidateSensorMapDlg::~YTKovaCandidateSensorMapDlg()
{
    zucore::solver::ActorsManager::instance().removeDelegate(this);
    delete ui_;
}

QPushButton* YTKovaCandidateSensorMapDlg::okButton() const
{
    return ui_->pushButton_OK;
}

void YTKovaCandidateSensorMapDlg::actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase*)
{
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
