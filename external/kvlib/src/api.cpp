// The C interface.
#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "common/bonenames/bonenames.h"
#include "external/kvlib/src/raw.h"

using namespace kvlib;

namespace kvlib {

// The function-local static is built once, on the first call from whichever thread comes first.
// Nothing deletes it, so references returned here stay valid in every thread.
Lib& lib() {
    static Lib* l = new Lib;  // lives to process end: callbacks may still arrive at exit
    return *l;
}

namespace {
// Separate from the state lock, because apiError is often called while that lock is held, and
// KVGetLastErrorMessage needs only the text.
std::mutex g_errorMutex;
std::string g_lastError;
// Guards the trace text and changes of the trace level, so that a change of level and the
// appending of a line cannot overlap.
std::mutex g_traceMutex;
}  // namespace

// There is one text for the whole process, not one per thread or avatar. The calls of this
// interface do not clear it on success, so it means something only after a call has reported a
// failure.
void setLastError(const std::string& text) {
    std::lock_guard<std::mutex> lk(g_errorMutex);
    g_lastError = text;
}

// Call with the state lock held and a valid index, since it reads the avatar and stores the new
// text in it. The queued callback owns its own copy of the text and touches no avatar, so it still
// works if the avatar is changed or removed before delivery. The factory is fetched when the
// callback runs, not when it is queued.
void announceHierarchy(Lib& L, int index, Batch& out) {
    Avatar& a = *L.avatars[index];
    a.hierarchy = hierarchyText(a, L.fmt);
    auto text = std::make_shared<std::string>(a.hierarchy);
    out.push_back([text, index] {
        lib().reg.invoke(kSlotFactory, [&](void* fn, void*) {
            static_cast<Factory*>(fn)->buildHierarchy(text->c_str(), index);
        });
    });
}

// The count is taken by value under the caller's lock. The callback therefore reports the number
// that belonged to this change, even if another thread adds an avatar before delivery.
void announceActorCount(Lib& L, Batch& out) {
    const int n = static_cast<int>(L.avatars.size());
    out.push_back([n] {
        lib().reg.invoke(kSlotFactory,
                         [&](void* fn, void*) { static_cast<Factory*>(fn)->requireActorsCount(n); });
    });
}

}  // namespace kvlib

namespace {

template <class... A> void apiTrace(const char* name, const A&... args)
{
    traceCall(name, args...);
}

// Formats like printf into 256 bytes; a longer message is cut, still terminated. It returns void
// so that void API functions can refuse an argument with a single "return apiError(...)".
void apiError(const char* fmt, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    setLastError(buf);
}

// Runs f(avatar) under the state lock; `def` when the index is out of range.
template <class R, class F> R apiWithAvatar(const TracedName& name, int index, R def, F&& f)
{
    // Traced before the lock is taken and before the index is checked, so refused calls show up in
    // the trace as well.
    traceAvatarCall(name, index);
    Lib& L = lib();
    CountedLock lk(L.m);
    // The pointer holds only while the lock does, because KVRemoveAvatar may destroy the avatar
    // afterwards. Whatever f hands back must be a value or a copy, not a pointer into the avatar.
    Avatar* a = L.at(index);
    if (!a) {
        apiError("bad avatar index %d", index);
        return def;
    }
    // f runs with the state lock held, so it must not call user callbacks; work of that kind goes
    // into a Batch that is run after unlocking.
    return f(*a);
}

// Records a recordable change as the call returns, whichever way it returns.
struct EventOnReturn {
    int index, type;
    // Declared first in a lambda, the object is destroyed as the lambda ends, while apiWithAvatar
    // still holds the lock. The event thus follows the change it belongs to, and no other locked
    // call can slip in between. An early return records it too: a refused frequency of 0 leaves
    // the rate alone and still records kEvBinding.
    ~EventOnReturn() { recordEvent(lib(), index, type); }
};

// Supplies a dummy int result so that void setters can share apiWithAvatar. With a bad index f is
// not run, and only the error text tells the caller.
template <class F> void apiWithAvatarVoid(const TracedName& name, int index, F&& f)
{
    apiWithAvatar<int>(name, index, 0, [&](Avatar& a) {
        f(a);
        return 0;
    });
}

// Accepts 0 to KV_BONE_COUNT - 1 and sets the error text itself, so callers need only return.
bool apiJointOk(int joint) {
    if (joint >= 0 && joint < KV_BONE_COUNT) return true;
    apiError("bad joint %d", joint);
    return false;
}

// Rebuilds an avatar's skeleton and announces it; runs the callbacks after unlocking.
void apiRebuild(int index, const TracedName& name, void (*change)(Avatar&, const void*), const void* arg)
{
    // change is a plain function pointer, so the lambdas passed in cannot capture and get their
    // input through arg. It is called before this function returns, which is why callers may point
    // arg at their own locals.
    traceAvatarCall(name, index);
    Lib& L = lib();
    Batch b;
    {
        CountedLock lk(L.m);
        Avatar* a = L.at(index);
        if (!a) {
            apiError("bad avatar index %d", index);
            return;
        }
        // The order matters: the skeleton is rebuilt from the changed fields, and the hierarchy
        // text is then made from the rebuilt skeleton. Announcing earlier would send the factory
        // the old bones.
        change(*a, arg);
        a->rebuildSkeleton();
        recordEvent(L, index, kEvDimensions);
        recordEvent(L, index, kEvCalibration);
        announceHierarchy(L, index, b);
    }
    // Runs outside the block above, so that the factory is not entered with the state lock held;
    // KVTestCounters counts such entries as lock violations.
    L.deliverer.run(std::move(b));
}

// Builds the texts of all avatars under one hold of the lock, so they share the same format and
// the same numbering, and delivers them after unlocking.
void apiAnnounceAll() {
    Lib& L = lib();
    Batch b;
    {
        CountedLock lk(L.m);
        for (size_t i = 0; i < L.avatars.size(); ++i) announceHierarchy(L, static_cast<int>(i), b);
    }
    L.deliverer.run(std::move(b));
}

}  // namespace

