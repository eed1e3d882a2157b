/*
 * Runs the hub's tasks on a worker thread and tells their outcome through signals of device_. A
 * task runs inside runTask(), takes the protocol object from kovaProtocol(), makes one or more
 * exchanges, stores what it learned in private fields and ends in report() or a data signal.
 * Readers get an immutable copy of that state, which publish() swaps in under a mutex and
 * snapshot() hands out. What the hub sends unasked comes in through the on...() callbacks, which
 * serve the posture and compass delegates or start the restart handling. openWorker() has to
 * succeed before a task can reach the hub.
 */
#include <QMap>
#include <QMetaType>
#include <QVector>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

#include "zucore/comm/equipmentimpl.h"
#include "zucore/comm/firmwarebundle.h"
#include "zucore/comm/kovahelperimpl.h"
#include "zucore/comm/kovahelperimpl_p.h"

namespace zucore::comm::internal {

namespace kovaworker_detail {
// KovaProtocol::sendSensorMode() sends this same word as a confirmed exchange, while the paced
// tasks below write it as a bare frame, so a change of the value has to be made in both places.
constexpr uint32_t kCmdSensorMode = 0x20000026;
constexpr uint32_t kCmdModeFollowUp = 0x2000002B;
constexpr uint32_t kCmdGyroscope = 0x2000003E;
constexpr uint32_t kCmdCompassSave = 0x20000015;
constexpr uint32_t kCmdCompassApply = 0x2000002A;
constexpr uint32_t kCmdRestart = 63;
// Splits the start into three paths in taskStartCapture(): application versions below it, equal to
// it and above it are started with different commands.
const kova::HWCP_VERSION kSplitVersion{{1, 0, 1, 27}};

// Queued connections look argument types up by the name written in the signal, so a typedef such
// as HWCP_SENSORID needs its own entry even though it is a uint8_t. Without one Qt drops the
// queued call with a runtime warning. Registering a name again does no harm, so each constructor
// may run this.
void registerWorkerMetaTypes()
{
    registerNetAddressMetaTypes();
    qRegisterMetaType<uint8_t>("HWCP_SENSORID");
    qRegisterMetaType<uint32_t>("WUINT32");
    qRegisterMetaType<QVector<double>>("QVector<double>");
    qRegisterMetaType<KovaHelper::IAsyncCompassDataDelegate*>(
        "zucore::comm::KovaHelper::IAsyncCompassDataDelegate*");
    qRegisterMetaType<QMap<uint8_t, quint32>>("QMap<HWCP_SENSORID, quint32>");
    qRegisterMetaType<kova::HWCP_FirmwareBundle*>("kova::HWCP_FirmwareBundle*");
    qRegisterMetaType<KovaHelper::IAsyncUpdateFirmwareProgress*>(
        "zucore::comm::KovaHelper::IAsyncUpdateFirmwareProgress*");
}
} // namespace kovaworker_detail

using namespace kovaworker_detail;

KovaHelperImplPrivate::KovaHelperImplPrivate(KovaHelperImpl* owner, EquipmentImpl* device, const Clock* clock)
    : BaseHelperImplPrivate(clock), owner_(owner), device_(device), snapshot_(std::make_shared<KovaSnapshot>())
{
    registerWorkerMetaTypes();
}

// The thread has to end before the members go, because queued and delayed tasks capture this.
// joinable() covers a thread that was never started, and sensors_ is cleared after the join since
// tasks write to it.
KovaHelperImplPrivate::~KovaHelperImplPrivate()
{
    if (thread_.joinable()) {
        thread_.requestStop();
        thread_.join();
    }
    sensors_.clear();
}

// ---- opening ----

IODevice* KovaHelperImplPrivate::openDevice()
{
    return owner_->openDevice();
}

void KovaHelperImplPrivate::releaseDevice(IODevice* device)
{
    owner_->releaseDevice(device);
}

// The delegates are set before setProtocol() hands the object over, so a message that comes with
// the first read already has a receiver. When the link does not open, the result goes out under
// request id 0 before failOpen() runs.
bool KovaHelperImplPrivate::openWorker()
{
    link_ = openDevice();
    if (!link_) {
        report(0, kResultLinkNotOpened);
        failOpen();
        return false;
    }
    auto p = std::make_unique<KovaProtocol>(link_, clock_);
    p->setMotionDataDelegate(this);
    p->setDelegate(this);
    p->setProductionDelegate(this);
    setProtocol(std::move(p));
    publish();
    return true;
}

// Motion records are decoded just while a posture delegate is set. onMotionData() tests the same
// pointer the other way round, so motion reaches either the delegate as records or the device as
// raw frames.
void KovaHelperImplPrivate::beforePoll()
{
    if (Protocol* p = protocol())
        p->setMotionDecoding(posture_.load() != nullptr);
}

// ---- bookkeeping ----

void KovaHelperImplPrivate::report(int requireId, int code)
{
    // The state the result tells of is readable before the result reaches the GUI thread.
    publish();
    // The id tells the receiver which request ended. Id 0 marks events no request asked for, such
    // as a link that did not open or a restarted hub.
    emit device_->RecvResult(uint(requireId), uint(code));
}

// inTask_ tells onHubErrorReport() that an exchange may be under way, so work put off with
// addDelayTask() has to go through here again. The closing publish() covers tasks that end in a
// data signal instead of report().
void KovaHelperImplPrivate::runTask(const std::function<void()>& task)
{
    inTask_ = true;
    task();
    inTask_ = false;
    publish();
}

// The copy is built before the mutex is taken, so readers wait just for the pointer swap. The
// fields are read here without a lock, which means this has to run on the thread that changes
// them.
void KovaHelperImplPrivate::publish()
{
    auto s = std::make_shared<KovaSnapshot>();
    s->known = known_;
    s->identity = identity_;
    s->hubVersion = hubVersion_;
    s->sensors = sensors_;
    s->dataFrequency = dataFrequency_;
    Protocol* p = protocol();
    s->streaming = p && p->isStreaming();
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    snapshot_ = std::move(s);
}

// The returned pointer keeps its snapshot alive and unchanged after publish() swaps in a newer
// one, so the caller reads it without holding the mutex.
std::shared_ptr<const KovaSnapshot> KovaHelperImplPrivate::snapshot() const
{
    std::lock_guard<std::mutex> lock(snapshotMutex_);
    return snapshot_;
}

// The letters have no closing NUL, so they are printed one by one, and the number is padded to at
// least six digits: A, B, C, D, E with 42 gives "ABCDE000042". The longest result, with a sign and
// ten digits, is 16 characters and fits the buffer. A zero letter would end the string early.
std::string KovaHelperImplPrivate::formatSerial(const char letters[5], int32_t number)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%c%c%c%c%c%.6d", letters[0], letters[1], letters[2], letters[3], letters[4],
                  number);
    return buf;
}

