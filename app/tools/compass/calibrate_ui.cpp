/*
 * Leads the user through sensor calibration as a dialog with numbered pages. showPage switches the
 * views and starts each page's work on the CalibrateOper, whose signals come back to slots here
 * that advance the wizard, report a failure or return to page 0. Page 6 collects compass samples
 * through globle_ after a countdown, while lifeTimer_ watches that samples keep coming. The
 * current actor's device and its observer are recorded before the operation takes a device, so
 * that closing can hand them back and restart the capture.
 */
#include "app/tools/compass/calibrate_ui.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <vector>

#include "app/shell/feedback/ytstatusbar.h"
#include "app/tools/compass/calibrateoper.h"
#include "app/tools/compass/compasstimings.h"
#include "app/tools/compass/countwidget.h"
#include "app/tools/compass/cubeview.h"
#include "app/tools/compass/globle.h"
#include "app/tools/compass/tipwidget.h"
#include "app/tools/compass/videowidget.h"
#include "resources/wizard/wizard_resources.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/solver/actorsmanager.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

namespace {

constexpr int kYes = 0x4000;
constexpr int kNetworkLink = 1;

ZUUIManager* uiManager()
{
    ZUApplication* app = ZUApplication::instance();
    return app ? app->uiManager() : nullptr;
}

}  // namespace

Calibrate_UI::Calibrate_UI(CalibrateOper* oper, QWidget* parent)
    : QDialog(parent)
    , oper_(oper)
    , globle_(new Globle(this))
    , cube_(new Rect(this))
    , video_(new VideoWidget(this))
    , status_(new YTStatusBar(this))
    , tip_(new TipWidget(this))
    , count_(new CountWidget(this))
    , next_(new QPushButton(this))
    , back_(new QPushButton(this))
{
    initCompassWizardResources();
    setObjectName(QStringLiteral("Calibrate_UI"));
    setWindowTitle(tr("Calibrate sensor"));
    setFixedSize(690, 400);
    // CustomizeWindowHint drops the default title bar buttons, so just the title and the close
    // button that are named here remain.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    cube_->setFixedSize(670, 350);
    layout->addWidget(cube_, 0, Qt::AlignHCenter);
    layout->addWidget(tip_, 0, Qt::AlignHCenter);
    video_->setFixedSize(670, 350);
    layout->addWidget(video_, 0, Qt::AlignHCenter);
    globle_->createView();
    layout->addWidget(globle_);
    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    back_->setObjectName(QStringLiteral("pushButton_back"));
    back_->setText(tr("< Back"));
    next_->setObjectName(QStringLiteral("pushButton_next"));
    next_->setText(tr("Next >"));
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    layout->addLayout(buttons);
    status_->setFixedHeight(20);
    status_->setSizeGripEnabled(false);
    layout->addWidget(status_);
    // Kept out of the layout and given the dialog's full size, so the countdown covers the page
    // instead of taking room in it.
    count_->setFixedSize(690, 400);
    count_->hide();

    lifeTimer_.setInterval(compasstool::timings().sensorLifeMs);

    connect(oper_, &CalibrateOper::sig_EquipmentLost, this, &Calibrate_UI::onEquipmentLost);
    connect(oper_, &CalibrateOper::sig_InvalidSensor, this, &Calibrate_UI::onHaveInvalidSensor);
    connect(oper_, &CalibrateOper::sig_NoSensorFound, this, &Calibrate_UI::onNoSensorFound);
    // The operation advances the wizard through the same slot as the button, so this works even
    // while the button is disabled.
    connect(oper_, &CalibrateOper::sig_NextOper, this, &Calibrate_UI::onBtnNextClicked);
    connect(oper_, &CalibrateOper::sig_setStateInfo, this, &Calibrate_UI::onSetStateInfo);
    connect(oper_, &CalibrateOper::sig_SensorPostureArrive, cube_, &Rect::onSensorPostureArrive);
    connect(back_, &QPushButton::clicked, this, &Calibrate_UI::onBtnBackClicked);
    connect(next_, &QPushButton::clicked, this, &Calibrate_UI::onBtnNextClicked);
    connect(oper_, &CalibrateOper::sig_globelPointArrived, globle_, &Globle::onReceiveData);
    connect(globle_, &Globle::sig_endCollectPoint, oper_, &CalibrateOper::requireStopCollectCompassData);
    connect(globle_, &Globle::sig_endCollectPoint, this, &Calibrate_UI::onEndCollectCompassData);
    connect(count_, &CountWidget::sig_startCollectData, this, &Calibrate_UI::onStartCollectCompassData);
    connect(oper_, &CalibrateOper::sig_stopRadar, this, &Calibrate_UI::stopRadar);
    connect(&lifeTimer_, &QTimer::timeout, this, &Calibrate_UI::onSensorLifeTimeOut);
    connect(globle_, &Globle::sig_progressValve, this, &Calibrate_UI::onsetProgressValue);
    // The current actor's device may go while another one is being calibrated.
    connect(oper_, &CalibrateOper::sig_AnyEquipmentLost, this, [this](zucore::EquipmentExt* equipment) {
        if (!equipment || equipment != recorded_)
            return;
        // Forgetting the lost device keeps closeEvent from setting an observer on it or restarting
        // its capture.
        recorded_ = nullptr;
        recordedObserver_ = nullptr;
        takeover_ = false;
    });
    connect(oper_, &CalibrateOper::sig_fitFailed, this, &Calibrate_UI::onFitFailed);
    connect(oper_, &CalibrateOper::sig_writeResult, this, &Calibrate_UI::onWriteResult);

    // Comes last because it uses the widgets built above; it also makes the operation release a
    // device it may still hold.
    showPage(0);
}

