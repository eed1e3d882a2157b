/*
 * Turns wanted bone orientations into sensor frames and gathers what the library hands back. A
 * global bone rotation goes through sensorFor into a WireSample, and packFrame packs two of those
 * into one 37-byte frame under a sensor id from fullBody; tests join such frames into the block
 * they push. Results come back by two roads: RecordingFactory, handed to the library as its render
 * factory, and FrameSink, given as the broadcast callback. Both copy what they get under a mutex
 * of their own, so a test thread can read while another delivers. KvFixture opens and closes the
 * session around each test.
 */
#pragma once
// Test-side helpers: motion frames packed from the wire format, the documented mounting
// convention, a recording player factory and a fixture that owns the library session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "external/kvlib/include/kvlib.h"
#include "external/kvlib/include/kvlib_test.h"
#include "external/kvlib/include/motreel_factory.h"
#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/motion_packer.h"

namespace kvt {

// The defaults are the identity, so Qd{} stands for "no rotation" wherever a bone has no entry in
// a pose map.
struct Qd {
    double w = 1, x = 0, y = 0, z = 0;
};
// Hamilton product: used as a rotation, b acts first and a second, so chains read from right to
// left. The order matters: i times j gives k, while j times i gives -k.
inline Qd mul(Qd a, Qd b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
// The conjugate, which equals the inverse only for a unit quaternion; nothing here divides by the
// norm.
inline Qd inv(Qd a) { return {a.w, -a.x, -a.y, -a.z}; }
// The axis may have any length but zero, which would divide by zero. The angle is halved on its
// way to radians, hence 360: 90 degrees about Y gives h = pi/4 and w = y = 0.7071.
inline Qd aa(double x, double y, double z, double deg) {
    const double n = std::sqrt(x * x + y * y + z * z), h = deg * M_PI / 360.0;
    return {std::cos(h), x / n * std::sin(h), y / n * std::sin(h), z / n * std::sin(h)};
}
// Angle in degrees between two rotations.
inline double angleBetween(Qd a, Qd b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped; otherwise equal
    // rotations could read as 360 degrees apart.
    const double d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    // Rounding can lift the dot product of equal rotations just above 1, where acos returns NaN.
    return 2.0 * std::acos(std::min(1.0, d)) * 180.0 / M_PI;
}
// Rotation whose matrix has the given columns.
inline Qd fromCols(const double c0[3], const double c1[3], const double c2[3]) {
    // The columns must be orthonormal and right-handed, or the result is no unit rotation. mRC is
    // row R, column C.
    const double m00 = c0[0], m10 = c0[1], m20 = c0[2], m01 = c1[0], m11 = c1[1], m21 = c1[2],
                 m02 = c2[0], m12 = c2[1], m22 = c2[2];
    const double tr = m00 + m11 + m22;
    Qd q;
    // Each branch solves first for a component known to be large: s is four times that component
    // and at least 2, so the divisions stay accurate even for half turns, where w is 0.
    if (tr > 0) {
        const double s = std::sqrt(tr + 1.0) * 2;
        q = {0.25 * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
    } else if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2;
        q = {(m21 - m12) / s, 0.25 * s, (m01 + m10) / s, (m02 + m20) / s};
    } else if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2;
        q = {(m02 - m20) / s, (m01 + m10) / s, 0.25 * s, (m12 + m21) / s};
    } else {
        const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2;
        q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25 * s};
    }
    return q;
}
// Earth (X north, Y west, Z up) to BVH (X left, Y up, Z forward), as the README states.
inline Qd earthToBvh() {
    // Each column is where an earth axis lands: north on Z, west on X, up on Y. The trace is 0, so
    // fromCols takes its last branch with s = 2 and gives (-0.5, 0.5, 0.5, 0.5), a 120 degree
    // turn.
    const double c0[3] = {0, 0, 1}, c1[3] = {1, 0, 0}, c2[3] = {0, 1, 0};
    return fromCols(c0, c1, c2);
}

// ---- wire format: frames from the hub simulator's packer ------------------------
using hubsim::wire::crc8;

struct WireSample {
    Qd q;                   // sensor to earth
    double acc[3] = {};     // g
    double gyro[3] = {};    // deg/s
};

