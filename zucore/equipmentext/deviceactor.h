#pragma once
// An actor fed by a streaming device, through the device's facade.
#include <string>

#include "zucore/solver/actor.h"

namespace zucore {

class EquipmentExt;
namespace internal {
class EquipmentExtImpl;
}

class DeviceActor : public solver::Actor {
public:
    explicit DeviceActor(internal::EquipmentExtImpl* feeder);

    // The feeding device's family: 0 legacy, 1 Kova, -1 any other.
    int sensorType() const override;
    void sensorStatus(float status[255]) override;
    void bindSensors() override;
    void detachFromFeed() override;
    std::string hubName() const override;

    EquipmentExt* equipmentExt() const;
    bool isOnline() const { return online_; }
    void setOnline(bool on) { online_ = on; }
    int legacyFirstSensor() const { return legacyFirst_; }
    int legacySensorCount() const { return legacyCount_; }
    bool sensorMapNeedsConfirmation() const { return needsConfirmation_; }

private:
    void bindLegacy();
    void bindKova();

    internal::EquipmentExtImpl* feeder_;
    bool online_ = true;
    int legacyFirst_ = 0;
    int legacyCount_ = 0;
    bool needsConfirmation_ = false;
};

} // namespace zucore
