/*
 * Turns hub commands called on the application's side into tasks for the worker's IO thread.
 * open() creates the worker and starts its thread; from then on queue() wraps a command in a
 * closure, and a true return means only that it was queued. Questions such as hubName() queue
 * nothing and read the snapshot the IO thread last published. Cancelling scans and setting the
 * posture delegate act on the worker directly from the caller's thread. At the end waitStopped()
 * has to join the thread while the transport subclass still exists, and the worker is deleted
 * after that.
 */
#include "zucore/comm/kovahelperimpl.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "zucore/comm/equipmentimpl.h"
#include "zucore/comm/firmwarebundle.h"
#include "zucore/comm/firmwareupdater.h"
#include "zucore/comm/hostaddresssource.h"
#include "zucore/comm/kovahelperimpl_p.h"
#include "zucore/comm/serialportdevice.h"

namespace zucore::comm::internal {

namespace kovaimpl_detail {
// A text that held a secret, wiped when the task that carries it is destroyed.
struct SecretText {
    explicit SecretText(std::string t) : text(std::move(t)) {}
    ~SecretText() { wipeSecret(text); }
    // Closures that need the text share one instance through a shared_ptr, so copying a task does
    // not duplicate the secret.
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    std::string text;
};
} // namespace kovaimpl_detail

using kovaimpl_detail::SecretText;

KovaHelperImpl::KovaHelperImpl() = default;

KovaHelperImpl::~KovaHelperImpl()
{
    // The thread must have ended by now: the subclass part is already destroyed, and with it the
    // openDevice() and releaseDevice() the worker calls.
    delete worker_;
    worker_ = nullptr;
    baseWorker_ = nullptr;
}

bool KovaHelperImpl::open(EquipmentImpl* device, const Clock* clock)
{
    // A helper opens once; the worker stays set after a stop, so a second open() is refused then
    // too.
    if (worker_ || !device)
        return false;
    worker_ = new (std::nothrow) KovaHelperImplPrivate(this, device, clock);
    if (!worker_)
        return false;
    baseWorker_ = worker_;
    // The delegate goes in before start(), because the new thread calls its onStart() ahead of the
    // loop.
    worker_->thread().setDelegate(worker_);
    worker_->thread().start();
    return true;
}

KovaProtocol* KovaHelperImpl::protocol() const
{
    return worker_ ? worker_->kovaProtocol() : nullptr;
}

void KovaHelperImpl::waitStopped()
{
    // A release without an earlier requestStop would otherwise wait forever.
    requestStop();
    // release() comes through here twice, directly and again from the destructor, hence the
    // joinable() check before joining.
    if (worker_ && worker_->thread().joinable())
        worker_->thread().join();
}

bool KovaHelperImpl::queue(std::function<void(KovaHelperImplPrivate&)> task, bool runAtStop)
{
    // Once the link has failed a command is turned down here and its task is never queued.
    if (!worker_ || worker_->linkFailed())
        return false;
    KovaHelperImplPrivate* w = worker_;
    // The closure keeps a plain pointer to the worker, which holds because the worker is deleted
    // only in the destructor, after the join. The function is moved in, so whatever the command
    // captured lives as long as the queued task.
    w->thread().addTask([w, task = std::move(task)] { w->runTask([&] { task(*w); }); }, runAtStop ? 1 : 0);
    return true;
}

bool KovaHelperImpl::requireHubPid()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskRequireHubPid(); });
}

bool KovaHelperImpl::requireWifiRouterInfo()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskRequireWifiRouterInfo(); });
}

bool KovaHelperImpl::requireNearbyWifiRouters()
{
    if (!worker_)
        return false;
    // The ticket is drawn on the caller's thread, before queueing, so that a cancel can also reach
    // a scan still waiting in the queue. With scan A, cancel, scan B in that order, A is given up
    // and B runs, even if the IO thread has started neither yet.
    const uint64_t scan = worker_->scans.take();
    return queue([scan](KovaHelperImplPrivate& w) { w.taskRequireNearbyWifiRouters(scan); });
}