// ---- hub version cache ----

void KovaHelperImplPrivate::clearHubFirmwareVersion()
{
    // With the flag gone the next taskStartCapture() asks the hub for its versions again instead
    // of choosing its path from the cached ones.
    known_ &= ~uint32_t(HubVersionKnown);
    hubVersion_ = kova::HWCP_FIRMWARE_VERSION{};
    publish();
}

void KovaHelperImplPrivate::setHubFirmwareVersion(const kova::HWCP_FIRMWARE_VERSION& version)
{
    hubVersion_ = version;
    known_ |= HubVersionKnown;
    publish();
}

// ---- sensor list ----

void KovaHelperImplPrivate::clearSensors()
{
    sensors_.clear();
}

namespace {
// Finds the record of a sensor or adds one, so serials and versions can arrive in either order and
// a repeated id updates its record instead of adding a second. The reference stays valid while
// others are appended, because a std::list does not move its elements.
SensorInfo& sensorRecord(std::list<SensorInfo>& list, HWCP_SENSORID id)
{
    for (auto& s : list)
        if (s.sensorId == id)
            return s;
    SensorInfo fresh;
    fresh.sensorId = id;
    list.push_back(fresh);
    return list.back();
}
} // namespace

// Fills in the serial half of each record and leaves the version half alone. The flags tell which
// halves hold data, since the two lists need not name the same sensors.
void KovaHelperImplPrivate::mergeSensorSerials(const std::vector<KovaSerialItem>& items)
{
    for (const auto& item : items) {
        SensorInfo& s = sensorRecord(sensors_, item.sensorId);
        int32_t number = 0;
        std::memcpy(&number, &item.number, sizeof number);
        s.serial = formatSerial(item.letters, number);
        s.flags |= SensorInfo::HasSerial;
    }
}

