/*
 * Joins the program's actor-based solver calls to the C library, which knows avatars by index. A
 * call going down turns its actor into an index with idx(), converts records and codes where the
 * two sides differ, and calls the library. Data coming up arrives in two callbacks registered by
 * the constructor; they look up the actor for the index through actorsOwner() and hand it to
 * onCalibrationProgress or onPropData. Without an actorsOwner() the calls down still work, but
 * what the callbacks bring is dropped.
 */
#include "zucore/solver/binding/actorsolverbase.h"

#include <QtGlobal>
#include <algorithm>
#include <cstring>
#include <vector>

#include "external/kvlib/include/kvlib.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/actorsmanager.h"

// Recalculation is not in every build of the library: called only when it is there.
#pragma weak KVCalculateFrames

static_assert(sizeof(KVKalmanParams) == 120, "the library's Kalman record is 120 bytes");
// These records are handed to the library by address, so a size that differs from its own would
// make it read or write the wrong bytes; the build stops instead.
static_assert(sizeof(KVSmoothFactor) == 24, "the library's smoothing record is 24 bytes");
static_assert(sizeof(KVPropInstallation) == 48, "the library's prop record is 48 bytes");
static_assert(sizeof(KVCalibrationData) == 6152, "the library's calibration record is 6152 bytes");

