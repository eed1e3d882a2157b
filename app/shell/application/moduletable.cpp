/*
 * Pairs the name of each built-in feature module with the function that creates it; building the
 * table runs none of these functions, since an entry holds just the address.
 */
#include "app/shell/application/moduletable.h"

#include "app/actorsetup/actorsetupmodules.h"
#include "app/export/fileexportmodule.h"
#include "app/output/broadcastmodule.h"
#include "app/output/dataservermodule.h"
#include "app/recording/recordingmodules.h"
#include "app/tools/compass/calibreatemodule.h"
#include "app/tools/datavisualizer/ytdvmodule.h"
#include "app/tools/firmware/updatemodule.h"
#include "app/tools/troubleshoot/troubleshootmodule.h"
#include "app/workspace/mr_module.h"

// The vector is a local static: the first call fills it and later calls return the same object, so
// the reference stays usable until the program's static objects are destroyed. A new row also
// needs the header that declares its factory among the includes above.
const std::vector<zusdk::ModuleEntry>& builtModuleTable()
{
    // Each module that is built adds its factory here, at its place in zusdk::kModuleOrder.
    static const std::vector<zusdk::ModuleEntry> table = {
        {"MR_Module", &createMRModule},
        {"ContactEditModule", &createContactEditModule},
        {"PlayControllerModule", &createPlayControllerModule},
        {"DirModule", &createDirModule},
        {"ParaManagerModule", &createParaManagerModule},
        {"SensorManagerModule", &createSensorManagerModule},
        {"YTDVmodule", &createYTDVmodule},
        {"FileExportModule", &createFileExportModule},
        {"BroadcastModule", &createBroadcastModule},
        {"dataservermodule", &createDataServerModule},
        {"CalibreateModule", &createCalibreateModule},
        {"updatemodule", &createUpdateModule},
        {"TroubleShootModule", &createTroubleShootModule},
        {"Propssettingmodule", &createPropssettingmodule},
        {"SDCardModule", &createSDCardModule},
    };
    // Callers get a const reference, so they can walk the rows but not reorder them.
    return table;
}
