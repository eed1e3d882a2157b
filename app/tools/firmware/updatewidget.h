#pragma once
// The "Upgrade" window: the bundle's versions, the hub and sensor tables, the sensor map and a
// status bar of its own; runs the query and update cycle through its controller and guards
// its closing.
#include <QMap>
#include <QSet>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <list>

#include "app/tools/firmware/devicemodel.h"
#include "zucore/comm/requireresult.h"
#include "zucore/equipmentext/equipmentext.h"

class HubTableView;
class MyDialog;
class QLabel;
class QPushButton;
class SensorTableView;
class UpdateOper;
class YTStatusBar;
class YTsensorMap;

class UpdateWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr uint8_t kHubReportId = 192;
    static constexpr uint8_t kSingleWireSensor = 161;

    explicit UpdateWidget(QWidget* parent = nullptr);
    ~UpdateWidget() override;

    bool loadFirmwareBundle();
    // Keeps the facade's observer from before the window took it (the actor road).
    void setSavedDelegate(zucore::EquipmentExt::IDelegate* delegate) { savedDelegate_ = delegate; }
    void setRestartCaptureOnClose(bool on) { restartCapture_ = on; }
    // The chooser road: the user picks a device; the window opens on a serial Kova hub.
    void openWithChosenDevice();
    void retranslate();

    UpdateOper* controller() const { return oper_; }
    HubTableView* hubTable() const { return hubTable_; }
    SensorTableView* sensorTable() const { return sensorTable_; }
    YTsensorMap* sensorMap() const { return sensorMap_; }
    YTStatusBar* statusBar() const { return statusBar_; }
    MyDialog* choiceDialog() const { return choice_; }
    QPushButton* upgradeButton() const { return btnUpdate_; }
    QPushButton* finishButton() const { return btnFinish_; }
    QLabel* hubLabel() const { return hubLabel_; }
    QLabel* sensorLabel() const { return sensorLabel_; }
    bool isSearching() const { return searching_; }
    bool isUpdating() const { return updating_; }
    bool hubNeedsUpdate() const { return hubNeedsUpdate_; }
    bool sensorsNeedUpdate() const { return sensorsNeedUpdate_; }
    bool deviceLost() const { return deviceLost_; }
    bool restartCaptureOnClose() const { return restartCapture_; }
    const QMap<uint8_t, QString>& sensorNames() const { return sensorNames_; }
    const QSet<QString>& failedSensors() const { return failedSensors_; }
    bool hubFailed() const { return hubFailed_; }

signals:
    void sig_querySensorInfo();
    void sig_queryHubInfo();
    void sig_queryFirmWare();
    void sig_stateMsg(QString text, bool animate, bool autoReset);

public slots:
    void onSetVersionLabel(QString hub, QString sensor);
    void onShowHubVersion(zucore::comm::kova::HWCP_VERSION boot, zucore::comm::kova::HWCP_VERSION app);
    void onShowSensorVersion(std::list<zucore::comm::SensorInfo> sensors);
    void onShowChoiceDialog();
    void onSlotChoiceDialog(int operate);
    void queryDeviceInfo(bool isQueryFirmware = true, bool isQueryHubInfo = true, bool isQuerySensorInfo = true);
    void on_btnUpdate_clicked();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void onSetCurrentEquipment(zucore::EquipmentExt* equipment);
    void setProgressBarVarlue(int value);
    void onUpdateError();
    void onUpdateSuccess();
    void onUpdateBootOrAppSuccess(uint8_t id, DeviceModel::UpdateSuceessType kind);
    void onRefreshSensorMap(QString name);
    void onEquipmentLost();
    void onStopRadar();
    void preSensorStateChanged();
    void onAddNewDevice(zucore::comm::SensorInfo sensor, QString productId, QString boot, QString app,
        bool bootNeedUpdate, bool appNeedUpdate);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The rows of the images still pending (and of the hub when its run had not ended)
    // marked failed.
    void markUnfinishedFailed(bool hubToo);
    void resetState();
    // Hides Finish, shows Upgrade, disables the window, shows the searching indicator once.
    void enterSearching();
    void showSearchingHint();
    void hideSearchingHint();
    void setProgressShown(bool on);
    void startUpdating();
    // The hub row's two flags.
    bool hubBootFlag() const;
    bool hubAppFlag() const;
    // Gives the device back to its earlier observers; with `restart`, starts its capture again.
    void releaseDevice(bool restart);
    int messageBox(const QString& text, int type);

    HubTableView* hubTable_;
    SensorTableView* sensorTable_;
    YTsensorMap* sensorMap_;
    UpdateOper* oper_;
    YTStatusBar* statusBar_;
    QPushButton* btnUpdate_;
    QPushButton* btnFinish_;
    QLabel* hubLabel_;
    QLabel* sensorLabel_;
    QMap<uint8_t, QString> sensorNames_;
    zucore::EquipmentExt::IDelegate* savedDelegate_ = nullptr;
    MyDialog* choice_;
    bool searching_ = false;
    bool hubNeedsUpdate_ = false;
    bool sensorsNeedUpdate_ = false;
    bool updating_ = false;
    bool deviceLost_ = false;
    bool restartCapture_ = false;
    // Rows whose update failed, kept across the query that follows an error: the sensors'
    // product ids and the hub.
    QSet<QString> failedSensors_;
    bool hubFailed_ = false;
};
