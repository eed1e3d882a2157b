#pragma once
// The body map of one actor on the steady-pose result page: every bone node drawn in the
// template's level-1 colour, showing only the bones whose sensors failed the check.
#include <QList>

#include "app/actorsetup/sensormap/modelview.h"

class CalibrationServices;
namespace zucore::solver {
class Actor;
}

class GPoseModelView : public ModelView
{
    Q_OBJECT
public:
    explicit GPoseModelView(QWidget* parent = nullptr);

    void onNodeAdded(QGraphicsItem* node) override;
    // Shows the nodes of the bones that carry a sensor (with its id), hides the others.
    void showBoundSensors(CalibrationServices& services, zucore::solver::Actor* actor);
    // Hides every visible node whose sensor is not in the list.
    void keepFailedSensors(const QList<int>& sensorIds);
    // Whether any bone node is still visible.
    bool hasVisibleNodes();

    bool resultReceived = false;
};
