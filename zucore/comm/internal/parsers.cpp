#include "zucore/comm/internal/parsers.h"

#include "zucore/comm/internal/msgids.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zucore::comm {

namespace parsers_detail {

// Bytes 0, 2, 4 and 6 of the key record. Kept here only; codecs may set their own.
constexpr uint8_t kKeyFillDefault[4] = {0x5A, 0x3C, 0x96, 0xE1};

constexpr double kUnitSquare = 4225126750.950626;
constexpr uint32_t kNanBits = 0xFFC00000u;

inline uint16_t rd16(const uint8_t* f, size_t o)
{
    return static_cast<uint16_t>(f[o] | f[o + 1] << 8);
}

inline uint32_t rd32(const uint8_t* f, size_t o)
{
    return uint32_t(f[o]) | uint32_t(f[o + 1]) << 8 | uint32_t(f[o + 2]) << 16 |
           uint32_t(f[o + 3]) << 24;
}

inline void wr16(uint8_t* o, size_t at, uint32_t v)
{
    o[at] = static_cast<uint8_t>(v);
    o[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void wr32(uint8_t* o, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        o[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void wr64(uint8_t* o, size_t at, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        o[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Packed version g0 g1 g2 -> four 16-bit fields.
inline void wrPackedVersion(uint8_t* o, size_t at, uint8_t g0, uint8_t g1, uint8_t g2)
{
    wr16(o, at, g1 >> 4);
    wr16(o, at + 2, g0 >> 4);
    wr16(o, at + 4, g0 & 0x0F);
    wr16(o, at + 6, g2);
}

// Common tail of every decoder: size query, short buffer, zeroed record, write.
template <class Write>
size_t emit(size_t need, void* out, size_t outSize, Write&& write)
{
    if (need == 0)
        return 0;
    if (!out || outSize == 0)
        return need;
    if (outSize < need)
        return 0;
    auto* o = static_cast<uint8_t*>(out);
    std::memset(o, 0, need);
    write(o);
    return need;
}

size_t unknownMessage(uint32_t id)
{
    std::printf("Unknown message 0x%.8x\r\n", id);
    return 0;
}

// Length byte of a type-4 frame when it lies inside the frame; -1 otherwise.
inline long lengthByte(const uint8_t* f, size_t n)
{
    if (n < 7 || f[6] > n)
        return -1;
    return f[6];
}

// Item count of a list answer: (L - head) / group, signed; -1 when no record can be made.
inline long groupCount(const uint8_t* f, size_t n, long head, long group)
{
    const long len = lengthByte(f, n);
    if (len < 0)
        return -1;
    return (len - head) / group;
}

// Text list from payload offset start up to the frame length len (CRC and end byte excluded).
size_t textList(const uint8_t* f, size_t len, size_t start, void* out, size_t outSize)
{
    if (len < start + 2)
        return 0;
    const size_t end = len - 2;
    size_t p = start;
    size_t nuls = 0;
    bool cr = false;
    for (; p < end; ++p) {
        if (f[p] == 0x0D) {
            cr = true;
            break;
        }
        if (f[p] == 0)
            ++nuls;
    }
    const size_t n = nuls + (cr ? 1 : 0);
    const size_t afterNames = cr ? p + 1 : end;
    return emit(8 + 39 * n, out, outSize, [&](uint8_t* o) {
        wr64(o, 0, n);
        size_t q = start;
        for (size_t i = 0; i < n; ++i) {
            uint8_t* item = o + 8 + 39 * i;
            size_t k = 0;
            while (q < end && f[q] != 0 && f[q] != 0x0D) {
                if (k < 32)
                    item[k++] = f[q];
                ++q;
            }
            if (q < end && f[q] == 0)
                ++q;
            wr16(item, 37, 0xFFFF);
        }
        q = afterNames;
        // One value per item, separated by NUL, ended by CR; any other byte after a value
        // ends the section early and the next one starts there.
        auto section = [&](auto store) {
            for (size_t i = 0; i < n; ++i) {
                if (q >= end)
                    return;
                store(o + 8 + 39 * i, f[q++]);
                if (q >= end)
                    return;
                if (f[q] == 0x00) {
                    ++q;
                    continue;
                }
                if (f[q] == 0x0D)
                    ++q;
                return;
            }
        };
        section([](uint8_t* item, uint8_t v) { wr16(item, 33, v); });
        section([](uint8_t* item, uint8_t v) {
            wr16(item, 35, static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(v))));
        });
        if (end - q >= 2 * n)
            section([](uint8_t* item, uint8_t v) { wr16(item, 37, v); });
    });
}

// Items of 0x04730000 and 0x047C0000 from 7-byte groups.
void sensorValueItems(const uint8_t* f, size_t from, long n, uint8_t* o)
{
    for (long i = 0; i < n; ++i) {
        const uint8_t* g = f + from + 7 * i;
        uint8_t* it = o + 10 * i;
        it[0] = g[0];
        it[1] = 'K';
        it[2] = 'V';
        it[3] = 'S';
        it[4] = g[6];
        it[5] = g[5];
        wr32(it, 6, rd32(g, 1));
    }
}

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

constexpr uint32_t kSignBit = 0x80000000u;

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
void quaternionPortable(uint32_t x, uint32_t y, uint32_t z, uint32_t signs, uint8_t* out)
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
void unpackPortable(const uint8_t* r, uint8_t* o)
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
constexpr SignMasks kSignMasks;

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

alignas(16) constexpr double kUnitSquares[2] = {kUnitSquare, kUnitSquare};
alignas(16) constexpr double kScale1[2] = {0.153846, 0.153846};
alignas(16) constexpr double kScale2[2] = {0.0001, 0.0001};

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

// The same as unpackPortable, sixteen bits a lane: the magnitudes, the first and the
// second vectors of both samples each as one group of eight lanes (sample 1 in lanes 0-3,
// sample 2 in lanes 4-7), the words under them gathered by shuffles of overlapping loads.
__attribute__((always_inline)) inline void unpackSse2(const uint8_t* r, uint8_t* o)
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
    const __m128d sd = _mm_cvtps_pd(sums);
    const __m128d unit = _mm_load_pd(kUnitSquares);
    const int inRange = _mm_movemask_pd(_mm_cmplt_pd(sd, unit));
    const __m128 w = _mm_cvtpd_ps(_mm_sqrt_pd(_mm_sub_pd(unit, sd)));

    // sign flags: w in word 10 (bit 13 sample 1, 12 sample 2), x y z in byte 30
    uint16_t word10;
    std::memcpy(&word10, r + 20, 2);
    const uint32_t F = r[30];
    const uint32_t signs1 = ((word10 >> 13) & 1u) | ((F >> 1) & 0xEu);
    const uint32_t signs2 = ((word10 >> 12) & 1u) | ((F >> 4) & 0xEu);
    // w of each sample joins its x, y, z in lane 0, and the four are scaled together
    const __m128 quat1 = scaled4(_mm_move_ss(q1, w));
    const __m128 quat2 = scaled4(_mm_move_ss(q2, _mm_shuffle_ps(w, w, _MM_SHUFFLE(1, 1, 1, 1))));
    const __m128 out1 = _mm_xor_ps(quat1, _mm_load_ps(reinterpret_cast<const float*>(kSignMasks.m[signs1])));
    const __m128 out2 = _mm_xor_ps(quat2, _mm_load_ps(reinterpret_cast<const float*>(kSignMasks.m[signs2])));

    // stores in this order: each 8-byte store of three lanes writes a spare lane that a
    // later store covers (first 1 -> w1, second 1 -> first 2, first 2 -> w2, second 2's
    // leading lane -> z2)
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 22), second);
    _mm_storeh_pd(reinterpret_cast<double*>(o + 28), _mm_castsi128_pd(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 48), _mm_srli_si128(second, 6));
    _mm_storeu_ps(reinterpret_cast<float*>(o + 6), out1);
    _mm_storeu_ps(reinterpret_cast<float*>(o + 34), out2);
    if (!(inRange & 1))
        std::memcpy(o + 6, &kNanBits, 4);
    if (!(inRange & 2))
        std::memcpy(o + 34, &kNanBits, 4);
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

inline bool isSharedId(uint32_t id)
{
    return id == 0 || id == 0x01000000u || id == 0x02000000u || id == 0x03000000u ||
           id == 0x06000000u || id == 0x09000001u;
}

inline bool inside(size_t n, size_t lastOffset)
{
    return lastOffset < n;
}

} // namespace parsers_detail

using namespace parsers_detail;

bool familyDecodes(int family, uint32_t id)
{
    static const uint32_t legacyIds[] = {0x0400B000u, 0x04120000u, 0x04700000u,
                                         0x0471B000u, 0x04720000u, 0x06090000u};
    static const uint32_t kovaIds[] = {
        0x04010000u, 0x04060000u, 0x04070000u, 0x04080000u, 0x04090000u, 0x040A0000u,
        0x040B0000u, 0x04150000u, 0x04160000u, 0x04180000u, 0x04190000u, 0x04210000u,
        0x04300000u, 0x04400000u, 0x04500000u, 0x04510000u, 0x0471C000u, 0x04730000u,
        0x04750000u, 0x04770000u, 0x04790000u, 0x047A0000u, 0x047C0000u, 0x0B300000u};
    static const uint32_t pivraIds[] = {0x0401B000u};
    if (isSharedId(id))
        return family >= 0 && family <= 2;
    auto in = [id](const uint32_t* b, const uint32_t* e) {
        for (; b != e; ++b)
            if (*b == id)
                return true;
        return false;
    };
    switch (family) {
    case 0: return in(std::begin(legacyIds), std::end(legacyIds));
    case 1: return in(std::begin(kovaIds), std::end(kovaIds));
    case 2: return in(std::begin(pivraIds), std::end(pivraIds));
    default: return false;
    }
}

void unpackMotion(const uint8_t* r, HWCP_QUATERNION samples[2])
{
    static_assert(sizeof(HWCP_QUATERNION) == 28, "sample layout");
    uint8_t bytes[56];
    unpackMotionTo(r, bytes);
    std::memcpy(samples, bytes, sizeof bytes);
}

void unpackMotionPortable(const uint8_t* r, HWCP_QUATERNION samples[2])
{
    uint8_t bytes[56];
    unpackPortable(r, bytes);
    std::memcpy(samples, bytes, sizeof bytes);
}

namespace parsers_detail {

// Writes the whole motion record of a type-9 frame `f` (at least 34 bytes) to `o`.
__attribute__((always_inline)) inline void writeMotionRecord(const uint8_t* f, uint8_t* o)
{
    const uint16_t sequence = f[2];
    const uint64_t samples = 2;
    o[0] = f[3];
    std::memcpy(o + 1, &sequence, 2);
    std::memcpy(o + 3, &samples, 8);
    unpackMotionTo(f + 4, o + 11);
}

// The motion record of a type-9 frame: sensor id, sequence (16 bits), sample count (64
// bits), then the two samples; every byte of it is written, so nothing is zeroed first.
// Kept apart from the decoders' switches, so that reaching it costs them no set-up.
__attribute__((noinline)) size_t motionRecord(const uint8_t* f, size_t n, void* out, size_t outSize)
{
    if (!inside(n, 34))
        return 0;
    if (!out || outSize == 0)
        return sizeof(HWCP_MOTIONRECORD);
    if (outSize < sizeof(HWCP_MOTIONRECORD))
        return 0;
    writeMotionRecord(f, static_cast<uint8_t*>(out));
    return sizeof(HWCP_MOTIONRECORD);
}

}  // namespace parsers_detail

size_t decodeMotionRecord(const uint8_t* f, size_t n, void* out, size_t outSize)
{
    // The record straight from here when it fits, with the unpacking inlined: the decode
    // loop's one call a frame.
    if (f && inside(n, 34) && out && outSize >= sizeof(HWCP_MOTIONRECORD)) {
        parsers_detail::writeMotionRecord(f, static_cast<uint8_t*>(out));
        return sizeof(HWCP_MOTIONRECORD);
    }
    return f ? parsers_detail::motionRecord(f, n, out, outSize) : 0;
}

void decodeMotionRecords(const uint8_t* const* frames, size_t n, HWCP_MOTIONRECORD* out)
{
    for (size_t i = 0; i < n; ++i)
        parsers_detail::writeMotionRecord(frames[i], reinterpret_cast<uint8_t*>(out + i));
}

size_t decodeSharedRecord(uint32_t id, const uint8_t* f, size_t n, void* out, size_t outSize,
                          bool* known)
{
    *known = true;
    switch (id) {
    case 0:
        if (n == 0)
            return 0;
        return emit(n, out, outSize, [&](uint8_t* o) { std::memcpy(o, f, n); });
    case 0x01000000u:
        if (!inside(n, 3))
            return 0;
        return emit(2, out, outSize, [&](uint8_t* o) {
            o[0] = f[3];
            o[1] = f[2];
        });
    case 0x02000000u:
    case 0x03000000u:
    case 0x06000000u:
        if (!inside(n, 10))
            return 0;
        return emit(8, out, outSize, [&](uint8_t* o) {
            o[0] = f[3];
            o[1] = f[2];
            std::memcpy(o + 2, f + 5, 6);
        });
    case 0x09000001u:
        return motionRecord(f, n, out, outSize);
    default:
        *known = false;
        return 0;
    }
}

// ---------------------------------------------------------------- legacy

namespace legacy {

size_t MsgParser::decode(uint32_t id, const uint8_t* f, size_t n, void* out, size_t outSize)
{
    if (id == kMsgMotionRecord)  // the stream's bulk first
        return f ? motionRecord(f, n, out, outSize) : 0;
    if (isSharedId(id)) {
        bool known = false;
        return f ? decodeSharedRecord(id, f, n, out, outSize, &known) : 0;
    }
    switch (id) {
    case 0x0400B000u:
    case 0x04120000u:
    case 0x04700000u:
    case 0x0471B000u:
    case 0x04720000u:
    case 0x06090000u:
        break;
    default:
        return unknownMessage(id);
    }
    if (!f)
        return 0;
    switch (id) {
    case 0x0400B000u:
        if (!inside(n, 9))
            return 0;
        return emit(10, out, outSize, [&](uint8_t* o) {
            wr32(o, 0, f[3]);
            wr16(o, 4, f[9]);
            wr16(o, 6, f[8]);
            wr16(o, 8, f[7]);
        });
    case 0x04120000u:
        if (!inside(n, 7))
            return 0;
        return emit(4, out, outSize, [&](uint8_t* o) { wr32(o, 0, f[7] + 2400u); });
    case 0x04700000u: {
        const long len = lengthByte(f, n);
        if (len < 9)
            return 0;
        const size_t cnt = size_t(len) - 9;
        return emit(8 + cnt, out, outSize, [&](uint8_t* o) {
            wr64(o, 0, cnt);
            std::memcpy(o + 8, f + 7, cnt);
        });
    }
    case 0x0471B000u:
    case 0x04720000u: {
        const long cnt = groupCount(f, n, 9, 3);
        if (cnt < 0)
            return 0;
        const bool versions = id == 0x0471B000u;
        return emit(4 + 10 * size_t(cnt), out, outSize, [&](uint8_t* o) {
            wr32(o, 0, uint32_t(cnt));
            for (long i = 0; i < cnt; ++i) {
                const uint8_t* g = f + 7 + 3 * i;
                uint8_t* it = o + 4 + 10 * i;
                wr32(it, 0, g[0]);
                if (versions) {
                    wr16(it, 4, g[2] >> 4);
                    wr16(it, 6, g[1] >> 4);
                    wr16(it, 8, g[1]);
                } else {
                    wr16(it, 8, g[2] >> 5);
                }
            }
        });
    }
    case 0x06090000u:
        if (!inside(n, 10))
            return 0;
        return emit(10, out, outSize, [&](uint8_t* o) {
            wr32(o, 0, f[3]);
            wr32(o, 4, ((f[10] & 0x1Fu) << 8) + f[9]);
            wr16(o, 8, f[10] >> 5);
        });
    default:
        return 0;
    }
}

} // namespace legacy

// ---------------------------------------------------------------- kova

namespace kova {

KeyFill defaultKeyFill()
{
    return {kKeyFillDefault[0], kKeyFillDefault[1], kKeyFillDefault[2], kKeyFillDefault[3]};
}

MsgParser::MsgParser() : keyFill_(defaultKeyFill()) {}

MsgParser::~MsgParser()
{
    volatile uint8_t* p = keyFill_.data();
    for (size_t i = 0; i < keyFill_.size(); ++i)
        p[i] = 0;
}

int compareVersion(const HWCP_VERSION& a, const HWCP_VERSION& b)
{
    for (int i = 0; i < 4; ++i) {
        if (a.field[i] < b.field[i])
            return -1;
        if (a.field[i] > b.field[i])
            return 1;
    }
    return 0;
}

int acceleratorRangeFor(const HWCP_VERSION& application)
{
    static const HWCP_VERSION kFirst8g = {{1, 0, 0, 36}};
    return compareVersion(application, kFirst8g) < 0 ? 16 : 8;
}

size_t MsgParser::decode(uint32_t id, const uint8_t* f, size_t n, void* out, size_t outSize)
{
    if (id == kMsgMotionRecord)  // the stream's bulk first
        return f ? motionRecord(f, n, out, outSize) : 0;
    return decodeMessage(id, f, n, out, outSize);
}

size_t MsgParser::decodeMessage(uint32_t id, const uint8_t* f, size_t n, void* out, size_t outSize)
{
    if (isSharedId(id)) {
        bool known = false;
        return f ? decodeSharedRecord(id, f, n, out, outSize, &known) : 0;
    }
    switch (id) {
    case 0x04060000u:
    case 0x04070000u:
    case 0x04080000u:
    case 0x040A0000u:
        return 0; // notices: their arrival alone matters
    case 0x04010000u:
    case 0x04090000u:
    case 0x040B0000u:
    case 0x04150000u:
    case 0x04160000u:
    case 0x04180000u:
    case 0x04190000u:
    case 0x04210000u:
    case 0x04300000u:
    case 0x04400000u:
    case 0x04500000u:
    case 0x04510000u:
    case 0x0471C000u:
    case 0x04730000u:
    case 0x04750000u:
    case 0x04770000u:
    case 0x04790000u:
    case 0x047A0000u:
    case 0x047C0000u:
    case 0x0B300000u:
        break;
    default:
        return unknownMessage(id);
    }
    if (!f)
        return 0;
    switch (id) {
    case 0x04010000u:
        if (!inside(n, 12))
            return 0;
        return emit(17, out, outSize, [&](uint8_t* o) {
            o[0] = f[3];
            wrPackedVersion(o, 1, f[7], f[8], f[9]);
            wrPackedVersion(o, 9, f[10], f[11], f[12]);
        });
    case 0x04090000u:
    case 0x04210000u: {
        const size_t at = id == 0x04090000u ? 7 : 19;
        if (!inside(n, at + 5))
            return 0;
        return emit(7, out, outSize, [&](uint8_t* o) {
            o[0] = f[3];
            wr16(o, 1, rd16(f, at));
            wr16(o, 3, rd16(f, at + 2));
            wr16(o, 5, rd16(f, at + 4));
        });
    }
    case 0x040B0000u:
        if (!inside(n, 54))
            return 0;
        return emit(57, out, outSize, [&](uint8_t* o) {
            o[0] = f[3];
            wr64(o, 1, 12);
            std::memcpy(o + 9, f + 7, 48);
        });
    case 0x04150000u:
        if (!inside(n, 15))
            return 0;
        return emit(10, out, outSize, [&](uint8_t* o) {
            o[0] = f[3];
            o[1] = f[15];
            o[2] = f[14];
            o[3] = f[13];
            o[4] = f[12];
            o[5] = f[11];
            wr32(o, 6, rd32(f, 7));
        });
    case 0x04160000u:
        if (!inside(n, 22))
            return 0;
        return emit(kKeyRecordSize, out, outSize, [&](uint8_t* o) {
            std::memcpy(o, f + 7, 16);
            for (int i = 0; i < 4; ++i)
                o[2 * i] = keyFill_[i];
        });
    case 0x04180000u:
    case 0x04190000u: {
        const long len = lengthByte(f, n);
        if (len < 11)
            return 0;
        const size_t room = size_t(len) - 9; // both texts with their NULs
        const size_t end = size_t(len) - 2;
        return emit(size_t(len) - 1, out, outSize, [&](uint8_t* o) {
            uint8_t* area = o + 8;
            size_t q = 7, k = 0;
            while (q < end && f[q] != 0) {
                if (k < room - 2)
                    area[k++] = f[q];
                ++q;
            }
            area[k++] = 0;
            if (q < end)
                ++q; // the first text's NUL
            uint8_t* second = area + k;
            while (q < end && f[q] != 0) {
                if (k < room - 1)
                    area[k++] = f[q];
                ++q;
            }
            area[k] = 0;
            static_assert(sizeof(second) <= 8, "pointer field is 8 bytes");
            std::memcpy(o, &second, sizeof second);
        });
    }
    case 0x04300000u: {
        const long len = lengthByte(f, n);
        if (len < 0)
            return 0;
        return textList(f, size_t(len), 7, out, outSize);
    }
    case 0x0B300000u: {
        if (!inside(n, 7))
            return 0;
        const size_t len = rd16(f, 6);
        if (len > n)
            return 0;
        return textList(f, len, 8, out, outSize);
    }
    case 0x04400000u:
    case 0x04500000u:
        if (!inside(n, 10))
            return 0;
        return emit(4, out, outSize, [&](uint8_t* o) { wr32(o, 0, rd32(f, 7)); });
    case 0x04510000u:
        if (!inside(n, 26))
            return 0;
        return emit(20, out, outSize, [&](uint8_t* o) {
            std::memcpy(o, f + 7, 16);
            wr32(o, 16, rd32(f, 23));
        });
    case 0x0471C000u: {
        const long cnt = groupCount(f, n, 9, 7);
        if (cnt < 0)
            return 0;
        return emit(8 + 17 * size_t(cnt), out, outSize, [&](uint8_t* o) {
            wr64(o, 0, uint64_t(cnt));
            for (long i = 0; i < cnt; ++i) {
                const uint8_t* g = f + 7 + 7 * i;
                uint8_t* it = o + 8 + 17 * i;
                it[0] = g[0];
                wrPackedVersion(it, 1, g[1], g[2], g[3]);
                wrPackedVersion(it, 9, g[4], g[5], g[6]);
            }
        });
    }
    case 0x04730000u: {
        const long cnt = groupCount(f, n, 9, 7);
        if (cnt < 0)
            return 0;
        return emit(8 + 10 * size_t(cnt), out, outSize, [&](uint8_t* o) {
            wr64(o, 0, uint64_t(cnt));
            sensorValueItems(f, 7, cnt, o + 8);
        });
    }
    case 0x04750000u:
    case 0x04770000u:
    case 0x04790000u: {
        const long cnt = groupCount(f, n, 9, 2);
        if (cnt < 0)
            return 0;
        return emit(8 + 2 * size_t(cnt), out, outSize, [&](uint8_t* o) {
            wr64(o, 0, uint64_t(cnt));
            std::memcpy(o + 8, f + 7, 2 * size_t(cnt));
        });
    }
    case 0x047A0000u: {
        const long cnt = groupCount(f, n, 9, 5);
        if (cnt < 0)
            return 0;
        return emit(8 + 5 * size_t(cnt), out, outSize, [&](uint8_t* o) {
            wr64(o, 0, uint64_t(cnt));
            for (long i = 0; i < cnt; ++i) {
                const uint8_t* g = f + 7 + 5 * i;
                o[8 + 5 * i] = g[0];
                wr32(o, 8 + 5 * i + 1, rd32(g, 1));
            }
        });
    }
    case 0x047C0000u: {
        const long cnt = groupCount(f, n, 13, 7);
        if (cnt < 0 || !inside(n, 7 + 7 * size_t(cnt) + 3))
            return 0;
        return emit(12 + 10 * size_t(cnt), out, outSize, [&](uint8_t* o) {
            wr32(o, 0, rd32(f, 7 + 7 * size_t(cnt)));
            wr64(o, 4, uint64_t(cnt));
            sensorValueItems(f, 7, cnt, o + 12);
        });
    }
    default:
        return 0;
    }
}

} // namespace kova

// ---------------------------------------------------------------- pivra

namespace pivra {

size_t MsgParser::decode(uint32_t id, const uint8_t* f, size_t n, void* out, size_t outSize)
{
    if (id == kMsgMotionRecord)  // the stream's bulk first
        return f ? motionRecord(f, n, out, outSize) : 0;
    if (isSharedId(id)) {
        bool known = false;
        return f ? decodeSharedRecord(id, f, n, out, outSize, &known) : 0;
    }
    if (id != 0x0401B000u) {
        return unknownMessage(id);
    }
    if (!f || !inside(n, 18))
        return 0;
    return emit(21, out, outSize, [&](uint8_t* o) {
        o[0] = f[3];
        const size_t groups[3] = {16, 13, 7};
        for (int i = 0; i < 3; ++i) {
            const uint8_t* g = f + groups[i];
            uint8_t* v = o + 1 + 5 * i;
            v[0] = g[1] >> 4;
            v[1] = g[0] >> 4;
            v[2] = g[0] & 0x0F;
            v[3] = g[2];
            v[4] = g[1] & 0x0F;
        }
        o[16] = f[10];
        o[17] = f[11];
        o[18] = f[12];
    });
}

} // namespace pivra

} // namespace zucore::comm
