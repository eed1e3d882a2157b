/*
 * Bridges two listener interfaces: the class listens to the actor solver and is itself the source
 * that feedback classes subscribe to. Both callbacks read the listeners through copy(), under
 * mutex_.
 */
#pragma once
#include "app/shell/feedback/solvernotices.h"
#include "zucore/solver/actorsolver.h"

#include <mutex>
#include <vector>

// The actor solver's calculation notices as the shell's feedback classes take them.
class ActorSolverSolving : public SolvingSource, public zucore::solver::ActorSolver::ISolvingFactorsListener
{
public:
    ActorSolverSolving();
    ~ActorSolverSolving() override;
    void addSolvingFactorsListener(SolvingFactorsListener* listener) override;
    void removeSolvingFactorsListener(SolvingFactorsListener* listener) override;

    void framesCalculationStarted(int first, int last, zucore::solver::Actor* actor) override;
    void framesCalculationFinished(int first, int last, zucore::solver::Actor* actor) override;

private:
    std::vector<SolvingFactorsListener*> copy();
    std::mutex mutex_;
    // Not owned: pointers are stored and removed here, never deleted.
    std::vector<SolvingFactorsListener*> listeners_;
};
