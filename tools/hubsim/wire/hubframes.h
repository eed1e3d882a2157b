#pragma once
// Test-side encoders of what a hub sends: replies, data answers and their records.
// Written from the wire format alone; nothing here calls product code.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/hubsim/wire/framewriter.h"

namespace hubsim::wire {

// Four version fields, most significant first; packs into three bytes
// (f0 and f1, f2 up to 15, f3 up to 255).
struct Version {
    uint16_t f[4] = {0, 0, 0, 0};
};
bool parseVersion(const std::string& text, Version& out); // "1.0.2.0"
void packVersion(const Version& v, uint8_t out[3]);

// A 13-byte reply frame (type 2 acknowledgement, 3 answer, 6 event notice, 1 short notice):
// bytes 5-10 as given.
Bytes replyFrame(uint8_t type, uint8_t seq, uint8_t src, uint8_t dst, const uint8_t bytes5to10[6]);
// Type-9 motion frame of a sensor: the 31 packed bytes at offsets 4-34.
Bytes motionFrame(uint8_t seq, uint8_t sensorId, const uint8_t packed[31]);

struct SerialItem {
    uint8_t sensorId = 0;
    char tail[2] = {'0', '0'}; // the two letters after "KVS"
    uint32_t number = 0;
};
struct SensorVersionItem {
    uint8_t sensorId = 0;
    Version boot, app;
};
struct RouterItem {
    std::string name;
    uint8_t value = 0;
    int8_t strength = 0;
    uint8_t protection = 0;
};

// Payloads of the records the host decodes (offset 7 on).
Bytes hubVersionsPayload(const Version& boot, const Version& app);             // 0x04010000
Bytes identityPayload(const char letters[5], uint32_t number);                 // 0x04150000
Bytes serialListPayload(const std::vector<SerialItem>& items);                 // 0x04730000
Bytes serialListWithRatePayload(const std::vector<SerialItem>& items, uint32_t rate); // 0x047C0000
Bytes sensorVersionsPayload(const std::vector<SensorVersionItem>& items);      // 0x0471C000
Bytes sensorStatesPayload(const std::vector<std::pair<uint8_t, uint32_t>>& s); // 0x047A0000
Bytes legacyIdListPayload(const std::vector<uint8_t>& ids);                    // 0x04700000
Bytes twoTextsPayload(const std::string& first, const std::string& second);    // 0x04180000, 0x04190000
// Text list of routers (0x04300000 from offset 7, 0x0B300000 from offset 8).
Bytes routerListPayload(const std::vector<RouterItem>& items, bool withFourth = true);

} // namespace hubsim::wire
