// Calibration: collecting the T, A and S poses and turning them into mounting offsets.
#include "external/kvlib/include/kvlib_poses.h"
#include "external/kvlib/src/lib.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace kvlib {
namespace {

const Q& calibEarthToBvh() {
    static const Q c = fromColumns(V3{0, 0, 1}, V3{1, 0, 0}, V3{0, 1, 0});
    return c;
}

Q calibPose(int pose, int bone) {
    const kvposes::Quat p = kvposes::poseRotation(pose, bone);
    return {p.w, p.x, p.y, p.z};
}

Q calibMean(const Avatar& a, int pose, int bone) {
    const double* m = a.poseMean[pose][bone];
    return qnormalized({m[0], m[1], m[2], m[3]});
}

// Two holds of one stance by a performer standing still differ by no more than this (degrees).
constexpr double kStillStanceDeg = 8.0;

// Heading (degrees) of the performer in the BVH frame at heading 0.
double calibHeading(const Avatar& a) {
    // the upper arms turn about the forward axis between the A and the T pose, whatever
    // their sensors' mounting; by 15 degrees at the least, for a shallow A and a drooping T
    V3 fwd;
    int n = 0;
    for (int arm : {12, 8}) {
        if (!a.poseHave[0][arm] || !a.poseHave[1][arm]) continue;
        Q r = calibEarthToBvh() * calibMean(a, 0, arm) * conj(calibMean(a, 1, arm)) * conj(calibEarthToBvh());
        if (r.w < 0) r = {-r.w, -r.x, -r.y, -r.z};
        V3 axis{r.x, r.y, r.z};
        if (norm(axis) < std::sin(kStillStanceDeg * M_PI / 360.0))
            continue;  // the arm did not move
        axis = normalized(axis);
        fwd = fwd + axis * (arm == 12 ? 1.0 : -1.0);
        ++n;
    }
    if (n > 0 && std::hypot(fwd.x, fwd.z) > 0.3) return std::atan2(fwd.x, fwd.z) * 180.0 / M_PI;
    // else the hips (or a trunk) sensor: its +Z points out of the back
    for (int bone : {0, 18, 17, 19, 20, 15}) {
        for (int pose = 0; pose < 3; ++pose) {
            if (!a.poseHave[pose][bone]) continue;
            const Q g = calibEarthToBvh() * calibMean(a, pose, bone);
            const V3 back = rotate(g, V3{0, 0, 1});
            if (std::hypot(back.x, back.z) < 0.3) continue;
            return std::atan2(-back.x, -back.z) * 180.0 / M_PI;
        }
    }
    return 0.0;
}

// Recomputes heading and offsets from every pose collected since the last reset.
void calibSolve(Avatar& a) {
    const double heading = calibHeading(a);
    const Q facing = yawDeg(-heading);
    for (int b = 0; b < kBones; ++b) {
        double sum[4] = {0, 0, 0, 0};
        int n = 0;
        Q first;
        for (int pose = 0; pose < 3; ++pose) {
            if (!a.poseHave[pose][b]) continue;
            Q o = qnormalized(conj(facing * calibEarthToBvh() * calibMean(a, pose, b)) * calibPose(pose, b));
            if (n == 0) first = o;
            else if (o.w * first.w + o.x * first.x + o.y * first.y + o.z * first.z < 0) o = {-o.w, -o.x, -o.y, -o.z};
            sum[0] += o.w;
            sum[1] += o.x;
            sum[2] += o.y;
            sum[3] += o.z;
            ++n;
        }
        if (n == 0) continue;
        const Q o = qnormalized({sum[0], sum[1], sum[2], sum[3]});
        const V3 x = rotate(conj(o), V3{1, 0, 0});  // sensor axes in the bone's frame
        const V3 y = rotate(conj(o), V3{0, 1, 0});
        a.calib.boneDir[b][0] = static_cast<float>(x.x);
        a.calib.boneDir[b][1] = static_cast<float>(x.y);
        a.calib.boneDir[b][2] = static_cast<float>(x.z);
        a.calib.boneLeft[b][0] = static_cast<float>(y.x);
        a.calib.boneLeft[b][1] = static_cast<float>(y.y);
        a.calib.boneLeft[b][2] = static_cast<float>(y.z);
    }
    const double h = heading * M_PI / 180.0;
    a.calib.faceDirection[0] = static_cast<float>(std::sin(h));
    a.calib.faceDirection[1] = 0;
    a.calib.faceDirection[2] = static_cast<float>(std::cos(h));
    a.calib.leftDirection[0] = static_cast<float>(std::cos(h));
    a.calib.leftDirection[1] = 0;
    a.calib.leftDirection[2] = static_cast<float>(-std::sin(h));
    std::memcpy(a.calib.accData, a.accA, sizeof a.accA);
    std::memcpy(a.calib.dimensions, a.dims, sizeof a.dims);
    std::snprintf(a.calib.name, sizeof a.calib.name, "%s", a.name.c_str());
    a.applyCalibrationRecord();
    a.heading = heading;
    a.calibrated = true;
}

void invokeCalibProgress(int index, float progress)
{
    lib().reg.invoke(
        kSlotCalib, [&](void* fn, void* user) { reinterpret_cast<KVProgressCallback>(fn)(user, index, progress); });
}

// Progress held back by the test switch, handed to the delivery thread when due.
class LateProgress
{
public:
    void post(int delayMs, int index, float progress)
    {
        std::lock_guard<std::mutex> lk(m_);
        if (!th_.joinable()) {
            stop_ = false;
            th_ = std::thread([this] { loop(); });
        }
        q_.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs), index, progress});
        cv_.notify_all();
    }
    void stop()
    {
        std::thread t;
        {
            std::lock_guard<std::mutex> lk(m_);
            stop_ = true;
            q_.clear();
            t = std::move(th_);
        }
        cv_.notify_all();
        if (t.joinable())
            t.join();
    }