void KovaHelperImplPrivate::mergeSensorVersions(const std::vector<kova::HWCP_SENSOR_VERSION>& items)
{
    for (const auto& item : items) {
        SensorInfo& s = sensorRecord(sensors_, item.sensorId);
        s.firmwareVersion = item.version;
        s.flags |= SensorInfo::HasVersion;
    }
}

// ---- the start ----

void KovaHelperImplPrivate::taskStartCapture(int gyroType)
{
    KovaProtocol* p = kovaProtocol();
    // While the latch is 1, handleRestart() returns at once, so error reports that come during the
    // start do not trigger a restart. In this file it goes back to 0 solely on the
    // startStreaming() path below.
    restartLatch_ = 1;
    if (!p) {
        report(1, kResultWriteFailed);
        return;
    }
    if ((known_ & HubVersionKnown) && (known_ & IdentityKnown)) {
        // The cached versions are those of the hub that told its identity: another hub
        // answering on this link is asked for its own.
        uint8_t rec[10] = {};
        // A failed read does not end the start. It drops both flags, so the versions are asked for
        // again below, and it is that request which reports a dead link.
        if (p->readHubIdentity(KovaProtocol::kHubAddress, rec) != Protocol::Success) {
            known_ &= ~(HubVersionKnown | IdentityKnown);
        } else if (std::memcmp(identity_.data(), rec + 1, identity_.size()) != 0) {
            std::memcpy(identity_.data(), rec + 1, identity_.size());
            known_ &= ~HubVersionKnown;
        }
    }
    // Reached with nothing cached or after the check above dropped the cache. The version has to
    // be known here, as the choice of start command depends on it, and a failure is reported as
    // request 6, the id of the version query.
    if (!(known_ & HubVersionKnown)) {
        uint8_t rec[17] = {};
        const int r = p->readHubVersions(rec);
        if (r != Protocol::Success) {
            report(6, mapProtocolResult(r));
            return;
        }
        // The first byte of the record is not part of the versions, so the copy starts at rec + 1.
        // That leaves 16 bytes, which sizeof hubVersion_ must not exceed.
        std::memcpy(&hubVersion_, rec + 1, sizeof hubVersion_);
        known_ |= HubVersionKnown;
    }
    const int cmp = kova::compareVersion(hubVersion_.application, kSplitVersion);
    // Oldest path: one serial query with start flag 1 both lists the sensors and starts the
    // stream. No sensor versions are read, so the records carry HasSerial alone.
    if (cmp < 0) {
        clearSensors();
        std::vector<KovaSerialItem> serials;
        uint32_t freq = 0;
        const int r = p->querySensorSerials(1, serials, &freq);
        if (r == Protocol::Success) {
            mergeSensorSerials(serials);
            dataFrequency_ = freq;
            known_ |= SensorsKnown;
            // The expected rate is half the frequency the hub tells, rounded down: 120 gives 60,
            // 121 also gives 60.
            p->setExpectedRate(int(dataFrequency_ >> 1));
        }
        report(1, mapProtocolResult(r));
        return;
    }
    if (cmp == 0) {
        clearSensors();
        std::vector<kova::HWCP_SENSOR_VERSION> versions;
        // The versions are asked for first because the serial query below starts the stream. They
        // are held back until that query succeeds too, so a failed start leaves the list empty,
        // not half filled.
        int r = p->querySensorVersions(versions);
        if (r != Protocol::Success) {
            report(22, mapProtocolResult(r));
            return;
        }
        std::vector<KovaSerialItem> serials;
        uint32_t freq = 0;
        r = p->querySensorSerials(1, serials, &freq);
        if (r == Protocol::Success) {
            mergeSensorSerials(serials);
            mergeSensorVersions(versions);
            dataFrequency_ = freq;
            known_ |= SensorsKnown;
            p->setExpectedRate(int(dataFrequency_ >> 1));
        }
        report(1, mapProtocolResult(r));
        return;
    }
    // Values other than 0 and 1 become 2, so -1 and 5 both send mode 2.
    const int32_t gyroMode = gyroType == 0 ? 0 : gyroType == 1 ? 1 : 2;
    KovaStartInfo info;
    // Newest path: one command brings serials, hub versions, identity and sensor versions
    // together. info is filled on success alone, so the old sensor list is dropped either way and
    // rebuilt just from a complete answer.
    const int r = p->startStreaming(gyroMode, info);
    clearSensors();
    if (r == Protocol::Success) {
        mergeSensorSerials(info.serials);
        mergeSensorVersions(info.versions);
        // Identity and hub versions are refreshed together here, which keeps the cached pair
        // belonging to one hub for the comparison at the next start.
        std::memcpy(identity_.data(), info.hubIdentity + 1, identity_.size());
        std::memcpy(&hubVersion_, info.hubVersions + 1, sizeof hubVersion_);
        dataFrequency_ = info.dataFrequency;
        known_ |= IdentityKnown | SensorsKnown | HubVersionKnown;
    }
    // Runs after a failure as well; dataFrequency_ then still holds its earlier value and the rate
    // follows from that.
    p->setExpectedRate(int(dataFrequency_ >> 1));
    restartLatch_ = 0;
    report(1, mapProtocolResult(r));
}

