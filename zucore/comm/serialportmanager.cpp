/*
 * Finds hubs on serial ports and keeps one equipment object for each hub found. Arrivals and
 * listed ports lead to findOrProbe(), which runs a probe on a thread-pool thread; the probe opens
 * the port, sends version queries and sends its finding back through a queued signal.
 * DeviceHasBeenChecked() then creates the equipment and tells the delegate, or remembers the port
 * as silent. The lists of ports, devices and probes are touched only by the manager's own methods,
 * not by the tasks, which share just a stop flag with it. ports_ and devices_ run in parallel:
 * entry i of one belongs to entry i of the other.
 */
#include "zucore/comm/serialportmanager.h"

#include <algorithm>

#include <QDebug>
#include <QThreadPool>
#include <cstring>
#include <new>

#include "zucore/comm/internal/msgids.h"
#include "zucore/comm/internal/records.h"
#include "zucore/comm/protocol.h"
#include "zucore/comm/serialportdevice.h"
#include "zucore/comm/serialportequipment.h"

namespace zucore::comm::internal {

// ---- port descriptions ----

SerialportInfo SerialportInfo::from(const platform::PortInfo& port)
{
    SerialportInfo i;
    i.portName = port.name;
    i.physName = port.path;
    i.friendName = port.description;
    i.vendorId = port.vendorId;
    i.productId = port.productId;
    i.busy = port.busy;
    return i;
}

platform::PortInfo SerialportInfo::toPort() const
{
    platform::PortInfo p;
    p.name = portName;
    // A port without a path gets one from its name, so ttyUSB0 becomes /dev/ttyUSB0. The manager
    // keys its probes and silent ports by path, so this must come out the same for arrival and
    // removal.
    p.path = physName.isEmpty() ? "/dev/" + portName : physName;
    p.description = friendName;
    p.vendorId = vendorId;
    p.productId = productId;
    p.busy = busy;
    return p;
}

bool samePort(const platform::PortInfo& a, const platform::PortInfo& b)
{
    // The busy flag is left out, since it can change while the port stays the same.
    return a.name == b.name && a.path == b.path && a.description == b.description && a.vendorId == b.vendorId &&
           a.productId == b.productId;
}

// ---- notifications ----

SerialportNotification::SerialportNotification(platform::PortSource* source, QObject* parent)
    : QObject(parent), source_(source)
{
    qRegisterMetaType<SerialportInfo>("SerialportInfo");
    connect(source_, &platform::PortSource::arrived, this,
            [this](const platform::PortInfo& p) { emit deviceDiscovered(SerialportInfo::from(p)); });
    connect(source_, &platform::PortSource::removed, this,
            [this](const platform::PortInfo& p) { emit deviceRemoved(SerialportInfo::from(p)); });
}

bool SerialportNotification::start(bool reportPresent)
{
    // Watching starts before the list is read, so a port arriving in between is not missed. The
    // list is reported even if watching could not start.
    const bool ok = source_->start();
    if (reportPresent)
        for (const platform::PortInfo& p : source_->list())
            emit deviceDiscovered(SerialportInfo::from(p));
    return ok;
}

// ---- identification ----

namespace {

bool sameQuery(const uint8_t* frame, size_t len, const uint8_t* cmd)
{
    // The length test comes first and also covers the callers, which read bytes 2 and 3 of the
    // frame only after or alongside a match.
    return len >= 13 && frame[5] == cmd[5] && frame[6] == cmd[6] && frame[7] == cmd[7];
}

// The oldest message as a copy of its frame, popped.
std::vector<uint8_t> takeFrame(Protocol& p)
{
    std::vector<uint8_t> f(1024);
    // The frame has to be copied before dropCurrent() pops its message; the vector then shrinks to
    // the length decoded.
    const size_t n = p.decodeCurrent(kMsgWholeFrame, f.data(), f.size());
    f.resize(n);
    p.dropCurrent();
    return f;
}

} // namespace

void ProbeStop::set()
{
    {
        // The flag changes under the mutex so that a pause() between testing it and falling asleep
        // cannot miss the notification.
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_.store(true);
    }
    woken_.notify_all();
}

// Returns true if the whole pause passed and false once stopped. On the steady clock set() ends
// the wait at once; with another clock the stop is noticed only after the sleep.
bool ProbeStop::pause(const Clock* clock, int msecs)
{
    if (isSet())
        return false;
    if (clock != &steadyClock()) {
        clock->sleepMs(msecs);
        return !isSet();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    return !woken_.wait_for(lock, std::chrono::milliseconds(msecs), [this] { return stopped_.load(); });
}

// Returns 0 when a hub of family 1 gave its version, 1 when none did and -1 when the link failed
// or the probe was stopped. Each attempt has two stages: wait for a sign that the query was
// received, then wait a fresh window for the version. A result of 1 may still leave family at 0,
// which detect() uses.
int SerialportProbe::probeKova()
{
    Protocol& p = *protocol_;
    p.switchFamily(true);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (stopped())
            return -1;
        const uint8_t* sent = attempt == 0 ? p.sendFrame(0x2000001Au, nullptr, 0, 0xC0) : p.resendLast();
        if (!sent)
            return -1;
        uint8_t cmd[13];
        // The frame's first 13 bytes are copied, so the comparisons below do not depend on how
        // long the returned pointer stays valid.
        std::memcpy(cmd, sent, sizeof cmd);
        const int64_t start = p.clock().nowMs();
        bool toAnswer = false;
        for (;;) {
            const int left = int(kWindowMs - (p.clock().nowMs() - start));
            uint32_t id = 0;
            // A window that has run out is passed as 0, never as a negative wait.
            const int r = p.waitForReply(cmd, &id, left > 0 ? left : 0);
            if (r == 1)
                break;
            if (r < 0)
                return -1;
            if (id == kMsgEvent || id == kMsgLegacyEvent9) {
                const std::vector<uint8_t> f = takeFrame(p);
                // The event answers this very query instead of giving a version, so repeating it
                // is pointless. The sender's address may still show a legacy hub, which spares the
                // second probe.
                if (sameQuery(f.data(), f.size(), cmd)) {
                    if (f[3] == kAddrLegacyHub)
                        info_->family = 0;
                    return 1;
                }
                // Some other event came first; the version may still follow, so go on to wait for
                // it.
                toAnswer = true;
                break;
            }
            if (id == kMsgAck) {
                takeFrame(p);
                toAnswer = true;
                break;
            }
            p.dropCurrent();
            // Unrelated messages do not extend the window. When it closes on one of them the probe
            // ends here, without another attempt.
            if (p.clock().nowMs() - start >= kWindowMs)
                return 1;
        }
        if (!toAnswer)
            continue;
        uint32_t id = kMsgVersion;
        const int r = p.waitForMessage(cmd, &id, kWindowMs);
        if (r < 0)
            return -1;
        if (r == 0) {
            takeFrame(p);
            info_->family = 1;
            return 0;
        }
    }
    return 1;
}

// Uses the same return values as probeKova(), but needs the acknowledgement first and then reads
// messages until the window closes. An attempt without either is repeated, up to kAttempts.
int SerialportProbe::probeLegacy()
{
    Protocol& p = *protocol_;
    p.switchFamily(false);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (stopped())
            return -1;
        const uint8_t* sent = attempt == 0 ? p.sendFrame(13, nullptr, 0, 0) : p.resendLast();
        if (!sent)
            return -1;
        uint8_t cmd[13];
        std::memcpy(cmd, sent, sizeof cmd);
        HWCP_REPLY ack{};
        const int a = p.waitForAck(cmd, &ack, kWindowMs);
        if (a < 0)
            return -1;
        if (a == 1)
            continue;
        const int64_t start = p.clock().nowMs();
        for (;;) {
            const int left = int(kWindowMs - (p.clock().nowMs() - start));
            if (left <= 0)
                break;
            // The id goes in as the message wanted and may come back as another one, so it is set
            // again on each pass and tested after the call.
            uint32_t id = kMsgLegacyHubVersion;
            const int r = p.waitForMessage(cmd, &id, left);
            if (r < 0)
                return -1;
            if (r == 1)
                break;
            const std::vector<uint8_t> f = takeFrame(p);
            if (id == kMsgLegacyHubVersion) {
                info_->family = 0;
                return 0;
            }
            // The query came back without a version. If a Kova hub's address sent it, the family
            // is known all the same and detect() can accept it.
            if (f.size() >= 13 && f[2] == cmd[2] && sameQuery(f.data(), f.size(), cmd)) {
                if (f[3] == kAddrKovaHub)
                    info_->family = 1;
                return 1;
            }
        }
    }
    return 1;
}

