#pragma once
// Test-side unpacker of the 31-byte sensor record, in the device's own arithmetic: 16-bit
// words read one by one, each component scaled by two double multiplications with a
// rounding to float after each, the first vector as trunc(16 v x 0.1). Slow and plain, so
// that faster unpackers can be held against it bit for bit.
#include <cstdint>

namespace hubsim::wire {

// One sample as the decoded record lays it out (28 bytes, packed, little-endian).
#pragma pack(push, 1)
struct ReferenceSample {
    int16_t first[3];
    float w, x, y, z;
    int16_t second[3];
};
#pragma pack(pop)
static_assert(sizeof(ReferenceSample) == 28, "sample layout");

void referenceUnpack(const uint8_t packed[31], ReferenceSample out[2]);

}  // namespace hubsim::wire
