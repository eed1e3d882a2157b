#pragma once
// Exchanges of the Kova device family.
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zucore/comm/netaddress.h"
#include "zucore/comm/protocol.h"

namespace zucore::comm {

#pragma pack(push, 1)
// One item of the Kova serial lists (0x04730000, 0x047C0000): the sensor id, five letters
// ("KVS" and two of the sensor's own) and the serial number.
struct KovaSerialItem {
    HWCP_SENSORID sensorId;
    char letters[5];
    uint32_t number;
};
#pragma pack(pop)
static_assert(sizeof(KovaSerialItem) == 10, "serial item layout");

} // namespace zucore::comm

namespace zucore::comm::internal {

// What a successful start of streaming delivers.
struct KovaStartInfo {
    uint32_t dataFrequency = 0;
    std::vector<KovaSerialItem> serials;
    uint8_t hubVersions[17] = {};  // source byte, bootloader and application versions
    uint8_t hubIdentity[10] = {};  // source byte, five letters, 32-bit number
    std::vector<kova::HWCP_SENSOR_VERSION> versions;
};

class KovaProtocol : public Protocol {
public:
    static constexpr uint8_t kHubAddress = 0xC0;

    explicit KovaProtocol(IODevice* link, const Clock* clock = nullptr);

    // 0x20000026 to destination with one mode byte (6, 4, 2, 5, 3 or 1), then the same to 0.
    int sendSensorMode(uint8_t destination, uint8_t mode);
    // Command 23 (name:password). The password crosses the link in clear because the hub
    // protocol carries it so; the buffers that held it are wiped afterwards.
    int setWifiRouter(const std::string& name, const std::string& password);
    // Command 68, the long form of the same.
    int setWifiRouterLong(const std::string& name, const std::string& password);
    int writeCompassParameters(uint8_t sensorId, const float values[12]);
    int setHostAddress(const std::string& addressText);
    int setHostAddress(const NetAddress& address) { return setHostAddress(address.toString()); }
    int sendToSensor13(uint8_t sensorId);
    int sendToSensor10(uint8_t sensorId);
    // Commands 46, 47 (clears the streaming flag first), 48 and 67.
    int sendFixedCommand(int command);
    int sendSensorSetting(int32_t value);
    int readFirmwareKey(std::string& key);
    int readHubVersions(uint8_t record[17]);
    int readHubIdentity(uint8_t address, uint8_t record[10]);
    int readWifiRouter(std::string& name, std::string& password);
    int readHostAddress(std::string& address, int32_t& port);
    int beginFirmwareTransfer(uint32_t imageSize);
    int sendFirmwareBlock(const uint8_t* data, size_t len);
    int finishFirmwareTransfer(uint8_t target, uint32_t kind);

    int querySensorVersions(std::vector<kova::HWCP_SENSOR_VERSION>& items);
    int querySensorSerials(int32_t startFlag, std::vector<KovaSerialItem>& items, uint32_t* dataFrequency);
    int querySensorStates(std::map<uint8_t, uint32_t>& states);
    int querySensorsWithFlag(std::set<uint8_t>& ids);
    int startStreaming(int32_t gyroMode, KovaStartInfo& info);
    // The hub may take minutes to answer a scan: `cancelled`, asked by every wait, ends it
    // within a wait slice with Cancelled (a list that arrived first is still taken).
    int scanWifiRouters(std::list<HWCP_LISTITEM>& routers, std::function<bool()> cancelled = {});
    int resetSensorStates(std::map<uint8_t, uint32_t>& states);

private:
    // The list exchange: the list message's record (with pop) in record.
    int listExchange(uint32_t word, const void* payload, size_t len, int ackMs, int answerMs, int listMs,
                     uint32_t listId, std::vector<uint8_t>& record);
    int readTwoTexts(uint32_t word, uint32_t id, std::string& first, std::string& second);
    int setSplitText(uint32_t word, const std::string& first, const std::string& second);
    void wipeLastCommand();
};

} // namespace zucore::comm::internal
