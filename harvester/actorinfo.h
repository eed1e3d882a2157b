#pragma once
// The actor of an import: a device-kind actor of the Kova family with no behaviour of its own.
#include "zucore/solver/actor.h"

class ActorInfo : public zucore::solver::Actor
{
public:
    ActorInfo();
    int sensorType() const override;
};
