#pragma once
// The solver services' start-up and shut-down as the application runs them: the solver
// singletons in their order, the play controller once the window exists, the solver
// settings; on the way out the recording closed, the pipe released, the play controller
// shut down and the library released last. (The actor services are not part of it here.)
#include <string>

#include "zucore/solver/coresolver.h"
#include "zucore/solver/joinsensormap.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputsettings.h"
#include "zucore/solver/playcontroller.h"

namespace solvertest {

struct SolverServices {
    // `dataFolder` as the data folders; maps read from `mapFolder` when given.
    static void startUp(const std::string& dataFolder, const std::string& mapFolder = {}) {
        using namespace zucore::solver;
        // init: the solver singletons
        CoreSolver& core = CoreSolver::instance();
        core.initialize();
        OutputPipe::instance().initialize();
        OutputSettings::instance();
        // initMainWindow
        PlayController::instance().initialize();
        // applySolverSettings
        core.setDataFolders(dataFolder.c_str(), dataFolder.c_str());
        if (!mapFolder.empty()) {
            JoinSensorMap kova = *core.joinSensorMap(1);
            if (kova.load(mapFolder + "/KovaJoinSensorMap.xml")) core.setKovaJoinSensorMap(kova);
            JoinSensorMap legacy = *core.joinSensorMap(0);
            if (legacy.load(mapFolder + "/LegacyJoinSensorMap.xml")) core.setLegacyJoinSensorMap(legacy);
        }
        OutputSettings& s = OutputSettings::instance();
        s.setBvhDataFormat(false, 1);
        s.setBvhDataWithReference(false);
        s.setQuaternionType(0);
        s.setAccelerationType(0);
        s.setGyroType(0);
        s.setDataOutputFrequencyRatio(1);
    }

    static void shutDown() {
        using namespace zucore::solver;
        PlayController::instance().closeFile(PlayController::CloseForOpen);
        PlayController::instance().closeFile(PlayController::CloseToLive);
        OutputPipe::instance().release();
        PlayController::instance().shutdown();
        CoreSolver::instance().release();
    }
};

}  // namespace solvertest
