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

namespace kvt {

struct Qd {
    double w = 1, x = 0, y = 0, z = 0;
};
inline Qd mul(Qd a, Qd b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
inline Qd inv(Qd a) { return {a.w, -a.x, -a.y, -a.z}; }
inline Qd aa(double x, double y, double z, double deg) {
    const double n = std::sqrt(x * x + y * y + z * z), h = deg * M_PI / 360.0;
    return {std::cos(h), x / n * std::sin(h), y / n * std::sin(h), z / n * std::sin(h)};
}
// Angle in degrees between two rotations.
inline double angleBetween(Qd a, Qd b) {
    const double d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0 * std::acos(std::min(1.0, d)) * 180.0 / M_PI;
}
// Rotation whose matrix has the given columns.
inline Qd fromCols(const double c0[3], const double c1[3], const double c2[3]) {
    const double m00 = c0[0], m10 = c0[1], m20 = c0[2], m01 = c1[0], m11 = c1[1], m21 = c1[2],
                 m02 = c2[0], m12 = c2[1], m22 = c2[2];
    const double tr = m00 + m11 + m22;
    Qd q;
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
    const double c0[3] = {0, 0, 1}, c1[3] = {1, 0, 0}, c2[3] = {0, 1, 0};
    return fromCols(c0, c1, c2);
}

// ---- wire format (device frame type 9, 31-byte packed record) ----------------------
inline uint8_t crc8(const uint8_t* p, size_t n) {
    uint8_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = static_cast<uint8_t>(c & 0x80 ? (c << 1) ^ 0x07 : c << 1);
    }
    return c;
}

struct WireSample {
    Qd q;                   // sensor to earth
    double acc[3] = {};     // g
    double gyro[3] = {};    // deg/s
};

inline void packFrame(uint8_t out[37], uint8_t seq, uint8_t sensor, const WireSample s[2]) {
    const double kUnit = 0.153846 * 0.0001;
    uint16_t mag[2][3];
    int neg[2][3];
    int wneg[2];
    for (int k = 0; k < 2; ++k) {
        const double c[3] = {s[k].q.x, s[k].q.y, s[k].q.z};
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            double m = std::round(std::fabs(c[i]) / kUnit);
            if (m > 65000) m = 65000;
            mag[k][i] = static_cast<uint16_t>(m);
            if (k == 1 && i > 0) mag[k][i] &= 0xFFFE;
            neg[k][i] = c[i] < 0;
            sum += double(mag[k][i]) * mag[k][i];
        }
        while (sum >= 4225126750.0) {
            for (int i = 0; i < 3; ++i) mag[k][i] = static_cast<uint16_t>(mag[k][i] * 0.9999);
            sum = 0;
            for (int i = 0; i < 3; ++i) sum += double(mag[k][i]) * mag[k][i];
        }
        wneg[k] = s[k].q.w < 0;
    }
    auto f12 = [](double v) { return static_cast<uint16_t>(static_cast<int>(std::lround(v)) & 0xFFF); };
    uint16_t a[2][3], g[2][3];
    for (int k = 0; k < 2; ++k)
        for (int i = 0; i < 3; ++i) {
            a[k][i] = f12(std::max(-2048.0, std::min(2047.0, s[k].acc[i] * 128.0)));
            g[k][i] = f12(std::max(-2048.0, std::min(2047.0, s[k].gyro[i])));
        }
    const uint16_t x1 = mag[0][0], y1 = mag[0][1], z1 = mag[0][2], x2 = mag[1][0], y2 = mag[1][1], z2 = mag[1][2];
    uint16_t W[15];
    W[0] = static_cast<uint16_t>((x1 & 0xFFFE) | ((y1 >> 15) & 1));
    W[1] = static_cast<uint16_t>((((y1 >> 1) & 0x3FFF) << 2) | ((z1 >> 14) & 3));
    W[2] = static_cast<uint16_t>((((z1 >> 1) & 0x1FFF) << 3) | ((a[0][0] >> 9) & 7));
    W[3] = static_cast<uint16_t>(((a[0][0] & 0x1FF) << 7) | ((a[0][1] >> 5) & 0x7F));
    W[4] = static_cast<uint16_t>(((a[0][1] & 0x1F) << 11) | ((a[0][2] >> 1) & 0x7FF));
    W[5] = static_cast<uint16_t>(((a[0][2] & 1) << 15) | ((g[0][0] & 0xFFF) << 3) | ((g[0][1] >> 9) & 7));
    W[6] = static_cast<uint16_t>(((g[0][1] & 0x1FF) << 7) | ((g[0][2] >> 5) & 0x7F));
    W[7] = static_cast<uint16_t>(((g[0][2] & 0x1F) << 11) | ((x2 >> 5) & 0x7FF));
    W[8] = static_cast<uint16_t>((((x2 >> 1) & 0xF) << 12) | ((y2 >> 4) & 0xFFF));
    W[9] = static_cast<uint16_t>((((y2 >> 1) & 7) << 13) | ((z2 >> 3) & 0x1FFF));
    W[10] = static_cast<uint16_t>((((z2 >> 1) & 3) << 14) | (wneg[0] << 13) | (wneg[1] << 12) | (a[1][0] & 0xFFF));
    W[11] = static_cast<uint16_t>(((a[1][1] & 0xFFF) << 4) | ((a[1][2] >> 8) & 0xF));
    W[12] = static_cast<uint16_t>(((a[1][2] & 0xFF) << 8) | ((g[1][0] >> 4) & 0xFF));
    W[13] = static_cast<uint16_t>(((g[1][0] & 0xF) << 12) | (g[1][1] & 0xFFF));
    W[14] = static_cast<uint16_t>(((g[1][2] & 0xFFF) << 4) | ((x2 & 1) << 3) | ((z1 & 1) << 2) | ((y1 & 1) << 1) | (x1 & 1));
    out[0] = 0xFD;
    out[1] = 9;
    out[2] = seq;
    out[3] = sensor;
    for (int i = 0; i < 15; ++i) {
        out[4 + 2 * i] = static_cast<uint8_t>(W[i] & 0xFF);
        out[5 + 2 * i] = static_cast<uint8_t>(W[i] >> 8);
    }
    uint8_t F = 0;
    for (int i = 0; i < 3; ++i) {
        if (neg[0][i]) F |= static_cast<uint8_t>(1 << (2 + i));
        if (neg[1][i]) F |= static_cast<uint8_t>(1 << (5 + i));
    }
    out[34] = F;
    out[35] = crc8(out, 35);
    out[36] = 0xFE;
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
    const double y[3] = {z[1] * x[2] - z[2] * x[1], z[2] * x[0] - z[0] * x[2], z[0] * x[1] - z[1] * x[0]};
    return fromCols(x, y, z);
}
// Sensor quaternion (sensor to earth) of a bone whose global BVH orientation is g, for a
// performer facing north (heading 0) and the mounting convention.
inline Qd sensorFor(int bone, Qd g, Qd extraMount = Qd{}) {
    return mul(mul(mul(inv(earthToBvh()), g), mountSensorToBone(bone)), extraMount);
}

