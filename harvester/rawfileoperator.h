#pragma once
// Turns one SD-card recording into a raw recording through the solver layer: places and
// binds the actor's sensors by the Kova map, sizes the actor, sets its frequency, ranges and
// work mode, calibrates it from the A, S and T pose files and records its capture data into
// "<save folder>/<name>.raw". Lives in its own thread; conversions arrive queued.
#include <QMutex>
#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "zucore/solver/actorsolver.h"
#include "zucore/solver/rawdataexport.h"

class BodyDimension;
class SDReader;

namespace zucore::comm::internal {
class Clock;
}

class RawFileOperator : public QThread, public zucore::solver::ActorSolver::ICalibrationDelegate
{
    Q_OBJECT
public:
    // How long a started pose may take to report its completion, in the clock's milliseconds.
    static constexpr int kPoseTimeoutMs = 8000;

    // The process-wide converter over the process-wide reader; it lives in its own thread,
    // which the caller starts.
    static RawFileOperator* instance();
    explicit RawFileOperator(SDReader* reader, QObject* parent = nullptr);
    ~RawFileOperator() override;

    // GUI thread, no conversion running: a new actor (the current one) for the recording.
    void createActor(const QString& name);
    // GUI thread: maps the recording's sensors by the Kova map (spare ids placed on free
    // joints) and binds them to the current actor.
    void placeSensors(const QVector<char>& sensorIds);
    QVector<int> boundJoints() const;
    QVector<char> boundSensorIds() const;
    // Whether the last placement had to choose joints for spare sensors.
    bool placementAmbiguous() const;
    QString actorName() const;

    // The clock the pose waits run on (the steady clock by default; not owned).
    void setClock(const zucore::comm::internal::Clock* clock);

    // Runs on the converter's thread once the solver records the capture into `solverFile`,
    // before any of the capture is pushed (for tests: something may happen to the file then).
    // Set while no conversion runs.
    void setRecordingStartedHook(std::function<void(const std::string& solverFile)> hook);

    void progress(zucore::solver::Actor* actor, double progress) override;

    // Any thread: the answer to sig_PosesRefused: true goes on without the refused poses,
    // false stops the conversion.
    void answerRefusedPoses(bool importWithout);

public slots:
    // Converts the recording `fileName` into rawTargetPath(strDir, newFileName) with the
    // profile `bodySize` and the work mode `tag`. Seven sig_SetBarValue(1) on success; on
    // failure sig_ImportFailed(reason) and nothing in the save folder (a recording cut short
    // by a failed write stays where the solver wrote it, and the reason names it; if the
    // solver's file was removed meanwhile, what it held is kept beside the target under a
    // hidden name, which the reason names). A solver's file removed while it was written is
    // saved from the file held open since the recording started; stopped by
    // the user after refused poses, sig_ImportStopped and nothing in the save folder;
    // sig_Importend always.
    void onStartImportFile(QString strDir, QString fileName, QString newFileName, BodyDimension* bodySize, int tag);

signals:
    void sig_SetBarValue(int value);
    void sig_ImportFailed(QString reason);
    // The solver refused poses whose sensors turned while they were held: `details` names
    // each pose and its sensors; `uncalibrated` when no pose was taken. The conversion waits
    // for answerRefusedPoses() before anything is written.
    void sig_PosesRefused(QString details, bool uncalibrated);
    void sig_ImportStopped();
    // A conversion that succeeded left out `bytes` bytes of the capture that hold no frame
    // that checks (noise, broken frames, a damaged stretch); sent before sig_Importend.
    void sig_CaptureSkipped(qint64 bytes);
    void sig_Importend();

private:
    enum class PoseOutcome { Pending, Taken, Refused };
    enum class Answer { None, ImportWithout, Stop };

    PoseOutcome waitForPose(int pose, QString* reason);
    // Asks through sig_PosesRefused and waits; Stop when nobody listens.
    bool askImportWithout(const QString& details, bool uncalibrated);
    void fail(const QString& reason, const std::string& solverFile);
    // A write of the recording `solverFile` failed: the conversion fails, naming the system's
    // reason and what the file keeps.
    void failShortened(
        const QString& fileName, const std::string& solverFile, const zucore::solver::RawExportFault& fault);

    SDReader* reader_;
    const zucore::comm::internal::Clock* clock_;
    mutable QMutex mutex_;
    QString actorName_;
    QVector<int> boundJoints_;
    QVector<char> boundIds_;
    bool ambiguous_ = false;
    std::atomic<zucore::solver::Actor*> converting_{nullptr};
    std::atomic<PoseOutcome> poseOutcome_{PoseOutcome::Pending};
    std::mutex answerMutex_;
    std::condition_variable answerChanged_;
    Answer answer_ = Answer::None;
    bool ending_ = false;
    std::function<void(const std::string&)> recordingStarted_;
};