private:
    struct Item {
        std::chrono::steady_clock::time_point due;
        int index;
        float progress;
    };
    void loop()
    {
        std::unique_lock<std::mutex> lk(m_);
        for (;;) {
            if (stop_)
                return;
            if (q_.empty()) {
                cv_.wait(lk);
                continue;
            }
            const Item item = q_.front();
            if (std::chrono::steady_clock::now() < item.due) {
                cv_.wait_until(lk, item.due);
                continue;
            }
            q_.pop_front();
            lk.unlock();
            Batch b;
            b.push_back([item] { invokeCalibProgress(item.index, item.progress); });
            lib().deliverer.run(b);
            lk.lock();
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<Item> q_;
    std::thread th_;
    bool stop_ = false;
};

LateProgress& lateProgress()
{
    static LateProgress* late = new LateProgress;  // lives to process end, like the library
    return *late;
}

std::atomic<int> g_progressDelayMs{0};

void calibProgress(int index, float progress, Batch& out)
{
    const int delay = g_progressDelayMs.load(std::memory_order_relaxed);
    if (delay < 0)
        return;
    if (delay > 0) {
        lateProgress().post(delay, index, progress);
        return;
    }
    out.push_back([index, progress] { invokeCalibProgress(index, progress); });
}

// Step 3 collects a window like a pose and checks that it was held still, but takes no pose
// from it: the steady stance before the poses.
constexpr int kHoldStill = 3;

// A pose whose sensors turned during its window is not a held pose (a walking or moving
// performer): it is rejected and marks the bones that turned.
bool calibRejected(Avatar& a)
{
    bool moved = false;
    for (int b = 0; b < kBones; ++b) {
        a.calibMoved[b] = a.maxTurnDeg[b] > KV_CALIBRATION_MAX_TURN_DEG ? 1 : 0;
        moved = moved || a.calibMoved[b];
    }
    return moved;
}

// Degrees between two sensor orientations. Both carry the same mounting, so this is how far
// the bone turned between them, whatever the mounting.
double turnBetween(const double* p, const double* q)
{
    const double np = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3]);
    const double nq = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (np == 0 || nq == 0)
        return 0;
    const double dot = std::fabs(p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3]) / (np * nq);
    return 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / M_PI;
}