// The Kova query goes first, and a failed link or a stop during it ends the detection. The outcome
// is read from info_->family, where -1 means no hub.
bool SerialportProbe::detect(int flags)
{
    if (!device_ || !protocol_)
        return false;
    if (flags & kFlagKova) {
        const int r = probeKova();
        if (r < 0)
            return false;
        if (r == 0) {
            info_->family = 1;
            return true;
        }
    }
    if (flags & kFlagLegacy) {
        if (info_->family == 0)
            return true;
        // The return value is not needed: whatever was learnt is in family.
        probeLegacy();
    }
    // A probe can recognise the family it was not looking for, so a family that was not asked for
    // is cleared. With kFlagKova alone, a legacy hub that sets family to 0 ends up as -1 and the
    // result is false.
    if (!(flags & kFlagKova) && info_->family == 1)
        info_->family = -1;
    if (!(flags & kFlagLegacy) && info_->family == 0)
        info_->family = -1;
    return info_->family != -1;
}

// Returns a new EquipmentInfo that the caller owns, or null if the port does not open or no wanted
// hub answers.
EquipmentInfo* probeSerialPort(const platform::PortInfo& port, int flags, const ProbeStop& stop)
{
    YTIODevice_SerialPortWithTimeOut device;
    if (!device.open(port.path))
        return nullptr;
    auto* info = new (std::nothrow) EquipmentInfo;
    if (!info) {
        device.close();
        return nullptr;
    }
    {
        // The inner block destroys the probe and the protocol, which both use the device, before
        // the device is closed.
        Protocol protocol(2, &device, device.name());
        SerialportProbe probe(info, &device, &protocol, stop);
        if (probe.detect(flags)) {
            info->portName = port.name.toStdString();
            info->devicePath = port.path.toStdString();
        } else {
            delete info;
            info = nullptr;
        }
    }
    device.close();
    return info;
}

