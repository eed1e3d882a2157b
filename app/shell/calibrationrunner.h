#pragma once
// The seam between the application's calibration entry points and the calibration
// dialogs: the dialogs' library puts a runner into the shell context; without one the
// entry points stop after their checks.
#include <vector>

class QWidget;
namespace zucore::solver {
class Actor;
}

class CalibrationRunner
{
public:
    virtual ~CalibrationRunner() = default;
    // Runs the calibration modally over `parent` for one actor.
    virtual void calibrateActor(zucore::solver::Actor* actor, QWidget* parent) = 0;
    // Runs it for several device actors, in the order given (never empty).
    virtual void calibrateActors(const std::vector<zucore::solver::Actor*>& actors, QWidget* parent) = 0;
};
