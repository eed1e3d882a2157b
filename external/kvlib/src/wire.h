#pragma once
// Motion frames as KVLib reads them from pushed buffers.
#include <cstddef>
#include <cstdint>

namespace kvlib {

constexpr size_t kMotionFrameLen = 37;

struct Sample {
    float q[4];      // w, x, y, z: sensor to earth (X north, Y west, Z up)
    int16_t acc[3];  // first vector
    int16_t gyro[3]; // second vector
};

// CRC-8 (polynomial 0x07) over `len` bytes.
uint8_t wireCrc8(const uint8_t* data, size_t len);
// Length of the device frame starting at `p` (0xFD) when its type is one the scanner
// accepts and the length can be read from the `avail` bytes; 0 otherwise.
size_t wireFrameLength(const uint8_t* p, size_t avail);
// Unpacks the two samples of a 37-byte type-9 frame.
void wireUnpackMotion(const uint8_t* frame, Sample out[2]);

// Scales of the two vectors (README): acceleration in g, angular rate in rad/s.
constexpr double kAccPerUnit = 1.0 / 204.8;
constexpr double kGyroPerUnit = 3.14159265358979323846 / 180.0;

}  // namespace kvlib