Calibrate_UI::~Calibrate_UI()
{
    // The operation outlives the wizard: it must not hold a device for a wizard that is gone.
    hideHint();
    if (oper_->currentEquipment())
        oper_->setCurrentEquipmentIsNull();
}

// Returns the button's code, or 0 when there is no UI manager. A question then counts as not
// confirmed: page 5 falls back to the warning page, and closing does not restart the capture
// through the takeover question.
int Calibrate_UI::message(const QString& text, int type)
{
    ZUUIManager* ui = uiManager();
    return ui ? ui->messageBox(text, type, this) : 0;
}

// Only one hint is up at a time: while busy_ is set, a new text is ignored rather than replacing
// the old one. busy_ is set only if a hint was really shown, so hideHint can be called from any
// handler without checking first.
void Calibrate_UI::showHint(const QString& text)
{
    if (busy_)
        return;
    if (ZUUIManager* ui = uiManager()) {
        ui->showSearchingHint(text, this, 1);
        busy_ = true;
    }
}

void Calibrate_UI::hideHint()
{
    if (!busy_)
        return;
    busy_ = false;
    if (ZUUIManager* ui = uiManager())
        ui->hideSearchingHint();
}

void Calibrate_UI::hideViews()
{
    globle_->hide();
    tip_->hide();
    video_->onStopVideo();  // a clip stops with its page
    cube_->hide();
    count_->hide();
}

