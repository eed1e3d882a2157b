// Stretches of damage made to cost a reader far more than their bytes, written with the
// generator's own CRC-8 and byte layout (never the product's): a chain of packets that check
// between heads whose length claims all after them, heads every 8 bytes aimed at one far 0xFE
// of which none checks, chunk heads every 8 bytes claiming records that do not check, bytes
// all alike, and random bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>

namespace damagegen {

// The avatar of the crafted packets and heads: no character of a take has it, so packets
// that check carry no frames.
constexpr uint8_t kStray = 0x40;

// CRC-8 of a packet as the writer sums it: polynomial 0x07, from 0xA5.
struct Crc8 {
    uint8_t t[256];
    Crc8()
    {
        for (int i = 0; i < 256; ++i) {
            uint8_t c = static_cast<uint8_t>(i);
            for (int k = 0; k < 8; ++k)
                c = static_cast<uint8_t>(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
            t[i] = c;
        }
    }
    uint8_t sum(const uint8_t* p, size_t n, uint8_t c = 0xA5) const
    {
        for (size_t i = 0; i < n; ++i)
            c = t[c ^ p[i]];
        return c;
    }
};

inline const Crc8& crc8()
{
    static const Crc8 c;
    return c;
}

// The bytes [from, from + n) of a chain `total` bytes long, written to `out`: 13-byte steps of
// a packet that checks, of one empty device frame (0xFD 0xFE), then a head of 7 bytes whose
// 32-bit length claims all that follows it. A chain of 13 * k + 6 bytes ends with a whole
// packet and holds k + 1 packets that check.
inline void chainOfClaims(uint8_t* out, size_t from, size_t n, size_t total)
{
    const uint8_t p[5] = {kStray, 2, 0, 0xFD, 0xFE};
    const uint8_t sum = crc8().sum(p, 5);
    for (size_t i = 0; i < n; ++i) {
        const size_t at = from + i, step = at / 13, in = at % 13;
        uint8_t v = 0;
        if (in < 6) {
            v = in < 5 ? p[in] : sum;
        } else if (in == 6) {
            v = kStray;
        } else if (in == 7) {
            v = 0xFF;
        } else if (in < 12) {
            const size_t head = step * 13 + 6;
            const uint64_t claim = total > head + 8 ? total - head - 8 : 0;
            const uint32_t c = static_cast<uint32_t>(std::min<uint64_t>(claim, 0xFFFFFFFFu));
            v = static_cast<uint8_t>(c >> (8 * (in - 8)));
        }
        out[i] = v;
    }
}

// One region of `n` bytes: a head every 8 bytes whose payload starts with 0xFD and whose
// length reaches the one 0xFE at the region's end, so each is whole device frames of a length
// believed, and none checks (a head's first byte is chosen so that its CRC-8 fails).
inline void headsAimedFar(uint8_t* b, size_t n)
{
    std::fill(b, b + n, uint8_t(0));
    const size_t e = n - 1;  // the CRC-8's byte
    b[e - 1] = 0xFE;
    b[e] = 0x5A;
    for (size_t h = 0; h + 8 <= e - 1; h += 8) {
        b[h] = kStray;
        b[h + 1] = 0xFF;
        const uint32_t len = static_cast<uint32_t>(n - h - 8);
        std::memcpy(b + h + 2, &len, 4);
        b[h + 7] = 0xFD;
    }
    // v: the CRC-8 from 0 of [i, e); img: where each bit of a byte at i ends up at e
    uint8_t v = 0, img[8];
    for (int j = 0; j < 8; ++j)
        img[j] = static_cast<uint8_t>(1u << j);
    auto apply = [&](uint8_t x) {
        uint8_t y = 0;
        for (int j = 0; j < 8; ++j)
            if (x >> j & 1)
                y ^= img[j];
        return y;
    };
    for (size_t i = e; i-- > 0;) {
        for (uint8_t& x : img)
            x = crc8().t[x];
        // a head: its CRC-8 from 0xA5 must fail
        if (i % 8 == 0 && i + 8 <= e - 1 && (apply(0xA5) ^ apply(b[i]) ^ v) == b[e])
            b[i] ^= 1;
        v ^= apply(b[i]);
    }
}

// `n` bytes (a multiple of 8) of chunk heads of a record the reader knows, "CALI", one every
// 8 bytes, each claiming a record of `claim` bytes after it: the next heads, whose last four
// bytes are no CRC-32 of the others.
inline void recordHeadsEvery8(uint8_t* b, size_t n, uint32_t claim)
{
    for (size_t h = 0; h + 8 <= n; h += 8) {
        std::memcpy(b + h, "CALI", 4);
        std::memcpy(b + h + 4, &claim, 4);
    }
}

// Random bytes with no 0xFE, the byte frames end with: no packet among them checks.
inline void randomWithoutFE(std::mt19937& gen, uint8_t* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<uint8_t>(gen() % 0xFE);
}

// Random bytes of every value, 8 at a time (`n` a multiple of 8).
inline void randomWords(std::mt19937_64& gen, uint8_t* out, size_t n)
{
    for (size_t i = 0; i + 8 <= n; i += 8) {
        const uint64_t w = gen();
        std::memcpy(out + i, &w, 8);
    }
}

}  // namespace damagegen
