#pragma once
// Numbers the requests of one kind as they are asked for, and gives up every one asked so far
// when the user cancels: a request still queued is then never sent and the one under way
// ends. Asked and cancelled on the caller's thread, read on the IO thread.
#include <atomic>
#include <cstdint>

namespace zucore::comm::internal {

class RequestTickets
{
public:
    // The next request's number (from 1).
    uint64_t take() { return asked_.fetch_add(1) + 1; }
    // Every request numbered so far is given up; later ones are not.
    void cancelAll()
    {
        const uint64_t upTo = asked_.load();
        uint64_t was = cancelledUpTo_.load();
        while (was < upTo && !cancelledUpTo_.compare_exchange_weak(was, upTo)) {}
    }
    bool cancelled(uint64_t ticket) const { return ticket != 0 && cancelledUpTo_.load() >= ticket; }

private:
    std::atomic<uint64_t> asked_{0};
    std::atomic<uint64_t> cancelledUpTo_{0};
};

}  // namespace zucore::comm::internal
