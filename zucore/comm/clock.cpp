#include "zucore/comm/clock.h"

#include <chrono>

namespace zucore::comm::internal {

Clock::~Clock() = default;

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
    static const SteadyClock clock;
    return clock;
}

} // namespace zucore::comm::internal
