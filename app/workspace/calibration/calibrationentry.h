#pragma once
// The program's two ways into calibration, over the process-wide services.
#include <QList>

class QWidget;
namespace zucore::solver {
class Actor;
}

// The device actors among the selected actors, or among all actors when none is selected.
QList<zucore::solver::Actor*> calibrationActors(const QList<zucore::solver::Actor*>& selected,
                                                const QList<zucore::solver::Actor*>& all);

// Runs the posture selection for one actor.
void calibrateOneActor(zucore::solver::Actor* actor, QWidget* parent);
// Runs it for calibrationActors() of the actor list; false (and nothing shown) when there
// is no device actor.
bool calibrateDeviceActors(QWidget* parent);
