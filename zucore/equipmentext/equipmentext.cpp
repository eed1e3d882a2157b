#include "zucore/equipmentext/equipmentext.h"

#include <new>

#include "zucore/equipmentext/equipmentext_p.h"

namespace zucore {

namespace internal {

int EquipmentExtImpl::onResult(comm::RequireResult* result, comm::Equipment*)
{
    return delegate_ ? delegate_->onResult(result, owner_) : 0;
}

void EquipmentExtImpl::onMotionData(const uint8_t*, int)
{
    // No actor takes frames yet: they are dropped.
}

void EquipmentExtImpl::removeActors()
{
    if (equipment_)
        equipment_->setAsyncDelegate(nullptr);
}

} // namespace internal

EquipmentExt::IDelegate::~IDelegate() = default;

EquipmentExt::~EquipmentExt()
{
    delete impl_;
}

bool EquipmentExt::init(comm::Equipment* equipment)
{
    if (impl_ || !equipment)
        return false;
    impl_ = new (std::nothrow) internal::EquipmentExtImpl(this, equipment);
    if (!impl_)
        return false;
    equipment->setDelegate(impl_);
    return true;
}

void EquipmentExt::detach()
{
    if (!impl_)
        return;
    if (impl_->equipment_)
        impl_->equipment_->setDelegate(nullptr);
    impl_->removeActors();
}

void EquipmentExt::removeActors()
{
    if (impl_)
        impl_->removeActors();
}

comm::Equipment* EquipmentExt::equipment() const
{
    return impl_ ? impl_->equipment_ : nullptr;
}

EquipmentExt::IDelegate* EquipmentExt::delegate() const
{
    return impl_ ? impl_->delegate_ : nullptr;
}

void EquipmentExt::setDelegate(IDelegate* delegate)
{
    if (impl_)
        impl_->delegate_ = delegate;
}

} // namespace zucore
