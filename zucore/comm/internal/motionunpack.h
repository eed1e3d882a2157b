#pragma once
// Unpacking of the motion frame's packed sensor record, inline for the decoders' loops:
// the portable form, the SSE2 form, and the whole motion record.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zucore/comm/internal/records.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zucore::comm::parsers_detail {

inline constexpr double kUnitSquare = 4225126750.950626;
inline constexpr uint32_t kNanBits = 0xFFC00000u;

// The device's scale of a quaternion component: two double multiplications, each
// result rounded to float (one multiplication by the product would round differently).
inline float scaled(float v)
{
    const float a = static_cast<float>(static_cast<double>(v) * 0.153846);
    return static_cast<float>(static_cast<double>(a) * 0.0001);
}

// The packed record is a bit stream of 15 little-endian 16-bit words, each read from its
// top bit down, then byte 30 with sign flags (bits 2-4: x1, y1, z1 negative; 5-7: x2, y2,
// z2). Word 10 holds the w sign flags in bits 13 (w1) and 12 (w2); word 14 holds bit 0 of
// x1, y1, z1 and x2 in bits 0-3. Every other field lies within two neighbouring words:
// pair(r, k) holds word k in its high half and word k + 1 in its low half.
inline uint32_t pair(const uint8_t* r, size_t k)
{
    uint32_t le;
    std::memcpy(&le, r + 2 * k, 4);
    return (le << 16) | (le >> 16);
}

// The signed 12-bit field `from` bits below the top of a pair.
template <unsigned from> inline int32_t signed12(uint32_t pairBits)
{
    static_assert(from + 12 <= 32, "field outside its pair");
    return static_cast<int32_t>(pairBits << from) >> 20;
}

// A 16-bit magnitude whose top 15 bits start `from` bits below the top of a pair; bit 0
// is cleared (it comes from word 14).
template <unsigned from> inline uint32_t magnitude(uint32_t pairBits)
{
    static_assert(from + 15 <= 32, "field outside its pair");
    return (pairBits >> (16 - from)) & 0xFFFEu;
}

// The first vector: sixteen times the signed field, a tenth of it cut towards zero
// (integer division gives the device's trunc(16 v x 0.1) for every 12-bit v).
inline int16_t firstVectorValue(int32_t v)
{
    return static_cast<int16_t>(v * 16 / 10);
}

inline void put16(uint8_t* o, int32_t v)
{
    const int16_t s = static_cast<int16_t>(v);
    std::memcpy(o, &s, 2);
}

inline constexpr uint32_t kSignBit = 0x80000000u;

// w of a sample from its three magnitudes: the squares summed in float, as the device
// sums them; false at or past the unit square (w is then a fixed quiet NaN).
inline bool wMagnitude(float fx, float fy, float fz, float& w)
{
    float s = fx * fx;
    s = s + fy * fy;
    s = s + fz * fz;
    const double sd = s;
    if (!(sd < kUnitSquare))
        return false;
    w = static_cast<float>(std::sqrt(kUnitSquare - sd));
    return true;
}

// w, x, y, z of one sample (16 bytes) from its magnitudes and sign flags (bit 0 w, 1 x,
// 2 y, 3 z); the NaN of w keeps its fixed bits whatever its flag.
inline void quaternionPortable(uint32_t x, uint32_t y, uint32_t z, uint32_t signs, uint8_t* out)
{
    float m[4] = {0.f, float(int32_t(x)), float(int32_t(y)), float(int32_t(z))};
    const bool inRange = wMagnitude(m[1], m[2], m[3], m[0]);
    for (int i = 0; i < 4; ++i) {
        uint32_t bits;
        const float v = scaled(m[i]);
        std::memcpy(&bits, &v, 4);
        bits ^= ((signs >> i) & 1u) << 31;
        std::memcpy(out + 4 * i, &bits, 4);
    }
    if (!inRange)
        std::memcpy(out, &kNanBits, 4);
}