void KovaHelperImplPrivate::taskStopCapture()
{
    KovaProtocol* p = kovaProtocol();
    // sendFixedCommand() clears the streaming flag for 47 before it sends, so the snapshot
    // published by report() already shows the stream as stopped, even when the hub did not answer.
    report(3, p ? mapProtocolResult(p->sendFixedCommand(47)) : kResultWriteFailed);
}

// ---- queries ----

void KovaHelperImplPrivate::taskRequireHubPid()
{
    KovaProtocol* p = kovaProtocol();
    uint8_t rec[10] = {};
    // A missing protocol is treated as LinkFailed, so one error branch serves both cases. The
    // query tasks below use the same pattern.
    const int r = p ? p->readHubIdentity(KovaProtocol::kHubAddress, rec) : Protocol::LinkFailed;
    if (r != Protocol::Success) {
        report(5, mapProtocolResult(r));
        return;
    }
    std::memcpy(identity_.data(), rec + 1, identity_.size());
    known_ |= IdentityKnown;
    int32_t number = 0;
    // The identity is five letters followed by a four-byte number. The number is copied out
    // because offset 5 is not aligned for an int32_t.
    std::memcpy(&number, identity_.data() + 5, sizeof number);
    emit device_->RecvSorbelHubPid(
        QString::fromStdString(formatSerial(reinterpret_cast<const char*>(identity_.data()), number)));
}

void KovaHelperImplPrivate::taskRequireHubFirmwareVersion()
{
    KovaProtocol* p = kovaProtocol();
    uint8_t rec[17] = {};
    const int r = p ? p->readHubVersions(rec) : Protocol::LinkFailed;
    if (r != Protocol::Success) {
        report(6, mapProtocolResult(r));
        return;
    }
    std::memcpy(&hubVersion_, rec + 1, sizeof hubVersion_);
    known_ |= HubVersionKnown;
    emit device_->RecvHubFirmwareVersion(hubVersion_);
}

