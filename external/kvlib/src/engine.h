#pragma once
// KVLib's inner state: the library object, avatars, callback registry and delivery.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "external/bvhtypes/bvh_records.h"
#include "external/kvlib/include/kvlib.h"
#include "external/kvlib/include/kvlib_test.h"
#include "external/kvlib/include/motreel_factory.h"
#include "external/kvlib/src/kvmath.h"
#include "external/kvlib/src/wire.h"

namespace kvlib {

using Factory = zucore::solver::motreel::IMotreelFactory;

// ---- locks -------------------------------------------------------------------------
// Every library lock counts itself per thread, so callback entry can assert that none
// is held.
extern thread_local int tl_locksHeld;
extern thread_local int tl_inCallback;
extern thread_local bool tl_libThread;

class CountedLock {
public:
    explicit CountedLock(std::mutex& m) : lk_(m) { ++tl_locksHeld; }
    ~CountedLock() {
        if (lk_.owns_lock()) --tl_locksHeld;
    }
    void unlock() {
        lk_.unlock();
        --tl_locksHeld;
    }
    void lock() {
        lk_.lock();
        ++tl_locksHeld;
    }
    std::unique_lock<std::mutex>& raw() { return lk_; }

private:
    std::unique_lock<std::mutex> lk_;
};

// ---- callbacks ---------------------------------------------------------------------
enum Slot {
    kSlotBvh,
    kSlotCalc,
    kSlotAction,
    kSlotCom,
    kSlotCalib,
    kSlotProp,
    kSlotLoading,
    kSlotPlaying,
    kSlotContact,
    kSlotFactory,
    kSlotRawFault,
    kSlotCount
};

class Registry {
public:
    // Sets a slot; returns once no other thread runs the previous callback.
    void set(Slot s, void* fn, void* user);
    // Runs `call(fn, user)` when the slot is set. No library lock may be held.
    template <class F>
    void invoke(Slot s, F&& call) {
        void* fn;
        void* user;
        if (!enter(s, fn, user)) return;
        call(fn, user);
        leave(s);
    }
    bool isSet(Slot s);

private:
    bool enter(Slot s, void*& fn, void*& user);
    void leave(Slot s);
    std::mutex m_;
    std::condition_variable cv_;
    struct Entry {
        void* fn = nullptr;
        void* user = nullptr;
        int active = 0;
    } e_[kSlotCount];
};

// ---- delivery ----------------------------------------------------------------------
// Callbacks of one call, run in order. Clearing keeps the storage, so a batch reused by
// one thread builds its frames without heap allocation in steady state.
class Batch {
public:
    Batch() = default;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    template <class F>
    void push_back(F&& f) {
        items_.emplace_back(std::forward<F>(f));
    }
    bool empty() const { return items_.empty(); }
    void clear();
    void runAll();
    // A byte buffer of `n` bytes that lives until clear().
    uint8_t* bytes(size_t n);
    // A float buffer that lives until clear(); the caller fills it.
    std::vector<float>& floats();

private:
    std::vector<std::function<void()>> items_;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> bytes_;
    std::vector<std::unique_ptr<std::vector<float>>> floats_;
    size_t bytesUsed_ = 0, floatsUsed_ = 0;
};

// A batch of this thread's own, free for the current call; nested calls on the same
// thread get another one.
class LocalBatch {
public:
    LocalBatch();
    ~LocalBatch();
    LocalBatch(const LocalBatch&) = delete;
    LocalBatch& operator=(const LocalBatch&) = delete;
    Batch& operator*() { return *b_; }
    Batch* operator->() { return b_; }

private:
    Batch* b_;
};

// One delivery thread. `run` returns after the batch ran; inline on library threads.
// Both sides sleep while they wait (the caller for its batch, the delivery thread for the
// next one), so a waiting thread costs no CPU, on a busy machine as on an idle one.
class Deliverer {
public:
    ~Deliverer();
    void run(Batch& b);
    void run(Batch&& b) { run(b); }
    void stop();

private:
    void loop();
    struct Job {
        Batch* items = nullptr;
        bool done = false;  // under m_
    };
    std::mutex m_;
    std::condition_variable workCv_, doneCv_;
    std::vector<Job*> q_;  // few at a time
    bool idle_ = false;  // the delivery thread waits on workCv_
    int deliverCpu_ = -1;  // the CPU the delivery thread is bound to; -1: any
    std::thread th_;
    bool started_ = false, stopping_ = false;
};

}  // namespace kvlib
