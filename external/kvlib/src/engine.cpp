// Callback registry and the delivery thread.
#include <cassert>

#include "external/kvlib/src/lib.h"

namespace kvlib {

thread_local int tl_locksHeld = 0;
thread_local int tl_inCallback = 0;
thread_local bool tl_libThread = false;
namespace {
thread_local int tl_inSlot[kSlotCount] = {};
}

void Registry::set(Slot s, void* fn, void* user) {
    std::unique_lock<std::mutex> lk(m_);
    e_[s].fn = fn;
    e_[s].user = user;
    const int own = tl_inSlot[s];
    cv_.wait(lk, [&] { return e_[s].active <= own; });
}

bool Registry::isSet(Slot s) {
    std::lock_guard<std::mutex> lk(m_);
    return e_[s].fn != nullptr;
}

bool Registry::enter(Slot s, void*& fn, void*& user) {
    {
        std::lock_guard<std::mutex> lk(m_);
        if (!e_[s].fn) return false;
        fn = e_[s].fn;
        user = e_[s].user;
        ++e_[s].active;
    }
    if (tl_locksHeld != 0) {
        lib().counters.lockViolations++;
        assert(!"library lock held on callback entry");
    }
    ++tl_inSlot[s];
    ++tl_inCallback;
    return true;
}

void Registry::leave(Slot s) {
    --tl_inCallback;
    --tl_inSlot[s];
    std::lock_guard<std::mutex> lk(m_);
    --e_[s].active;
    cv_.notify_all();
}

Deliverer::~Deliverer() { stop(); }

void Deliverer::run(Batch&& b) {
    if (b.empty()) return;
    if (tl_libThread || tl_inCallback > 0) {
        for (auto& f : b) f();
        return;
    }
    Job job;
    job.items = std::move(b);
    std::unique_lock<std::mutex> lk(m_);
    if (!started_ || stopping_) {
        if (th_.joinable()) {
            lk.unlock();
            th_.join();
            lk.lock();
        }
        stopping_ = false;
        started_ = true;
        th_ = std::thread([this] { loop(); });
    }
    q_.push_back(&job);
    cv_.notify_all();
    cv_.wait(lk, [&] { return job.done; });
}

void Deliverer::stop() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (!started_) return;
        stopping_ = true;
        started_ = false;
        cv_.notify_all();
        t = std::move(th_);
    }
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    else if (t.joinable()) t.detach();
}

void Deliverer::loop() {
    tl_libThread = true;
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        cv_.wait(lk, [&] { return stopping_ || !q_.empty(); });
        if (q_.empty()) {
            if (stopping_) return;
            continue;
        }
        Job* j = q_.front();
        q_.pop_front();
        lk.unlock();
        for (auto& f : j->items) f();
        lk.lock();
        j->done = true;
        cv_.notify_all();
    }
}

}  // namespace kvlib
