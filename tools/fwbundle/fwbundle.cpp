/*
 * Builds and parses a container of four zlib-packed images: a 52-byte header with magic, format
 * version and image versions, then the packed images, then a 64-byte table and a 4-byte count at
 * the very end. write() lays this out from a Contents and can bend one part of it on request;
 * read() finds the table from the end of the file and hands out a Contents only if all its checks
 * pass. Test contents come from a seeded generator, so equal seeds, sizes and versions give equal
 * images. The AES-128 functions stand apart: neither write() nor read() calls them.
 */
#include "tools/fwbundle/fwbundle.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <zlib.h>

namespace fwbundle {

namespace {

// 20 bytes, then 8 bytes of version for each of the 4 slots: 20 + 32 = 52.
constexpr uint32_t kHeader = 52;
// 16 MiB for one image. read() allocates the claimed size before inflating, so this bounds what a
// table entry can make it reserve.
constexpr uint32_t kMaxUnpacked = 16u << 20;

// Lowest byte first on any host: 0x200 is stored as 00 02 00 00. The buffer must already reach at
// + 4, as nothing is grown here.
void put32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more shifted by 24
// would reach the sign bit.
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Steps the caller's state and returns the next value. The additions and products wrap modulo
// 2^64, which is defined for unsigned types and part of the algorithm.
uint64_t splitmix(uint64_t& s)
{
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// compressBound gives room for the worst case; compress2 then puts the real length into len. An
// empty result means failure, because even empty input packs to a stream of a few bytes.
Bytes deflateBytes(const Bytes& in)
{
    uLongf len = compressBound(uLong(in.size()));
    Bytes out(len);
    if (compress2(out.data(), &len, in.data(), uLong(in.size()), 9) != Z_OK)
        return {};
    out.resize(len);
    return out;
}

// ---- AES-128, written out byte by byte ----

uint8_t gmul(uint8_t a, uint8_t b)
{
    // Multiplies in the AES field: a is doubled at each step and added, by XOR, for each set bit
    // of b. A doubling that overflows is folded back with 0x1B, so gmul(0x80, 2) is 0x1B.
    uint8_t p = 0;
    while (b) {
        if (b & 1)
            p ^= a;
        a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
        b >>= 1;
    }
    return p;
}

// The S-box and its inverse, computed instead of typed in. The search is slow, so use boxes(),
// which builds them once.
struct Boxes {
    uint8_t s[256];
    uint8_t inv[256];
    Boxes()
    {
        // S(x) = affine(x^-1), the inverse found by search.
        for (int x = 0; x < 256; ++x) {
            // 0 has no inverse and keeps 0 here, which gives S(0) = 0x63; the "&& x" in the loop
            // skips the search for it.
            uint8_t invx = 0;
            for (int y = 1; y < 256 && x; ++y)
                if (gmul(uint8_t(x), uint8_t(y)) == 1) {
                    invx = uint8_t(y);
                    break;
                }
            uint8_t r = invx;
            // XORs the inverse with itself rotated left by 1 to 4 bits. For x = 1 that is
            // 01^02^04^08^10 = 0x1F, and with 0x63 the entry is 0x7C.
            for (int k = 1; k <= 4; ++k)
                r ^= uint8_t((invx << k) | (invx >> (8 - k)));
            s[x] = uint8_t(r ^ 0x63);
        }
        // s holds each byte value once, so this fills the whole inverse table.
        for (int x = 0; x < 256; ++x)
            inv[s[x]] = uint8_t(x);
    }
};

const Boxes& boxes()
{
    static const Boxes b;
    return b;
}

// Makes 11 round keys of 16 bytes, one after another: 44 words of 4 bytes. Each word is the one
// four places back XORed with the one before it, which is first rotated, substituted and mixed
// with rcon at every fourth word.
void expandKey(const uint8_t key[16], uint8_t w[176])
{
    const Boxes& b = boxes();
    std::memcpy(w, key, 16);
    uint8_t rcon = 1;
    for (int i = 4; i < 44; ++i) {
        uint8_t t[4];
        std::memcpy(t, w + 4 * (i - 1), 4);
        if (i % 4 == 0) {
            // Saved because t[0] is overwritten before t[3] needs it.
            const uint8_t first = t[0];
            t[0] = uint8_t(b.s[t[1]] ^ rcon);
            t[1] = b.s[t[2]];
            t[2] = b.s[t[3]];
            t[3] = b.s[first];
            // Doubling in the field gives 1, 2, 4 up to 0x80, then 0x1B and 0x36 for the last two
            // of the ten uses.
            rcon = gmul(rcon, 2);
        }
        for (int k = 0; k < 4; ++k)
            w[4 * i + k] = uint8_t(w[4 * (i - 4) + k] ^ t[k]);
    }
}

// XOR undoes itself, so both directions use this.
void addRoundKey(uint8_t s[16], const uint8_t* rk)
{
    for (int i = 0; i < 16; ++i)
        s[i] ^= rk[i];
}

// Undoes encipherBlock step by step, taking the round keys from the last, at byte 160, back to the
// first. The state is stored by columns: row r of column c is s[r + 4 * c].
void decipherBlock(const uint8_t w[176], uint8_t s[16])
{
    const Boxes& b = boxes();
    addRoundKey(s, w + 160);
    for (int round = 9; round >= 0; --round) {
        uint8_t t[16];
        // Inverse ShiftRows: row r moves r columns to the right.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                t[r + 4 * ((c + r) % 4)] = s[r + 4 * c];
        for (int i = 0; i < 16; ++i)
            s[i] = b.inv[t[i]];
        addRoundKey(s, w + 16 * round);
        // The last enciphering step before this one had no column mixing after it was keyed, so
        // the first round key ends the work.
        if (round == 0)
            break;
        for (int c = 0; c < 4; ++c) {
            uint8_t* col = s + 4 * c;
            // Copied first, since each new byte of the column needs all four old ones. The factors
            // 14, 11, 13 and 9 invert the 2, 3, 1, 1 of encipherBlock.
            const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
            col[0] = uint8_t(gmul(a0, 14) ^ gmul(a1, 11) ^ gmul(a2, 13) ^ gmul(a3, 9));
            col[1] = uint8_t(gmul(a0, 9) ^ gmul(a1, 14) ^ gmul(a2, 11) ^ gmul(a3, 13));
            col[2] = uint8_t(gmul(a0, 13) ^ gmul(a1, 9) ^ gmul(a2, 14) ^ gmul(a3, 11));
            col[3] = uint8_t(gmul(a0, 11) ^ gmul(a1, 13) ^ gmul(a2, 9) ^ gmul(a3, 14));
        }
    }
}

}  // namespace

bool operator==(const Version& a, const Version& b)
{
    return std::equal(std::begin(a.f), std::end(a.f), std::begin(b.f));
}

bool parseVersion(const std::string& text, Version& out)
{
    unsigned v[4];
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &v[0], &v[1], &v[2], &v[3], &tail) != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        // The fields are 16 bits wide. A refusal can leave out partly written: "1.2.70000.4" has
        // already set the first two fields.
        if (v[i] > 65535)
            return false;
        out.f[i] = uint16_t(v[i]);
    }
    return true;
}

