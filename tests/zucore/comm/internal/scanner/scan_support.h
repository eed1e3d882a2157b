#pragma once
// Helpers of the scanner tests: a parser without records, callers that feed a stream in
// pieces, and the comparison of found-frame lists.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/hubsim/wire/streamgen.h"
#include "zucore/comm/internal/msgparser.h"

namespace scantest {

using hubsim::wire::Bytes;

// The scanner alone: every id decodes to nothing.
class ScanOnlyParser : public zucore::comm::MsgParser {
public:
    size_t decode(uint32_t, const uint8_t*, size_t, void*, size_t) override { return 0; }
};

struct Found {
    uint64_t offset = 0;
    uint32_t id = 0;
    Bytes bytes;
    bool operator==(const Found& o) const
    {
        return offset == o.offset && id == o.id && bytes == o.bytes;
    }
};

enum class Caller {
    Drain,  // pops every message after each feed
    KeepOldest,  // reads every message but leaves the last one queued while it feeds again
    Lazy,  // pops nothing until the whole stream is fed
    Behind,  // pops one message after each feed: the queue wraps around and grows
};

// Piece sizes that cover n bytes: whole, fixed, or seeded random.
std::vector<size_t> wholePieces(size_t n);
std::vector<size_t> fixedPieces(size_t n, size_t piece);
std::vector<size_t> randomPieces(size_t n, uint64_t seed, size_t maxPiece);

struct ScanResult {
    std::vector<Found> found;
    uint64_t noise = 0;
    size_t maxHeld = 0;
};

// Feeds bytes in the given pieces to a fresh parser, reading messages as the caller does.
ScanResult scanStream(const Bytes& bytes, const std::vector<size_t>& pieces, Caller caller);

std::vector<Found> expectedFrames(const hubsim::wire::Stream& s);

// The only difference two splits of one input may show: every frame found in one list and
// not in the other overlaps a frame found only in the other. Empty when that holds, else
// a description of the first frame that breaks it.
std::string overlapOnlyDifference(const std::vector<Found>& a, const std::vector<Found>& b);

} // namespace scantest
