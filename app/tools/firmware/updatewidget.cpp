/*
 * Shows the firmware update window and drives it from the query to the finished update. Opening
 * hands the chosen device to UpdateOper and asks for the hub's versions; that answer starts the
 * sensor query, and the two answers fill the tables, the map and the list of pending sensors. The
 * update button or the choice dialog then starts runs, whose reports return as signals that mark
 * rows and switch buttons. The bundle has to be loaded before the queries, since device versions
 * are compared with those read from it. Closing gives the device back and resets the window for
 * its next use.
 */
#include "app/tools/firmware/updatewidget.h"

#include "app/shell/feedback/ytstatusbar.h"
#include "app/tools/firmware/mydialog.h"
#include "app/tools/firmware/tablewidget.h"
#include "app/tools/firmware/updateoper.h"
#include "app/tools/firmware/ytsensormap.h"
#include "app/workspace/cues/cueplayer.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelper.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaType>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

namespace updatewidget_detail {
// The answer that counts as consent. The update handlers use 0 when there is no UI manager, so
// without one no warned update starts.
constexpr int kAnsweredYes = 0x4000;
// Only marked for translation here; tr() looks the text up in the UpdateWidget context when the
// warning is shown.
const char* const kWarningText = QT_TRANSLATE_NOOP("UpdateWidget",
    "This operation may cause hardware failure. Please keep hardware connected during the updating "
    "process. Continue the upgrade operation?");

ZUUIManager* ui()
{
    ZUApplication* app = ZUApplication::instance();
    return app ? app->uiManager() : nullptr;
}

// Null while there is no application or UI manager.
QWidget* mainWindow()
{
    ZUUIManager* m = ui();
    return m ? m->mainWindow() : nullptr;
}
}  // namespace updatewidget_detail

using namespace updatewidget_detail;
using zucore::comm::kova::HWCP_VERSION;