bool KovaHelperImpl::cancelNearbyWifiRouters()
{
    if (!worker_)
        return false;
    // Not queued: a cancel in the queue would wait behind the very scan it is meant to end.
    worker_->scans.cancelAll();
    return true;
}

bool KovaHelperImpl::requireHostAddress()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskRequireHostAddress(); });
}

bool KovaHelperImpl::startCapture(int gyroType)
{
    return queue([gyroType](KovaHelperImplPrivate& w) { w.taskStartCapture(gyroType); });
}

bool KovaHelperImpl::stopCapture()
{
    // The one command queued as run-at-stop: if the stop is requested before its turn comes, it
    // still runs after the loop ends.
    return queue([](KovaHelperImplPrivate& w) { w.taskStopCapture(); }, true);
}

bool KovaHelperImpl::configureWifiRouter(const std::string& routerName, const std::string& password)
{
    // std::function needs a copyable closure and SecretText is not copyable, so a shared_ptr
    // carries it. It also gives the task the non-const string that taskConfigureWifiRouter()
    // takes, which a by-value capture in this lambda would not.
    auto secret = std::make_shared<SecretText>(password);
    return queue([routerName, secret](KovaHelperImplPrivate& w) {
        w.taskConfigureWifiRouter(false, routerName, secret->text);
    });
}

bool KovaHelperImpl::configureWifiRouterLong(const std::string& routerName, const std::string& password)
{
    auto secret = std::make_shared<SecretText>(password);
    return queue([routerName, secret](KovaHelperImplPrivate& w) {
        w.taskConfigureWifiRouter(true, routerName, secret->text);
    });
}

bool KovaHelperImpl::useHostAddress()
{
    HostAddressSource* source = hostAddressSource();
    if (!source)
        return false;
    const NetAddress address = source->hostAddress();
    // A null address, or one that fails the check against the source's interfaces, is refused
    // here, before anything is queued.
    if (address.isNull() || !address.isLocalAddress(source->interfaces()))
        return false;
    return setHostAddress(address);
}

bool KovaHelperImpl::setHostAddress(const NetAddress& address)
{
    return queue([address](KovaHelperImplPrivate& w) { w.taskSetHostAddress(address); });
}

bool KovaHelperImpl::setCompassParameters(int sensor, const double matrix[9], const double offset[3])
{
    // The caller's arrays may be gone when the task runs, so their values are copied into one
    // block: matrix in 0 to 8, offset in 9 to 11, so offset[2] lands in values[11]. A null matrix
    // gives nine zeros, not an identity matrix.
    std::array<double, 12> values{};
    for (int i = 0; i < 9; ++i)
        values[size_t(i)] = matrix ? matrix[i] : 0.0;
    for (int i = 0; i < 3; ++i)
        values[size_t(9 + i)] = offset ? offset[i] : 0.0;
    return queue([sensor, values](KovaHelperImplPrivate& w) { w.taskSetCompassParameters(sensor, values); });
}

bool KovaHelperImpl::correctGyroscope()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskCorrectGyroscope(); });
}

bool KovaHelperImpl::startTransmission()
{
    // The first argument is the command, the second the id of its result; the two numberings are
    // separate, here 46 and 4.
    return queue([](KovaHelperImplPrivate& w) { w.taskFixed(46, 4); });
}

bool KovaHelperImpl::zeroSensors()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskZeroSensors(); });
}

bool KovaHelperImpl::stopTransmission()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskFixed(47, kRequireStopTransmission); });
}

bool KovaHelperImpl::startCompassData(int sensor, IAsyncCompassDataDelegate* delegate)
{
    // Only the pointer is queued, so the delegate has to outlive this call and stay alive while
    // samples can still arrive.
    return queue([sensor, delegate](KovaHelperImplPrivate& w) { w.taskStartCompassData(sensor, delegate); });
}

bool KovaHelperImpl::stopCompassData(int sensor)
{
    return queue([sensor](KovaHelperImplPrivate& w) { w.taskStopCompassData(sensor); });
}

bool KovaHelperImpl::startCompassDataMode(IAsyncCompassDataDelegate* delegate, int value)
{
    return queue([delegate, value](KovaHelperImplPrivate& w) { w.taskStartCompassDataMode(delegate, value); });
}