// The joints of the body the tests bind, with their sensor ids. of the body the tests bind, with their sensor ids.
struct Bind {
    int bone;
    uint8_t sensor;
};
inline const std::vector<Bind>& fullBody() {
    static const std::vector<Bind> b = {{0, 1},   {1, 2},   {2, 3},   {3, 4},   {4, 0x24}, {5, 0x25},
                                        {6, 0x26}, {18, 0x48}, {15, 0x5A}, {7, 0x5B}, {8, 0x5C},
                                        {9, 0x5D}, {10, 0x5E}, {11, 0x7E}, {12, 0x7F}, {13, 0x80},
                                        {14, 0x81}};
    return b;
}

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
        lastFrame[index].assign(f->values, f->values + f->count);
        ++frames[index];
        threads.insert(std::this_thread::get_id());
    }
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
    static void onFrame(void* user, const void* f, int len) {
        auto* s = static_cast<FrameSink*>(user);
        std::lock_guard<std::mutex> lk(s->m);
        const uint8_t* p = static_cast<const uint8_t*>(f);
        s->frames.emplace_back(p, p + len);
        s->threads.insert(std::this_thread::get_id());
    }
    size_t size() {
        std::lock_guard<std::mutex> lk(m);
        return frames.size();
    }
};

inline uint32_t u32(const std::vector<uint8_t>& f, size_t off) {
    uint32_t v;
    std::memcpy(&v, f.data() + off, 4);
    return v;
}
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
        KVTestResetCounters();
    }
    void TearDown() override {
        KVCloseRawDataFile();
        while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
        KVCloseMotreel(&factory);
        KVLibRelease();
        KVTestCounters c;
        KVTestGetCounters(&c);
        EXPECT_EQ(c.lockViolations, 0u);
    }
    // A full-body avatar with the test bindings.
    int makeFullBody() {
        const int i = KVCreateAvatar();
        for (const Bind& b : fullBody()) KVBindSensor(i, b.bone, b.sensor);
        return i;
    }
    RecordingFactory factory;
};

}  // namespace kvt
