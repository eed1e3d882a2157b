#include "tests/app/shell/dialogs/dialogs_fixture.h"

#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

#include <QTemporaryDir>

namespace dialogstest {

void startSolverServices()
{
    static bool started = false;
    if (started) return;
    started = true;
    static QTemporaryDir data;
    solvertest::SolverServices::startUp(data.path().toStdString());
    zucore::solver::ActorSolver::instance().initialize();
    zucore::solver::ActorsManager::instance().initialize();
}

}  // namespace dialogstest
