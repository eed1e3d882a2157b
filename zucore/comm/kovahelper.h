#pragma once
// Command interface of a Kova hub with its sensors. Every command returns at once; its
// outcome arrives later as one RequireResult through the device's result observer.
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>

#include "zucore/comm/basehelper.h"
#include "zucore/comm/internal/records.h"
#include "zucore/comm/netaddress.h"
#include "zucore/comm/requireresult.h"

namespace zucore::comm {

namespace kova {
struct HWCP_FirmwareBundle;
struct HWCP_UPDATE_PROGRESS;
} // namespace kova

class KovaHelper : public BaseHelper {
public:
    // Raw compass samples, on the IO thread.
    class IAsyncCompassDataDelegate {
    public:
        virtual void onCompassData(HWCP_SENSORID sensorId, uint16_t x, uint16_t y, uint16_t z) = 0;
        virtual ~IAsyncCompassDataDelegate();
    };
    // Decoded motion records while the calibration tool listens, on the IO thread.
    class IAsyncSensorPostureDelegate {
    public:
        virtual void onPosture(HWCP_SENSORID sensorId, const HWCP_QUATERNION* first,
                               const HWCP_MOTIONRECORD* record) = 0;
        virtual ~IAsyncSensorPostureDelegate();
    };
    // Firmware update progress, on the IO thread.
    class IAsyncUpdateFirmwareProgress {
    public:
        virtual void onProgress(const kova::HWCP_UPDATE_PROGRESS* progress, int step, int total) = 0;
        virtual void onEnd(int state) = 0;
        virtual ~IAsyncUpdateFirmwareProgress();
    };

    int family() const override { return 1; }
    ~KovaHelper() override;

    virtual bool requireHubPid() = 0;
    virtual bool requireWifiRouterInfo() = 0;
    virtual bool requireNearbyWifiRouters() = 0;
    // Stops every router scan asked for so far: one under way ends within a fraction of a
    // second, one still queued sends nothing; each reports (10, kResultCancelled). Scans
    // asked for afterwards run as usual. The hub stays connected and streaming goes on.
    virtual bool cancelNearbyWifiRouters() = 0;
    virtual bool requireHostAddress() = 0;
    virtual bool startCapture(int gyroType) = 0;
    virtual bool stopCapture() = 0;
    virtual bool configureWifiRouter(const std::string& routerName, const std::string& password) = 0;
    virtual bool configureWifiRouterLong(const std::string& routerName, const std::string& password) = 0;
    virtual bool useHostAddress() = 0;
    virtual bool setHostAddress(const NetAddress& address) = 0;
    virtual bool setCompassParameters(int sensor, const double matrix[9], const double offset[3]) = 0;
    virtual bool correctGyroscope() = 0;
    virtual bool startTransmission() = 0;
    virtual bool zeroSensors() = 0;
    virtual bool stopTransmission() = 0;
    virtual bool startCompassData(int sensor, IAsyncCompassDataDelegate* delegate) = 0;
    virtual bool stopCompassData(int sensor) = 0;
    virtual bool startCompassDataMode(IAsyncCompassDataDelegate* delegate, int value) = 0;
    virtual bool stopCompassDataMode() = 0;
    virtual bool requireSensorsInfo() = 0;
    virtual bool updateHubFirmware(int parts, kova::HWCP_FirmwareBundle* bundle,
                                   IAsyncUpdateFirmwareProgress* progress) = 0;
    virtual bool updateAllSensorsFirmware(int parts, kova::HWCP_FirmwareBundle* bundle,
                                          IAsyncUpdateFirmwareProgress* progress) = 0;
    virtual bool updateSensorsFirmware(const std::map<HWCP_SENSORID, uint32_t>& parts,
                                       kova::HWCP_FirmwareBundle* bundle,
                                       IAsyncUpdateFirmwareProgress* progress) = 0;
    virtual bool sendCommand48() = 0;
    virtual bool sendCommand55(int value) = 0;
    virtual bool sendCommands66And67() = 0;
    virtual bool setAsyncSensorPostureDelegate(IAsyncSensorPostureDelegate* delegate) = 0;
    virtual bool clearAsyncSensorPostureDelegate() = 0;
    // The accessors read the last state the IO thread published and return copies.
    virtual std::string hubName() const = 0;
    virtual std::list<SensorInfo> sensorList() const = 0;
    virtual std::optional<kova::HWCP_FIRMWARE_VERSION> hubFirmwareVersion() const = 0;
    virtual bool requireHubFirmwareVersion() = 0;
    virtual bool isCapturing() const = 0;
    virtual bool requireSensorsAllCorrect() = 0;
    virtual int dataFrequency() const = 0;
    virtual bool acceptSensorValues(const std::map<HWCP_SENSORID, uint32_t>& values) = 0;
    virtual bool acknowledge(int value) = 0;
    virtual bool setSensorMode0() = 0;
    virtual bool setSensorMode5(int sensor) = 0;
    virtual bool setSensorMode3(int sensor) = 0;
    virtual bool setSensorMode1(int sensor) = 0;
    virtual bool setSensorMode6(int sensor) = 0;
    virtual bool setSensorMode4(int sensor) = 0;
    virtual bool setSensorMode2(int sensor) = 0;
    virtual bool setSensorMode7() = 0;
    // Joins the IO thread and deletes the helper.
    virtual void release() = 0;
};

} // namespace zucore::comm