// `s` must hold two samples, since one frame carries both, and `out` must have room for the full
// 37 bytes.
inline void packFrame(uint8_t out[37], uint8_t seq, uint8_t sensor, const WireSample s[2]) {
    hubsim::wire::RawSample raw[2];
    for (int k = 0; k < 2; ++k) {
        // Only the acceleration is scaled here, 1 g becoming 204.8; the gyro values go on in deg/s
        // as they are.
        const double first[3] = {s[k].acc[0] * 204.8, s[k].acc[1] * 204.8, s[k].acc[2] * 204.8};
        raw[k] = hubsim::wire::sampleFromQuaternion(s[k].q.w, s[k].q.x, s[k].q.y, s[k].q.z, first, s[k].gyro);
    }
    uint8_t rec[hubsim::wire::kPackedMotionBytes];
    hubsim::wire::packMotion(raw[0], raw[1], rec);
    const hubsim::wire::Bytes f =
        hubsim::wire::fixedFrame(9, seq, sensor, hubsim::wire::Bytes(rec, rec + sizeof rec));
    std::memcpy(out, f.data(), 37);
}

// ---- mounting convention: sensor +X along the bone, +Z out of the body -------------
inline void boneRestDir(int bone, double d[3]) {
    d[0] = d[1] = d[2] = 0;
    if (bone == 1 || bone == 2 || bone == 4 || bone == 5) d[1] = -1;
    else if (bone == 3 || bone == 6) d[2] = 1;
    else if (bone == 7 || bone == 8 || bone == 9 || bone == 10) d[0] = -1;
    else if (bone == 11 || bone == 12 || bone == 13 || bone == 14) d[0] = 1;
    else d[1] = 1;
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) d[i] /= n;
}

// The groups match those of boneRestDir so that the normal is always perpendicular to the bone:
// legs face front, feet and arms up, everything else to the back. A bone moved to another group in
// one function must be checked against the other.
inline void boneNormal(int bone, double n[3]) {
    n[0] = n[1] = n[2] = 0;
    if (bone == 1 || bone == 2 || bone == 4 || bone == 5) n[2] = 1;
    else if (bone == 3 || bone == 6 || (bone >= 7 && bone <= 14)) n[1] = 1;
    else n[2] = -1;
}
// Sensor-to-bone rotation of the mounting convention (columns: sensor axes in bone axes).
inline Qd mountSensorToBone(int bone) {
    double x[3], z[3];
    boneRestDir(bone, x);
    boneNormal(bone, z);
    // Y is Z cross X, which keeps the frame right-handed as fromCols needs. For bone 12, X = (1,
    // 0, 0) and Z = (0, 1, 0) give Y = (0, 0, -1).
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    return fromCols(x, y, z);
}
// Sensor quaternion (sensor to earth) of a bone whose global BVH orientation is g, for a
// performer facing north (heading 0) and the mounting convention.
inline Qd sensorFor(int bone, Qd g, Qd extraMount = Qd{}, double headingDeg = 0) {
    // Read from the right: the mounting error in the sensor's own axes, sensor to bone, bone to
    // global BVH, the heading about BVH's vertical Y, then BVH back to earth. The heading stands
    // left of g, so it turns the whole performer and not the single bone.
    return mul(mul(mul(mul(inv(earthToBvh()), aa(0, 1, 0, headingDeg)), g), mountSensorToBone(bone)), extraMount);
}

// The joints of the body the tests bind, with their sensor ids. of the body the tests bind, with their sensor ids.
struct Bind {
    int bone;
    uint8_t sensor;
};
// Sensor ids don't follow from bone numbers, so both binding and frame building go through this
// one table. The static is built once, and the returned reference stays valid for the whole run.
inline const std::vector<Bind>& fullBody() {
    static const std::vector<Bind> b = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 0x24}, {5, 0x25},
                                        {6, 0x26}, {18, 0x48}, {15, 0x5A}, {7, 0x5B}, {8, 0x5C},
                                        {9, 0x5D}, {10, 0x5E}, {11, 0x7E}, {12, 0x7F}, {13, 0x80},
                                        {14, 0x81}};
    return b;
}

// ---- null factory -------------------------------------------------------------------
// A render road that takes everything and keeps nothing (allocation and speed checks).
class NullFactory : public zucore::solver::motreel::IMotreelFactory {
public:
    bool isReady() override { return true; }
    void idle() override {}
    void requireActorsCount(int) override {}
    bool buildHierarchy(const char*, int) override { return true; }
    void flushFrame(const BVH_FRAME*, int) override {}
    void lightenJoint(const int*, unsigned, int) override {}
    void putGravity(const float*, int) override {}
    bool isPaused() override { return false; }
    void stickContact(const BVH_STICKCONTACT*, unsigned, int) override {}
};