namespace kvlib {
void traceLine(const char* name, const std::string& args)
{
    // The level is looked at again under the trace mutex, which KVTestEnableTrace also takes. Once
    // a call that turns tracing off has returned, no late line from another thread can be added.
    Lib& L = lib();
    std::lock_guard<std::mutex> lk(g_traceMutex);
    if (L.traceLevel.load(std::memory_order_relaxed) <= 0)
        return;
    L.traceText += name;
    L.traceText += args;
    L.traceText += '\n';
}
}  // namespace kvlib

extern "C" {

// ---- library ----------------------------------------------------------------------

int KVLibInit(void* user) {
    (void)user;
    // Nothing is set up here, because lib() creates the state on first use. The call only reports
    // success.
    apiTrace("KVLibInit");
    return 1;
}

void KVLibRelease(void) {
    apiTrace("KVLibRelease");
    Lib& L = lib();
    // Playback and export are ended first, while avatars and callbacks still exist. The slots are
    // emptied next, and only then are the avatars destroyed.
    KVCloseRawDataFile();
    stopRawExport();
    for (int s = 0; s < kSlotCount; ++s) L.reg.set(static_cast<Slot>(s), nullptr, nullptr);
    {
        // Returns the session settings to their defaults, so that a later session in the same
        // process does not inherit them. This block leaves the suit type, the library version, the
        // trace and the test clocks as they were.
        CountedLock lk(L.m);
        L.avatars.clear();
        L.fmt = Format{};
        L.bvhOn = L.calcOn = L.actionOn = L.comOn = false;
        L.runningMode = 0;
        L.motreelOpen = false;
        L.footLock = true;
        L.lostFit = L.gameFingers = false;
        L.contactLevel = 1;
        L.dataFolder.clear();
        L.secondFolder.clear();
    }
    // These stops come after the lock is released: waiting for a thread while holding the state
    // lock would deadlock if that thread needed the lock to finish.
    stopLateCalibrationProgress();
    L.deliverer.stop();
    exportWriterStop();
}

uint64_t KVGetLibVersion(void) {
    apiTrace("KVGetLibVersion");
    CountedLock lk(lib().m);
    return lib().version;
}

// The handle returned is the factory pointer itself; nothing is allocated. The caller keeps
// ownership and must keep the object alive until it is closed. A null factory empties the slot,
// marks the view closed and returns null. Avatars that already exist are not announced here.
void* KVCreateMotreel(void* factory) {
    apiTrace("KVCreateMotreel");
    Lib& L = lib();
    L.reg.set(kSlotFactory, factory, nullptr);
    CountedLock lk(L.m);
    L.motreelOpen = factory != nullptr;
    return factory;
}

// There is a single factory slot, so the handle is not needed to find what to close.
void KVCloseMotreel(void* motreel) {
    (void)motreel;
    apiTrace("KVCloseMotreel");
    Lib& L = lib();
    {
        CountedLock lk(L.m);
        L.motreelOpen = false;
    }
    L.reg.set(kSlotFactory, nullptr, nullptr);
}

void KVSetDataFolders(const char* dataFolder, const char* secondFolder) {
    apiTrace("KVSetDataFolders", dataFolder, secondFolder);
    CountedLock lk(lib().m);
    // A null folder is stored as an empty string, since a std::string must not be assigned from a
    // null pointer.
    lib().dataFolder = dataFolder ? dataFolder : "";
    lib().secondFolder = secondFolder ? secondFolder : "";
}

void KVSetSensorSuitType(int type) {
    apiTrace("KVSetSensorSuitType", type);
    if (type != 0 && type != 1) return apiError("bad suit type %d", type);
    CountedLock lk(lib().m);
    lib().suitType = type;
}

void KVEnableFootLock(int on) {
    apiTrace("KVEnableFootLock", on);
    CountedLock lk(lib().m);
    lib().footLock = on != 0;
}

int KVIsEnabledFootLock(void) {
    apiTrace("KVIsEnabledFootLock");
    CountedLock lk(lib().m);
    return lib().footLock ? 1 : 0;
}

void KVEnableLostDataFitting(int on) {
    apiTrace("KVEnableLostDataFitting", on);
    CountedLock lk(lib().m);
    lib().lostFit = on != 0;
}

void KVEnableGameModeForFingers(int on) {
    apiTrace("KVEnableGameModeForFingers", on);
    CountedLock lk(lib().m);
    lib().gameFingers = on != 0;
}

void KVSetFeetContactOptimizationLevel(int level) {
    apiTrace("KVSetFeetContactOptimizationLevel", level);
    CountedLock lk(lib().m);
    // Out-of-range levels are clamped here, not refused as in KVSetRunningMode: 15 becomes 10 and
    // -3 becomes 0, with no error text.
    lib().contactLevel = level < 0 ? 0 : (level > 10 ? 10 : level);
}

void KVSetRunningMode(int mode) {
    apiTrace("KVSetRunningMode", mode);
    // Mode 1 is the raw running mode, in which KVPushDataForAvatar counts pushes and drops them.
    // Any other number is refused and the current mode stays.
    if (mode != 0 && mode != 1) return apiError("bad running mode %d", mode);
    CountedLock lk(lib().m);
    lib().runningMode = mode;
}

const char* KVGetLastErrorMessage(void) {
    // The caller gets a copy that belongs to its thread, so an error set by another thread cannot
    // change the text while it is being read. The pointer is good until the same thread calls
    // again.
    static thread_local std::string copy;
    std::lock_guard<std::mutex> lk(g_errorMutex);
    copy = g_lastError;
    return copy.c_str();
}

// ---- avatars ----------------------------------------------------------------------

int KVCreateAvatar(void) {
    apiTrace("KVCreateAvatar");
    Lib& L = lib();
    Batch b;
    int index;
    {
        CountedLock lk(L.m);
        // Asked for before the limit is tested, so a failure armed by KVTestFailNext shows however
        // many avatars exist. The check needs the lock because the flags are set under it.
        if (L.consumeFailure(KV_TEST_FAIL_CREATE_AVATAR)) {
            apiError("avatar creation failed");
            return -1;
        }
        if (L.avatars.size() >= KV_MAX_AVATARS) {
            apiError("too many avatars (%d)", KV_MAX_AVATARS);
            return -1;
        }
        L.avatars.push_back(std::make_unique<Avatar>());
        index = static_cast<int>(L.avatars.size()) - 1;
        // The count goes out before the hierarchy, so the factory hears of the larger number
        // before it receives an index that needs it. For a third avatar that is a count of 3, then
        // the hierarchy for index 2.
        announceActorCount(L, b);
        announceHierarchy(L, index, b);
    }
    L.deliverer.run(std::move(b));
    return index;
}

int KVRemoveAvatar(int avatar) {
    apiTrace("KVRemoveAvatar", avatar);
    Lib& L = lib();
    Batch b;
    {
        CountedLock lk(L.m);
        if (!L.at(avatar)) {
            apiError("bad avatar index %d", avatar);
            return 0;
        }
        // Indices are dense, so those behind the removed avatar move down by one. Removing 1 out
        // of 0 to 3 turns 2 into 1 and 3 into 2, and the loop below announces hierarchies again
        // for 1 and 2. Callers must adjust the indices they have kept.
        L.avatars.erase(L.avatars.begin() + avatar);
        announceActorCount(L, b);
        for (size_t i = avatar; i < L.avatars.size(); ++i) announceHierarchy(L, static_cast<int>(i), b);
    }
    L.deliverer.run(std::move(b));
    return 1;
}

int KVGetAvatarCount(void) {
    apiTrace("KVGetAvatarCount");
    CountedLock lk(lib().m);
    return static_cast<int>(lib().avatars.size());
}

void KVSetAvatarName(int avatar, const char* name) {
    apiWithAvatarVoid(TracedName("KVSetAvatarName", name), avatar, [&](Avatar& a) {
        // The name is cut to 127 bytes here and, by snprintf, to whatever fits the calibration
        // record's own field. The two copies can therefore differ for long names. A null name
        // clears both.
        a.name = name ? std::string(name).substr(0, 127) : std::string();
        std::snprintf(a.calib.name, sizeof a.calib.name, "%s", a.name.c_str());
    });
}

int KVGetAvatarName(int avatar, char* buffer, int size) {
    return apiWithAvatar<int>("KVGetAvatarName", avatar, 0, [&](Avatar& a) {
        if (!buffer || size <= 0) return 0;
        // One byte is kept for the terminator, and the result does not count it. With a size of 4,
        // "Robot" is returned as "Rob" with the result 3.
        const int n = std::min<int>(size - 1, static_cast<int>(a.name.size()));
        std::memcpy(buffer, a.name.data(), static_cast<size_t>(n));
        buffer[n] = 0;
        return n;
    });
}

const char* KVGetBoneName(int avatar, int joint) {
    static thread_local std::string copy;
    // Emptied first, so that a bad avatar index or a joint without a name gives an empty string
    // and not the previous answer. The pointer is good until this thread calls again.
    copy.clear();
    apiWithAvatarVoid(TracedName("KVGetBoneName", joint), avatar, [&](Avatar&) {
        const char* n = bonenames::boneName(joint);
        if (n)
            copy = n;
    });
    return copy.c_str();
}

int KVPushDataForAvatar(int avatar, const void* data, int length) {
    Lib& L = lib();
    // Counted before the bypass test, so bypassed pushes are included; they are neither traced nor
    // checked.
    L.counters.pushes++;
    if (L.pushBypass.load(std::memory_order_relaxed)) return 1;
    apiTrace("KVPushDataForAvatar", avatar, length);
    LocalBatch b;
    {
        CountedLock lk(L.m);
        if (!L.at(avatar) || !data || length <= 0) {
            apiError("bad push for avatar %d", avatar);
            return 0;
        }
        // Tested before recordPush, so a push in raw running mode is neither recorded nor solved.
        // It returns 0 without setting the error text.
        if (L.runningMode == 1) {
            L.counters.pushesIgnored++;
            return 0;
        }
        // Recording and solving happen under one hold of the lock, so the recording keeps pushes
        // in the order in which they were solved. The raw bytes are recorded before the solver
        // works on them.
        recordPush(L, avatar, static_cast<const uint8_t*>(data), static_cast<size_t>(length));
        processPush(L, avatar, static_cast<const uint8_t*>(data), static_cast<size_t>(length), *b);
    }
    // Callbacks gathered by processPush run after unlocking. The 1 returned below says that the
    // buffer was taken, not that it contained a good frame; the skipped counter tells that.
    L.deliverer.run(*b);
    return 1;
}

unsigned char KVGetSensorId(int avatar, int joint) {
    return apiWithAvatar<unsigned char>("KVGetSensorId", avatar, 0, [&](Avatar& a) -> unsigned char {
        if (!apiJointOk(joint)) return 0;
        // Joints 160 to 164 stand for props 0 to 4, whose sensor is kept in the prop itself: joint
        // 162 reads props[2].
        if (joint >= 160 && joint <= 164) return a.props[joint - 160].sensor;
        return a.sensorOf[joint];
    });
}

void KVBindSensor(int avatar, int joint, unsigned char sensorId) {
    apiWithAvatarVoid(TracedName("KVBindSensor", joint, sensorId), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvBinding};
        if (!apiJointOk(joint))
            return;
        // a sensor sits on one bone: drop its earlier binding
        for (int b = 0; b < KV_BONE_COUNT; ++b)
            if (sensorId && a.sensorOf[b] == sensorId)
                a.sensorOf[b] = 0;
        // The old sample came from the previous sensor, so it is marked absent. The index from
        // sensor to bone is derived from these bindings and must be rebuilt last. Moving sensor 7
        // from bone 3 to bone 5 leaves sensorOf[3] at 0 and sensorOf[5] at 7.
        a.sensorOf[joint] = sensorId;
        a.haveSample[joint] = false;
        a.rebuildSensorIndex();
    });
}

