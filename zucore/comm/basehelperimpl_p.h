#pragma once
// The part both device workers share: the IO thread, the protocol and the link.
#include <atomic>
#include <memory>
#include <mutex>

#include "zucore/comm/clock.h"
#include "zucore/comm/iodevice.h"
#include "zucore/comm/iothread.h"
#include "zucore/comm/protocol.h"

namespace zucore::comm::internal {

class BaseHelperImplPrivate : public IOThread::IDelegate {
public:
    explicit BaseHelperImplPrivate(const Clock* clock);
    ~BaseHelperImplPrivate() override;

    bool onStart() override { return openWorker(); }
    void onStop() override { closeWorker(); }
    // Waits for data, a queued task, a delayed task falling due or the stop (a link that
    // cannot be woken: 5 ms) and dispatches what came.
    void poll() override;
    void wake() override;

    // Longest idle wait of a link that can be woken, on the steady clock: data, a queued task
    // and the stop end it, so an idle link sleeps (the bound only limits what a lost
    // wake-up could cost).
    static constexpr int kIdleWaitMs = 60000;

    IOThread& thread() { return thread_; }
    const Clock& clock() const { return *clock_; }
    // Null until the link is open; may be read from any thread.
    Protocol* protocol() const { return protocol_.load(std::memory_order_acquire); }
    // True once the link could not be opened: no task will ever run.
    bool linkFailed() const { return linkFailed_.load(); }

protected:
    virtual IODevice* openDevice() = 0;
    virtual void releaseDevice(IODevice* device) = 0;
    virtual void closeWorker();
    virtual bool openWorker();
    // Called on the IO thread before every poll.
    virtual void beforePoll() {}

    void setProtocol(std::unique_ptr<Protocol> protocol);
    // The open failed: the IO loop ends without polling.
    void failOpen();

    const Clock* clock_;
    IOThread thread_;
    std::unique_ptr<Protocol> ownedProtocol_;
    std::atomic<Protocol*> protocol_{nullptr};
    IODevice* link_ = nullptr;
    std::atomic<bool> linkFailed_{false};

private:
    // The link other threads may wake: set by poll(), cleared before the link is released.
    std::mutex wakeMutex_;
    IODevice* wakeTarget_ = nullptr;
};

// Result code of a protocol exchange result: 0->0, 1..6 -> 5..10, anything else -1.
int mapProtocolResult(int result);

} // namespace zucore::comm::internal