void KovaHelperImplPrivate::taskRequireWifiRouterInfo()
{
    KovaProtocol* p = kovaProtocol();
    std::string name, password;
    const int r = p ? p->readWifiRouter(name, password) : Protocol::LinkFailed;
    // The hub hands its password out in clear; it is dropped here and never passed on.
    wipeSecret(password);
    if (r != Protocol::Success) {
        report(9, mapProtocolResult(r));
        return;
    }
    emit device_->RecvWifiRouterWifiInfo(name, std::string());
}

void KovaHelperImplPrivate::taskRequireNearbyWifiRouters(uint64_t scan)
{
    // The same test serves the check before sending and, handed to scanWifiRouters(), the long
    // wait inside the exchange, so a stop request also ends a scan that is already running.
    const auto cancelled = [this, scan] { return scans.cancelled(scan); };
    KovaProtocol* p = kovaProtocol();
    std::list<HWCP_LISTITEM> items;
    // A scan stopped while it still waited in the queue is not sent at all.
    int r = Protocol::Cancelled;
    if (!cancelled())
        r = p ? p->scanWifiRouters(items, cancelled) : int(Protocol::LinkFailed);
    if (r == Protocol::Cancelled) {
        report(10, kResultCancelled);
        return;
    }
    if (r != Protocol::Success) {
        report(10, mapProtocolResult(r));
        return;
    }
    std::list<WifiInfo> routers;
    for (const auto& it : items) {
        WifiInfo w;
        // A name that fills its whole field has no closing NUL, so the length is bounded by the
        // size of the field.
        w.name.assign(it.name, strnlen(it.name, sizeof it.name));
        w.value = it.value;
        w.strength = it.signedValue;
        w.protection = it.fourth;
        routers.push_back(std::move(w));
    }
    emit device_->RecvNearbyWifiRouters(routers);
}

void KovaHelperImplPrivate::taskRequireHostAddress()
{
    KovaProtocol* p = kovaProtocol();
    std::string address;
    int32_t port = 0;
    const int r = p ? p->readHostAddress(address, port) : Protocol::LinkFailed;
    if (r != Protocol::Success) {
        report(8, mapProtocolResult(r));
        return;
    }
    hostAddress_ = NetAddress(address, uint16_t(port));
    emit device_->RecvHostAddress(hostAddress_);
}

void KovaHelperImplPrivate::taskRequireSensorsAllCorrect()
{
    KovaProtocol* p = kovaProtocol();
    std::map<uint8_t, uint32_t> states;
    const int r = p ? p->querySensorStates(states) : Protocol::LinkFailed;
    if (r != Protocol::Success) {
        report(11, mapProtocolResult(r));
        return;
    }
    // The states come as a std::map and are copied into SensorValueMap, the type the signal
    // carries.
    emit device_->RecvSensorsAllCorrectResult(SensorValueMap(states.begin(), states.end()));
}

void KovaHelperImplPrivate::taskRequireSensorsInfo()
{
    KovaProtocol* p = kovaProtocol();
    // The list is emptied before the first request, so after a failure no records of an earlier
    // query remain. If just the serial query fails, the records keep their versions and lack
    // HasSerial.
    clearSensors();
    if (!p) {
        report(22, kResultWriteFailed);
        return;
    }
    std::vector<kova::HWCP_SENSOR_VERSION> versions;
    int r = p->querySensorVersions(versions);
    if (r != Protocol::Success) {
        report(22, mapProtocolResult(r));
        return;
    }
    mergeSensorVersions(versions);
    std::vector<KovaSerialItem> serials;
    // Flag 0 asks for the serials without starting the stream. That form of the answer has no
    // frequency, hence the null pointer.
    r = p->querySensorSerials(0, serials, nullptr);
    if (r != Protocol::Success) {
        report(23, mapProtocolResult(r));
        return;
    }
    mergeSensorSerials(serials);
    known_ |= SensorsKnown;
    emit device_->RecvSensorsInfo(sensors_);
}