std::string versionText(const Version& v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", v.f[0], v.f[1], v.f[2], v.f[3]);
    return buf;
}

// A slot out of range gives an empty string, not null, so the result can be printed or compared
// directly.
const char* slotName(int slot)
{
    static const char* const kNames[kSlots] = {"sensor-app", "sensor-boot", "hub-app", "hub-boot"};
    return slot >= 0 && slot < kSlots ? kNames[slot] : "";
}

bool parseSlot(const std::string& text, int& slot)
{
    for (int i = 0; i < kSlots; ++i)
        if (text == slotName(i)) {
            slot = i;
            return true;
        }
    return false;
}

// Kind 1 is the app and 0 the boot image, so ('H', 0) gives HubBoot. Any other target or kind
// gives -1, which must not be used as an index.
int slotOf(int target, int kind)
{
    if (kind != 0 && kind != 1)
        return -1;
    if (target == 'H')
        return kind == 1 ? HubApp : HubBoot;
    if (target == 'S')
        return kind == 1 ? SensorApp : SensorBoot;
    return -1;
}

// Alternates at random between repeated 4-byte words and random bytes, in runs of 8 to 63 bytes,
// so the image packs partly but not completely. The number and order of the splitmix calls decide
// the bytes; changing either changes all seeded images.
Bytes seededImage(uint64_t seed, size_t size)
{
    Bytes out(size);
    uint64_t s = seed;
    size_t i = 0;
    while (i < size) {
        const uint64_t r = splitmix(s);
        const size_t run = 8 + size_t(r % 56);
        if (r & 0x100) {
            // A repeated instruction word.
            const uint8_t word[4] = {uint8_t(r >> 16), uint8_t(r >> 24), 0x00, 0xBF};
            for (size_t k = 0; k < run && i < size; ++k, ++i)
                out[i] = word[k % 4];
        } else {
            for (size_t k = 0; k < run && i < size; ++k, ++i)
                out[i] = uint8_t(splitmix(s));
        }
    }
    return out;
}

