#pragma once
// Factories of the module table: the sensor manager.
#include "zusdk/imodule.h"

zusdk::IModule* createSensorManagerModule();
