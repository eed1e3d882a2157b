#pragma once

namespace platform {

// Makes a write past the process's file-size limit (RLIMIT_FSIZE, "ulimit -f") fail with
// EFBIG ("File too large") instead of ending the process with SIGXFSZ, so the program tells
// it and keeps what it wrote as it does for a full disk. Every program that writes files
// calls this first thing in main, before any thread starts.
void ignoreFileSizeSignal();

}  // namespace platform