// Sets index_ before doing the page's work, because that work can open message boxes or the device
// picker and move the wizard elsewhere. Code that runs after such a call has to look at index_
// again instead of trusting the argument.
void Calibrate_UI::showPage(int index)
{
    index_ = index;
    switch (index) {
    case 0:
        // Back at the start the operation holds no device; its observers go back to it.
        if (oper_->currentEquipment())
            oper_->setCurrentEquipmentIsNull();
        hideViews();
        back_->setEnabled(false);
        next_->setEnabled(true);
        next_->setText(tr("Next >"));
        {
            // The picture's labels are drawn in: one picture per language.
            ZUApplication* app = ZUApplication::instance();
            const bool chinese = app && app->currentLanguage() == "zh_cn";
            tip_->setPicture(chinese ? QStringLiteral(":/wizard/resources/wizard/firstpage1_1_zh_cn.png")
                                     : QStringLiteral(":/wizard/resources/wizard/firstpage1_1.png"));
        }
        tip_->setText(tr("Please connect the tool cable to the hub. \nThen plug the Sorbel to be calibrated into "
                         "the socket."));
        tip_->show();
        break;
    case 1:
        // This page has no view of its own; the previous one stays visible during the search. A
        // cancelled or refused choice puts index_ back to 0, and the operation's next signal leads
        // from here to page 2.
        searchDevice();
        break;
    case 2:
        // The search hint must be gone before page 3, whose own hint would otherwise be ignored.
        hideHint();
        hideViews();
        // The posture stream may still be running when the user arrives from page 7 to do another
        // sensor.
        oper_->stopSensorPosture();
        back_->setEnabled(true);
        next_->setEnabled(true);
        next_->setText(tr("Next >"));
        tip_->setPicture(QStringLiteral(":/wizard/resources/wizard/nomoving.png"));
        tip_->setText(tr("Place your Sorbel module still on the table and click 'Next' for initial error "
                         "cancellation.\nThen review your sensor module motion."));
        tip_->show();
        break;
    case 3:
        hideViews();
        // Rounds to the nearest whole ratio: 1.25 gives 1, 1.5 gives 2.
        cube_->setDevicePixelRatio(int(devicePixelRatioF() + 0.5));
        cube_->show();
        // Shown before the request, so that a reply that hides the hint finds it already up.
        showHint(tr("Steady Pose"));
        oper_->requireGyroscopeCorrect();
        break;
    case 4: {
        hideViews();
        video_->onStopVideo();
        oper_->stopSensorPosture();
        ZUApplication* app = ZUApplication::instance();
        const bool chinese = app && app->currentLanguage() == "zh_cn";
        tip_->setPicture(chinese ? QStringLiteral(":/wizard/resources/wizard/firstpage1_2_zh_cn.png")
                                 : QStringLiteral(":/wizard/resources/wizard/firstpage1_2.png"));
        tip_->setText(tr("Vexo Sorbel should not be used in an environment with strong magnetic interference.\nUsing "
                         "the system in such an environment introduces significant errors to the motion capture "
                         "\nresults. Exposing Sorbels to such an environment for an extended period will cause "
                         "sensor\nmagnetization."));
        tip_->show();
        break;
    }
    case 5:
        // Asked only on the way forward; coming back from page 6 shows the clip without the
        // questions.
        if (forward_) {
            // A question: the user confirms, or goes back to the warning page.
            const int answer = message(tr("This operation may cause fatal consequences (e.g. hardware failure). Go on "
                                          "ONLY IF you are sure that the Sorbel sensor is magnetized. Go on?"),
                1);
            // The device can be lost while the box is open, and onEquipmentLost then moves to page
            // 0. Checking index_ keeps a late answer from pulling the wizard to page 4.
            if (index_ == 5 && answer != QMessageBox::Yes) {
                forward_ = false;
                showPage(4);
                return;
            }
            if (index_ != 0)
                message(tr("Please keep hardware connected during the calibrating process."), 0);
        }
        // Page 0 has already set up its own views by now, so they must not be hidden again.
        if (index_ == 0)
            break;
        hideViews();
        video_->show();
        break;
    case 6:
        hideViews();
        // Starts from an empty set of points on each visit, including the retries after a failed
        // fit or write.
        globle_->restartCollection();
        video_->onStopVideo();
        next_->setText(tr("Next >"));
        globle_->show();
        // Samples are requested only when count_ emits sig_startCollectData. Until then, and
        // during the collection, both buttons stay off; progress 100 turns them on again.
        count_->start(5);
        status_->message(tr("Preparing..."), true, false);
        back_->setEnabled(false);
        next_->setEnabled(false);
        break;
    case 7:
        hideViews();
        next_->setText(tr("Next Sensor >"));
        cube_->show();
        // The cube listens to the posture signal, so the user can check the result by moving the
        // sensor.
        oper_->startSensorPosture();
        break;
    default:
        break;
    }
}

void Calibrate_UI::onBtnNextClicked()
{
    forward_ = true;
    if (index_ == 7) {
        // The next sensor starts at page 2, not at the device search, since the operation keeps
        // its device. The old sensor's points are cleared first.
        globle_->restartCollection();
        showPage(2);
    } else if (index_ == 0) {
        showPage(1);
    } else if (index_ < 7) {
        showPage(index_ + 1);
    }
}

void Calibrate_UI::onBtnBackClicked()
{
    forward_ = false;
    if (index_ <= 0)
        return;
    // Page 1 would search from the current actor again, so Back opens the picker directly. index_
    // is set to 1 so that the operation's next signal leads to page 2 for the newly chosen device.
    if (index_ == 2) {
        index_ = 1;
        chooseDevice();
        return;
    }
    showPage(index_ - 1);
}

