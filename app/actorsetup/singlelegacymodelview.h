#pragma once
// The sensor view of the one actor of a legacy device: every bone node shows the sensor id
// the user placed on it, two spare slots hold unbound sensors, and dragging a node onto
// another swaps their sensors in the view and in the solver.
#include "app/actorsetup/ytmodelview.h"

#include <set>

class SingleLegacyModelView : public YtModelView
{
    Q_OBJECT
public:
    explicit SingleLegacyModelView(QWidget* parent = nullptr);

    // Gives a loading node its default sensor from the legacy joint-sensor map.
    void onNodeAdded(QGraphicsItem* node) override;
    void refreshSensorIds() override;
    void updateNodeName(BoneNode* node) override;

    // Binds the shown placement in the solver: every bone's sensor is removed, then the
    // sensor its node shows is bound when the device reports it connected.
    void bindShownSensors();
    // Sets the actor's combination mode from the bones that carry a sensor.
    void updateCombinationMode();

protected:
    void dropEvent(QDropEvent* event) override;

private:
    // Whether the attached actor is fed by a device that can be asked.
    bool hasDevice() const;
    // The ids the device reports as connected (0 left out, each id once).
    std::set<int> connectedSensors() const;
};
