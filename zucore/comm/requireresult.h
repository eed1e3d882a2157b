#pragma once
// Outcomes of device commands as the user interface receives them.
#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "zucore/comm/internal/records.h"
#include "zucore/comm/netaddress.h"

namespace zucore::comm {

using WDWORD = uint32_t;

// Result codes.
enum : int {
    kResultSuccess = 0,
    kResultLinkNotOpened = 4,
    kResultAckRefused = 5,
    kResultAnswerRefused = 6,
    kResultTimedOut = 7,
    kResultWriteFailed = 8,
    kResultNoticeInstead = 9,
    kResultExchangeSpecific = 10,
    kResultHubRestarted = 11,
    kResultCancelled = 12,  // the command was given up before the device answered
    kResultOther = -1,
};

// Command ids that have a name.
enum : int {
    kRequireStopTransmission = 19,
    kRequireGyroscopeCorrect = 20,
    kRequireQueryOnlineSensorsFirmwareVersion = 23,
    kRequireUpdateHubFirmware = 49,
    kRequireUpdateAllSensorsFirmware = 50,
};

// Result code of a protocol exchange result (0-6); -1 for anything else.
int resultCodeFromProtocol(int protocolResult);

// One sensor of a Kova hub.
struct SensorInfo {
    enum : uint32_t { HasVersion = 0x01, HasSerial = 0x02 };
    uint32_t flags = 0;
    kova::HWCP_FIRMWARE_VERSION firmwareVersion{};
    std::string serial; // five characters, then at least six digits
    HWCP_SENSORID sensorId = 0;
};

// One router of the hub's router scan.
struct WifiInfo {
    std::string name;
    int value = 0;
    int strength = 0;      // dBm
    int protection = 65535; // not 0: the router needs a password
};

class RequireResult {
public:
    RequireResult();
    virtual int Type() const;
    virtual ~RequireResult();

    int ResultCode = 0;
    int RequireCode = 0;
};

class HubPidResult : public RequireResult {
public:
    int Type() const override { return 0; }
    std::string pid;
};

class HostAddressResult : public RequireResult {
public:
    int Type() const override { return 2; }
    NetAddress address;
};

class WifiRouterInfoResult : public RequireResult {
public:
    ~WifiRouterInfoResult() override; // wipes the password
    int Type() const override { return 3; }
    std::string ssid;
    std::string password;
};

class NearbyWifiRoutersResult : public RequireResult {
public:
    int Type() const override { return 4; }
    std::list<WifiInfo> routers;
};

class SensorsCorrectResult : public RequireResult {
public:
    int Type() const override { return 5; }
    std::list<HWCP_SENSORID> unpassed;
};

class HubFirmwareVersionResult : public RequireResult {
public:
    int Type() const override { return 6; }
    kova::HWCP_FIRMWARE_VERSION version{};
};

class SensorsAllCorrectResult : public RequireResult {
public:
    int Type() const override { return 8; }
    std::map<HWCP_SENSORID, WDWORD> values;
};

class SensorsInfoResult : public RequireResult {
public:
    int Type() const override { return 9; }
    std::list<SensorInfo> sensors;
};

// Wipes a text that held a secret.
void wipeSecret(std::string& text);

} // namespace zucore::comm
