#pragma once
// Output frames of the solver library: a 64-byte header followed by 32-bit float values.
// Two header layouts exist; this is the one reader of both, shared by the pipe, the
// broadcaster and the data visualizer.
#include <cstddef>
#include <cstdint>

namespace zucore::solver {

// A BVH frame and a calculation frame: the header bytes; the values follow at offset 64.
// Both are owned by the solver library and valid only during the callback that carries them.
struct _tagBVH_PIPE_DATA_FRAME {
    uint8_t header[64];
};
struct _tagQVX_PIPE_DATA_FRAME {
    uint8_t header[64];
};

constexpr uint32_t kFrameLayoutCurrent = 0x01000003u;
constexpr uint32_t kFrameLayoutOld = 0x01010000u;
constexpr int kFrameHeaderSize = 64;

enum class FrameHeaderMode {
    Any,     // 0x01010000 older layout, any other version the current layout
    Strict,  // as Any, but the current layout only with exactly 0x01000003
};

struct OutputFrameHeader {
    uint32_t version = 0;
    bool oldLayout = false;
    int64_t count = 0;  // value count as stored (u16 in the older layout, i32 in the current)
    bool displacement = false;
    bool reference = false;
    int avatarIndex = -1;
    char name[51] = {};  // NUL-terminated, cut at the header's end
    // Values present in the frame: count limited by the bytes the caller said it has
    // (0 when the header does not carry values).
    int valuesAvailable = 0;
};

// Reads the header of a frame of `length` bytes. False when the frame is null or shorter
// than the header, or (strict mode) its version carries no values; `out` then holds what
// could be read, with valuesAvailable 0.
bool readOutputFrameHeader(const void* frame, size_t length, OutputFrameHeader& out,
                           FrameHeaderMode mode = FrameHeaderMode::Any);

// The layout version at offset 2.
uint32_t frameLayoutVersion(const void* frame);
// Length of a BVH frame: 64 + 4 x the unsigned 16-bit count at offset 6.
int bvhFrameLength(const void* frame);
// Length of a calculation frame: 64 + 4 x the unsigned 32-bit count at offset 6.
// Counts that would overflow an int give -1.
int64_t calculationFrameLength(const void* frame);
// The values of a frame (at offset 64).
inline const float* frameValues(const void* frame) {
    return reinterpret_cast<const float*>(static_cast<const uint8_t*>(frame) + kFrameHeaderSize);
}

}  // namespace zucore::solver
