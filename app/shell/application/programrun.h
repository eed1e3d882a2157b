#pragma once
// The program's life over an application object that exists: start-up, the event loop
// (skipped when the window was closed during start-up) and the ordered shut-down.
class VexoApplication;

// Returns the event loop's exit code, 0 when it was skipped, -1 on a failed start.
int runProgram(VexoApplication& app);
