/*
 * Places sensor ids on bone nodes, lets the user swap them by dragging, and pushes the placement
 * into ActorSolver. Nodes start from joint-sensor map 0 as they are added, and from then on the id
 * on the node decides what is bound. A refresh or a drop first takes bones' old sensors away, then
 * binds the ids the device lists as connected, and ends by recomputing the combination mode.
 * Without a device actor, neither a refresh nor a drop changes a binding.
 */
#include "app/actorsetup/singlelegacymodelview.h"

#include "app/actorsetup/sensormap/mapnodes.h"
#include "zucore/comm/equipment.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <QDropEvent>

#include <vector>

namespace {

constexpr int kSpareOneSensor = 18;
constexpr int kSpareTwoSensor = 19;

// Fills the joint map on first use, while it is still empty. The result can be null, so callers
// test it before looking anything up.
zucore::solver::JoinSensorMap* legacyMap()
{
    zucore::solver::JoinSensorMap* map = zucore::solver::CoreSolver::instance().joinSensorMap(0);
    if (map && map->jointMap().empty())
        map->updateJointMap();
    return map;
}

// Gives null as soon as one link is absent: no actor, an actor of another kind, a failed cast, or
// a device actor without its equipment.
zucore::comm::Equipment* deviceOf(zucore::solver::Actor* actor)
{
    if (!actor || actor->kind() != zucore::solver::Actor::DeviceKind)
        return nullptr;
    auto* device = dynamic_cast<zucore::DeviceActor*>(actor);
    zucore::EquipmentExt* facade = device ? device->equipmentExt() : nullptr;
    return facade ? facade->equipment() : nullptr;
}

}  // namespace

SingleLegacyModelView::SingleLegacyModelView(QWidget* parent)
    : YtModelView(parent)
{
    setAcceptDrops(true);
}

void SingleLegacyModelView::onNodeAdded(QGraphicsItem* item)
{
    if (auto* node = dynamic_cast<BoneNode*>(item)) {
        // Node bone ids count from 1 and the map's joints from 0, so node 5 takes the sensor of
        // joint 4. Ids -1 and -2 are the spare slots with sensors 18 and 19; a bone that is not in
        // the map gets 0.
        const int boneId = node->boneId();
        int sensor = 0;
        if (boneId > 0) {
            if (zucore::solver::JoinSensorMap* map = legacyMap()) {
                const auto it = map->jointMap().find(boneId - 1);
                if (it != map->jointMap().end())
                    sensor = it->second;
            }
        } else if (boneId == -1) {
            sensor = kSpareOneSensor;
        } else if (boneId == -2) {
            sensor = kSpareTwoSensor;
        }
        node->setSensorId(sensor);
    }
    // The base class runs last, when the node already carries its sensor id.
    ModelView::onNodeAdded(item);
}

void SingleLegacyModelView::refreshSensorIds()
{
    // The direction is the reverse of the base class, which copies the solver's ids into the
    // nodes; here the nodes' ids go to the solver.
    bindShownSensors();
}

void SingleLegacyModelView::updateNodeName(BoneNode* node)
{
    // Spare slots have no bone to name. They are cleared here even without an actor, a case in
    // which the base class returns before touching the name.
    if (node && node->boneId() <= 0) {
        node->setName(QString());
        return;
    }
    YtModelView::updateNodeName(node);
}

bool SingleLegacyModelView::hasDevice() const
{
    return deviceOf(actor_) != nullptr;
}

std::set<int> SingleLegacyModelView::connectedSensors() const
{
    std::set<int> ids;
    if (zucore::comm::Equipment* device = deviceOf(actor_))
        for (uint8_t id : device->sensorIds())
            if (id != 0)
                ids.insert(id);
    return ids;
}

void SingleLegacyModelView::bindShownSensors()
{
    // A file actor, or an actor whose device is gone, has nobody to ask what is connected.
    if (!hasDevice())
        return;
    zucore::solver::ActorSolver& solver = zucore::solver::ActorSolver::instance();
    const std::set<int> connected = connectedSensors();
    for (BoneNode* node : boneNodes()) {
        const int bone = node->boneId() - 1;
        if (bone < 0)
            continue;
        // The old sensor goes even if the shown one is not connected, so such a bone ends up with
        // none.
        if (solver.getSensorId(bone, actor_) != 0)
            solver.removeSensor(bone, actor_);
        if (connected.count(node->sensorId()))
            solver.bindSensor(bone, static_cast<uint8_t>(node->sensorId()), actor_);
    }
    updateCombinationMode();
}

void SingleLegacyModelView::updateCombinationMode()
{
    if (!actor_)
        return;
    zucore::solver::ActorSolver& solver = zucore::solver::ActorSolver::instance();
    // Joints are gathered by walking the legacy map, so a bound bone outside that map has no
    // influence on the mode.
    std::vector<int> joints;
    if (zucore::solver::JoinSensorMap* map = legacyMap())
        for (const auto& entry : map->jointMap())
            if (solver.getSensorId(entry.first, actor_) != 0)
                joints.push_back(entry.first);
    solver.setSensorCombinationMode(zucore::solver::CoreSolver::combinationModeOf(joints), actor_);
}

void SingleLegacyModelView::dropEvent(QDropEvent* event)
{
    ZUApplication* app = ZUApplication::instance();
    if (app && app->recordState() == 1) {
        event->ignore();
        if (ZUUIManager* ui = app->uiManager())
            ui->messageBox(tr("Recoding, please don't move node!"), 0, nullptr);
        return;
    }
    BoneNode* target = dropTarget(event);
    BoneNode* source = dropSource(event);
    if (!target || !source || !hasDevice()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Both nodes are read before either is written, or the swap would lose one id. With target
    // bone 5 on sensor 3 and source slot -1 on 18, the target then shows 18 and the slot 3; bone
    // index 4 is bound to 18 if connected, and the slot binds nothing.
    const int a = target->boneId();
    const int b = target->sensorId();
    const int c = source->boneId();
    const int d = source->sensorId();
    target->setSensorId(d);
    source->setSensorId(b);

    zucore::solver::ActorSolver& solver = zucore::solver::ActorSolver::instance();
    const std::set<int> connected = connectedSensors();
    // Both bones are released before either is bound, so neither sensor is still held by its old
    // bone when it moves to the new one. A spare slot gives a negative index and is skipped.
    for (int bone : {a - 1, c - 1})
        if (bone >= 0 && solver.getSensorId(bone, actor_) != 0)
            solver.removeSensor(bone, actor_);
    if (a > 0 && connected.count(d))
        solver.bindSensor(a - 1, static_cast<uint8_t>(d), actor_);
    if (c > 0 && connected.count(b))
        solver.bindSensor(c - 1, static_cast<uint8_t>(b), actor_);
    updateCombinationMode();
}
