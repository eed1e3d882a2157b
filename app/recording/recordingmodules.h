#pragma once
// Factories of the module table: the transport bar and the work directory.
#include "zusdk/imodule.h"

zusdk::IModule* createPlayControllerModule();
zusdk::IModule* createDirModule();
