/* KVLib: the inertial motion solver behind the KV interface.
 *
 * Conventions (see external/kvlib/README.md):
 * - every per-avatar function takes the avatar index first; indices are dense from 0;
 * - booleans are int (0/1); results are as documented per function;
 * - callbacks get the user pointer given at registration first; registering NULL
 *   unregisters; callbacks run on the library's own threads;
 * - returned texts and records stay valid until the next call of the same function on
 *   the same thread;
 * - nothing throws across this interface.
 */
#ifndef VEXO_KVLIB_H
#define VEXO_KVLIB_H

#include <stdint.h>

#if defined(KVLIB_BUILDING)
#define KVAPI __attribute__((visibility("default")))
#else
#define KVAPI
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { KV_MAX_AVATARS = 16, KV_BONE_COUNT = 167 };

#pragma pack(push, 1)
/* Kalman and contact parameters, 120 bytes. */
typedef struct KVKalmanParams {
    float values1[11];  /* values 1-11 */
    int32_t int1;       /* first int */
    int32_t int2;       /* second int ("stick") */
    float values2[13];  /* values 12-24: tcrrr, tol1, tol2, tol3, atol, vtol, KBodyX, kBodyV,
                           kFeetX, kFeetV, kFeetZ, hipH, acmm */
    int32_t switches[4]; /* massSwitch, constrain, constrainHands, constrainHip */
} KVKalmanParams;

/* Smoothing factors, 1 = none. */
typedef struct KVSmoothFactor {
    int32_t globalDisp, globalRot, hipDisp, feetDisp, hipRot, feetRot;
} KVSmoothFactor;

/* Calibration record, 6152 bytes. */
typedef struct KVCalibrationData {
    int32_t avatarIndex;
    char name[64];
    float dimensions[12]; /* metres: Head, Neck, Body, ShoulderWidth, UpperArm, Forearm, Palm,
                             HipWidth, UpperLeg, LowerLeg, HeelHeight, FootLength */
    float faceDirection[3];
    float leftDirection[3];
    float boneDir[KV_BONE_COUNT][3];
    float boneLeft[KV_BONE_COUNT][3];
    float accData[KV_BONE_COUNT][3];
} KVCalibrationData;

/* Prop installation: position (3), rotation in degrees (3), scale (3), reserved (3). */
typedef struct KVPropInstallation {
    float values[12];
} KVPropInstallation;

/* Contact data record handed to the contact callback, 64 bytes. */
typedef struct KVContactRecord {
    int32_t frame;
    struct { int32_t value, set, notCleared; } groups[5];
} KVContactRecord;

/* Prop data handed to the prop-data callback: the prop (0-4), its sensor, its position in
 * metres and its orientation (S X Y Z) in the BVH frame. */
typedef struct KVPropData {
    int32_t prop;
    int32_t sensorId;
    float position[3];
    float rotation[4];
} KVPropData;

/* Raw recording information: 36-byte header; at offset 36 a pointer to C records. */
typedef struct KVRawFileCharacter {
    char name[32];
    int32_t combinationMode;
    float frontDirection[3];
    float dimensions[12];
    int32_t bound[KV_BONE_COUNT];
    int32_t accelCode[KV_BONE_COUNT];
} KVRawFileCharacter;

typedef struct KVRawFileInfo {
    uint8_t reserved;
    uint8_t second, minute, hour, day, month;
    uint16_t year;
    uint16_t engineVersion[4];
    int32_t sensorType;
    int32_t frequency;
    int32_t totalFrames;
    int32_t totalSeconds;
    int32_t characterCount;
    const KVRawFileCharacter* characters;
} KVRawFileInfo;
#pragma pack(pop)

/* Callbacks. */
typedef void (*KVFrameCallback)(void* user, const void* frame, int length);
typedef void (*KVTextCallback)(void* user, int avatarIndex, const char* text, int length);
typedef void (*KVProgressCallback)(void* user, int avatarIndex, float progress);
typedef void (*KVPropDataCallback)(void* user, int avatarIndex, const void* record);
typedef void (*KVCountCallback)(void* user, int current, int total);
typedef void (*KVContactCallback)(void* user, int avatarIndex, const KVContactRecord* record);
typedef void (*KVNoticeCallback)(void* user);

