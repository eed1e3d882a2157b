/*
 * Passes the actor solver's calculation notices on to the registered listeners, from the adapter's
 * construction to its destruction. One mutex guards the list, and each notice walks a copy of it,
 * so listeners are called with the mutex free and may add or remove themselves meanwhile.
 */
#include "app/shell/application/solvingadapter.h"

#include <algorithm>

using zucore::solver::ActorSolver;

ActorSolverSolving::ActorSolverSolving()
{
    ActorSolver::instance().addSolvingFactorsListener(this);
}

ActorSolverSolving::~ActorSolverSolving()
{
    ActorSolver::instance().removeSolvingFactorsListener(this);
}

void ActorSolverSolving::addSolvingFactorsListener(SolvingFactorsListener* listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A null or already registered pointer is ignored, so a listener added twice hears each notice
    // once.
    if (listener && std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end())
        listeners_.push_back(listener);
}

void ActorSolverSolving::removeSolvingFactorsListener(SolvingFactorsListener* listener)
{
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

std::vector<SolvingFactorsListener*> ActorSolverSolving::copy()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return listeners_;
}

void ActorSolverSolving::framesCalculationStarted(int first, int last, zucore::solver::Actor*)
{
    for (SolvingFactorsListener* l : copy())
        l->framesCalculationStarted(first, last);
}

void ActorSolverSolving::framesCalculationFinished(int first, int last, zucore::solver::Actor*)
{
    for (SolvingFactorsListener* l : copy())
        l->framesCalculationFinished(first, last);
}
