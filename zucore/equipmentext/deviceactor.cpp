/*
 * Links an actor to the device that feeds it: queries are answered from the feeder's equipment,
 * and bindSensors ties the device's sensor ids to joints in the solver. Legacy devices with
 * several actors give each a fixed block of ids, while Kova devices are matched from their sensor
 * list. The id range stored for a legacy actor is also what the feeder uses to route motion
 * frames.
 */
#include "zucore/equipmentext/deviceactor.h"

#include <list>
#include <vector>

#include "zucore/comm/internal/records.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/equipmentext/equipmentext_p.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"

namespace zucore {

DeviceActor::DeviceActor(internal::EquipmentExtImpl* feeder)
    : solver::Actor(DeviceKind), feeder_(feeder)
{
}

int DeviceActor::sensorType() const
{
    const int family = (feeder_ && feeder_->equipment_) ? feeder_->equipment_->family : -1;
    return (family == 0 || family == 1) ? family : -1;
}

void DeviceActor::sensorStatus(float status[255])
{
    for (int i = 0; i < 255; ++i)
        status[i] = 0;
    if (!online_ || !feeder_ || !feeder_->equipment_)
        return;
    if (sensorType() == 0)
        feeder_->equipment_->sensorDataRates(status, 1, 19);
    else
        feeder_->equipment_->sensorDataRates(status, 1, 255);
}

EquipmentExt* DeviceActor::equipmentExt() const
{
    return feeder_ ? feeder_->owner_ : nullptr;
}

std::string DeviceActor::hubName() const
{
    comm::Equipment* e = feeder_ ? feeder_->equipment_ : nullptr;
    if (!e)
        return {};
    // A Kova hub is known by its identity; until that is known, by its port.
    if (e->family == 1)
        if (auto* kova = dynamic_cast<comm::KovaHelper*>(e->helper())) {
            const std::string name = kova->hubName();
            if (!name.empty())
                return name;
        }
    // A network hub has an empty port name, so its name stays empty until its identity is known.
    return e->portName();
}

void DeviceActor::detachFromFeed()
{
    // The feeder drops its pointer under its lock, so once this returns it pushes no further frame
    // to this actor.
    if (feeder_)
        feeder_->forgetActor(this);
}

void DeviceActor::bindSensors()
{
    solver::ActorsManagerBase* list = owner();
    // The two notifications bracket the binding; the second is sent even when the binding returned
    // early.
    if (list)
        list->notifySensorsBinding(this, false);
    // A type of 0 or 1 implies that feeder_ and its equipment exist, which is why both bind
    // methods use feeder_ unchecked.
    if (sensorType() == 0)
        bindLegacy();
    else if (sensorType() == 1)
        bindKova();
    if (list)
        list->notifySensorsBinding(this, true);
}

void DeviceActor::bindLegacy()
{
    solver::ActorSolver* s = solver();
    comm::Equipment* eq = feeder_->equipment_;
    if (!s || !eq)
        return;
    s->resetSensorBinding(this);
    solver::JoinSensorMap* map = solver::CoreSolver::instance().joinSensorMap(0);
    if (!map)
        return;
    if (map->sensorMap().empty())
        map->updateSensorMap();
    const solver::JoinSensorMap::SensorMap& byId = map->sensorMap();
    std::vector<int> joints;
    const std::vector<uint8_t> ids = eq->sensorIds();
    if (eq->actorCount() == 1) {
        legacyFirst_ = 1;
        legacyCount_ = 255;
        for (uint8_t id : ids) {
            auto it = byId.find(id);
            if (it == byId.end())
                continue;
            s->bindSensor(it->second, id, this);
            joints.push_back(it->second);
        }
    } else {
        // With avatar index 1 the block starts at 1 * 17 + 1 = 18 and covers ids 18 to 34. Id 20
        // is looked up as 20 - 18 + 1 = 3, so all actors share one joint map, yet the sensor is
        // bound under its real id 20.
        legacyFirst_ = avatarIndex() * 17 + 1;
        legacyCount_ = 17;
        for (uint8_t id : ids) {
            if (id < legacyFirst_ || id >= legacyFirst_ + legacyCount_)
                continue;
            auto it = byId.find(static_cast<uint8_t>(id - legacyFirst_ + 1));
            if (it == byId.end())
                continue;
            s->bindSensor(it->second, id, this);
            joints.push_back(it->second);
        }
    }
    s->setSensorCombinationMode(solver::CoreSolver::combinationModeOf(joints), this);
}

void DeviceActor::bindKova()
{
    solver::ActorSolver* s = solver();
    comm::Equipment* eq = feeder_->equipment_;
    auto* kova = eq ? dynamic_cast<comm::KovaHelper*>(eq->helper()) : nullptr;
    if (!s || !kova)
        return;
    s->resetSensorBinding(this);
    solver::JoinSensorMap* map = solver::CoreSolver::instance().joinSensorMap(1);
    if (!map)
        return;
    if (map->sensorMap().empty())
        map->updateSensorMap();
    // autoMapSensors works on a private copy, so the shared map stays unchanged for other actors.
    solver::JoinSensorMap::SensorMap copy = map->sensorMap();
    const std::list<comm::SensorInfo> sensors = kova->sensorList();
    std::vector<uint8_t> ids;
    for (const comm::SensorInfo& si : sensors)
        ids.push_back(si.sensorId);
    needsConfirmation_ = solver::CoreSolver::autoMapSensors(ids, copy);
    std::vector<int> joints;
    for (const comm::SensorInfo& si : sensors) {
        auto it = copy.find(si.sensorId);
        if (it == copy.end())
            continue;
        const int j = it->second;
        if (j >= 160 && j <= 164) {
            s->setPropSensor(j, si.sensorId, this);
        } else {
            s->bindSensor(j, si.sensorId, this);
        }
        // The solver's default range applies unless the sensor info carries a version; then the
        // firmware's application version decides.
        int range = s->defaultAcceleratorRange();
        if (si.flags & comm::SensorInfo::HasVersion)
            range = comm::kova::acceleratorRangeFor(si.firmwareVersion.application);
        if (s->getSensorAcceleratorType(j, this) != range)
            s->setSensorAcceleratorType(j, range, this);
        // Only sensors found in the map are listed, those bound as props included; the finger
        // setting and the combination mode follow from this list.
        joints.push_back(j);
    }
    setFingerSensors(solver::CoreSolver::hasFingerJoints(joints));
    s->setSensorCombinationMode(solver::CoreSolver::combinationModeOf(joints), this);
}

} // namespace zucore
