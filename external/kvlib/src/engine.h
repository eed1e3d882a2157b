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
    kSlotBvh, kSlotCalc, kSlotAction, kSlotCom, kSlotCalib, kSlotProp, kSlotLoading,
    kSlotPlaying, kSlotContact, kSlotFactory, kSlotCount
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
using Batch = std::vector<std::function<void()>>;

// One delivery thread. `run` returns after the batch ran; inline on library threads.
class Deliverer {
public:
    ~Deliverer();
    void run(Batch&& b);
    void stop();

private:
    void loop();
    struct Job {
        Batch items;
        bool done = false;
    };
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Job*> q_;
    std::thread th_;
    bool started_ = false, stopping_ = false;
};

}  // namespace kvlib
