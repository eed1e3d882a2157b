/*
 * Gives the abstract CalibrationServices interface a concrete form, so that code written against
 * the interface can query an actor's sensors, step through a calibration and reach the device
 * behind the actor through one object. The actor or device is passed in with the call, and the one
 * data member is the parameters manager pointer, so the object itself records no current actor or
 * step. Callers that follow a calibration register a delegate first and take it out again
 * afterwards.
 */
#pragma once
// The calibration dialogs' services over the process-wide solver, actor list, device
// facades and shell objects.
#include <memory>

#include "app/workspace/calibration/calibrationservices.h"

namespace zucore::solver {
class YTParametersManager;
}

class SystemCalibrationServices : public CalibrationServices
{
public:
    // params: the program's parameters manager; when null, one is made for each save.
    explicit SystemCalibrationServices(zucore::solver::YTParametersManager* params = nullptr);
    ~SystemCalibrationServices() override;

    int sensorType(Actor* actor) override;
    int combinationMode(Actor* actor) override;
    bool hasSensorsForPart(int part, Actor* actor) override;
    bool isCalibrated(Actor* actor) override;
    void setCalibrated(Actor* actor) override;
    bool hasFingerSensors(Actor* actor) override;
    QString actorName(Actor* actor) override;
    int sensorIdOf(int bone, Actor* actor) override;
    // Delegates are passed as raw pointers and come as add and remove pairs, so a delegate has to
    // be removed before it is destroyed.
    void addActorsDelegate(zucore::solver::ActorsManagerBase::IDelegate* d) override;
    void removeActorsDelegate(zucore::solver::ActorsManagerBase::IDelegate* d) override;

    void addCalibrationDelegate(zucore::solver::ActorSolver::ICalibrationDelegate* d) override;
    void removeCalibrationDelegate(zucore::solver::ActorSolver::ICalibrationDelegate* d) override;
    void resetCalibrationSteps(Actor* actor) override;
    void calibrateAvatar(int step, Actor* actor) override;
    QList<int> movedSensors(Actor* actor) override;
    int sameStancePose(Actor* actor) override;
    void zeroOutPosition(Actor* actor) override;
    bool saveCalibrationData(Actor* actor) override;

    Device* deviceOf(Actor* actor) override;
    int deviceFamily(Device* device) override;
    bool deviceExists(Device* device) override;
    Actor* firstActorOf(Device* device) override;
    bool correctSensors(Device* device) override;
    bool beginAPose(Device* device) override;
    zucore::EquipmentExt::IDelegate* deviceDelegate(Device* device) override;
    // A device has one delegate slot, read and replaced, rather than an add and remove pair. A
    // caller that borrows the slot can read deviceDelegate first and put that value back when
    // done.
    void setDeviceDelegate(Device* device, zucore::EquipmentExt::IDelegate* d) override;

    int gyroType() override;
    QString languageCode() override;
    void messageBox(const QString& text, int type) override;
    void playCue(CalibrationCue cue) override;

private:
    zucore::solver::YTParametersManager* params_;
};
