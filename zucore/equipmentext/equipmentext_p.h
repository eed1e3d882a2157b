#pragma once
#include <mutex>

#include "zucore/comm/equipment.h"
#include "zucore/equipmentext/equipmentext.h"

namespace zucore::internal {

class EquipmentExtImpl : public comm::Equipment::IDelegate, public comm::Equipment::IAsyncDelegate {
public:
    EquipmentExtImpl(EquipmentExt* owner, comm::Equipment* equipment) : owner_(owner), equipment_(equipment) {}

    int onResult(comm::RequireResult* result, comm::Equipment* equipment) override;
    void onMotionData(const uint8_t* frame, int len) override;
    // Closes the motion road first; the device's IO thread is out of this object afterwards.
    void removeActors();

    EquipmentExt* owner_;
    comm::Equipment* equipment_;
    EquipmentExt::IDelegate* delegate_ = nullptr;
    std::mutex mutex_;
};

} // namespace zucore::internal
