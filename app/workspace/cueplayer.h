#pragma once
#include "app/workspace/cues/cueplayer.h"
