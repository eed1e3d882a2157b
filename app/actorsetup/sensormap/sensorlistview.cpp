/*
 * Sets each bone node to level 3 and hides it as it is added, then lets the base class register it
 * like other nodes.
 */
#include "app/actorsetup/sensormap/sensorlistview.h"

#include "app/actorsetup/sensormap/mapnodes.h"

SensorListView::SensorListView(QWidget* parent)
    : ModelView(parent)
{
}

SensorListView::~SensorListView() = default;

void SensorListView::onNodeAdded(QGraphicsItem* node)
{
    auto* base = dynamic_cast<NodeBase*>(node);
    if (base && base->isA(QStringLiteral("BoneNode"))) {
        static_cast<BoneNode*>(base)->setLevel(3);
        node->hide();
    }
    ModelView::onNodeAdded(node);
}
