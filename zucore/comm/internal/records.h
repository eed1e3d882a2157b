#pragma once
// Records decoded from device messages. Packed, little-endian, no padding.
#include <cstdint>

namespace zucore::comm {

#pragma pack(push, 1)

// A sensor id 1-255; also the source address of a sensor's frames.
using HWCP_SENSORID = uint8_t;

// One orientation sample.
struct HWCP_QUATERNION {
    int16_t first[3];  // first vector
    float w, x, y, z;  // quaternion
    int16_t second[3]; // second vector
};

// A motion frame decoded (id 0x09000001).
struct HWCP_MOTIONRECORD {
    HWCP_SENSORID sensorId;
    uint16_t sequence;
    uint64_t sampleCount; // always 2
    HWCP_QUATERNION samples[2];
};

// Acknowledgement, answer and event records (ids 0x02000000, 0x03000000, 0x06000000).
struct HWCP_REPLY {
    uint8_t source;
    uint8_t sequence;
    uint8_t bytes[6]; // frame bytes 5-10
};

namespace kova {

struct HWCP_VERSION {
    uint16_t field[4]; // most significant first
};

struct HWCP_FIRMWARE_VERSION {
    HWCP_VERSION bootloader;
    HWCP_VERSION application;
};

// Version answer (id 0x04010000).
struct HWCP_VERSION_ANSWER {
    uint8_t source;
    HWCP_FIRMWARE_VERSION version;
};

// One item of the sensor-version list (id 0x0471C000), after a 64-bit count.
struct HWCP_SENSOR_VERSION {
    HWCP_SENSORID sensorId;
    HWCP_FIRMWARE_VERSION version;
};

// -1 when a is lower than b, 1 when higher, 0 when equal; the first field first.
int compareVersion(const HWCP_VERSION& a, const HWCP_VERSION& b);

// Accelerometer range in g of a Kova sensor by its application version: 16 below
// 1.0.0.36, 8 from there on.
int acceleratorRangeFor(const HWCP_VERSION& application);

} // namespace kova

// One item of a text list (ids 0x04300000 and 0x0B300000), after a 64-bit count.
struct HWCP_LISTITEM {
    char name[33];  // NUL-terminated, cut to 32 bytes
    uint16_t value; // second section
    int16_t signedValue;
    uint16_t fourth; // 65535 when the answer has no fourth value
};

#pragma pack(pop)

static_assert(sizeof(HWCP_QUATERNION) == 28, "orientation sample layout");
static_assert(sizeof(HWCP_MOTIONRECORD) == 67, "motion record layout");
static_assert(sizeof(HWCP_REPLY) == 8, "reply record layout");
static_assert(sizeof(kova::HWCP_VERSION) == 8, "version layout");
static_assert(sizeof(kova::HWCP_FIRMWARE_VERSION) == 16, "firmware version layout");
static_assert(sizeof(kova::HWCP_VERSION_ANSWER) == 17, "version answer layout");
static_assert(sizeof(kova::HWCP_SENSOR_VERSION) == 17, "sensor version layout");
static_assert(sizeof(HWCP_LISTITEM) == 39, "list item layout");

// Size of the key record (id 0x04160000).
constexpr unsigned kKeyRecordSize = 16;

} // namespace zucore::comm
