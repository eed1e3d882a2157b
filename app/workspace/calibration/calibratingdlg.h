#pragma once
// The calibration run: takes the actors through the chosen poses one after the other. Each
// pose runs count-down -> calibrating -> ended; the steady pose's calibrating is a sensor
// check by the Kova hubs, followed by waiting for their answers and, when sensors failed,
// the result page with Retry and Skip. After the last pose every actor's calibration data
// is saved.
#include <QDialog>
#include <QList>
#include <QMap>
#include <QSet>

#include <atomic>
#include <memory>

#include "app/workspace/calibration/calibrationservices.h"

namespace Ui {
class CalibratingDlg;
}
namespace zucore::comm {
class RequireResult;
}
class GPoseModelView;

class CalibratingDlg : public QDialog,
                       public zucore::solver::ActorSolver::ICalibrationDelegate,
                       public zucore::solver::ActorsManagerBase::IDelegate,
                       public zucore::EquipmentExt::IDelegate
{
    Q_OBJECT
public:
    using Actor = zucore::solver::Actor;

    // Where a run stands.
    enum class Phase { Idle, Countdown, Calibrating, WaitingResults, ResultPage, Finished };

    CalibratingDlg(CalibrationServices& services, QWidget* parent = nullptr);
    ~CalibratingDlg() override;

    int execForPoses(const QList<Actor*>& actors, const QList<int>& poses);

    // Library thread: hands the report to the GUI thread.
    void progress(Actor* actor, double fraction) override;
    void actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    int onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt* equipment) override;

    void createResultViews();
    void showResultPage(bool result);
    void restoreDeviceDelegates();
    bool presentCorrectionResults();
    bool allResultsReceived() const;
    bool allActorsKova();

    Phase phase() const { return phase_; }
    int currentPose() const;
    QList<int> poses() const { return poses_; }
    QList<Actor*> actors() const { return progress_.keys(); }
    GPoseModelView* resultView(Actor* actor) const { return resultViews_.value(actor); }

signals:
    void progressChanged(int percent);
    void S_finishedPos();
    void S_OnRequireResult(zucore::comm::RequireResult* requireResult, zucore::EquipmentExt* equipment);
    void sigOnCalibrationProgress(zucore::solver::Actor* pActor, double percent);

public slots:
    // Escape, the close button and every end of the run: the devices are handed back.
    void reject() override;
    void on_cancel_clicked();
    void changeProgress(int pos);
    bool nextPos();
    void finishedPos();
    void OnUiRequireResult(zucore::comm::RequireResult* requireResult, zucore::EquipmentExt* equipment);
    void on_skipBtn_clicked();
    void on_retryBtn_clicked();
    void slotOnCalibrationProgress(zucore::solver::Actor* pActor, double percent);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    // Check state of one taken-over device.
    enum class Answer { Pending, Passed, Failed };

    void showPose(int pose);
    static QString poseName(int pose);
    // `headline`, then one line per actor whose current pose was rejected.
    QString timeoutText() const;
    QString checkFailedText() const;
    void startPoseCalibration();
    void startSteadyCheck();
    void updateProgress();
    void countdownTick();
    void steadyTick();
    void poseTimedOut();
    void endRun();
    void stopTimer(int& id);
    void stopPoseTimers();
    void showFailedDevices(bool failPending);
    // A solver pose in which some actor moved, or kept an earlier pose's stance: the result
    // page with the sensors that failed it.
    void presentRejectedPose();
    QString rejectionHint() const;
    int coverage();

    CalibrationServices& services_;
    std::unique_ptr<Ui::CalibratingDlg> ui_;

    QList<int> poses_;
    int nextIndex_ = 0;
    std::atomic<int> currentIndex_{0};
    QMap<Actor*, double> progress_;
    QMap<Actor*, GPoseModelView*> resultViews_;
    // One entry per taken-over device facade: the observer it had before the check.
    QMap<zucore::EquipmentExt*, zucore::EquipmentExt::IDelegate*> savedDelegates_;
    QMap<zucore::EquipmentExt*, Answer> answers_;
    QMap<Actor*, zucore::EquipmentExt*> checkedDeviceOf_;
    // The current solver pose's rejections: each actor whose sensors turned (or stayed in an
    // earlier pose's stance), with the ids of those sensors.
    QMap<Actor*, QList<int>> rejected_;
    // Of those, the actors whose pose was taken in the stance of an earlier pose of the run,
    // with that pose.
    QMap<Actor*, int> sameStance_;
    QString steadyHint_;  // the result page's hint as the form has it
    // Steady pose: the actors whose stance the solver has not judged yet.
    QSet<Actor*> stanceAwaited_;
    // Actors with at least one solver pose taken in this run.
    QList<Actor*> posed_;
    bool checkErrored_ = false;

    Phase phase_ = Phase::Idle;
    int countdown_ = 0;
    int countdownTimer_ = 0;
    int beepTimer_ = 0;
    int timeoutTimer_ = 0;
    int steadyTimer_ = 0;
    int steadyTicks_ = 0;
    std::atomic<int> lastProgress_{0};
};
