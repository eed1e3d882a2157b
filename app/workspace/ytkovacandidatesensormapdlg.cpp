#include "app/workspace/ytkovacandidatesensormapdlg.h"

#include "app/actorsetup/sensormap/kovacandidate.h"
#include "zucore/solver/actorsolver.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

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
    : QDialog(parent), actor_(actor)
{
    candidatemapdlg::ensureActors();
    zucore::solver::ActorsManager::instance().addDelegate(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setMinimumSize(700, 500);

    auto* layout = new QVBoxLayout(this);
    map_ = new KovaCandidateSensorMapWiget(actor, this);
    layout->addWidget(map_);
    auto* row = new QHBoxLayout;
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ok_ = new QPushButton(tr("   OK   "), this);
    ok_->setAutoDefault(false);
    row->addWidget(ok_);
    layout->addLayout(row);
    connect(ok_, &QPushButton::clicked, this, &YTKovaCandidateSensorMapDlg::onOk);
}

YTKovaCandidateSensorMapDlg::~YTKovaCandidateSensorMapDlg()
{
    zucore::solver::ActorsManager::instance().removeDelegate(this);
}

void YTKovaCandidateSensorMapDlg::actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase*)
{
    if (actor != actor_ || !actor_)
        return;
    actor_ = nullptr;
    map_->setActor(nullptr);
    close();
}

void YTKovaCandidateSensorMapDlg::onOk()
{
    if (actor_)
        map_->apply();
    close();
}
