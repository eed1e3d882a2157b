#pragma once
// The raw recording's start and stop for the capture form: the solver library writes the
// stream it is fed into a file of its own choosing until stopped.
#include <functional>
#include <string>

namespace zucore::solver {

// Starts the library's raw-data export and answers the path of the file it writes (8-bit
// text, "" when the library started none). On "" and with `solverError`, the library's
// error text goes there (a generic text when the library gave none).
std::string startRawDataExport(std::string* solverError = nullptr);

// Stops the raw-data export; passed to the library even when none is running. The file is
// complete when this returns.
void stopRawDataExport();

// What became of the take's file when a write of it failed: the take ended there.
struct RawExportFault {
    int error = 0;  // the system's error number
    std::string reason;  // the system's text for it ("No space left on device")
    bool closed = false;  // what was written before was closed so that it opens as a take
    int frames = 0;  // frames kept
    int frequency = 0;  // frames a second
    long long bytes = 0;  // bytes kept
};

// The fault of the take being recorded, else of the last one stopped; false when every
// write succeeded.
bool rawExportFault(RawExportFault* fault);

// `onFailure` runs once, on the library's writer thread, when a write of the running take
// fails (nothing more is written then); it must not stop the export itself. An empty
// function removes it, and returns once no call of the one before runs.
void setRawExportFailureHandler(std::function<void()> onFailure);

}  // namespace zucore::solver