bool KovaHelperImpl::stopCompassDataMode()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskStopCompassDataMode(); });
}

bool KovaHelperImpl::requireSensorsInfo()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskRequireSensorsInfo(); });
}

bool KovaHelperImpl::updateHubFirmware(
    int parts, kova::HWCP_FirmwareBundle* bundle, IAsyncUpdateFirmwareProgress* progress)
{
    // The task holds its own share of the images: the bundle object may go before it runs.
    std::shared_ptr<const kova::FirmwareImages> images = bundle ? bundle->images() : nullptr;
    if (!images)
        return false;
    // The images are shared with the task but progress is a bare pointer, which the caller must
    // keep alive until the update is over.
    return queue([parts, images, progress](
                     KovaHelperImplPrivate& w) { FirmwareUpdater::updateHub(w, uint32_t(parts), *images, progress); });
}

bool KovaHelperImpl::updateAllSensorsFirmware(
    int parts, kova::HWCP_FirmwareBundle* bundle, IAsyncUpdateFirmwareProgress* progress)
{
    std::shared_ptr<const kova::FirmwareImages> images = bundle ? bundle->images() : nullptr;
    if (!images)
        return false;
    return queue([parts, images, progress](KovaHelperImplPrivate& w) {
        // The sensor list as it stands when the task runs.
        std::map<HWCP_SENSORID, uint32_t> map;
        // Gives every listed sensor the same parts value: with three distinct sensors and parts 2,
        // the map holds three entries of 2. An empty list passes an empty map on.
        for (const SensorInfo& s : w.sensors())
            map[s.sensorId] = uint32_t(parts);
        FirmwareUpdater::updateSensors(w, map, *images, progress);
    });
}

bool KovaHelperImpl::updateSensorsFirmware(const std::map<HWCP_SENSORID, uint32_t>& parts,
    kova::HWCP_FirmwareBundle* bundle, IAsyncUpdateFirmwareProgress* progress)
{
    std::shared_ptr<const kova::FirmwareImages> images = bundle ? bundle->images() : nullptr;
    if (!images)
        return false;
    // The map is captured by value, so the caller may change or drop its own right after the call.
    return queue([parts, images, progress](
                     KovaHelperImplPrivate& w) { FirmwareUpdater::updateSensors(w, parts, *images, progress); });
}

bool KovaHelperImpl::sendCommand48()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskFixed(48, 35); });
}

bool KovaHelperImpl::sendCommand55(int value)
{
    return queue([value](KovaHelperImplPrivate& w) { w.taskSendCommand55(value); });
}

bool KovaHelperImpl::sendCommands66And67()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskSendCommands66And67(); });
}

bool KovaHelperImpl::setAsyncSensorPostureDelegate(IAsyncSensorPostureDelegate* delegate)
{
    if (!worker_)
        return false;
    worker_->setPostureDelegate(delegate);
    return true;
}

bool KovaHelperImpl::clearAsyncSensorPostureDelegate()
{
    if (!worker_)
        return false;
    // Called directly rather than queued, so that it can wait for a callback in flight; a queued
    // clear would return while the delegate might still be running.
    worker_->clearPostureDelegate();
    return true;
}

std::string KovaHelperImpl::hubName() const
{
    if (!worker_)
        return {};
    // Holding one snapshot keeps the flag and the identity bytes from the same publication, even
    // if the IO thread publishes a new one meanwhile.
    const auto s = worker_->snapshot();
    if (!(s->known & KovaHelperImplPrivate::IdentityKnown))
        return {};
    int32_t number = 0;
    // The identity is five letters followed by a 32-bit number at offset 5, which is not aligned,
    // hence memcpy. It is read in host byte order: on a little-endian machine bytes 2A 01 00 00
    // give 298.
    std::memcpy(&number, s->identity.data() + 5, sizeof number);
    return KovaHelperImplPrivate::formatSerial(reinterpret_cast<const char*>(s->identity.data()), number);
}

std::list<SensorInfo> KovaHelperImpl::sensorList() const
{
    if (!worker_)
        return {};
    return worker_->snapshot()->sensors;
}

