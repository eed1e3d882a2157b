#pragma once
// Discovery of every device: the UDP side (network hubs) and the serial side (hubs on
// serial ports). Reports devices found and lost, and the network codes 0-4.
#include <vector>

#include "zucore/comm/hostaddresssource.h"
#include "zucore/comm/netaddress.h"

namespace platform {
class NetInterfaceSource;
class PortSource;
}

namespace zucore::comm {

class Equipment;

namespace internal {
class Clock;
class SerialportManager;
class UdpDispatcher;
}

class EquipmentsManager {
public:
    class IDelegate {
    public:
        // 0 bound, 1 address changed, 2 address taken, 3 no address, 4 bind failed.
        virtual void onError(int code);
        virtual ~IDelegate();
    };
    class IEquipmentsDelegate {
    public:
        virtual void onNewEquipment(Equipment* equipment);
        // The device is deleted right after the call.
        virtual void onEquipmentLost(Equipment* equipment);
        virtual ~IEquipmentsDelegate();
    };
    class Impl;

    static constexpr int kNetwork = 0x8;
    static constexpr int kSerial = 0x2;

    // The process-wide handle (null only when it cannot be allocated).
    static EquipmentsManager* instance();

    bool initialize(int flags);
    void release();
    IDelegate* setDelegate(IDelegate* delegate);
    IEquipmentsDelegate* setEquipmentsDelegate(IEquipmentsDelegate* delegate);
    int setHostAddress(const NetAddress& address);
    NetAddress hostAddress() const;
    int startSearchEquipment();
    void stopSearchEquipment();
    void equipments(std::vector<Equipment*>& out);

    // Seams, set before initialize: interfaces, port source, clocks, the monitor timer.
    void setInterfaceSource(const platform::NetInterfaceSource* source);
    void setPortSource(platform::PortSource* source);
    void setClock(const internal::Clock* clock);
    void setPauseClock(const internal::Clock* clock);
    internal::UdpDispatcher* dispatcher();
    internal::SerialportManager* serialManager();

    ~EquipmentsManager();

private:
    EquipmentsManager() = default;
    Impl* impl();
    Impl* impl_ = nullptr;
};

} // namespace zucore::comm