// ---- settings ----

void KovaHelperImplPrivate::taskConfigureWifiRouter(bool longForm, const std::string& name, std::string& password)
{
    KovaProtocol* p = kovaProtocol();
    int code = kResultWriteFailed;
    // The frame builder splits the text at its first ':', so a name holding one would
    // reach the hub cut short: it is refused before anything is sent.
    if (p && name.find(':') == std::string::npos)
        code = mapProtocolResult(longForm ? p->setWifiRouterLong(name, password) : p->setWifiRouter(name, password));
    // The password comes in by non-const reference so that the caller's own string is wiped,
    // whether it was sent, refused or never tried.
    wipeSecret(password);
    report(13, code);
}

void KovaHelperImplPrivate::taskSetHostAddress(const NetAddress& address)
{
    KovaProtocol* p = kovaProtocol();
    report(12, p ? mapProtocolResult(p->setHostAddress(address.toString())) : kResultWriteFailed);
}

// Writes the twelve values as floats, then sends the save and apply commands to the same sensor.
// Each step needs the one before it, so the first failure ends the chain and its result is what
// request 14 reports.
void KovaHelperImplPrivate::taskSetCompassParameters(int sensor, const std::array<double, 12>& values)
{
    KovaProtocol* p = kovaProtocol();
    if (!p) {
        report(14, kResultWriteFailed);
        return;
    }
    float f[12];
    for (size_t i = 0; i < 12; ++i)
        f[i] = float(values[i]);
    int r = p->writeCompassParameters(uint8_t(sensor), f);
    if (r == Protocol::Success)
        r = p->sendCommand(kCmdCompassSave, nullptr, 0, uint32_t(uint8_t(sensor)));
    if (r == Protocol::Success)
        r = p->sendCommand(kCmdCompassApply, nullptr, 0, uint32_t(uint8_t(sensor)));
    report(14, mapProtocolResult(r));
}

// Works for the commands sendFixedCommand() accepts: 46, 47, 48 and 67. Another number comes back
// as LinkFailed without anything being sent.
void KovaHelperImplPrivate::taskFixed(int command, int requireId)
{
    KovaProtocol* p = kovaProtocol();
    report(requireId, p ? mapProtocolResult(p->sendFixedCommand(command)) : kResultWriteFailed);
}

void KovaHelperImplPrivate::taskSendCommand55(int value)
{
    KovaProtocol* p = kovaProtocol();
    report(34, p ? mapProtocolResult(p->sendSensorSetting(value)) : kResultWriteFailed);
}

// The reported id tells how far the pair got: 32 when 66 failed and 67 was not sent, 33 when 67
// failed, 31 when both succeeded.
void KovaHelperImplPrivate::taskSendCommands66And67()
{
    KovaProtocol* p = kovaProtocol();
    if (!p) {
        report(32, kResultWriteFailed);
        return;
    }
    std::map<uint8_t, uint32_t> scratch;
    const int r = p->resetSensorStates(scratch);
    if (r != Protocol::Success) {
        report(32, mapProtocolResult(r));
        return;
    }
    const int r2 = p->sendFixedCommand(67);
    report(r2 == Protocol::Success ? 31 : 33, mapProtocolResult(r2));
}

// ---- compass ----

void KovaHelperImplPrivate::taskStartCompassData(int sensor, KovaHelper::IAsyncCompassDataDelegate* delegate)
{
    // Stored before the first command, since samples may arrive as soon as the hub accepts command
    // 46 and would be dropped without a delegate.
    compass_.store(delegate);
    KovaProtocol* p = kovaProtocol();
    const int r = p ? p->sendToSensor10(uint8_t(sensor)) : Protocol::LinkFailed;
    if (r != Protocol::Success) {
        report(25, mapProtocolResult(r));
        return;
    }
    const int r2 = p->sendFixedCommand(46);
    // Id 25 stands for success and for a failed first step, id 47 for a failed second step. This
    // 47 is a request id and has nothing to do with command 47.
    report(r2 == Protocol::Success ? 25 : 47, mapProtocolResult(r2));
}

