#pragma once
// Factories of the module table: contact editing, the transport bar, the work directory, the
// props panel and the SD-card import.
#include "zusdk/imodule.h"

zusdk::IModule* createContactEditModule();
zusdk::IModule* createPlayControllerModule();
zusdk::IModule* createDirModule();
zusdk::IModule* createPropssettingmodule();
zusdk::IModule* createSDCardModule();