void KVRemoveSensor(int avatar, int joint) {
    apiWithAvatarVoid(TracedName("KVRemoveSensor", joint), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvBinding};
        if (!apiJointOk(joint))
            return;
        a.sensorOf[joint] = 0;
        a.haveSample[joint] = false;
        a.rebuildSensorIndex();
    });
}

int KVGetBoneIndexBySensorId(int avatar, unsigned char sensorId) {
    // An id of 0 means that no sensor is bound, so it is answered with -1 and not looked up.
    return apiWithAvatar<int>(TracedName("KVGetBoneIndexBySensorId", sensorId), avatar, -1,
        [&](Avatar& a) { return sensorId ? a.boneOfSensor[sensorId] : -1; });
}

void KVResetBoneMapping(int avatar) {
    apiWithAvatarVoid("KVResetBoneMapping", avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvBinding};
        // Clears the bone bindings only; the sensors held by the props are not touched here.
        std::memset(a.sensorOf, 0, sizeof a.sensorOf);
        for (bool& h : a.haveSample)
            h = false;
        a.rebuildSensorIndex();
    });
}

void KVSetDataAcquisitionFrequency(int avatar, int hz) {
    apiWithAvatarVoid(TracedName("KVSetDataAcquisitionFrequency", hz), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvBinding};
        if (hz < 1 || hz > 1000)
            return apiError("bad frequency %d", hz);
        a.hz = hz;
    });
}

