#pragma once
// The calibration-data XML file: root "CalibrationData" version "1.0", avatar index and
// name, twelve body dimensions, face and left directions and three lists of 167 vectors.
#include <QByteArray>

#include "zucore/solver/actorrecords.h"

namespace zucore::solver {

// Reads a calibration file into `out`, which starts zeroed. True only for a complete file:
// well-formed, all twelve dimensions, both directions and 167 entries in each list (numbers
// that do not parse count as missing). Entries past 167 are ignored; the name is cut at 63
// bytes. `out` holds what was read in any case.
bool readCalibrationFile(const QByteArray& xml, CalibrationData& out);

// The file text of a record (UTF-8 with an XML declaration, indented; numbers with six
// significant digits).
QByteArray writeCalibrationFile(const CalibrationData& record);

}  // namespace zucore::solver
