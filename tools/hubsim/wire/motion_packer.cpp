/*
 * Packs two orientation samples into fifteen 16-bit words and a final byte of sign flags. Segment
 * tables in packMotion say which bits of a field go where, and place ORs them into words that
 * start at zero, so the order of the calls does not matter but overlapping segments would corrupt
 * each other. sampleFromQuaternion prepares the raw fields, keeping magnitudes and signs apart; of
 * w only the sign is kept.
 */
#include "tools/hubsim/wire/motion_packer.h"

#include <cmath>

namespace hubsim::wire {

namespace packer_detail {

// Places bits [srcHi..srcLo] of value into bits [dstHi..dstLo] of word w.
struct Segment {
    int srcHi, srcLo, word, dstHi, dstLo;
};

void place(uint16_t* words, uint32_t value, const Segment& s)
{
    // The width comes from the source bits alone and dstHi is not read, so a table row must have
    // equally wide source and destination ranges.
    const int width = s.srcHi - s.srcLo + 1;
    const uint32_t bits = (value >> s.srcLo) & ((1u << width) - 1u);
    for (int i = 0; i < width; ++i) {
        const int dst = s.dstLo + i;
        if (bits & (1u << i))
            words[s.word] = static_cast<uint16_t>(words[s.word] | (1u << dst));
    }
}

void placeAll(uint16_t* words, uint32_t value, const Segment* segs, int count)
{
    for (int i = 0; i < count; ++i)
        place(words, value, segs[i]);
}

// Keeps the low 12 bits of the two's complement value: -1 becomes 0xFFF and -2048 becomes 0x800.
uint32_t field12(int16_t v)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(v)) & 0xFFFu;
}

int16_t clamp12(double v)
{
    // Rounding and clamping come before the cast, because converting an out-of-range double to
    // int16_t is undefined.
    const double r = std::nearbyint(v);
    if (r > 2047)
        return 2047;
    if (r < -2048)
        return -2048;
    return static_cast<int16_t>(r);
}

// A component of 0.5 gives 32500 and 1.0 gives 65000, so a unit quaternion stays below the cap.
uint16_t rawOf(double c)
{
    const double r = std::nearbyint(std::fabs(c) / kQuatScale);
    return r > 65535 ? 65535 : static_cast<uint16_t>(r);
}

} // namespace packer_detail

using namespace packer_detail;

void packMotion(const RawSample& a, const RawSample& b, uint8_t* out)
{
    uint16_t W[15] = {};

    // First sample.
    const Segment ax[] = {{15, 1, 0, 15, 1}, {0, 0, 14, 0, 0}};
    // y straddles three words: its top bit ends word 0, bits 14 to 1 go to word 1, and bit 0 joins
    // the other lowest bits in word 14.
    const Segment ay[] = {{15, 15, 0, 0, 0}, {14, 1, 1, 15, 2}, {0, 0, 14, 1, 1}};
    const Segment az[] = {{15, 14, 1, 1, 0}, {13, 1, 2, 15, 3}, {0, 0, 14, 2, 2}};
    const Segment af[3][2] = {{{11, 9, 2, 2, 0}, {8, 0, 3, 15, 7}},
                              {{11, 5, 3, 6, 0}, {4, 0, 4, 15, 11}},
                              {{11, 1, 4, 10, 0}, {0, 0, 5, 15, 15}}};
    const Segment as[3][2] = {{{11, 0, 5, 14, 3}, {0, 0, 0, 0, 0}},
                              {{11, 9, 5, 2, 0}, {8, 0, 6, 15, 7}},
                              {{11, 5, 6, 6, 0}, {4, 0, 7, 15, 11}}};
    placeAll(W, a.x, ax, 2);
    placeAll(W, a.y, ay, 3);
    placeAll(W, a.z, az, 3);
    for (int i = 0; i < 3; ++i) {
        placeAll(W, field12(a.first[i]), af[i], 2);
        // The first field fits in one word. Its all-zero second row is padding, and applying it
        // would OR bit 0 of the field into word 0, where y has its top bit.
        placeAll(W, field12(a.second[i]), as[i], i == 0 ? 1 : 2);
    }
    // Bits 13 and 12 of word 10 lie between the second sample's z and first vector, and carry the
    // two signs of w.
    if (a.wNegative)
        W[10] |= 1u << 13;

    // Second sample.
    const Segment bx[] = {{15, 5, 7, 10, 0}, {4, 1, 8, 15, 12}, {0, 0, 14, 3, 3}};
    // No segment takes bit 0 here or in bz, so y = 5 is stored as 4.
    const Segment by[] = {{15, 4, 8, 11, 0}, {3, 1, 9, 15, 13}};
    const Segment bz[] = {{15, 3, 9, 12, 0}, {2, 1, 10, 15, 14}};
    const Segment bf[3][2] = {{{11, 0, 10, 11, 0}, {0, 0, 0, 0, 0}},
                              {{11, 0, 11, 15, 4}, {0, 0, 0, 0, 0}},
                              {{11, 8, 11, 3, 0}, {7, 0, 12, 15, 8}}};
    const Segment bs[3][2] = {{{11, 4, 12, 7, 0}, {3, 0, 13, 15, 12}},
                              {{11, 0, 13, 11, 0}, {0, 0, 0, 0, 0}},
                              {{11, 0, 14, 15, 4}, {0, 0, 0, 0, 0}}};
    placeAll(W, b.x, bx, 3);
    placeAll(W, b.y, by, 2);
    placeAll(W, b.z, bz, 2);
    for (int i = 0; i < 3; ++i) {
        placeAll(W, field12(b.first[i]), bf[i], i == 2 ? 2 : 1);
        placeAll(W, field12(b.second[i]), bs[i], i == 0 ? 2 : 1);
    }
    if (b.wNegative)
        W[10] |= 1u << 12;

    // Words go out low byte first, whatever the byte order of the machine.
    for (int i = 0; i < 15; ++i) {
        out[2 * i] = static_cast<uint8_t>(W[i] & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(W[i] >> 8);
    }
    uint8_t f = 0;
    f |= a.xNegative ? 0x04 : 0;
    f |= a.yNegative ? 0x08 : 0;
    f |= a.zNegative ? 0x10 : 0;
    f |= b.xNegative ? 0x20 : 0;
    f |= b.yNegative ? 0x40 : 0;
    f |= b.zNegative ? 0x80 : 0;
    out[30] = f;
}

RawSample sampleFromQuaternion(double w, double x, double y, double z, const double first[3],
                               const double second[3])
{
    RawSample s;
    s.x = rawOf(x);
    s.y = rawOf(y);
    s.z = rawOf(z);
    s.xNegative = x < 0;
    s.yNegative = y < 0;
    s.zNegative = z < 0;
    s.wNegative = w < 0;
    for (int i = 0; i < 3; ++i) {
        // A value of 16.0 is stored as field 10.
        s.first[i] = clamp12(first[i] / 1.6);
        s.second[i] = clamp12(second[i]);
    }
    return s;
}

} // namespace hubsim::wire
