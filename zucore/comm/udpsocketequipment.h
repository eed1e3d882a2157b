#pragma once
// A network hub: a Kova device whose link is its in-process socket to the dispatcher.
#include "zucore/comm/clock.h"
#include "zucore/comm/equipment.h"

namespace zucore::comm {

class UDPSocketEquipment : public Equipment {
public:
    // clock: the time line of the worker's waits (the steady clock when null).
    explicit UDPSocketEquipment(const NetAddress& address, const internal::Clock* clock = nullptr);
    ~UDPSocketEquipment() override;

    std::string portName() const override { return std::string(); }
    NetAddress netAddress() const override { return address_; }
    int linkType() const override { return 1; }
    bool initialize() override;

    // Asks the IO thread to stop; false without a helper or when already asked.
    bool stopLink();

private:
    NetAddress address_;
    const internal::Clock* clock_;
};

} // namespace zucore::comm
