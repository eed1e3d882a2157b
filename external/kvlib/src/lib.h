#pragma once
// The library object: global settings, avatars, counters, delivery.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "external/kvlib/src/avatar.h"

namespace kvlib {

class Recorder;
class Player;

struct Counters {
    std::atomic<uint64_t> pushes{0}, framesAccepted{0}, framesSkipped{0}, pushesIgnored{0},
        stepsSolved{0}, bvhBuilt{0}, calcBuilt{0}, renderFrames{0}, lockViolations{0};
};

struct Lib {
    std::mutex m;  // state lock; never held while a callback runs
    std::vector<std::unique_ptr<Avatar>> avatars;
    Format fmt;
    bool bvhOn = false, calcOn = false, actionOn = false, comOn = false;
    int runningMode = 0;
    std::string dataFolder, secondFolder;
    int suitType = 1;
    bool footLock = true, lostFit = false, gameFingers = false;
    int contactLevel = 1;
    bool motreelOpen = false;
    uint64_t version = (uint64_t(1) << 0) | (uint64_t(0) << 16) | (uint64_t(2) << 32) | (uint64_t(6) << 48);

    // test hooks
    std::atomic<bool> pushBypass{false};
    int failNext[5] = {};
    std::atomic<int> traceLevel{0};  // 0 off, 1 names, 2 names with arguments
    std::string traceText;
    int64_t wallClockUs = 0;
    KVTestNowFn nowFn = nullptr;
    KVTestSleepFn sleepFn = nullptr;
    void* clockUser = nullptr;

    Counters counters;
    Registry reg;
    Deliverer deliverer;

    std::unique_ptr<Recorder> recorder;
    KVRawExportFault rawFault{};  // of the last recording stopped
    std::shared_ptr<Player> player;

    Avatar* at(int i) {
        return i >= 0 && i < static_cast<int>(avatars.size()) ? avatars[i].get() : nullptr;
    }
    bool consumeFailure(int kind) {
        if (kind < 1 || kind > 4 || !failNext[kind]) return false;
        failNext[kind] = 0;
        return true;
    }
};

Lib& lib();
void setLastError(const std::string& text);
// The call trace: one line per traced call while it is on; at level 2 the line also holds
// the call's number and text arguments, each after a space (records and buffers are left out).
void traceLine(const char* name, const std::string& args);

template <class T> void traceArg(std::string& out, const T& v)
{
    using U = std::decay_t<T>;
    if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
        out += ' ';
        out += v ? v : "(null)";
    } else if constexpr (std::is_floating_point_v<U>) {
        char text[32];
        std::snprintf(text, sizeof text, " %g", static_cast<double>(v));
        out += text;
    } else if constexpr (std::is_signed_v<U>) {
        out += ' ';
        out += std::to_string(static_cast<long long>(v));
    } else {
        out += ' ';
        out += std::to_string(static_cast<unsigned long long>(v));
    }
}

template <class... A> void traceCall(const char* name, const A&... args)
{
    const int level = lib().traceLevel.load(std::memory_order_relaxed);
    if (level <= 0)
        return;
    std::string text;
    if (level >= 2)
        (traceArg(text, args), ...);
    traceLine(name, text);
}

// A traced call's name with the arguments that follow its avatar index; they are formatted
// only while the trace shows arguments. Made implicitly from a plain name.
struct TracedName {
    template <class... A>
    TracedName(const char* n, const A&... args)
        : name(n)
    {
        if (sizeof...(args) > 0 && lib().traceLevel.load(std::memory_order_relaxed) >= 2)
            (traceArg(rest, args), ...);
    }
    const char* name;
    std::string rest;
};

// Traces a call on one avatar: the name, then the index and the other arguments.
inline void traceAvatarCall(const TracedName& call, int index)
{
    const int level = lib().traceLevel.load(std::memory_order_relaxed);
    if (level <= 0)
        return;
    std::string text;
    if (level >= 2) {
        traceArg(text, index);
        text += call.rest;
    }
    traceLine(call.name, text);
}

// Calibration progress: 0 delivered with the call's batch, a positive number of
// milliseconds after it from the delivery thread, below 0 never (a test switch).
void setCalibrationProgressDelay(int ms);
// Ends the thread of delayed progress; what it still holds is dropped.
void stopLateCalibrationProgress();
// Finishes the take being recorded, if any (KVStopExportRawData without its trace line).
void stopRawExport();
int64_t wallClockMicros();  // under the state lock