/* What became of the raw recording's file (KVGetRawExportFault). */
typedef struct KVRawExportFault {
    int32_t failed; /* 1: a write failed and the recording stopped there */
    int32_t error; /* the system's error number of that failure */
    int32_t closed; /* 1: what was written before it was closed as a whole take */
    int32_t frames; /* frames kept in the file */
    int32_t frequency; /* frames a second */
    int32_t reserved;
    int64_t bytes; /* bytes kept in the file */
    char reason[128]; /* the system's text for the error */
} KVRawExportFault;

/* What became of a BVH or calculation export file (KVGetExportFault). */
typedef struct KVExportFault {
    int32_t failed; /* 1: a write failed; the file is cut short there */
    int32_t error; /* the system's error number of the first failed write */
    int64_t frames; /* frames the export took (not all of them are in the file) */
    char reason[128]; /* the system's text for the error */
} KVExportFault;

/* Library. */
KVAPI int KVLibInit(void* user);
KVAPI void KVLibRelease(void);
KVAPI uint64_t KVGetLibVersion(void);
KVAPI void* KVCreateMotreel(void* factory); /* zucore::solver::motreel::IMotreelFactory* */
KVAPI void KVCloseMotreel(void* motreel);
KVAPI void KVSetDataFolders(const char* dataFolder, const char* secondFolder);
KVAPI void KVSetSensorSuitType(int type);
KVAPI void KVEnableFootLock(int on);
KVAPI int KVIsEnabledFootLock(void);
KVAPI void KVEnableLostDataFitting(int on);
KVAPI void KVEnableGameModeForFingers(int on);
KVAPI void KVSetFeetContactOptimizationLevel(int level);
KVAPI void KVSetRunningMode(int mode); /* 0 live, 1 raw */
KVAPI const char* KVGetLastErrorMessage(void);

/* Avatars. */
KVAPI int KVCreateAvatar(void);
KVAPI int KVRemoveAvatar(int avatar);
KVAPI int KVGetAvatarCount(void);
KVAPI void KVSetAvatarName(int avatar, const char* name);
KVAPI int KVGetAvatarName(int avatar, char* buffer, int size);
KVAPI const char* KVGetBoneName(int avatar, int joint);
KVAPI int KVPushDataForAvatar(int avatar, const void* data, int length);
KVAPI unsigned char KVGetSensorId(int avatar, int joint);
KVAPI void KVBindSensor(int avatar, int joint, unsigned char sensorId);
KVAPI void KVRemoveSensor(int avatar, int joint);
KVAPI int KVGetBoneIndexBySensorId(int avatar, unsigned char sensorId);
KVAPI void KVResetBoneMapping(int avatar);
KVAPI void KVSetDataAcquisitionFrequency(int avatar, int hz);
KVAPI int KVGetDataAcquisitionFrequency(int avatar);
KVAPI float KVGetGroundHeight(int avatar);
KVAPI void KVSetGroundHeight(int avatar, float metres);
KVAPI void KVSetJointStiffness(int avatar, float value);
KVAPI void KVSetStepStiffness(int avatar, float value);
KVAPI void KVSetStepConstraint(int avatar, float value);
KVAPI void KVGetStiffnessPercent(int avatar, float* joint, float* step, float* constraint);
KVAPI const KVKalmanParams* KVGetKalmanParams(int avatar);
KVAPI void KVSetKalmanParams(int avatar, const KVKalmanParams* params);
KVAPI void KVGetSmoothFactor(int avatar, KVSmoothFactor* out);
KVAPI void KVSetSmoothFactor(int avatar, const KVSmoothFactor* factors);
KVAPI void KVEnableSmoothFilter(int avatar, int on);
KVAPI int KVIsSmoothFilterEnabled(int avatar);
KVAPI void KVEnableClimbContact(int avatar, int on);
KVAPI void KVEnableMagneticImmune(int avatar, int level);
KVAPI int KVGetSensorAcceleratorType(int avatar, int joint);
KVAPI void KVSetSensorAcceleratorType(int avatar, int joint, int code);
KVAPI int KVGetSensorCombinationMode(int avatar);
KVAPI int KVSetSensorCombinationMode(int avatar, int mode);
KVAPI void KVGetBoneDimensions(int avatar, float* dimensions12);
KVAPI void KVSetBoneDimensions(int avatar, const float* dimensions12);
KVAPI void KVGetCalibrationData(int avatar, KVCalibrationData* out);
KVAPI void KVSetCalibrationData(int avatar, const KVCalibrationData* data);
/* Steps 0, 1 and 2 collect the T, A and S poses. Step 3 collects a window of the steady
   stance and takes nothing from it: it only tells whether the stance was held still. */
