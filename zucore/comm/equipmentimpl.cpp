/*
 * Command results enter here as signals, cross to the thread the device object belongs to, and
 * reach a single observer as a result record built on that thread's stack. Each signal is wired to
 * a slot that fills in a request code and the payload, then calls deliver(). Motion frames take
 * another path: deliverMotion() calls the receiver directly on the calling thread while holding a
 * mutex. The result observer has no lock, so it should be set on the thread that runs the slots;
 * the motion receiver may be switched from any thread, except from inside its own call.
 */
#include "zucore/comm/equipmentimpl.h"

#include <QDebug>
#include <cassert>
#include <utility>

namespace zucore::comm::internal {

namespace {
// Set while this thread runs a receiver call, so that a switch from inside one is caught.
thread_local const EquipmentImpl* tInReceiverCall = nullptr;
} // namespace

// Qt copies the arguments of a queued signal and finds their types by name, so the strings must
// match the spelling in the signal declarations. Each constructor calls this, and registering the
// same name again does no harm.
void registerEquipmentMetaTypes()
{
    registerNetAddressMetaTypes();
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<std::list<WifiInfo>>("std::list<WifiInfo>");
    qRegisterMetaType<std::list<HWCP_SENSORID>>("std::list<HWCP_SENSORID>");
    qRegisterMetaType<kova::HWCP_FIRMWARE_VERSION>("kova::HWCP_FIRMWARE_VERSION");
    // Both spellings are registered because Qt's normalized signatures drop the space after the
    // comma, while other lookups may use the name with it.
    qRegisterMetaType<zucore::comm::SensorValueMap>("std::map<HWCP_SENSORID, WDWORD>");
    qRegisterMetaType<zucore::comm::SensorValueMap>("std::map<HWCP_SENSORID,WDWORD>");
    qRegisterMetaType<std::list<SensorInfo>>("std::list<SensorInfo>");
}

EquipmentImpl::EquipmentImpl(Equipment* equipment) : equipment_(equipment)
{
    registerEquipmentMetaTypes();
    // The default connection type decides at each emission: from another thread the slot is queued
    // to this object's thread, from that thread itself it runs at once.
    connect(this, &EquipmentImpl::RecvSorbelHubPid, this, &EquipmentImpl::RecvSorbelHubPidInternal);
    connect(this, &EquipmentImpl::RecvResult, this, &EquipmentImpl::RecvResultInternal);
    connect(this, &EquipmentImpl::RecvHostAddress, this, &EquipmentImpl::RecvHostAddressInternal);
    connect(this, &EquipmentImpl::RecvWifiRouterWifiInfo, this, &EquipmentImpl::RecvWifiRouterWifiInfoInternal);
    connect(this, &EquipmentImpl::RecvNearbyWifiRouters, this, &EquipmentImpl::RecvNearbyWifiRoutersInternal);
    connect(this, &EquipmentImpl::RecvSensorsCorrectResult, this,
            &EquipmentImpl::RecvSensorsCorrectResultInternal);
    connect(this, &EquipmentImpl::RecvSensorsAllCorrectResult, this,
            &EquipmentImpl::RecvSensorsAllCorrectResultInternal);
    connect(this, &EquipmentImpl::RecvHubFirmwareVersion, this, &EquipmentImpl::RecvHubFirmwareVersionInternal);
    connect(this, &EquipmentImpl::RecvSensorsInfo, this, &EquipmentImpl::RecvSensorsInfoInternal);
}

EquipmentImpl::~EquipmentImpl()
{
    // Going through the locked setter makes the destructor wait for a frame still being delivered
    // on another thread.
    setAsyncDelegate(nullptr);
}

Equipment::IDelegate* EquipmentImpl::setDelegate(Equipment::IDelegate* delegate)
{
    return std::exchange(delegate_, delegate);
}

bool EquipmentImpl::setAsyncDelegate(Equipment::IAsyncDelegate* receiver)
{
    // deliverMotion() holds receiverMutex_ during the receiver call, so locking it again on the
    // same thread would hang. The assert stops a debug build; with asserts disabled, the test
    // below refuses the switch and the old receiver stays.
    assert(tInReceiverCall != this && "motion receiver switched from inside a receiver call");
    if (tInReceiverCall == this) {
        qWarning("EquipmentImpl: motion receiver switch refused inside a receiver call");
        return false;
    }
    // Getting the lock means no receiver call is running, and the next frame already sees the new
    // pointer.
    std::lock_guard<std::mutex> lock(receiverMutex_);
    receiver_ = receiver;
    return true;
}

bool EquipmentImpl::hasAsyncDelegate() const
{
    std::lock_guard<std::mutex> lock(receiverMutex_);
    return receiver_ != nullptr;
}

bool EquipmentImpl::deliverMotion(const uint8_t* frame, int len)
{
    // The lock is held across the call, which is what lets setAsyncDelegate() promise that the old
    // receiver is finished. A slow receiver therefore delays a switch, and a receiver must not
    // call hasAsyncDelegate() on the same object.
    std::lock_guard<std::mutex> lock(receiverMutex_);
    if (!receiver_)
        return false;
    // The previous marker is restored rather than cleared: if a receiver of device A delivers a
    // frame to device B, a switch on A is still refused after B's call returns.
    const EquipmentImpl* outer = tInReceiverCall;
    tInReceiverCall = this;
    receiver_->onMotionData(frame, len);
    tInReceiverCall = outer;
    return true;
}

void EquipmentImpl::deliver(RequireResult& result)
{
    if (delegate_)
        delegate_->onResult(&result, equipment_);
}

void EquipmentImpl::RecvSorbelHubPidInternal(QString strPid)
{
    if (!delegate_)
        return;
    HubPidResult r;
    r.RequireCode = 5;
    r.pid = strPid.toStdString();
    deliver(r);
}

// The one slot whose request code comes with the signal; the others set a fixed one.
void EquipmentImpl::RecvResultInternal(uint require, uint result)
{
    if (!delegate_)
        return;
    RequireResult r;
    r.RequireCode = int(require);
    r.ResultCode = int(result);
    deliver(r);
}

void EquipmentImpl::RecvHostAddressInternal(NetAddress netAddress)
{
    if (!delegate_)
        return;
    HostAddressResult r;
    r.RequireCode = 8;
    r.address = std::move(netAddress);
    deliver(r);
}

void EquipmentImpl::RecvWifiRouterWifiInfoInternal(std::string ssid, std::string password)
{
    if (delegate_) {
        WifiRouterInfoResult r;
        r.RequireCode = 9;
        r.ssid = std::move(ssid);
        // Copied, not moved as the ssid is, so the parameter still holds the text that
        // wipeSecret() gets below. That call stands outside the if, so it also runs when there is
        // no observer.
        r.password = password;
        deliver(r);
    }
    wipeSecret(password);
}

void EquipmentImpl::RecvNearbyWifiRoutersInternal(std::list<WifiInfo> wifiInfos)
{
    if (!delegate_)
        return;
    NearbyWifiRoutersResult r;
    r.RequireCode = 10;
    r.routers = std::move(wifiInfos);
    deliver(r);
}

void EquipmentImpl::RecvSensorsCorrectResultInternal(std::list<HWCP_SENSORID> vUnpassSensors)
{
    if (!delegate_)
        return;
    SensorsCorrectResult r;
    r.RequireCode = 20;
    r.unpassed = std::move(vUnpassSensors);
    deliver(r);
}

void EquipmentImpl::RecvSensorsAllCorrectResultInternal(std::map<HWCP_SENSORID, WDWORD> mUnpassSensors)
{
    if (!delegate_)
        return;
    SensorsAllCorrectResult r;
    r.RequireCode = 11;
    r.values = std::move(mUnpassSensors);
    deliver(r);
}

void EquipmentImpl::RecvHubFirmwareVersionInternal(kova::HWCP_FIRMWARE_VERSION hubVersion)
{
    if (!delegate_)
        return;
    HubFirmwareVersionResult r;
    r.RequireCode = 6;
    r.version = hubVersion;
    deliver(r);
}

void EquipmentImpl::RecvSensorsInfoInternal(std::list<SensorInfo> t_list)
{
    if (!delegate_)
        return;
    SensorsInfoResult r;
    r.RequireCode = 24;
    r.sensors = std::move(t_list);
    deliver(r);
}

} // namespace zucore::comm::internal