UpdateWidget::UpdateWidget(QWidget* parent)
    : QWidget(parent)
{
    // Registered under the names used in signal signatures, so that Qt can store these arguments,
    // for example in a queued connection.
    qRegisterMetaType<uint8_t>("HWCP_SENSORID");
    qRegisterMetaType<DeviceModel::UpdateSuceessType>("DeviceModel::UpdateSuceessType");

    setWindowModality(Qt::ApplicationModal);
    setFixedSize(1000, 550);

    hubTable_ = new HubTableView(this);
    sensorTable_ = new SensorTableView(this);
    sensorMap_ = new YTsensorMap(this);
    sensorMap_->setMaximumWidth(270);
    oper_ = new UpdateOper(this);
    statusBar_ = new YTStatusBar(this);
    btnUpdate_ = new QPushButton(this);
    btnUpdate_->setObjectName(QStringLiteral("btnUpdate"));
    btnUpdate_->setFixedSize(90, 30);
    // Stays disabled until a version answer shows that the hub or a sensor needs an image.
    btnUpdate_->setEnabled(false);
    btnFinish_ = new QPushButton(this);
    btnFinish_->setObjectName(QStringLiteral("btnFinish"));
    btnFinish_->setFixedSize(90, 30);
    btnFinish_->hide();
    hubLabel_ = new QLabel(this);
    sensorLabel_ = new QLabel(this);
    QFont font(QStringLiteral("Calibri"), 14);
    font.setWeight(75);
    for (QLabel* l : {hubLabel_, sensorLabel_}) {
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color:#5f6872;"));
        l->setFont(font);
        // Names come from devices: always plain text.
        l->setTextFormat(Qt::PlainText);
    }
    choice_ = new MyDialog(this);
    choice_->hide();

    // The column stands 20 pixels in from the window's left edge.
    auto* column = new QVBoxLayout;
    for (TableWidget* t : {static_cast<TableWidget*>(hubTable_), static_cast<TableWidget*>(sensorTable_)}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(20);
        row->addWidget(t);
        row->addSpacing(20);
        column->addLayout(row);
        t->setTableStyleSheet(QStringLiteral("gridline-color: rgb(70,77,85)"));
        // The filter is set on the table and on its inner view because the mouse can leave either
        // of them; eventFilter then hides the tooltip.
        t->installEventFilter(this);
        t->tableView()->installEventFilter(this);
    }
    column->addSpacing(40);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnUpdate_);
    buttons->addWidget(btnFinish_);
    buttons->addStretch();
    column->addLayout(buttons);
    for (QLabel* l : {hubLabel_, sensorLabel_}) {
        auto* row = new QHBoxLayout;
        row->addSpacing(200);
        row->addWidget(l);
        column->addLayout(row);
    }
    auto* top = new QHBoxLayout;
    top->addSpacing(20);
    top->addLayout(column);
    top->addWidget(sensorMap_);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(10, 10, 10, 0);
    outer->addLayout(top);
    outer->addWidget(statusBar_);

    connect(this, &UpdateWidget::sig_queryHubInfo, oper_, &UpdateOper::onQueryHubInfo);
    connect(this, &UpdateWidget::sig_querySensorInfo, oper_, &UpdateOper::onQuerySensorInfo);
    connect(this, &UpdateWidget::sig_queryFirmWare, oper_, &UpdateOper::onQueryFirmWare);
    connect(oper_, &UpdateOper::sig_showFirmWareToLabel, this, &UpdateWidget::onSetVersionLabel);
    connect(oper_, &UpdateOper::sig_setFirmWareToHubTalbe, hubTable_, &TableWidget::onSetNewFirmware);
    connect(oper_, &UpdateOper::sig_setFirmWareToSensorTalbe, sensorTable_, &TableWidget::onSetNewFirmware);
    connect(oper_, &UpdateOper::sig_ShowHubVersion, this, &UpdateWidget::onShowHubVersion);
    connect(oper_, &UpdateOper::sig_stopRadar, this, &UpdateWidget::onStopRadar);
    connect(oper_, &UpdateOper::sig_showSensorVersion, this, &UpdateWidget::onShowSensorVersion);
    connect(oper_, &UpdateOper::sig_showChioceDialog, this, &UpdateWidget::onShowChoiceDialog);
    // All three choices end in one slot, which tells them apart by the operation code they carry.
    connect(choice_, &MyDialog::sig_onlyHub, this, &UpdateWidget::onSlotChoiceDialog);
    connect(choice_, &MyDialog::sig_retry, this, &UpdateWidget::onSlotChoiceDialog);
    connect(choice_, &MyDialog::sig_safeUpdate, this, &UpdateWidget::onSlotChoiceDialog);
    connect(btnUpdate_, &QPushButton::clicked, this, &UpdateWidget::on_btnUpdate_clicked);
    connect(btnFinish_, &QPushButton::clicked, this, &UpdateWidget::close);
    connect(oper_, &UpdateOper::sig_queryDeviceInfo, this, &UpdateWidget::queryDeviceInfo);
    connect(oper_, &UpdateOper::sig_equipmentLost, this, &UpdateWidget::onEquipmentLost);
    connect(oper_, &UpdateOper::sig_UpdateError, this, &UpdateWidget::onUpdateError);
    connect(oper_, &UpdateOper::sig_updateSuccess, this, &UpdateWidget::onUpdateSuccess);
    connect(oper_, &UpdateOper::sig_updateBootOrAppSuccess, this, &UpdateWidget::onUpdateBootOrAppSuccess);
    connect(hubTable_, &TableWidget::sig_updateSensorMap, this, &UpdateWidget::onRefreshSensorMap);
    connect(sensorTable_, &TableWidget::sig_updateSensorMap, this, &UpdateWidget::onRefreshSensorMap);
    // Messages of UpdateOper pass through this window's own signal, so they and the window's texts
    // reach the status bar by one path.
    connect(oper_, &UpdateOper::sig_stateMsg, this, &UpdateWidget::sig_stateMsg);
    connect(this, &UpdateWidget::sig_stateMsg, statusBar_, &YTStatusBar::message);
    connect(oper_, &UpdateOper::sig_setProgressValue, this, &UpdateWidget::setProgressBarVarlue);
    // Has to come after the buttons and the dialog are created, as it sets the texts of all of
    // them.
    retranslate();
}

