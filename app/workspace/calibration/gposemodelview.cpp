/*
 * Filters the body map in two steps: showBoundSensors sets ids and visibility from the actor's
 * sensors, then keepFailedSensors hides what is not in the given list. hasVisibleNodes tells
 * whether anything is left to show.
 */
#include "app/workspace/calibration/gposemodelview.h"

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/workspace/calibration/calibrationservices.h"

GPoseModelView::GPoseModelView(QWidget* parent) : ModelView(parent) {}

// The level is set before the base class handles the node. Items that are not bone nodes pass
// through unchanged.
void GPoseModelView::onNodeAdded(QGraphicsItem* node)
{
    auto* base = dynamic_cast<NodeBase*>(node);
    if (base && base->isA(QStringLiteral("BoneNode")))
        static_cast<BoneNode*>(base)->setLevel(1);
    ModelView::onNodeAdded(node);
}

void GPoseModelView::showBoundSensors(CalibrationServices& services, zucore::solver::Actor* actor)
{
    for (BoneNode* n : boneNodes()) {
        // Node ids are one above the solver's bone numbers, so node 1 asks for bone 0. Without an
        // actor the id is 0 and every node gets hidden.
        const int id = actor ? (services.sensorIdOf(n->boneId() - 1, actor) & 0xff) : 0;
        if (id != 0) {
            n->setSensorId(id);
            n->setVisible(true);
        } else {
            n->setVisible(false);
        }
    }
}

// Only narrows the view: a hidden node never comes back here, even if its id is listed. An empty
// list hides all bone nodes.
void GPoseModelView::keepFailedSensors(const QList<int>& sensorIds)
{
    for (BoneNode* n : boneNodes())
        if (n->isVisible() && !sensorIds.contains(n->sensorId())) n->setVisible(false);
}

bool GPoseModelView::hasVisibleNodes()
{
    for (BoneNode* n : boneNodes())
        if (n->isVisible()) return true;
    return false;
}
