#pragma once
// CRC-8 of the device frames: polynomial 0x07, initial value 0, no reflection, no final XOR.
#include <cstddef>
#include <cstdint>

namespace zucore::comm {

// The 256-entry lookup table of the polynomial.
extern const uint8_t kCrc8Table[256];

// CRC-8 over n bytes, continuing from crc (0 for a fresh computation).
inline uint8_t crc8(const uint8_t* data, size_t n, uint8_t crc = 0)
{
    for (size_t i = 0; i < n; ++i)
        crc = kCrc8Table[crc ^ data[i]];
    return crc;
}

} // namespace zucore::comm
