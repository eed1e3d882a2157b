/*
 * Runs firmware updates of one device for a window, without widgets of its own. Taking a device
 * puts this object in as observer of the device and of the manager; answers to version queries
 * then come in through onResult and go out as signals. Each run gets its own relay, which carries
 * reports from the caller's thread to the controller's thread, where handleProgress and
 * handleError work on the list of live relays. A run needs a current device and a loaded bundle,
 * and releasing the device cuts its relays and restores the earlier observers.
 */
#include "app/tools/firmware/updateoper.h"

#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelper.h"
#include "zusdk/zuapplication.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QMetaObject>

#include <atomic>
#include <mutex>
#include <vector>

using zucore::comm::kova::HWCP_FirmwareBundle;
using zucore::comm::kova::HWCP_VERSION;

// ---- the relay ----

struct FirmwareProgressRelay::State {
    // Guards target. It is held while a report is being queued, so cut() cannot return between the
    // null check and the post.
    std::mutex mutex;
    UpdateOper* target = nullptr;
    // Read by the queued calls when they finally run, which may be after cut(); they test it
    // before touching target.
    std::atomic<bool> cut{false};
};

namespace relay_detail {
// Every relay ever made; they outlive every device task, also at shut-down.
std::mutex& listMutex()
{
    static std::mutex m;
    return m;
}
std::vector<FirmwareProgressRelay*>& relayList()
{
    // Allocated with new and not deleted, so no static destructor ends the list at exit while a
    // device thread may still hold a relay from it.
    static auto* list = new std::vector<FirmwareProgressRelay*>;
    return *list;
}
}  // namespace relay_detail

FirmwareProgressRelay::FirmwareProgressRelay(UpdateOper* target, Run run)
    : state_(std::make_shared<State>())
    , run_(run)
{
    state_->target = target;
}

// The relay goes into the process-wide list and is not taken out again. Dropping it from relays_
// therefore forgets it without freeing it, and a late call on it still finds a living object.
FirmwareProgressRelay* FirmwareProgressRelay::create(UpdateOper* target, Run run)
{
    auto* relay = new FirmwareProgressRelay(target, run);
    std::lock_guard<std::mutex> lock(relay_detail::listMutex());
    relay_detail::relayList().push_back(relay);
    return relay;
}

void FirmwareProgressRelay::onProgress(const zucore::comm::kova::HWCP_UPDATE_PROGRESS* progress, int step, int total)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    UpdateOper* target = state_->target;
    if (!target || !progress)
        return;
    // Plain values are copied out here because the queued call runs later, when the progress
    // structure may no longer exist.
    const uint8_t id = progress->target;
    const int code = int(progress->state);
    auto state = state_;
    FirmwareProgressRelay* self = this;
    QMetaObject::invokeMethod(
        target,
        [state, self, id, code, step, total] {
            // A report queued before cut() is still delivered by the event loop. This test drops
            // it, since target is null by then.
            if (!state->cut.load())
                state->target->handleProgress(self, id, code, step, total);
        },
        Qt::QueuedConnection);
}

// This leads only to handleError. When the last progress report has already ended the run, the
// relay is off the live list and handleError ignores the call.
void FirmwareProgressRelay::onEnd(int code)
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    UpdateOper* target = state_->target;
    if (!target)
        return;
    auto state = state_;
    FirmwareProgressRelay* self = this;
    QMetaObject::invokeMethod(
        target,
        [state, self, code] {
            if (!state->cut.load())
                state->target->handleError(self, code);
        },
        Qt::QueuedConnection);
}

void FirmwareProgressRelay::cut()
{
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->cut.store(true);
    state_->target = nullptr;
}

bool FirmwareProgressRelay::isCut() const
{
    return state_->cut.load();
}

// ---- the controller ----

UpdateOper::UpdateOper(QObject* parent)
    : QObject(parent)
{}

// The observers go back first, so that neither the device nor the manager is left pointing at a
// destroyed object.
UpdateOper::~UpdateOper()
{
    releaseDevice();
    cutRelays();
}

QString UpdateOper::versionText(const HWCP_VERSION& v)
{
    return QStringLiteral("%1.%2.%3.%4").arg(v.field[0]).arg(v.field[1]).arg(v.field[2]).arg(v.field[3]);
}

// A path set by setBundlePath wins. Without an application object or data folder the result is
// empty, which loadFirmwareBundle takes as a failure.
QString UpdateOper::bundlePath() const
{
    if (!bundlePath_.isEmpty())
        return bundlePath_;
    ZUApplication* app = ZUApplication::instance();
    const QString folder = app ? app->commonAppDataPath() : QString();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Firmware.fb"));
}