int KVGetDataAcquisitionFrequency(int avatar) {
    return apiWithAvatar<int>("KVGetDataAcquisitionFrequency", avatar, 0, [&](Avatar& a) { return a.hz; });
}

float KVGetGroundHeight(int avatar) {
    return apiWithAvatar<float>("KVGetGroundHeight", avatar, 0.0f, [&](Avatar& a) { return a.ground; });
}

void KVSetGroundHeight(int avatar, float metres) {
    apiWithAvatarVoid(TracedName("KVSetGroundHeight", metres), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvParams};
        if (!std::isfinite(metres))
            return apiError("bad ground height");
        // Moves the root by the change in ground height, so the avatar keeps its height above the
        // ground. With the ground going from 0 to 0.2, a root at 0.95 moves to 1.15. This must
        // come before the next line, which overwrites the old height.
        a.rootPos.y += metres - a.ground;
        a.ground = metres;
    });
}

void KVSetJointStiffness(int avatar, float value) {
    apiWithAvatarVoid(TracedName("KVSetJointStiffness", value), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvParams};
        // A NaN or infinite value is ignored and the old one kept, without an error text. The two
        // step setters below do the same.
        if (std::isfinite(value))
            a.jointStiff = value;
    });
}

void KVSetStepStiffness(int avatar, float value) {
    apiWithAvatarVoid(TracedName("KVSetStepStiffness", value), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvParams};
        if (std::isfinite(value))
            a.stepStiff = value;
    });
}

void KVSetStepConstraint(int avatar, float value) {
    apiWithAvatarVoid(TracedName("KVSetStepConstraint", value), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvParams};
        if (std::isfinite(value))
            a.stepConstraint = value;
    });
}

void KVGetStiffnessPercent(int avatar, float* joint, float* step, float* constraint) {
    apiWithAvatarVoid("KVGetStiffnessPercent", avatar, [&](Avatar& a) {
        // Each pointer may be null if that value is not wanted. With a bad avatar index none of
        // them is written, so callers should preset their variables.
        if (joint) *joint = a.jointStiff;
        if (step) *step = a.stepStiff;
        if (constraint) *constraint = a.stepConstraint;
    });
}