void KovaHelperImplPrivate::taskStopCompassData(int sensor)
{
    // Cleared before the stop commands, so samples still on their way find no delegate and are
    // dropped.
    compass_.store(nullptr);
    KovaProtocol* p = kovaProtocol();
    int r = p ? p->sendFixedCommand(47) : Protocol::LinkFailed;
    if (r == Protocol::Success)
        r = p->sendToSensor13(uint8_t(sensor));
    report(26, mapProtocolResult(r));
}

void KovaHelperImplPrivate::taskStartCompassDataMode(KovaHelper::IAsyncCompassDataDelegate* delegate, int value)
{
    compass_.store(delegate);
    KovaProtocol* p = kovaProtocol();
    // The copy fixes the payload at four bytes whatever the size of int.
    const int32_t v = value;
    const int r = p ? p->sendCommandAwaitData(45, &v, sizeof v, 0) : Protocol::LinkFailed;
    if (r != Protocol::Success) {
        report(27, mapProtocolResult(r));
        return;
    }
    const int r2 = p->sendFixedCommand(46);
    report(r2 == Protocol::Success ? 27 : 48, mapProtocolResult(r2));
}

void KovaHelperImplPrivate::taskStopCompassDataMode()
{
    compass_.store(nullptr);
    KovaProtocol* p = kovaProtocol();
    int r = p ? p->sendFixedCommand(47) : Protocol::LinkFailed;
    if (r == Protocol::Success)
        r = p->sendFixedCommand(48);
    report(28, mapProtocolResult(r));
}

// ---- paced tasks ----

void KovaHelperImplPrivate::taskSensorMode0()
{
    KovaProtocol* p = kovaProtocol();
    const uint8_t mode = 0;
    // The frame is written without waiting for an answer, so success in this task means that both
    // writes went out, not that the hub took the mode.
    if (!p || !p->sendFrame(kCmdSensorMode, &mode, 1, 0)) {
        report(36, kResultWriteFailed);
        return;
    }
    p->pause(1500);
    // resendLast() repeats the frame most recently sent, so no other command may be sent between
    // the first write and this line.
    report(36, p->resendLast() ? kResultSuccess : kResultWriteFailed);
}

void KovaHelperImplPrivate::taskSensorMode7()
{
    KovaProtocol* p = kovaProtocol();
    const uint8_t mode = 7;
    if (!p || !p->sendFrame(kCmdSensorMode, &mode, 1, 0)) {
        report(43, kResultWriteFailed);
        return;
    }
    p->pause(2000);
    // Id 43 means the mode frame was not written, id 44 tells the outcome of the follow-up frame.
    report(44, p->sendFrame(kCmdModeFollowUp, nullptr, 0, 0) ? kResultSuccess : kResultWriteFailed);
}

void KovaHelperImplPrivate::taskModeExchange(int sensor, uint8_t mode, int requireId)
{
    KovaProtocol* p = kovaProtocol();
    report(requireId, p ? mapProtocolResult(p->sendSensorMode(uint8_t(sensor), mode)) : kResultWriteFailed);
}

void KovaHelperImplPrivate::taskCorrectGyroscope()
{
    KovaProtocol* p = kovaProtocol();
    bool written = p && p->sendFrame(kCmdGyroscope, nullptr, 0, 0);
    // Writes the frame twice more, 2 ms apart, and stops at the first write that fails. No answer
    // is read; the outcome comes from the query below.
    for (int i = 0; written && i < 2; ++i) {
        clock_->sleepMs(2);
        written = p->resendLast() != nullptr;
    }
    if (!written) {
        report(20, kResultWriteFailed);
        return;
    }
    // The check is queued with a delay instead of slept through, so the worker is free for other
    // tasks meanwhile. The protocol is fetched anew inside, because it may have changed or gone by
    // then.
    thread_.addDelayTask(
        [this] {
            runTask([this] {
                KovaProtocol* q = kovaProtocol();
                std::set<uint8_t> ids;
                const int r = q ? q->querySensorsWithFlag(ids) : Protocol::LinkFailed;
                if (r != Protocol::Success) {
                    report(20, mapProtocolResult(r));
                    return;
                }
                emit device_->RecvSensorsCorrectResult(std::list<HWCP_SENSORID>(ids.begin(), ids.end()));
            });
        },
        2000);
}