// Records the current actor's device with its present observer and tells whether the user should
// be asked about another device. That is so without a device actor, or when the numbers of actors
// and devices differ: one actor with two devices asks, one with one does not. It must run before
// the operation takes the device, so that the recorded observer is the one to restore.
bool Calibrate_UI::checkCurrentActorDevice()
{
    recorded_ = nullptr;
    recordedObserver_ = nullptr;
    auto& actors = zucore::solver::ActorsManager::instance();
    zucore::solver::Actor* actor = actors.currentActor();
    auto* deviceActor = dynamic_cast<zucore::DeviceActor*>(actor);
    if (deviceActor && deviceActor->equipmentExt()) {
        recorded_ = deviceActor->equipmentExt();
        recordedObserver_ = recorded_->delegate();
    }
    std::vector<zucore::EquipmentExt*> devices;
    zucore::EquipmentsManagerExt::instance()->equipments(devices);
    return !actor || !deviceActor || actors.actorCount() != int(devices.size());
}

void Calibrate_UI::searchDevice()
{
    const bool ask = checkCurrentActorDevice();
    zucore::comm::Equipment* device = recorded_ ? recorded_->equipment() : nullptr;
    // Only a Kova hub can calibrate; a current actor on any other device goes to the picker.
    if (!device || device->family != 1) {
        chooseDevice();
        return;
    }
    if (ask && message(tr("Do you want to connect other device?"), 1) == kYes) {
        chooseDevice();
        return;
    }
    if (device->linkType() == kNetworkLink) {
        refuseNetworkDevice();
        return;
    }
    // Marks that the wizard works on the current actor's own device, which makes closeEvent ask
    // about restarting the capture.
    takeover_ = true;
    useDevice(recorded_);
}

void Calibrate_UI::chooseDevice()
{
    std::vector<zucore::EquipmentExt*> chosen;
    if (ZUApplication* app = ZUApplication::instance())
        app->chooseCandidateActors(chosen, this);
    // A cancelled picker ends at page 0; of several chosen devices, the first is used.
    if (chosen.empty() || !chosen.front()) {
        showPage(0);
        return;
    }
    zucore::comm::Equipment* device = chosen.front()->equipment();
    if (device && device->linkType() == kNetworkLink) {
        refuseNetworkDevice();
        return;
    }
    useDevice(chosen.front());
}

void Calibrate_UI::refuseNetworkDevice()
{
    message(tr("Please reconnect the target device in USB mode."), 0);
    recorded_ = nullptr;
    recordedObserver_ = nullptr;
    if (oper_->currentEquipment())
        oper_->setCurrentEquipmentIsNull();
    index_ = 0;
}

// Hands the device to the operation and returns without a result. The outcome is taken from
// signals: sig_NextOper advances, while sig_InvalidSensor and sig_NoSensorFound hide the hint and
// go back to page 0.
void Calibrate_UI::useDevice(zucore::EquipmentExt* equipment)
{
    showHint(tr("Searching"));
    oper_->setCurrentEquipment(equipment);
}

void Calibrate_UI::onSetStateInfo(QString strInfo)
{
    status_->message(strInfo, true, true);
}

void Calibrate_UI::onHaveInvalidSensor()
{
    hideHint();
    message(tr("The current device was invalid, please change to single tool line module to calibrate sensor."), 0);
    if (oper_->currentEquipment())
        oper_->setCurrentEquipmentIsNull();
    // Done after the operation has released its device, so that the observer recorded at the start
    // is the one that remains.
    if (recorded_)
        recorded_->setDelegate(recordedObserver_);
    takeover_ = false;
    showPage(0);
}

void Calibrate_UI::onNoSensorFound()
{
    hideHint();
    message(tr("Error, please check link state or change another single tool line."), 0);
    takeover_ = false;
    showPage(0);
}

void Calibrate_UI::stopRadar()
{
    hideHint();
}

// Each tick uses up the sample flag and warns only if no sample set it since the previous tick.
// The warning therefore comes between one and two intervals after the last sample.
void Calibrate_UI::onSensorLifeTimeOut()
{
    if (globle_->sampleSeen()) {
        globle_->setSampleSeen(false);
        return;
    }
    status_->message(tr("Please check sensor and Hub connect state..."), true, true);
}

void Calibrate_UI::onsetProgressValue(int value)
{
    status_->setProgressValue(value);
    if (value < 100)
        return;
    status_->endProgress();
    back_->setEnabled(true);
    next_->setEnabled(true);
}

