/*
 * Takes framed protobuf messages apart and builds them. Reading goes from unframe, which checks
 * the size and decompresses, to fields or parse, after which first and all pick fields by number;
 * a nested message stays raw in bytes until it is parsed in turn. Building goes the other way:
 * varField and lenField make fields, command nests them and framed adds the header. Nothing is
 * shared between calls, but first and all return pointers into the caller's vector.
 */
#pragma once
// A reader of the protobuf wire format and gzip, written for the tests from the format
// itself (it shares nothing with the program's encoders).
#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace testwire {

struct Field {
    int number = 0;
    int type = 0;          // 0 varint, 1 fixed64, 2 bytes, 5 fixed32
    uint64_t varint = 0;
    uint32_t fixed32 = 0;
    QByteArray bytes;
    float asFloat() const { float f; std::memcpy(&f, &fixed32, 4); return f; }
};

inline bool readVarint(const QByteArray& b, int& at, uint64_t& v)
{
    v = 0;
    for (int shift = 0; shift < 64 && at < b.size(); shift += 7) {
        const uint8_t c = uint8_t(b[at++]);
        // Seven bits a byte, lowest group first: AC 02 gives 0x2c + (2 << 7) = 300.
        v |= uint64_t(c & 0x7f) << shift;
        if (!(c & 0x80)) return true;
    }
    // Reached when the bytes run out inside a number, or when ten bytes in a row have the
    // continuation bit set.
    return false;
}

// False on a damaged message.
inline bool parse(const QByteArray& b, std::vector<Field>& out)
{
    int at = 0;
    while (at < b.size()) {
        uint64_t key;
        if (!readVarint(b, at, key)) return false;
        Field f;
        // The key holds the number above three type bits: 0x22 is field 4, type 2.
        f.number = int(key >> 3);
        f.type = int(key & 7);
        if (f.type == 0) {
            if (!readVarint(b, at, f.varint)) return false;
        } else if (f.type == 5) {
            if (at + 4 > b.size()) return false;
            std::memcpy(&f.fixed32, b.constData() + at, 4);
            at += 4;
        } else if (f.type == 2) {
            uint64_t n;
            if (!readVarint(b, at, n) || at + int64_t(n) > b.size()) return false;
            f.bytes = b.mid(at, int(n));
            at += int(n);
        } else {
            // The length of any other type, fixed64 included, is not worked out here, so the next
            // key cannot be found.
            return false;
        }
        out.push_back(f);
    }
    return true;
}

// Drops parse's verdict: a damaged message gives the fields read before the damage.
inline std::vector<Field> fields(const QByteArray& b)
{
    std::vector<Field> f;
    parse(b, f);
    return f;
}

// The earliest match, or null. The pointer dies with the vector, so keep the vector in a variable.
inline const Field* first(const std::vector<Field>& f, int number)
{
    for (const Field& x : f)
        if (x.number == number) return &x;
    return nullptr;
}

inline std::vector<const Field*> all(const std::vector<Field>& f, int number)
{
    std::vector<const Field*> r;
    for (const Field& x : f)
        if (x.number == number) r.push_back(&x);
    return r;
}

inline QByteArray gunzip(const QByteArray& in)
{
    z_stream z{};
    if (inflateInit2(&z, 15 + 32) != Z_OK) return {};
    QByteArray out;
    char buf[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    int r;
    do {
        z.next_out = reinterpret_cast<Bytef*>(buf);
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(buf, int(sizeof buf - z.avail_out));
    } while (r == Z_OK);
    inflateEnd(&z);
    // Input cut short ends the loop with an error code instead of Z_STREAM_END, so partial output
    // is thrown away and the result is empty.
    return r == Z_STREAM_END ? out : QByteArray();
}

inline QByteArray gzip(const QByteArray& in)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case, so one deflate call with Z_FINISH can write the whole stream.
    QByteArray out(int(deflateBound(&z, uLong(in.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

// Lowest byte first: 300 is stored as 2C 01 00 00.
inline void putU32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xff));
}
inline uint32_t getU32(const QByteArray& b, int at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

// Framed: marker, 32-bit size, body (gzip-compressed for "CCCC").
inline QByteArray framed(const char* marker, const QByteArray& message)
{
    const QByteArray body = std::strcmp(marker, "CCCC") == 0 ? gzip(message) : message;
    QByteArray f(marker, 4);
    putU32(f, uint32_t(body.size()));
    return f + body;
}

// A frame's message, decompressed when needed; empty on a bad frame.
inline QByteArray unframe(const QByteArray& f)
{
    if (f.size() < 8 || int(getU32(f, 4)) != f.size() - 8) return {};
    const QByteArray body = f.mid(8);
    if (f.startsWith("CCCC")) return gunzip(body);
    if (f.startsWith("AAAA")) return body;
    return {};
}

// The loop runs at least once, so zero still gives one byte, 00.
inline QByteArray varint(uint64_t v)
{
    QByteArray b;
    do {
        uint8_t c = v & 0x7f;
        v >>= 7;
        if (v) c |= 0x80;
        b.append(char(c));
    } while (v);
    return b;
}
inline QByteArray tagged(int number, int type) { return varint(uint64_t(number) << 3 | uint64_t(type)); }
inline QByteArray lenField(int number, const QByteArray& bytes) { return tagged(number, 2) + varint(bytes.size()) + bytes; }
inline QByteArray varField(int number, uint64_t v) { return tagged(number, 0) + varint(v); }

// VEXO_PLUGIN_MESSAGE{Message=COMMAND, Command{CmdType=type, [ActorTag=tag]}}
inline QByteArray command(int type, bool withTag = false, uint32_t tag = 0, bool withType = true)
{
    // command(5) gives 08 00 22 02 08 05: field 1 = 0, then field 4 with two bytes, which hold
    // field 1 = 5.
    QByteArray cmd;
    if (withType) cmd += varField(1, uint64_t(type));
    if (withTag) cmd += varField(2, tag);
    return varField(1, 0) + lenField(4, cmd);
}

}  // namespace testwire
