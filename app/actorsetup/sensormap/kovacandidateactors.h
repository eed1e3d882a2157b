#pragma once

namespace zucore {
namespace solver {
class Actor;
}  // namespace solver
}  // namespace zucore

// The actor side of the candidate sensor map: the few per-actor solver calls it makes.
// The actor services (ActorSolver, ActorsManager) install an adapter with setInstance;
// without one the candidate map shows nothing and applies nothing.
class KovaCandidateActors
{
public:
    using Actor = zucore::solver::Actor;

    virtual ~KovaCandidateActors();

    // ActorSolverBase::getSensorId (the id in the low byte, 0 for none).
    virtual int sensorId(int boneIndex, Actor* actor) = 0;
    // ActorSolverBase::bindSensor, ActorSolverBase::removeSensor.
    virtual void bindSensor(int boneIndex, int sensorId, Actor* actor) = 0;
    virtual void removeSensor(int boneIndex, Actor* actor) = 0;
    // ActorSolver::setSensorCombinationMode.
    virtual void setSensorCombinationMode(int mode, Actor* actor) = 0;
    // Whether the actor is still one of ActorsManager's actors (actorCount, actorAt).
    virtual bool hasActor(Actor* actor) const = 0;

    static KovaCandidateActors* instance();
    // Not owned; null removes it.
    static void setInstance(KovaCandidateActors* actors);
};
