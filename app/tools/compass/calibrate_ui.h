#pragma once
// The "Calibrate sensor" wizard: eight pages from plugging the sensor in, through the
// gyroscope correction and the collection of compass samples, to the next sensor. The device
// work is the operation's; the wizard shows its outcomes and owns the views.
#include <QDialog>
#include <QTimer>
#include <QVector>

#include "app/tools/compass/calcwork.h"
#include "app/tools/compass/compassfit.h"
#include "zucore/equipmentext/equipmentext.h"

class CalibrateOper;
class CountWidget;
class Globle;
class QPushButton;
class Rect;
class TipWidget;
class VideoWidget;
class YTStatusBar;

class Calibrate_UI : public QDialog
{
    Q_OBJECT
public:
    Calibrate_UI(CalibrateOper* oper, QWidget* parent = nullptr);
    ~Calibrate_UI() override;

    int pageIndex() const { return index_; }
    bool busyHint() const { return busy_; }
    bool tookOver() const { return takeover_; }
    zucore::EquipmentExt* recordedEquipment() const { return recorded_; }
    CalibrateOper* operation() const { return oper_; }

    QPushButton* backButton() const { return back_; }
    QPushButton* nextButton() const { return next_; }
    Globle* pointCloudHost() const { return globle_; }
    Rect* cubeView() const { return cube_; }
    VideoWidget* videoPanel() const { return video_; }
    TipWidget* tipPanel() const { return tip_; }
    CountWidget* countDown() const { return count_; }
    YTStatusBar* statusBar() const { return status_; }
    QTimer* sensorLifeTimer() { return &lifeTimer_; }

public slots:
    void onSetStateInfo(QString strInfo);
    void onBtnBackClicked();
    void onBtnNextClicked();
    void onHaveInvalidSensor();
    void onNoSensorFound();
    void stopRadar();
    void onSensorLifeTimeOut();
    void onsetProgressValue(int value);
    void onEndCollectCompassData(const QVector<CalcWork::DataPoint>& points, const compasstool::CompassFit& fit);
    void onEquipmentLost();
    void onStartCollectCompassData();
    void onFitFailed();
    void onWriteResult(int code);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showPage(int index);
    void hideViews();
    void searchDevice();
    void chooseDevice();
    // Records the current actor's device; true when the user may need another device.
    bool checkCurrentActorDevice();
    void useDevice(zucore::EquipmentExt* equipment);
    void refuseNetworkDevice();
    void showHint(const QString& text);
    void hideHint();
    int message(const QString& text, int type);
    void startCaptureOn(zucore::EquipmentExt* equipment);

    CalibrateOper* oper_;
    Globle* globle_;
    Rect* cube_;
    VideoWidget* video_;
    YTStatusBar* status_;
    TipWidget* tip_;
    CountWidget* count_;
    QTimer lifeTimer_;
    QPushButton* next_;
    QPushButton* back_;
    int index_ = 0;
    bool busy_ = false;
    bool forward_ = false;
    zucore::EquipmentExt* recorded_ = nullptr;
    zucore::EquipmentExt::IDelegate* recordedObserver_ = nullptr;
    bool takeover_ = false;
};