// ---- recording factory --------------------------------------------------------------
class RecordingFactory : public zucore::solver::motreel::IMotreelFactory {
public:
    bool isReady() override { return true; }
    void idle() override {}
    void requireActorsCount(int count) override {
        std::lock_guard<std::mutex> lk(m);
        counts.push_back(count);
        threads.insert(std::this_thread::get_id());
    }
    bool buildHierarchy(const char* text, int index) override {
        std::lock_guard<std::mutex> lk(m);
        hierarchies[index] = text;
        announced.push_back(index);
        threads.insert(std::this_thread::get_id());
        return true;
    }
    void flushFrame(const BVH_FRAME* f, int index) override {
        std::lock_guard<std::mutex> lk(m);
        // Only the newest frame of each actor is kept, while `frames` counts them all.
        lastFrame[index].assign(f->values, f->values + f->count);
        ++frames[index];
        threads.insert(std::this_thread::get_id());
    }
    // The actor index is dropped: one list serves all actors and holds the latest call's joints,
    // empty after a call with n = 0.
    void lightenJoint(const int* j, unsigned n, int) override {
        std::lock_guard<std::mutex> lk(m);
        lighten.assign(j, j + n);
    }
    void putGravity(const float* xyz, int index) override {
        std::lock_guard<std::mutex> lk(m);
        gravity[index] = {xyz[0], xyz[1], xyz[2]};
    }
    bool isPaused() override { return false; }
    void stickContact(const BVH_STICKCONTACT* c, unsigned n, int index) override {
        std::lock_guard<std::mutex> lk(m);
        contacts[index].assign(c, c + n);
    }

    // Guards the containers below. It isn't recursive, so a test that holds it must not make a
    // call that ends in one of the recording methods on the same thread.
    std::mutex m;
    std::vector<int> counts, announced, lighten;
    std::map<int, std::string> hierarchies;
    std::map<int, std::vector<float>> lastFrame;
    std::map<int, int> frames;
    std::map<int, std::vector<float>> gravity;
    std::map<int, std::vector<BVH_STICKCONTACT>> contacts;
    std::set<std::thread::id> threads;
};

// Collected broadcast frames.
struct FrameSink {
    std::mutex m;
    std::vector<std::vector<uint8_t>> frames;
    std::set<std::thread::id> threads;
    // `user` must be the FrameSink given at registration, and it has to outlive that registration.
    // The bytes are copied, so a stored frame doesn't depend on the caller's buffer.
    static void onFrame(void* user, const void* f, int len) {
        auto* s = static_cast<FrameSink*>(user);
        std::lock_guard<std::mutex> lk(s->m);
        const uint8_t* p = static_cast<const uint8_t*>(f);
        s->frames.emplace_back(p, p + len);
        s->threads.insert(std::this_thread::get_id());
    }
    // Takes the lock itself, so don't call it with `m` held.
    size_t size() {
        std::lock_guard<std::mutex> lk(m);
        return frames.size();
    }
};

// Reads in the machine's byte order; memcpy allows any alignment. The caller makes sure that off +
// 4 lies within the frame.
inline uint32_t u32(const std::vector<uint8_t>& f, size_t off) {
    uint32_t v;
    std::memcpy(&v, f.data() + off, 4);
    return v;
}
// The floats that follow the first 64 bytes; a frame of 364 bytes gives 75. `f` must have at least
// 64 bytes, because the subtraction is unsigned.
inline std::vector<float> values(const std::vector<uint8_t>& f) {
    std::vector<float> v((f.size() - 64) / 4);
    if (!v.empty()) std::memcpy(v.data(), f.data() + 64, v.size() * 4);
    return v;
}

class KvFixture : public ::testing::Test {
protected:
    void SetUp() override {
        KVLibInit(this);
        KVCreateMotreel(&factory);
        // Reset last, so that the counts start after the session's own set-up.
        KVTestResetCounters();
    }
    // Undone in reverse: playback file, avatars from the highest index down, the factory, then the
    // library. Fixtures built on this one call it after dropping their own callbacks.
    void TearDown() override {
        KVCloseRawDataFile();
        while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
        KVCloseMotreel(&factory);
        KVLibRelease();
        KVTestCounters c;
        // Read after the release, so lock violations during shutdown fail the test too.
        KVTestGetCounters(&c);
        EXPECT_EQ(c.lockViolations, 0u);
    }
    // A full-body avatar with the test bindings.
    int makeFullBody() {
        const int i = KVCreateAvatar();
        for (const Bind& b : fullBody()) KVBindSensor(i, b.bone, b.sensor);
        return i;
    }
    // A member, so it outlives the session that holds its address: TearDown closes it before the
    // fixture is destroyed.
    RecordingFactory factory;
};

}  // namespace kvt