std::optional<kova::HWCP_FIRMWARE_VERSION> KovaHelperImpl::hubFirmwareVersion() const
{
    if (!worker_)
        return std::nullopt;
    const auto s = worker_->snapshot();
    // Without the flag, the version in the snapshot may be just its zero-initialised default, so
    // the caller gets nullopt instead.
    if (!(s->known & KovaHelperImplPrivate::HubVersionKnown))
        return std::nullopt;
    return s->hubVersion;
}

bool KovaHelperImpl::requireHubFirmwareVersion()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskRequireHubFirmwareVersion(); });
}

bool KovaHelperImpl::isCapturing() const
{
    // A startCapture() that is still queued does not show here; the answer changes when the IO
    // thread publishes.
    return worker_ && worker_->snapshot()->streaming;
}

bool KovaHelperImpl::requireSensorsAllCorrect()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskRequireSensorsAllCorrect(); });
}

int KovaHelperImpl::dataFrequency() const
{
    if (!worker_)
        return 0;
    const auto s = worker_->snapshot();
    // Zero stands for "not known yet" until the sensors are known.
    return (s->known & KovaHelperImplPrivate::SensorsKnown) ? int(s->dataFrequency) : 0;
}

bool KovaHelperImpl::acceptSensorValues(const std::map<HWCP_SENSORID, uint32_t>&)
{
    return queue([](KovaHelperImplPrivate& w) { w.report(53, kResultSuccess); });
}

bool KovaHelperImpl::acknowledge(int)
{
    return queue([](KovaHelperImplPrivate& w) { w.report(54, kResultSuccess); });
}

bool KovaHelperImpl::setSensorMode0()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskSensorMode0(); });
}

bool KovaHelperImpl::modeExchange(int sensor, uint8_t mode, int requireId)
{
    // The result id does not follow from the mode (mode 5 uses 37, mode 1 uses 39), so callers
    // pass both as a pair. Modes 0 and 7 take no sensor and have tasks of their own.
    return queue([=](KovaHelperImplPrivate& w) { w.taskModeExchange(sensor, mode, requireId); });
}

bool KovaHelperImpl::setSensorMode5(int sensor)
{
    return modeExchange(sensor, 5, 37);
}

bool KovaHelperImpl::setSensorMode3(int sensor)
{
    return modeExchange(sensor, 3, 38);
}

bool KovaHelperImpl::setSensorMode1(int sensor)
{
    return modeExchange(sensor, 1, 39);
}

bool KovaHelperImpl::setSensorMode6(int sensor)
{
    return modeExchange(sensor, 6, 40);
}

bool KovaHelperImpl::setSensorMode4(int sensor)
{
    return modeExchange(sensor, 4, 41);
}

bool KovaHelperImpl::setSensorMode2(int sensor)
{
    return modeExchange(sensor, 2, 42);
}

bool KovaHelperImpl::setSensorMode7()
{
    return queue([](KovaHelperImplPrivate& w) { w.taskSensorMode7(); });
}

// ---- serial transport ----

SerialportKovaHelperImpl::SerialportKovaHelperImpl(const QString& devicePath) : path_(devicePath) {}

SerialportKovaHelperImpl::~SerialportKovaHelperImpl()
{
    // Has to happen in this class, before path_ is destroyed: openDevice() reads it on the IO
    // thread.
    waitStopped();
}

void SerialportKovaHelperImpl::release()
{
    waitStopped();
    // The object must have been created with new and may not be touched after this call. The IO
    // thread cannot be the caller, as it would be waiting for its own end.
    delete this;
}

IODevice* SerialportKovaHelperImpl::openDevice()
{
    // Created on the IO thread, so that the port's Qt objects belong to it. On success the caller
    // owns the device and gives it back through releaseDevice().
    auto* device = new SerialPortDevice;
    if (!device->open(path_)) {
        delete device;
        return nullptr;
    }
    return device;
}

void SerialportKovaHelperImpl::releaseDevice(IODevice* device)
{
    // The cast relies on the worker handing back the non-null pointer that openDevice() returned.
    auto* serial = static_cast<SerialPortDevice*>(device);
    serial->close();
    delete serial;
}

} // namespace zucore::comm::internal