namespace zucore::solver {

namespace binding {

namespace asb_callbacks {
// Packs the solver and the value into the single context pointer a visit can carry. It is a local
// of the callback, so it is valid only until that callback returns.
struct ProgressCall {
    ActorSolverBase* solver;
    double progress;
};
void deliverProgress(BaseActor* actor, void* ctx) {
    auto* c = static_cast<ProgressCall*>(ctx);
    c->solver->onCalibrationProgress(actor, c->progress);
}
// The record pointer is passed on as the library gave it, without a copy here.
struct PropCall {
    ActorSolverBase* solver;
    const void* record;
};
void deliverProp(BaseActor* actor, void* ctx) {
    auto* c = static_cast<PropCall*>(ctx);
    c->solver->onPropData(actor, c->record);
}
}  // namespace asb_callbacks
using namespace asb_callbacks;

// `user` is the pointer the constructor registered. The library gives only an index, so
// visitActorAt finds the actor and calls deliverProgress with it.
void calibrationProgressCallback(void* user, int avatarIndex, float progress) {
    auto* solver = static_cast<ActorSolverBase*>(user);
    if (!solver || !solver->actorsOwner()) return;
    ProgressCall call{solver, static_cast<double>(progress)};
    solver->actorsOwner()->visitActorAt(avatarIndex, &deliverProgress, &call);
}

void propDataCallback(void* user, int avatarIndex, const void* record) {
    auto* solver = static_cast<ActorSolverBase*>(user);
    if (!solver || !solver->actorsOwner()) return;
    PropCall call{solver, record};
    solver->actorsOwner()->visitActorAt(avatarIndex, &deliverProp, &call);
}

}  // namespace binding

namespace asb_detail {
// A null actor becomes index -1 and the library is still called with it; the methods here do not
// return early for null.
inline int idx(BaseActor* a) { return a ? a->avatarIndex() : -1; }
// Prop ids start at 160 while the library counts props from 0: id 160 is prop 0, id 163 is prop 3.
// A smaller id gives a negative index, which is not checked here.
inline int propIndex(int propId) { return propId - 160; }

// The program keeps doubles and bools where the library has floats and integer switches; any
// nonzero switch reads as true.
void toProgram(const KVKalmanParams& in, KalmanParams* out) {
    for (int i = 0; i < 11; ++i) out->values1[i] = static_cast<double>(in.values1[i]);
    out->int1 = in.int1;
    out->int2 = in.int2;
    for (int i = 0; i < 13; ++i) out->values2[i] = static_cast<double>(in.values2[i]);
    for (int i = 0; i < 4; ++i) out->switches[i] = in.switches[i] != 0;
}

// Narrows the doubles to float, so a value that float cannot hold exactly reads back slightly
// changed.
KVKalmanParams toLibrary(const KalmanParams& in) {
    KVKalmanParams out;
    std::memset(&out, 0, sizeof(out));
    for (int i = 0; i < 11; ++i) out.values1[i] = static_cast<float>(in.values1[i]);
    out.int1 = in.int1;
    out.int2 = in.int2;
    for (int i = 0; i < 13; ++i) out.values2[i] = static_cast<float>(in.values2[i]);
    for (int i = 0; i < 4; ++i) out.switches[i] = in.switches[i] ? 1 : 0;
    return out;
}
}  // namespace asb_detail
using namespace asb_detail;

// Inside this constructor `this` is exactly an ActorSolverBase pointer, which is what the
// callbacks cast the void pointer back to, also when the object is of a derived class.
ActorSolverBase::ActorSolverBase() {
    KVRegisterCalibrationProgressHandle(&binding::calibrationProgressCallback, this);
    KVRegisterPropDataCallbackHandle(&binding::propDataCallback, this);
}

ActorSolverBase::~ActorSolverBase() = default;

void ActorSolverBase::pushDataForAvatar(const uint8_t* bytes, int length, BaseActor* actor) {
    // Lets one push at a time into the library. The other methods in this file call it without
    // taking this mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    KVPushDataForAvatar(idx(actor), bytes, length);
}

uint8_t ActorSolverBase::getSensorId(int joint, BaseActor* a) { return KVGetSensorId(idx(a), joint); }
void ActorSolverBase::bindSensor(int joint, uint8_t id, BaseActor* a) { KVBindSensor(idx(a), joint, id); }
void ActorSolverBase::removeSensor(int joint, BaseActor* a) { KVRemoveSensor(idx(a), joint); }
int ActorSolverBase::getBoneIndexBySensorId(uint8_t id, BaseActor* a) { return KVGetBoneIndexBySensorId(idx(a), id); }
void ActorSolverBase::resetBoneMapping(BaseActor* a) { KVResetBoneMapping(idx(a)); }
void ActorSolverBase::setDataAcquisitionFrequency(int hz, BaseActor* a) { KVSetDataAcquisitionFrequency(idx(a), hz); }
int ActorSolverBase::getDataAcquisitionFrequency(BaseActor* a) { return KVGetDataAcquisitionFrequency(idx(a)); }
float ActorSolverBase::getGroundHeight(BaseActor* a) { return KVGetGroundHeight(idx(a)); }
void ActorSolverBase::setGroundHeight(float h, BaseActor* a) { KVSetGroundHeight(idx(a), h); }
void ActorSolverBase::setJointStiffness(double v, BaseActor* a) { KVSetJointStiffness(idx(a), static_cast<float>(v)); }
void ActorSolverBase::setStepStiffness(double v, BaseActor* a) { KVSetStepStiffness(idx(a), static_cast<float>(v)); }
void ActorSolverBase::setStepConstraint(double v, BaseActor* a) { KVSetStepConstraint(idx(a), static_cast<float>(v)); }

void ActorSolverBase::getStiffnessPercent(float* joint, float* step, float* constraint, BaseActor* a) {
    // Reading into locals lets the caller pass null for a value it does not want.
    float j = 0, s = 0, c = 0;
    KVGetStiffnessPercent(idx(a), &j, &s, &c);
    if (joint) *joint = j;
    if (step) *step = s;
    if (constraint) *constraint = c;
}

void ActorSolverBase::getKalmanParams(KalmanParams* out, BaseActor* a) {
    const KVKalmanParams* p = KVGetKalmanParams(idx(a));
    // When the library returns no record, `out` keeps what it held before.
    if (p && out) toProgram(*p, out);
}

KalmanParams ActorSolverBase::getKalmanParams(BaseActor* a) {
    KalmanParams k;
    getKalmanParams(&k, a);
    return k;
}

void ActorSolverBase::setKalmanParams(const KalmanParams& params, BaseActor* a) {
    KVKalmanParams k = toLibrary(params);
    KVSetKalmanParams(idx(a), &k);
}

SmoothFactors ActorSolverBase::getSmoothFactor(BaseActor* a) {
    // Zeroed first, so factors the library does not fill in come back as 0.
    KVSmoothFactor f{};
    KVGetSmoothFactor(idx(a), &f);
    SmoothFactors s;
    s.globalDisp = f.globalDisp;
    s.globalRot = f.globalRot;
    s.hipDisp = f.hipDisp;
    s.feetDisp = f.feetDisp;
    s.hipRot = f.hipRot;
    s.feetRot = f.feetRot;
    return s;
}

void ActorSolverBase::setSmoothFactor(const SmoothFactors& s, BaseActor* a) {
    KVSmoothFactor f;
    f.globalDisp = s.globalDisp;
    f.globalRot = s.globalRot;
    f.hipDisp = s.hipDisp;
    f.feetDisp = s.feetDisp;
    f.hipRot = s.hipRot;
    f.feetRot = s.feetRot;
    KVSetSmoothFactor(idx(a), &f);
}

void ActorSolverBase::enableSmoothFilter(bool on, BaseActor* a) { KVEnableSmoothFilter(idx(a), on ? 1 : 0); }
bool ActorSolverBase::isSmoothFilterEnabled(BaseActor* a) { return KVIsSmoothFilterEnabled(idx(a)) != 0; }
void ActorSolverBase::enableClimbContact(bool on, BaseActor* a) { KVEnableClimbContact(idx(a), on ? 1 : 0); }

void ActorSolverBase::enableMagneticImmune(int level, BaseActor* a) {
    // A level outside 0 to 2 is ignored and the current setting stays.
    if (level < 0 || level > 2) return;
    KVEnableMagneticImmune(idx(a), level);
}

// Translates the library's code into the range the program uses: 0 is 8, 1 is 16, 2 is 24. Any
// other code gives 25, which setSensorAcceleratorType does not accept, so writing it back changes
// nothing.
int ActorSolverBase::getSensorAcceleratorType(int joint, BaseActor* a) {
    switch (KVGetSensorAcceleratorType(idx(a), joint)) {
        case 0: return 8;
        case 1: return 16;
        case 2: return 24;
        default: return 25;
    }
}

void ActorSolverBase::setSensorAcceleratorType(int joint, int range, BaseActor* a) {
    int code;
    switch (range) {
        case 8: code = 0; break;
        case 16: code = 1; break;
        case 24: code = 2; break;
        default: return;
    }
    KVSetSensorAcceleratorType(idx(a), joint, code);
}

// The library's mode 0 is 4 in the program, and 1 to 3 are the same on both sides. Any other
// result reads as 5.
int ActorSolverBase::getSensorCombinationMode(BaseActor* a) {
    switch (KVGetSensorCombinationMode(idx(a))) {
        case 0: return 4;
        case 1: return 1;
        case 2: return 2;
        case 3: return 3;
        default: return 5;
    }
}

bool ActorSolverBase::setSensorCombinationMode(int mode, BaseActor* a) {
    int lib;
    switch (mode) {
        // Both 0 and 4 select the library's mode 0, so a mode set as 0 reads back as 4.
        case 0:
        case 4: lib = 0; break;
        case 1: lib = 1; break;
        case 2: lib = 2; break;
        case 3: lib = 3; break;
        // An unknown mode, such as the 5 that the getter can return, is skipped without a library
        // call and still counts as success; false means only that the library refused.
        default: return true;
    }
    // Zero is the library's refusal. Its message is fetched at once, and a null text is logged as
    // an empty line.
    if (KVSetSensorCombinationMode(idx(a), lib) == 0) {
        const char* text = KVGetLastErrorMessage();
        qDebug("%s", text ? text : "");
        return false;
    }
    return true;
}

BoneDimensions ActorSolverBase::getBoneDimensions(BaseActor* a) {
    BoneDimensions d;
    KVGetBoneDimensions(idx(a), d.values);
    return d;
}

void ActorSolverBase::setBoneDimensions(const BoneDimensions& d, BaseActor* a) {
    KVSetBoneDimensions(idx(a), d.values);
}

// Copies field by field between the library's record and the program's own type. The sizes come
// from the destination, here and in setCalibrationData, so the arrays must keep equal sizes on
// both sides or one direction would read past its source.
CalibrationData ActorSolverBase::getCalibrationData(BaseActor* a) {
    KVCalibrationData lib;
    std::memset(&lib, 0, sizeof(lib));
    KVGetCalibrationData(idx(a), &lib);
    CalibrationData out;
    out.avatarIndex = lib.avatarIndex;
    std::memcpy(out.name, lib.name, sizeof(out.name));
    // Keeps the name a terminated string even when the library's field is full.
    out.name[sizeof(out.name) - 1] = '\0';
    std::memcpy(out.dimensions, lib.dimensions, sizeof(out.dimensions));
    std::memcpy(out.faceDirection, lib.faceDirection, sizeof(out.faceDirection));
    std::memcpy(out.leftDirection, lib.leftDirection, sizeof(out.leftDirection));
    std::memcpy(out.boneDir, lib.boneDir, sizeof(out.boneDir));
    std::memcpy(out.boneLeft, lib.boneLeft, sizeof(out.boneLeft));
    std::memcpy(out.accData, lib.accData, sizeof(out.accData));
    return out;
}

void ActorSolverBase::setCalibrationData(const CalibrationData& in, BaseActor* a) {
    KVCalibrationData lib;
    std::memset(&lib, 0, sizeof(lib));
    // The record keeps the index stored in `in`, while the call addresses the avatar of `a`; the
    // two differ when one actor's data is given to another.
    lib.avatarIndex = in.avatarIndex;
    std::memcpy(lib.name, in.name, sizeof(lib.name));
    lib.name[sizeof(lib.name) - 1] = '\0';
    std::memcpy(lib.dimensions, in.dimensions, sizeof(lib.dimensions));
    std::memcpy(lib.faceDirection, in.faceDirection, sizeof(lib.faceDirection));
    std::memcpy(lib.leftDirection, in.leftDirection, sizeof(lib.leftDirection));
    std::memcpy(lib.boneDir, in.boneDir, sizeof(lib.boneDir));
    std::memcpy(lib.boneLeft, in.boneLeft, sizeof(lib.boneLeft));
    std::memcpy(lib.accData, in.accData, sizeof(lib.accData));
    KVSetCalibrationData(idx(a), &lib);
}

void ActorSolverBase::calibrateAvatar(int step, BaseActor* a) {
    // Steps run from 0 to 3; any other is ignored.
    if (step < 0 || step > 3) return;
    KVCalibrateAvatar(idx(a), step);
}

void ActorSolverBase::resetCalibrationSteps(BaseActor* a) { KVResetCalibrationSteps(idx(a)); }
std::vector<int> ActorSolverBase::calibrationMovedJoints(BaseActor* a)
{
    // Offers room for one entry per bone, then shrinks to the count the library reports: a result
    // of 3 leaves three joints, and a negative result leaves an empty list.
    std::vector<int> joints(KV_BONE_COUNT);
    const int n = KVGetCalibrationMovedJoints(idx(a), joints.data(), int(joints.size()));
    joints.resize(size_t(std::max(0, n)));
    return joints;
}
int ActorSolverBase::calibrationSameStance(BaseActor* a)
{
    return KVGetCalibrationSameStance(idx(a));
}
void ActorSolverBase::rotateFaceDirection(double angle, BaseActor* a) { KVRotateFaceDirection(idx(a), static_cast<float>(angle)); }
void ActorSolverBase::rotateModel(double p, double r, BaseActor* a) {
    KVRotateModel(idx(a), static_cast<float>(p), static_cast<float>(r));
}
void ActorSolverBase::zeroOutPosition(BaseActor* a) { KVZeroOutPosition(idx(a)); }
void ActorSolverBase::calculateFrames(int first, int last, BaseActor* a) {
    // The weak symbol has a null address when the library lacks the function, and calling it then
    // would crash; recalculation does nothing in that case.
    if (&KVCalculateFrames != nullptr) KVCalculateFrames(idx(a), first, last);
}

// The prop calls count as done only when the library returns exactly 1; any other result is false.
bool ActorSolverBase::propBindSensor(BaseActor* a, int propId, uint8_t sensorId) {
    return KVPropBindSensor(idx(a), propIndex(propId), sensorId) == 1;
}
bool ActorSolverBase::propHandleNodeAsBvhPart(BaseActor* a, int propId, bool on) {
    return KVPropHandleNodeAsBVHPart(idx(a), propIndex(propId), on ? 1 : 0) == 1;
}
bool ActorSolverBase::propSetParent(BaseActor* a, int propId, int parentJoint) {
    return KVPropSetParent(idx(a), propIndex(propId), parentJoint) == 1;
}
bool ActorSolverBase::propRemoveSensor(BaseActor* a, int propId) {
    return KVPropRemoveSensor(idx(a), propIndex(propId)) == 1;
}
bool ActorSolverBase::propSetInstallationPosition(BaseActor* a, int propId, PropInstallation position) {
    // The library takes this record by value, so the program's values are first copied into its
    // type.
    KVPropInstallation p;
    std::memcpy(p.values, position.values, sizeof(p.values));
    return KVPropSetInstallationPosition(idx(a), propIndex(propId), p) == 1;
}

}  // namespace zucore::solver
