#pragma once
// The candidate map's actor side over the real actor services: ActorSolver for the
// bindings and the combination mode, ActorsManager for the list.
#include "app/actorsetup/sensormap/kovacandidateactors.h"

class SolverCandidateActors : public KovaCandidateActors
{
public:
    int sensorId(int boneIndex, Actor* actor) override;
    void bindSensor(int boneIndex, int sensorId, Actor* actor) override;
    void removeSensor(int boneIndex, Actor* actor) override;
    void setSensorCombinationMode(int mode, Actor* actor) override;
    bool hasActor(Actor* actor) const override;

    // Installs the process's one adapter as KovaCandidateActors::instance (start-up).
    static void install();
};
