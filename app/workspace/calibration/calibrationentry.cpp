#include "app/workspace/calibration/calibrationentry.h"

#include "app/workspace/calibration/calibrationdlg.h"
#include "app/workspace/calibration/systemcalibrationservices.h"
#include "zucore/solver/actorsmanager.h"

QList<zucore::solver::Actor*> calibrationActors(const QList<zucore::solver::Actor*>& selected,
                                                const QList<zucore::solver::Actor*>& all)
{
    QList<zucore::solver::Actor*> out;
    for (zucore::solver::Actor* a : selected.isEmpty() ? all : selected)
        if (a && a->kind() == zucore::solver::Actor::DeviceKind) out << a;
    return out;
}

void calibrateOneActor(zucore::solver::Actor* actor, QWidget* parent)
{
    if (!actor) return;
    SystemCalibrationServices services;
    CalibrationDlg dlg(services, parent);
    dlg.execForActor(actor);
}

bool calibrateDeviceActors(QWidget* parent)
{
    zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    QList<zucore::solver::Actor*> selected, all;
    for (int i = 0; i < list.selectedActorCount(); ++i) selected << list.selectedActorAt(i);
    for (int i = 0; i < list.actorCount(); ++i) all << list.actorAt(i);
    const QList<zucore::solver::Actor*> actors = calibrationActors(selected, all);
    if (actors.isEmpty()) return false;
    SystemCalibrationServices services;
    CalibrationDlg dlg(services, parent);
    dlg.execForActors(actors);
    return true;
}