// ---- solver entry points (state lock held, callbacks appended to the batch) --------
// Walks a pushed buffer, assembles time steps and solves them.
void processPush(Lib& L, int index, const uint8_t* data, size_t len, Batch& out);
void processPushFor(Lib& L, int index, Avatar& a, const uint8_t* data, size_t len, Batch& out);
// Configuration and state as bytes (state.cpp).
void saveBinding(const Avatar& a, std::vector<uint8_t>& out);
bool loadBinding(Avatar& a, const uint8_t* p, size_t n);
void saveParams(const Avatar& a, std::vector<uint8_t>& out);
bool loadParams(Avatar& a, const uint8_t* p, size_t n);
void saveDynamic(const Avatar& a, std::vector<uint8_t>& out);
// Twelve bone lengths in metres as the library takes them: finite, 0 to 5.
bool dimensionsInRange(const float* d12);
// False, with the avatar's state as it was and the reason in *why, when the bytes do not
// read or hold a value out of range.
bool loadDynamic(Avatar& a, const uint8_t* p, size_t n, std::string* why = nullptr);
// Recording events (raw.cpp): appended to the recording while the raw export runs.
enum RecEvent { kEvZeroOut = 1, kEvRotation = 2, kEvCalibration = 3, kEvParams = 4,
                kEvCalibrateStep = 5, kEvResetSteps = 6, kEvBinding = 7, kEvDimensions = 8 };
void recordEvent(Lib& L, int index, int type, int arg = 0);
// Applies a recorded event to an avatar (replay).
void applyEvent(Avatar& a, int type, const uint8_t* p, size_t n);
// Starts collecting a calibration pose (calib.cpp).
void startCalibration(Avatar& a, int step);
// KVResetCalibrationSteps: forgets the poses collected so far.
void resetCalibration(Avatar& a);
// Announces the hierarchy of avatar `index` (after a rebuild).
void announceHierarchy(Lib& L, int index, Batch& out);
void announceActorCount(Lib& L, Batch& out);
// Builds the hierarchy text of an avatar.
std::string hierarchyText(const Avatar& a, const Format& f);
// Values of one BVH frame in the current format; `withReference` adds the reference block.
void bvhValues(const Avatar& a, const StepOut& s, const Format& f, bool withReference,
               std::vector<float>& out);
// Fills the 64-byte output header.
void frameHeader(uint8_t* h, bool oldLayout, uint32_t count, bool disp, bool ref, int avatar,
                 const std::string& name);
// Solves one time step from the latest samples.
void solveStep(Lib& L, Avatar& a);
// Calibration bookkeeping of one solved step.
void calibrationStep(Lib& L, int index, Avatar& a, Batch& out);
// Records a push while the raw export runs.
void recordPush(Lib& L, int index, const uint8_t* data, size_t len);
// End of a push for the calibration (block pushes complete a pose).
void calibrationPushEnd(Avatar& a, int index, Batch& out);
// KVCalibrateAvatar.
void calibrateAvatar(int avatar, int step);
// KVZeroOutPosition: the root's horizontal position to 0, contacts moved along.
void zeroOutPosition(Avatar& a);
// Snapshot of a solved step's outputs (also marks the stale bones as announced).
void captureStep(Avatar& a, StepOut& s);
// Builds the outputs of one solved step of avatar `index` (skeleton and names from `a`);
// `toFiles` appends it to the avatar's export files as well.
void emitStep(Lib& L, int index, const Avatar& a, const StepOut& s, Batch& out, bool toFiles = true);
// Values of one calculation frame in the format `f`.
void calcValues(const Avatar& a, const StepOut& s, const Format& f, std::vector<float>& out);
// Appends one step to an export file (export.cpp).
// `bvh`, when given, holds the step's BVH values (no reference block) in the format `fmt`.
void exportWrite(ExportFile& e, const Avatar& a, const StepOut& s, const std::vector<float>* bvh = nullptr,
                 const Format* fmt = nullptr);
// Ends the export writer thread after it wrote everything queued (KVLibRelease).
void exportWriterStop();
// Global orientation of a sensor bone from a step's sample.
Q sensorGlobalOf(const Avatar& a, const StepOut& s, int bone);
// Runs the output of the avatar's current solved step (ratio applied by the caller).
void emitOutputs(Lib& L, int index, Batch& out);

}  // namespace kvlib
