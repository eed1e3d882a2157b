#pragma once
// The central capture form: the capture tool bar (record, connect, disconnect, calibrate,
// zero, shutter), the tool bars and the central widget modules insert, recording, and the
// glue between the user and the devices and solver.
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/takehold.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QHBoxLayout;
class QLabel;
class HubWatch;
class QShortcut;
#include <QToolBar>
class QToolBarEx;
class QVBoxLayout;
class EquipmentIDelegateimpl;
namespace platform {
class GlobalHotKey;
}
namespace zucore {
namespace comm {
class Equipment;
}
}  // namespace zucore

class YTMotionCaptureForm : public QWidget,
                            public zucore::solver::ActorsManager::IDelegate,
                            public zucore::solver::CoreSolver::IDelegate
{
    Q_OBJECT
public:
    explicit YTMotionCaptureForm(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~YTMotionCaptureForm() override;

    QToolBar* captureToolBar() const;
    void insertToolBar(QToolBar* bar);
    QToolBar* moduleToolBar() const { return moduleToolBar_; }
    void insertCentralWidget(QWidget* widget);
    EquipmentIDelegateimpl* equipmentDelegate() const { return observer_.get(); }

    // Recording. A given path must end in ".raw"; an empty one asks for the name.
    bool isRecording() const { return recording_; }
    bool BeginRecord(const QString& path);
    void EndRecord();
    QString chosenPath() const { return chosenPath_; }
    QString solverPath() const { return solverPath_; }
    // The picture the Record entry shows (its file name).
    QString recordIconName() const { return recordIcon_; }
    // Beside the Record entry while recording: elapsed time and the take's name.
    QLabel* recordClock() const { return recordClock_; }
    bool isRecordClockShown() const;
    // The streaming hubs: their rate, their loss and a rate far from the announced one.
    HubWatch* hubWatch() const { return hubWatch_; }

    Q_INVOKABLE void reconnectActor(zucore::solver::Actor* actor);
    Q_INVOKABLE void zeroActor(zucore::solver::Actor* actor);
    bool zeroActorCore(zucore::solver::Actor* actor);
    void zeroAllActors();

    bool shutterOn() const { return shutterFlag_ != 0; }
    int calibrationGuard() const { return calibrationGuard_; }

    QAction* recordAction() const { return record_; }
    QAction* connectAction() const { return connect_; }
    QAction* disconnectAction() const { return disconnect_; }
    QAction* calibrateAction() const { return calibrate_; }
    QAction* zeroAction() const { return zero_; }
    QAction* shutterAction() const { return shutter_; }
    QAction* powerOffAction() const { return powerOff_; }
    // The shutter's window keys (Enter, B, Tab, Ctrl+Shift+B, Up, Down); null while off.
    QShortcut* shutterShortcut(int index) const { return shutterKeys_[index]; }
    platform::GlobalHotKey* shutterHotKey(int index) const { return hotKeys_[index]; }

    // Actor list / solver.
    void actorAdded(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void actorRemoving(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void runningModeChanging(int newMode, int oldMode) override;

    // Tests: the pop-up of Disconnect for legacy devices (null: a menu at the cursor). It
    // gets the form and returns nothing; the real menu runs its own entries.
    static void setDisconnectMenuRunner(std::function<void(YTMotionCaptureForm*)> runner);

signals:
    void OnBeginRecord(const QString& path);
    void OnEndRecord(const QString& path);

public slots:
    void OnCalibrationAction();
    void OnConnectAction();
    void OnDisconnectAction();
    void OnPowerOffAction();
    void OnSensorSleepAction();
    void OnRecordAction();
    void OnZeroAction();
    void OnShuttor(bool);
    void OnRecord();
    void OnCloseMsgBox();
    void ShutterCalibration();
    void ShutterRecord();
    void OnDialgAccepted();
    void lastWindowClosed();
    void onChangeDelegate(bool showHint = false);
    void ChangeDelegate();
    void OnTranslate();
    void setConnectingEquipment(zucore::comm::Equipment* equipment);

private:
    void buildToolBar();
    QAction* addEntry(const char* text, const char* icon, void (YTMotionCaptureForm::*slot)());
    void registerShortcut(QAction* action, const char* title, const QKeySequence& key);
    void sleepOrPowerOff(bool powerOff);
    // Ends the take as EndRecord does, `why` told in the debug log.
    void endRecordingBecause(const QString& why);
    void runCalibration();
    bool beginRecording(const QString& path, bool ask);
    // Writes every actor's parameters into the take's parameter file `path`.
    bool saveTakeParameters(const QString& path);
    // Puts the take's parameter file beside the recording kept at `keptRaw` (writing it
    // there when the first write failed); the message for the user when that failed.
    QString keepTakeParameters(const QString& keptRaw);
    void openCandidateDialog();
    void noDataToRecord();
    void setShutterRecordKeys(bool toRecord);
    void showRecordClock();
    void onHubLost(const QString& name);
    void onRateMismatch(const QString& name, double measuredHz, int announcedHz);
    // A write of the take failed (the solver told it on its writer thread): the take ends.
    void onTakeWriteFailed();

    QToolBarEx* toolBar_ = nullptr;
    QVBoxLayout* main_ = nullptr;
    QHBoxLayout* central_ = nullptr;
    QAction* calibrate_ = nullptr;
    QAction* connect_ = nullptr;
    QAction* disconnect_ = nullptr;
    QAction* record_ = nullptr;
    QAction* zero_ = nullptr;
    QAction* shutter_ = nullptr;
    QAction* powerOff_ = nullptr;
    QString recordFolder_;
    QString solverPath_;
    QString chosenPath_;
    // Why the take ends, for the debug log; empty when the user ends it.
    QString stopReason_;
    QString sidePath_;  // the take's parameter file
    bool sideWritten_ = false;
    bool sideMade_ = false;  // no file was at sidePath_ before the take wrote it
    // The library's file of the running take, so that a removed one can still be saved.
    zucore::solver::TakeHold takeHold_;
    bool takeRemovedTold_ = false;
    bool recording_ = false;
    bool blinkPhase_ = false;
    QTimer recordTimer_;
    QElapsedTimer recordElapsed_;
    QLabel* recordClock_ = nullptr;
    QAction* recordClockEntry_ = nullptr;
    HubWatch* hubWatch_ = nullptr;
    QShortcut* shutterKeys_[6] = {};
    int calibrationGuard_ = 0;
    platform::GlobalHotKey* hotKeys_[4] = {};
    std::unique_ptr<EquipmentIDelegateimpl> observer_;
    QPointer<QToolBar> moduleToolBar_;
    std::vector<std::function<void()>> translators_;
    int shutterFlag_ = 0;
    bool registered_ = false;
    QString recordIcon_;
    void setRecordIcon(const char* name);
};