const KVKalmanParams* KVGetKalmanParams(int avatar) {
    // The parameters are copied under the lock into storage of the calling thread, so the returned
    // pointer outlives the lock. The next call from the same thread overwrites it.
    static thread_local KVKalmanParams copy;
    return apiWithAvatar<const KVKalmanParams*>("KVGetKalmanParams", avatar, nullptr, [&](Avatar& a) {
        copy = a.kalman;
        return &copy;
    });
}

void KVSetKalmanParams(int avatar, const KVKalmanParams* params) {
    apiWithAvatarVoid("KVSetKalmanParams", avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvParams};
        if (!params)
            return;
        // Cleaning is done on a copy, because the caller's record is const. Entries that are not
        // finite become 0 while the others are still taken.
        KVKalmanParams p = *params;
        for (float& v : p.values1)
            if (!std::isfinite(v))
                v = 0;
        for (float& v : p.values2)
            if (!std::isfinite(v))
                v = 0;
        a.kalman = p;
    });
}

void KVGetSmoothFactor(int avatar, KVSmoothFactor* out) {
    apiWithAvatarVoid("KVGetSmoothFactor", avatar, [&](Avatar& a) {
        if (out) *out = a.smooth;
    });
}

void KVSetSmoothFactor(int avatar, const KVSmoothFactor* factors) {
    apiWithAvatarVoid("KVSetSmoothFactor", avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvParams};
        if (factors)
            a.smooth = *factors;
    });
}

void KVEnableSmoothFilter(int avatar, int on) {
    apiWithAvatarVoid(TracedName("KVEnableSmoothFilter", on), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvParams};
        a.smoothOn = on != 0;
    });
}

int KVIsSmoothFilterEnabled(int avatar) {
    return apiWithAvatar<int>("KVIsSmoothFilterEnabled", avatar, 0, [&](Avatar& a) { return a.smoothOn ? 1 : 0; });
}

void KVEnableClimbContact(int avatar, int on) {
    apiWithAvatarVoid(TracedName("KVEnableClimbContact", on), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvParams};
        a.climb = on != 0;
    });
}

void KVEnableMagneticImmune(int avatar, int level) {
    apiWithAvatarVoid(TracedName("KVEnableMagneticImmune", level), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvParams};
        if (level < 0 || level > 2)
            return apiError("bad magnetic immunity level %d", level);
        a.magnetic = level;
    });
}

int KVGetSensorAcceleratorType(int avatar, int joint) {
    return apiWithAvatar<int>(TracedName("KVGetSensorAcceleratorType", joint), avatar, 0,
        [&](Avatar& a) { return apiJointOk(joint) ? a.accelCode[joint] : 0; });
}

void KVSetSensorAcceleratorType(int avatar, int joint, int code) {
    apiWithAvatarVoid(TracedName("KVSetSensorAcceleratorType", joint, code), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvBinding};
        if (!apiJointOk(joint))
            return;
        if (code < 0 || code > 2)
            return apiError("bad accelerometer range code %d", code);
        a.accelCode[joint] = code;
    });
}

int KVGetSensorCombinationMode(int avatar) {
    return apiWithAvatar<int>("KVGetSensorCombinationMode", avatar, -1, [&](Avatar& a) { return a.combination; });
}

int KVSetSensorCombinationMode(int avatar, int mode) {
    return apiWithAvatar<int>(TracedName("KVSetSensorCombinationMode", mode), avatar, 0, [&](Avatar& a) {
        // Comes before the range check, so an armed failure hits the next call for an existing
        // avatar whether its mode is valid or not.
        if (lib().consumeFailure(KV_TEST_FAIL_COMBINATION_MODE)) {
            apiError("sensor combination mode %d refused", mode);
            return 0;
        }
        if (mode < 0 || mode > 3) {
            apiError("bad sensor combination mode %d", mode);
            return 0;
        }
        a.combination = mode;
        return 1;
    });
}

void KVGetBoneDimensions(int avatar, float* dimensions12) {
    apiWithAvatarVoid("KVGetBoneDimensions", avatar, [&](Avatar& a) {
        if (dimensions12) std::memcpy(dimensions12, a.dims, sizeof a.dims);
    });
}

void KVSetBoneDimensions(int avatar, const float* dimensions12) {
    if (!dimensions12) return;
    float d[12];
    // The values are copied first, so that the ones traced, checked and applied are the same even
    // if the caller's array changes meanwhile.
    std::memcpy(d, dimensions12, sizeof d);
    const TracedName name(
        "KVSetBoneDimensions", d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11]);
    // One value outside 0 to 5 refuses all twelve. The call is traced here because apiRebuild,
    // which would do so, is not reached.
    for (float& v : d)
        if (!std::isfinite(v) || v < 0 || v > 5) {
            traceAvatarCall(name, avatar);
            return apiError("bad bone dimension");
        }
    apiRebuild(
        avatar, name,
        [](Avatar& a, const void* arg) {
            std::memcpy(a.dims, arg, sizeof a.dims);
            // The calibration record repeats the dimensions, and KVGetCalibrationData hands them
            // out from there, so both copies must change together.
            std::memcpy(a.calib.dimensions, a.dims, sizeof a.dims);
        },
        d);
}

void KVGetCalibrationData(int avatar, KVCalibrationData* out) {
    apiWithAvatarVoid("KVGetCalibrationData", avatar, [&](Avatar& a) {
        if (!out) return;
        *out = a.calib;
        // The stored index may be out of date, since the record can come from another avatar and
        // removals shift indices. The current index is filled in for the caller.
        out->avatarIndex = avatar;
    });
}

