#pragma once
// The controller of the firmware update window: the bundle "Firmware.fb" and its versions,
// the one Kova device the window works on, the sensors that still need an image, the start of
// the hub and sensor runs and the reading of their reports. No widgets of its own.
#include <QList>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

#include "app/tools/firmware/devicemodel.h"
#include "zucore/comm/firmwarebundle.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

namespace zucore::comm {
class KovaHelper;
}

class FirmwareProgressRelay;

class UpdateOper : public QObject,
                   public zucore::EquipmentExt::IDelegate,
                   public zucore::EquipmentsManagerExt::IEquipmentsDelegate
{
    Q_OBJECT
public:
    // Operation codes of the progress reports that matter here.
    enum : int {
        upgradeSuccess = 7,
        UpgradedBootSuccess = 8,
        UpgradedAppSuccess = 9,
        UpgradedBooterror = 10,
        UpgradedAppError = 11
    };
    static constexpr uint8_t kHubReportId = 192;
    static constexpr uint8_t kSingleWireSensor = 161;

    explicit UpdateOper(QObject* parent = nullptr);
    ~UpdateOper() override;

    // Loads "Firmware.fb" of the common application-data folder unless loaded (every range and
    // image checked); true when a bundle is present afterwards.
    bool loadFirmwareBundle();
    // The path read; tests may point it elsewhere.
    void setBundlePath(const QString& path) { bundlePath_ = path; }
    QString bundlePath() const;
    bool hasBundle() const { return bool(bundle_); }
    // The bundle object the runs are handed (null when none is loaded).
    zucore::comm::kova::HWCP_FirmwareBundle* bundle() const { return bundle_.get(); }

    // Makes the device current: this object becomes its result observer and the device
    // manager's observer; both earlier observers are kept and given back by releaseDevice.
    void setCurrentEquipment(zucore::EquipmentExt* equipment);
    zucore::EquipmentExt* currentEquipment() const { return current_; }
    // Gives the manager and the device their earlier observers back, cuts the run's report
    // relay and forgets the device. Nothing when there is none.
    void releaseDevice();
    // The facade's observer from before it was taken (null when none).
    zucore::EquipmentExt::IDelegate* savedDeviceDelegate() const { return savedDevice_; }
    zucore::EquipmentsManagerExt::IEquipmentsDelegate* savedManagerDelegate() const { return savedManager_; }
    QString hubName() const;

    void setHubUpdateRequested(bool on) { hubUpdate_ = on; }
    bool hubUpdateRequested() const { return hubUpdate_; }
    bool sensorsStarted() const { return sensorsStarted_; }
    void setPendingSensor(uint8_t sensorId, int kind);
    void clearPendingSensors() { pending_.clear(); }
    const std::map<uint8_t, int>& pendingSensors() const { return pending_; }

    void startUpdate(bool bootNeeded, bool appNeeded);
    void updateHub(bool bootNeeded, bool appNeeded);
    void updateSingleWireSensor();
    void updateSensors();

    zucore::comm::kova::HWCP_VERSION hubBootVersion() const { return hubBoot_; }
    zucore::comm::kova::HWCP_VERSION hubAppVersion() const { return hubApp_; }
    zucore::comm::kova::HWCP_VERSION sensorBootVersion() const { return sensorBoot_; }
    zucore::comm::kova::HWCP_VERSION sensorAppVersion() const { return sensorApp_; }

    static QString versionText(const zucore::comm::kova::HWCP_VERSION& v);

    // EquipmentExt::IDelegate (GUI thread).
    int onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt* equipment) override;
    // EquipmentsManagerExt::IEquipmentsDelegate (GUI thread).
    void onNewEquipment(zucore::EquipmentExt* equipment) override;
    void onEquipmentLost(zucore::EquipmentExt* equipment) override;

    // Reports of a run, on the GUI thread in report order (the relay queues them here).
    void handleProgress(FirmwareProgressRelay* relay, uint8_t id, int code, qint64 done, qint64 total);
    void handleError(FirmwareProgressRelay* relay, int code);
    // Relays of runs that have not ended.
    QList<FirmwareProgressRelay*> liveRelays() const { return relays_; }
    // Whether the hub's own run ended in an error (its images did not all arrive); set
    // before sig_UpdateError, cleared by the next start.
    bool hubRunFailed() const { return hubRunFailed_; }
    // Whether a run of the hub's images is under way.
    bool hubRunLive() const;

public slots:
    void onQueryHubInfo();
    void onQuerySensorInfo();
    void onQueryFirmWare();
    void ResetFileBundle();

signals:
    void sig_showFirmWareToLabel(QString hub, QString sensor);
    void sig_setFirmWareToHubTalbe(QString boot, QString app);
    void sig_setFirmWareToSensorTalbe(QString boot, QString app);
    void sig_ShowHubVersion(zucore::comm::kova::HWCP_VERSION boot, zucore::comm::kova::HWCP_VERSION app);
    void sig_showSensorVersion(std::list<zucore::comm::SensorInfo> sensors);
    void sig_stopRadar();
    void sig_showChioceDialog();
    void sig_queryDeviceInfo(bool firmware, bool hub, bool sensors);
    void sig_equipmentLost();
    void sig_stateMsg(QString text, bool animate, bool autoReset);
    void sig_setProgressValue(int percent);
    void sig_UpdateError();
    void sig_updateSuccess();
    void sig_updateBootOrAppSuccess(uint8_t id, DeviceModel::UpdateSuceessType kind);

private:
    zucore::comm::KovaHelper* helper() const;
    // A relay for a new run; earlier ones keep delivering (runs queue one after the other).
    FirmwareProgressRelay* newRelay(int run);
    void endRelay(FirmwareProgressRelay* relay);
    void cutRelays();

    zucore::EquipmentExt* current_ = nullptr;
    zucore::EquipmentExt::IDelegate* savedDevice_ = nullptr;
    zucore::EquipmentsManagerExt::IEquipmentsDelegate* savedManager_ = nullptr;
    bool tookDevice_ = false;
    std::unique_ptr<zucore::comm::kova::HWCP_FirmwareBundle> bundle_;
    QString bundlePath_;
    std::map<uint8_t, int> pending_;
    zucore::comm::kova::HWCP_VERSION hubBoot_{};
    zucore::comm::kova::HWCP_VERSION hubApp_{};
    zucore::comm::kova::HWCP_VERSION sensorBoot_{};
    zucore::comm::kova::HWCP_VERSION sensorApp_{};
    bool hubUpdate_ = false;
    bool sensorsStarted_ = false;
    bool choiceOffered_ = false;
    bool hubRunFailed_ = false;
    QList<FirmwareProgressRelay*> relays_;  // live relays of runs not yet ended
};

// The progress face of one run. Lives as long as the process (the device's IO thread may
// still report after the window and its controller are gone); it only queues each report to
// its controller on the GUI thread, until the controller cuts it.
class FirmwareProgressRelay : public zucore::comm::KovaHelper::IAsyncUpdateFirmwareProgress
{
public:
    enum Run { HubRun, SensorRun, SingleWireRun };
    // A relay kept in the process-wide list.
    static FirmwareProgressRelay* create(UpdateOper* target, Run run);
    Run run() const { return run_; }

    void onProgress(const zucore::comm::kova::HWCP_UPDATE_PROGRESS* progress, int step, int total) override;
    void onEnd(int state) override;
    // No report reaches the controller after this returns (a call in flight is waited for).
    void cut();
    bool isCut() const;

private:
    FirmwareProgressRelay(UpdateOper* target, Run run);

    struct State;
    std::shared_ptr<State> state_;
    Run run_;
};
