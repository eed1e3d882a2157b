/*
 * Supplies the real sleep that clocks inherit by default and the one shared clock built on
 * std::chrono::steady_clock.
 */
#include "zucore/comm/clock.h"

#include <chrono>
#include <thread>

namespace zucore::comm::internal {

Clock::~Clock() = default;

void Clock::sleepMs(int64_t msecs) const
{
    // Zero and negative waits return at once.
    if (msecs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(msecs));
}

namespace {
class SteadyClock final : public Clock {
public:
    int64_t nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};
} // namespace

const Clock& steadyClock()
{
    // Built once, on first use; BaseHelperImplPrivate::poll() compares addresses with it.
    static const SteadyClock clock;
    return clock;
}

} // namespace zucore::comm::internal
