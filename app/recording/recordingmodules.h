#pragma once
// Factories of the module table: contact editing, the transport bar and the work directory.
#include "zusdk/imodule.h"

zusdk::IModule* createContactEditModule();
zusdk::IModule* createPlayControllerModule();
zusdk::IModule* createDirModule();
