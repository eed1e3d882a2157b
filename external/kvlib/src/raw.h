#pragma once
// Raw recordings: writer and player.
#include "external/kvlib/src/lib.h"

namespace kvlib {

class Recorder {
public:
    virtual ~Recorder() = default;
};

class Player {
public:
    virtual ~Player() = default;
};

}  // namespace kvlib