void KVSetCalibrationData(int avatar, const KVCalibrationData* data) {
    if (!data) return;
    KVCalibrationData c = *data;
    apiRebuild(avatar, "KVSetCalibrationData", [](Avatar& a, const void* arg) {
        const KVCalibrationData& in = *static_cast<const KVCalibrationData*>(arg);
        a.calib = in;
        a.calib.name[63] = 0;
        // Unusable dimensions become 0, and a single 0 then discards the whole set. If eleven
        // values are good and one is 7, the avatar keeps its own dimensions and the record is
        // refilled from them. Either way a.dims and the record agree afterwards.
        // KVSetBoneDimensions, by contrast, accepts 0.
        for (float& v : a.calib.dimensions)
            if (!std::isfinite(v) || v <= 0 || v > 5) v = 0;
        bool dimsOk = true;
        for (float v : a.calib.dimensions) dimsOk = dimsOk && v > 0;
        if (dimsOk) std::memcpy(a.dims, a.calib.dimensions, sizeof a.dims);
        else std::memcpy(a.calib.dimensions, a.dims, sizeof a.dims);
        // Takes no arguments and works from the avatar, so the record and the dimensions must be
        // final by now.
        a.applyCalibrationRecord();
        a.calibrated = true;
    }, &c);
}

void KVCalibrateAvatar(int avatar, int step) {
    apiTrace("KVCalibrateAvatar", avatar, step);
    calibrateAvatar(avatar, step);
}

void KVResetCalibrationSteps(int avatar) {
    apiWithAvatarVoid("KVResetCalibrationSteps", avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvResetSteps};
        resetCalibration(a);
    });
}

int KVGetCalibrationMovedJoints(int avatar, int* joints, int capacity)
{
    return apiWithAvatar<int>("KVGetCalibrationMovedJoints", avatar, 0, [&](Avatar& a) {
        int n = 0;
        for (int b = 0; b < kBones; ++b) {
            if (!a.calibMoved[b])
                continue;
            // n goes on counting past the capacity. With five moved joints, a capacity of 3 stores
            // the three lowest and returns 3, while a null array returns 5, which lets a caller
            // size its buffer first. A negative capacity stores nothing and returns 0.
            if (joints && n < capacity)
                joints[n] = b;
            ++n;
        }
        return joints ? std::min(n, std::max(0, capacity)) : n;
    });
}

int KVGetCalibrationSameStance(int avatar)
{
    return apiWithAvatar<int>("KVGetCalibrationSameStance", avatar, -1, [&](Avatar& a) { return a.calibSameStance; });
}

void KVRotateFaceDirection(int avatar, float degrees) {
    apiWithAvatarVoid(TracedName("KVRotateFaceDirection", degrees), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvRotation};
        // The angle is set, not added: calling twice with 30 leaves 30. A value that is not finite
        // keeps the old angle.
        if (std::isfinite(degrees))
            a.faceAngle = degrees;
        playerViewChanged(lib(), avatar, a, false);
    });
}

void KVRotateModel(int avatar, float pitch, float roll) {
    apiWithAvatarVoid(TracedName("KVRotateModel", pitch, roll), avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvRotation};
        // Pitch and roll are checked separately, so a bad value for one does not stop the other
        // from being set.
        if (std::isfinite(pitch))
            a.pitch = pitch;
        if (std::isfinite(roll))
            a.roll = roll;
        playerViewChanged(lib(), avatar, a, false);
    });
}

void KVZeroOutPosition(int avatar) {
    apiWithAvatarVoid("KVZeroOutPosition", avatar, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvZeroOut};
        zeroOutPosition(a);
        playerViewChanged(lib(), avatar, a, true);
    });
}

int KVGetSensorReceivingStatus(int avatar, float* ratios255) {
    return apiWithAvatar<int>("KVGetSensorReceivingStatus", avatar, 0, [&](Avatar& a) {
        if (!ratios255) return 0;
        // a recording's avatar reports what its played frames received
        float played[KV_BONE_COUNT];
        const bool playing = playerReception(lib(), avatar, played);
        // The caller's array must hold KV_BONE_COUNT floats. Bones without a sensor report 0. The
        // played array is read only when playerReception returned true, as it is not initialised
        // otherwise.
        for (int b = 0; b < KV_BONE_COUNT; ++b)
            ratios255[b] = a.sensorOf[b] ? (playing ? played[b] : a.recvRatio[b]) : 0.0f;
        return static_cast<int>(KV_BONE_COUNT);
    });
}

// ---- props ------------------------------------------------------------------------

int KVPropBindSensor(int avatar, int prop, unsigned char sensorId) {
    return apiWithAvatar<int>(TracedName("KVPropBindSensor", prop, sensorId), avatar, 0, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvBinding};
        if (prop < 0 || prop > 4) {
            apiError("bad prop %d", prop);
            return 0;
        }
        a.props[prop].sensor = sensorId;
        a.rebuildSensorIndex();
        return 1;
    });
}