// ---- probe task ----

EquipmentTestTask::EquipmentTestTask(
    const platform::PortInfo& port, int flags, const Clock* pauses, std::shared_ptr<ProbeStop> stop)
    : port_(port), flags_(flags), pauses_(pauses ? pauses : &steadyClock()), stop_(std::move(stop))
{
    // The pool deletes the task after run(). The task shares ownership of its stop flag, so the
    // flag stays valid when the manager replaces its own.
    setAutoDelete(true);
}

void EquipmentTestTask::run()
{
    EquipmentInfo* info = probeSerialPort(port_, flags_, *stop_);
    if (!info && port_.vendorId == 0x10C4 && port_.productId == 0xEA60) {
        // The hubs' USB bridge: a hub still powering up answers a little later.
        for (int i = 0; i < kBridgeRetries && !info; ++i) {
            // A stop ends the retries here. Otherwise the port is probed at most kBridgeRetries
            // more times, and the first hub found ends the loop.
            if (!stop_->pause(pauses_, kBridgePauseMs))
                break;
            info = probeSerialPort(port_, flags_, *stop_);
        }
    }
    // Sent even when nothing was found or the probe was stopped, because the manager keeps the
    // port's Probe entry until this arrives. The shared pointer frees the info if nobody takes it.
    emit sigDeviceHasBeenChecked(std::shared_ptr<EquipmentInfo>(info), port_);
}

// ---- manager ----

SerialportManager::IDelegate::~IDelegate() = default;
void SerialportManager::IDelegate::onNewEquipment(Equipment*) {}
void SerialportManager::IDelegate::onEquipmentLost(Equipment*) {}

