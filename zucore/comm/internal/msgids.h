#pragma once
// Device message ids: 32-bit values computed from a frame's type, subtype and source byte.
#include <cstddef>
#include <cstdint>

namespace zucore::comm {

// Frame bytes every family shares.
constexpr uint8_t kFrameStart = 0xFD;
constexpr uint8_t kFrameEnd = 0xFE;
constexpr uint8_t kAddrHost = 0xA0;       // the computer
constexpr uint8_t kAddrLegacyHub = 0xB0;
constexpr uint8_t kAddrKovaHub = 0xC0;

// Shortest frame the scanner looks at; a candidate needs more than this many bytes.
constexpr size_t kMinFrameBytes = 8;
// Length of every motion frame (type 9).
constexpr size_t kMotionFrameBytes = 37;
// Longest frame a length field can announce (type 11, 16-bit length).
constexpr size_t kMaxFrameBytes = 0xFFFF;

constexpr uint32_t makeMessageId(uint32_t type, uint32_t subtype = 0, uint32_t source = 0)
{
    return (type << 24) | (subtype << 16) | (source << 8);
}

// Ids every family decodes.
constexpr uint32_t kMsgWholeFrame = 0;               // a copy of the whole frame
constexpr uint32_t kMsgCommand = 0x01000000;         // type 1: command or short notice
constexpr uint32_t kMsgAck = 0x02000000;             // type 2: acknowledgement
constexpr uint32_t kMsgAnswer = 0x03000000;          // type 3: answer of a command
constexpr uint32_t kMsgShortData = 0x05000000;       // type 5
constexpr uint32_t kMsgEvent = 0x06000000;           // type 6: event notice
constexpr uint32_t kMsgMotion = 0x09000000;          // type 9 as it arrives
constexpr uint32_t kMsgMotionRecord = 0x09000001;    // a motion frame decoded into its record

// Answers of type 4 (data) and 11 (long data).
constexpr uint32_t kMsgVersion = 0x04010000;         // 17-byte hub/sensor version answer
constexpr uint32_t kMsgPivraVersion = 0x0401B000;    // the same subtype, 21 bytes
constexpr uint32_t kMsgLegacyHubVersion = 0x0400B000;
constexpr uint32_t kMsgLegacyEvent9 = 0x06090000;    // type 6 with byte 8 = 9
constexpr uint32_t kMsgKeyRecord = 0x04160000;       // cipher key of the firmware images
constexpr uint32_t kMsgTextList = 0x04300000;
constexpr uint32_t kMsgLongTextList = 0x0B300000;
constexpr uint32_t kMsgLegacySensorVersions = 0x0471B000;
constexpr uint32_t kMsgKovaSensorVersions = 0x0471C000;

// Whole frame length for the candidate at f by its type, or 0 for a type never accepted
// on input. Reads bytes 1, 6 and 7 only, so f needs 8 bytes.
inline size_t expectedFrameLength(const uint8_t* f)
{
    switch (f[1]) {
    case 1: case 2: case 3: case 6: return 13;
    case 5: return 17;
    case 9:
        return kMotionFrameBytes;
    case 4: return f[6];
    case 11: return static_cast<size_t>(f[6]) | (static_cast<size_t>(f[7]) << 8);
    default: return 0;
    }
}

// Id of a checked frame of len bytes.
inline uint32_t messageIdOf(const uint8_t* f, size_t len)
{
    const uint32_t type = f[1];
    uint32_t id = type << 24;
    if (type == 4 || type == 11) {
        const uint32_t sub = f[5];
        id |= sub << 16;
        if (sub == 0x00 || sub == 0x71)
            id |= static_cast<uint32_t>(f[3]) << 8;
        else if (sub == 0x01 && len == 21)
            id |= 0xB000;
    } else if (type == 6) {
        if (len > 8 && f[8] == 9)
            id |= 0x00090000;
    }
    return id;
}

} // namespace zucore::comm
