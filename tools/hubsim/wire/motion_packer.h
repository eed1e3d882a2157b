#pragma once
// Test-side packer of the 31-byte sensor record a motion frame carries (frame offsets 4-34).
// Written on its own, from the record layout, so that it checks the codec's unpacking.
#include <cstdint>

namespace hubsim::wire {

constexpr int kPackedMotionBytes = 31;

// One orientation sample as raw fields of the packed record.
struct RawSample {
    uint16_t x = 0, y = 0, z = 0; // quaternion magnitudes; the second sample keeps no bit 0 of y, z
    bool wNegative = false;
    bool xNegative = false, yNegative = false, zNegative = false;
    int16_t first[3] = {0, 0, 0};  // 12-bit signed fields
    int16_t second[3] = {0, 0, 0}; // 12-bit signed fields
};

// Packs two samples into out[31].
void packMotion(const RawSample& s1, const RawSample& s2, uint8_t* out);

// A sample from a quaternion (w, x, y, z, unit length) and two vectors: the first is scaled
// as the device scales it (value = field x 1.6), the second is stored as it is. Values
// out of range are clamped.
RawSample sampleFromQuaternion(double w, double x, double y, double z, const double first[3],
                               const double second[3]);

// Scale of one quaternion unit in raw counts, and the raw square of a unit quaternion.
constexpr double kQuatScale = 0.153846 * 0.0001;
constexpr double kRawUnitSquare = 4225126750.950626;

} // namespace hubsim::wire
