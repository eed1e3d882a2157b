/*
 * Defines the fixed order of the fifteen module names; the array size must stay equal to the one
 * declared in the header.
 */
#include "zusdk/moduletable.h"

namespace zusdk {

const char* const kModuleOrder[15] = {
    "MR_Module",       "ContactEditModule", "PlayControllerModule", "DirModule",          "ParaManagerModule",
    "SensorManagerModule", "YTDVmodule",    "FileExportModule",     "BroadcastModule",    "dataservermodule",
    "CalibreateModule", "updatemodule",     "TroubleShootModule",   "Propssettingmodule", "SDCardModule"};

}  // namespace zusdk
