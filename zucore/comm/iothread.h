#pragma once
// One thread per open device link: queued tasks and a poll of the link, no Qt event loop.
// The thread is a QThread, so that the Qt objects of a link made on it (a serial port and
// its socket notifiers) belong to a thread Qt knows, with an event dispatcher of its own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zucore/comm/clock.h"

class QThread;

namespace zucore::comm::internal {

class TaskQueue {
public:
    class Task {
    public:
        Task(std::function<void()> fn, int32_t runAtStop);
        virtual ~Task();
        virtual bool isReady() const;
        // Milliseconds until isReady() turns true (0: ready now).
        virtual int64_t msUntilReady() const;

        int32_t runAtStop = 0;
        std::function<void()> function;
    };

    // clock: the time line of delayed tasks (the steady clock when null).
    explicit TaskQueue(const Clock* clock = nullptr);
    ~TaskQueue();
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;

    void push(std::function<void()> fn, int32_t runAtStop);
    void pushDelayed(std::function<void()> fn, int32_t msecs);
    // Removes the first ready task and hands its function out; false when none is ready.
    bool takeReady(std::function<void()>& out);
    // Removes every run-at-stop task, appending their functions in queue order.
    void takeRunAtStop(std::list<std::function<void()>>& out);
    size_t size() const;
    // Milliseconds until the first task is ready, at most cap (cap when the queue is empty).
    int64_t msUntilReady(int64_t cap) const;

private:
    const Clock* clock_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Task>> tasks_;
};

// A task that becomes ready once its delay has passed since it was queued.
class DelayTask : public TaskQueue::Task {
public:
    DelayTask(std::function<void()> fn, int32_t msecs, const Clock& clock);
    bool isReady() const override;
    int64_t msUntilReady() const override;

    int32_t delayMs;
    int64_t createdMs;

private:
    const Clock& clock_;
};

class IOThread {
public:
    class IDelegate {
    public:
        virtual ~IDelegate();
        // Once on the IO thread before the loop; a delegate that cannot start requests the stop.
        virtual bool onStart() = 0;
        // Once on the IO thread after the loop and the run-at-stop tasks.
        virtual void onStop() = 0;
        // Once per loop pass; the only wait of the loop belongs here.
        virtual void poll() = 0;
        // From any thread: a task was queued or the stop requested; a wait in poll() may end.
        virtual void wake() {}
    };

    explicit IOThread(const Clock* clock = nullptr);
    // Stops and joins a thread still running (never from the IO thread itself).
    ~IOThread();
    IOThread(const IOThread&) = delete;
    IOThread& operator=(const IOThread&) = delete;

    IDelegate* setDelegate(IDelegate* delegate);
    void start();
    void addTask(std::function<void()> fn, int32_t runAtStop = 0);
    void addDelayTask(std::function<void()> fn, int32_t msecs);
    void requestStop();
    bool isStopRequested() const;
    bool joinable() const;
    bool join();
    // True when called on this object's thread.
    bool isCurrentThread() const;
    // Milliseconds the loop may wait before a queued task is due, at most cap.
    int64_t msUntilTaskDue(int64_t cap) const { return queue_.msUntilReady(cap); }

private:
    void run();
    void runPendingTasks();

    IDelegate* delegate_ = nullptr;
    TaskQueue queue_;
    QThread* thread_ = nullptr;
    bool joined_ = false;
    // The running thread's id, set first thing on it.
    std::atomic<std::thread::id> threadId_{};
    bool stop_ = false;
    mutable std::mutex stopMutex_;
};

// "[" + milliseconds since the process started + "]".
std::string elapsedLogPrefix();
// The same text for a given number of milliseconds.
std::string elapsedLogPrefix(int64_t msecs);

} // namespace zucore::comm::internal
