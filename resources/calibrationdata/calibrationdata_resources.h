#pragma once

// Registers the built-in calibration defaults under
// ":/calibrationdata/resources/calibrationdata/". Safe to call any number of times.
void initCalibrationDataResources();
