#pragma once
// CRC-8 of the device frames: polynomial 0x07, initial value 0, no reflection, no final XOR.
#include <cstddef>
#include <cstdint>

namespace zucore::comm {

// The 256-entry lookup table of the polynomial.
extern const uint8_t kCrc8Table[256];
// The table applied k + 1 times, for four bytes a step: the CRC is linear, so the state
// after bytes b0..b3 is t[3][crc ^ b0] ^ t[2][b1] ^ t[1][b2] ^ t[0][b3].
struct Crc8Slices {
    uint8_t t[4][256];
};
extern const Crc8Slices kCrc8Slices;

// CRC-8 over n bytes, continuing from crc (0 for a fresh computation). Four independent
// lookups a step instead of a chain of four.
inline uint8_t crc8(const uint8_t* data, size_t n, uint8_t crc = 0)
{
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        crc = uint8_t(kCrc8Slices.t[3][crc ^ data[i]] ^ kCrc8Slices.t[2][data[i + 1]] ^
                      kCrc8Slices.t[1][data[i + 2]] ^ kCrc8Slices.t[0][data[i + 3]]);
    for (; i < n; ++i)
        crc = kCrc8Table[crc ^ data[i]];
    return crc;
}

// crc8() over a count known when compiling (the fixed-length frames): the same steps,
// unrolled.
template <size_t N> inline uint8_t crc8Fixed(const uint8_t* data, uint8_t crc = 0)
{
#pragma GCC unroll 16
    for (size_t i = 0; i + 4 <= N; i += 4)
        crc = uint8_t(kCrc8Slices.t[3][crc ^ data[i]] ^ kCrc8Slices.t[2][data[i + 1]] ^ kCrc8Slices.t[1][data[i + 2]] ^
            kCrc8Slices.t[0][data[i + 3]]);
#pragma GCC unroll 4
    for (size_t i = N / 4 * 4; i < N; ++i)
        crc = kCrc8Table[crc ^ data[i]];
    return crc;
}

} // namespace zucore::comm