int KVPropHandleNodeAsBVHPart(int avatar, int prop, int on) {
    // Checked and traced here because a refused prop number does not reach apiRebuild, which
    // traces the accepted calls. The number must be good before it is used as an index into props.
    if (prop < 0 || prop > 4) {
        apiTrace("KVPropHandleNodeAsBVHPart", avatar, prop, on);
        apiError("bad prop %d", prop);
        return 0;
    }
    // apiRebuild returns nothing, so the index is looked up here to decide the result. The lock is
    // released again first, because apiRebuild takes it itself and runs callbacks once it has
    // unlocked.
    CountedLock probe(lib().m);
    const bool ok = lib().at(avatar) != nullptr;
    probe.unlock();
    if (!ok) {
        apiError("bad avatar index %d", avatar);
        return 0;
    }
    const int arg[2] = {prop, on};
    apiRebuild(
        avatar, TracedName("KVPropHandleNodeAsBVHPart", prop, on),
        [](Avatar& a, const void* p) {
            const int* v = static_cast<const int*>(p);
            a.props[v[0]].bvhPart = v[1] != 0;
        },
        arg);
    return 1;
}

int KVPropSetParent(int avatar, int prop, int parentJoint) {
    // Parents stop below 160, where the prop joints begin, so a prop can hang from a body bone but
    // not from another prop or itself.
    if (prop < 0 || prop > 4 || parentJoint < 0 || parentJoint >= 160) {
        apiTrace("KVPropSetParent", avatar, prop, parentJoint);
        apiError("bad prop %d or parent %d", prop, parentJoint);
        return 0;
    }
    CountedLock probe(lib().m);
    const bool ok = lib().at(avatar) != nullptr;
    probe.unlock();
    if (!ok) return 0;
    const int arg[2] = {prop, parentJoint};
    apiRebuild(
        avatar, TracedName("KVPropSetParent", prop, parentJoint),
        [](Avatar& a, const void* p) {
            const int* v = static_cast<const int*>(p);
            a.props[v[0]].parent = v[1];
        },
        arg);
    return 1;
}

int KVPropRemoveSensor(int avatar, int prop) {
    return apiWithAvatar<int>(TracedName("KVPropRemoveSensor", prop), avatar, 0, [&](Avatar& a) {
        const EventOnReturn rec{avatar, kEvBinding};
        if (prop < 0 || prop > 4)
            return 0;
        a.props[prop].sensor = 0;
        // Prop n uses joint 160 + n, so removing the sensor of prop 2 discards the sample of joint
        // 162.
        a.haveSample[160 + prop] = false;
        a.rebuildSensorIndex();
        return 1;
    });
}

int KVPropSetInstallationPosition(int avatar, int prop, KVPropInstallation position) {
    if (prop < 0 || prop > 4) return 0;
    for (float v : position.values)
        if (!std::isfinite(v)) return 0;
    CountedLock probe(lib().m);
    const bool ok = lib().at(avatar) != nullptr;
    probe.unlock();
    if (!ok) return 0;
    // Bundles both inputs for the single pointer that apiRebuild passes on. It may live on the
    // stack because it is read before apiRebuild returns.
    struct Arg {
        int prop;
        KVPropInstallation in;
    } arg{prop, position};
    apiRebuild(
        avatar, TracedName("KVPropSetInstallationPosition", prop),
        [](Avatar& a, const void* p) {
            const Arg* v = static_cast<const Arg*>(p);
            a.props[v->prop].install = v->in;
        },
        &arg);
    return 1;
}

// ---- output format ----------------------------------------------------------------

void KVSetBvhDataFormat(int displacement, int rotationOrder) {
    apiTrace("KVSetBvhDataFormat", displacement, rotationOrder);
    if (rotationOrder < 0 || rotationOrder > 5) return apiError("bad rotation order %d", rotationOrder);
    {
        // The block ends before apiAnnounceAll, which takes the lock itself. The announcement is
        // needed because the hierarchy texts are built from this format.
        CountedLock lk(lib().m);
        lib().fmt.displacement = displacement != 0;
        lib().fmt.order = rotationOrder;
    }
    apiAnnounceAll();
}

void KVSetBvhDataWithReference(int on) {
    apiTrace("KVSetBvhDataWithReference", on);
    CountedLock lk(lib().m);
    lib().fmt.reference = on != 0;
}

void KVSetCalculatedQuaternionDataType(int type) {
    apiTrace("KVSetCalculatedQuaternionDataType", type);
    if (type < 0 || type > 4) return apiError("bad quaternion type %d", type);
    CountedLock lk(lib().m);
    lib().fmt.quatType = type;
}

void KVSetCalculatedAccelerationDataType(int type) {
    apiTrace("KVSetCalculatedAccelerationDataType", type);
    if (type < 0 || type > 1) return apiError("bad acceleration type %d", type);
    CountedLock lk(lib().m);
    lib().fmt.accType = type;
}

void KVSetCalculatedGyroDataType(int type) {
    apiTrace("KVSetCalculatedGyroDataType", type);
    if (type < 0 || type > 1) return apiError("bad gyro type %d", type);
    CountedLock lk(lib().m);
    lib().fmt.gyroType = type;
}

void KVSetDataOutputFrequencyRatio(int ratio) {
    apiTrace("KVSetDataOutputFrequencyRatio", ratio);
    if (ratio < 1 || ratio > 64) return apiError("bad output frequency ratio %d", ratio);
    CountedLock lk(lib().m);
    lib().fmt.ratio = ratio;
}

void KVCompatibleOldBvhHeaderStruct(int on) {
    apiTrace("KVCompatibleOldBvhHeaderStruct", on);
    CountedLock lk(lib().m);
    lib().fmt.oldHeader = on != 0;
}

