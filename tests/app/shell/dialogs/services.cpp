#include "tests/app/shell/dialogs/dialogs_fixture.h"

#include "external/kvlib/include/kvlib_test.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

#include <QTemporaryDir>

namespace dialogstest {

void startSolverServices()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    static QTemporaryDir data;
    // The engine version the library reports, read once when the solver starts.
    KVTestSetLibVersion(0x0004000300020001ULL);
    solvertest::SolverServices::startUp(data.path().toStdString());
    zucore::solver::ActorSolver::instance().initialize();
    zucore::solver::ActorsManager::instance().initialize();
}

}  // namespace dialogstest
