#pragma once
// Factories of the module table: the transport bar, the work directory and the SD-card import.
#include "zusdk/imodule.h"

zusdk::IModule* createPlayControllerModule();
zusdk::IModule* createDirModule();
zusdk::IModule* createSDCardModule();