KVAPI void KVCalibrateAvatar(int avatar, int step);
KVAPI void KVResetCalibrationSteps(int avatar);
/* A calibration pose is held still: when a sensor turns by more than
   KV_CALIBRATION_MAX_TURN_DEG between the first sample of the pose's window and any later
   one, the pose is rejected and not used; its progress is reported as -1 instead of 1.
   A pose is also rejected so when it was taken in the stance of a pose (step 0-2) taken
   since the last reset: the joints in which the two poses differ by 20 degrees or more
   turned, taken together, no more than a performer standing still does between their
   windows (8 degrees, root mean square).
   The joints that failed the last rejected pose (turned too far, or stayed in the earlier
   stance), at most `capacity`; their number is returned (0 after a pose that was taken). */
#define KV_CALIBRATION_MAX_TURN_DEG 10.0
KVAPI int KVGetCalibrationMovedJoints(int avatar, int* joints, int capacity);
/* After a pose rejected for its stance: the step (0 T, 1 A, 2 S) of the earlier pose whose
   stance it was taken in; -1 after any other pose. */
KVAPI int KVGetCalibrationSameStance(int avatar);
KVAPI void KVRotateFaceDirection(int avatar, float degrees);
KVAPI void KVRotateModel(int avatar, float pitch, float roll);
KVAPI void KVZeroOutPosition(int avatar);
KVAPI void KVCalculateFrames(int avatar, int first, int last);
KVAPI int KVGetSensorReceivingStatus(int avatar, float* ratios255);

/* Props (prop 0-4). Non-zero on success. */
KVAPI int KVPropBindSensor(int avatar, int prop, unsigned char sensorId);
KVAPI int KVPropHandleNodeAsBVHPart(int avatar, int prop, int on);
KVAPI int KVPropSetParent(int avatar, int prop, int parentJoint);
KVAPI int KVPropRemoveSensor(int avatar, int prop);
KVAPI int KVPropSetInstallationPosition(int avatar, int prop, KVPropInstallation position);

/* Output format and broadcasts. */
KVAPI void KVSetBvhDataFormat(int displacement, int rotationOrder);
KVAPI void KVSetBvhDataWithReference(int on);
KVAPI void KVSetCalculatedQuaternionDataType(int type);
KVAPI void KVSetCalculatedAccelerationDataType(int type);
KVAPI void KVSetCalculatedGyroDataType(int type);
KVAPI void KVSetDataOutputFrequencyRatio(int ratio);
KVAPI void KVCompatibleOldBvhHeaderStruct(int on);
KVAPI void KVEnableBvhDataBoardcast(int on);
KVAPI void KVEnableCalculationDataBoardcast(int on);
KVAPI void KVEnableActionRecognition(int on);
KVAPI void KVEnableBodyCenterMassDataBoardcast(int on);

/* Callback registration. */
KVAPI void KVRegisterBvhDataBoardcastHandle(KVFrameCallback cb, void* user);
KVAPI void KVRegisterCalculatedDataBoardcastHandle(KVFrameCallback cb, void* user);
KVAPI void KVRegisterActionRecognitionStringDataBoardcastHandle(KVTextCallback cb, void* user);
KVAPI void KVRegisterBodyCenterMassCallback(KVTextCallback cb, void* user);
KVAPI void KVRegisterCalibrationProgressHandle(KVProgressCallback cb, void* user);
KVAPI void KVRegisterPropDataCallbackHandle(KVPropDataCallback cb, void* user);
KVAPI void KVRegisterRawFileLoadingProgressHandle(KVCountCallback cb, void* user);
KVAPI void KVRegisterRawDataPlayingProgressHandle(KVCountCallback cb, void* user);
KVAPI void KVRegisterContactDataCallback(KVContactCallback cb, void* user);
/* Called once, on the recording's writer thread, when a write of the raw recording fails:
   the recording writes nothing more and what it wrote is already closed as a take. The
   export must not be stopped from inside the callback. */