void KovaHelperImplPrivate::taskZeroSensors()
{
    KovaProtocol* p = kovaProtocol();
    const int r = p ? p->sendFixedCommand(47) : Protocol::LinkFailed;
    if (r != Protocol::Success) {
        report(17, mapProtocolResult(r));
        return;
    }
    // Command 47 stops the stream first and 46 follows after the delay. Request 17 is reported
    // once: here after the delay, or above when the stop already failed.
    thread_.addDelayTask(
        [this] {
            runTask([this] {
                KovaProtocol* q = kovaProtocol();
                report(17, q ? mapProtocolResult(q->sendFixedCommand(46)) : kResultWriteFailed);
            });
        },
        2000);
}

// ---- what the hub sends on its own ----

void KovaHelperImplPrivate::onMotionData(MsgCodec* codec, const uint8_t* frame, size_t len)
{
    if (posture_.load())
        return;
    // A frame counts as motion just when the device took it, so frames nobody received do not
    // raise the count.
    if (device_->deliverMotion(frame, int(len)))
        codec->countMotionFrame();
}

void KovaHelperImplPrivate::onCompassSample(MsgCodec*, uint8_t sensorId, uint16_t x, uint16_t y, uint16_t z)
{
    if (auto* d = compass_.load())
        d->onCompassData(sensorId, x, y, z);
}

void KovaHelperImplPrivate::onSensorPosture(MsgCodec*, const HWCP_MOTIONRECORD& record)
{
    // Held during the whole call so that setPostureDelegate() can wait for it to end. The mutex is
    // recursive because a delegate may replace or clear itself from inside onPosture().
    std::lock_guard<std::recursive_mutex> lock(postureCall_);
    if (auto* d = posture_.load())
        d->onPosture(record.sensorId, &record.samples[0], &record);
}

void KovaHelperImplPrivate::onHubErrorReport(uint32_t)
{
    // Inside a task's exchange the restart waits for the task to end, so that its frames
    // never take the place of the command the exchange may resend.
    if (inTask_) {
        thread_.addTask([this] { runTask([this] { handleRestart(); }); });
        return;
    }
    handleRestart();
    publish();
}

// Writes the restart command three times, 2 ms apart, without waiting for an answer. The latch
// makes a burst of error reports count once: with it at 1 the later ones return at once until a
// start sets it back to 0.
void KovaHelperImplPrivate::handleRestart()
{
    if (restartLatch_ == 1)
        return;
    restartLatch_ = 1;
    if (KovaProtocol* p = kovaProtocol()) {
        p->sendFrame(kCmdRestart, nullptr, 0, 0);
        clock_->sleepMs(2);
        p->resendLast();
        clock_->sleepMs(2);
        p->resendLast();
    }
    device_->setAsyncDelegate(nullptr);
    report(0, kResultHubRestarted);
}

// ---- posture delegate ----

void KovaHelperImplPrivate::setPostureDelegate(KovaHelper::IAsyncSensorPostureDelegate* delegate)
{
    // The store comes first, so a call that begins from now on sees the new pointer. Taking the
    // mutex afterwards then waits for a call that may still be using the old one.
    posture_.store(delegate);
    // The old delegate may be gone once this returns.
    std::lock_guard<std::recursive_mutex> lock(postureCall_);
}

void KovaHelperImplPrivate::clearPostureDelegate()
{
    posture_.store(nullptr);
    std::lock_guard<std::recursive_mutex> lock(postureCall_);
}

} // namespace zucore::comm::internal
