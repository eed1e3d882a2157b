/*
 * Drives one hub through calibration as a chain of requests and answers. Taking the device asks
 * for the hub's versions, a type 6 result asks for the sensor list, and a list with just the tool
 * sensor lets the wizard go on. Results and device losses come in as callbacks and leave as
 * signals, while posture and compass samples do the same from the device's IO thread. Taking a
 * device also replaces two observers, which are kept and put back when it is released or lost.
 */
#include "app/tools/compass/calibrateoper.h"

#include <QDebug>

#include <list>

namespace {

// Command ids of plain results.
enum : int {
    kStopCapture = 3,
    kStartTransmission = 4,
    kHubVersions = 6,
    kSetCompassParameters = 14,
    kSensorsQuery = 22,
    kStartCompass = 25,
    kStartCompassMode = 47,
};

}  // namespace

CalibrateOper::CalibrateOper(QObject* parent)
    : QObject(parent)
{
    // Samples are emitted on the IO thread, so they reach GUI receivers through queued
    // connections, which need the argument types registered under the names the signals use.
    qRegisterMetaType<quint8>("HWCP_SENSORID");
    qRegisterMetaType<SensorQuat>("SensorQuat");
    qRegisterMetaType<qint16>("WINT16");
    qRegisterMetaType<CalcWork::DataPoint>("CalcWork::DataPoint");
    qRegisterMetaType<QVector<CalcWork::DataPoint>>("QVector<CalcWork::DataPoint>");
    qRegisterMetaType<compasstool::CompassFit>("compasstool::CompassFit");
}

// Puts the earlier observers back, so neither the device nor the manager keeps a pointer to this
// object.
CalibrateOper::~CalibrateOper()
{
    setCurrentEquipmentIsNull();
}

// Null both without a device and with a helper of another kind, so callers need only one check.
zucore::comm::KovaHelper* CalibrateOper::helper() const
{
    if (!current_ || !current_->equipment())
        return nullptr;
    return dynamic_cast<zucore::comm::KovaHelper*>(current_->equipment()->helper());
}

void CalibrateOper::setCurrentEquipment(zucore::EquipmentExt* equipment)
{
    if (equipment == current_)
        return;
    // Release comes before the checks: a null or refused device therefore leaves the operation
    // with none, and the saved observers are put back before new ones overwrite them.
    setCurrentEquipmentIsNull();
    if (!equipment)
        return;
    zucore::comm::Equipment* device = equipment->equipment();
    if (!device || device->family != 1 || !dynamic_cast<zucore::comm::KovaHelper*>(device->helper())) {
        emit sig_InvalidSensor();
        return;
    }
    current_ = equipment;
    // The device's observer must be read before it is replaced; the manager's setDelegate returns
    // the earlier one itself.
    savedDevice_ = equipment->delegate();
    equipment->setDelegate(this);
    savedManager_ = zucore::EquipmentsManagerExt::instance()->setDelegate(this);
    // When the request cannot be made the device stays taken; only the signal tells the wizard.
    if (!helper()->requireHubFirmwareVersion())
        emit sig_NoSensorFound();
}

void CalibrateOper::setCurrentEquipmentIsNull()
{
    if (!current_)
        return;
    // Must run while current_ is still set, because helper() reaches the hub through it.
    if (posture_) {
        if (zucore::comm::KovaHelper* h = helper())
            h->clearAsyncSensorPostureDelegate();
        posture_ = false;
    }
    zucore::EquipmentsManagerExt::instance()->setDelegate(savedManager_);
    // If someone else has become the device's observer since, that one is left in place.
    if (current_->delegate() == this)
        current_->setDelegate(savedDevice_);
    current_ = nullptr;
    savedDevice_ = nullptr;
    savedManager_ = nullptr;
}

void CalibrateOper::requireGyroscopeCorrect()
{
    if (zucore::comm::KovaHelper* h = helper())
        h->correctGyroscope();
}

void CalibrateOper::startSensorPosture()
{
    zucore::comm::KovaHelper* h = helper();
    if (!h) {
        emit sig_stopRadar();
        return;
    }
    posture_ = true;
    // The receiver is installed before the transmission starts, so the first samples already find
    // it; stopping goes in the same order, receiver first.
    h->setAsyncSensorPostureDelegate(this);
    h->startTransmission();
}

void CalibrateOper::stopSensorPosture()
{
    zucore::comm::KovaHelper* h = helper();
    if (!h || !posture_)
        return;
    posture_ = false;
    h->clearAsyncSensorPostureDelegate();
    h->stopTransmission();
}

void CalibrateOper::startCollectCompassData()
{
    zucore::comm::KovaHelper* h = helper();
    if (!h) {
        emit sig_stopRadar();
        return;
    }
    h->startCompassData(kToolSensor, this);
}