UpdateWidget::~UpdateWidget()
{
    // The hint is shown by the UI manager, not by a child of this window, so it has to be taken
    // down explicitly.
    hideSearchingHint();
}

void UpdateWidget::retranslate()
{
    setWindowTitle(tr("Upgrade"));
    btnUpdate_->setText(tr("Upgrade"));
    btnFinish_->setText(tr("Finish"));
    choice_->retranslate();
}

int UpdateWidget::messageBox(const QString& text, int type)
{
    ZUUIManager* m = ui();
    return m ? m->messageBox(text, type, this) : 0;
}

bool UpdateWidget::loadFirmwareBundle()
{
    return oper_->loadFirmwareBundle();
}

// searching_ pairs each show with one hide: repeated calls while the hint is up do nothing,
// whichever query made them.
void UpdateWidget::showSearchingHint()
{
    if (searching_)
        return;
    if (ZUUIManager* m = ui())
        m->showSearchingHint(tr("Searching"), this, 1);
    searching_ = true;
}

void UpdateWidget::hideSearchingHint()
{
    if (!searching_)
        return;
    // Cleared first, so a nested call finds nothing left to hide.
    searching_ = false;
    if (ZUUIManager* m = ui())
        m->hideSearchingHint();
}

void UpdateWidget::setProgressShown(bool on)
{
    if (QProgressBar* bar = statusBar_->progressBar()) {
        if (on) {
            statusBar_->beginProgress();
        } else {
            statusBar_->endProgress();
            bar->hide();
        }
    }
}

// Common start of every query. Clearing updating_ matters for closeEvent, which refuses to close
// the window while an update is marked as running.
void UpdateWidget::enterSearching()
{
    btnFinish_->hide();
    btnUpdate_->show();
    setEnabled(false);
    updating_ = false;
    showSearchingHint();
    setProgressShown(false);
}

void UpdateWidget::onSetCurrentEquipment(zucore::EquipmentExt* equipment)
{
    oper_->setCurrentEquipment(equipment);
}

// Only a device of family 1 on link type 2 opens the window. Link type 1 gets the advice to use
// the USB cable, and everything else closes without a message.
void UpdateWidget::openWithChosenDevice()
{
    ZUApplication* app = ZUApplication::instance();
    std::vector<zucore::EquipmentExt*> chosen;
    if (app)
        app->chooseCandidateActors(chosen, this);
    // Only the first chosen device is used; an empty choice gives null and closes the window.
    zucore::EquipmentExt* facade = chosen.empty() ? nullptr : chosen.front();
    zucore::comm::Equipment* device = facade ? facade->equipment() : nullptr;
    if (!device) {
        close();
        return;
    }
    if (device->family == 1 && device->linkType() == 2) {
        // The device must be current before the query, because UpdateOper gets its helper from it
        // and does nothing without one.
        onSetCurrentEquipment(facade);
        show();
        // The sensors are not asked for here: onShowHubVersion sends that query once the hub has
        // answered.
        queryDeviceInfo(true, true, false);
        return;
    }
    close();
    // The box is given the main window as parent because this window has just been closed.
    if (device->linkType() == 1)
        if (ZUUIManager* m = ui())
            m->messageBox(tr("Please reconnect the Hub to your computer via the USB data cable and then upgrade it."),
                0, mainWindow());
}

void UpdateWidget::queryDeviceInfo(bool isQueryFirmware, bool isQueryHubInfo, bool isQuerySensorInfo)
{
    // The window enters its searching state before any signal goes out, so an answer that comes at
    // once finds the hint already up and can hide it.
    enterSearching();
    if (isQueryFirmware)
        emit sig_queryFirmWare();
    if (isQueryHubInfo) {
        emit sig_stateMsg(tr("Query device infomation..."), true, true);
        emit sig_queryHubInfo();
    }
    if (isQuerySensorInfo)
        emit sig_querySensorInfo();
}

void UpdateWidget::onSetVersionLabel(QString hub, QString sensor)
{
    hubLabel_->setText(hub);
    sensorLabel_->setText(sensor);
}

