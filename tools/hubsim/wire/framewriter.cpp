/*
 * Builds complete device frames as byte vectors and recognises them in raw bytes. The builders
 * write the header, copy the payload and end with seal, which must come last because the CRC
 * covers every byte before it. isValidFrameAt applies the same length table and CRC to received
 * data. No state is kept between calls.
 */
#include "tools/hubsim/wire/framewriter.h"

namespace hubsim::wire {

uint8_t crc8(const uint8_t* data, size_t n)
{
    unsigned crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80u) ? ((crc << 1) ^ 0x07u) & 0xFFu : (crc << 1) & 0xFFu;
    }
    return static_cast<uint8_t>(crc);
}

size_t fixedLength(uint8_t type)
{
    switch (type) {
    case 1: case 2: case 3: case 6: return 13;
    case 5: return 17;
    case 9: return 37;
    default: return 0;
    }
}

void seal(Bytes& frame)
{
    if (frame.size() < 3)
        return;
    frame[frame.size() - 2] = crc8(frame.data(), frame.size() - 2);
    frame[frame.size() - 1] = kEnd;
}

Bytes fixedFrame(uint8_t type, uint8_t seq, uint8_t src, const Bytes& body)
{
    const size_t len = fixedLength(type);
    if (len == 0)
        return {};
    Bytes f(len, 0);
    f[0] = kStart;
    f[1] = type;
    f[2] = seq;
    f[3] = src;
    // Stops short of the CRC and end byte: a 13-byte frame takes 7 body bytes at offsets 4 to 10,
    // type 9 takes 31.
    for (size_t i = 0; i < body.size() && 4 + i < len - 2; ++i)
        f[4 + i] = body[i];
    seal(f);
    return f;
}

Bytes dataFrame(uint8_t seq, uint8_t src, uint8_t dst, uint8_t subtype, const Bytes& payload)
{
    // The length byte counts the whole frame, and 246 + 9 = 255 is the most it holds.
    if (payload.size() > 246)
        return {};
    Bytes f(payload.size() + 9, 0);
    f[0] = kStart;
    f[1] = 4;
    f[2] = seq;
    f[3] = src;
    f[4] = dst;
    f[5] = subtype;
    f[6] = static_cast<uint8_t>(f.size());
    for (size_t i = 0; i < payload.size(); ++i)
        f[7 + i] = payload[i];
    seal(f);
    return f;
}

Bytes longDataFrame(uint8_t seq, uint8_t src, uint8_t dst, uint8_t subtype, const Bytes& payload)
{
    if (payload.size() > 65525)
        return {};
    Bytes f(payload.size() + 10, 0);
    f[0] = kStart;
    f[1] = 11;
    f[2] = seq;
    f[3] = src;
    f[4] = dst;
    f[5] = subtype;
    f[6] = static_cast<uint8_t>(f.size() & 0xFF);
    f[7] = static_cast<uint8_t>(f.size() >> 8);
    for (size_t i = 0; i < payload.size(); ++i)
        f[8 + i] = payload[i];
    seal(f);
    return f;
}

// Reads up to byte 8 without consulting len, so pass a validated frame. Type 4, source 0xC0,
// subtype 0x71 gives 0x0471C000.
uint32_t messageId(const uint8_t* frame, size_t len)
{
    const uint32_t type = frame[1];
    uint32_t id = type << 24;
    if (type == 4 || type == 11) {
        const uint32_t subtype = frame[5];
        id += subtype << 16;
        if (subtype == 0x00 || subtype == 0x71)
            id += static_cast<uint32_t>(frame[3]) << 8;
        else if (subtype == 0x01 && len == 21)
            id += 0xB000;
    } else if (type == 6 && frame[8] == 9) {
        id += 0x00090000;
    }
    return id;
}

bool isValidFrameAt(const uint8_t* data, size_t size, size_t at, size_t* lenOut)
{
    if (at >= size || size - at < 8 || data[at] != kStart)
        return false;
    const uint8_t* f = data + at;
    size_t len = fixedLength(f[1]);
    if (f[1] == 4)
        len = f[6];
    else if (f[1] == 11)
        len = f[6] + 256u * f[7];
    else if (len == 0)
        return false;
    // Types 4 and 11 declare their own length; without the lower bound, len - 2 would wrap for 0
    // or 1.
    if (len < 8 || len > size - at)
        return false;
    if (f[len - 1] != kEnd || crc8(f, len - 2) != f[len - 2])
        return false;
    if (lenOut)
        *lenOut = len;
    return true;
}

} // namespace hubsim::wire
