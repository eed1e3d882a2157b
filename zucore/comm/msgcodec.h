#pragma once
// Device message codec (see the internal header for the calling order).
#include "zucore/comm/internal/msgcodec.h"
#include "zucore/comm/internal/msgids.h"