SerialportManager::SerialportManager()
{
    // Queued signals copy their arguments by registered type; without this the probe's answer
    // could not cross from the pool thread.
    qRegisterMetaType<SerialportEquipment*>("zucore::comm::SerialportEquipment*");
    qRegisterMetaType<Equipment*>("zucore::comm::Equipment*");
    qRegisterMetaType<platform::PortInfo>("platform::PortInfo");
    qRegisterMetaType<EquipmentInfo*>("zucore::comm::EquipmentInfo*");
    qRegisterMetaType<std::shared_ptr<EquipmentInfo>>("std::shared_ptr<zucore::comm::EquipmentInfo>");
    qRegisterMetaType<SerialportInfo>("SerialportInfo");
}

SerialportManager::~SerialportManager()
{
    stop();
}

bool SerialportManager::start(IDelegate* delegate, int flags)
{
    delegate_ = delegate;
    if (!source_) {
        ownSource_ = std::make_unique<platform::UdevPortSource>();
        source_ = ownSource_.get();
    }
    notifier_ = new SerialportNotification(source_, this);
    connect(notifier_, &SerialportNotification::deviceDiscovered, this, &SerialportManager::deviceDiscovered);
    connect(notifier_, &SerialportNotification::deviceRemoved, this, &SerialportManager::deviceRemoved);
    // Ports already present are not announced here, as look() below goes through them. A failed
    // watch is only logged, so those ports are still probed.
    if (!notifier_->start(false))
        qDebug() << "Setup Notification Failed...";
    // Must be set before look(), which hands the flags to the probe tasks.
    flags_ = flags;
    look(false);
    return true;
}

void SerialportManager::stop()
{
    // Probes under way end before their next query (later ones are made with a new flag); a
    // port whose probe was cut short is probed again if the manager starts again before its
    // answer is in.
    probeStop_->set();
    probeStop_ = std::make_shared<ProbeStop>();
    for (Probe& p : probes_)
        if (p.wanted)
            p.again = true;
    if (notifier_) {
        source_->stop();
        delete notifier_;
        notifier_ = nullptr;
    }
    // Every link is asked to stop before the first one is deleted. The delegate gets no
    // onEquipmentLost() for these, so pointers to them must not be used after stop().
    for (SerialportEquipment* e : devices_)
        e->stopLink();
    for (SerialportEquipment* e : devices_)
        delete e;
    devices_.clear();
    ports_.clear();
    silent_.clear();
    searching_ = false;
}

int SerialportManager::findByName(const QString& name) const
{
    for (size_t i = 0; i < ports_.size(); ++i)
        if (ports_[i].name == name)
            return int(i);
    return -1;
}

SerialportEquipment* SerialportManager::findKnown(const platform::PortInfo& port) const
{
    for (size_t i = 0; i < ports_.size(); ++i)
        if (samePort(ports_[i], port) || ports_[i].path == port.path)
            return devices_[i];
    return nullptr;
}

// Returns the equipment of a known port; otherwise returns null and sees to it that a probe is
// running. Each path has at most one entry in probes_, so two tasks never compete for the same
// port.
SerialportEquipment* SerialportManager::findOrProbe(const platform::PortInfo& port)
{
    if (SerialportEquipment* known = findKnown(port))
        return known;
    for (Probe& p : probes_)
        if (p.port.path == port.path) {
            if (!p.wanted) {
                // Back while the probe of its earlier arrival still runs (which may also
                // hold the port): probe again once that one answers.
                p.port = port;
                p.wanted = true;
                p.again = true;
            }
            return nullptr;
        }
    probes_.push_back(Probe{port});
    auto* task = new EquipmentTestTask(port, flags_, pauses_, probeStop_);
    // The signal is emitted on a pool thread; the queued connection brings the answer to the
    // manager's thread, so its lists need no lock.
    connect(task, &EquipmentTestTask::sigDeviceHasBeenChecked, this, &SerialportManager::DeviceHasBeenChecked,
            Qt::QueuedConnection);
    QThreadPool::globalInstance()->start(task);
    return nullptr;
}

size_t SerialportManager::pendingCount() const
{
    size_t n = 0;
    // Entries whose port has gone wait only for an answer to be dropped, so they are not counted.
    for (const Probe& p : probes_)
        n += p.wanted ? 1 : 0;
    return n;
}

