#pragma once
// The facade of one discovered device for the user interface and the solver layer: start
// and stop answers create and remove the device's actors, every motion frame goes from the
// device's IO thread straight to the actor solver, and every result reaches one observer.
#include <cstdint>
#include <vector>

#include "zucore/comm/equipment.h"

namespace zucore::comm {
class RequireResult;
}

namespace zucore {

namespace internal {
class EquipmentExtImpl;
}
class DeviceActor;

class EquipmentExt {
public:
    class IDelegate {
    public:
        // GUI thread; the result exists only during the call.
        virtual int onResult(comm::RequireResult* result, EquipmentExt* equipment) = 0;
        virtual ~IDelegate();
    };

    EquipmentExt() = default;
    ~EquipmentExt();
    EquipmentExt(const EquipmentExt&) = delete;
    EquipmentExt& operator=(const EquipmentExt&) = delete;

    // Becomes the device's result observer; false when it cannot be made.
    bool init(comm::Equipment* equipment);
    // Stops the device's calls into this facade: the result observer is cleared and the
    // motion receiver is switched off, waiting for a call in flight to return.
    void detach();
    void removeActors();
    comm::Equipment* equipment() const;
    // The object the device hands its motion frames to while the actors stream.
    comm::Equipment::IAsyncDelegate* motionReceiver() const;
    // Motion frames of all its sensors handed to the solver so far (any thread): how the
    // user interface sees a hub's rate and its silence.
    uint64_t motionFrames() const;
    // A copy of the device's actors, in creation order (GUI thread).
    std::vector<DeviceActor*> actors() const;
    IDelegate* delegate() const;
    void setDelegate(IDelegate* delegate);

private:
    internal::EquipmentExtImpl* impl_ = nullptr;
};

} // namespace zucore
