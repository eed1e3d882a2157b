#pragma once
// The device object: carries command results from the IO thread to the GUI thread as
// queued signals, and holds the device's motion receiver.
#include <QObject>
#include <QString>
#include <list>
#include <map>
#include <mutex>
#include <string>

#include "zucore/comm/equipment.h"
#include "zucore/comm/requireresult.h"

namespace zucore::comm {
using kova::HWCP_FIRMWARE_VERSION;
using SensorValueMap = std::map<HWCP_SENSORID, WDWORD>;
}

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::list<zucore::comm::WifiInfo>)
Q_DECLARE_METATYPE(std::list<zucore::comm::HWCP_SENSORID>)
Q_DECLARE_METATYPE(zucore::comm::kova::HWCP_FIRMWARE_VERSION)
Q_DECLARE_METATYPE(std::list<zucore::comm::SensorInfo>)
Q_DECLARE_METATYPE(zucore::comm::SensorValueMap)

namespace zucore::comm::internal {

using zucore::comm::HWCP_SENSORID;
using zucore::comm::NetAddress;
using zucore::comm::SensorInfo;
using zucore::comm::WDWORD;
using zucore::comm::WifiInfo;
namespace kova = zucore::comm::kova;

class EquipmentImpl : public QObject {
    Q_OBJECT
public:
    // Must be created on the GUI thread: results arrive on the thread it belongs to.
    explicit EquipmentImpl(Equipment* equipment);
    ~EquipmentImpl() override;

    Equipment* equipment() const { return equipment_; }
    Equipment::IDelegate* setDelegate(Equipment::IDelegate* delegate);
    Equipment::IDelegate* delegate() const { return delegate_; }

    // Switches the motion receiver. Returns once every call already made through the old
    // receiver has returned; no call reaches the old receiver afterwards. Never called from
    // inside a receiver call (refused there).
    bool setAsyncDelegate(Equipment::IAsyncDelegate* receiver);
    bool hasAsyncDelegate() const;
    // IO thread: hands one motion frame to the receiver; false when there is none.
    bool deliverMotion(const uint8_t* frame, int len);

signals:
    void RecvSorbelHubPid(QString strPid);
    void RecvResult(uint require, uint result);
    void RecvHostAddress(NetAddress netAddress);
    void RecvWifiRouterWifiInfo(std::string ssid, std::string password);
    void RecvNearbyWifiRouters(std::list<WifiInfo> wifiInfos);
    void RecvSensorsCorrectResult(std::list<HWCP_SENSORID> vUnpassSensors);
    void RecvSensorsAllCorrectResult(std::map<HWCP_SENSORID,WDWORD> mUnpassSensors);
    void RecvHubFirmwareVersion(kova::HWCP_FIRMWARE_VERSION hubVersion);
    void RecvSensorsInfo(std::list<SensorInfo> t_list);

private slots:
    void RecvSorbelHubPidInternal(QString strPid);
    void RecvResultInternal(uint require, uint result);
    void RecvHostAddressInternal(NetAddress netAddress);
    void RecvWifiRouterWifiInfoInternal(std::string ssid, std::string password);
    void RecvNearbyWifiRoutersInternal(std::list<WifiInfo> wifiInfos);
    void RecvSensorsCorrectResultInternal(std::list<HWCP_SENSORID> vUnpassSensors);
    void RecvSensorsAllCorrectResultInternal(std::map<HWCP_SENSORID,WDWORD> mUnpassSensors);
    void RecvHubFirmwareVersionInternal(kova::HWCP_FIRMWARE_VERSION hubVersion);
    void RecvSensorsInfoInternal(std::list<SensorInfo> t_list);

private:
    void deliver(RequireResult& result);

    Equipment* equipment_;
    Equipment::IDelegate* delegate_ = nullptr;
    mutable std::mutex receiverMutex_;
    Equipment::IAsyncDelegate* receiver_ = nullptr;
};

// Registers the argument types of the device object's signals.
void registerEquipmentMetaTypes();

} // namespace zucore::comm::internal
