#pragma once
// A device for the tools' table tests: a facade over a scripted Equipment whose family and
// link type the test sets, with a Kova command interface that records every call. The test
// delivers command results on the GUI thread, and update progress, postures and compass
// samples from a worker thread, as a real device does.
#include <atomic>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zucore/comm/equipment.h"
#include "zucore/comm/firmwarebundle.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/equipmentext/equipmentext.h"

namespace devicekit {

class RecordingKovaHelper : public zucore::comm::KovaHelper
{
public:
    using Progress = IAsyncUpdateFirmwareProgress;

    // Calls in order: the operation's name, then its arguments ("updateHubFirmware 3",
    // "updateSensorsFirmware 1:3,2:2", "startCapture 2").
    std::vector<std::string> calls() const;
    size_t count(const std::string& name) const;
    // The progress face and bundle images of the last update queued.
    Progress* lastProgress() const;
    std::shared_ptr<const zucore::comm::kova::FirmwareImages> lastImages() const;
    IAsyncCompassDataDelegate* compassDelegate() const { return compass_.load(); }
    IAsyncSensorPostureDelegate* postureDelegate() const { return posture_.load(); }

    // What the accessors answer.
    std::string name = "KVHUB000123";
    // False: every request returns false and records nothing (the link is not open).
    std::atomic<bool> open{true};

    bool requireHubPid() override;
    bool requireWifiRouterInfo() override;
    bool requireNearbyWifiRouters() override;
    bool cancelNearbyWifiRouters() override;
    bool requireHostAddress() override;
    bool startCapture(int gyroType) override;
    bool stopCapture() override;
    bool configureWifiRouter(const std::string& routerName, const std::string& password) override;
    bool configureWifiRouterLong(const std::string& routerName, const std::string& password) override;
    bool useHostAddress() override;
    bool setHostAddress(const zucore::comm::NetAddress& address) override;
    bool setCompassParameters(int sensor, const double matrix[9], const double offset[3]) override;
    bool correctGyroscope() override;
    bool startTransmission() override;
    bool zeroSensors() override;
    bool stopTransmission() override;
    bool startCompassData(int sensor, IAsyncCompassDataDelegate* delegate) override;
    bool stopCompassData(int sensor) override;
    bool startCompassDataMode(IAsyncCompassDataDelegate* delegate, int value) override;
    bool stopCompassDataMode() override;
    bool requireSensorsInfo() override;
    bool updateHubFirmware(int parts, zucore::comm::kova::HWCP_FirmwareBundle* bundle, Progress* progress) override;
    bool updateAllSensorsFirmware(
        int parts, zucore::comm::kova::HWCP_FirmwareBundle* bundle, Progress* progress) override;
    bool updateSensorsFirmware(const std::map<zucore::comm::HWCP_SENSORID, uint32_t>& parts,
        zucore::comm::kova::HWCP_FirmwareBundle* bundle, Progress* progress) override;
    bool sendCommand48() override;
    bool sendCommand55(int value) override;
    bool sendCommands66And67() override;
    bool setAsyncSensorPostureDelegate(IAsyncSensorPostureDelegate* delegate) override;
    bool clearAsyncSensorPostureDelegate() override;
    std::string hubName() const override;
    std::list<zucore::comm::SensorInfo> sensorList() const override;
    std::optional<zucore::comm::kova::HWCP_FIRMWARE_VERSION> hubFirmwareVersion() const override;
    bool requireHubFirmwareVersion() override;
    bool isCapturing() const override { return false; }
    bool requireSensorsAllCorrect() override;
    int dataFrequency() const override { return 0; }
    bool acceptSensorValues(const std::map<zucore::comm::HWCP_SENSORID, uint32_t>& values) override;
    bool acknowledge(int value) override;
    bool setSensorMode0() override;
    bool setSensorMode5(int sensor) override;
    bool setSensorMode3(int sensor) override;
    bool setSensorMode1(int sensor) override;
    bool setSensorMode6(int sensor) override;
    bool setSensorMode4(int sensor) override;
    bool setSensorMode2(int sensor) override;
    bool setSensorMode7() override;
    void release() override {}

private:
    bool record(const std::string& call);
    bool recordUpdate(const std::string& call, zucore::comm::kova::HWCP_FirmwareBundle* bundle, Progress* progress);

    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
    Progress* lastProgress_ = nullptr;
    std::shared_ptr<const zucore::comm::kova::FirmwareImages> lastImages_;
    std::atomic<IAsyncCompassDataDelegate*> compass_{nullptr};
    std::atomic<IAsyncSensorPostureDelegate*> posture_{nullptr};
};

class ScriptedEquipment : public zucore::comm::Equipment
{
public:
    ScriptedEquipment(int family, int linkType);
    ~ScriptedEquipment() override;
    std::string portName() const override { return linkType_ == 2 ? "ttyScripted" : ""; }
    zucore::comm::NetAddress netAddress() const override { return {}; }
    int linkType() const override { return linkType_; }
    bool initialize() override;
    RecordingKovaHelper* kova() const { return kova_; }

private:
    int linkType_;
    RecordingKovaHelper* kova_ = nullptr;
};

// The device and its facade; lives on the GUI thread.
struct ScriptedDevice {
    explicit ScriptedDevice(int family = 1, int linkType = 2);
    ~ScriptedDevice();

    RecordingKovaHelper& kova() { return *equipment.kova(); }

    // Results, on the GUI thread, through the device's observer (the facade).
    void deliver(zucore::comm::RequireResult& result);
    void hubVersions(const zucore::comm::kova::HWCP_VERSION& boot, const zucore::comm::kova::HWCP_VERSION& app);
    void sensors(const std::list<zucore::comm::SensorInfo>& list);
    void plain(int requireId, int code);
    // Runs `work` on a worker thread and waits for it (progress, postures, samples).
    static void fromWorker(const std::function<void()>& work);

    ScriptedEquipment equipment;
    zucore::EquipmentExt facade;
};

// A sensor record with versions (and a product id when given).
zucore::comm::SensorInfo sensorInfo(uint8_t id, const zucore::comm::kova::HWCP_VERSION& boot,
    const zucore::comm::kova::HWCP_VERSION& app, const std::string& serial = "");
zucore::comm::kova::HWCP_VERSION version(uint16_t a, uint16_t b, uint16_t c, uint16_t d);

}  // namespace devicekit
