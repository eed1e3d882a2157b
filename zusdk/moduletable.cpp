#include "zusdk/moduletable.h"

#include "app/output/broadcastmodule.h"
#include "app/recording/recordingmodules.h"
#include "app/workspace/mr_module.h"

namespace zusdk {

const char* const kModuleOrder[15] = {
    "MR_Module",       "ContactEditModule", "PlayControllerModule", "DirModule",          "ParaManagerModule",
    "SensorManagerModule", "YTDVmodule",    "FileExportModule",     "BroadcastModule",    "dataservermodule",
    "CalibreateModule", "updatemodule",     "TroubleShootModule",   "Propssettingmodule", "SDCardModule"};

const std::vector<ModuleEntry>& builtModuleTable()
{
    // Each module that is built adds its factory here, at its place in kModuleOrder.
    static const std::vector<ModuleEntry> table = {
        {"MR_Module", &createMRModule},
        {"PlayControllerModule", &createPlayControllerModule},
        {"DirModule", &createDirModule},
        {"BroadcastModule", &createBroadcastModule},
    };
    return table;
}

}  // namespace zusdk