// Degrees by which bone b differs between two poses.
double poseDifference(int pose, int other, int b)
{
    const kvposes::Quat p = kvposes::poseRotation(pose, b);
    const kvposes::Quat o = kvposes::poseRotation(other, b);
    const double q[4] = {p.w, p.x, p.y, p.z};
    const double r[4] = {o.w, o.x, o.y, o.z};
    return turnBetween(q, r);
}

// A pose taken in the stance of a pose taken before it (the performer did not change stance
// when asked). The bones in which the two poses differ by at least kStanceBoneDeg are the ones
// that had to turn; people hold the poses differently (an A with the arms 30 or 80 degrees
// down, a T that droops, an S with the knees bent a little), so how far those bones turned
// is not held against the poses' difference. Only a performer who stayed put is refused:
// those bones, taken together (the root mean square of their turns), turned no more than
// kStillStanceDeg, as two holds of one stance by a performer standing still do. The earlier
// pose nearest to this window is named, and those of its bones that stayed are marked.
constexpr double kStanceBoneDeg = 20.0;

bool sampled(const double* q)
{
    return q[0] != 0 || q[1] != 0 || q[2] != 0 || q[3] != 0;
}

bool calibSameStance(Avatar& a, int pose)
{
    if (pose < 0 || pose > 2)
        return false;
    int nearest = -1;
    double nearestTurn = 0;
    for (int earlier = 0; earlier < 3; ++earlier) {
        if (earlier == pose)
            continue;
        double turn = 0;
        int common = 0;
        double squares = 0;
        int toTurn = 0;
        for (int b = 0; b < kBones; ++b) {
            const double* now = a.qsum[b];
            if (!a.poseHave[earlier][b] || !sampled(now))
                continue;
            const double measured = turnBetween(a.poseMean[earlier][b], now);
            turn += measured;
            ++common;
            if (poseDifference(pose, earlier, b) >= kStanceBoneDeg) {
                squares += measured * measured;
                ++toTurn;
            }
        }
        const bool stayed = toTurn > 0 && std::sqrt(squares / toTurn) <= kStillStanceDeg;
        if (stayed && (nearest < 0 || turn / common < nearestTurn)) {
            nearest = earlier;
            nearestTurn = turn / common;
        }
    }
    if (nearest < 0)
        return false;
    for (int b = 0; b < kBones; ++b) {
        const double* now = a.qsum[b];
        if (!a.poseHave[nearest][b] || !sampled(now))
            continue;
        if (poseDifference(pose, nearest, b) >= kStanceBoneDeg &&
            turnBetween(a.poseMean[nearest][b], now) <= kStillStanceDeg)
            a.calibMoved[b] = 1;
    }
    a.calibSameStance = nearest;
    return true;
}

void calibFinish(Avatar& a, int index, Batch& out) {
    const int pose = a.calibStep;
    if (calibRejected(a) || calibSameStance(a, pose)) {
        a.calibStep = -1;
        calibProgress(index, -1.0f, out);
        return;
    }
    if (pose == kHoldStill) {
        // held still; nothing of the window is used
        a.calibStep = -1;
        calibProgress(index, 1.0f, out);
        return;
    }
    for (int b = 0; b < kBones; ++b) {
        if (a.qsum[b][0] == 0 && a.qsum[b][1] == 0 && a.qsum[b][2] == 0 && a.qsum[b][3] == 0) continue;
        for (int k = 0; k < 4; ++k) a.poseMean[pose][b][k] = a.qsum[b][k];
        a.poseHave[pose][b] = 1;
        if (pose == kvposes::kPoseA && a.calibCount > 0)
            for (int k = 0; k < 3; ++k) a.accA[b][k] = static_cast<float>(a.accSum[b][k] / a.calibCount);
    }
    a.calibStep = -1;
    calibSolve(a);
    calibProgress(index, 1.0f, out);
}

}  // namespace

