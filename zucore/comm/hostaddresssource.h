#pragma once
// Where a Kova hub is told to send its data: the host address the device manager holds.
#include "zucore/comm/netaddress.h"

namespace platform {
class NetInterfaceSource;
}

namespace zucore::comm {

class HostAddressSource {
public:
    virtual ~HostAddressSource();
    virtual NetAddress hostAddress() const = 0;
    // The interfaces an address is checked against for being this computer's (null: the system's).
    virtual const platform::NetInterfaceSource* interfaces() const { return nullptr; }
};

// Installed once at start by the device manager; returns the previous source.
HostAddressSource* installHostAddressSource(HostAddressSource* source);
HostAddressSource* hostAddressSource();

} // namespace zucore::comm
