/*
 * Decodes frame headers byte by byte as little-endian, so a frame needs no alignment and the host
 * byte order does not matter. The version at offset 2 selects the field layout in
 * readOutputFrameHeader(). The two length functions do not look at the version, so the caller must
 * pick the one for its frame kind.
 */
#include "zucore/solver/outputframe.h"

#include <cstring>

namespace zucore::solver {

namespace {

uint16_t ofLoadU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t ofLoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
int32_t ofLoadI32(const uint8_t* p) {
    return static_cast<int32_t>(ofLoadU32(p));
}
// Copies up to the first NUL, the end of the source or dstSize - 1 bytes, then terminates; dstSize
// must be at least 1.
void ofCopyName(char* dst, size_t dstSize, const uint8_t* src, size_t srcSize) {
    size_t n = 0;
    while (n < srcSize && n + 1 < dstSize && src[n] != 0) ++n;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

}  // namespace

uint32_t frameLayoutVersion(const void* frame) {
    return frame ? ofLoadU32(static_cast<const uint8_t*>(frame) + 2) : 0;
}

int bvhFrameLength(const void* frame) {
    // The largest count, 65535, gives 262204, so the int cannot overflow.
    return kFrameHeaderSize + 4 * static_cast<int>(ofLoadU16(static_cast<const uint8_t*>(frame) + 6));
}

int64_t calculationFrameLength(const void* frame) {
    const int64_t n = ofLoadU32(static_cast<const uint8_t*>(frame) + 6);
    // Computed in 64 bits: a count of 536870895 gives 2147483644, which still fits, while one more
    // gives 2147483648 and returns -1.
    const int64_t len = kFrameHeaderSize + 4 * n;
    return len > INT32_MAX ? -1 : len;
}

bool readOutputFrameHeader(const void* frame, size_t length, OutputFrameHeader& out,
                           FrameHeaderMode mode) {
    out = OutputFrameHeader{};
    if (!frame || length < static_cast<size_t>(kFrameHeaderSize)) return false;
    const uint8_t* h = static_cast<const uint8_t*>(frame);
    out.version = ofLoadU32(h + 2);
    if (out.version == kFrameLayoutOld) {
        out.oldLayout = true;
        out.count = ofLoadU16(h + 6);
        out.displacement = h[8] != 0;
        out.reference = h[9] != 0;
        out.avatarIndex = ofLoadI32(h + 10);
        ofCopyName(out.name, sizeof out.name, h + 14, 50);
    } else {
        out.count = ofLoadI32(h + 6);
        out.displacement = ofLoadI32(h + 10) != 0;
        out.reference = ofLoadI32(h + 14) != 0;
        out.avatarIndex = ofLoadI32(h + 18);
        // Both name fields end with the header: 14 + 50 and 22 + 42 are both 64.
        ofCopyName(out.name, sizeof out.name, h + 22, 42);
        if (mode == FrameHeaderMode::Strict && out.version != kFrameLayoutCurrent) return false;
    }
    // The length is at least 64 here, so the subtraction cannot wrap. A 100-byte frame has room
    // for 9 values: a stored count of 20 becomes 9, a negative one 0.
    const int64_t room = static_cast<int64_t>((length - kFrameHeaderSize) / 4);
    int64_t n = out.count < 0 ? 0 : out.count;
    if (n > room) n = room;
    out.valuesAvailable = static_cast<int>(n);
    return true;
}

}  // namespace zucore::solver
