#pragma once
// Binding of the solver library's per-avatar calls. Each operation takes the actor last
// (props: the actor first) and hands the library the actor's avatar index first.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zucore/solver/actorrecords.h"

namespace zucore::solver {

class BaseActor;
class ActorsManagerBase;

class ActorSolverBase {
public:
    // Registers the calibration-progress and prop-data callbacks with this object.
    ActorSolverBase();
    virtual ~ActorSolverBase();
    ActorSolverBase(const ActorSolverBase&) = delete;
    ActorSolverBase& operator=(const ActorSolverBase&) = delete;

    // Library thread; the actor is held in the list for the call.
    virtual void onCalibrationProgress(BaseActor* actor, double progress) = 0;
    virtual void onPropData(BaseActor* actor, const void* record) = 0;

    ActorsManagerBase* actorsOwner() const { return owner_; }
    // Taken by every frame push and by a whole actor removal; nothing else.
    std::mutex& solverMutex() { return mutex_; }

    // Device IO thread: the frame goes to the library unchanged, under the solver mutex.
    void pushDataForAvatar(const uint8_t* bytes, int length, BaseActor* actor);

    uint8_t getSensorId(int joint, BaseActor* actor);
    void bindSensor(int joint, uint8_t sensorId, BaseActor* actor);
    void removeSensor(int joint, BaseActor* actor);
    int getBoneIndexBySensorId(uint8_t sensorId, BaseActor* actor);
    void resetBoneMapping(BaseActor* actor);
    void setDataAcquisitionFrequency(int hz, BaseActor* actor);
    int getDataAcquisitionFrequency(BaseActor* actor);
    float getGroundHeight(BaseActor* actor);
    void setGroundHeight(float height, BaseActor* actor);
    void setJointStiffness(double value, BaseActor* actor);
    void setStepStiffness(double value, BaseActor* actor);
    void setStepConstraint(double value, BaseActor* actor);
    void getStiffnessPercent(float* joint, float* step, float* constraint, BaseActor* actor);
    KalmanParams getKalmanParams(BaseActor* actor);
    // Reads the library's record over `out` (left as it is when the library has none).
    void getKalmanParams(KalmanParams* out, BaseActor* actor);
    void setKalmanParams(const KalmanParams& params, BaseActor* actor);
    SmoothFactors getSmoothFactor(BaseActor* actor);
    void setSmoothFactor(const SmoothFactors& factors, BaseActor* actor);
    void enableSmoothFilter(bool on, BaseActor* actor);
    bool isSmoothFilterEnabled(BaseActor* actor);
    void enableClimbContact(bool on, BaseActor* actor);
    void enableMagneticImmune(int level, BaseActor* actor);
    // 8, 16 or 24 g; 25 for an answer the program does not know.
    int getSensorAcceleratorType(int joint, BaseActor* actor);
    void setSensorAcceleratorType(int joint, int range, BaseActor* actor);
    // Program modes: the library's 0 reads as 4 (right arm), unknown answers as 5.
    int getSensorCombinationMode(BaseActor* actor);
    // Program mode 0 and 4 go as 0; 5 and unknown modes make no call. False when the
    // library refused (its error text then goes to the debug output).
    bool setSensorCombinationMode(int mode, BaseActor* actor);
    BoneDimensions getBoneDimensions(BaseActor* actor);
    void setBoneDimensions(const BoneDimensions& dims, BaseActor* actor);
    CalibrationData getCalibrationData(BaseActor* actor);
    void setCalibrationData(const CalibrationData& data, BaseActor* actor);
    void calibrateAvatar(int step, BaseActor* actor);
    void resetCalibrationSteps(BaseActor* actor);
    // The joints that failed the last rejected calibration pose (a rejected pose reports
    // progress -1): their sensors turned too far during it, or stayed in the stance of an
    // earlier pose.
    std::vector<int> calibrationMovedJoints(BaseActor* actor);
    // After a pose rejected for being taken in the stance of an earlier pose: that pose's
    // step (0 T, 1 A, 2 S); -1 otherwise.
    int calibrationSameStance(BaseActor* actor);
    void rotateFaceDirection(double angle, BaseActor* actor);
    void rotateModel(double pitch, double roll, BaseActor* actor);
    void zeroOutPosition(BaseActor* actor);
    void calculateFrames(int first, int last, BaseActor* actor);
    bool propBindSensor(BaseActor* actor, int propId, uint8_t sensorId);
    bool propHandleNodeAsBvhPart(BaseActor* actor, int propId, bool on);
    bool propSetParent(BaseActor* actor, int propId, int parentJoint);
    bool propRemoveSensor(BaseActor* actor, int propId);
    bool propSetInstallationPosition(BaseActor* actor, int propId, PropInstallation position);

protected:
    ActorsManagerBase* owner_ = nullptr;

private:
    std::mutex mutex_;
};

}  // namespace zucore::solver
