/*
 * Builds a device-kind actor on the shared solver instance and reports sensor type 1.
 */
#include "harvester/actorinfo.h"

#include "zucore/solver/actorsolver.h"

ActorInfo::ActorInfo()
    : zucore::solver::Actor(DeviceKind, &zucore::solver::ActorSolver::instance())
{}

int ActorInfo::sensorType() const
{
    return 1;
}
