/*
 * Frees an actor's settings, reports its name changes to the process-wide list and prepares file
 * actors once their avatar and solver are known.
 */
#include "zucore/solver/actor.h"

#include <cstdio>

#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"

namespace zucore::solver {

BaseActor::~BaseActor() { delete settings_; }

void BaseActor::setSettings(ActorSettings* settings) {
    // Setting the same pointer again must not reach the delete, or settings_ would point to freed
    // memory.
    if (settings_ == settings) return;
    delete settings_;
    settings_ = settings;
}

Actor::~Actor() = default;

void Actor::setName(const std::string& name) {
    BaseActor::setName(name);
    if (ActorsManagerBase* list = owner())
        if (list == &ActorsManager::instance()) list->notifyNameChanged(this);
}

void YTLocalFileActor::bindSensors() {
    ActorSolver* s = solver();
    if (s) {
        bool fingers = false;
        for (int j : CoreSolver::fingerJoints())
            if (s->getSensorId(j, this) != 0) fingers = true;
        setFingerSensors(fingers);
    }
    const std::string n = name();
    if (n.empty() || n == " ") {
        char buf[20];
        // An unnamed avatar is named after its index, so index 3 gives "Char03".
        std::snprintf(buf, sizeof(buf), "Char%02d", avatarIndex());
        setName(buf);
    }
}

}  // namespace zucore::solver
