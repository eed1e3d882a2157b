// Carries the Qt libraries' shared precompiled header; built with their flags.
#include "cmake/pch/qt.h"
