#pragma once
// The device manager's face towards the user interface: one facade per device, found and
// lost devices reported to one observer.
#include <cstddef>
#include <vector>

namespace zucore::comm {
class EquipmentsManager;
}

namespace zucore {

class EquipmentExt;

class EquipmentsManagerExt {
public:
    class IEquipmentsDelegate {
    public:
        virtual void onNewEquipment(EquipmentExt* equipment);
        // The facade still works during the call; it is deleted right after.
        virtual void onEquipmentLost(EquipmentExt* equipment);
        virtual ~IEquipmentsDelegate();
    };
    class Impl;

    static EquipmentsManagerExt* instance();

    bool initialize(comm::EquipmentsManager* manager);
    void equipments(std::vector<EquipmentExt*>& out);
    IEquipmentsDelegate* setDelegate(IEquipmentsDelegate* delegate);
    // Detaches and deletes every facade; the observer is not told.
    void release();
    // Facades that exist now (for tests and diagnostics).
    size_t facadeCount() const;

    ~EquipmentsManagerExt();

private:
    EquipmentsManagerExt() = default;
    Impl* impl_ = nullptr;
    comm::EquipmentsManager* manager_ = nullptr;
};

} // namespace zucore
