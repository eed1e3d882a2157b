#pragma once
// The device side of the compass calibration tool: takes one Kova hub from its observers,
// checks that only the single-wire sensor is on it, runs the gyroscope correction, streams the
// sensor's posture and raw compass samples and writes the fitted correction into the sensor.
// Every outcome goes to the wizard as a signal; texts are the wizard's.
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVector>

#include <cstdint>

#include "app/tools/compass/calcwork.h"
#include "app/tools/compass/compassfit.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

// The sensor's orientation as the cube view turns with it.
struct SensorQuat {
    float w = 1;
    float x = 0;
    float y = 0;
    float z = 0;
};
Q_DECLARE_METATYPE(SensorQuat)

class CalibrateOper : public QObject,
                      public zucore::EquipmentExt::IDelegate,
                      public zucore::EquipmentsManagerExt::IEquipmentsDelegate,
                      public zucore::comm::KovaHelper::IAsyncSensorPostureDelegate,
                      public zucore::comm::KovaHelper::IAsyncCompassDataDelegate
{
    Q_OBJECT
public:
    // The sensor on the hub's single tool cable.
    static constexpr uint8_t kToolSensor = 161;

    explicit CalibrateOper(QObject* parent = nullptr);
    ~CalibrateOper() override;

    // Takes the device: this object becomes its result observer and the device manager's
    // observer (both earlier observers are kept), then the hub's versions are asked for. A
    // device that is not a Kova hub is not taken and gives sig_InvalidSensor.
    void setCurrentEquipment(zucore::EquipmentExt* equipment);
    zucore::EquipmentExt* currentEquipment() const { return current_; }
    zucore::EquipmentExt::IDelegate* savedDeviceDelegate() const { return savedDevice_; }
    zucore::EquipmentsManagerExt::IEquipmentsDelegate* savedManagerDelegate() const { return savedManager_; }
    bool postureStreaming() const { return posture_; }

    void requireGyroscopeCorrect();
    void startSensorPosture();
    void stopSensorPosture();
    void startCollectCompassData();
    void stopCapture();
    // The compass stream's stop without a write (the wizard leaves the collection).
    void stopCollectCompassData();

    // EquipmentExt::IDelegate (GUI thread).
    int onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt* equipment) override;
    // EquipmentsManagerExt::IEquipmentsDelegate (GUI thread).
    void onNewEquipment(zucore::EquipmentExt* equipment) override;
    void onEquipmentLost(zucore::EquipmentExt* equipment) override;
    // Device IO thread.
    void onPosture(zucore::comm::HWCP_SENSORID sensorId, const zucore::comm::HWCP_QUATERNION* first,
        const zucore::comm::HWCP_MOTIONRECORD* record) override;
    void onCompassData(zucore::comm::HWCP_SENSORID sensorId, uint16_t x, uint16_t y, uint16_t z) override;

public slots:
    // Gives the manager and the device their earlier observers back and forgets the device.
    void setCurrentEquipmentIsNull();
    // Ends the compass stream and writes the fit into the sensor; a failed fit writes nothing
    // and gives sig_fitFailed.
    void requireStopCollectCompassData(const QVector<CalcWork::DataPoint>& data, const compasstool::CompassFit& fit);

signals:
    void sig_EquipmentLost();
    // Any device the manager lost, the operation's own or another.
    void sig_AnyEquipmentLost(zucore::EquipmentExt* equipment);
    void sig_setStateInfo(QString strInfo);
    void sig_InvalidSensor();
    void sig_NoSensorFound();
    void sig_NextOper();
    void sig_SensorPostureArrive(quint8 id, SensorQuat q);
    void sig_globelPointArrived(qint16 rdx, qint16 rdy, qint16 rdz);
    void sig_stopRadar();
    void sig_fitFailed();
    // The sensor's answer to the write: 0 when it took the correction.
    void sig_writeResult(int code);

private:
    zucore::comm::KovaHelper* helper() const;

    zucore::EquipmentExt* current_ = nullptr;
    bool posture_ = false;
    zucore::EquipmentExt::IDelegate* savedDevice_ = nullptr;
    zucore::EquipmentsManagerExt::IEquipmentsDelegate* savedManager_ = nullptr;
};
