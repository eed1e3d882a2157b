/*
 * Passes sensor queries and changes for an actor on to the ActorSolver singleton, but only once
 * hasActor has found that actor in the ActorsManager list. For a null or unlisted actor a change
 * is dropped and a query returns sensor id 0.
 */
#include "app/actorsetup/sensormap/solvercandidateactors.h"

#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

using zucore::solver::ActorSolver;
using zucore::solver::ActorsManager;

int SolverCandidateActors::sensorId(int boneIndex, Actor* actor)
{
    if (!hasActor(actor))
        return 0;
    return ActorSolver::instance().getSensorId(boneIndex, actor);
}

void SolverCandidateActors::bindSensor(int boneIndex, int sensorId, Actor* actor)
{
    // Ids are one byte; anything else would bind a different sensor.
    if (sensorId <= 0 || sensorId > 0xFF || !hasActor(actor))
        return;
    ActorSolver::instance().bindSensor(boneIndex, static_cast<uint8_t>(sensorId), actor);
}

void SolverCandidateActors::removeSensor(int boneIndex, Actor* actor)
{
    if (hasActor(actor))
        ActorSolver::instance().removeSensor(boneIndex, actor);
}

void SolverCandidateActors::setSensorCombinationMode(int mode, Actor* actor)
{
    if (hasActor(actor))
        ActorSolver::instance().setSensorCombinationMode(mode, actor);
}

bool SolverCandidateActors::hasActor(Actor* actor) const
{
    if (!actor)
        return false;
    ActorsManager& list = ActorsManager::instance();
    const int n = list.actorCount();
    // The pointer is only compared, not dereferenced, so asking about an actor that has left the
    // list is allowed.
    for (int i = 0; i < n; ++i)
        if (list.actorAt(i) == actor)
            return true;
    return false;
}

void SolverCandidateActors::install()
{
    // Static because its address is handed out and must stay valid after this function returns.
    static SolverCandidateActors adapter;
    KovaCandidateActors::setInstance(&adapter);
}
