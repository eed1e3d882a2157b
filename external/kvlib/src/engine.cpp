// Callback registry and the delivery thread.
#include <pthread.h>
#include <sched.h>

#include <cassert>

#include "external/kvlib/src/lib.h"

namespace kvlib {

thread_local int tl_locksHeld = 0;
thread_local int tl_inCallback = 0;
thread_local bool tl_libThread = false;
namespace {
thread_local int tl_inSlot[kSlotCount] = {};
}  // namespace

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

void Batch::clear() {
    items_.clear();
    bytesUsed_ = floatsUsed_ = 0;
}

void Batch::runAll() {
    // callbacks may append nothing here: a nested call uses its own batch
    for (auto& f : items_) f();
}

uint8_t* Batch::bytes(size_t n) {
    if (bytesUsed_ == bytes_.size()) bytes_.push_back(std::make_unique<std::vector<uint8_t>>());
    std::vector<uint8_t>& v = *bytes_[bytesUsed_++];
    v.resize(n);
    return v.data();
}

std::vector<float>& Batch::floats() {
    if (floatsUsed_ == floats_.size()) floats_.push_back(std::make_unique<std::vector<float>>());
    std::vector<float>& v = *floats_[floatsUsed_++];
    v.clear();
    return v;
}

namespace {
struct BatchStack {
    std::vector<std::unique_ptr<Batch>> all;
    size_t depth = 0;
};
thread_local BatchStack tl_batches;
}  // namespace

LocalBatch::LocalBatch() {
    BatchStack& st = tl_batches;
    if (st.depth == st.all.size()) st.all.push_back(std::make_unique<Batch>());
    b_ = st.all[st.depth++].get();
}

LocalBatch::~LocalBatch() {
    b_->clear();
    --tl_batches.depth;
}

Deliverer::~Deliverer() { stop(); }

void Deliverer::run(Batch& b) {
    if (b.empty()) return;
    if (tl_libThread || tl_inCallback > 0) {
        b.runAll();
        return;
    }
    Job job;
    job.items = &b;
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
        deliverCpu_ = -1;
    }
    q_.push_back(&job);
    // The delivery thread runs where its caller runs: the caller sleeps as soon as it has
    // handed the batch over, so the hand-over is a switch on one CPU, not a wake-up of another.
    const int cpu = sched_getcpu();
    if (cpu >= 0 && cpu != deliverCpu_) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        // a CPU the thread may not use leaves it where it was, without asking again
        pthread_setaffinity_np(th_.native_handle(), sizeof one, &one);
        deliverCpu_ = cpu;
    }
    if (idle_) {
        lk.unlock();
        workCv_.notify_one();
        lk.lock();
    }
    // Asleep until the delivery thread has run the batch: no CPU goes to looking for it.
    doneCv_.wait(lk, [&] { return job.done; });
}

void Deliverer::stop() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lk(m_);
        if (!started_) return;
        stopping_ = true;
        started_ = false;
        t = std::move(th_);
    }
    workCv_.notify_all();
    if (t.joinable() && t.get_id() != std::this_thread::get_id()) t.join();
    else if (t.joinable()) t.detach();
}

void Deliverer::loop() {
    tl_libThread = true;
    std::unique_lock<std::mutex> lk(m_);
    for (;;) {
        if (q_.empty() && !stopping_) {
            idle_ = true;
            workCv_.wait(lk, [&] { return stopping_ || !q_.empty(); });
            idle_ = false;
        }
        if (q_.empty()) {
            if (stopping_) return;
            continue;
        }
        Job* j = q_.front();
        q_.erase(q_.begin());
        lk.unlock();
        j->items->runAll();
        lk.lock();
        // the job belongs to the caller: it may be gone as soon as the lock is free
        j->done = true;
        lk.unlock();
        doneCv_.notify_all();
        lk.lock();
    }
}

}  // namespace kvlib
