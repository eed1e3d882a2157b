#pragma once
// A firmware update of a Kova hub or of some of its sensors, run as one task on the device's
// IO thread: a fresh key from the hub per image, the enciphered copy sent in 512-byte
// blocks, the take-over commands and the version check. Progress and the one failure code
// go to the caller's delegate, on the IO thread.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "zucore/comm/firmwarebundle.h"
#include "zucore/comm/kovahelper.h"

namespace zucore::comm::internal {

class KovaHelperImplPrivate;
class KovaProtocol;

class FirmwareUpdater
{
public:
    // States of the progress record; the failure codes of onEnd are the same numbers.
    enum State : uint32_t {
        Started = 0,
        ObtainingKey = 1,
        BootloaderTransfer = 3,
        ApplicationTransfer = 4,
        CheckingVersions = 6,
        Finished = 7,
        SensorTookBootloader = 8,
        SensorTookApplication = 9,
        SensorBootloaderPending = 10,
        SensorApplicationPending = 11,
        StopStreamFailed = 12,
        ReadingSensorVersions = 13,
        Command48Failed = 14,
        HubVersionsFailed = 16,
        BootloaderTakeOver = 17,
        ApplicationTakeOver = 18,
    };
    // Parts flags.
    enum Part : uint32_t { PartBootloader = 1, PartApplication = 2 };

    static constexpr uint8_t kHubTarget = 0xC0;
    static constexpr size_t kBlockSize = 512;
    static constexpr int kTransferAttempts = 4;
    static constexpr int kHubTakeOverAttempts = 4;
    static constexpr int kSensorPasses = 3;
    // The wait for the targets to restart before their versions are read.
    static constexpr int64_t kRestartWaitMs = 4000;

    static void updateHub(KovaHelperImplPrivate& worker, uint32_t parts, const kova::FirmwareImages& images,
        KovaHelper::IAsyncUpdateFirmwareProgress* progress);
    static void updateSensors(KovaHelperImplPrivate& worker, const std::map<HWCP_SENSORID, uint32_t>& parts,
        const kova::FirmwareImages& images, KovaHelper::IAsyncUpdateFirmwareProgress* progress);

private:
    FirmwareUpdater(KovaHelperImplPrivate& worker, const kova::FirmwareImages& images,
        KovaHelper::IAsyncUpdateFirmwareProgress* progress);

    void runHub(uint32_t parts);
    void runSensors(const std::map<HWCP_SENSORID, uint32_t>& parts);

    // Adds 1 to the step unless that reaches the total, then reports.
    void report();
    void reportWithoutAdvancing();
    void finish();
    void fail(uint32_t code);
    void setState(uint32_t state) { record_.state = state; }

    bool stopStream();
    // The image of target and kind enciphered under a fresh key; empty when no key came.
    bool cipheredImage(int target, int kind, std::vector<uint8_t>& out);
    bool transferImage(const std::vector<uint8_t>& image);
    // Take-over of the received image by the sensors in pending, in passes; true when all took it.
    bool sensorTakeOver(std::vector<HWCP_SENSORID> pending, uint32_t wireKind, uint32_t doneState,
        uint32_t pendingState, std::vector<HWCP_SENSORID>& done);

    KovaHelperImplPrivate& worker_;
    KovaProtocol* protocol_;
    const kova::FirmwareImages& images_;
    KovaHelper::IAsyncUpdateFirmwareProgress* progress_;
    kova::HWCP_UPDATE_PROGRESS record_;
    int64_t step_ = 0;
    int64_t total_ = 0;
};

}  // namespace zucore::comm::internal
