#pragma once
// One avatar: bindings, parameters, calibration, input assembly and solver state.
#include <array>
#include <atomic>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "external/kvlib/src/engine.h"

namespace kvlib {

constexpr int kBones = KV_BONE_COUNT;
constexpr int kSeqWindow = 8;

struct Joint {
    int bone;         // bone number
    int parent;       // index into the joint list, -1 for the root
    V3 offset;        // metres, in the parent's rest frame
    bool endSite = false;
    V3 endOffset;     // metres
};

// Output format in force (global).
struct Format {
    bool displacement = true;
    int order = 1;
    bool reference = false;
    int quatType = 0, accType = 0, gyroType = 0;
    int ratio = 1;
    bool oldHeader = false;
};

struct PendingStep {
    int64_t seq = -1;
    std::vector<uint8_t> reported;  // per bone
    std::vector<Sample> samples;    // per bone, two each
    int count = 0;
};

constexpr int kCandidates = 7;

struct ContactState {
    bool active[kCandidates] = {};
    V3 anchor[kCandidates];
    V3 prevWorld[kCandidates];
    V3 rootVel;
    bool havePrev = false;
};

struct Prop {
    uint8_t sensor = 0;
    bool bvhPart = false;
    int parent = 10;
    KVPropInstallation install{};
};

// A BVH or calculation file being written for one avatar. Rows are collected in blocks
// that the export writer thread formats and writes. Destroying it completes the file
// (every block written, frame count patched, closed).
struct ExportFile {
    ExportFile() = default;
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;
    ~ExportFile();
    std::FILE* f = nullptr;
    std::string path;
    bool calc = false;
    Format fmt;            // the format in force when the export started
    long framesAt = -1;    // offset of the fixed-width frame count
    int64_t frames = 0;
    std::vector<float> block;     // values of the rows not yet handed to the writer
    std::vector<uint32_t> rows;   // value count of each of those rows
    // errno of the first failed write (0: none so far); blocks after it are dropped
    mutable std::atomic<int> error{0};
};

// The outputs of one solved step.
struct StepOut {
    int64_t stepIndex = 0;
    // The hub instant the step came from: the 8-bit sequence number its frames carried (-1
    // for steps not made from hub frames) and which of their two samples (0, 1).
    int instantSeq = -1;
    int instantSample = 0;
    std::vector<Q> globalRot, localRot;
    std::vector<V3> pos, vel;
    Sample last[KV_BONE_COUNT];
    bool haveSample[KV_BONE_COUNT];
    uint8_t fresh[KV_BONE_COUNT];  // bones whose sensor reported this step
    uint8_t contact[5];
    uint8_t ownContact[5];  // the solver's own decision, before contact edits
    int actionChanged = -1;
    std::shared_ptr<std::vector<int>> lighten;  // set when the stale bones changed
};

struct Avatar {
    Avatar();

    std::string name;
    uint8_t sensorOf[kBones] = {};
    int accelCode[kBones] = {};
    int boneOfSensor[256];
    int boundCount = 0;  // sensors with a bone
    int hz = 120;
    int combination = 2;
    KVKalmanParams kalman{};
    KVSmoothFactor smooth{3, 3, 5, 3, 5, 3};
    bool smoothOn = false;
    float dims[12];
    float ground = 0, jointStiff = 0.5f, stepStiff = 0.5f, stepConstraint = 0.5f;
    bool climb = false;
    int magnetic = 0;
    float faceAngle = 0, pitch = 0, roll = 0;
    KVCalibrationData calib{};
    Prop props[5];
    std::shared_ptr<ExportFile> exportBvh, exportCalc;  // file exports under way

    // derived
    std::vector<Joint> joints;   // BVH order, props included
    Q mount[kBones];             // bone -> sensor (O_mount)
    double heading = 0;          // degrees, from calibration

    // input
    FrameScanner scanner;
    bool haveSeq = false;
    int64_t hiSeq = 0, nextSeq = 0;
    int liveSeq = -1;  // the hub instant being completed (for its steps' frames), else -1
    int liveSample = 0;
    int behindStreak = 0;  // frames in a row of instants already solved
    PendingStep pend[kSeqWindow];
    Sample last[kBones];
    bool haveSample[kBones] = {};
    int64_t lastSeenStep[kBones];
    uint32_t recvCount[kBones] = {};  // frames per bone since the last status read
    int64_t recvWindowStart = 0;      // step index where the current second began
    float recvRatio[kBones] = {};     // ratios of the last complete second
    int64_t stepIndex = 0;       // solved steps
    int64_t outIndex = 0;        // steps counted for the output ratio

    // solver state
    std::deque<StepOut>* replayOut = nullptr;  // replay: solved steps go here
    std::vector<uint8_t>* contactsOut = nullptr;  // a pass over a recording: only each step's own contacts (x 5)
    bool countOnly = false;      // counting a recording's steps: assemble, do not solve
    V3 rootPos;                  // metres
    bool rootInit = false;
    std::vector<V3> prevPos;     // per joint, last world positions
    std::vector<Q> smoothRot;    // per joint, filter state
    std::vector<V3> smoothPosState;
    std::string hierarchy;
    int jointOfBone[kBones];
    std::vector<Q> globalRot, localRot;  // per joint, current step
    std::vector<V3> pos, vel;            // per joint, metres and m/s
    std::vector<uint8_t> staleSent;      // bones last reported stale
    uint8_t contact[5] = {};             // hips, right foot, left foot, right hand, left hand
    uint8_t ownContact[5] = {};          // the same before contact edits
    ContactState cs;
    int64_t loadedAt = -1;  // last step at which the hips sensor felt the body's weight
    V3 stanceVelPrev;       // the root's velocity a stance step before the last
    const std::vector<int8_t>* contactEdits = nullptr;  // replay: per frame x 5, -1 none
    int64_t frameBase = 0;               // replay: step index of frame 0
    int action = -1;                     // last action state
    int actionChanged = -1;              // the state entered at this step, -1 none
    double speedAvg = 0;

    // calibration collection
    int calibStep = -1;          // pose being collected, -1 none
    int calibN = 0, calibCount = 0;
    float lastProgressSent = 0;
    double qsum[kBones][4];
    double accSum[kBones][3];
    // the pose's window: each bone's first sample and how far (degrees) it turned from it
    double qfirst[kBones][4];
    double maxTurnDeg[kBones];
    uint8_t calibMoved[kBones] = {};  // bones that failed the last rejected pose
    int calibSameStance = -1;  // the earlier pose whose stance the last rejected pose was taken in
    bool calibrated = false;
    double poseMean[3][kBones][4] = {};  // mean sensor quaternion per pose and bone
    uint8_t poseHave[3][kBones] = {};
    float accA[kBones][3] = {};           // mean accelerations of the last A pose
    int blockSteps = 0;                   // steps solved by the push under way

    void rebuildSkeleton();
    void rebuildSensorIndex();
    void applyCalibrationRecord();
    void setDefaultCalibration();
};

}  // namespace kvlib
