/*
 * Enciphers 16-byte blocks with AES-128, keeping the state as four little-endian 32-bit column
 * words. The constructor expands the key into 44 round-key words, which encryptBlock reads four at
 * a time and the destructor wipes. Rounds one to nine go through lookup tables computed at compile
 * time from the S-box; the tenth reads the S-box directly. Loading, tables, key schedule and
 * storing share one byte order, so it can't be changed in one of them alone.
 */
#include "zucore/comm/internal/aes128.h"

#include <string.h>

namespace zucore::comm {

namespace aes_detail {

// Indexed by the byte to substitute. The key schedule, the last round and makeTables all read it,
// so the round tables follow from these entries.
constexpr uint8_t kSbox[256] = {
    0x63,
    0x7c,
    0x77,
    0x7b,
    0xf2,
    0x6b,
    0x6f,
    0xc5,
    0x30,
    0x01,
    0x67,
    0x2b,
    0xfe,
    0xd7,
    0xab,
    0x76,
    0xca,
    0x82,
    0xc9,
    0x7d,
    0xfa,
    0x59,
    0x47,
    0xf0,
    0xad,
    0xd4,
    0xa2,
    0xaf,
    0x9c,
    0xa4,
    0x72,
    0xc0,
    0xb7,
    0xfd,
    0x93,
    0x26,
    0x36,
    0x3f,
    0xf7,
    0xcc,
    0x34,
    0xa5,
    0xe5,
    0xf1,
    0x71,
    0xd8,
    0x31,
    0x15,
    0x04,
    0xc7,
    0x23,
    0xc3,
    0x18,
    0x96,
    0x05,
    0x9a,
    0x07,
    0x12,
    0x80,
    0xe2,
    0xeb,
    0x27,
    0xb2,
    0x75,
    0x09,
    0x83,
    0x2c,
    0x1a,
    0x1b,
    0x6e,
    0x5a,
    0xa0,
    0x52,
    0x3b,
    0xd6,
    0xb3,
    0x29,
    0xe3,
    0x2f,
    0x84,
    0x53,
    0xd1,
    0x00,
    0xed,
    0x20,
    0xfc,
    0xb1,
    0x5b,
    0x6a,
    0xcb,
    0xbe,
    0x39,
    0x4a,
    0x4c,
    0x58,
    0xcf,
    0xd0,
    0xef,
    0xaa,
    0xfb,
    0x43,
    0x4d,
    0x33,
    0x85,
    0x45,
    0xf9,
    0x02,
    0x7f,
    0x50,
    0x3c,
    0x9f,
    0xa8,
    0x51,
    0xa3,
    0x40,
    0x8f,
    0x92,
    0x9d,
    0x38,
    0xf5,
    0xbc,
    0xb6,
    0xda,
    0x21,
    0x10,
    0xff,
    0xf3,
    0xd2,
    0xcd,
    0x0c,
    0x13,
    0xec,
    0x5f,
    0x97,
    0x44,
    0x17,
    0xc4,
    0xa7,
    0x7e,
    0x3d,
    0x64,
    0x5d,
    0x19,
    0x73,
    0x60,
    0x81,
    0x4f,
    0xdc,
    0x22,
    0x2a,
    0x90,
    0x88,
    0x46,
    0xee,
    0xb8,
    0x14,
    0xde,
    0x5e,
    0x0b,
    0xdb,
    0xe0,
    0x32,
    0x3a,
    0x0a,
    0x49,
    0x06,
    0x24,
    0x5c,
    0xc2,
    0xd3,
    0xac,
    0x62,
    0x91,
    0x95,
    0xe4,
    0x79,
    0xe7,
    0xc8,
    0x37,
    0x6d,
    0x8d,
    0xd5,
    0x4e,
    0xa9,
    0x6c,
    0x56,
    0xf4,
    0xea,
    0x65,
    0x7a,
    0xae,
    0x08,
    0xba,
    0x78,
    0x25,
    0x2e,
    0x1c,
    0xa6,
    0xb4,
    0xc6,
    0xe8,
    0xdd,
    0x74,
    0x1f,
    0x4b,
    0xbd,
    0x8b,
    0x8a,
    0x70,
    0x3e,
    0xb5,
    0x66,
    0x48,
    0x03,
    0xf6,
    0x0e,
    0x61,
    0x35,
    0x57,
    0xb9,
    0x86,
    0xc1,
    0x1d,
    0x9e,
    0xe1,
    0xf8,
    0x98,
    0x11,
    0x69,
    0xd9,
    0x8e,
    0x94,
    0x9b,
    0x1e,
    0x87,
    0xe9,
    0xce,
    0x55,
    0x28,
    0xdf,
    0x8c,
    0xa1,
    0x89,
    0x0d,
    0xbf,
    0xe6,
    0x42,
    0x68,
    0x41,
    0x99,
    0x2d,
    0x0f,
    0xb0,
    0x54,
    0xbb,
    0x16,
};

// Doubles b in the AES field: when the top bit falls out, 0x1b is folded in. The shift is done in
// int and the cast drops bit 8, so 0x80 gives 0x100 ^ 0x1b = 0x11b, cut to 0x1b.
constexpr uint8_t xtime(uint8_t b)
{
    return uint8_t((b << 1) ^ ((b & 0x80) ? 0x1b : 0x00));
}

// One round's SubBytes, ShiftRows and MixColumns as four table lookups per column: entry s
// of table k is the MixColumns column of S(s) placed in row k. Words are little-endian, so
// byte 0 of a column is its low byte.
struct RoundTables {
    uint32_t t[4][256];
};

constexpr RoundTables makeTables()
{
    RoundTables r{};
    for (int i = 0; i < 256; ++i) {
        const uint8_t s = kSbox[i];
        const uint8_t s2 = xtime(s);
        const uint8_t s3 = uint8_t(s2 ^ s);
        // Column (2s, s, s, 3s) for the byte in row 0.
        const uint32_t w = uint32_t(s2) | uint32_t(s) << 8 | uint32_t(s) << 16 | uint32_t(s3) << 24;
        // Table k is the row-0 word rotated left by 8k bits. The & 31 matters for k = 0, where a
        // shift by 32 would be undefined; it becomes a shift by 0 and w stays as it is. For i = 0,
        // s is 0x63, s2 0xc6 and s3 0xa5, so t[0][0] is 0xa56363c6 and t[1][0] is 0x6363c6a5.
        for (int k = 0; k < 4; ++k)
            r.t[k][i] = (w << (8 * k)) | (w >> ((32 - 8 * k) & 31));
    }
    return r;
}

constexpr RoundTables kTables = makeTables();

inline uint32_t load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void store32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

inline uint32_t subWord(uint32_t w)
{
    return uint32_t(kSbox[w & 0xff]) | uint32_t(kSbox[(w >> 8) & 0xff]) << 8 | uint32_t(kSbox[(w >> 16) & 0xff]) << 16 |
        uint32_t(kSbox[w >> 24]) << 24;
}

}  // namespace aes_detail

using namespace aes_detail;

void wipeBytes(void* p, size_t n)
{
    // A plain memset of memory about to go out of use may be dropped as a dead store;
    // explicit_bzero is not.
    if (p && n)
        explicit_bzero(p, n);
}

Aes128::Aes128(const uint8_t key[kKeySize])
{
    static constexpr uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1b, 0x36};
    for (int i = 0; i < 4; ++i)
        roundKeys_[i] = load32(key + 4 * i);
    // Word i is word i - 4 XOR the word before it, which every fourth time is first rotated,
    // substituted and mixed with a round constant. i / 4 - 1 runs from 0 at i = 4 to 9 at i = 40,
    // the exact span of kRcon.
    for (int i = 4; i < 44; ++i) {
        uint32_t temp = roundKeys_[i - 1];
        if (i % 4 == 0) {
            // RotWord moves byte 1 to byte 0: a right rotation of the little-endian word.
            temp = subWord((temp >> 8) | (temp << 24)) ^ kRcon[i / 4 - 1];
        }
        roundKeys_[i] = roundKeys_[i - 4] ^ temp;
    }
}

