#pragma once
// Factories of the module table: contact editing, the transport bar, the work directory and
// the props panel.
#include "zusdk/imodule.h"

zusdk::IModule* createContactEditModule();
zusdk::IModule* createPlayControllerModule();
zusdk::IModule* createDirModule();
zusdk::IModule* createPropssettingmodule();
