/*
 * Connects the shell's calibration entry point to the posture dialog. Installing stores the
 * parameters manager in one shared runner and publishes that runner in the shell context; each
 * request then builds its own services and dialog on the stack and blocks until the dialog is
 * done.
 */
#include "app/workspace/calibration/calibrationentry.h"

#include <QList>

#include "app/shell/calibrationrunner.h"
#include "app/shell/shellcontext.h"
#include "app/workspace/calibration/calibrationdlg.h"
#include "app/workspace/calibration/systemcalibrationservices.h"

namespace {

// Runs the posture selection over the program's services, one dialog per request.
class DialogCalibrationRunner : public CalibrationRunner
{
public:
    zucore::solver::YTParametersManager* params = nullptr;

    void calibrateActor(zucore::solver::Actor* actor, QWidget* parent) override
    {
        if (!actor) return;
        // Declared before the dialog so that it is destroyed after it: the dialog's destructor
        // still calls the services to unregister itself.
        SystemCalibrationServices services(params);
        CalibrationDlg dlg(services, parent);
        dlg.execForActor(actor);
    }
    void calibrateActors(const std::vector<zucore::solver::Actor*>& actors, QWidget* parent) override
    {
        if (actors.empty()) return;
        SystemCalibrationServices services(params);
        CalibrationDlg dlg(services, parent);
        dlg.execForActors(QList<zucore::solver::Actor*>(actors.begin(), actors.end()));
    }
};

// A function-local static lasts until program exit, so the pointer placed in the shell context
// can't dangle while the program runs.
DialogCalibrationRunner& runner()
{
    static DialogCalibrationRunner r;
    return r;
}

}  // namespace

void installCalibrationRunner(zucore::solver::YTParametersManager* params)
{
    runner().params = params;
    shellContext().calibration = &runner();
}

void removeCalibrationRunner()
{
    // Clears the entry only if it is still this runner, leaving one installed by someone else in
    // place.
    if (shellContext().calibration == &runner()) shellContext().calibration = nullptr;
    runner().params = nullptr;
}
