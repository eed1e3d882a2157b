#pragma once
// The Kova command API over its worker, and its serial transport.
#include <QString>
#include <functional>

#include "zucore/comm/clock.h"
#include "zucore/comm/iodevice.h"
#include "zucore/comm/kovahelper.h"

namespace zucore::comm::internal {

class EquipmentImpl;
class KovaHelperImplPrivate;
class KovaProtocol;

class KovaHelperImpl : public KovaHelper {
public:
    KovaHelperImpl();
    ~KovaHelperImpl() override;
    KovaHelperImpl(const KovaHelperImpl&) = delete;
    KovaHelperImpl& operator=(const KovaHelperImpl&) = delete;

    // Creates the worker over the device object and starts its IO thread. clock: the time
    // line of the worker's waits and delayed tasks (the steady clock when null).
    bool open(EquipmentImpl* device, const Clock* clock = nullptr);
    // Null without a worker or before the link opened.
    KovaProtocol* protocol() const;
    void waitStopped();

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
    bool setHostAddress(const NetAddress& address) override;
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
    // Firmware updates: false, and nothing queued, without a worker or a loaded bundle.
    bool updateHubFirmware(int parts, kova::HWCP_FirmwareBundle* bundle,
                           IAsyncUpdateFirmwareProgress* progress) override;
    bool updateAllSensorsFirmware(int parts, kova::HWCP_FirmwareBundle* bundle,
                                  IAsyncUpdateFirmwareProgress* progress) override;
    bool updateSensorsFirmware(const std::map<HWCP_SENSORID, uint32_t>& parts, kova::HWCP_FirmwareBundle* bundle,
                               IAsyncUpdateFirmwareProgress* progress) override;
    bool sendCommand48() override;
    bool sendCommand55(int value) override;
    bool sendCommands66And67() override;
    bool setAsyncSensorPostureDelegate(IAsyncSensorPostureDelegate* delegate) override;
    bool clearAsyncSensorPostureDelegate() override;
    std::string hubName() const override;
    std::list<SensorInfo> sensorList() const override;
    std::optional<kova::HWCP_FIRMWARE_VERSION> hubFirmwareVersion() const override;
    bool requireHubFirmwareVersion() override;
    bool isCapturing() const override;
    bool requireSensorsAllCorrect() override;
    int dataFrequency() const override;
    bool acceptSensorValues(const std::map<HWCP_SENSORID, uint32_t>& values) override;
    bool acknowledge(int value) override;
    bool setSensorMode0() override;
    bool setSensorMode5(int sensor) override;
    bool setSensorMode3(int sensor) override;
    bool setSensorMode1(int sensor) override;
    bool setSensorMode6(int sensor) override;
    bool setSensorMode4(int sensor) override;
    bool setSensorMode2(int sensor) override;
    bool setSensorMode7() override;

    // Transport: called by the worker on the IO thread.
    virtual IODevice* openDevice() = 0;
    virtual void releaseDevice(IODevice* device) = 0;

protected:
    // Queues a task on the IO thread; false without a usable worker.
    bool queue(std::function<void(KovaHelperImplPrivate&)> task, bool runAtStop = false);
    bool modeExchange(int sensor, uint8_t mode, int requireId);

    KovaHelperImplPrivate* worker_ = nullptr;
};

// A hub on a serial port, opened by its device path (a pseudo-terminal works too).
class SerialportKovaHelperImpl : public KovaHelperImpl {
public:
    explicit SerialportKovaHelperImpl(const QString& devicePath);
    // Joins a thread still running: its stop calls back into this transport.
    ~SerialportKovaHelperImpl() override;
    void release() override;
    IODevice* openDevice() override;
    void releaseDevice(IODevice* device) override;

private:
    QString path_;
};

} // namespace zucore::comm::internal
