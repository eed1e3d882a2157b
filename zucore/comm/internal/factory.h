#pragma once
// Pairs a parser and a command generator for a device family (0 legacy, 1 Kova, 2 pivra).
#include <memory>
#include "zucore/comm/internal/cmdgen.h"
#include "zucore/comm/internal/msgparser.h"

namespace zucore::comm {

enum class Family : int { Legacy = 0, Kova = 1, Pivra = 2 };

// nullptr for an unknown family or a failed allocation.
std::unique_ptr<MsgParser> createParser(int family);
std::unique_ptr<CmdGeneratorBase> createGenerator(int family);

} // namespace zucore::comm