// Reads the first row of the hub table, so the flags passed to a hub run are the ones on display.
// An empty table counts as no update needed.
bool UpdateWidget::hubBootFlag() const
{
    const auto rows = hubTable_->devices();
    return !rows.isEmpty() && rows.front()->bootNeedsUpdate;
}

bool UpdateWidget::hubAppFlag() const
{
    const auto rows = hubTable_->devices();
    return !rows.isEmpty() && rows.front()->appNeedsUpdate;
}

void UpdateWidget::onShowHubVersion(HWCP_VERSION boot, HWCP_VERSION app)
{
    const QString name = oper_->hubName();
    sensorMap_->setSingleWireState(YTsensorMap::Neutral);
    // Withdrawn until the comparison below has decided, then set again from hubNeedsUpdate_.
    oper_->setHubUpdateRequested(false);
    // An update is needed only if the bundle's version compares as 1 against the device's; any
    // other result leaves the part alone.
    const bool bootNeeds = zucore::comm::kova::compareVersion(oper_->hubBootVersion(), boot) == 1;
    const bool appNeeds = zucore::comm::kova::compareVersion(oper_->hubAppVersion(), app) == 1;
    hubTable_->clearDevices();
    hubTable_->addDevice(name, UpdateOper::versionText(boot), UpdateOper::versionText(app), bootNeeds, appNeeds);
    // The row was just rebuilt and has lost its mark. hubFailed_ survives the new query, so a
    // failed hub still shows as failed.
    if (hubFailed_)
        hubTable_->markHubFailed();
    if (bootNeeds || appNeeds) {
        emit sig_stateMsg(tr("Hub need upgrade..."), true, true);
        hubNeedsUpdate_ = true;
        sensorMap_->setHubState(YTsensorMap::NeedsUpdate);
        btnUpdate_->setEnabled(true);
    } else {
        hubNeedsUpdate_ = false;
        sensorMap_->setHubState(YTsensorMap::UpToDate);
    }
    oper_->setHubUpdateRequested(hubNeedsUpdate_);
    // Restarts the searching state, since the sensor query follows directly and its answer is what
    // ends it.
    enterSearching();
    emit sig_querySensorInfo();
}

// The rows, the names by id and the pending kinds describe the same set of sensors, so they are
// emptied together before a new list is read.
void UpdateWidget::preSensorStateChanged()
{
    sensorTable_->clearDevices();
    sensorTable_->clearToolTipNames();
    sensorMap_->setSingleWireState(YTsensorMap::Neutral);
    oper_->clearPendingSensors();
    sensorNames_.clear();
    sensorMap_->clearSensorStates();
}

void UpdateWidget::onShowSensorVersion(std::list<zucore::comm::SensorInfo> sensors)
{
    // An empty answer ends the search but leaves the existing rows and buttons as they are.
    if (sensors.empty()) {
        hideSearchingHint();
        return;
    }
    preSensorStateChanged();
    sensorsNeedUpdate_ = false;
    for (const zucore::comm::SensorInfo& s : sensors) {
        // A sensor that sent no version cannot be compared; it gets neither a row nor a pending
        // entry.
        if (!(s.flags & zucore::comm::SensorInfo::HasVersion))
            continue;
        const QString productId =
            (s.flags & zucore::comm::SensorInfo::HasSerial) ? QString::fromStdString(s.serial) : QString();
        const bool bootNeeds =
            zucore::comm::kova::compareVersion(oper_->sensorBootVersion(), s.firmwareVersion.bootloader) == 1;
        const bool appNeeds =
            zucore::comm::kova::compareVersion(oper_->sensorAppVersion(), s.firmwareVersion.application) == 1;
        onAddNewDevice(s, productId, UpdateOper::versionText(s.firmwareVersion.bootloader),
            UpdateOper::versionText(s.firmwareVersion.application), bootNeeds, appNeeds);
    }
    sensorTable_->refreshToolTipJoints();
    sensorMap_->refreshLevels();
    // sensorsNeedUpdate_ was set by onAddNewDevice during the loop. The finish button appears only
    // when neither a sensor nor the hub needs an image.
    if (sensorsNeedUpdate_) {
        btnFinish_->hide();
        emit sig_stateMsg(tr("Some sensors need an upgrade..."), true, true);
    } else if (!hubNeedsUpdate_) {
        btnUpdate_->hide();
        btnFinish_->show();
    }
}