bool UpdateOper::loadFirmwareBundle()
{
    if (bundle_)
        return true;
    const QString path = bundlePath();
    // Loaded into a local object and moved to bundle_ only when load returns 1, so a refused file
    // leaves no half-read bundle behind.
    auto bundle = std::make_unique<HWCP_FirmwareBundle>();
    if (path.isEmpty() || bundle->load(QFile::encodeName(path).toStdString()) != 1) {
        // The reason goes to the debug output; the user sees that there is no usable file.
        qDebug() << "Firmware bundle refused:" << HWCP_FirmwareBundle::errorText(bundle->lastError());
        return false;
    }
    bundle_ = std::move(bundle);
    onQueryFirmWare();
    return true;
}

// Stores the four versions of the bundle as well as showing them: UpdateWidget later compares
// these fields with what the device reports.
void UpdateOper::onQueryFirmWare()
{
    if (!bundle_)
        return;
    bundle_->imageVersion(&hubBoot_, HWCP_FirmwareBundle::TargetHub, HWCP_FirmwareBundle::KindBootloader);
    bundle_->imageVersion(&hubApp_, HWCP_FirmwareBundle::TargetHub, HWCP_FirmwareBundle::KindApplication);
    bundle_->imageVersion(&sensorBoot_, HWCP_FirmwareBundle::TargetSensor, HWCP_FirmwareBundle::KindBootloader);
    bundle_->imageVersion(&sensorApp_, HWCP_FirmwareBundle::TargetSensor, HWCP_FirmwareBundle::KindApplication);
    const QString hub = tr("The latest firmware version of Hub: ") + versionText(hubBoot_) + QStringLiteral("---") +
        versionText(hubApp_);
    const QString sensor = tr("The latest firmware version of Vexo Sorbel sensor: ") + versionText(sensorBoot_) +
        QStringLiteral("---") + versionText(sensorApp_);
    emit sig_showFirmWareToLabel(hub, sensor);
    emit sig_setFirmWareToHubTalbe(versionText(hubBoot_), versionText(hubApp_));
    emit sig_setFirmWareToSensorTalbe(versionText(sensorBoot_), versionText(sensorApp_));
}

void UpdateOper::ResetFileBundle()
{
    // Runs still queued hold their own share of the images.
    bundle_.reset();
}

// Null only releases the present device. Passing the same device again must change nothing, or
// this object would be saved as its own predecessor.
void UpdateOper::setCurrentEquipment(zucore::EquipmentExt* equipment)
{
    if (equipment == current_)
        return;
    releaseDevice();
    if (!equipment)
        return;
    current_ = equipment;
    savedDevice_ = equipment->delegate();
    equipment->setDelegate(this);
    savedManager_ = zucore::EquipmentsManagerExt::instance()->setDelegate(this);
    tookDevice_ = true;
}

// May be called repeatedly: tookDevice_ lets the observers be given back once per device taken.
void UpdateOper::releaseDevice()
{
    cutRelays();
    if (!tookDevice_)
        return;
    tookDevice_ = false;
    zucore::EquipmentsManagerExt::instance()->setDelegate(savedManager_);
    // The device's observer is put back only while it is still this object, so one installed in
    // the meantime is not overwritten.
    if (current_ && current_->delegate() == this)
        current_->setDelegate(savedDevice_);
    current_ = nullptr;
    savedManager_ = nullptr;
    savedDevice_ = nullptr;
}

// Null without a device, without its equipment, or when the helper is of another type. Callers
// test for it and then do nothing.
zucore::comm::KovaHelper* UpdateOper::helper() const
{
    if (!current_ || !current_->equipment())
        return nullptr;
    return dynamic_cast<zucore::comm::KovaHelper*>(current_->equipment()->helper());
}

QString UpdateOper::hubName() const
{
    zucore::comm::KovaHelper* h = helper();
    return h ? QString::fromStdString(h->hubName()) : QString();
}

// The kind is 1 for the bootloader, 2 for the application and 3 for both. A second call for the
// same sensor replaces the first.
void UpdateOper::setPendingSensor(uint8_t sensorId, int kind)
{
    pending_[sensorId] = kind;
}

void UpdateOper::onQueryHubInfo()
{
    if (zucore::comm::KovaHelper* h = helper()) {
        // Each new query may offer the choice dialog once more if it fails.
        choiceOffered_ = false;
        h->requireHubFirmwareVersion();
    }
}

