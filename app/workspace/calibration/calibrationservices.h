#pragma once
// What the calibration dialogs ask of the solver layer, the device facades and the shell.
// The program passes SystemCalibrationServices; tests pass a scripted double. Every call is
// made on the GUI thread.
#include <QList>
#include <QString>

#include "zucore/equipmentext/equipmentext.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

// Calibration pose codes: the first three are solver calibration steps.
enum CalibrationPose : int { TPose = 0, APose = 1, SPose = 2, SteadyPose = 4 };
// The solver step that checks the steady stance is held still; it takes no pose.
constexpr int kSteadyHoldStep = 3;

// Intervals of the run dialog's timers; tests scale them down.
struct CalibrationTimings {
    int countdownMs = 1000;   // one count-down number
    int beepMs = 150;         // repeated start beep while a pose calibrates
    int timeoutMs = 8000;     // a pose must reach 100 % within this
    int steadyTickMs = 100;   // steady-pose animation tick
    int steadyTicks = 25;     // ticks of the steady-pose animation
};

enum class CalibrationCue { Tick, Start };

class CalibrationServices
{
public:
    using Actor = zucore::solver::Actor;
    using Device = zucore::EquipmentExt;

    virtual ~CalibrationServices();

    CalibrationTimings timings;

    // Actors.
    virtual int sensorType(Actor* actor) = 0;  // 0 legacy, 1 Kova, -1 other
    virtual int combinationMode(Actor* actor) = 0;
    virtual bool hasSensorsForPart(int part, Actor* actor) = 0;
    virtual bool isCalibrated(Actor* actor) = 0;
    virtual void setCalibrated(Actor* actor) = 0;
    virtual bool hasFingerSensors(Actor* actor) = 0;
    virtual QString actorName(Actor* actor) = 0;
    virtual int sensorIdOf(int bone, Actor* actor) = 0;  // 0: no sensor on the bone
    virtual void addActorsDelegate(zucore::solver::ActorsManagerBase::IDelegate* d) = 0;
    virtual void removeActorsDelegate(zucore::solver::ActorsManagerBase::IDelegate* d) = 0;

    // Solver. removeCalibrationDelegate returns once no call into the delegate runs
    // (called from inside one of its calls, it does not wait).
    virtual void addCalibrationDelegate(zucore::solver::ActorSolver::ICalibrationDelegate* d) = 0;
    virtual void removeCalibrationDelegate(zucore::solver::ActorSolver::ICalibrationDelegate* d) = 0;
    virtual void resetCalibrationSteps(Actor* actor) = 0;
    virtual void calibrateAvatar(int step, Actor* actor) = 0;
    // After a pose the solver rejected (progress -1: its sensors turned during the pose, or
    // stayed in the stance of an earlier pose): the ids of those sensors. The base knows none.
    virtual QList<int> movedSensors(Actor* actor);
    // After a pose the solver rejected because it was taken in the stance of an earlier pose
    // of the run: that pose's code; -1 for a pose rejected for moving. The base knows none.
    virtual int sameStancePose(Actor* actor);
    virtual void zeroOutPosition(Actor* actor) = 0;
    virtual bool saveCalibrationData(Actor* actor) = 0;

    // Devices. A device is known by its facade; null when the actor has none.
    virtual Device* deviceOf(Actor* actor) = 0;
    virtual int deviceFamily(Device* device) = 0;  // -1 unknown, 0 legacy, 1 Kova
    virtual bool deviceExists(Device* device) = 0;
    virtual Actor* firstActorOf(Device* device) = 0;
    virtual bool correctSensors(Device* device) = 0;
    virtual bool beginAPose(Device* device) = 0;
    virtual zucore::EquipmentExt::IDelegate* deviceDelegate(Device* device) = 0;
    virtual void setDeviceDelegate(Device* device, zucore::EquipmentExt::IDelegate* d) = 0;

    // Shell.
    virtual int gyroType() = 0;
    virtual QString languageCode() = 0;
    // type: 0 information, 2 warning.
    virtual void messageBox(const QString& text, int type) = 0;
    virtual void playCue(CalibrationCue cue) = 0;
};
