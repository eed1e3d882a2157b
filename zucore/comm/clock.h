#pragma once
// Monotonic millisecond clock shared by delayed tasks, protocol waits and test links.
#include <cstdint>

namespace zucore::comm::internal {

class Clock {
public:
    virtual ~Clock();
    // Milliseconds on a monotonic time line; only differences matter.
    virtual int64_t nowMs() const = 0;
    // Blocks the calling thread for msecs on this time line (a real sleep by default;
    // a virtual clock moves its time on instead).
    virtual void sleepMs(int64_t msecs) const;
};

// The process-wide steady clock used when no clock is given.
const Clock& steadyClock();

} // namespace zucore::comm::internal
