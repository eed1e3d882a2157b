/*
 * Runs a firmware update from start to end in the calling thread: each static entry point builds a
 * short-lived updater on its stack and blocks until the run returns. A run first stops the stream,
 * then for each image obtains a key, enciphers the image, transfers it in blocks and sends the
 * take-over command. The hub and sensor runs share these step methods, while step_, total_ and
 * record_ carry the progress between them. The first step that fails for good hands its code to
 * fail() and ends the run.
 */
#include "zucore/comm/firmwareupdater.h"

#include <QDebug>
#include <QString>
#include <algorithm>
#include <cstring>

#include "zucore/comm/internal/aes128.h"
#include "zucore/comm/kovahelperimpl_p.h"
#include "zucore/comm/kovaprotocol.h"

namespace zucore::comm::internal {

namespace updater_detail {
// Kinds of the take-over command on the wire: the reverse of the bundle's.
constexpr uint32_t kWireBootloader = 1;
// Passing a bundle kind to finishFirmwareTransfer() in place of these would name the other image.
constexpr uint32_t kWireApplication = 0;

void debugLine(const char* utf8)
{
    qDebug().noquote() << QString::fromUtf8(utf8);
}

bool sameVersion(const kova::HWCP_VERSION& a, const kova::HWCP_VERSION& b)
{
    return kova::compareVersion(a, b) == 0;
}
}  // namespace updater_detail

using namespace updater_detail;
using kova::HWCP_FirmwareBundle;

FirmwareUpdater::FirmwareUpdater(KovaHelperImplPrivate& worker, const kova::FirmwareImages& images,
    KovaHelper::IAsyncUpdateFirmwareProgress* progress)
    : worker_(worker)
    , protocol_(worker.kovaProtocol())
    , images_(images)
    , progress_(progress)
{}

void FirmwareUpdater::updateHub(KovaHelperImplPrivate& worker, uint32_t parts, const kova::FirmwareImages& images,
    KovaHelper::IAsyncUpdateFirmwareProgress* progress)
{
    FirmwareUpdater u(worker, images, progress);
    u.runHub(parts);
}

void FirmwareUpdater::updateSensors(KovaHelperImplPrivate& worker, const std::map<HWCP_SENSORID, uint32_t>& parts,
    const kova::FirmwareImages& images, KovaHelper::IAsyncUpdateFirmwareProgress* progress)
{
    FirmwareUpdater u(worker, images, progress);
    u.runSensors(parts);
}

// ---- reports ----

void FirmwareUpdater::report()
{
    if (!progress_)
        return;
    // Held one below the total, because only finish() may show the end. With a total of 10 the
    // step climbs to 9 and stays there, however many blocks are sent again after a failed attempt.
    if (step_ + 1 != total_)
        ++step_;
    progress_->onProgress(&record_, int(step_), int(total_));
}

void FirmwareUpdater::reportWithoutAdvancing()
{
    if (progress_)
        progress_->onProgress(&record_, int(step_), int(total_));
}

void FirmwareUpdater::finish()
{
    setState(Finished);
    step_ = total_;
    // Published before the last report, as in fail(), so a delegate that looks at the device from
    // inside the callback finds the new versions.
    worker_.publish();
    if (progress_)
        progress_->onProgress(&record_, int(total_), int(total_));
}

void FirmwareUpdater::fail(uint32_t code)
{
    // What the device now reports is readable before the caller hears of the end.
    worker_.publish();
    if (progress_)
        progress_->onEnd(int(code));
}

// ---- steps ----

bool FirmwareUpdater::stopStream()
{
    // Both runs call this first and stop when it fails, which is why the later steps use protocol_
    // without a null check.
    if (!protocol_)
        return false;
    // A stream that is already stopped needs no command and counts as success.
    if (protocol_->isStreaming() && protocol_->sendFixedCommand(47) != Protocol::Success)
        return false;
    float rates[255];
    protocol_->receptionRates(rates, 1, 255);
    return true;
}

bool FirmwareUpdater::cipheredImage(int target, int kind, std::vector<uint8_t>& out)
{
    std::string key;
    const int r = protocol_->readFirmwareKey(key);
    // A key of any other length than the cipher's counts as no key. Both ways out wipe the key,
    // and a new return added between them must do so too.
    if (r != Protocol::Success || key.size() != Aes128::kKeySize) {
        wipeSecret(key);
        return false;
    }
    out = images_.cipheredImage(reinterpret_cast<const uint8_t*>(key.data()), key.size(), target, kind);
    wipeSecret(key);
    return true;
}

bool FirmwareUpdater::transferImage(const std::vector<uint8_t>& image)
{
    // There is no resuming: after a failed block the next attempt announces the size again and
    // sends the image from its first byte. A refused start uses up an attempt as well.
    for (int attempt = 0; attempt < kTransferAttempts; ++attempt) {
        if (protocol_->beginFirmwareTransfer(uint32_t(image.size())) != Protocol::Success)
            continue;
        report();
        bool sent = true;
        for (size_t at = 0; at < image.size(); at += kBlockSize) {
            // The last block may be short: 1300 bytes go out as 512, 512 and 276.
            const size_t n = std::min(kBlockSize, image.size() - at);
            if (protocol_->sendFirmwareBlock(image.data() + at, n) != Protocol::Success) {
                sent = false;
                break;
            }
            report();
        }
        if (sent)
            return true;
    }
    return false;
}

bool FirmwareUpdater::sensorTakeOver(std::vector<HWCP_SENSORID> pending, uint32_t wireKind, uint32_t doneState,
    uint32_t pendingState, std::vector<HWCP_SENSORID>& done)
{
    // Each pass asks only the sensors that failed the one before. If one of three fails at first,
    // the second pass sends a single command. An empty list sends nothing and succeeds.
    for (int pass = 0; pass < kSensorPasses && !pending.empty(); ++pass) {
        std::vector<HWCP_SENSORID> still;
        for (const HWCP_SENSORID id : pending) {
            record_.target = id;
            if (protocol_->finishFirmwareTransfer(id, wireKind) == Protocol::Success) {
                // Gathered over all passes; the version check at the end of runSensors() looks at
                // exactly these sensors.
                done.push_back(id);
                setState(doneState);
                report();
            } else {
                setState(pendingState);
                report();
                still.push_back(id);
            }
        }
        pending.swap(still);
    }
    return pending.empty();
}

// ---- the hub ----

void FirmwareUpdater::runHub(uint32_t parts)
{
    const bool boot = parts & PartBootloader;
    const bool app = parts & PartApplication;
    const size_t bootSize = images_.imageSize(HWCP_FirmwareBundle::TargetHub, HWCP_FirmwareBundle::KindBootloader);
    const size_t appSize = images_.imageSize(HWCP_FirmwareBundle::TargetHub, HWCP_FirmwareBundle::KindApplication);
    step_ = 0;
    // An estimate that need not be met exactly, since report() stops short of it and finish()
    // jumps to it. A bootloader of 1300 bytes alone gives 4 + 2 + 4 = 10, while a run without
    // retries advances 7 times: the transfer state, the accepted start, three blocks, the
    // take-over and the version check.
    total_ = 4 + (boot ? int64_t(bootSize / kBlockSize) + 4 : 0) + (app ? int64_t(appSize / kBlockSize) + 4 : 0);
    record_.target = kHubTarget;
    setState(Started);
    reportWithoutAdvancing();
    if (!stopStream())
        return fail(StopStreamFailed);

    if (boot) {
        debugLine("Sorbel Hub Bootloader update started!");
        setState(ObtainingKey);
        reportWithoutAdvancing();
        std::vector<uint8_t> image;
        // The key is fetched again for each image, so the application below does not reuse this
        // one.
        if (!cipheredImage(HWCP_FirmwareBundle::TargetHub, HWCP_FirmwareBundle::KindBootloader, image))
            return fail(ObtainingKey);
        debugLine("Sorbel Hub Bootloader update: encryption key made!");
        setState(BootloaderTransfer);
        report();
        if (!transferImage(image)) {
            debugLine("hub Boot Transfer Buffer error!");
            return fail(BootloaderTransfer);
        }
        image.clear();
        image.shrink_to_fit();
        setState(BootloaderTakeOver);
        report();
        bool taken = false;
        // The first success ends the loop. Only the command is repeated here, not the transfer
        // before it.
        for (int a = 0; a < kHubTakeOverAttempts && !taken; ++a)
            taken = protocol_->finishFirmwareTransfer(kHubTarget, kWireBootloader) == Protocol::Success;
        if (!taken) {
            debugLine("hub Boot Update error!");
            return fail(BootloaderTakeOver);
        }
    }
    if (app) {
        debugLine("Sorbel Hub Application update started!");
        setState(ObtainingKey);
        // After a bootloader this is one more step; on its own it is still the opening of the run
        // and stays at step 0.
        if (boot)
            report();
        else
            reportWithoutAdvancing();
        std::vector<uint8_t> image;
        if (!cipheredImage(HWCP_FirmwareBundle::TargetHub, HWCP_FirmwareBundle::KindApplication, image))
            return fail(ObtainingKey);
        debugLine("Sorbel Hub Application update: encryption key made!");
        setState(ApplicationTransfer);
        report();
        if (!transferImage(image)) {
            debugLine("hub App Transfer Buffer error!");
            return fail(ApplicationTransfer);
        }
        image.clear();
        image.shrink_to_fit();
        setState(ApplicationTakeOver);
        report();
        bool taken = false;
        for (int a = 0; a < kHubTakeOverAttempts && !taken; ++a)
            taken = protocol_->finishFirmwareTransfer(kHubTarget, kWireApplication) == Protocol::Success;
        if (!taken) {
            debugLine("hub App Update error!");
            return fail(ApplicationTakeOver);
        }
    }
    // Sent only when the bootloader was updated alone; with an application in the same run, that
    // image's take-over is the last command before the check.
    if (boot && !app && protocol_->sendFixedCommand(48) != Protocol::Success)
        return fail(Command48Failed);

    setState(CheckingVersions);
    report();
    const IODevice* link = protocol_->link();
    if (link && link->linkType() == IODevice::NetworkLink)
        return;

    worker_.clock().sleepMs(kRestartWaitMs);
    // Cleared before the query, so that a failed read does not leave the version from before the
    // update in the worker.
    worker_.clearHubFirmwareVersion();
    uint8_t rec[17] = {};
    if (protocol_->readHubVersions(rec) != Protocol::Success)
        return fail(HubVersionsFailed);
    kova::HWCP_FIRMWARE_VERSION hub{};
    // The version structure starts at the second byte of the record.
    std::memcpy(&hub, rec + 1, sizeof hub);
    // Stored before the comparison, so that on a mismatch fail() publishes what the hub really
    // reports.
    worker_.setHubFirmwareVersion(hub);

    kova::HWCP_VERSION want{};
    // Only the parts that were updated are compared. An image whose version the bundle cannot give
    // fails the check too, and want is filled anew for each part.
    if (boot &&
        (!images_.version(HWCP_FirmwareBundle::TargetHub, HWCP_FirmwareBundle::KindBootloader, &want) ||
            !sameVersion(want, hub.bootloader)))
        return fail(CheckingVersions);
    if (app &&
        (!images_.version(HWCP_FirmwareBundle::TargetHub, HWCP_FirmwareBundle::KindApplication, &want) ||
            !sameVersion(want, hub.application)))
        return fail(CheckingVersions);
    finish();
    debugLine("Hub update succeeded!");
}

// ---- sensors ----

void FirmwareUpdater::runSensors(const std::map<HWCP_SENSORID, uint32_t>& parts)
{
    step_ = 0;
    record_.target = 0;
    // The total is not known yet at this point, so a failure here reaches the delegate through
    // onEnd alone, with no progress report before it.
    if (!stopStream()) {
        setState(Started);
        return fail(StopStreamFailed);
    }
    const size_t appSize = images_.imageSize(HWCP_FirmwareBundle::TargetSensor, HWCP_FirmwareBundle::KindApplication);
    const size_t bootSize = images_.imageSize(HWCP_FirmwareBundle::TargetSensor, HWCP_FirmwareBundle::KindBootloader);
    // Both images count, and each sensor counts once per image. Three sensors with images of 1024
    // and 2048 bytes give 2 + 4 + 2 * (3 + 4) = 20.
    total_ = int64_t(appSize / kBlockSize) + int64_t(bootSize / kBlockSize) + 2 * (int64_t(parts.size()) + 4);
    setState(Started);
    reportWithoutAdvancing();

    setState(ObtainingKey);
    reportWithoutAdvancing();
    std::vector<uint8_t> image;
    if (!cipheredImage(HWCP_FirmwareBundle::TargetSensor, HWCP_FirmwareBundle::KindBootloader, image))
        return fail(ObtainingKey);
    setState(BootloaderTransfer);
    report();
    if (!transferImage(image))
        return fail(BootloaderTransfer);

    // Both images are transferred whatever the flags say; the flags only choose which sensors are
    // told to take them. With no sensor flagged, the take-over passes at once.
    std::vector<HWCP_SENSORID> pending, bootDone, appDone;
    for (const auto& [id, flags] : parts)
        if (flags & PartBootloader)
            pending.push_back(id);
    setState(BootloaderTakeOver);
    report();
    if (!sensorTakeOver(pending, kWireBootloader, SensorTookBootloader, SensorBootloaderPending, bootDone)) {
        // sensorTakeOver() leaves the state of the last sensor in the record, so the state of the
        // step itself is put back.
        setState(BootloaderTakeOver);
        return fail(BootloaderTakeOver);
    }

    setState(ObtainingKey);
    report();
    if (!cipheredImage(HWCP_FirmwareBundle::TargetSensor, HWCP_FirmwareBundle::KindApplication, image))
        return fail(ObtainingKey);
    setState(ApplicationTransfer);
    report();
    if (!transferImage(image))
        return fail(ApplicationTransfer);
    image.clear();
    image.shrink_to_fit();

    // Built afresh from the flags: a sensor may want the application without having been in the
    // bootloader list.
    pending.clear();
    for (const auto& [id, flags] : parts)
        if (flags & PartApplication)
            pending.push_back(id);
    setState(ApplicationTakeOver);
    report();
    if (!sensorTakeOver(pending, kWireApplication, SensorTookApplication, SensorApplicationPending, appDone)) {
        setState(ApplicationTakeOver);
        return fail(ApplicationTakeOver);
    }

    worker_.clock().sleepMs(kRestartWaitMs);
    setState(ReadingSensorVersions);
    report();
    std::vector<kova::HWCP_SENSOR_VERSION> items;
    const int r = protocol_->querySensorVersions(items);
    // Merged and published before the result is looked at, so whatever versions did arrive are
    // kept even when the query failed.
    worker_.mergeSensorVersions(items);
    worker_.publish();
    if (r != Protocol::Success)
        return fail(ReadingSensorVersions);
    // If a sensor is listed twice, its later entry counts.
    std::map<HWCP_SENSORID, kova::HWCP_FIRMWARE_VERSION> versions;
    for (const auto& item : items)
        versions[item.sensorId] = item.version;

    setState(CheckingVersions);
    report();
    kova::HWCP_VERSION bootWant{}, appWant{};
    images_.version(HWCP_FirmwareBundle::TargetSensor, HWCP_FirmwareBundle::KindBootloader, &bootWant);
    images_.version(HWCP_FirmwareBundle::TargetSensor, HWCP_FirmwareBundle::KindApplication, &appWant);
    // A sensor that took the image but is missing from the answer fails the check just like one
    // with the wrong version.
    for (const HWCP_SENSORID id : bootDone) {
        const auto it = versions.find(id);
        if (it == versions.end() || !sameVersion(it->second.bootloader, bootWant))
            return fail(CheckingVersions);
    }
    for (const HWCP_SENSORID id : appDone) {
        const auto it = versions.find(id);
        if (it == versions.end() || !sameVersion(it->second.application, appWant))
            return fail(CheckingVersions);
    }
    finish();
    debugLine("update success!");
}

}  // namespace zucore::comm::internal
