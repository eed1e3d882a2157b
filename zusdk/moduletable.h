#pragma once
#include "zusdk/imodule.h"

#include <vector>

namespace zusdk {

// One entry of the module table: the module's class name and its factory.
struct ModuleEntry
{
    const char* name;
    IModule* (*create)();
};

// The fifteen feature modules in their fixed order.
extern const char* const kModuleOrder[15];

}  // namespace zusdk