void Calibrate_UI::onEndCollectCompassData(const QVector<CalcWork::DataPoint>&, const compasstool::CompassFit&)
{
    // No more samples are expected now, and a running timer would soon complain about the
    // connection.
    lifeTimer_.stop();
}

void Calibrate_UI::onFitFailed()
{
    status_->endProgress();
    message(tr("Calibration failed. Please rotate the sensor in all directions and try again."), 0);
    // Showing page 6 again clears the points and repeats the countdown. If the wizard has left
    // that page by the time the box closes, it stays where it is.
    if (index_ == 6)
        showPage(6);
}

void Calibrate_UI::onWriteResult(int code)
{
    // Zero means written; any other code reports the failure and collects again, as after a failed
    // fit.
    if (code == 0) {
        status_->message(tr("Calibration data written."), false, true);
        return;
    }
    message(tr("The calibration data could not be written to the sensor."), 0);
    if (index_ == 6)
        showPage(6);
}

void Calibrate_UI::onEquipmentLost()
{
    // The countdown stops first, so that it cannot start a collection for a device that is gone.
    count_->stop();
    globle_->stopCollection();
    back_->setEnabled(false);
    next_->setEnabled(true);
    lifeTimer_.stop();
    status_->endProgress();
    status_->message(tr("Lost connection to the Hub..."), true, true);
    if (oper_->currentEquipment())
        oper_->setCurrentEquipmentIsNull();
    takeover_ = false;
    // Cleared with takeover_ so that closing the dialog later does not touch the lost device.
    recorded_ = nullptr;
    recordedObserver_ = nullptr;
    hideHint();
    showPage(0);
}

void Calibrate_UI::onStartCollectCompassData()
{
    hideHint();
    back_->setEnabled(false);
    next_->setEnabled(false);
    // Reset before the timer starts, so the first tick judges only samples of this collection.
    globle_->setSampleSeen(false);
    lifeTimer_.setInterval(compasstool::timings().sensorLifeMs);
    lifeTimer_.start();
    status_->beginProgress();
    status_->message(tr("Rotate your sensor..."), true, false);
    // Requested last, when the timer and the progress display are ready for the first samples.
    oper_->startCollectCompassData();
}

// Does nothing if the device is null or its helper is not a KovaHelper. Without an application
// object the gyro type is 2, the same as SettingsDefault::GyroType.
void Calibrate_UI::startCaptureOn(zucore::EquipmentExt* equipment)
{
    zucore::comm::Equipment* device = equipment ? equipment->equipment() : nullptr;
    auto* kova = device ? dynamic_cast<zucore::comm::KovaHelper*>(device->helper()) : nullptr;
    ZUApplication* app = ZUApplication::instance();
    if (kova)
        kova->startCapture(app ? app->gyroType() : 2);
}

// Stops the running work, then ends in one of three ways. If the wizard took over the current
// actor's device, the user decides whether its capture restarts. If another device was used while
// one was recorded, the recorded one gets its observer back and restarts without a question.
// Otherwise, or when the user declines, the capture is stopped and the device released.
void Calibrate_UI::closeEvent(QCloseEvent* event)
{
    hideHint();
    count_->stop();
    lifeTimer_.stop();
    if (globle_->collecting() && oper_->currentEquipment())
        oper_->stopCollectCompassData();
    globle_->stopCollection();
    oper_->stopSensorPosture();
    if (takeover_) {
        if (message(tr("Do you want to restart capture?"), 1) == kYes) {
            // The operation gives both observers back before the capture restarts.
            oper_->setCurrentEquipmentIsNull();
            if (recorded_)
                recorded_->setDelegate(recordedObserver_);
            startCaptureOn(recorded_);
            takeover_ = false;
            QDialog::closeEvent(event);
            return;
        }
    } else if (recorded_) {
        // Release, observer, capture: the recorded observer has to be back in place before the
        // restarted capture delivers data.
        oper_->setCurrentEquipmentIsNull();
        recorded_->setDelegate(recordedObserver_);
        startCaptureOn(recorded_);
        // accept() hides the dialog, so QDialog::closeEvent finds it hidden and does not turn the
        // result into a rejection.
        accept();
        QDialog::closeEvent(event);
        return;
    }
    // The capture is stopped while the operation still holds its device.
    oper_->stopCapture();
    oper_->setCurrentEquipmentIsNull();
    takeover_ = false;
    QDialog::closeEvent(event);
}
