/*
 * Runs one worker thread that alternates between queued functions and its delegate's poll() until
 * a stop is requested. Callers add functions to a queue guarded by its own mutex, or set the stop
 * flag under a second one, then wake the delegate so that a wait can end early. After the loop the
 * functions marked for the stop run, then onStop(). The delegate has to be set before start() to
 * be sure of its onStart(), which is called once, at the top of the thread.
 */
#include "zucore/comm/iothread.h"

#include <QObject>
#include <QString>
#include <QThread>

#include <algorithm>
#include <chrono>

#include <pthread.h>

namespace zucore::comm::internal {

namespace iothread_detail {
// Started during static initialisation, before main.
const std::chrono::steady_clock::time_point processStart = std::chrono::steady_clock::now();
} // namespace iothread_detail

// ---- TaskQueue ----

TaskQueue::Task::Task(std::function<void()> fn, int32_t atStop)
    : runAtStop(atStop), function(std::move(fn))
{
}

TaskQueue::Task::~Task() = default;

bool TaskQueue::Task::isReady() const
{
    return true;
}

int64_t TaskQueue::Task::msUntilReady() const
{
    return 0;
}

DelayTask::DelayTask(std::function<void()> fn, int32_t msecs, const Clock& clock)
    : TaskQueue::Task(std::move(fn), 0), delayMs(msecs), createdMs(clock.nowMs()), clock_(clock)
{
}

bool DelayTask::isReady() const
{
    if (delayMs <= 0)
        return true;
    return clock_.nowMs() - createdMs >= delayMs;
}

int64_t DelayTask::msUntilReady() const
{
    if (delayMs <= 0)
        return 0;
    // A 100 ms task created at 1000 has 70 left at 1030, and 0 from 1100 on.
    const int64_t left = delayMs - (clock_.nowMs() - createdMs);
    return left > 0 ? left : 0;
}

TaskQueue::TaskQueue(const Clock* clock) : clock_(clock ? clock : &steadyClock()) {}

TaskQueue::~TaskQueue() = default;

void TaskQueue::push(std::function<void()> fn, int32_t runAtStop)
{
    auto task = std::make_unique<Task>(std::move(fn), runAtStop);
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
}

void TaskQueue::pushDelayed(std::function<void()> fn, int32_t msecs)
{
    auto task = std::make_unique<DelayTask>(std::move(fn), msecs, *clock_);
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
}

// Takes the first task that is ready, so a delayed one still waiting does not hold up those behind
// it. The function is handed out to be run without the lock, which lets it add tasks itself.
bool TaskQueue::takeReady(std::function<void()>& out)
{
    std::unique_ptr<Task> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            if ((*it)->isReady()) {
                taken = std::move(*it);
                tasks_.erase(it);
                break;
            }
        }
    }
    if (!taken)
        return false;
    out = std::move(taken->function);
    return true;
}

void TaskQueue::takeRunAtStop(std::list<std::function<void()>>& out)
{
    std::vector<std::unique_ptr<Task>> taken;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Compacts in one pass: kept tasks move down to keep and marked ones go to taken, both in
        // their old order. Delayed tasks are created with runAtStop 0 and so stay.
        auto keep = tasks_.begin();
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            if ((*it)->runAtStop)
                taken.push_back(std::move(*it));
            else
                *keep++ = std::move(*it);
        }
        tasks_.erase(keep, tasks_.end());
    }
    for (auto& t : taken)
        out.push_back(std::move(t->function));
}

int64_t TaskQueue::msUntilReady(int64_t cap) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty queue gives cap itself, the longest wait returned.
    int64_t wait = cap;
    for (const auto& t : tasks_) {
        wait = std::min(wait, t->msUntilReady());
        if (wait <= 0)
            return 0;
    }
    return wait;
}

size_t TaskQueue::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

// ---- IOThread ----

IOThread::IDelegate::~IDelegate() = default;

IOThread::IOThread(const Clock* clock) : queue_(clock) {}

IOThread::~IOThread()
{
    if (thread_ && !joined_) {
        // The delegate may be gone already: no wake-up, the wait ends by itself.
        {
            std::lock_guard<std::mutex> lock(stopMutex_);
            stop_ = true;
        }
        // A thread cannot wait for its own end.
        if (isCurrentThread()) {
            // Destroyed on its own thread: the thread object goes once the thread has ended,
            // through its owner's event loop.
            QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
            thread_ = nullptr;
            return;
        }
        thread_->wait();
    }
    delete thread_;
}

IOThread::IDelegate* IOThread::setDelegate(IDelegate* delegate)
{
    IDelegate* previous = delegate_;
    delegate_ = delegate;
    return previous;
}

void IOThread::start()
{
    // thread_ stays set after join(), so a later start() does nothing.
    if (thread_)
        return;
    thread_ = QThread::create([this] { run(); });
    thread_->setObjectName(QStringLiteral("vs-io"));
    thread_->start();
}

void IOThread::addTask(std::function<void()> fn, int32_t runAtStop)
{
    // Queued before the wake, so that the woken thread finds it.
    queue_.push(std::move(fn), runAtStop);
    if (delegate_)
        delegate_->wake();
}

void IOThread::addDelayTask(std::function<void()> fn, int32_t msecs)
{
    queue_.pushDelayed(std::move(fn), msecs);
    if (delegate_)
        delegate_->wake();
}

void IOThread::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(stopMutex_);
        stop_ = true;
    }
    if (delegate_)
        delegate_->wake();
}

bool IOThread::isStopRequested() const
{
    std::lock_guard<std::mutex> lock(stopMutex_);
    return stop_;
}

bool IOThread::joinable() const
{
    return thread_ && !joined_;
}

bool IOThread::join()
{
    if (!joinable())
        return true;
    thread_->wait();
    joined_ = true;
    // The id of an ended thread may be reused, and isCurrentThread() would then take another
    // thread for this one.
    threadId_.store(std::thread::id());
    return true;
}

bool IOThread::isCurrentThread() const
{
    return thread_ && threadId_.load() == std::this_thread::get_id();
}

void IOThread::run()
{
    // Stored first, so that isCurrentThread() holds in onStart() and in the tasks.
    threadId_.store(std::this_thread::get_id());
    // Named, so that a thread left behind can be told from others.
    pthread_setname_np(pthread_self(), "vs-io");
    if (delegate_)
        delegate_->onStart();
    while (!isStopRequested()) {
        runPendingTasks();
        if (delegate_)
            delegate_->poll();
    }
    // Unmarked functions still queued are not run. The marked ones come before onStop(), while the
    // delegate has not yet been told of the end.
    std::list<std::function<void()>> atStop;
    queue_.takeRunAtStop(atStop);
    for (auto& fn : atStop)
        if (fn)
            fn();
    if (delegate_)
        delegate_->onStop();
}

void IOThread::runPendingTasks()
{
    if (isStopRequested())
        return;
    std::function<void()> fn;
    while (queue_.takeReady(fn)) {
        if (fn)
            fn();
        // Releases what the function captured now, instead of holding it until another is taken.
        fn = nullptr;
        // A task may itself request the stop; the rest then stay queued for takeRunAtStop().
        if (isStopRequested())
            return;
    }
}

std::string elapsedLogPrefix(int64_t msecs)
{
    return "[" + std::to_string(msecs) + "]";
}

std::string elapsedLogPrefix()
{
    using namespace std::chrono;
    return elapsedLogPrefix(
        duration_cast<milliseconds>(steady_clock::now() - iothread_detail::processStart).count());
}

} // namespace zucore::comm::internal