// The 56 bytes of two HWCP_QUATERNION samples (first[3] at 0, w x y z at 6, second[3] at
// 22) from the 31 packed bytes, one field at a time.
inline void unpackPortable(const uint8_t* r, uint8_t* o)
{
    const uint32_t P0 = pair(r, 0), P1 = pair(r, 1), P2 = pair(r, 2), P3 = pair(r, 3);
    const uint32_t P4 = pair(r, 4), P5 = pair(r, 5), P6 = pair(r, 6), P7 = pair(r, 7);
    const uint32_t P8 = pair(r, 8), P9 = pair(r, 9), P10 = pair(r, 10), P11 = pair(r, 11);
    const uint32_t P12 = pair(r, 12), P13 = pair(r, 13);
    const uint32_t W14 = P13 & 0xFFFFu;
    const uint32_t F = r[30];

    put16(o + 0, firstVectorValue(signed12<13>(P2)));
    put16(o + 2, firstVectorValue(signed12<9>(P3)));
    put16(o + 4, firstVectorValue(signed12<5>(P4)));
    quaternionPortable(magnitude<0>(P0) | (W14 & 1u), magnitude<15>(P0) | ((W14 >> 1) & 1u),
        magnitude<14>(P1) | ((W14 >> 2) & 1u), ((P9 >> 13) & 1u) | ((F >> 1) & 0xEu), o + 6);
    put16(o + 22, signed12<17>(P4));
    put16(o + 24, signed12<13>(P5));
    put16(o + 26, signed12<9>(P6));

    uint8_t* o2 = o + 28;
    put16(o2 + 0, firstVectorValue(signed12<4>(P10)));
    put16(o2 + 2, firstVectorValue(signed12<16>(P10)));
    put16(o2 + 4, firstVectorValue(signed12<12>(P11)));
    quaternionPortable(magnitude<5>(P7) | ((W14 >> 3) & 1u), magnitude<4>(P8), magnitude<3>(P9),
        ((P9 >> 12) & 1u) | ((F >> 4) & 0xEu), o2 + 6);
    put16(o2 + 22, signed12<8>(P12));
    put16(o2 + 24, signed12<4>(P13));
    put16(o2 + 26, signed12<16>(P13));
}

#if defined(__SSE2__)

// Sign masks of w, x, y, z for each combination of the four sign flags.
struct SignMasks {
    alignas(16) uint32_t m[16][4];
    constexpr SignMasks()
        : m()
    {
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 4; ++k)
                m[i][k] = (i >> k) & 1 ? kSignBit : 0u;
    }
};
inline constexpr SignMasks kSignMasks;

inline __m128i load8Words(const uint8_t* r, int firstWord)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + 2 * firstWord));
}

// Low four lanes of a, high four of b.
inline __m128i lowHigh(__m128i a, __m128i b)
{
    return _mm_castpd_si128(_mm_shuffle_pd(_mm_castsi128_pd(a), _mm_castsi128_pd(b), 2));
}

// Eight fields at once: lane i holds (A_i << o_i | B_i >> (16 - o_i)) where B_i is the word
// after A_i and k = 2^o; the two shifts are the low and the high half of a product.
inline __m128i fields(__m128i a, __m128i b, __m128i k)
{
    return _mm_or_si128(_mm_mullo_epi16(a, k), _mm_mulhi_epu16(b, k));
}

alignas(16) inline constexpr double kUnitSquares[2] = {kUnitSquare, kUnitSquare};
alignas(16) inline constexpr double kScale1[2] = {0.153846, 0.153846};
alignas(16) inline constexpr double kScale2[2] = {0.0001, 0.0001};

// Both scalings of the low two floats, with the same roundings to float between them.
inline __m128 scaled2(__m128 v)
{
    const __m128 a = _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(v), _mm_load_pd(kScale1)));
    return _mm_cvtpd_ps(_mm_mul_pd(_mm_cvtps_pd(a), _mm_load_pd(kScale2)));
}

inline __m128 scaled4(__m128 v)
{
    return _mm_movelh_ps(scaled2(v), scaled2(_mm_movehl_ps(v, v)));
}

// What the quaternions of both samples are made from: the magnitudes as floats, the sums
// of their squares in double (w is worked out from them) and the sign flags.
struct PendingQuaternions {
    __m128d sd;
    __m128 q1, q2;  // [0, x, y, z] of each sample, unscaled
    uint32_t signs1, signs2;
};

