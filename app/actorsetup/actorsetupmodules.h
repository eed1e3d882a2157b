#pragma once
// Factories of the module table: the parameter panels and the sensor manager.
#include "zusdk/imodule.h"

zusdk::IModule* createParaManagerModule();
zusdk::IModule* createSensorManagerModule();
