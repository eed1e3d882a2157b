#pragma once
#include <QString>

// Start-up and shut-down trace for tests: active only when the environment variable
// "VEXO_TRACE_FILE" names a file; each call then appends one line
// "<milliseconds since the epoch> <process id> <text>".
namespace TraceLog {

bool isActive();
void write(const QString& text);

}  // namespace TraceLog
