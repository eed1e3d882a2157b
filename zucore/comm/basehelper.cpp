#include "zucore/comm/basehelper.h"

#include <atomic>

#include "zucore/comm/basehelperimpl_p.h"
#include "zucore/comm/hostaddresssource.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/legacyhelper.h"

namespace zucore::comm {

BaseHelper::~BaseHelper() = default;
KovaHelper::~KovaHelper() = default;
KovaHelper::IAsyncCompassDataDelegate::~IAsyncCompassDataDelegate() = default;
KovaHelper::IAsyncSensorPostureDelegate::~IAsyncSensorPostureDelegate() = default;
KovaHelper::IAsyncUpdateFirmwareProgress::~IAsyncUpdateFirmwareProgress() = default;
LegacyHelper::~LegacyHelper() = default;
HostAddressSource::~HostAddressSource() = default;

bool BaseHelper::isStopRequested() const
{
    return !baseWorker_ || baseWorker_->thread().isStopRequested();
}

void BaseHelper::requestStop()
{
    if (baseWorker_)
        baseWorker_->thread().requestStop();
}

namespace {
std::atomic<HostAddressSource*> gHostAddressSource{nullptr};
}

HostAddressSource* installHostAddressSource(HostAddressSource* source)
{
    return gHostAddressSource.exchange(source);
}

HostAddressSource* hostAddressSource()
{
    return gHostAddressSource.load();
}

namespace internal {

int mapProtocolResult(int result)
{
    return result >= 0 && result <= 6 ? (result == 0 ? 0 : result + 4) : -1;
}

BaseHelperImplPrivate::BaseHelperImplPrivate(const Clock* clock)
    : clock_(clock ? clock : &steadyClock()), thread_(clock_)
{
    thread_.setDelegate(this);
}

BaseHelperImplPrivate::~BaseHelperImplPrivate()
{
    // The owner joined the thread already; this only covers a worker dropped early.
    if (thread_.joinable()) {
        thread_.requestStop();
        thread_.join();
    }
}

void BaseHelperImplPrivate::poll()
{
    Protocol* p = protocol();
    if (!link_ || !p) {
        beforePoll();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wakeTarget_ = link_;
    }
    // A stop requested before the link could be woken (during the first tasks, before the
    // first wait) is seen here; one requested from now on wakes the wait.
    if (thread_.isStopRequested())
        return;
    // Delayed tasks run on the helper's clock: on another time line than the steady one
    // the wait stays short, so that they are seen soon after that clock moves. On the
    // steady one an idle link sleeps until data, a task or the stop wakes it.
    const int64_t cap = clock_ == &steadyClock() ? kIdleWaitMs : 5;
    const bool ready = link_->waitForWork(int(thread_.msUntilTaskDue(cap)));
    // After the wait: a setting changed meanwhile holds for what came.
    beforePoll();
    if (ready)
        p->readAndDispatch();
}

void BaseHelperImplPrivate::wake()
{
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (wakeTarget_)
        wakeTarget_->wake();
}

void BaseHelperImplPrivate::setProtocol(std::unique_ptr<Protocol> protocol)
{
    // Exchanges end soon after the stop, whatever the device does.
    if (protocol)
        protocol->setStopCheck([this] { return thread_.isStopRequested(); });
    ownedProtocol_ = std::move(protocol);
    protocol_.store(ownedProtocol_.get(), std::memory_order_release);
}

void BaseHelperImplPrivate::failOpen()
{
    linkFailed_.store(true);
    thread_.requestStop();
}

bool BaseHelperImplPrivate::openWorker()
{
    link_ = openDevice();
    return link_ != nullptr;
}

void BaseHelperImplPrivate::closeWorker()
{
    if (link_) {
        IODevice* l = link_;
        {
            std::lock_guard<std::mutex> lock(wakeMutex_);
            wakeTarget_ = nullptr;
        }
        link_ = nullptr;
        releaseDevice(l);
    }
}

} // namespace internal
} // namespace zucore::comm