Contents seededContents(
    uint64_t seed, const std::array<size_t, kSlots>& sizes, const std::array<Version, kSlots>& versions)
{
    Contents c;
    // Gives each slot its own seed: 27 leads to 837, 838, 839 and 840. The factor 31 keeps the
    // slots of neighbouring seeds apart, as 28 starts at 868.
    for (int i = 0; i < kSlots; ++i)
        c.images[size_t(i)] = seededImage(seed * 31 + uint64_t(i), sizes[size_t(i)]);
    c.versions = versions;
    return c;
}

Contents fixtureContents()
{
    std::array<Version, kSlots> v;
    parseVersion("2.1.0.9", v[SensorApp]);
    parseVersion("1.1.0.3", v[SensorBoot]);
    parseVersion("1.0.3.5", v[HubApp]);
    parseVersion("1.0.1.2", v[HubBoot]);
    return seededContents(27, {3000, 1200, 5000, 2100}, v);
}

// The names serve as arguments of --break and as parts of the fixture file names.
const std::vector<std::pair<std::string, Breakage>>& breakages()
{
    static const std::vector<std::pair<std::string, Breakage>> kList = {
        {"count3", Breakage::Count3},
        {"format-version1", Breakage::FormatVersion1},
        {"bad-magic", Breakage::BadMagic},
        {"truncated-stream", Breakage::TruncatedStream},
        {"inflates-short", Breakage::InflatesShort},
        {"inflates-past", Breakage::InflatesPast},
        {"offset-past-end", Breakage::OffsetPastEnd},
        {"range-into-header", Breakage::RangeIntoHeader},
        {"range-into-table", Breakage::RangeIntoTable},
        {"size-over-cap", Breakage::SizeOverCap},
        {"under-68", Breakage::Under68},
        {"offset-wrap", Breakage::OffsetWrap},
    };
    return kList;
}

Bytes write(const Contents& contents, Breakage breakage)
{
    std::array<Bytes, kSlots> packed;
    for (int i = 0; i < kSlots; ++i)
        packed[size_t(i)] = deflateBytes(contents.images[size_t(i)]);
    // Cut before the offsets and sizes are taken, so the table still describes the file correctly
    // and the fault shows up in inflating.
    if (breakage == Breakage::TruncatedStream)
        packed[HubApp].resize(packed[HubApp].size() / 2);

    Bytes file(kHeader, 0);
    std::memcpy(file.data(), breakage == Breakage::BadMagic ? "HSFC" : "HSFB", 4);
    put32(file, 4, breakage == Breakage::FormatVersion1 ? 1 : 0);
    for (int i = 0; i < kSlots; ++i)
        for (int k = 0; k < 4; ++k) {
            // Versions start at byte 20, 8 bytes a slot, low byte first; slot 2 begins at byte 36.
            file[size_t(20 + 8 * i + 2 * k)] = uint8_t(contents.versions[size_t(i)].f[k]);
            file[size_t(21 + 8 * i + 2 * k)] = uint8_t(contents.versions[size_t(i)].f[k] >> 8);
        }
    uint32_t offsets[kSlots];
    for (int i = 0; i < kSlots; ++i) {
        // Offsets count from the start of the file, so the first image is at 52.
        offsets[i] = uint32_t(file.size());
        file.insert(file.end(), packed[size_t(i)].begin(), packed[size_t(i)].end());
    }
    const size_t table = file.size();
    file.resize(table + 16 * kSlots + 4, 0);
    for (int i = 0; i < kSlots; ++i) {
        uint32_t offset = offsets[i];
        uint32_t packedSize = uint32_t(packed[size_t(i)].size());
        uint32_t unpacked = uint32_t(contents.images[size_t(i)].size());
        // The sensor boot image of 1200 bytes is claimed as 1300, and in the next case as 1100.
        // The min there keeps an image under 100 bytes from wrapping to a huge size.
        if (breakage == Breakage::InflatesShort && i == SensorBoot)
            unpacked += 100;
        if (breakage == Breakage::InflatesPast && i == SensorBoot)
            unpacked -= std::min<uint32_t>(unpacked, 100);
        if (breakage == Breakage::OffsetPastEnd && i == SensorBoot)
            offset = uint32_t(file.size() + 10);
        if (breakage == Breakage::RangeIntoHeader && i == SensorApp)
            offset = 40;
        // HubBoot is packed last, right before the table, so 20 more bytes run into it.
        if (breakage == Breakage::RangeIntoTable && i == HubBoot)
            packedSize += 20;
        if (breakage == Breakage::SizeOverCap && i == HubApp)
            unpacked = kMaxUnpacked + 1;
        if (breakage == Breakage::OffsetWrap && i == HubApp) {
            offset = 0xFFFFFF00u;
            packedSize = 0x200;  // the 32-bit sum is 0x100: inside the file
        }
        const size_t at = table + 16 * size_t(i);
        // The first word of each entry is the first image's offset, whatever the slot; read()
        // starts at the second word.
        put32(file, at, offsets[0]);
        put32(file, at + 4, offset);
        put32(file, at + 8, packedSize);
        put32(file, at + 12, unpacked);
    }
    put32(file, file.size() - 4, breakage == Breakage::Count3 ? 3 : kSlots);
    // 60 bytes are fewer than the table and count alone take, so read() stops at its length check.
    if (breakage == Breakage::Under68)
        file.resize(60);
    return file;
}