void KVEnableBvhDataBoardcast(int on) {
    apiTrace("KVEnableBvhDataBoardcast", on);
    CountedLock lk(lib().m);
    lib().bvhOn = on != 0;
}

void KVEnableCalculationDataBoardcast(int on) {
    apiTrace("KVEnableCalculationDataBoardcast", on);
    CountedLock lk(lib().m);
    lib().calcOn = on != 0;
}

void KVEnableActionRecognition(int on) {
    apiTrace("KVEnableActionRecognition", on);
    CountedLock lk(lib().m);
    lib().actionOn = on != 0;
}

void KVEnableBodyCenterMassDataBoardcast(int on) {
    apiTrace("KVEnableBodyCenterMassDataBoardcast", on);
    CountedLock lk(lib().m);
    lib().comOn = on != 0;
}

// ---- registration -----------------------------------------------------------------

#define KV_REGISTER(fn, slot, type)                                      \
    void fn(type cb, void* user) {                                       \
        apiTrace(#fn);                                                   \
        lib().reg.set(slot, reinterpret_cast<void*>(cb), user);         \
    }
// Each line defines one exported function, which is traced under its own name. The slot stores the
// callback as a plain void pointer, so the type given here must match the one the delivering code
// casts it back to. A null callback leaves the slot empty.
KV_REGISTER(KVRegisterBvhDataBoardcastHandle, kSlotBvh, KVFrameCallback)
KV_REGISTER(KVRegisterCalculatedDataBoardcastHandle, kSlotCalc, KVFrameCallback)
KV_REGISTER(KVRegisterActionRecognitionStringDataBoardcastHandle, kSlotAction, KVTextCallback)
KV_REGISTER(KVRegisterBodyCenterMassCallback, kSlotCom, KVTextCallback)
KV_REGISTER(KVRegisterCalibrationProgressHandle, kSlotCalib, KVProgressCallback)
KV_REGISTER(KVRegisterPropDataCallbackHandle, kSlotProp, KVPropDataCallback)
KV_REGISTER(KVRegisterRawFileLoadingProgressHandle, kSlotLoading, KVCountCallback)
KV_REGISTER(KVRegisterRawDataPlayingProgressHandle, kSlotPlaying, KVCountCallback)
KV_REGISTER(KVRegisterContactDataCallback, kSlotContact, KVContactCallback)
KV_REGISTER(KVRegisterRawExportFailureHandle, kSlotRawFault, KVNoticeCallback)
#undef KV_REGISTER

// ---- test hooks -------------------------------------------------------------------

void KVTestGetCounters(KVTestCounters* out) {
    if (!out) return;
    // The counters are read one after another without the state lock. Take them while no pushes
    // are running if the figures have to agree with each other.
    Counters& c = lib().counters;
    out->pushes = c.pushes;
    out->framesAccepted = c.framesAccepted;
    out->framesSkipped = c.framesSkipped;
    out->pushesIgnored = c.pushesIgnored;
    out->stepsSolved = c.stepsSolved;
    out->bvhFramesBuilt = c.bvhBuilt;
    out->calcFramesBuilt = c.calcBuilt;
    out->renderFrames = c.renderFrames;
    out->lockViolations = c.lockViolations;
}

void KVTestResetCounters(void) {
    Counters& c = lib().counters;
    c.pushes = c.framesAccepted = c.framesSkipped = c.pushesIgnored = c.stepsSolved = 0;
    c.bvhBuilt = c.calcBuilt = c.renderFrames = c.lockViolations = 0;
}

void KVTestEnableTrace(int on) {
    std::lock_guard<std::mutex> lk(g_traceMutex);
    // Levels are clamped, so 5 counts as 2 and -1 as 0. Turning the trace off keeps the text
    // gathered so far for KVTestTakeTrace.
    lib().traceLevel.store(on <= 0 ? 0 : (on >= 2 ? 2 : 1));
}

void KVTestSetCalibrationProgressDelay(int milliseconds)
{
    setCalibrationProgressDelay(milliseconds);
}

const char* KVTestTakeTrace(void) {
    static thread_local std::string copy;
    std::lock_guard<std::mutex> lk(g_traceMutex);
    // After the swap the library holds this thread's previous result, which is why it is cleared
    // next; otherwise old lines would come back in the following trace. The pointer is good until
    // this thread calls again.
    copy.swap(lib().traceText);
    lib().traceText.clear();
    return copy.c_str();
}

void KVTestFailNext(int failure) {
    CountedLock lk(lib().m);
    // The KVTestFailure value is the index into failNext, and other numbers are ignored. The flag
    // is set, not counted, so arming twice before a call still gives one failure.
    if (failure >= 1 && failure <= 4) lib().failNext[failure] = 1;
}

void KVTestSetLibVersion(uint64_t version) {
    CountedLock lk(lib().m);
    lib().version = version;
}

void KVTestSetPushBypass(int on) { lib().pushBypass = on != 0; }

void KVTestSetPlayerClock(KVTestNowFn now, KVTestSleepFn sleep, void* user) {
    CountedLock lk(lib().m);
    // All three are changed under one hold of the lock, so that a reader holding it cannot pair a
    // new function with the old user pointer.
    lib().nowFn = now;
    lib().sleepFn = sleep;
    lib().clockUser = user;
}

void KVTestSetWallClock(int64_t microseconds) {
    CountedLock lk(lib().m);
    lib().wallClockUs = microseconds;
}

}  // extern "C"