void CalibrateOper::stopCollectCompassData()
{
    if (zucore::comm::KovaHelper* h = helper())
        h->stopCompassData(kToolSensor);
}

void CalibrateOper::stopCapture()
{
    zucore::comm::KovaHelper* h = helper();
    if (!h) {
        emit sig_stopRadar();
        return;
    }
    h->stopCapture();
}

void CalibrateOper::requireStopCollectCompassData(
    const QVector<CalcWork::DataPoint>&, const compasstool::CompassFit& fit)
{
    zucore::comm::KovaHelper* h = helper();
    if (!h) {
        emit sig_stopRadar();
        return;
    }
    emit sig_setStateInfo(tr("Configure calibrate data..."));
    // The stream ends before the fit is looked at, so a failed fit stops it too. The outcome of a
    // write comes later, through onResult, as sig_writeResult.
    h->stopCompassData(kToolSensor);
    if (!fit.ok) {
        emit sig_fitFailed();
        return;
    }
    double matrix[9];
    double offset[3];
    for (size_t i = 0; i < 9; ++i)
        matrix[i] = fit.transform[i];
    for (size_t i = 0; i < 3; ++i)
        offset[i] = fit.center[i];
    h->setCompassParameters(kToolSensor, matrix, offset);
}

int CalibrateOper::onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt*)
{
    if (!result)
        return 0;
    switch (result->Type()) {
    case 6:
        if (zucore::comm::KovaHelper* h = helper()) {
            if (!h->requireSensorsInfo())
                emit sig_NoSensorFound();
        }
        break;
    case 9: {
        const auto& sensors = static_cast<zucore::comm::SensorsInfoResult*>(result)->sensors;
        // An empty list, two sensors, or a single one with an id other than 161 all give
        // sig_InvalidSensor.
        if (sensors.size() == 1 && sensors.front().sensorId == kToolSensor)
            emit sig_NextOper();
        else
            emit sig_InvalidSensor();
        break;
    }
    case 5:
        emit sig_stopRadar();
        startSensorPosture();
        break;
    case 1:
        // A plain result to the first four commands counts as no sensor whatever its code; the
        // next four report it only when the code is not success.
        switch (result->RequireCode) {
        case kStopCapture:
        case zucore::comm::kRequireGyroscopeCorrect:
        case kSensorsQuery:
        case zucore::comm::kRequireQueryOnlineSensorsFirmwareVersion:
            emit sig_NoSensorFound();
            break;
        case kStartTransmission:
        case kHubVersions:
        case kStartCompass:
        case kStartCompassMode:
            if (result->ResultCode != zucore::comm::kResultSuccess)
                emit sig_NoSensorFound();
            break;
        case kSetCompassParameters:
            // The code is passed on for success and failure alike, so the wizard decides what to
            // show.
            emit sig_writeResult(result->ResultCode);
            break;
        default:
            qDebug() << "CalibrateOper result" << result->RequireCode << result->ResultCode;
            break;
        }
        break;
    default:
        break;
    }
    return 0;
}

void CalibrateOper::onNewEquipment(zucore::EquipmentExt* equipment)
{
    if (savedManager_)
        savedManager_->onNewEquipment(equipment);
}

void CalibrateOper::onEquipmentLost(zucore::EquipmentExt* equipment)
{
    // The observer from before hears of every loss: it may hold the device.
    if (savedManager_)
        savedManager_->onEquipmentLost(equipment);
    emit sig_AnyEquipmentLost(equipment);
    if (!equipment || equipment != current_)
        return;
    // Released before the signal, so a directly connected slot already finds currentEquipment()
    // null. The forwarding above has to come first, since the release clears savedManager_.
    setCurrentEquipmentIsNull();
    emit sig_EquipmentLost();
}

void CalibrateOper::onPosture(zucore::comm::HWCP_SENSORID sensorId, const zucore::comm::HWCP_QUATERNION* first,
    const zucore::comm::HWCP_MOTIONRECORD*)
{
    // A report without a quaternion is dropped. The values are copied into the signal, so the
    // caller's record is not needed after the return.
    if (!first)
        return;
    emit sig_SensorPostureArrive(sensorId, SensorQuat{first->w, first->x, first->y, first->z});
}

// Each axis keeps its bits and only changes sign interpretation: 65535 goes out as -1 and 32768 as
// -32768.
void CalibrateOper::onCompassData(zucore::comm::HWCP_SENSORID, uint16_t x, uint16_t y, uint16_t z)
{
    // The sensor sends two's complement values.
    emit sig_globelPointArrived(qint16(x), qint16(y), qint16(z));
}