void SerialportManager::deviceDiscovered(SerialportInfo info)
{
    if (findByName(info.portName) >= 0)
        return;
    const platform::PortInfo port = info.toPort();
    // A port that gave no answer is left alone when announced again, unless a search is on.
    // Unplugging it clears the mark, so plugging it in again brings a new probe.
    if (silent_.contains(port.path) && !searching_)
        return;
    if (SerialportEquipment* e = findOrProbe(port))
        if (delegate_)
            delegate_->onNewEquipment(e);
}

void SerialportManager::deviceRemoved(SerialportInfo info)
{
    // A port that goes while its probe runs: the probe's answer is dropped when it comes.
    for (Probe& p : probes_)
        if (p.port.name == info.portName) {
            p.wanted = false;
            p.again = false;
        }
    // The path is formed as in deviceDiscovered(), so it matches the one stored.
    silent_.remove(info.toPort().path);
    const int i = findByName(info.portName);
    if (i < 0)
        return;
    SerialportEquipment* e = devices_[size_t(i)];
    if (!e->stopLink())
        return;
    if (delegate_)
        delegate_->onEquipmentLost(e);
    devices_.erase(devices_.begin() + i);
    ports_.erase(ports_.begin() + i);
    delete e;
}

void SerialportManager::DeviceHasBeenChecked(std::shared_ptr<EquipmentInfo> pDeviceInfo,
                                             platform::PortInfo serialPortInfo)
{
    const std::shared_ptr<EquipmentInfo> info = std::move(pDeviceInfo);
    auto it = std::find_if(probes_.begin(), probes_.end(),
                           [&](const Probe& p) { return p.port.path == serialPortInfo.path; });
    if (it == probes_.end())
        return;
    const Probe probe = *it;
    // The entry goes before findOrProbe() is called below, which would otherwise find it and start
    // nothing. The copy above is used from here on.
    probes_.erase(it);
    if (!probe.wanted)
        return;
    // This answer belongs to an earlier arrival or to a probe cut short by stop(), so it is thrown
    // away. For example, after stop() and start() during a probe, the old answer lands here and a
    // new task starts with the current flags.
    if (probe.again) {
        if (notifier_)
            findOrProbe(probe.port);
        return;
    }
    if (!info) {
        if (notifier_)
            silent_.insert(serialPortInfo.path);
        return;
    }
    if (!notifier_) {
        return; // stopped meanwhile
    }
    auto* e = new (std::nothrow) SerialportEquipment(*info);
    if (!e) {
        qDebug() << "Memory is no enough...";
        return;
    }
    // A port that fails here is neither listed nor marked silent, so the next look() probes it
    // again.
    if (!e->initialize()) {
        delete e;
        qDebug() << "Equipment init fail...";
        return;
    }
    // Both lists grow together to keep their indexes matched, and before the delegate is called,
    // so that equipments() already includes the new hub.
    ports_.push_back(serialPortInfo);
    devices_.push_back(e);
    if (delegate_)
        delegate_->onNewEquipment(e);
}

void SerialportManager::equipments(std::vector<SerialportEquipment*>& out)
{
    // Appends to what out already holds. The manager still owns the objects, which last until
    // their port is removed or stop() runs.
    out.insert(out.end(), devices_.begin(), devices_.end());
}

void SerialportManager::look(bool silentToo)
{
    // Stopped: no port is probed.
    if (!notifier_ || !source_)
        return;
    const QList<platform::PortInfo> ports = source_->list();
    qDebug() << "Serial ports:" << ports.size();
    for (const platform::PortInfo& p : ports) {
        qDebug().noquote() << "  " << p.name;
        // Busy ports are skipped without being marked, so a later look can still probe them.
        if (p.busy || findKnown(p))
            continue;
        // A search forgets the silent mark and tries the port again; if it stays quiet, the answer
        // marks it anew.
        if (silentToo)
            silent_.remove(p.path);
        else if (silent_.contains(p.path))
            continue;
        findOrProbe(p);
    }
}

void SerialportManager::startSearch()
{
    // Until stopSearch(), silent ports that are announced again are probed as well.
    searching_ = true;
    look(true);
}

void SerialportManager::stopSearch()
{
    // Probes already running are not stopped, and hubs they find are still reported.
    searching_ = false;
}

} // namespace zucore::comm::internal