// Works on a local Contents and moves it to out at the end, so a refused bundle leaves out as it
// was. error may be null.
bool read(const uint8_t* data, size_t size, Contents& out, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    // The smallest size is 52 + 68 = 120 bytes. The fixed reads below, at the front and back from
    // the end, rely on it.
    if (!data || size < kHeader + 68)
        return fail("too short");
    if (std::memcmp(data, "HSFB", 4) != 0)
        return fail("bad magic");
    if (get32(data + 4) != 0)
        return fail("format version");
    if (get32(data + size - 4) != kSlots)
        return fail("count");
    const uint64_t table = size - 68;
    Contents c;
    for (int i = 0; i < kSlots; ++i) {
        for (int k = 0; k < 4; ++k)
            c.versions[size_t(i)].f[k] = uint16_t(data[20 + 8 * i + 2 * k] | data[21 + 8 * i + 2 * k] << 8);
        const uint8_t* e = data + table + 16 * size_t(i);
        // Held in 64 bits so that the sum below cannot wrap: 0xFFFFFF00 + 0x200 stays 0x100000100
        // and is refused, where 32 bits would give 0x100.
        const uint64_t offset = get32(e + 4), packedSize = get32(e + 8), unpacked = get32(e + 12);
        if (offset < kHeader || offset + packedSize > table)
            return fail("entry range");
        if (unpacked > kMaxUnpacked)
            return fail("image size");
        // One byte more than claimed, so a stream that yields too much either fills it or fails to
        // end, and both are caught below. It also keeps the buffer non-empty for an image of 0
        // bytes.
        Bytes img(size_t(unpacked) + 1);
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return fail("inflate");
        z.next_in = const_cast<uint8_t*>(data + offset);
        z.avail_in = uInt(packedSize);
        z.next_out = img.data();
        z.avail_out = uInt(img.size());
        // All input and output space is given at once, so a complete stream must end in this
        // single call.
        const int r = inflate(&z, Z_FINISH);
        const uint64_t produced = z.total_out;
        // Released before the result is judged, so a refusal does not leak the inflate state.
        inflateEnd(&z);
        if (r != Z_STREAM_END || produced != unpacked)
            return fail("inflate");
        img.resize(size_t(unpacked));
        c.images[size_t(i)] = std::move(img);
    }
    out = std::move(c);
    return true;
}

bool readFile(const std::string& path, Contents& out, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open";
        return false;
    }
    const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return read(bytes.data(), bytes.size(), out, error);
}

// Replaces an existing file. If the open fails, the stream is already in a failed state, the write
// does nothing and the result is false.
bool writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

// Works in place, each block on its own, with the key expanded once for all. A tail shorter than
// 16 bytes stays as it is: of 40 bytes the first 32 are deciphered.
void decipherBlocks(const uint8_t key[16], uint8_t* data, size_t size)
{
    uint8_t w[176];
    expandKey(key, w);
    for (size_t at = 0; at + 16 <= size; at += 16)
        decipherBlock(w, data + at);
}

// Enciphers one block in place and expands the key on each call. decipherBlocks with the same key
// restores the block.
void encipherBlock(const uint8_t key[16], uint8_t s[16])
{
    const Boxes& b = boxes();
    uint8_t w[176];
    expandKey(key, w);
    addRoundKey(s, w);
    for (int round = 1; round <= 10; ++round) {
        uint8_t t[16];
        for (int i = 0; i < 16; ++i)
            t[i] = b.s[s[i]];
        // ShiftRows: row r moves r columns to the left.
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                s[r + 4 * c] = t[r + 4 * ((c + r) % 4)];
        // The tenth round has no column mixing, which is why decipherBlock starts without undoing
        // one.
        if (round < 10)
            for (int c = 0; c < 4; ++c) {
                uint8_t* col = s + 4 * c;
                const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                col[0] = uint8_t(gmul(a0, 2) ^ gmul(a1, 3) ^ a2 ^ a3);
                col[1] = uint8_t(a0 ^ gmul(a1, 2) ^ gmul(a2, 3) ^ a3);
                col[2] = uint8_t(a0 ^ a1 ^ gmul(a2, 2) ^ gmul(a3, 3));
                col[3] = uint8_t(gmul(a0, 3) ^ a1 ^ a2 ^ gmul(a3, 2));
            }
        addRoundKey(s, w + 16 * round);
    }
}

}  // namespace fwbundle