void UpdateOper::onQuerySensorInfo()
{
    if (zucore::comm::KovaHelper* h = helper()) {
        choiceOffered_ = false;
        h->requireSensorsInfo();
    }
}

// Type() decides which structure the result is cast to, so each case number must stay matched with
// its cast.
int UpdateOper::onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt*)
{
    if (!result)
        return 0;
    switch (result->Type()) {
    case 6: {
        const auto* r = static_cast<zucore::comm::HubFirmwareVersionResult*>(result);
        emit sig_ShowHubVersion(r->version.bootloader, r->version.application);
        break;
    }
    case 9: {
        const auto* r = static_cast<zucore::comm::SensorsInfoResult*>(result);
        emit sig_showSensorVersion(r->sensors);
        emit sig_stopRadar();
        break;
    }
    case 1:
        switch (result->RequireCode) {
        case 6:  // the hub's versions could not be read: the way out of a failed sensor query
        case 22:
        case 23:
            emit sig_stopRadar();
            // Several requests can fail after one query. The flag keeps that to a single dialog
            // until the next query or start.
            if (!choiceOffered_) {
                choiceOffered_ = true;
                emit sig_showChioceDialog();
            }
            break;
        case zucore::comm::kRequireStopTransmission:
        case zucore::comm::kRequireUpdateHubFirmware:
        case zucore::comm::kRequireUpdateAllSensorsFirmware:
            // Only logged: the outcome of a run is handled through its relay.
            qDebug() << "UpdateOper result" << result->RequireCode << result->ResultCode;
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

void UpdateOper::onNewEquipment(zucore::EquipmentExt*)
{
    qDebug() << "UpdateOper: a device was found";
}

void UpdateOper::onEquipmentLost(zucore::EquipmentExt* equipment)
{
    // The observer from before hears of every loss: it may hold the device.
    if (savedManager_)
        savedManager_->onEquipmentLost(equipment);
    if (!equipment || equipment != current_)
        return;
    // Late reports of the lost device's run change nothing from here on.
    releaseDevice();
    sensorsStarted_ = false;
    emit sig_equipmentLost();
}

FirmwareProgressRelay* UpdateOper::newRelay(int run)
{
    FirmwareProgressRelay* relay = FirmwareProgressRelay::create(this, FirmwareProgressRelay::Run(run));
    relays_.append(relay);
    return relay;
}

// The relay is not cut here. Its later reports still arrive, but both handlers ignore a relay that
// is missing from relays_.
void UpdateOper::endRelay(FirmwareProgressRelay* relay)
{
    relays_.removeAll(relay);
}

void UpdateOper::cutRelays()
{
    for (FirmwareProgressRelay* relay : relays_)
        relay->cut();
    relays_.clear();
}

bool UpdateOper::hubRunLive() const
{
    for (FirmwareProgressRelay* r : relays_)
        if (r->run() == FirmwareProgressRelay::HubRun)
            return true;
    return false;
}

// The hub is started before the sensors, and both relays can be live together. handleProgress
// relies on this when it looks for a sensor run after the hub's success.
void UpdateOper::startUpdate(bool bootNeeded, bool appNeeded)
{
    choiceOffered_ = false;
    hubRunFailed_ = false;
    if (hubUpdate_)
        updateHub(bootNeeded, appNeeded);
    if (!pending_.empty())
        updateSensors();
}

void UpdateOper::updateHub(bool bootNeeded, bool appNeeded)
{
    zucore::comm::KovaHelper* h = helper();
    if (!h || !bundle_ || (!bootNeeded && !appNeeded))
        return;
    hubRunFailed_ = false;
    // Same coding as in pending_: boot and application give 3, boot alone 1, application alone 2.
    const int kind = bootNeeded && appNeeded ? 3 : bootNeeded ? 1 : 2;
    FirmwareProgressRelay* relay = newRelay(FirmwareProgressRelay::HubRun);
    if (!h->updateHubFirmware(kind, bundle_.get(), relay))
        endRelay(relay);
}

void UpdateOper::updateSensors()
{
    zucore::comm::KovaHelper* h = helper();
    if (!h || !bundle_)
        return;
    std::map<zucore::comm::HWCP_SENSORID, uint32_t> map;
    for (const auto& [id, kind] : pending_)
        map[id] = uint32_t(kind);
    // Set before the start and taken back if the helper refuses it. While it is set,
    // handleProgress asks for no new device query.
    sensorsStarted_ = true;
    FirmwareProgressRelay* relay = newRelay(FirmwareProgressRelay::SensorRun);
    if (!h->updateSensorsFirmware(map, bundle_.get(), relay)) {
        endRelay(relay);
        sensorsStarted_ = false;
    }
}

void UpdateOper::updateSingleWireSensor()
{
    zucore::comm::KovaHelper* h = helper();
    if (!h || !bundle_)
        return;
    // Requests kind 2, the application image, for this one sensor. pending_ and sensorsStarted_
    // stay untouched, so success leads to a fresh query.
    FirmwareProgressRelay* relay = newRelay(FirmwareProgressRelay::SingleWireRun);
    if (!h->updateSensorsFirmware({{kSingleWireSensor, 2u}}, bundle_.get(), relay))
        endRelay(relay);
}

void UpdateOper::handleProgress(FirmwareProgressRelay* relay, uint8_t id, int code, qint64 done, qint64 total)
{
    if (!relays_.contains(relay))
        return;
    // The percentage is cut to a whole number: 1 of 3 gives 33. A total of 0 is skipped to avoid
    // dividing by it.
    if (total > 0)
        emit sig_setProgressValue(int(double(done) / double(total) * 100.0));
    switch (code) {
    case UpgradedBootSuccess: {
        const auto it = pending_.find(id);
        // Only a sensor waiting for the bootloader alone is done here. One of kind 3 stays pending
        // until code 9 reports its application, so an error in between still finds it listed.
        if (it != pending_.end() && it->second == 1)
            pending_.erase(it);
        emit sig_updateBootOrAppSuccess(id, DeviceModel::BootSuccess);
        return;
    }
    case UpgradedAppSuccess: {
        const auto it = pending_.find(id);
        if (it != pending_.end() && (it->second == 2 || it->second == 3))
            pending_.erase(it);
        emit sig_updateBootOrAppSuccess(id, DeviceModel::AppSuccess);
        return;
    }
    case UpgradedBooterror:
    case UpgradedAppError:
        // The sensor stays in pending_, so UpdateWidget marks it as failed if the run then ends in
        // an error.
        qDebug() << "UpdateOper: sensor" << id << "did not take its image, code" << code;
        return;
    case upgradeSuccess:
        break;
    default:
        return;
    }
    // Code 7 ends the run only when done has reached total; 3 of 5 returns here.
    if (done != total)
        return;

    // The run ended and was verified.
    const FirmwareProgressRelay::Run run = relay->run();
    endRelay(relay);
    if (run == FirmwareProgressRelay::SensorRun) {
        sensorsStarted_ = false;
        emit sig_stateMsg(tr("All device upgraded success..."), true, true);
        pending_.clear();
        emit sig_updateSuccess();
    } else if (run == FirmwareProgressRelay::HubRun) {
        // With a sensor run still live, the hub's success is reported for its row only and the
        // request is cleared. Without one the whole update is finished, and the return skips the
        // new query.
        bool sensorRunQueued = false;
        for (FirmwareProgressRelay* r : relays_)
            sensorRunQueued = sensorRunQueued || r->run() == FirmwareProgressRelay::SensorRun;
        if (sensorRunQueued) {
            emit sig_updateBootOrAppSuccess(id, DeviceModel::AppSuccess);
            hubUpdate_ = false;
        } else {
            emit sig_stateMsg(tr("Hub upgrade successfully..."), true, true);
            emit sig_updateBootOrAppSuccess(id, DeviceModel::AppSuccess);
            emit sig_updateSuccess();
            return;
        }
    }
    if (!sensorsStarted_)
        emit sig_queryDeviceInfo(false, true, false);
}

void UpdateOper::handleError(FirmwareProgressRelay* relay, int code)
{
    if (!relays_.contains(relay))
        return;
    const FirmwareProgressRelay::Run run = relay->run();
    endRelay(relay);
    qDebug() << "UpdateOper: the update ended with code" << code;
    // Every error clears it, so a later hub-only update can finish.
    sensorsStarted_ = false;
    // Set before sig_UpdateError because UpdateWidget reads it in that signal's slot.
    if (run == FirmwareProgressRelay::HubRun)
        hubRunFailed_ = true;
    // Comes before the message below: the slot in UpdateWidget posts its own query text, and the
    // advice has to follow it to remain in the bar.
    emit sig_UpdateError();
    // Kept in the bar: it says what to do next.
    if (run == FirmwareProgressRelay::HubRun)
        emit sig_stateMsg(tr("The hub stopped answering during its own firmware update. Reconnect the hub and run "
                             "the update again."),
            true, false);
    else
        emit sig_stateMsg(tr("Some sensor upgrade error... The sensors marked Failed did not take their firmware: "
                             "run the update again."),
            true, false);
}
