#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "zucore/comm/equipment.h"
#include "zucore/equipmentext/equipmentext.h"

namespace zucore::solver {
class ActorSolver;
}

namespace zucore::internal {

class EquipmentExtImpl : public comm::Equipment::IDelegate, public comm::Equipment::IAsyncDelegate {
public:
    EquipmentExtImpl(EquipmentExt* owner, comm::Equipment* equipment) : owner_(owner), equipment_(equipment) {}
    ~EquipmentExtImpl() override = default;

    // GUI thread.
    int onResult(comm::RequireResult* result, comm::Equipment* equipment) override;
    void onLegacyResult(comm::RequireResult* result);
    void startActors();
    void restartActors();
    // Closes the motion road first; the device's IO thread is out of this object afterwards.
    void removeActors();
    DeviceActor* newDeviceActor();
    // The actor leaves the list without being removed (someone else removes it).
    void forgetActor(DeviceActor* actor);

    // Device IO thread.
    void onMotionData(const uint8_t* frame, int len) override;

    EquipmentExt* owner_;
    comm::Equipment* equipment_;
    solver::ActorSolver* solver_ = nullptr;
    std::vector<DeviceActor*> actors_;
    EquipmentExt::IDelegate* delegate_ = nullptr;
    std::mutex mutex_;  // the actor list, between the IO thread and the GUI thread
    std::atomic<uint64_t> motionFrames_{0};  // frames handed to the solver
};

namespace facade_detail {
// Forgets the actor names remembered for every hub, as at the start of a session: each test
// case starts from a session of its own.
void forgetActorNames();
}  // namespace facade_detail

} // namespace zucore::internal
