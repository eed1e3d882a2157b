#pragma once
// The Kova commands of a network hub, over its in-process link to the dispatcher.
#include "zucore/comm/kovahelperimpl.h"
#include "zucore/comm/netaddress.h"

namespace zucore::comm::internal {

class SocketKovaHelperImpl : public KovaHelperImpl {
public:
    explicit SocketKovaHelperImpl(const NetAddress& address) : address_(address) {}
    void release() override;
    IODevice* openDevice() override;
    void releaseDevice(IODevice* device) override;
    const NetAddress& address() const { return address_; }

private:
    NetAddress address_;
};

} // namespace zucore::comm::internal
