/*
 * Turns the frames of three device families into packed little-endian records in a caller's
 * buffer. Each family's decode() takes the motion record first, then the ids all families share,
 * then its own, and prints an id it doesn't know. The decoders check the frame's length and, apart
 * from the motion record, hand a record size and a writer to emit(). A null or empty buffer thus
 * asks for the size, and a result of 0 means that no record was made. A new id has to be added to
 * the family's decoder and to familyDecodes() alike.
 */
#include "zucore/comm/internal/parsers.h"

#include "zucore/comm/internal/motionunpack.h"
#include "zucore/comm/internal/msgids.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace zucore::comm {

namespace parsers_detail {

// Bytes 0, 2, 4 and 6 of the key record. Kept here only; codecs may set their own.
constexpr uint8_t kKeyFillDefault[4] = {0x5A, 0x3C, 0x96, 0xE1};

inline uint16_t rd16(const uint8_t* f, size_t o)
{
    return static_cast<uint16_t>(f[o] | f[o + 1] << 8);
}

inline uint32_t rd32(const uint8_t* f, size_t o)
{
    // Each byte is widened to unsigned before its shift; as a promoted int, a last byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(f[o]) | uint32_t(f[o + 1]) << 8 | uint32_t(f[o + 2]) << 16 |
           uint32_t(f[o + 3]) << 24;
}

inline void wr16(uint8_t* o, size_t at, uint32_t v)
{
    // Stores the low 16 bits and drops the rest of v.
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
    // The low half of g1 is dropped. For g0 = 0x21, g1 = 0x30 and g2 = 0x24 the fields become 3,
    // 2, 1 and 36.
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
    // Size query: nothing is written, and the caller learns how large a buffer to bring.
    if (!out || outSize == 0)
        return need;
    // A short buffer is left untouched; the caller sees 0, the same as for a bad frame.
    if (outSize < need)
        return 0;
    auto* o = static_cast<uint8_t*>(out);
    // Writers rely on this for the bytes they skip, such as the NUL after a name or fields that
    // one id leaves out.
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
    // Offset 6 holds the length, so seven bytes must be there before it is read. The value may
    // still be as low as 0; callers check their own minimum.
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
    // Division truncates toward zero, so a partial group is dropped and a slightly short length
    // still counts as an empty list. With head 9 and group 7, length 23 gives 14 / 7 = 2, length 5
    // gives -4 / 7 = 0, and length 2 gives -1, which callers reject.
    return (len - head) / group;
}

// Text list from payload offset start up to the frame length len (CRC and end byte excluded).
size_t textList(const uint8_t* f, size_t len, size_t start, void* out, size_t outSize)
{
    // Keeps end from falling below start, and the unsigned subtraction from wrapping.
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
    // A NUL ends each name but the last, which CR ends. An A, NUL, B, CR counts one NUL plus the
    // CR, so two items. Without a CR, text after the last NUL is not counted.
    const size_t n = nuls + (cr ? 1 : 0);
    const size_t afterNames = cr ? p + 1 : end;
    return emit(8 + 39 * n, out, outSize, [&](uint8_t* o) {
        wr64(o, 0, n);
        size_t q = start;
        for (size_t i = 0; i < n; ++i) {
            uint8_t* item = o + 8 + 39 * i;
            size_t k = 0;
            // Bytes past the 32nd are skipped, not stored, so q still reaches the separator and
            // the next name starts in the right place. Byte 32 of the item stays zero and ends the
            // name.
            while (q < end && f[q] != 0 && f[q] != 0x0D) {
                if (k < 32)
                    item[k++] = f[q];
                ++q;
            }
            if (q < end && f[q] == 0)
                ++q;
            // Set before the sections run, because the last one overwrites it where a value
            // exists.
            wr16(item, 37, 0xFFFF);
        }
        q = afterNames;
        // One value per item, separated by NUL, ended by CR; any other byte after a value
        // ends the section early and the next one starts there.
        auto section = [&](auto store) {
            for (size_t i = 0; i < n; ++i) {
                if (q >= end)
                    return;
                // The value is taken before the separator test, so a value of 0x00 or 0x0D is read
                // as data. For two items, 05 00 07 0D stores 5 and 7 and leaves q after the CR,
                // ready for the next section.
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
            // Sign-extends the byte before storing: 0xFE becomes 0xFFFE, which reads back as -2.
            wr16(item, 35, static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(v))));
        });
        // The fourth section is read only if a value and a separator for each item can still fit.
        // q never passes end, so the subtraction cannot wrap.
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
        // The group's last two bytes swap places, and the 32-bit value that stood before them
        // moves to the end of the item.
        it[4] = g[6];
        it[5] = g[5];
        wr32(it, 6, rd32(g, 1));
    }
}

// Must name the same ids as the switch in decodeSharedRecord(): the family decoders go by this
// test and ignore the known flag.
inline bool isSharedId(uint32_t id)
{
    return id == 0 || id == 0x01000000u || id == 0x02000000u || id == 0x03000000u ||
           id == 0x06000000u || id == 0x09000001u;
}

// Takes the highest offset to be read, not a count: inside(n, 34) asks for at least 35 bytes.
inline bool inside(size_t n, size_t lastOffset)
{
    return lastOffset < n;
}

} // namespace parsers_detail

using namespace parsers_detail;

// Each table mirrors the ids its family's decode() accepts, so the two have to change together.
// Kova's includes the notice ids, for which decode() yields 0 without printing. A family outside 0
// to 2 gives false even for shared ids.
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
    // Two samples of 28 bytes each, which is what the assertion above protects: with another
    // struct size the copy below would no longer match the array.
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

