#pragma once

// Registers the pose pictures (":/pic/resources/pic/...") and the cue sounds
// (":/sound/resources/sound/di1.wav", "di2.wav"). Safe to call any number of times.
void initCalibrationResources();
