#pragma once
#include "zusdk/moduletable.h"

#include <vector>

// The factories of the feature modules built into the program, in table order
// (zusdk::kModuleOrder).
const std::vector<zusdk::ModuleEntry>& builtModuleTable();
