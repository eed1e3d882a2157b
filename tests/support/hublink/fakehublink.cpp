/*
 * Feeds a simulated hub's output to a reader through one receive buffer with a read cursor.
 * Reading, waiting and injecting all fetch first what the hub has due at the shared clock's time,
 * while writes go straight to the hub stamped with that time.
 */
#include "tests/support/hublink/fakehublink.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace testlink {

void FakeHubLink::pull()
{
    if (pos_ == rx_.size()) {
        rx_.clear();
        pos_ = 0;
    }
    hub_.takeDue(clock_.nowMs(), rx_);
}

void FakeHubLink::inject(const std::vector<uint8_t>& bytes)
{
    pull();
    rx_.insert(rx_.end(), bytes.begin(), bytes.end());
}

int64_t FakeHubLink::bytesAvailable()
{
    pull();
    return int64_t(rx_.size() - pos_);
}

bool FakeHubLink::write(const uint8_t* data, int64_t len)
{
    if (hub_.disconnected())
        return false;
    ++writes_;
    hub_.receive(data, size_t(len), clock_.nowMs());
    return true;
}

bool FakeHubLink::waitForReadyRead(int msecs)
{
    error_ = false;
    const int64_t deadline = clock_.nowMs() + std::max(0, msecs);
    for (;;) {
        pull();
        if (rx_.size() > pos_)
            return true;
        if (hub_.disconnected()) {
            error_ = true;
            return false;
        }
        const int64_t next = hub_.nextEventMs();
        if (next == INT64_MAX || next > deadline) {
            clock_.advanceTo(deadline);
            return false;
        }
        clock_.advanceTo(std::max(next, clock_.nowMs()));
        pull();
        if (rx_.size() > pos_)
            return true;
        if (clock_.nowMs() >= deadline)
            return false;
        // The event brought no bytes, so the clock steps past it before the next look. With the
        // clock at 1000000 and a wait of 50, a silent event at 1000020 leaves it at 1000021, still
        // short of the deadline 1000050.
        clock_.advanceBy(1);
    }
}

int64_t FakeHubLink::read(uint8_t* buf, int64_t maxLen)
{
    pull();
    const size_t n = std::min(size_t(std::max<int64_t>(0, maxLen)), rx_.size() - pos_);
    if (n)
        std::memcpy(buf, rx_.data() + pos_, n);
    pos_ += n;
    return int64_t(n);
}

} // namespace testlink
