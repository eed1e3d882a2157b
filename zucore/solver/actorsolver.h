#pragma once
// The process-wide service for what the solver library keeps per avatar: live pushes,
// sensor binding, calibration, parameters, combination mode, rotation, props and the
// recalculation of recorded frames; with the per-actor settings and the listener lists.
#include <functional>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "zucore/solver/actor.h"
#include "zucore/solver/actorrecords.h"
#include "zucore/solver/binding/actorsolverbase.h"

namespace zucore::solver {

class ActorsManagerBase;

// The per-actor settings record.
struct ActorSettings {
    double modelRotation[3] = {0, 0, 0};  // face direction angle, then the two model values
    double reserved[2] = {0.5, 0.5};
    int magneticImmune = 0;
    bool climbContact = false;
    int combinationMode = 5;
    bool calibrated = false;
};

// One joint of an actor's skeleton, as the broadcast and export users read it.
struct SkeletonNode {
    SkeletonNode() = default;
    SkeletonNode(const SkeletonNode&) = delete;
    SkeletonNode& operator=(const SkeletonNode&) = delete;
    std::vector<float> endSiteOffset;  // three values with an End Site, else empty
    std::vector<float> offset;         // three values
    std::string name;
    std::vector<int> channels;         // codes 0-5 in the order of the text
    std::vector<std::unique_ptr<SkeletonNode>> children;
};

struct ActorSkeletonInfo {
    std::unique_ptr<SkeletonNode> root;
    std::string name;
    int actorId = 0;
};

class ActorSolver : public ActorSolverBase {
public:
    class ICalibrationDelegate {
    public:
        virtual ~ICalibrationDelegate() = default;
        // Library thread.
        virtual void progress(Actor* actor, double progress) = 0;
    };

    class ISolvingFactorsListener {
    public:
        virtual ~ISolvingFactorsListener() = default;
        virtual void kalmanParamsChanged(const KalmanParams* params, Actor* actor) { (void)params, (void)actor; }
        virtual void smoothFilterEnabled(bool on, Actor* actor) { (void)on, (void)actor; }
        virtual void boneDimensionsChanged(Actor* actor) { (void)actor; }
        virtual void combinationModeChanged(int mode, Actor* actor) { (void)mode, (void)actor; }
        virtual void unusedNotice1(Actor* actor) { (void)actor; }
        virtual void unusedNotice2(Actor* actor) { (void)actor; }
        virtual void framesCalculationStarted(int first, int last, Actor* actor) { (void)first, (void)last, (void)actor; }
        virtual void framesCalculationFinished(int first, int last, Actor* actor) { (void)first, (void)last, (void)actor; }
        virtual void contactOptionChanged(int option, bool on, Actor* actor) { (void)option, (void)on, (void)actor; }
    };

    class IPropDataListener {
    public:
        virtual ~IPropDataListener() = default;
        virtual void propData(Actor* actor, const void* record) = 0;
    };

    // The contact option groups of contactOption and setContactOption.
    enum EContactPoint { FeetContact = 0, HandsContact = 1, HipContact = 2 };

    static ActorSolver& instance();
    // Binds the actor list (the list is built here on first use).
    void initialize();

    void addCalibrationDelegate(ICalibrationDelegate* d);
    // Returns once no call into the delegate runs on another thread; called from inside
    // one of the delegate's own calls, it does not wait for that call.
    void removeCalibrationDelegate(ICalibrationDelegate* d);
    void addSolvingFactorsListener(ISolvingFactorsListener* l);
    void removeSolvingFactorsListener(ISolvingFactorsListener* l);

    void onCalibrationProgress(BaseActor* actor, double progress) override;
    void onPropData(BaseActor* actor, const void* record) override;

    // Settings record.
    ActorSettings* settingsOf(BaseActor* actor);
    bool isCalibrated(Actor* actor);
    void setCalibrated(Actor* actor);
    int magneticImmune(Actor* actor);
    bool isClimbContactEnabled(Actor* actor);
    void modelRotation(double out[3], Actor* actor);

    void enableMagneticImmune(int level, Actor* actor);
    void enableClimbContact(bool on, Actor* actor);
    void setModelRotation(double face, double pitch, double roll, Actor* actor);
    int sensorCombinationMode(Actor* actor);
    void setSensorCombinationMode(int mode, Actor* actor);
    void setKalmanParams(const KalmanParams* params, Actor* actor);
    bool contactOption(int option, Actor* actor);
    void setContactOption(int option, bool on, Actor* actor);
    void enableSmoothFilter(bool on, Actor* actor);
    BoneDimensions boneDimensions(Actor* actor);
    void setBoneDimensions(const BoneDimensions& dims, Actor* actor);
    void reapplyBoneDimensions(Actor* actor);
    void stiffnessPercent(float* joint, float* step, float* constraint, Actor* actor);
    void setStepConstraint(double value, Actor* actor);
    void calculateFrames(int first, int last, Actor* actor);
    // The same, with the solving itself handed to `run`, which calls what it is given once
    // (on a thread of its own, say, while the caller's event loop keeps the window painting).
    // The listeners hear of the start and the end on the calling thread.
    void calculateFrames(
        int first, int last, Actor* actor, const std::function<void(const std::function<void()>&)>& run);
    void zeroOutPosition(Actor* actor);

    bool hasSensorsForMode(int mode, Actor* actor);
    bool hasSensorsForPart(int region, Actor* actor);
    bool matchesCombinationMode(int mode, Actor* actor);

    void addProp(int propId, Actor* actor);
    void removeProp(int propId, Actor* actor);
    bool hasProp(int propId, Actor* actor);
    bool setPropSensor(int propId, uint8_t sensorId, Actor* actor);
    static std::vector<int> propParentBones();

    void resetSensorBinding(Actor* actor);
    int defaultAcceleratorRange() const { return defaultAccelRange_; }

    void addPlayerActor(Actor* actor);
    void removePlayerActor(Actor* actor);
    std::string bvhHeader(Actor* actor);
    // A new record owned by the caller: the actor's skeleton from its header text.
    ActorSkeletonInfo* createSkeletonInfo(Actor* actor);

    ~ActorSolver() override;

private:
    ActorSolver() = default;
    template <class F>
    void notifyListeners(F f) {
        std::vector<ISolvingFactorsListener*> copy = listeners_;
        for (ISolvingFactorsListener* l : copy) f(l);
    }

    struct CalibrationCall {
        ICalibrationDelegate* delegate;
        std::thread::id thread;
    };
    std::mutex calibrationMutex_;  // the list is read on library threads
    std::condition_variable calibrationIdle_;
    std::vector<ICalibrationDelegate*> calibrationDelegates_;
    std::vector<CalibrationCall> calibrationCalls_;  // calls running now
    std::vector<ISolvingFactorsListener*> listeners_;
    std::vector<IPropDataListener*> propListeners_;
    int defaultAccelRange_ = 8;
};

}  // namespace zucore::solver
