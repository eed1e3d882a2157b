/*
 * Unpacks a 31-byte sensor record into two samples and recomputes w, whose magnitude the record
 * does not hold. referenceUnpack rebuilds the words, cuts out the raw fields and hands each set to
 * sample, which turns them into floats and signed integers. The order of float and double steps is
 * part of the result, so a mathematically equal rewrite can change the last bit.
 */
#include "tools/hubsim/wire/motion_reference.h"

#include <cmath>
#include <cstring>

namespace hubsim::wire {

namespace reference_detail {

constexpr double kUnitSquare = 4225126750.950626;
constexpr uint32_t kNanBits = 0xFFC00000u;

// Each cast rounds to float; merging the two factors into one would drop a rounding.
float scaled(float v)
{
    const float a = static_cast<float>(static_cast<double>(v) * 0.153846);
    return static_cast<float>(static_cast<double>(a) * 0.0001);
}

// Moving the field to the top of 16 bits puts its sign in the sign bit. The division is exact:
// 0xFFF becomes 0xFFF0, which is -16, and then -1.
int16_t signed12(uint32_t field)
{
    const uint16_t bits = static_cast<uint16_t>((field & 0xFFFu) << 4);
    int16_t v;
    std::memcpy(&v, &bits, 2);
    return static_cast<int16_t>(v / 16);
}

// Sixteen times the signed field, a tenth of it, cut towards zero.
int16_t firstVectorValue(uint32_t field)
{
    const uint16_t bits = static_cast<uint16_t>((field & 0xFFFu) << 4);
    int16_t v;
    std::memcpy(&v, &bits, 2);
    // Field 10 gives 160 and then 16; field 0xFFF gives -16, then -1.6, cut to -1 and not -2.
    return static_cast<int16_t>(std::trunc(static_cast<double>(v) * 0.1));
}

void sample(uint32_t x, uint32_t y, uint32_t z, bool wNeg, const uint32_t v1[3], const uint32_t v2[3], bool nx, bool ny,
    bool nz, ReferenceSample& q)
{
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float fz = static_cast<float>(z);
    // The squares are summed in float in the order x, y, z; another order may round differently.
    float s = fx * fx;
    const float sy = fy * fy;
    s = s + sy;
    const float sz = fz * fz;
    s = s + sz;
    const double sd = s;
    float w;
    if (sd < kUnitSquare) {
        // With x, y and z all zero, w is about 65001 raw and scales to just over 1.
        w = static_cast<float>(std::sqrt(kUnitSquare - sd));
        if (wNeg)
            w = -w;
        w = scaled(w);
    } else {
        // No real root is left, so w gets this exact NaN pattern, copied as bits; the sign flag is
        // not applied.
        std::memcpy(&w, &kNanBits, 4);
    }
    float qx = scaled(fx), qy = scaled(fy), qz = scaled(fz);
    if (nx)
        qx = -qx;
    if (ny)
        qy = -qy;
    if (nz)
        qz = -qz;
    q.w = w;
    q.x = qx;
    q.y = qy;
    q.z = qz;
    for (int i = 0; i < 3; ++i) {
        q.first[i] = firstVectorValue(v1[i]);
        q.second[i] = signed12(v2[i]);
    }
}

}  // namespace reference_detail

void referenceUnpack(const uint8_t r[31], ReferenceSample out[2])
{
    using namespace reference_detail;
    uint32_t W[15];
    for (int i = 0; i < 15; ++i)
        W[i] = static_cast<uint32_t>(r[2 * i] | r[2 * i + 1] << 8);
    const uint32_t F = r[30];

    const uint32_t x1 = (W[0] & 0xFFFEu) | (W[14] & 1u);
    // Mirrors the packer's split: one bit from word 0, fourteen from word 1 and the lowest from
    // word 14.
    const uint32_t y1 = ((W[0] & 1u) << 15) | (((W[1] >> 2) & 0x3FFFu) << 1) | ((W[14] >> 1) & 1u);
    const uint32_t z1 = ((W[1] & 3u) << 14) | (((W[2] >> 3) & 0x1FFFu) << 1) | ((W[14] >> 2) & 1u);
    const uint32_t a1[3] = {
        ((W[2] & 7u) << 9) | (W[3] >> 7), ((W[3] & 0x7Fu) << 5) | (W[4] >> 11), ((W[4] & 0x7FFu) << 1) | (W[5] >> 15)};
    const uint32_t b1[3] = {
        (W[5] >> 3) & 0xFFFu, ((W[5] & 7u) << 9) | (W[6] >> 7), ((W[6] & 0x7Fu) << 5) | (W[7] >> 11)};

    const uint32_t x2 = ((W[7] & 0x7FFu) << 5) | (((W[8] >> 12) & 0xFu) << 1) | ((W[14] >> 3) & 1u);
    // Only 15 bits of y2 and z2 are stored, so bit 0 is always clear.
    const uint32_t y2 = ((W[8] & 0xFFFu) << 4) | (((W[9] >> 13) & 7u) << 1);
    const uint32_t z2 = ((W[9] & 0x1FFFu) << 3) | (((W[10] >> 14) & 3u) << 1);
    const uint32_t a2[3] = {W[10] & 0xFFFu, (W[11] >> 4) & 0xFFFu, ((W[11] & 0xFu) << 8) | (W[12] >> 8)};
    const uint32_t b2[3] = {((W[12] & 0xFFu) << 4) | (W[13] >> 12), W[13] & 0xFFFu, (W[14] >> 4) & 0xFFFu};

    // The masked flags convert to bool; bits 0 and 1 of F are ignored.
    sample(x1, y1, z1, (W[10] >> 13) & 1u, a1, b1, F & 0x04, F & 0x08, F & 0x10, out[0]);
    sample(x2, y2, z2, (W[10] >> 12) & 1u, a2, b2, F & 0x20, F & 0x40, F & 0x80, out[1]);
}

}  // namespace hubsim::wire