// The same as unpackPortable, sixteen bits a lane: the magnitudes, the first and the
// second vectors of both samples each as one group of eight lanes (sample 1 in lanes 0-3,
// sample 2 in lanes 4-7), the words under them gathered by shuffles of overlapping loads.
// This half writes the vectors; the quaternions, with w's square root and the scalings,
// are left to unpackSse2Quaternions(), so that a run of records can make them in a loop
// of its own: their long chain then runs beside the next records' instead of holding up
// the loop.
__attribute__((always_inline)) inline void unpackSse2Vectors(const uint8_t* r, uint8_t* o, PendingQuaternions& pending)
{
    const __m128i w0 = load8Words(r, 0), w1 = load8Words(r, 1), w2 = load8Words(r, 2), w3 = load8Words(r, 3);
    const __m128i w5 = load8Words(r, 5), w6 = load8Words(r, 6), w7 = load8Words(r, 7);

    // magnitudes in lanes 1-3 (x1, y1, z1: words 0, 0, 1) and 5-7 (x2, y2, z2: words 7, 8,
    // 9); lanes 0 and 4 stay zero; bit 0 comes from word 14 (bits 0-3: x1, y1, z1, x2)
    const __m128i mA = _mm_unpacklo_epi64(_mm_shufflelo_epi16(w0, _MM_SHUFFLE(1, 0, 0, 0)), w6);
    const __m128i mB = _mm_unpacklo_epi64(_mm_shufflelo_epi16(w1, _MM_SHUFFLE(1, 0, 0, 0)), w7);
    const __m128i mT = fields(mA, mB, _mm_setr_epi16(0, 1, int16_t(1 << 15), 1 << 14, 0, 1 << 5, 1 << 4, 1 << 3));
    const __m128i top = _mm_shufflehi_epi16(w7, _MM_SHUFFLE(3, 3, 3, 3));
    const __m128i word14 = _mm_unpackhi_epi64(top, top);
    const __m128i lows = _mm_srli_epi16(
        _mm_mullo_epi16(word14, _mm_setr_epi16(0, int16_t(1 << 15), 1 << 14, 1 << 13, 0, 1 << 12, 0, 0)), 15);
    const __m128i mag = _mm_or_si128(_mm_and_si128(mT, _mm_set1_epi16(int16_t(0xFFFE))), lows);

    // first vectors (words 2, 3, 4 and 10, 11, 11): sixteen times the signed field is the
    // field's lane with its low 4 bits cleared; a tenth of it cut towards zero is the high
    // half of v x 26215 shifted down by 2, plus one for negative v
    const __m128i fA = lowHigh(w2, _mm_shufflehi_epi16(w6, _MM_SHUFFLE(3, 1, 1, 0)));
    const __m128i fB = lowHigh(w3, _mm_shufflehi_epi16(w7, _MM_SHUFFLE(3, 1, 1, 0)));
    const __m128i fV = _mm_and_si128(fields(fA, fB, _mm_setr_epi16(1 << 13, 1 << 9, 1 << 5, 0, 1 << 4, 1, 1 << 12, 0)),
        _mm_set1_epi16(int16_t(0xFFF0)));
    const __m128i first =
        _mm_sub_epi16(_mm_srai_epi16(_mm_mulhi_epi16(fV, _mm_set1_epi16(26215)), 2), _mm_srai_epi16(fV, 15));

    // second vectors (words 5, 5, 6 and 12, 13, 14): the signed fields
    const __m128i sA =
        lowHigh(_mm_shufflelo_epi16(w5, _MM_SHUFFLE(3, 1, 0, 0)), _mm_shufflehi_epi16(w7, _MM_SHUFFLE(3, 3, 2, 1)));
    const __m128i sB =
        lowHigh(_mm_shufflelo_epi16(w6, _MM_SHUFFLE(3, 1, 0, 0)), _mm_shufflehi_epi16(w7, _MM_SHUFFLE(3, 3, 3, 2)));
    const __m128i second =
        _mm_srai_epi16(fields(sA, sB, _mm_setr_epi16(1 << 1, 1 << 13, 1 << 9, 0, 1 << 8, 1 << 4, 1, 0)), 4);

    // quaternions: [0, x, y, z] of each sample, the sums of squares of both side by side,
    // w of both from them, then w put into lane 0
    const __m128i zero = _mm_setzero_si128();
    const __m128 q1 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(mag, zero));
    const __m128 q2 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(mag, zero));
    const __m128 sq1 = _mm_mul_ps(q1, q1), sq2 = _mm_mul_ps(q2, q2);
    const __m128 lo = _mm_unpacklo_ps(sq1, sq2);  // 0, 0, x1², x2²
    const __m128 hi = _mm_unpackhi_ps(sq1, sq2);  // y1², y2², z1², z2²
    const __m128 sums = _mm_add_ps(_mm_add_ps(_mm_movehl_ps(lo, lo), hi), _mm_movehl_ps(hi, hi));
    pending.sd = _mm_cvtps_pd(sums);

    // sign flags: w in word 10 (bit 13 sample 1, 12 sample 2), x y z in byte 30
    uint16_t word10;
    std::memcpy(&word10, r + 20, 2);
    const uint32_t F = r[30];
    const uint32_t signs1 = ((word10 >> 13) & 1u) | ((F >> 1) & 0xEu);
    const uint32_t signs2 = ((word10 >> 12) & 1u) | ((F >> 4) & 0xEu);
    pending.signs1 = signs1;
    pending.signs2 = signs2;
    pending.q1 = q1;
    pending.q2 = q2;

    // stores in this order: each 8-byte store of three lanes writes a spare lane that a
    // later store covers (first 1 -> w1, second 1 -> first 2, first 2 -> w2, second 2's
    // leading lane -> z2)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 22), second);
    _mm_storeh_pd(reinterpret_cast<double*>(o + 28), _mm_castsi128_pd(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 48), _mm_srli_si128(second, 6));
}

