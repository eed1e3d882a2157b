/*
 * Attaches a sensor map to one actor and paints reception percentages on its bone nodes. Attaching
 * starts a timer, then names, enables and fills the nodes; a timer tick has the actor write its
 * ratios into a buffer and copies them to the nodes. fileActor_ selects the buffer and the key:
 * bone index for a file actor, sensor id for others. Bone ids on nodes count from 1, indices into
 * the actor and solver from 0.
 */
#include "app/actorsetup/ytmodelview.h"

#include "app/actorsetup/sensormap/bonenametranslate.h"
#include "app/actorsetup/sensormap/mapnodes.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"

#include <QTimerEvent>

#include <algorithm>

namespace {

constexpr int kRatioCount = 255;
constexpr int kLastBoneIndex = 166;
// Bones 160 to 164 take their sensor from joint-sensor map 1, not from the solver's bindings.
constexpr int kFirstPropBone = 160;
constexpr int kLastPropBone = 164;

}  // namespace

YtModelView::YtModelView(QWidget* parent)
    : ModelView(parent)
    , boneRatios_(new float[kRatioCount])
    , sensorRatios_(new float[kRatioCount])
{
    // new float[] leaves the elements unset, and a reset or refresh shows them on the nodes.
    std::fill(boneRatios_.get(), boneRatios_.get() + kRatioCount, 0.0f);
    std::fill(sensorRatios_.get(), sensorRatios_.get() + kRatioCount, 0.0f);
}

YtModelView::~YtModelView()
{
    stopTimer();
}

void YtModelView::setRefreshInterval(int ms)
{
    // At least 1 ms, because a Qt timer of interval 0 fires whenever the event loop is idle.
    interval_ = std::max(1, ms);
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = startTimer(interval_, Qt::CoarseTimer);
    }
}

void YtModelView::stopTimer()
{
    if (timerId_ != 0)
        killTimer(timerId_);
    timerId_ = 0;
}

void YtModelView::setActor(zucore::solver::Actor* pActor)
{
    // Any running timer is stopped before a new one starts, so switching actors leaves one timer.
    // On detaching, fileActor_ still describes the old actor when resetRatios runs, which makes it
    // clear the buffer that was in use. actor_ must be set before applyActor, which reads it.
    if (pActor) {
        stopTimer();
        timerId_ = startTimer(interval_, Qt::CoarseTimer);
        fileActor_ = pActor->kind() == Actor::FileKind;
    } else if (actor_) {
        stopTimer();
        resetRatios();
    }
    actor_ = pActor;
    applyActor();
}

void YtModelView::applyActor()
{
    const QList<BoneNode*> nodes = boneNodes();
    if (!actor_) {
        for (BoneNode* node : nodes) {
            node->setName(QString());
            node->setEnabled(false);
            node->updateToolTip();
        }
        return;
    }
    for (BoneNode* node : nodes) {
        updateNodeName(node);
        node->setEnabled(true);
        node->updateToolTip();
    }
    // Sensor ids come before the ratios, since a device actor's ratios are looked up by the id on
    // the node. The call is virtual: a subclass may bind the shown ids instead of reading them.
    if (actor_->kind() == Actor::DeviceKind)
        refreshSensorIds();
    refreshRatios();
}

void YtModelView::refreshSensorIds()
{
    if (!actor_)
        return;
    zucore::solver::ActorSolver& solver = zucore::solver::ActorSolver::instance();
    zucore::solver::JoinSensorMap* kovaMap = zucore::solver::CoreSolver::instance().joinSensorMap(1);
    if (kovaMap && kovaMap->jointMap().empty())
        kovaMap->updateJointMap();
    for (BoneNode* node : boneNodes()) {
        const int bone = node->boneId() - 1;
        if (bone < 0 || bone > kLastBoneIndex)
            continue;
        int id = 0;
        if (bone >= kFirstPropBone && bone <= kLastPropBone) {
            if (kovaMap) {
                const auto it = kovaMap->jointMap().find(bone);
                if (it != kovaMap->jointMap().end())
                    id = it->second;
            }
        } else {
            // Keeps the low byte, so the id lies in 0 to 255.
            id = solver.getSensorId(bone, actor_) & 0xFF;
        }
        node->setSensorId(id);
    }
}

void YtModelView::updateNodeName(BoneNode* node)
{
    if (!node || !actor_)
        return;
    const int bone = node->boneId() - 1;
    if (bone < 0 || bone > kLastBoneIndex) {
        node->setName(QString());
        return;
    }
    node->setName(translateBoneName(QString::fromLatin1(actor_->boneName(bone).c_str())));
}

void YtModelView::refreshRatios()
{
    if (!actor_)
        return;
    // The buffer filled here must be the one showRatios reads; both choose it by fileActor_.
    actor_->sensorStatus(fileActor_ ? boneRatios_.get() : sensorRatios_.get());
    showRatios();
}

void YtModelView::resetRatios()
{
    if (fileActor_)
        std::fill(boneRatios_.get(), boneRatios_.get() + kLastBoneIndex + 1, 0.0f);
    else
        std::fill(sensorRatios_.get(), sensorRatios_.get() + kRatioCount, 0.0f);
    showRatios();
}

void YtModelView::showRatios()
{
    for (BoneNode* node : boneNodes()) {
        if (fileActor_) {
            const int bone = node->boneId() - 1;
            if (bone < 0 || bone >= kRatioCount)
                continue;
            node->setRatio(boneRatios_[bone] * 100.0f);
        } else {
            const int sensor = node->sensorId();
            // Id 0 means no sensor and has no slot, so that node keeps its last ratio. Id 7 reads
            // slot 6, and 0.93 there shows as 93.
            if (sensor <= 0 || sensor > kRatioCount)
                continue;
            node->setRatio(sensorRatios_[sensor - 1] * 100.0f);
        }
    }
}

void YtModelView::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId_ && timerId_ != 0) {
        refreshRatios();
        return;
    }
    ModelView::timerEvent(event);
}
