/*
 * Runs a legacy hub's commands on an IO thread and hands their outcome to other threads. A public
 * call queues a task; the task drives the protocol object, updates the worker's id lists and
 * flags, and reports through the device's RecvResult signal. Those lists and flags belong to the
 * IO thread, and readers get a snapshot swapped under a mutex. open comes first: without a worker,
 * commands return false and queries return empty or zero. The transport subclass supplies the
 * link, so the thread has to be stopped before that subclass is destroyed.
 */
#include "zucore/comm/legacyhelperimpl.h"

#include <algorithm>
#include <set>

#include "zucore/comm/equipmentimpl.h"
#include "zucore/comm/requireresult.h"
#include "zucore/comm/serialportdevice.h"

namespace zucore::comm::internal {

// Needs both flags, Queried and StartAttempted, and then picks a band by the highest id in either
// list. Queried ids up to 17 with a seen id 20 give 2. No ids, only id 0, or an id above 51 give
// 0.
int legacyActorConfiguration(const LegacySnapshot& s)
{
    if ((s.flags & 0x3) != 0x3)
        return 0;
    int largest = 0;
    for (uint8_t id : s.queriedIds)
        largest = std::max(largest, int(id));
    for (uint8_t id : s.seenIds)
        largest = std::max(largest, int(id));
    if (largest == 0)
        return 0;
    if (largest <= 19)
        return 1;
    if (largest <= 34)
        return 2;
    if (largest <= 51)
        return 3;
    return 0;
}

int legacyDataFrequency(int configuration)
{
    switch (configuration) {
    case 1: return 96;
    case 2: return 48;
    case 3: return 30;
    default: return 0;
    }
}

// ---- worker ----

LegacyHelperImplPrivate::LegacyHelperImplPrivate(LegacyHelperImpl* owner, EquipmentImpl* device, const Clock* clock)
    : BaseHelperImplPrivate(clock), owner_(owner), device_(device), snapshot_(std::make_shared<LegacySnapshot>())
{
}

LegacyHelperImplPrivate::~LegacyHelperImplPrivate()
{
    // Tasks and delegate calls use this object from the thread, so it has to end before the
    // members go. It is no longer joinable if waitStopped ran first.
    if (thread_.joinable()) {
        thread_.requestStop();
        thread_.join();
    }
}

IODevice* LegacyHelperImplPrivate::openDevice()
{
    return owner_->openDevice();
}

void LegacyHelperImplPrivate::releaseDevice(IODevice* device)
{
    owner_->releaseDevice(device);
}

bool LegacyHelperImplPrivate::openWorker()
{
    link_ = openDevice();
    if (!link_) {
        failOpen();
        return false;
    }
    // The delegate is set before the base gets the protocol, so no motion frame can arrive without
    // a receiver.
    auto p = std::make_unique<LegacyProtocol>(link_, clock_);
    p->setMotionDataDelegate(this);
    setProtocol(std::move(p));
    return true;
}

// requireId tells the receiver which command is answered: 1 sensor query, 45 streaming start, 15
// stop, 16 power off.
void LegacyHelperImplPrivate::report(int requireId, int code)
{
    // The state the result tells of is readable before the result reaches the GUI thread.
    publish();
    emit device_->RecvResult(uint(requireId), uint(code));
}

void LegacyHelperImplPrivate::runTask(const std::function<void()>& task)
{
    task();
    publish();
}

// The copy is built before the lock is taken, so a reader waits only for the pointer swap. A
// reader still holding the previous snapshot keeps it alive and unchanged.
void LegacyHelperImplPrivate::publish()
{
    auto s = std::make_shared<LegacySnapshot>();
    s->queriedIds = queriedIds_;
    s->seenIds = seenIds_;
    s->flags = flags_;
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    snapshot_ = std::move(s);
}

std::shared_ptr<const LegacySnapshot> LegacyHelperImplPrivate::snapshot() const
{
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return snapshot_;
}

void LegacyHelperImplPrivate::taskStartCapture(uint64_t start)
{
    LegacyProtocol* p = legacyProtocol();
    if (!p) {
        report(1, kResultWriteFailed);
        return;
    }
    const auto cancelled = [this, start] { return starts.cancelled(start); };
    // A start cancelled while it was still queued ends here, before anything is written to the
    // hub.
    if (cancelled()) {
        report(1, kResultCancelled);
        return;
    }
    std::vector<uint8_t> ids;
    int second = 0;
    const int r = p->querySensorIds(ids, second, cancelled);
    // Given up while it ran: whatever the hub said is not taken.
    if (cancelled()) {
        report(1, kResultCancelled);
        return;
    }
    // Only Specific brings a list. A plain Success keeps the ids of an earlier query, yet both
    // mark the query as done.
    if (r == Protocol::Specific)
        queriedIds_ = ids;
    if (r == Protocol::Success || r == Protocol::Specific)
        flags_ |= Queried;
    report(1, mapProtocolResult(r));
}

// Sends the start command, then listens for the sensors that really send. If the command fails,
// the ids seen earlier stay; if the listening times out, the list becomes empty. StartAttempted is
// set in either case.
void LegacyHelperImplPrivate::taskStartStreaming()
{
    LegacyProtocol* p = legacyProtocol();
    int r = p ? p->sendFixedCommand2() : Protocol::LinkFailed;
    if (r == Protocol::Success) {
        std::list<uint8_t> seen;
        r = p->collectActiveSensors(seen);
        seenIds_ = seen;
    }
    flags_ |= StartAttempted;
    if (r == Protocol::Success) {
        // The published snapshot does not have the new ids yet, so the rate is worked out from the
        // worker's own state. With both flags set and a highest id of 30, configuration 2 gives 48
        // and an expected rate of 24.
        LegacySnapshot s;
        s.queriedIds = queriedIds_;
        s.seenIds = seenIds_;
        s.flags = flags_;
        p->setExpectedRate(legacyDataFrequency(legacyActorConfiguration(s)) / 2);
    }
    report(45, mapProtocolResult(r));
}

void LegacyHelperImplPrivate::taskStopCapture()
{
    LegacyProtocol* p = legacyProtocol();
    report(15, p ? mapProtocolResult(p->sendFixedCommand12()) : kResultWriteFailed);
}

void LegacyHelperImplPrivate::taskPowerOff()
{
    LegacyProtocol* p = legacyProtocol();
    report(16, p ? mapProtocolResult(p->sendFixedCommand0()) : kResultWriteFailed);
}

void LegacyHelperImplPrivate::onMotionData(MsgCodec* codec, const uint8_t* frame, size_t len)
{
    // A frame enters the codec's statistics only if deliverMotion returns true for it.
    if (device_->deliverMotion(frame, int(len)))
        codec->countMotionFrame();
}

// ---- command API ----

LegacyHelperImpl::LegacyHelperImpl() = default;

LegacyHelperImpl::~LegacyHelperImpl()
{
    // This would join a thread still running, but the subclass's openDevice and releaseDevice are
    // already gone by now. A transport therefore calls waitStopped in its own destructor.
    delete worker_;
    worker_ = nullptr;
    baseWorker_ = nullptr;
}

// True means that the thread was started, not that the link is open. A second call returns false
// and leaves the running worker alone.
bool LegacyHelperImpl::open(EquipmentImpl* device, const Clock* clock)
{
    if (worker_ || !device)
        return false;
    worker_ = new (std::nothrow) LegacyHelperImplPrivate(this, device, clock);
    if (!worker_)
        return false;
    baseWorker_ = worker_;
    worker_->thread().setDelegate(worker_);
    worker_->thread().start();
    return true;
}

int LegacyHelperImpl::actorCount() const
{
    return worker_ ? legacyActorConfiguration(*worker_->snapshot()) : 0;
}

LegacyProtocol* LegacyHelperImpl::protocol() const
{
    return worker_ ? worker_->legacyProtocol() : nullptr;
}

// May be called twice, as happens when release is followed by the destructor: the joinable test
// skips the second join.
void LegacyHelperImpl::waitStopped()
{
    requestStop();
    if (worker_ && worker_->thread().joinable())
        worker_->thread().join();
}

// True means queued, not done; the outcome arrives later through RecvResult. On false the task is
// dropped and nothing is reported. The raw worker pointer in the task stays valid because the
// worker joins its thread before it is destroyed.
bool LegacyHelperImpl::queue(std::function<void(LegacyHelperImplPrivate&)> task, bool runAtStop)
{
    if (!worker_ || worker_->linkFailed())
        return false;
    LegacyHelperImplPrivate* w = worker_;
    w->thread().addTask([w, task = std::move(task)] { w->runTask([&] { task(*w); }); }, runAtStop ? 1 : 0);
    return true;
}

bool LegacyHelperImpl::startCapture()
{
    if (!worker_)
        return false;
    // The ticket is taken on the calling thread, before queueing, so a cancelStart that follows at
    // once also covers a start that has not run yet.
    const uint64_t start = worker_->starts.take();
    return queue([start](LegacyHelperImplPrivate& w) { w.taskStartCapture(start); });
}

void LegacyHelperImpl::cancelStart()
{
    if (worker_)
        worker_->starts.cancelAll();
}

bool LegacyHelperImpl::startStreaming()
{
    return queue([](LegacyHelperImplPrivate& w) { w.taskStartStreaming(); });
}

bool LegacyHelperImpl::stopCapture()
{
    return queue([](LegacyHelperImplPrivate& w) { w.taskStopCapture(); }, true);
}

bool LegacyHelperImpl::powerOff()
{
    return queue([](LegacyHelperImplPrivate& w) { w.taskPowerOff(); }, true);
}

std::vector<uint8_t> LegacyHelperImpl::sensorIds() const
{
    if (!worker_)
        return {};
    // Holding the pointer makes the flag and the list come from the same snapshot, even if the IO
    // thread publishes in between.
    const auto s = worker_->snapshot();
    if (!(s->flags & LegacyHelperImplPrivate::StartAttempted))
        return {};
    return std::vector<uint8_t>(s->seenIds.begin(), s->seenIds.end());
}

int LegacyHelperImpl::dataFrequency() const
{
    return worker_ ? legacyDataFrequency(legacyActorConfiguration(*worker_->snapshot())) : 0;
}

// ---- serial transport ----

SerialportLegacyHelperImpl::SerialportLegacyHelperImpl(const QString& devicePath) : path_(devicePath) {}

SerialportLegacyHelperImpl::~SerialportLegacyHelperImpl()
{
    waitStopped();
}

void SerialportLegacyHelperImpl::release()
{
    waitStopped();
    // The helper must have been created with new, and the caller must not touch it afterwards.
    delete this;
}

IODevice* SerialportLegacyHelperImpl::openDevice()
{
    auto* device = new SerialPortDevice;
    if (!device->open(path_)) {
        delete device;
        return nullptr;
    }
    return device;
}

void SerialportLegacyHelperImpl::releaseDevice(IODevice* device)
{
    // The cast holds because openDevice of this class creates nothing but SerialPortDevice
    // objects.
    auto* serial = static_cast<SerialPortDevice*>(device);
    serial->close();
    delete serial;
}

} // namespace zucore::comm::internal