void UpdateWidget::onAddNewDevice(zucore::comm::SensorInfo sensor, QString productId, QString boot, QString app,
    bool bootNeedUpdate, bool appNeedUpdate)
{
    sensorTable_->addDevice(productId, boot, app, bootNeedUpdate, appNeedUpdate);
    // Failures are remembered by serial, so the mark returns to the right row after the table was
    // cleared and filled again.
    if (failedSensors_.contains(productId))
        sensorTable_->markRowFailed(productId);
    const bool needs = bootNeedUpdate || appNeedUpdate;
    if (needs) {
        sensorsNeedUpdate_ = true;
        // Coded as UpdateOper expects: both images give 3, the bootloader alone 1, the application
        // alone 2.
        oper_->setPendingSensor(sensor.sensorId, bootNeedUpdate && appNeedUpdate ? 3 : bootNeedUpdate ? 1 : 2);
        btnUpdate_->setEnabled(true);
    }
    if (sensor.sensorId == kSingleWireSensor)
        sensorMap_->setSingleWireState(needs ? YTsensorMap::NeedsUpdate : YTsensorMap::UpToDate);
    else
        sensorMap_->setSensorState(sensor.sensorId, needs);
    // The single-wire sensor is passed to the tooltip as 499, the others under their own id.
    sensorTable_->addToolTipSensor(
        productId, sensor.sensorId == kSingleWireSensor ? short(499) : short(sensor.sensorId));
    // Reports of a run carry only the id; this entry leads from it to the row's name.
    sensorNames_.insert(sensor.sensorId, productId);
}

void UpdateWidget::onStopRadar()
{
    hideSearchingHint();
}

