/*
 * Answers questions about a device through whichever helper family is behind helper_, and opens
 * and releases the helper of a serial device. initialize() creates impl_ first because opening a
 * helper needs it; the helper is stored only once it is open. Teardown runs the other way: the
 * serial destructor releases the helper before the base destructor deletes impl_.
 */
#include "zucore/comm/equipment.h"

#include <QString>
#include <algorithm>
#include <new>

#include "zucore/comm/equipmentimpl.h"
#include "zucore/comm/kovahelperimpl.h"
#include "zucore/comm/kovaprotocol.h"
#include "zucore/comm/legacyhelperimpl.h"
#include "zucore/comm/serialportequipment.h"

namespace zucore::comm {

Equipment::Equipment() = default;

Equipment::~Equipment()
{
    delete impl_;
    impl_ = nullptr;
}

bool Equipment::initialize()
{
    if (impl_)
        return true;
    // Allocation failure gives null instead of an exception and is reported as false.
    impl_ = new (std::nothrow) internal::EquipmentImpl(this);
    return impl_ != nullptr;
}

Equipment::IDelegate* Equipment::setDelegate(IDelegate* delegate)
{
    return impl_ ? impl_->setDelegate(delegate) : nullptr;
}

void Equipment::setAsyncDelegate(IAsyncDelegate* receiver)
{
    if (impl_)
        impl_->setAsyncDelegate(receiver);
}

int Equipment::actorCount() const
{
    // Family 1 answers 1 even before a helper exists; otherwise the count needs a legacy helper
    // whose protocol is already set.
    if (family == 1)
        return 1;
    auto* legacy = dynamic_cast<internal::LegacyHelperImpl*>(helper_);
    return legacy && legacy->protocol() ? legacy->actorCount() : 0;
}

int Equipment::dataFrequency() const
{
    if (auto* kova = dynamic_cast<KovaHelper*>(helper_))
        return kova->dataFrequency();
    if (auto* legacy = dynamic_cast<LegacyHelper*>(helper_))
        return legacy->dataFrequency();
    return 0;
}

std::vector<uint8_t> Equipment::sensorIds() const
{
    if (auto* kova = dynamic_cast<KovaHelper*>(helper_)) {
        std::vector<uint8_t> ids;
        for (const auto& s : kova->sensorList())
            ids.push_back(s.sensorId);
        return ids;
    }
    if (auto* legacy = dynamic_cast<LegacyHelper*>(helper_))
        return legacy->sensorIds();
    return {};
}

void Equipment::sensorDataRates(float rates[255], int first, int count) const
{
    // Cleared before any early return, so the caller reads zeros when there is no protocol or no
    // valid id.
    std::fill(rates, rates + 255, 0.0f);
    // Only ids 1-255 exist; the range is clamped so nothing lands outside the 255 entries.
    const long from = std::max(first, 1);
    // The last id wanted, capped at 255: first 250 with count 10 asks for 250 to 255, six ids.
    // With first -2 and count 10 the range is 1 to 7.
    const long to = std::min<long>(long(first) + long(count) - 1, 255);
    if (to < from)
        return;
    internal::Protocol* p = nullptr;
    if (auto* kova = dynamic_cast<internal::KovaHelperImpl*>(helper_))
        p = kova->protocol();
    else if (auto* legacy = dynamic_cast<internal::LegacyHelperImpl*>(helper_))
        p = legacy->protocol();
    if (!p)
        return;
    p->receptionRates(rates, int(from), int(to - from + 1));
}

// ---- serial device ----

SerialportEquipment::SerialportEquipment(const EquipmentInfo& info) : info_(new EquipmentInfo(info))
{
    family = info.family;
}

SerialportEquipment::~SerialportEquipment()
{
    // Has to happen here, while impl_ still exists.
    if (helper_) {
        if (auto* kova = dynamic_cast<KovaHelper*>(helper_))
            kova->release();
        else if (auto* legacy = dynamic_cast<LegacyHelper*>(helper_))
            legacy->release();
        helper_ = nullptr;
    }
    delete info_;
}

std::string SerialportEquipment::portName() const
{
    return info_->portName;
}

NetAddress SerialportEquipment::netAddress() const
{
    return NetAddress();
}

bool SerialportEquipment::initialize()
{
    if (!Equipment::initialize())
        return false;
    if (helper_)
        return true;
    // Opened by its path: the port list knows no pseudo-terminal.
    const QString path = QString::fromStdString(info_->devicePath.empty() ? info_->portName : info_->devicePath);
    // Any family other than 1 is opened as legacy. A failed open deletes the helper and leaves
    // helper_ null, so initialize() can be tried again.
    if (family == 1) {
        auto* h = new internal::SerialportKovaHelperImpl(path);
        if (!h->open(impl_)) {
            delete h;
            return false;
        }
        helper_ = h;
    } else {
        auto* h = new internal::SerialportLegacyHelperImpl(path);
        if (!h->open(impl_)) {
            delete h;
            return false;
        }
        helper_ = h;
    }
    return true;
}

// Only asks the IO thread to stop and does not wait; the helper stays until destruction. False
// means there is no helper, while an earlier stop still gives true.
bool SerialportEquipment::stopLink()
{
    if (!helper_)
        return false;
    if (!helper_->isStopRequested())
        helper_->requestStop();
    return true;
}

} // namespace zucore::comm
