#pragma once
// One discovered device (a hub), reached over a serial port or over UDP: its command
// helper, its device object and the two observer hooks.
#include <cstdint>
#include <string>
#include <vector>

#include "zucore/comm/netaddress.h"

namespace zucore::comm {

class RequireResult;
class BaseHelper;

namespace internal {
class EquipmentImpl;
}

class Equipment {
public:
    // Result observer, called on the GUI thread; the result lives only during the call.
    class IDelegate {
    public:
        virtual int onResult(RequireResult* result, Equipment* equipment) = 0;
        virtual ~IDelegate();
    };
    // Motion-data receiver, called on the device's IO thread with one raw frame.
    class IAsyncDelegate {
    public:
        virtual void onMotionData(const uint8_t* frame, int len) = 0;
        virtual ~IAsyncDelegate();
    };

    Equipment();
    Equipment(const Equipment&) = delete;
    Equipment& operator=(const Equipment&) = delete;

    // Serial port name; empty for a network device.
    virtual std::string portName() const = 0;
    // The peer's address; empty for a serial device.
    virtual NetAddress netAddress() const = 0;
    // 1 network, 2 serial.
    virtual int linkType() const = 0;
    virtual ~Equipment();
    // Creates the device object (on the GUI thread); subclasses then open their helper.
    virtual bool initialize();

    BaseHelper* helper() const { return helper_; }
    internal::EquipmentImpl* deviceObject() const { return impl_; }
    IDelegate* setDelegate(IDelegate* delegate);
    // Null stops delivery; returns once no call reaches the old receiver any more.
    void setAsyncDelegate(IAsyncDelegate* receiver);
    int actorCount() const;
    int dataFrequency() const;
    std::vector<uint8_t> sensorIds() const;
    // rates[id - 1] gets the reception rate of ids first .. first + count - 1 (ids below 1
    // and above 255 are left out); every other entry is 0. Reading resets the counters.
    void sensorDataRates(float rates[255], int first, int count) const;

    // -1 unset, 0 legacy, 1 Kova.
    int family = -1;

protected:
    BaseHelper* helper_ = nullptr;
    internal::EquipmentImpl* impl_ = nullptr;
};

} // namespace zucore::comm