// The other half: w of both samples from their sums of squares, the four components
// scaled and signed. After the vectors' stores, whose spare lanes these cover.
// Without a branch on the unit square: past it the square root is the processor's
// default NaN (sign set, quiet, no payload), which the widenings, scalings and
// roundings carry through unchanged, so w is the fixed NaN as long as its sign flag is
// not applied to it. A record's range is data (random in a damaged stream), so a branch
// on it would be mispredicted half the time there.
__attribute__((always_inline)) inline void unpackSse2Quaternions(const PendingQuaternions& pending, uint8_t* o)
{
    const __m128d unit = _mm_load_pd(kUnitSquares);
    // all ones in both halves of a sample whose w is in range
    const __m128 inRange = _mm_castpd_ps(_mm_cmplt_pd(pending.sd, unit));
    const __m128 w = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_sub_pd(unit, pending.sd)));
    // x, y, z are scaled while w is still being worked out; w of both samples joins them
    // in lane 0 afterwards
    const __m128 scaledW = scaled2(w);
    const __m128 quat1 = _mm_move_ss(scaled4(pending.q1), scaledW);
    const __m128 quat2 = _mm_move_ss(scaled4(pending.q2), _mm_shuffle_ps(scaledW, scaledW, _MM_SHUFFLE(1, 1, 1, 1)));
    // the sign masks with w's bit kept only where w is in range
    const __m128 notW = _mm_castsi128_ps(_mm_setr_epi32(0, -1, -1, -1));
    const __m128 keep1 = _mm_or_ps(inRange, notW);
    const __m128 keep2 = _mm_or_ps(_mm_movehl_ps(inRange, inRange), notW);
    const __m128 signs1 = _mm_and_ps(_mm_load_ps(reinterpret_cast<const float*>(kSignMasks.m[pending.signs1])), keep1);
    const __m128 signs2 = _mm_and_ps(_mm_load_ps(reinterpret_cast<const float*>(kSignMasks.m[pending.signs2])), keep2);
    _mm_storeu_ps(reinterpret_cast<float*>(o + 6), _mm_xor_ps(quat1, signs1));
    _mm_storeu_ps(reinterpret_cast<float*>(o + 34), _mm_xor_ps(quat2, signs2));
}

__attribute__((always_inline)) inline void unpackSse2(const uint8_t* r, uint8_t* o)
{
    PendingQuaternions pending;
    unpackSse2Vectors(r, o, pending);
    unpackSse2Quaternions(pending, o);
}

#endif

__attribute__((always_inline)) inline void unpackMotionTo(const uint8_t* r, uint8_t* o)
{
#if defined(__SSE2__)
    unpackSse2(r, o);
#else
    unpackPortable(r, o);
#endif
}

// The record's head: sensor id, sequence (16 bits), sample count (64 bits).
__attribute__((always_inline)) inline void writeMotionHead(const uint8_t* f, uint8_t* o)
{
    const uint16_t sequence = f[2];
    const uint64_t samples = 2;
    o[0] = f[3];
    std::memcpy(o + 1, &sequence, 2);
    std::memcpy(o + 3, &samples, 8);
}

// Writes the whole motion record of a type-9 frame `f` (at least 34 bytes) to `o`.
__attribute__((always_inline)) inline void writeMotionRecord(const uint8_t* f, uint8_t* o)
{
    writeMotionHead(f, o);
    unpackMotionTo(f + 4, o + 11);
}

// The records of n checked motion frames, one after another from out; each(frame) is
// called for every frame, in order, as its record is begun.
template <class Each>
inline void writeMotionRecords(const uint8_t* const* frames, size_t n, HWCP_MOTIONRECORD* out, Each&& each)
{
    auto* o = reinterpret_cast<uint8_t*>(out);
#if defined(__SSE2__)
    constexpr size_t kStep = 64;
    PendingQuaternions pending[kStep];
    for (size_t i = 0; i < n; i += kStep) {
        const size_t m = n - i < kStep ? n - i : kStep;
        for (size_t k = 0; k < m; ++k) {
            const uint8_t* f = frames[i + k];
            uint8_t* r = o + (i + k) * sizeof(HWCP_MOTIONRECORD);
            each(f);
            writeMotionHead(f, r);
            unpackSse2Vectors(f + 4, r + 11, pending[k]);
        }
        for (size_t k = 0; k < m; ++k)
            unpackSse2Quaternions(pending[k], o + (i + k) * sizeof(HWCP_MOTIONRECORD) + 11);
    }
#else
    for (size_t i = 0; i < n; ++i) {
        each(frames[i]);
        writeMotionRecord(frames[i], o + i * sizeof(HWCP_MOTIONRECORD));
    }
#endif
}

}  // namespace zucore::comm::parsers_detail
