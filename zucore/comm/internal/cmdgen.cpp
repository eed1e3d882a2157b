/*
 * Builds command frames for the device families from a shared table; a frame runs from 0xFD to
 * 0xFE with a CRC just before the end byte. The base class's build drives it: payloadFits and
 * admits check the payload, the family's prepare sizes the buffer and writes the header, fill puts
 * in the payload, and the CRC comes last. The steps share the current word, the buffer and the
 * sequence number, so they depend on build having set word_ and on that order. The generator owns
 * the buffer and reuses it for the next build, unless adoptFrom hands it on.
 */
#include "zucore/comm/internal/cmdgen.h"

#include <cstdlib>
#include <cstring>

#include "zucore/comm/internal/crc8.h"

namespace zucore::comm {

// The low 16 bits of a command word pick the row, and admits and fill name rows by number, so rows
// can't be moved. In type-10 rows e3 is the total frame length, or 0 when the payload sets it: row
// 17 has 0x39, a 57-byte frame.
const uint8_t kCommandTable[kCommandCount][8] = {
    {0x01, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00}, // 0
    {0x01, 0x00, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00}, // 1
    {0x01, 0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00}, // 2
    {0x01, 0x00, 0x01, 0x00, 0x03, 0x02, 0x00, 0x00}, // 3
    {0x01, 0x00, 0x01, 0x00, 0x03, 0x03, 0x00, 0x00}, // 4
    {0x01, 0x00, 0x01, 0x00, 0x03, 0x03, 0x01, 0x00}, // 5
    {0x01, 0x00, 0x01, 0x00, 0x03, 0x03, 0x02, 0x00}, // 6
    {0x01, 0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00}, // 7
    {0x01, 0x00, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00}, // 8
    {0x01, 0x00, 0x01, 0x03, 0x02, 0x00, 0x2E, 0x0D}, // 9
    {0x01, 0x00, 0x01, 0x03, 0x03, 0x00, 0x00, 0x00}, // 10
    {0x01, 0x00, 0x01, 0x03, 0x06, 0x00, 0x00, 0x00}, // 11
    {0x01, 0x00, 0x01, 0x03, 0x07, 0x00, 0x00, 0x00}, // 12
    {0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}, // 13
    {0x01, 0x00, 0x02, 0x12, 0x00, 0x00, 0x00, 0x00}, // 14
    {0x01, 0x00, 0x03, 0x05, 0x01, 0x00, 0x00, 0x00}, // 15
    {0x01, 0x00, 0x03, 0x00, 0x21, 0x01, 0x00, 0x00}, // 16
    {0x0A, 0x00, 0x0B, 0x39, 0x00, 0x00, 0x00, 0x00}, // 17
    {0x01, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00}, // 18
    {0x01, 0x00, 0x03, 0x00, 0x00, 0x01, 0x1E, 0x0E}, // 19
    {0x01, 0x00, 0x02, 0x02, 0x00, 0x02, 0x00, 0x00}, // 20
    {0x01, 0x00, 0x01, 0x04, 0x02, 0x00, 0x00, 0x00}, // 21
    {0x01, 0x00, 0x02, 0x18, 0x00, 0x00, 0x00, 0x00}, // 22
    {0x0A, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00}, // 23
    {0x01, 0x00, 0x02, 0x19, 0x00, 0x00, 0x00, 0x00}, // 24
    {0x0A, 0x00, 0x19, 0x00, 0x00, 0x00, 0x00, 0x00}, // 25
    {0x01, 0x00, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00}, // 26
    {0x01, 0x00, 0x01, 0x06, 0x04, 0x00, 0x00, 0x00}, // 27
    {0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // 28
    {0x01, 0x00, 0x01, 0x00, 0x0B, 0xC0, 0x01, 0x01}, // 29
    {0x01, 0x00, 0x02, 0x16, 0x00, 0x00, 0x00, 0x00}, // 30
    {0x01, 0x00, 0x02, 0x17, 0x00, 0x00, 0x00, 0x00}, // 31
    {0x01, 0x00, 0x02, 0x15, 0x00, 0x00, 0x00, 0x00}, // 32
    {0x01, 0x00, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00}, // 33
    {0x01, 0x00, 0x02, 0x30, 0x00, 0x00, 0x00, 0x00}, // 34
    {0x01, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00}, // 35
    {0x01, 0x00, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00}, // 36
    {0x01, 0x00, 0x01, 0x04, 0x00, 0x00, 0x00, 0x00}, // 37
    {0x01, 0x00, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00}, // 38
    {0x01, 0x00, 0x01, 0x03, 0x02, 0x00, 0x00, 0x00}, // 39
    {0x01, 0x00, 0x01, 0x03, 0x07, 0x00, 0x00, 0x00}, // 40
    {0x0A, 0x00, 0x33, 0x00, 0x00, 0x00, 0x00, 0x00}, // 41
    {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, // 42
    {0x01, 0x00, 0x01, 0x04, 0x01, 0x00, 0x00, 0x00}, // 43
    {0x01, 0x00, 0x02, 0x50, 0x00, 0x00, 0x00, 0x00}, // 44
    {0x01, 0x00, 0x01, 0x03, 0x09, 0x00, 0x01, 0x00}, // 45
    {0x01, 0x00, 0x01, 0x02, 0x01, 0x00, 0x00, 0x00}, // 46
    {0x01, 0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00}, // 47
    {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, // 48
    {0x01, 0x00, 0x01, 0x03, 0x00, 0x00, 0x00, 0x00}, // 49
    {0x01, 0x00, 0x01, 0x00, 0x03, 0x02, 0x00, 0x00}, // 50
    {0x01, 0x00, 0x01, 0x03, 0x0B, 0x00, 0x00, 0x00}, // 51
    {0x01, 0x00, 0x01, 0x03, 0x0C, 0x00, 0x00, 0x00}, // 52
    {0x01, 0x00, 0x01, 0x03, 0x0C, 0x00, 0x01, 0x00}, // 53
    {0x01, 0x00, 0x01, 0x03, 0x0C, 0x00, 0x02, 0x00}, // 54
    {0x01, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00, 0x00}, // 55
    {0x01, 0x00, 0x01, 0x03, 0x0A, 0x00, 0x01, 0x00}, // 56
    {0x01, 0x00, 0x02, 0x40, 0x00, 0x00, 0x00, 0x00}, // 57
    {0x0A, 0x00, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00}, // 58
    {0x01, 0x00, 0x02, 0x51, 0x01, 0x00, 0x00, 0x00}, // 59
    {0x01, 0x00, 0x01, 0x04, 0x06, 0x00, 0x00, 0x00}, // 60
    {0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00}, // 61
    {0x01, 0x00, 0x01, 0x03, 0x00, 0x02, 0x00, 0x00}, // 62
    {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02}, // 63
    {0x01, 0x00, 0x01, 0x03, 0x0D, 0x00, 0x00, 0x00}, // 64
    {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}, // 65
    {0x01, 0x00, 0x01, 0x03, 0x08, 0x00, 0x00, 0x00}, // 66
    {0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00}, // 67
    {0x10, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00}, // 68
    {0x0A, 0x00, 0x1A, 0x0E, 0x00, 0x00, 0x00, 0x00}, // 69
};

namespace cmdgen_detail {

constexpr uint8_t kStart = 0xFD;
constexpr uint8_t kEnd = 0xFE;
constexpr uint8_t kHost = 0xA0;
// Bytes 0-4 lead, 5-10 come from the table, 11 is the CRC and 12 the end byte.
constexpr size_t kType1Len = 13;
// 7 bytes ahead of the payload, 512 of payload, then CRC and end byte: 7 + 512 + 2 = 521.
constexpr size_t kBlockLen = 521;
constexpr size_t kBlockPayload = 512;

// The 32-bit little-endian integer a payload holds (caller checked n >= 4).
int32_t payloadInt(const uint8_t* p)
{
    // Assembled unsigned, so that a high top byte is not shifted into the sign bit of an int; FF
    // FF FF FF gives -1.
    uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return static_cast<int32_t>(v);
}

// A split text "first:second" NUL-terminated within n bytes; the NUL and colon positions.
bool splitText(const uint8_t* p, size_t n, size_t* colon, size_t* nul)
{
    if (!p)
        return false;
    const void* z = std::memchr(p, 0, n);
    if (!z)
        return false;
    *nul = static_cast<size_t>(static_cast<const uint8_t*>(z) - p);
    // The colon is sought only before the NUL, so *colon < *nul on success and fill's length nul -
    // colon - 1 can't go below zero.
    const void* c = std::memchr(p, ':', *nul);
    if (!c)
        return false;
    *colon = static_cast<size_t>(static_cast<const uint8_t*>(c) - p);
    return true;
}

} // namespace cmdgen_detail

using namespace cmdgen_detail;

CmdGeneratorBase::CmdGeneratorBase(uint8_t hubAddress) : hub_(hubAddress)
{
    std::memcpy(table_, kCommandTable, sizeof(table_));
}

CmdGeneratorBase::~CmdGeneratorBase()
{
    std::free(buf_);
}

const uint8_t* CmdGeneratorBase::entry() const
{
    const uint16_t i = index();
    return i < kCommandCount ? table_[i] : nullptr;
}

bool CmdGeneratorBase::reserve(size_t n)
{
    if (!buf_ || cap_ < n) {
        // The new buffer is obtained before the old one is freed, so a failed allocation leaves
        // buf_ and cap_ valid. Growth ends the life of pointers that build returned earlier.
        auto* fresh = static_cast<uint8_t*>(std::calloc(n, 1));
        if (!fresh)
            return false;
        std::free(buf_);
        buf_ = fresh;
        cap_ = n;
    } else {
        std::memset(buf_, 0, n);
    }
    return true;
}

// Needs a type-1 entry and 13 reserved bytes, which the callers see to first. Byte 11 stays 0 for
// build's CRC, and under kCmdDestFromValue byte 4 stays 0 until applyFlags sets it. The sequence
// number wraps from 255 to 0.
void CmdGeneratorBase::writeType1Header()
{
    const uint8_t* e = entry();
    buf_[0] = kStart;
    buf_[1] = e[0];
    buf_[2] = seq_++;
    buf_[3] = kHost;
    if (!(word_ & kCmdDestFromValue))
        buf_[4] = hub_;
    std::memcpy(buf_ + 5, e + 2, 6);
    buf_[12] = kEnd;
}

void CmdGeneratorBase::applyFlags(const uint8_t* payload, size_t payloadLen, uint8_t value)
{
    // The type-16 length takes offsets 6-7, so its payload starts at offset 8.
    const uint8_t* e = entry();
    const size_t at = (e && e[0] == 16) ? 8 : 7;
    // The copy has no limit of its own; it relies on payloadFits having accepted payloadLen for
    // this entry. It overwrites table bytes that the header put at the same offsets.
    if ((word_ & kCmdCopyPayload) && payload && payloadLen)
        std::memcpy(buf_ + at, payload, payloadLen);
    if (word_ & kCmdDestFromValue)
        buf_[4] = value;
}

// A copied type-1 payload has 4 bytes of room, offsets 7-10. For type 10 the framing takes 9
// bytes, so the 57-byte row 17 holds at most 48; for type 16 it takes 10. Where the payload sets
// the frame length, the limit holds even without the copy flag, because the length field must be
// able to hold the total.
bool CmdGeneratorBase::payloadFits(size_t n) const
{
    const uint8_t* e = entry();
    if (!e)
        return false;
    const bool copy = (word_ & kCmdCopyPayload) != 0;
    switch (e[0]) {
    case 1:
        return !copy || n <= 4;
    case 7:
        return !copy || n <= kBlockPayload;
    case 10:
        if (e[3] != 0)
            return !copy || (e[3] >= 9 && n <= size_t(e[3]) - 9);
        return n <= 255 - 9;
    case 16:
        return n <= 65535 - 10;
    default:
        return false;
    }
}

const uint8_t* CmdGeneratorBase::build(uint32_t word, const void* payload, size_t payloadLen,
                                       uint32_t value, size_t* lenOut)
{
    const auto* p = static_cast<const uint8_t*>(payload);
    word_ = word;
    // Cleared first so that last returns null after a refusal further down.
    len_ = 0;
    if (lenOut)
        *lenOut = 0;
    // A length without bytes is refused; a pointer without length is no payload.
    if (!p && payloadLen)
        return nullptr;
    if (!p)
        payloadLen = 0;
    // Refused before a sequence number is taken.
    if (!payloadFits(payloadLen) || !admits(p, payloadLen))
        return nullptr;
    // prepare takes the sequence or block number, so a payload must be refused above this line to
    // leave the numbering unbroken. A family that does not build the frame type returns 0 and ends
    // here.
    const size_t len = prepare(payloadLen);
    if (len < 9 || len > cap_)
        return nullptr;
    if (!fill(p, payloadLen, static_cast<uint8_t>(value & 0xFFu)))
        return nullptr;
    buf_[len - 1] = kEnd;
    // Covers all bytes ahead of it, start byte included, so it must follow fill.
    buf_[len - 2] = crc8(buf_, len - 2);
    len_ = len;
    if (lenOut)
        *lenOut = len;
    return buf_;
}

const uint8_t* CmdGeneratorBase::last(size_t* lenOut) const
{
    if (lenOut)
        *lenOut = len_;
    return len_ ? buf_ : nullptr;
}

void CmdGeneratorBase::adoptFrom(CmdGeneratorBase& other)
{
    if (&other == this)
        return;
    std::free(buf_);
    buf_ = other.buf_;
    cap_ = other.cap_;
    len_ = other.len_;
    // The numbering goes on across the switch, while hub address and table stay this generator's
    // own. With len_ moved as well, last still offers the other generator's frame for a resend.
    seq_ = other.seq_;
    other.buf_ = nullptr;
    other.cap_ = 0;
    other.len_ = 0;
}

// ---------------------------------------------------------------- legacy

namespace legacy {

CommandGenerator::CommandGenerator() : CmdGeneratorBase(0xB0) {}

size_t CommandGenerator::prepare(size_t)
{
    const uint8_t* e = entry();
    if (!e || e[0] != 1)
        return 0;
    prevWord_ = word_;
    if (!reserve(kType1Len))
        return 0;
    writeType1Header();
    return kType1Len;
}

bool CommandGenerator::admits(const uint8_t* payload, size_t payloadLen) const
{
    // The whole word is compared, so 11 or 15 with a flag bit set skips this rule and the matching
    // step in fill.
    if (word_ == 11 || word_ == 15)
        return payload && payloadLen >= 1;
    return true;
}

bool CommandGenerator::fill(const uint8_t* payload, size_t payloadLen, uint8_t value)
{
    applyFlags(payload, payloadLen, value);
    if (word_ == 11 || word_ == 15) {
        if (!payload || payloadLen < 1)
            return false;
        // Replaces e5 of the row. 'a' (0x61) becomes 1 and 'c' becomes 3; a byte below 0x60 wraps,
        // so 0x41 gives 0xE1.
        buf_[8] = static_cast<uint8_t>(payload[0] - 0x60);
    }
    return true;
}

} // namespace legacy

// ---------------------------------------------------------------- kova

namespace kova {

CommandGenerator::CommandGenerator() : CmdGeneratorBase(0xC0) {}

size_t CommandGenerator::prepare(size_t payloadLen)
{
    const uint8_t* e = entry();
    if (!e)
        return 0;
    switch (e[0]) {
    case 1:
        prevWord_ = word_;
        if (!reserve(kType1Len))
            return 0;
        writeType1Header();
        block_ = 0;
        return kType1Len;
    case 7:
        prevWord_ = word_;
        if (!reserve(kBlockLen))
            return 0;
        buf_[0] = kStart;
        buf_[1] = e[0];
        // Blocks carry this 16-bit counter, low byte first, in place of seq_: block 300 goes out
        // as 0x2C, 0x01. It grows by one per prepared block, and a frame of another type sets it
        // back to 0.
        buf_[2] = static_cast<uint8_t>(block_ & 0xFF);
        buf_[3] = static_cast<uint8_t>(block_ >> 8);
        buf_[4] = kHost;
        buf_[5] = hub_;
        std::memcpy(buf_ + 6, e + 3, 5);
        buf_[kBlockLen - 1] = kEnd;
        ++block_;
        return kBlockLen;
    case 10: {
        // With e3 = 0, a 5-byte payload makes a 14-byte frame; the cap of 255 keeps the total
        // within the one length byte.
        const size_t len = e[3] ? e[3] : payloadLen + 9;
        if (len < 9 || len > 255)
            return 0;
        prevWord_ = word_;
        if (!reserve(len))
            return 0;
        buf_[0] = kStart;
        buf_[1] = e[0];
        buf_[2] = seq_++;
        buf_[3] = kHost;
        if (!(word_ & kCmdDestFromValue))
            buf_[4] = hub_;
        buf_[5] = e[2];
        buf_[6] = static_cast<uint8_t>(len);
        // Stops short of the CRC position: an 11-byte frame would take just e4 and e5.
        for (size_t i = 0; i < 4 && 7 + i < len - 2; ++i)
            buf_[7 + i] = e[4 + i];
        buf_[len - 1] = kEnd;
        block_ = 0;
        return len;
    }
    case 16: {
        const size_t len = payloadLen + 10;
        if (len > 65535)
            return 0;
        prevWord_ = word_;
        if (!reserve(len))
            return 0;
        buf_[0] = kStart;
        buf_[1] = e[0];
        buf_[2] = seq_++;
        buf_[3] = kHost;
        if (!(word_ & kCmdDestFromValue))
            buf_[4] = hub_;
        buf_[5] = e[2];
        buf_[6] = static_cast<uint8_t>(len & 0xFF);
        buf_[7] = static_cast<uint8_t>(len >> 8);
        buf_[len - 1] = kEnd;
        block_ = 0;
        return len;
    }
    default:
        return 0;
    }
}

bool CommandGenerator::admits(const uint8_t* p, size_t n) const
{
    const bool present = p && n > 0;
    // Cases match the entire word, flags included: 0x20000010 is row 16 and 0x20000026 row 38,
    // each with the caller's value as byte 4. fill repeats these conditions; keep the two in step,
    // or a refusal comes only after the sequence number is taken.
    switch (word_) {
    case 23:
    case 25:
    case 68: {
        size_t colon = 0, nul = 0;
        return splitText(p, n, &colon, &nul);
    }
    case 27:
    case 56:
        return present && n >= 4;
    case 29:
    case 40:
    case 45:
    case 55:
    case 0x20000010u:
        return !present || n >= 4;
    case 0x20000026u:
        return present;
    default:
        return true;
    }
}

bool CommandGenerator::fill(const uint8_t* p, size_t n, uint8_t v)
{
    applyFlags(p, n, v);
    const bool present = p && n > 0;
    switch (word_) {
    case 23:
    case 25:
    case 68: {
        size_t colon = 0, nul = 0;
        if (!splitText(p, n, &colon, &nul))
            return false;
        // The colon becomes a NUL: "ab:c" has colon 2 and nul 4 and goes in as a, b, 0, c, 0. Only
        // the first colon splits. That makes nul + 1 bytes, never more than n, so it fits the
        // length prepare derived from n.
        uint8_t* out = buf_ + (word_ == 68 ? 8 : 7);
        std::memcpy(out, p, colon);
        out[colon] = 0;
        std::memcpy(out + colon + 1, p + colon + 1, nul - colon - 1);
        out[nul] = 0;
        return true;
    }
    case 27:
        if (!present || n < 4)
            return false;
        std::memcpy(buf_ + 8, p, 4);
        return true;
    case 29:
        if (present && n < 4)
            return false;
        buf_[8] = v;
        // 1 only for a payload of 0; a missing payload counts as non-zero.
        buf_[10] = (present && payloadInt(p) == 0) ? 1 : 0;
        return true;
    case 40:
        if (present) {
            if (n < 4)
                return false;
            buf_[8] = payloadInt(p) != 0 ? 2 : 0;
        }
        return true;
    case 45:
        if (present) {
            if (n < 4)
                return false;
            // A missing payload keeps the row's 1, the same as a payload of 0.
            buf_[9] = payloadInt(p) == 0 ? 1 : 0;
        }
        return true;
    case 55:
        if (present && n < 4)
            return false;
        buf_[8] = (!present || payloadInt(p) == 1) ? 0 : 1;
        return true;
    case 56:
        if (!present || n < 4)
            return false;
        buf_[9] = payloadInt(p) != 0 ? 1 : 0;
        return true;
    case 64:
        // A payload under 4 bytes is not refused here but treated as missing, which gives the same
        // bytes as mode 2: 0, 1. Mode 1 gives 1, 0 and other modes give 0, 0.
        if (present && n >= 4) {
            const int32_t mode = payloadInt(p);
            buf_[8] = mode == 1 ? 1 : 0;
            buf_[9] = mode == 2 ? 1 : 0;
        } else {
            buf_[8] = 0;
            buf_[9] = 1;
        }
        return true;
    case 0x20000010u:
        if (present && n < 4)
            return false;
        buf_[8] = (!present || payloadInt(p) == 0) ? 1 : 0;
        return true;
    case 0x20000026u:
        if (!present)
            return false;
        buf_[8] = p[0];
        return true;
    default:
        return true;
    }
}

} // namespace kova

// ---------------------------------------------------------------- pivra

namespace pivra {

CommandGenerator::CommandGenerator() : CmdGeneratorBase(0xB0) {}

size_t CommandGenerator::prepare(size_t)
{
    // 0 makes build return null before it calls fill, with no sequence number taken.
    return 0;
}

bool CommandGenerator::fill(const uint8_t* payload, size_t payloadLen, uint8_t value)
{
    // A buffer can be present here through adoptFrom. Testing cap_ < 13 first keeps cap_ - 7 from
    // wrapping.
    if (!buf_ || cap_ < 13 || ((word_ & kCmdCopyPayload) && payloadLen > cap_ - 7))
        return false;
    applyFlags(payload, payloadLen, value);
    return true;
}

} // namespace pivra

} // namespace zucore::comm
