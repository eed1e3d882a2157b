#pragma once
// The raw recording's start and stop for the capture form: the solver library writes the
// stream it is fed into a file of its own choosing until stopped.
#include <string>

namespace zucore::solver {

// Starts the library's raw-data export and answers the path of the file it writes (8-bit
// text, "" when the library started none). On "" and with `solverError`, the library's
// error text goes there (a generic text when the library gave none).
std::string startRawDataExport(std::string* solverError = nullptr);

// Stops the raw-data export; passed to the library even when none is running. The file is
// complete when this returns.
void stopRawDataExport();

}  // namespace zucore::solver