void setCalibrationProgressDelay(int ms)
{
    g_progressDelayMs.store(ms, std::memory_order_relaxed);
}

void stopLateCalibrationProgress()
{
    lateProgress().stop();
}

void resetCalibration(Avatar& a) {
    a.calibStep = -1;
    a.calibCount = 0;
    std::memset(a.poseHave, 0, sizeof a.poseHave);
}

void startCalibration(Avatar& a, int step) {
    a.calibStep = step;
    const int hz = a.hz > 0 ? a.hz : 120;
    a.calibN = std::max(24, hz / 2);
    a.calibCount = 0;
    a.lastProgressSent = 0;
    std::memset(a.qsum, 0, sizeof a.qsum);
    std::memset(a.accSum, 0, sizeof a.accSum);
    std::memset(a.qfirst, 0, sizeof a.qfirst);
    std::memset(a.maxTurnDeg, 0, sizeof a.maxTurnDeg);
    std::memset(a.calibMoved, 0, sizeof a.calibMoved);
    a.calibSameStance = -1;
}

void calibrationStep(Lib& L, int index, Avatar& a, Batch& out) {
    (void)L;
    ++a.blockSteps;
    if (a.calibStep < 0 || a.calibStep > kHoldStill)
        return;
    for (int b = 0; b < kBones; ++b) {
        if (!a.haveSample[b] || !(a.sensorOf[b] || (b >= 160 && b <= 164 && a.props[b - 160].sensor))) continue;
        const Sample& s = a.last[b];
        double q[4] = {s.q[0], s.q[1], s.q[2], s.q[3]};
        // keep every sample on the side of the first
        double* sum = a.qsum[b];
        if (sum[0] * q[0] + sum[1] * q[1] + sum[2] * q[2] + sum[3] * q[3] < 0)
            for (double& v : q) v = -v;
        double* first = a.qfirst[b];
        const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        if (first[0] == 0 && first[1] == 0 && first[2] == 0 && first[3] == 0) {
            if (n > 0)
                for (int k = 0; k < 4; ++k)
                    first[k] = q[k] / n;
        } else if (n > 0) {
            // the angle between two unit quaternions: 2 acos |<q0, q>|
            const double dot = std::fabs(first[0] * q[0] + first[1] * q[1] + first[2] * q[2] + first[3] * q[3]) / n;
            const double turn = 2.0 * std::acos(std::min(1.0, dot)) * 180.0 / M_PI;
            a.maxTurnDeg[b] = std::max(a.maxTurnDeg[b], turn);
        }
        for (int k = 0; k < 4; ++k) sum[k] += q[k];
        for (int k = 0; k < 3; ++k) a.accSum[b][k] += s.acc[k] * kAccPerUnit;
    }
    ++a.calibCount;
    if (a.calibCount >= a.calibN) {
        calibFinish(a, index, out);
        return;
    }
    const float p = static_cast<float>(a.calibCount) / static_cast<float>(a.calibN);
    if (p - a.lastProgressSent >= 0.02f) {
        a.lastProgressSent = p;
        calibProgress(index, p, out);
    }
}

// End of a push: a block push that collected at least 8 steps completes the pose.
void calibrationPushEnd(Avatar& a, int index, Batch& out) {
    const bool block = a.blockSteps >= 8;
    a.blockSteps = 0;
    if (block && a.calibStep >= 0 && a.calibStep <= kHoldStill && a.calibCount >= 8)
        calibFinish(a, index, out);
}

void calibrateAvatar(int avatar, int step) {
    Lib& L = lib();
    Batch b;
    {
        CountedLock lk(L.m);
        Avatar* a = L.at(avatar);
        if (!a) return setLastError("bad avatar index " + std::to_string(avatar));
        if (step < 0 || step > 3) return setLastError("bad calibration step " + std::to_string(step));
        recordEvent(L, avatar, kEvCalibrateStep, step);
        startCalibration(*a, step);
    }
    L.deliverer.run(std::move(b));
}

}  // namespace kvlib
