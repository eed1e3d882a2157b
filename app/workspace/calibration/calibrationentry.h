#pragma once
// The calibration dialogs behind the application's calibration entry points.

namespace zucore::solver {
class YTParametersManager;
}

// Puts the dialogs' runner into the shell context; params saves the calibration data.
void installCalibrationRunner(zucore::solver::YTParametersManager* params);
// Takes it out again (shut-down).
void removeCalibrationRunner();
