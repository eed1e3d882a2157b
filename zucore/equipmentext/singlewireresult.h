#pragma once
#include "zucore/comm/requireresult.h"

namespace zucore {

// A Kova start answer that showed only the single-wire tool sensor: type 7, code 0.
class SingleWireResult : public comm::RequireResult {
public:
    int Type() const override { return 7; }
};

} // namespace zucore