// The motion record of a type-9 frame: sensor id, sequence (16 bits), sample count (64
// bits), then the two samples; every byte of it is written, so nothing is zeroed first.
// Kept apart from the decoders' switches, so that reaching it costs them no set-up.
__attribute__((noinline)) size_t motionRecord(const uint8_t* f, size_t n, void* out, size_t outSize)
{
    // The packed samples end at frame offset 34, so that byte must be present.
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
    // Reached for a size query, a short buffer or a short frame, which motionRecord() tells apart.
    return f ? parsers_detail::motionRecord(f, n, out, outSize) : 0;
}

// The cases read f without a null test, so the caller makes it first, as the family decoders do.
// known is written on every path and must not be null either.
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
            // The frame carries these two bytes in the opposite order from the record.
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
            // Frame byte 4 is left out; bytes 5 to 10 fill the rest of HWCP_REPLY.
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
    // Unknown ids are sorted out before the frame is looked at, so they are printed even when f is
    // null. An id decoded in the second switch has to be listed here too.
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
        // The byte is added to a base of 2400: 26 gives 2426, and 255 gives the highest result,
        // 2655.
        return emit(4, out, outSize, [&](uint8_t* o) { wr32(o, 0, f[7] + 2400u); });
    case 0x04700000u: {
        const long len = lengthByte(f, n);
        if (len < 9)
            return 0;
        // Seven bytes stand before the data and two after it, so length 12 leaves 3 data bytes
        // from offset 7. lengthByte() has bounded the length by n, which keeps the copy inside the
        // frame.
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
                    // Only the top three bits are used for this id; the fields at 4 and 6 stay
                    // zero from emit().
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
            // Thirteen bits: the low five of byte 10 above byte 9, with the top three stored
            // apart. Bytes 0x34 and 0x52 give 0x1234, or 4660, and 2.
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
    // Volatile keeps the compiler from dropping these writes, which it could otherwise treat as
    // dead stores to an object about to end.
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
            // Bytes 7 to 9 hold the bootloader version and 10 to 12 the application version, in
            // the order of HWCP_VERSION_ANSWER.
            wrPackedVersion(o, 1, f[7], f[8], f[9]);
            wrPackedVersion(o, 9, f[10], f[11], f[12]);
        });
    case 0x04090000u:
    case 0x04210000u: {
        // Both ids carry three 16-bit values, at offset 7 or at 19. The last byte read is at + 5,
        // so 0x04210000 needs 25 bytes.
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
            // The count is a constant and not read from the frame; the record is 1 + 8 + 48 = 57
            // bytes.
            wr64(o, 1, 12);
            std::memcpy(o + 9, f + 7, 48);
        });
    case 0x04150000u:
        if (!inside(n, 15))
            return 0;
        return emit(10, out, outSize, [&](uint8_t* o) {
            o[0] = f[3];
            // Frame bytes 11 to 15 go out in reverse order, ahead of the 32-bit value that
            // precedes them in the frame.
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
            // These positions take keyFill_ whatever the frame held there, so setKeyFill() affects
            // only records decoded after it.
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
        // The record is an 8-byte pointer to the second text, then both texts: 8 + room = len - 1
        // bytes. For length 14, room is 5, which ab, NUL, c, NUL fills exactly.
        return emit(size_t(len) - 1, out, outSize, [&](uint8_t* o) {
            uint8_t* area = o + 8;
            size_t q = 7, k = 0;
            while (q < end && f[q] != 0) {
                // Holds two bytes back for the NULs, so a first text that has no end cannot push
                // the second out of the area.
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
            // The pointer leads into this very buffer, so it is valid only while out stays in
            // place; a byte copy of the record still points at the first buffer.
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
        // This id has a 16-bit length at offset 6, so its text starts at 8 instead of 7.
        // textList() doesn't know n, so a length beyond the frame must be refused here.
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
                // Seven bytes become 17: the sensor id, then two packed versions of three bytes,
                // each widened to 8.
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
        // Head 13 is the 7 bytes before the groups, a 32-bit value after them and 2 final bytes.
        // The count alone does not prove that the value is there: length 7 gives -6 / 7 = 0
        // groups, yet the value would lie at offsets 7 to 10, so its last byte is checked as well.
        if (cnt < 0 || !inside(n, 7 + 7 * size_t(cnt) + 3))
            return 0;
        return emit(12 + 10 * size_t(cnt), out, outSize, [&](uint8_t* o) {
            // The value that follows the groups leads the record, which puts the count at 4 and
            // the items at 12.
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
        // The groups are written in this order, not in frame order, five bytes each, to record
        // offsets 1, 6 and 11.
        const size_t groups[3] = {16, 13, 7};
        for (int i = 0; i < 3; ++i) {
            const uint8_t* g = f + groups[i];
            uint8_t* v = o + 1 + 5 * i;
            // Splits as wrPackedVersion() does, but into single bytes, and keeps the low half of
            // g[1] as a fifth: 0x21, 0x35, 0x07 gives 3, 2, 1, 7, 5.
            v[0] = g[1] >> 4;
            v[1] = g[0] >> 4;
            v[2] = g[0] & 0x0F;
            v[3] = g[2];
            v[4] = g[1] & 0x0F;
        }
        // These three bytes sit between the groups at 7 and 13. Bytes 19 and 20 of the record stay
        // zero.
        o[16] = f[10];
        o[17] = f[11];
        o[18] = f[12];
    });
}

} // namespace pivra

} // namespace zucore::comm
