/*
 * Turns a device's results into actors and its motion frames into solver input. onResult decides
 * when actors are started, rebound or removed, and the delegate hears of a result only after that.
 * startActors subscribes to motion frames as its last step; from then on onMotionData hands each
 * frame to at most one actor, using the list and solver pointer guarded by mutex_. EquipmentExt is
 * a thin front that does nothing useful until init has succeeded.
 */
#include "zucore/equipmentext/equipmentext.h"

#include <map>
#include <new>
#include <string>
#include <vector>

#include "zucore/comm/kovahelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext_p.h"
#include "zucore/equipmentext/singlewireresult.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"

namespace zucore {

namespace internal {

int EquipmentExtImpl::onResult(comm::RequireResult* result, comm::Equipment*)
{
    if (result && result->Type() == 1 && equipment_) {
        const int family = equipment_->family;
        if (family == 0) {
            onLegacyResult(result);
        } else if (family == 1) {
            if (result->RequireCode == 1 && result->ResultCode == 0) {
                auto* kova = dynamic_cast<comm::KovaHelper*>(equipment_->helper());
                if (kova) {
                    const std::list<comm::SensorInfo> sensors = kova->sensorList();
                    if (sensors.size() == 1 && sensors.front().sensorId == 0xA1) {
                        // A lone sensor with id 0xA1 gets no actors: capture is stopped and the
                        // delegate receives a SingleWireResult in place of the original result.
                        // That object lives on the stack, so it is valid only during the call.
                        kova->stopCapture();
                        SingleWireResult single;
                        if (delegate_)
                            delegate_->onResult(&single, owner_);
                        return 0;
                    }
                }
                // Success while actors exist rebinds them, so a repeated start adds no duplicates.
                if (actors_.empty())
                    startActors();
                else
                    restartActors();
            } else if (result->RequireCode == 3) {
                removeActors();
            }
        }
    }
    return delegate_ ? delegate_->onResult(result, owner_) : 0;
}

void EquipmentExtImpl::onLegacyResult(comm::RequireResult* result)
{
    switch (result->RequireCode) {
    // These two codes remove the actors whatever the result code is, while 45 acts only on
    // success.
    case 15:
    case 16:
        removeActors();
        break;
    case 45:
        if (result->ResultCode == 0) {
            if (actors_.empty())
                startActors();
            else
                restartActors();
        }
        break;
    default:
        break;
    }
}

DeviceActor* EquipmentExtImpl::newDeviceActor()
{
    return new DeviceActor(this);
}

namespace facade_detail {
void setFrequencyOnEveryActor(int hz)
{
    // Reaches the actors of other devices too, so the latest start or restart sets the frequency
    // for everyone.
    solver::ActorsManager& list = solver::ActorsManager::instance();
    solver::ActorSolver& s = solver::ActorSolver::instance();
    for (int i = 0; i < list.actorCount(); ++i)
        s.setDataAcquisitionFrequency(hz, list.actorAt(i));
}
// The names of each hub's actors when they were last removed, by the hub's identity (its
// port or address when it told none): a hub that reconnects gets its actors' names back.
std::map<std::string, std::vector<std::string>>& namesByHub()
{
    static std::map<std::string, std::vector<std::string>> names;
    return names;
}

void forgetActorNames()
{
    namesByHub().clear();
}

std::string hubKey(comm::Equipment* e)
{
    if (!e)
        return std::string();
    // The prefixes keep an identity, a port and an address from being taken for one another. A hub
    // whose identity was unknown at removal but is known at the next start gets a different key,
    // and its old names are not found.
    if (auto* kova = dynamic_cast<comm::KovaHelper*>(e->helper())) {
        const std::string id = kova->hubName();
        if (!id.empty())
            return "id:" + id;
    }
    return e->linkType() == 2 ? "port:" + e->portName() : "net:" + e->netAddress().toString();
}

bool nameTaken(const std::string& name)
{
    solver::ActorsManager& list = solver::ActorsManager::instance();
    for (int i = 0; i < list.actorCount(); ++i)
        if (solver::Actor* a = list.actorAt(i); a && a->name() == name)
            return true;
    return false;
}
} // namespace facade_detail
using facade_detail::setFrequencyOnEveryActor;

void EquipmentExtImpl::startActors()
{
    solver::CoreSolver& core = solver::CoreSolver::instance();
    core.setRunningMode(solver::CoreSolver::ModeLive, true);
    const int family = equipment_->family;
    if (family >= -1 && family <= 1)
        core.setSensorSuitType(family);
    const int count = equipment_->actorCount();
    const int hz = equipment_->dataFrequency();
    solver::ActorsManager& list = solver::ActorsManager::instance();
    const auto named = facade_detail::namesByHub().find(facade_detail::hubKey(equipment_));
    for (int i = 0; i < count; ++i) {
        solver::Actor* added = list.addActor(newDeviceActor(), true);
        if (!added)
            continue;
        // Names return by position: after "A" and "B" were saved, the first new actor becomes "A"
        // and the second "B". A name that is empty or meanwhile used by another actor is skipped,
        // and the new actor keeps the one it has.
        if (named != facade_detail::namesByHub().end() && size_t(i) < named->second.size()) {
            const std::string& name = named->second[size_t(i)];
            if (!name.empty() && added->name() != name && !facade_detail::nameTaken(name))
                added->setName(name);
        }
        std::lock_guard<std::mutex> lk(mutex_);
        actors_.push_back(static_cast<DeviceActor*>(added));
    }
    setFrequencyOnEveryActor(hz);
    {
        // Set once the list is complete: onMotionData drops frames while solver_ is null.
        std::lock_guard<std::mutex> lk(mutex_);
        solver_ = &solver::ActorSolver::instance();
    }
    equipment_->setAsyncDelegate(this);
}

void EquipmentExtImpl::restartActors()
{
    // Frames are unsubscribed during the rebinding, because bindSensors rewrites the id ranges
    // that onMotionData routes by and does so without the lock.
    equipment_->setAsyncDelegate(nullptr);
    const int hz = equipment_->dataFrequency();
    for (DeviceActor* a : actors_)
        a->bindSensors();
    setFrequencyOnEveryActor(hz);
    equipment_->setAsyncDelegate(this);
}

void EquipmentExtImpl::removeActors()
{
    if (equipment_)
        equipment_->setAsyncDelegate(nullptr);
    std::vector<DeviceActor*> gone;
    {
        // Taking the lock waits for a frame being pushed, and the swap makes later ones return at
        // once. The manager is called after the lock is released, since forgetActor takes the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> lk(mutex_);
        gone.swap(actors_);
        solver_ = nullptr;
    }
    // Names are read before the manager removes the actors. With no actors the saved names stay,
    // so a second removal does not wipe them.
    if (!gone.empty() && equipment_) {
        std::vector<std::string>& names = facade_detail::namesByHub()[facade_detail::hubKey(equipment_)];
        names.clear();
        for (DeviceActor* a : gone)
            names.push_back(a ? a->name() : std::string());
    }
    solver::ActorsManager& list = solver::ActorsManager::instance();
    for (DeviceActor* a : gone)
        list.removeActor(a, true);
}

void EquipmentExtImpl::forgetActor(DeviceActor* actor)
{
    std::lock_guard<std::mutex> lk(mutex_);
    for (auto it = actors_.begin(); it != actors_.end(); ++it) {
        if (*it == actor) {
            actors_.erase(it);
            return;
        }
    }
}

void EquipmentExtImpl::onMotionData(const uint8_t* frame, int len)
{
    // Held through the push, so forgetActor and removeActors cannot finish while the solver is
    // still being given a frame for the actor.
    std::lock_guard<std::mutex> lk(mutex_);
    solver::ActorSolver* s = solver_;
    if (!s || actors_.empty() || !frame)
        return;
    motionFrames_.fetch_add(1, std::memory_order_relaxed);
    // A single actor takes every frame whatever its id; only the choice among several reads byte 3
    // and needs four bytes.
    if (actors_.size() == 1) {
        s->pushDataForAvatar(frame, len, actors_.front());
        return;
    }
    if (len < 4)
        return;
    const int id = frame[3];
    for (DeviceActor* a : actors_) {
        // The end is exclusive: first sensor 18 with count 17 takes ids 18 to 34, and 35 belongs
        // to the next block. A frame matching no actor is dropped, though already counted.
        if (id >= a->legacyFirstSensor() && id < a->legacyFirstSensor() + a->legacySensorCount()) {
            s->pushDataForAvatar(frame, len, a);
            return;
        }
    }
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
    // Results are cut off first, so none can start actors again during the removal. impl_ remains,
    // so init still refuses a second call.
    if (impl_->equipment_)
        impl_->equipment_->setDelegate(nullptr);
    impl_->removeActors();
}

uint64_t EquipmentExt::motionFrames() const
{
    return impl_ ? impl_->motionFrames_.load(std::memory_order_relaxed) : 0;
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

comm::Equipment::IAsyncDelegate* EquipmentExt::motionReceiver() const
{
    return impl_;
}

std::vector<DeviceActor*> EquipmentExt::actors() const
{
    return impl_ ? impl_->actors_ : std::vector<DeviceActor*>{};
}

EquipmentExt::IDelegate* EquipmentExt::delegate() const
{
    return impl_ ? impl_->delegate_ : nullptr;
}

void EquipmentExt::setDelegate(IDelegate* delegate)
{
    // Before init there is nowhere to store the delegate and the call is ignored.
    if (impl_)
        impl_->delegate_ = delegate;
}

} // namespace zucore