KVAPI void KVRegisterRawExportFailureHandle(KVNoticeCallback cb, void* user);

/* Raw recordings and playback. */
KVAPI int KVOpenRawDataFile(const char* path);
KVAPI void KVCloseRawDataFile(void);
KVAPI void KVPreCalculateRawFile(int on);
KVAPI const KVRawFileInfo* KVGetRawFileInfo(const char* path);
/* Parts of the open recording that were refused (a record out of range), one line each;
   "" when it opened whole or none is open. */
KVAPI const char* KVGetRawFileWarnings(void);
/* With stop != 0, every walk of a recording's bytes under way or started later ends soon:
   its opening or summary fails (the program is ending); 0 lets walks run again. */
KVAPI void KVStopRawFileWalks(int stop);
KVAPI void KVRawDataPlayStart(void);
KVAPI void KVRawDataPlayPause(void);
KVAPI void KVRawDataPlayStop(void);
KVAPI void KVRawDataEnableReversePlay(int on);
KVAPI int KVRawDataPlayGetTotalFrames(void);
KVAPI int KVRawDataPlayGetPlayingPosition(void);
KVAPI void KVRawDataPlaySetPlayingPosition(int frame);
KVAPI void KVRawDataPlaySetToNext(void);
KVAPI void KVRawDataPlaySetToPrev(void);
KVAPI void KVRawDataPlaySetSpeed(float speed);

/* Exports. Each start returns the path of the file written, "" when none. */
KVAPI const char* KVExportBvhData(int avatar);
KVAPI const char* KVExportCalculationData(int avatar);
KVAPI const char* KVExportRawData(void);
KVAPI void KVStopExportBvhData(int avatar);
KVAPI void KVStopExportCalculationData(int avatar);
KVAPI void KVStopExportRawData(void);
/* The fault of the raw recording running, else of the last one stopped (a failed write while
   recording or when it was closed): 1 with *out filled in, 0 when every write succeeded. */
KVAPI int KVGetRawExportFault(KVRawExportFault* out);
/* The fault of a stopped BVH or calculation export, by the path its start returned: 1 with *out
   filled in when a write of that file failed (it is cut short and must not be used), 0 when
   every write succeeded. */
KVAPI int KVGetExportFault(const char* path, KVExportFault* out);

/* Contacts (0 hips, 3 right foot, 6 left foot, 10 right hand, 14 left hand). */
KVAPI int KVGetContactStatus(int avatar, int frame, int contact, int* status);
KVAPI void KVEditContact(int avatar, int frame, int contact, int inContact);
KVAPI void KVBatchEditContact(int avatar, int first, int last, int contact, int inContact);
KVAPI void KVResetContactEditStatus(int avatar, int frame, int contact);
KVAPI void KVBatchResetContactEditStatus(int avatar, int first, int last, int contact);

#ifdef __cplusplus
} /* extern "C" */

static_assert(sizeof(KVKalmanParams) == 120, "Kalman record");
static_assert(sizeof(KVSmoothFactor) == 24, "smoothing record");
static_assert(sizeof(KVCalibrationData) == 6152, "calibration record");
static_assert(sizeof(KVPropInstallation) == 48, "prop record");
static_assert(sizeof(KVContactRecord) == 64, "contact record");
static_assert(sizeof(KVPropData) == 36, "prop data record");
static_assert(sizeof(KVRawFileCharacter) == 1432, "character record");
static_assert(sizeof(KVRawFileInfo) == 44, "raw info header + pointer");
static_assert(sizeof(KVRawExportFault) == 160, "raw export fault record");
static_assert(sizeof(KVExportFault) == 144, "export fault record");
#endif

#endif /* VEXO_KVLIB_H */
