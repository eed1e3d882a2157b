/*
 * Checks TaskQueue's due times, order and cleanup, and the life of IOThread from onStart through
 * task passes and polls to onStop. Queue tests move a hand-set clock and take tasks on the test's
 * own thread. Thread tests install a delegate that logs each step into one list under a mutex, so
 * a single vector comparison proves both what ran and in which order. Hooks and tasks request the
 * stop from inside the loop, which fixes the point where it ends without relying on sleeps.
 * Delegates must outlive the running thread, so tests join, or destroy the thread first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "zucore/comm/iothread.h"

using namespace zucore::comm::internal;

namespace {

// Time moves only when a test adds to now, so due times are exact. The field is atomic because the
// IO thread can read and advance it while the test thread holds the same clock.
class ManualClock : public Clock {
public:
    int64_t nowMs() const override { return now.load(); }
    std::atomic<int64_t> now{1000};
};

// Records what the IO thread did, in order.
class Recorder : public IOThread::IDelegate {
public:
    bool onStart() override
    {
        // Logged before the hook runs, so "start" stays the first entry even when the hook
        // requests a stop.
        log("start");
        if (startHook)
            startHook();
        return true;
    }
    void onStop() override
    {
        // Runs before "stop" is logged, so a task queued by the hook that still ran after onStop
        // would show up behind "stop".
        if (stopHook)
            stopHook();
        log("stop");
    }
    void poll() override
    {
        // Counted before the hook: a task that reads 0 ran ahead of the first poll.
        ++polls;
        if (pollHook)
            pollHook();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void log(const std::string& s)
    {
        std::lock_guard<std::mutex> lock(m);
        events.push_back(s);
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(m);
        return events;
    }

    // Read on the IO thread without a lock, so they have to be set before start().
    std::function<void()> startHook, stopHook, pollHook;
    std::atomic<int> polls{0};
    std::mutex m;
    std::vector<std::string> events;
};

// Idles in a long wait that only a wake-up ends, as a link that can be woken does.
class Sleeper : public IOThread::IDelegate {
public:
    bool onStart() override { return true; }
    void onStop() override {}
    void poll() override
    {
        std::unique_lock<std::mutex> lock(m);
        // Raised while m is held, and m is released only inside the wait below. Whoever sees waits
        // > 0 under m therefore knows that poll() has reached its wait.
        ++waits;
        cv.notify_all();
        // The 60 s limit is longer than the tests' 30 s limits, so a missing wake-up fails a check
        // instead of passing slowly.
        cv.wait_for(lock, std::chrono::seconds(60), [this] { return woken; });
        // Uses up one wake-up. A wake() that arrives between two polls leaves the flag set, and
        // the next wait returns at once.
        woken = false;
    }
    // Blocks until the loop sits in its idle wait.
    bool waitUntilIdle()
    {
        std::unique_lock<std::mutex> lock(m);
        return cv.wait_for(lock, std::chrono::seconds(30), [this] { return waits > 0; });
    }
    void wake() override
    {
        {
            std::lock_guard<std::mutex> lock(m);
            woken = true;
        }
        cv.notify_all();
    }
    std::mutex m;
    std::condition_variable cv;
    bool woken = false;
    int waits = 0;
};

} // namespace

// The argument caps the answer. From 1000 the tasks are due at 1300 and 1200, so the nearer one is
// 200 ms away: a cap of 100 gives 100, a cap of 1000 gives 200.
TEST(TaskQueue, TimeUntilTheFirstTaskIsDue)
{
    ManualClock clock;
    TaskQueue q(&clock);
    EXPECT_EQ(q.msUntilReady(100), 100);
    q.pushDelayed([] {}, 300);
    q.pushDelayed([] {}, 200);
    EXPECT_EQ(q.msUntilReady(100), 100);
    EXPECT_EQ(q.msUntilReady(1000), 200);
    clock.now += 150;
    EXPECT_EQ(q.msUntilReady(1000), 50);
    // The clock is now 1250, 50 ms past the first due time; the answer stops at 0 and does not go
    // negative.
    clock.now += 100;
    EXPECT_EQ(q.msUntilReady(1000), 0);
    TaskQueue plain(&clock);
    plain.push([] {}, 0);
    EXPECT_EQ(plain.msUntilReady(1000), 0);
}

TEST(IOThread, AQueuedTaskAndTheStopEndTheIdleWait)
{
    using namespace std::chrono;
    Sleeper d;
    IOThread t;
    t.setDelegate(&d);
    t.start();
    // Without this the task could be queued before the loop first idles, and would run without any
    // wake-up.
    ASSERT_TRUE(d.waitUntilIdle());
    std::mutex m;
    std::condition_variable cv;
    bool ran = false;
    t.addTask([&] {
        std::lock_guard<std::mutex> lock(m);
        ran = true;
        cv.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(cv.wait_for(lock, seconds(30), [&] { return ran; }));
    }
    const auto t0 = steady_clock::now();
    t.requestStop();
    ASSERT_TRUE(t.join());
    // A stop that did not wake the loop would leave join() waiting for the rest of the 60 s idle
    // wait.
    EXPECT_LT(steady_clock::now() - t0, seconds(30));
}

TEST(TaskQueue, DelayedTaskDoesNotHoldBackLaterTasks)
{
    ManualClock clock;
    TaskQueue q(&clock);
    std::vector<char> ran;
    q.push([&] { ran.push_back('A'); }, 0);
    q.pushDelayed([&] { ran.push_back('B'); }, 2000);
    q.push([&] { ran.push_back('C'); }, 0);

    std::function<void()> fn;
    // takeReady hands out one due task per call and returns false while only B is left, although
    // the queue is not empty.
    while (q.takeReady(fn))
        fn();
    EXPECT_EQ(ran, (std::vector<char>{'A', 'C'}));

    // B is due at 1000 + 2000 = 3000. At 2999 it is held back, at exactly 3000 it is handed out.
    clock.now += 1999;
    EXPECT_FALSE(q.takeReady(fn));
    clock.now += 1;
    ASSERT_TRUE(q.takeReady(fn));
    fn();
    EXPECT_EQ(ran.back(), 'B');
    EXPECT_EQ(q.size(), 0u);
}

TEST(TaskQueue, DelayOfZeroOrLessIsReadyAtOnce)
{
    ManualClock clock;
    TaskQueue q(&clock);
    int n = 0;
    q.pushDelayed([&] { ++n; }, 0);
    q.pushDelayed([&] { ++n; }, -5);
    std::function<void()> fn;
    while (q.takeReady(fn))
        fn();
    EXPECT_EQ(n, 2);
}

TEST(TaskQueue, TakeRunAtStopKeepsOrderAndLeavesOthers)
{
    TaskQueue q;
    std::vector<int> ran;
    q.push([&] { ran.push_back(1); }, 1);
    q.push([&] { ran.push_back(2); }, 0);
    q.push([&] { ran.push_back(3); }, 1);
    std::list<std::function<void()>> out;
    // A non-zero second argument to push marks a task to run at stop. Tasks 1 and 3 move to the
    // list in queue order; task 2 stays behind.
    q.takeRunAtStop(out);
    for (auto& f : out)
        f();
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
    EXPECT_EQ(q.size(), 1u);
}

TEST(TaskQueue, DestroysUnrunTasks)
{
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> weak = token;
    {
        TaskQueue q;
        q.push([token] {}, 0);
        // From here the queued closure holds the only owning reference, so weak shows whether the
        // closure is still alive.
        token.reset();
        EXPECT_FALSE(weak.expired());
    }
    EXPECT_TRUE(weak.expired());
}

// B is due at 1000 + 2000 = 3000 and each poll adds 5 ms, so it takes 2000 / 5 = 400 polls. Due
// tasks run ahead of the poll in a pass, hence a count of exactly 400 when B runs.
TEST(IOThread, DelayedTaskRunsAfterWholeDelayOnVirtualClock)
{
    ManualClock clock;
    IOThread t(&clock);
    Recorder d;
    std::atomic<int> passesAtB{-1};
    std::atomic<int64_t> clockAtB{0};
    int64_t t0 = clock.now;
    t.addTask([&] { d.log("A"); });
    t.addDelayTask([&] {
        d.log("B");
        passesAtB = d.polls.load();
        clockAtB = clock.now.load();
        t.requestStop();
    }, 2000);
    t.addTask([&] { d.log("C"); });
    // Each poll advances virtual time by 5 ms, like the 5 ms link wait.
    d.pollHook = [&] { clock.now += 5; };
    t.setDelegate(&d);
    t.start();
    // The recorder is declared after the thread and so destroyed before it; joining first keeps
    // the loop from calling a dead delegate.
    ASSERT_TRUE(t.join());
    auto ev = d.snapshot();
    ASSERT_EQ(ev.size(), 5u);
    EXPECT_EQ(ev[0], "start");
    EXPECT_EQ(ev[1], "A");
    EXPECT_EQ(ev[2], "C");
    EXPECT_EQ(ev[3], "B");
    EXPECT_EQ(ev[4], "stop");
    EXPECT_EQ(clockAtB - t0, 2000);
    EXPECT_EQ(passesAtB, 400);
}

// A stop requested in onStart skips the loop entirely. The ordinary task and the delayed one are
// dropped, even though a delay of 0 makes the latter due at once.
TEST(IOThread, StopBeforeLoopRunsOnlyRunAtStopTasksThenOnStop)
{
    IOThread t;
    Recorder d;
    d.startHook = [&] { t.requestStop(); };
    t.addTask([&] { d.log("ordinary"); });
    t.addTask([&] { d.log("atstop"); }, 1);
    t.addDelayTask([&] { d.log("delayed"); }, 0);
    t.setDelegate(&d);
    t.start();
    t.join();
    EXPECT_EQ(d.polls, 0);
    EXPECT_EQ(d.snapshot(), (std::vector<std::string>{"start", "atstop", "stop"}));
}

TEST(IOThread, RunAtStopQueuedAfterStopFlagRunsButNotAfterTake)
{
    IOThread t;
    Recorder d;
    d.pollHook = [&] {
        // Queues the late tasks a single time, after the stop flag is set but before the loop has
        // left its pass.
        if (!t.isStopRequested()) {
            t.requestStop();
            t.addTask([&] { d.log("late-atstop"); }, 1);
            t.addTask([&] { d.log("late-ordinary"); }, 0);
        }
    };
    // The run-at-stop tasks have already been taken when onStop is called, so this one never runs.
    d.stopHook = [&] { t.addTask([&] { d.log("too-late"); }, 1); };
    t.setDelegate(&d);
    t.start();
    t.join();
    EXPECT_EQ(d.snapshot(), (std::vector<std::string>{"start", "late-atstop", "stop"}));
}

TEST(IOThread, TaskQueuedByTaskRunsInSamePass)
{
    IOThread t;
    Recorder d;
    // Stays -1 if the inner task never runs; 0 means it ran before the first poll, in the pass of
    // the task that queued it.
    std::atomic<int> pollAtInner{-1};
    t.addTask([&] {
        d.log("outer");
        t.addTask([&] {
            d.log("inner");
            pollAtInner = d.polls.load();
            t.requestStop();
        });
    });
    t.setDelegate(&d);
    t.start();
    t.join();
    EXPECT_EQ(pollAtInner, 0);
    EXPECT_EQ(d.snapshot(), (std::vector<std::string>{"start", "outer", "inner", "stop"}));
}

// The stop flag is looked at between tasks, so "second" is dropped although it was queued and due
// before the stop.
TEST(IOThread, StopEndsPassAfterRunningTask)
{
    IOThread t;
    Recorder d;
    t.addTask([&] {
        d.log("first");
        t.requestStop();
    });
    t.addTask([&] { d.log("second"); });
    t.setDelegate(&d);
    t.start();
    t.join();
    EXPECT_EQ(d.snapshot(), (std::vector<std::string>{"start", "first", "stop"}));
}

TEST(IOThread, TasksFromOtherThreadsRunInOrder)
{
    IOThread t;
    Recorder d;
    std::vector<int> ran;
    std::mutex m;
    std::condition_variable cv;
    t.setDelegate(&d);
    t.start();
    for (int i = 0; i < 200; ++i)
        t.addTask([&, i] {
            std::lock_guard<std::mutex> lock(m);
            ran.push_back(i);
            cv.notify_all();
        });
    {
        std::unique_lock<std::mutex> lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return ran.size() == 200; }));
    }
    t.requestStop();
    t.join();
    // Read without the mutex: join() has ended the only thread that wrote to ran.
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ran[size_t(i)], i);
}

// A thread that was never started is not joinable, yet join() reports success. Repeated stops and
// joins must not lead to a second onStop.
TEST(IOThread, RepeatedStopAndJoinAreHarmless)
{
    IOThread never;
    EXPECT_FALSE(never.joinable());
    EXPECT_TRUE(never.join());

    IOThread t;
    Recorder d;
    t.setDelegate(&d);
    t.start();
    EXPECT_TRUE(t.joinable());
    t.requestStop();
    t.requestStop();
    EXPECT_TRUE(t.isStopRequested());
    EXPECT_TRUE(t.join());
    EXPECT_FALSE(t.joinable());
    EXPECT_TRUE(t.join());
    auto ev = d.snapshot();
    EXPECT_EQ(std::count(ev.begin(), ev.end(), "stop"), 1);
}

TEST(IOThread, SetDelegateReturnsPrevious)
{
    IOThread t;
    Recorder a, b;
    EXPECT_EQ(t.setDelegate(&a), nullptr);
    EXPECT_EQ(t.setDelegate(&b), &a);
}

TEST(IOThread, DestroyingRunningThreadStopsIt)
{
    // Declared outside the block so that it outlives the thread, whose destructor still has to
    // call onStop on it.
    Recorder d;
    {
        IOThread t;
        t.setDelegate(&d);
        t.start();
    }
    auto ev = d.snapshot();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back(), "stop");
}

TEST(ElapsedLogPrefix, Format)
{
    EXPECT_EQ(elapsedLogPrefix(1234), "[1234]");
    EXPECT_EQ(elapsedLogPrefix(0), "[0]");
    const std::string now = elapsedLogPrefix();
    EXPECT_TRUE(std::regex_match(now, std::regex(R"(\[[0-9]+\])"))) << now;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string later = elapsedLogPrefix();
    // substr(1) drops the "[" and stoll stops at the "]", leaving the bare milliseconds.
    EXPECT_GE(std::stoll(later.substr(1)) - std::stoll(now.substr(1)), 20);
}
