#pragma once
// The worker of one Kova hub: runs the command tasks on the device's IO thread, hands
// motion frames to the motion receiver and keeps what it learned of the hub.
#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "zucore/comm/basehelperimpl_p.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/kovaprotocol.h"
#include "zucore/comm/requesttickets.h"

namespace zucore::comm::internal {

class EquipmentImpl;
class KovaHelperImpl;

// What the GUI thread may read; published whole by the IO thread after every change.
struct KovaSnapshot {
    uint32_t known = 0;
    std::array<uint8_t, 9> identity{};
    kova::HWCP_FIRMWARE_VERSION hubVersion{};
    std::list<SensorInfo> sensors;
    uint32_t dataFrequency = 0;
    bool streaming = false;
};

class KovaHelperImplPrivate : public BaseHelperImplPrivate,
                              public Protocol::IMotionDataDelegate,
                              public Protocol::IQueryResultDelegate,
                              public Protocol::IProductionDelegate,
                              public Protocol::IDelegate {
public:
    enum Known : uint32_t { IdentityKnown = 0x01, SensorsKnown = 0x10, HubVersionKnown = 0x20 };

    KovaHelperImplPrivate(KovaHelperImpl* owner, EquipmentImpl* device, const Clock* clock);
    ~KovaHelperImplPrivate() override;

    KovaProtocol* kovaProtocol() const { return static_cast<KovaProtocol*>(protocol()); }
    EquipmentImpl* device() const { return device_; }

    // ---- tasks (IO thread) ----
    void taskStartCapture(int gyroType);
    void taskStopCapture();
    void taskRequireHubPid();
    void taskRequireHubFirmwareVersion();
    void taskRequireWifiRouterInfo();
    // scan: the scan's ticket of `scans`.
    void taskRequireNearbyWifiRouters(uint64_t scan);
    void taskRequireHostAddress();
    void taskConfigureWifiRouter(bool longForm, const std::string& name, std::string& password);
    void taskSetHostAddress(const NetAddress& address);
    void taskSetCompassParameters(int sensor, const std::array<double, 12>& values);
    void taskCorrectGyroscope();
    void taskZeroSensors();
    void taskFixed(int command, int requireId);
    void taskStartCompassData(int sensor, KovaHelper::IAsyncCompassDataDelegate* delegate);
    void taskStopCompassData(int sensor);
    void taskStartCompassDataMode(KovaHelper::IAsyncCompassDataDelegate* delegate, int value);
    void taskStopCompassDataMode();
    void taskRequireSensorsInfo();
    void taskSendCommand55(int value);
    void taskSendCommands66And67();
    void taskRequireSensorsAllCorrect();
    void taskSensorMode0();
    void taskSensorMode7();
    void taskModeExchange(int sensor, uint8_t mode, int requireId);
    // Emits (requireId, code) as a plain result.
    void report(int requireId, int code);
    // Publishes the caches for the GUI thread.
    void publish();
    // Runs a task with the bookkeeping around it.
    void runTask(const std::function<void()>& task);

    // ---- caller's thread ----
    // The router scans asked for, and those given up.
    RequestTickets scans;
    void setPostureDelegate(KovaHelper::IAsyncSensorPostureDelegate* delegate);
    void clearPostureDelegate();
    std::shared_ptr<const KovaSnapshot> snapshot() const;

    // ---- protocol delegates (IO thread) ----
    void onMotionData(MsgCodec* codec, const uint8_t* frame, size_t len) override;
    void onCompassSample(MsgCodec* codec, uint8_t sensorId, uint16_t x, uint16_t y, uint16_t z) override;
    void onSensorPosture(MsgCodec* codec, const HWCP_MOTIONRECORD& record) override;
    void onHubErrorReport(uint32_t code) override;

    // Sensor list upkeep (IO thread).
    const std::list<SensorInfo>& sensors() const { return sensors_; }
    void clearSensors();
    void mergeSensorSerials(const std::vector<KovaSerialItem>& items);
    void mergeSensorVersions(const std::vector<kova::HWCP_SENSOR_VERSION>& items);

    // The hub's version cache, for the firmware updater (IO thread); published at once.
    void clearHubFirmwareVersion();
    void setHubFirmwareVersion(const kova::HWCP_FIRMWARE_VERSION& version);

    static std::string formatSerial(const char letters[5], int32_t number);

protected:
    IODevice* openDevice() override;
    void releaseDevice(IODevice* device) override;
    bool openWorker() override;
    void beforePoll() override;

private:
    void handleRestart();

    std::atomic<KovaHelper::IAsyncCompassDataDelegate*> compass_{nullptr};
    std::atomic<KovaHelper::IAsyncSensorPostureDelegate*> posture_{nullptr};
    // Held while the posture delegate runs, so that clearing it waits for a call in flight.
    std::recursive_mutex postureCall_;
    KovaHelperImpl* owner_;
    EquipmentImpl* device_;
    uint32_t known_ = 0;
    std::array<uint8_t, 9> identity_{};
    uint8_t restartLatch_ = 0;
    std::list<SensorInfo> sensors_;
    NetAddress hostAddress_;
    uint32_t dataFrequency_ = 0;
    kova::HWCP_FIRMWARE_VERSION hubVersion_{};

    bool inTask_ = false;
    mutable std::mutex snapshotMutex_;
    std::shared_ptr<const KovaSnapshot> snapshot_;
};

} // namespace zucore::comm::internal
