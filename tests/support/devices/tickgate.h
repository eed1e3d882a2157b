#pragma once
// Holds a simulated hub's motion at chosen ticks until the test lets it go on (the hub's
// motion callback calls onTick). Past `paceFrom` the hub sends at about the device's own
// rate, so peers see a live stream rather than virtual time's flood.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace devicekit {

class TickGate
{
public:
    explicit TickGate(std::set<uint64_t> stops, uint64_t paceFrom = UINT64_MAX)
        : stops_(std::move(stops))
        , paceFrom_(paceFrom)
    {}
    void onTick(uint64_t tick)
    {
        last_ = tick;
        if (tick >= paceFrom_)
            std::this_thread::sleep_for(std::chrono::microseconds(8333));
        if (!stops_.count(tick))
            return;
        std::unique_lock<std::mutex> lk(m_);
        held_ = tick;
        cv_.notify_all();
        cv_.wait(lk, [&] { return all_ || released_.count(tick) > 0; });
    }
    uint64_t lastTick() const { return last_.load(); }
    bool heldAt(uint64_t tick)
    {
        std::lock_guard<std::mutex> lk(m_);
        return held_ == tick;
    }
    void release(uint64_t tick)
    {
        std::lock_guard<std::mutex> lk(m_);
        released_.insert(tick);
        cv_.notify_all();
    }
    void releaseAll()
    {
        std::lock_guard<std::mutex> lk(m_);
        all_ = true;
        cv_.notify_all();
    }

private:
    const std::set<uint64_t> stops_;
    const uint64_t paceFrom_;
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t held_ = UINT64_MAX;
    std::set<uint64_t> released_;
    bool all_ = false;
    std::atomic<uint64_t> last_{0};
};

}  // namespace devicekit
