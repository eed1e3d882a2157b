#pragma once
#include <QString>

// The program's debug log: debug and info messages, and Qt's known chatter of a normal
// start, go to a file instead of stderr; warnings and errors go to both. With the
// environment variable "VEXO_DEBUG_STDERR" set to 1 everything reaches stderr as well.
namespace DebugLog {

// The user's log file: "<user data folder>/Logs/debug.log".
QString defaultPath();

// Appends to the log at `path` (one past 4 MB moves to "debug.1.log" beside it) and routes
// the program's messages; false when the file cannot be written (messages then stay on
// stderr).
bool install(const QString& path);

// Stops routing and closes the file.
void uninstall();

}  // namespace DebugLog