Aes128::~Aes128()
{
    wipeBytes(roundKeys_, sizeof roundKeys_);
}

void Aes128::encryptBlock(const uint8_t in[kBlockSize], uint8_t out[kBlockSize]) const
{
    const uint32_t* rk = roundKeys_;
    uint32_t s0 = load32(in) ^ rk[0];
    uint32_t s1 = load32(in + 4) ^ rk[1];
    uint32_t s2 = load32(in + 8) ^ rk[2];
    uint32_t s3 = load32(in + 12) ^ rk[3];
    const auto& T = kTables.t;
    // After ShiftRows, column c takes row r from column c + r.
    for (int round = 1; round < 10; ++round) {
        rk += 4;
        // All four new columns need the old s0 to s3, so no s may be replaced before t3 is done.
        const uint32_t t0 = T[0][s0 & 0xff] ^ T[1][(s1 >> 8) & 0xff] ^ T[2][(s2 >> 16) & 0xff] ^ T[3][s3 >> 24] ^ rk[0];
        const uint32_t t1 = T[0][s1 & 0xff] ^ T[1][(s2 >> 8) & 0xff] ^ T[2][(s3 >> 16) & 0xff] ^ T[3][s0 >> 24] ^ rk[1];
        const uint32_t t2 = T[0][s2 & 0xff] ^ T[1][(s3 >> 8) & 0xff] ^ T[2][(s0 >> 16) & 0xff] ^ T[3][s1 >> 24] ^ rk[2];
        const uint32_t t3 = T[0][s3 & 0xff] ^ T[1][(s0 >> 8) & 0xff] ^ T[2][(s1 >> 16) & 0xff] ^ T[3][s2 >> 24] ^ rk[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // Nine rounds moved rk to word 36; this step reaches words 40 to 43, the end of the schedule.
    rk += 4;
    // The last round has no MixColumns.
    auto last = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
        return (uint32_t(kSbox[a & 0xff]) | uint32_t(kSbox[(b >> 8) & 0xff]) << 8 |
                   uint32_t(kSbox[(c >> 16) & 0xff]) << 16 | uint32_t(kSbox[d >> 24]) << 24) ^
            k;
    };
    // The input was read in full before this first store, which is what lets encryptBlocks pass
    // the same bytes as in and out.
    store32(out, last(s0, s1, s2, s3, rk[0]));
    store32(out + 4, last(s1, s2, s3, s0, rk[1]));
    store32(out + 8, last(s2, s3, s0, s1, rk[2]));
    store32(out + 12, last(s3, s0, s1, s2, rk[3]));
}

void Aes128::encryptBlocks(uint8_t* data, size_t size) const
{
    if (!data)
        return;
    // For size 40 the loop handles offsets 0 and 16 and leaves bytes 32 to 39 alone.
    for (size_t at = 0; at + kBlockSize <= size; at += kBlockSize)
        encryptBlock(data + at, data + at);
}

}  // namespace zucore::comm
