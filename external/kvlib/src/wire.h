#pragma once
// Motion samples as KVLib takes them from the device codec.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace zucore::comm::kova {
class MsgParser;
}

namespace kvlib {

constexpr size_t kMotionFrameLen = 37;

struct Sample {
    float q[4];      // w, x, y, z: sensor to earth (X north, Y west, Z up)
    int16_t acc[3];  // first vector
    int16_t gyro[3]; // second vector
};

// Per-avatar frame scanner over the codec's scanner: each push is scanned on its own.
class FrameScanner {
public:
    FrameScanner();
    ~FrameScanner();
    // Calls onMotion(frame) for each CRC-good 37-byte motion frame of the block, in order;
    // returns the number of skipped frames (other frames, broken candidates, partial tail).
    template <class F>
    uint64_t scan(const uint8_t* data, size_t len, F&& onMotion);

private:
    bool next(const uint8_t** frame, size_t* len, bool* motion);
    void feed(const uint8_t* data, size_t len);
    uint64_t finish();
    std::unique_ptr<zucore::comm::kova::MsgParser> p_, spare_;
    uint64_t badSeen_ = 0;
};

template <class F>
uint64_t FrameScanner::scan(const uint8_t* data, size_t len, F&& onMotion) {
    feed(data, len);
    uint64_t skipped = 0;
    const uint8_t* fr;
    size_t flen;
    bool motion;
    while (next(&fr, &flen, &motion)) {
        if (motion) onMotion(fr);
        else ++skipped;
    }
    return skipped + finish();
}

// Unpacks the two samples of a 37-byte type-9 frame (codec unpacking).
void wireUnpackMotion(const uint8_t* frame, Sample out[2]);

// Scales of the two vectors (README): acceleration in g, angular rate in rad/s.
constexpr double kAccPerUnit = 1.0 / 204.8;
constexpr double kGyroPerUnit = 3.14159265358979323846 / 180.0;

}  // namespace kvlib
