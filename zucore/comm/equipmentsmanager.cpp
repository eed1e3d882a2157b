/*
 * Joins the serial and UDP device searches behind one process-wide handle. Impl owns both sides,
 * observes both, and passes their reports to two settable observers, dropping a report while the
 * matching pointer is null. The flags given to initialize() decide which sides are started, listed
 * and stopped. Impl is created on first use, so observers, sources and clocks can be set before
 * initialize() and stay in place for it.
 */
#include "zucore/comm/equipmentsmanager.h"

#include <new>

#include "zucore/comm/serialportequipment.h"
#include "zucore/comm/serialportmanager.h"
#include "zucore/comm/udpdispatcher.h"

namespace zucore::comm {

void EquipmentsManager::IDelegate::onError(int) {}
EquipmentsManager::IDelegate::~IDelegate() = default;
void EquipmentsManager::IEquipmentsDelegate::onNewEquipment(Equipment*) {}
void EquipmentsManager::IEquipmentsDelegate::onEquipmentLost(Equipment*) {}
EquipmentsManager::IEquipmentsDelegate::~IEquipmentsDelegate() = default;

class EquipmentsManager::Impl : public internal::UdpDispatcher::IDelegate,
                                public internal::SerialportManager::IDelegate,
                                public HostAddressSource {
public:
    // The body runs after the members are built, so udp can already answer when this object
    // becomes the host address source.
    Impl() { installHostAddressSource(this); }
    ~Impl() override
    {
        // Withdraws only its own registration, so a source installed later stays. This happens
        // before the members are destroyed, so no query reaches a dead udp through it.
        if (hostAddressSource() == this)
            installHostAddressSource(nullptr);
    }

    void onEquipmentLinked(Equipment* e) override
    {
        if (equipmentsDelegate)
            equipmentsDelegate->onNewEquipment(e);
    }
    // Both sides report a loss the same way.
    void onEquipmentLost(Equipment* e) override
    {
        if (equipmentsDelegate)
            equipmentsDelegate->onEquipmentLost(e);
    }
    void onError(unsigned int code) override
    {
        if (errorDelegate)
            errorDelegate->onError(int(code));
    }
    // A find arrives under two names, here and in onEquipmentLinked(), and both lead to the same
    // observer call.
    void onNewEquipment(Equipment* e) override
    {
        if (equipmentsDelegate)
            equipmentsDelegate->onNewEquipment(e);
    }

    NetAddress hostAddress() const override { return udp.hostAddress(); }
    const platform::NetInterfaceSource* interfaces() const override { return udp.interfaceSource(); }

    EquipmentsManager::IDelegate* errorDelegate = nullptr;
    EquipmentsManager::IEquipmentsDelegate* equipmentsDelegate = nullptr;
    internal::SerialportManager serial;
    internal::UdpDispatcher udp;
    // Has both kNetwork (0x8) and kSerial (0x2) set, so until initialize() stores its own value
    // both sides count as enabled.
    int flags = 0xFFFF;
};

// Null means that Impl could not be allocated; the next call tries again, since impl() keeps no
// record of the failure.
EquipmentsManager* EquipmentsManager::instance()
{
    static EquipmentsManager handle;
    return handle.impl() ? &handle : nullptr;
}

EquipmentsManager::~EquipmentsManager()
{
    delete impl_;
}

EquipmentsManager::Impl* EquipmentsManager::impl()
{
    if (!impl_)
        impl_ = new (std::nothrow) Impl;
    return impl_;
}

// Flags 0xA (0x8 | 0x2) start UDP first, then serial. When a side fails to start, Impl is deleted
// together with the observers, sources and clocks set on it, so they must be set again before
// another try. Pointers obtained earlier from dispatcher() or serialManager() are then invalid.
bool EquipmentsManager::initialize(int flags)
{
    Impl* d = impl();
    if (!d)
        return false;
    d->flags = flags;
    if ((flags & kNetwork) && !d->udp.start(d)) {
        delete impl_;
        impl_ = nullptr;
        return false;
    }
    if ((flags & kSerial) && !d->serial.start(d, 5)) {
        d->udp.stop();
        delete impl_;
        impl_ = nullptr;
        return false;
    }
    return true;
}

// Stops the sides but keeps Impl, so observers and sources survive for a later initialize(). Impl
// itself goes with the handle.
void EquipmentsManager::release()
{
    if (!impl_)
        return;
    if (impl_->flags & kNetwork)
        impl_->udp.stop();
    if (impl_->flags & kSerial)
        impl_->serial.stop();
}

EquipmentsManager::IDelegate* EquipmentsManager::setDelegate(IDelegate* delegate)
{
    Impl* d = impl();
    IDelegate* old = d->errorDelegate;
    d->errorDelegate = delegate;
    return old;
}

EquipmentsManager::IEquipmentsDelegate* EquipmentsManager::setEquipmentsDelegate(IEquipmentsDelegate* delegate)
{
    Impl* d = impl();
    IEquipmentsDelegate* old = d->equipmentsDelegate;
    d->equipmentsDelegate = delegate;
    return old;
}

int EquipmentsManager::setHostAddress(const NetAddress& address)
{
    NetAddress a = address;
    // Starts at 0, so 0 is also the answer when the UDP side writes no code.
    int code = 0;
    impl()->udp.setHostAddress(a, &code);
    return code;
}

NetAddress EquipmentsManager::hostAddress() const
{
    // Being const, this cannot create Impl, and gives an empty address until one exists.
    return impl_ ? impl_->udp.hostAddress() : NetAddress();
}

// The return value is that of the UDP side alone; the serial search reports nothing here.
int EquipmentsManager::startSearchEquipment()
{
    Impl* d = impl();
    if (d->flags & kSerial)
        d->serial.startSearch();
    return d->udp.startSearch();
}

void EquipmentsManager::stopSearchEquipment()
{
    Impl* d = impl();
    if (d->flags & kSerial)
        d->serial.stopSearch();
    d->udp.stopSearch();
}

void EquipmentsManager::equipments(std::vector<Equipment*>& out)
{
    out.clear();
    Impl* d = impl();
    if (d->flags & kSerial) {
        // A vector of derived pointers cannot be passed as a vector of base pointers, so the
        // serial devices are collected apart and converted one by one by the insert.
        std::vector<SerialportEquipment*> serial;
        d->serial.equipments(serial);
        out.insert(out.end(), serial.begin(), serial.end());
    }
    if (d->flags & kNetwork)
        d->udp.equipments(out);
}

void EquipmentsManager::setInterfaceSource(const platform::NetInterfaceSource* source)
{
    impl()->udp.setInterfaceSource(source);
}

void EquipmentsManager::setPortSource(platform::PortSource* source)
{
    impl()->serial.setPortSource(source);
}

// Reaches the UDP side only; the serial side has its own clock, set by setPauseClock().
void EquipmentsManager::setClock(const internal::Clock* clock)
{
    impl()->udp.setClock(clock);
}

void EquipmentsManager::setPauseClock(const internal::Clock* clock)
{
    impl()->serial.setPauseClock(clock);
}

// Points into Impl, so it stays valid only until a failed initialize() or the end of the handle.
internal::UdpDispatcher* EquipmentsManager::dispatcher()
{
    return &impl()->udp;
}

internal::SerialportManager* EquipmentsManager::serialManager()
{
    return &impl()->serial;
}

} // namespace zucore::comm