void UpdateWidget::onShowChoiceDialog()
{
    if (deviceLost_) {
        emit sig_stateMsg(tr("Maybe equipment losted..."), true, true);
        return;
    }
    // Setting a new parent with window flags hides the dialog in Qt, so show() has to follow.
    choice_->setParent(this, windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    choice_->setWindowFlag(Qt::Window, true);
    choice_->setWindowModality(Qt::ApplicationModal);
    // The hub-only choice makes sense only when the hub has an image to take.
    choice_->setHubOptionEnabled(hubNeedsUpdate_);
    choice_->show();
    if (!hubNeedsUpdate_) {
        btnUpdate_->hide();
        btnFinish_->show();
    }
}

// Used by the choices of the dialog, which close off the whole window; the update button disables
// only itself.
void UpdateWidget::startUpdating()
{
    setEnabled(false);
    updating_ = true;
    setProgressShown(true);
}

void UpdateWidget::onSlotChoiceDialog(int operate)
{
    switch (operate) {
    case MyDialog::OnlyHub: {
        ZUUIManager* m = ui();
        const int answer = m ? m->rememberedMessageBox(tr("Warning"), tr(kWarningText), 1, this) : 0;
        // A refusal returns before anything has changed, so the window stays ready for another
        // choice.
        if (answer != kAnsweredYes)
            return;
        startUpdating();
        oper_->updateHub(hubBootFlag(), hubAppFlag());
        break;
    }
    case MyDialog::SafeUpdate:
        startUpdating();
        // With the hub request withdrawn, a loss during this run does not mark the hub as failed.
        oper_->setHubUpdateRequested(false);
        oper_->updateSingleWireSensor();
        break;
    // Asking the hub is enough, since its answer brings on the sensor query.
    case MyDialog::Retry:
        enterSearching();
        emit sig_stateMsg(tr("Query device infomation..."), true, true);
        emit sig_queryHubInfo();
        break;
    default:
        break;
    }
}

void UpdateWidget::on_btnUpdate_clicked()
{
    ZUUIManager* m = ui();
    if (!m || m->rememberedMessageBox(tr("Warning"), tr(kWarningText), 1, this) != kAnsweredYes)
        return;
    // Tested after the warning, so a loss reported while the box was open also stops the start.
    if (deviceLost_) {
        emit sig_stateMsg(tr("Maybe equipment losted..."), true, true);
        return;
    }
    updating_ = true;
    emit sig_stateMsg(tr("upgrading..."), true, true);
    btnUpdate_->setEnabled(false);
    // Set again at each start, because a finished hub run or the single-wire choice may have
    // cleared the request.
    oper_->setHubUpdateRequested(hubNeedsUpdate_);
    setProgressShown(true);
    oper_->startUpdate(hubBootFlag(), hubAppFlag());
}

void UpdateWidget::setProgressBarVarlue(int value)
{
    statusBar_->setProgressValue(value);
}

void UpdateWidget::onUpdateBootOrAppSuccess(uint8_t id, DeviceModel::UpdateSuceessType kind)
{
    // The sound is tied to the application image, so a sensor that takes both images is announced
    // once. A missing sound file just means silence.
    if (kind == DeviceModel::AppSuccess) {
        const QString sound = QCoreApplication::applicationDirPath() + QStringLiteral("/Windows Information Bar.wav");
        if (QFile::exists(sound))
            cuePlayer()->play(sound);
    }
    if (id == kHubReportId)
        hubTable_->markHubUpdated(kind);
    // An id that is not in the present sensor list has no row to mark and is passed over.
    const auto it = sensorNames_.constFind(id);
    if (it != sensorNames_.constEnd())
        sensorTable_->markRowUpdated(it.value(), kind);
}

void UpdateWidget::onUpdateSuccess()
{
    updating_ = false;
    setProgressShown(false);
    setEnabled(true);
    btnUpdate_->hide();
    btnFinish_->show();
    // The failure marks are dropped with it, so the next query does not bring them back.
    hubNeedsUpdate_ = false;
    failedSensors_.clear();
    hubFailed_ = false;
}

// UpdateOper removes a sensor from the pending list once its last image is taken, so what remains
// is unfinished. With sensors 3 and 5 pending and 5 done, only the row of 3 is marked.
void UpdateWidget::markUnfinishedFailed(bool hubToo)
{
    for (const auto& [id, kind] : oper_->pendingSensors()) {
        (void)kind;
        const auto it = sensorNames_.constFind(id);
        if (it == sensorNames_.constEnd())
            continue;
        // Stored by name as well as marked, because the next query rebuilds the rows.
        failedSensors_.insert(it.value());
        sensorTable_->markRowFailed(it.value());
    }
    if (hubToo) {
        hubFailed_ = true;
        hubTable_->markHubFailed();
    }
}

void UpdateWidget::onUpdateError()
{
    updating_ = false;
    setProgressShown(false);
    // The rows stay, marked, until the device's answers replace them; the marks stay on
    // the rows that still need their images.
    markUnfinishedFailed(oper_->hubRunFailed());
    sensorMap_->setSingleWireState(YTsensorMap::Neutral);
    // Must follow the marking above, which reads the pending list. The new query fills it again.
    oper_->clearPendingSensors();
    // A lost device cannot answer, so no query is sent.
    if (deviceLost_)
        return;
    enterSearching();
    emit sig_stateMsg(tr("Query device infomation..."), true, false);
    emit sig_queryHubInfo();
}

// The table knows rows by name and the map knows sensors by id, so the name is looked up
// backwards. The hub has the fixed name "hub".
void UpdateWidget::onRefreshSensorMap(QString name)
{
    if (name == QLatin1String("hub")) {
        sensorMap_->setHubState(YTsensorMap::UpToDate);
        return;
    }
    uint8_t id = 0;
    for (auto it = sensorNames_.constBegin(); it != sensorNames_.constEnd(); ++it)
        if (it.value() == name) {
            id = it.key();
            break;
        }
    sensorMap_->markSensorUpToDate(id);
}

void UpdateWidget::onEquipmentLost()
{
    if (!isVisible())
        return;
    // Set before any close() below, so that closeEvent takes its short path and asks no questions.
    deviceLost_ = true;
    hideSearchingHint();
    if (choice_->isVisible())
        choice_->close();
    // Failures left from an earlier run count too: the window then stays open with its marks
    // instead of closing.
    const bool midUpdate = updating_ || oper_->sensorsStarted() || !failedSensors_.isEmpty() || hubFailed_;
    if (!midUpdate) {
        messageBox(tr("Device was removed."), 0);
        close();
        return;
    }
    // Gone during an update (a cut cable, a hub that restarted): the window stays with the
    // rows that did not finish marked, and says what to do.
    markUnfinishedFailed(updating_ && oper_->hubUpdateRequested() && hubNeedsUpdate_);
    // Cleared only now, because the marking above read it. The hub is marked only if its own run
    // was still open: once it has succeeded with sensors to follow, UpdateOper has cleared the
    // request and only sensors are marked.
    updating_ = false;
    setProgressShown(false);
    oper_->clearPendingSensors();
    oper_->ResetFileBundle();
    setEnabled(true);
    btnUpdate_->hide();
    btnFinish_->show();
    const QString text = tr("The hub was disconnected during the update: the images marked Failed did not finish. "
                            "Reconnect the hub and run the update again.");
    emit sig_stateMsg(text, true, false);
    messageBox(text, 2);
}

// The Leave event of a table or its view is consumed after hiding the tooltip; all other events go
// on to the base class.
bool UpdateWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Leave) {
        for (TableWidget* t : {static_cast<TableWidget*>(hubTable_), static_cast<TableWidget*>(sensorTable_)})
            if (watched == t || watched == t->tableView()) {
                t->hideToolTip();
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

void UpdateWidget::releaseDevice(bool restart)
{
    // Read before the release, after which UpdateOper no longer knows the device.
    zucore::EquipmentExt* facade = oper_->currentEquipment();
    zucore::comm::Equipment* device = facade ? facade->equipment() : nullptr;
    // The observers from before come back first, then the capture starts again.
    oper_->releaseDevice();
    if (!restart || !device)
        return;
    // Shown over the main window, since this one is closing.
    if (ZUUIManager* m = ui())
        m->showSearchingHint(tr("Searching"), mainWindow(), 1);
    if (auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(device->helper())) {
        ZUApplication* app = ZUApplication::instance();
        // Without an application object the capture starts with type 2.
        kova->startCapture(app ? app->gyroType() : 2);
    }
}

// Three cases in order: a lost device closes at once, a running update refuses to close, and a
// needed update asks first. The last path also restarts the capture if that was requested.
void UpdateWidget::closeEvent(QCloseEvent* event)
{
    if (deviceLost_) {
        hideSearchingHint();
        // Called on UpdateOper directly, as there is no device left on which to restart the
        // capture.
        oper_->releaseDevice();
        resetState();
        event->accept();
        return;
    }
    if (updating_) {
        messageBox(tr("Upgrading..."), 0);
        event->ignore();
        return;
    }
    const bool needed = hubNeedsUpdate_ || sensorsNeedUpdate_;
    if (needed) {
        ZUUIManager* m = ui();
        // With no UI manager to ask, the answer counts as yes, so the window can still be closed.
        const int answer = m
            ? m->messageBox(tr("We are strongly suggesting you to upgrade device first, Are you sure to give up "
                               "upgrade?"),
                  1, this)
            : kAnsweredYes;
        if (answer != kAnsweredYes) {
            event->ignore();
            return;
        }
    }
    hideSearchingHint();
    if (choice_->isVisible())
        choice_->close();
    // Must come before resetState, which clears restartCapture_ and so would lose the request.
    releaseDevice(restartCapture_);
    resetState();
    event->accept();
}

// Puts the window back to its unopened state so it can be used again. The bundle is dropped as
// well, so loadFirmwareBundle has to run before the next query.
void UpdateWidget::resetState()
{
    hubTable_->clearDevices();
    sensorTable_->clearDevices();
    sensorTable_->clearToolTipNames();
    oper_->clearPendingSensors();
    oper_->ResetFileBundle();
    sensorMap_->clearSensorStates();
    sensorNames_.clear();
    savedDelegate_ = nullptr;
    searching_ = false;
    hubNeedsUpdate_ = false;
    sensorsNeedUpdate_ = false;
    updating_ = false;
    deviceLost_ = false;
    restartCapture_ = false;
    failedSensors_.clear();
    hubFailed_ = false;
}
