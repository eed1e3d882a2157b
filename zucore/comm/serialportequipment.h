#pragma once
// A hub on a serial port.
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentinfo.h"

namespace zucore::comm {

class SerialportEquipment : public Equipment {
public:
    explicit SerialportEquipment(const EquipmentInfo& info);
    ~SerialportEquipment() override;

    std::string portName() const override;
    NetAddress netAddress() const override;
    int linkType() const override { return 2; }
    bool initialize() override;

    // Asks the helper's IO thread to stop; false without a helper. Does not wait.
    bool stopLink();
    const EquipmentInfo& info() const { return *info_; }

private:
    EquipmentInfo* info_;
};

} // namespace zucore::comm
