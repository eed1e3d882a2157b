#pragma once

#include <QList>
#include <QMap>

namespace zucore {
namespace solver {
class Actor;
}  // namespace solver
}  // namespace zucore

// What the candidate sensor map needs of the solver layer, in one place. The solver
// layer's adapter (over CoreSolver, ActorSolver and ActorsManager) installs itself with
// setInstance; without one the candidate map shows nothing and applies nothing.
class KovaCandidateSolver
{
public:
    using Actor = zucore::solver::Actor;

    virtual ~KovaCandidateSolver();

    // CoreSolver::autoMapJoints, CoreSolver::autoMapSensorIds.
    virtual QList<int> autoMapJoints() const = 0;
    virtual QList<int> autoMapSensorIds() const = 0;
    // Joints of the Kova joint-sensor map (CoreSolver::joinSensorMap(1)), in ascending
    // order; the adapter rebuilds the joint direction (updateJointMap) when it is empty.
    virtual QList<int> kovaMapJoints() = 0;
    // CoreSolver::combinationModeOf.
    virtual int combinationModeOf(const QList<int>& joints) const = 0;
    // ActorSolverBase::getSensorId (low byte), bindSensor, removeSensor.
    virtual int sensorId(int boneIndex, Actor* actor) = 0;
    virtual void bindSensor(int boneIndex, int sensorId, Actor* actor) = 0;
    virtual void removeSensor(int boneIndex, Actor* actor) = 0;
    // ActorSolver::setSensorCombinationMode.
    virtual void setSensorCombinationMode(int mode, Actor* actor) = 0;
    // Whether the actor is still one of ActorsManager's actors (actorCount, actorAt).
    virtual bool hasActor(Actor* actor) const = 0;

    static KovaCandidateSolver* instance();
    // Not owned; null removes it.
    static void setInstance(KovaCandidateSolver* solver);
};
