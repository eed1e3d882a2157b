#include "app/shell/application/moduletable.h"

#include "app/output/broadcastmodule.h"
#include "app/recording/recordingmodules.h"
#include "app/workspace/mr_module.h"

const std::vector<zusdk::ModuleEntry>& builtModuleTable()
{
    // Each module that is built adds its factory here, at its place in zusdk::kModuleOrder.
    static const std::vector<zusdk::ModuleEntry> table = {
        {"MR_Module", &createMRModule},
        {"PlayControllerModule", &createPlayControllerModule},
        {"DirModule", &createDirModule},
        {"BroadcastModule", &createBroadcastModule},
    };
    return table;
}
