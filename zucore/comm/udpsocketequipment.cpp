/*
 * Gives a network hub its Kova helper and supplies that helper with a local socket opened under
 * the hub's address text. initialize keeps a helper it already has, stopLink only asks it to stop,
 * and the destructor hands it to release.
 */
#include "zucore/comm/udpsocketequipment.h"

#include <new>

#include "zucore/comm/localsocket.h"
#include "zucore/comm/socketkovahelperimpl.h"

namespace zucore::comm {

namespace internal {

// The object deletes itself, so it must come from new and nobody may use the pointer afterwards.
void SocketKovaHelperImpl::release()
{
    waitStopped();
    delete this;
}

IODevice* SocketKovaHelperImpl::openDevice()
{
    auto* device = new (std::nothrow) LocalSocketDevice;
    if (!device)
        return nullptr;
    if (!device->open(QString::fromStdString(address_.toString()))) {
        delete device;
        return nullptr;
    }
    return device;
}

void SocketKovaHelperImpl::releaseDevice(IODevice* device)
{
    auto* local = static_cast<LocalSocketDevice*>(device);
    local->close();
    delete local;
}

} // namespace internal

UDPSocketEquipment::UDPSocketEquipment(const NetAddress& address, const internal::Clock* clock)
    : address_(address), clock_(clock)
{
    family = 1;
}

UDPSocketEquipment::~UDPSocketEquipment()
{
    if (auto* kova = dynamic_cast<internal::SocketKovaHelperImpl*>(helper_))
        kova->release();
    helper_ = nullptr;
}

bool UDPSocketEquipment::initialize()
{
    if (!Equipment::initialize())
        return false;
    if (helper_)
        return true;
    auto* h = new (std::nothrow) internal::SocketKovaHelperImpl(address_);
    if (!h)
        return false;
    if (!h->open(impl_, clock_)) {
        delete h;
        return false;
    }
    // Stored only after open succeeded: a failed call leaves helper_ null, and initialize can be
    // called again.
    helper_ = h;
    return true;
}

bool UDPSocketEquipment::stopLink()
{
    if (!helper_ || helper_->isStopRequested())
        return false;
    helper_->requestStop();
    return true;
}

} // namespace zucore::comm
