#pragma once
// Where an actor's parameter and calibration files live. Device actors' files are named by
// the feeding hub and the sensor combination; the hub name comes from the network, so it is
// mapped to a safe file name and the result must lie inside its folder.
#include <QString>

namespace zucore::solver {

class BaseActor;

// The combination word of a file name: 0 "leftarm" ... 4 "rightarm", "" for other modes.
QString combinationWord(int mode);

// "DevParams/<prefix>_param.xml" for a device actor, the open recording's ".xml" for a file
// actor; "" when there is none (no recording, no data folder, or a name that would leave
// the folder).
QString actorParameterFilePath(BaseActor* actor);

// "Calibration/<prefix>.xml"; "" when there is none.
QString actorCalibrationFilePath(BaseActor* actor);

}  // namespace zucore::solver
