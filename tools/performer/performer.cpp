#include "tools/performer/performer.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "external/kvlib/include/kvlib_poses.h"

namespace performer {

Quat mul(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
Quat conj(const Quat& a) { return {a.w, -a.x, -a.y, -a.z}; }
Quat axisAngle(double x, double y, double z, double degrees) {
    const double n = std::sqrt(x * x + y * y + z * z), h = degrees * M_PI / 360.0;
    return {std::cos(h), x / n * std::sin(h), y / n * std::sin(h), z / n * std::sin(h)};
}
Vec rotate(const Quat& q, const Vec& v) {
    const Quat r = mul(mul(q, Quat{0, v.x, v.y, v.z}), conj(q));
    return {r.x, r.y, r.z};
}

namespace {

Vec vadd(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec vsub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Quat fromColumns(const Vec& c0, const Vec& c1, const Vec& c2) {
    const double m00 = c0.x, m10 = c0.y, m20 = c0.z, m01 = c1.x, m11 = c1.y, m21 = c1.z, m02 = c2.x,
                 m12 = c2.y, m22 = c2.z;
    const double tr = m00 + m11 + m22;
    if (tr > 0) {
        const double s = std::sqrt(tr + 1.0) * 2;
        return {0.25 * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
    }
    if (m00 > m11 && m00 > m22) {
        const double s = std::sqrt(1.0 + m00 - m11 - m22) * 2;
        return {(m21 - m12) / s, 0.25 * s, (m01 + m10) / s, (m02 + m20) / s};
    }
    if (m11 > m22) {
        const double s = std::sqrt(1.0 + m11 - m00 - m22) * 2;
        return {(m02 - m20) / s, (m01 + m10) / s, 0.25 * s, (m12 + m21) / s};
    }
    const double s = std::sqrt(1.0 + m22 - m00 - m11) * 2;
    return {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25 * s};
}

// Mounting convention: sensor +X along the bone, +Z out of the body.
Quat mountSensorToBone(int bone) {
    Vec x{0, 1, 0}, z{0, 0, -1};
    if (bone == 1 || bone == 2 || bone == 4 || bone == 5) {
        x = {0, -1, 0};
        z = {0, 0, 1};
    } else if (bone == 3 || bone == 6) {
        x = {0, 0, 1};
        z = {0, 1, 0};
    } else if (bone >= 7 && bone <= 10) {
        x = {-1, 0, 0};
        z = {0, 1, 0};
    } else if (bone >= 11 && bone <= 14) {
        x = {1, 0, 0};
        z = {0, 1, 0};
    }
    const Vec y{z.y * x.z - z.z * x.y, z.z * x.x - z.x * x.z, z.x * x.y - z.y * x.x};
    return fromColumns(x, y, z);
}

Quat earthToBvh() { return fromColumns({0, 0, 1}, {1, 0, 0}, {0, 1, 0}); }

constexpr double kGravity = 9.81;

// A jump's timeline: crouch, push-off, flight, landing, recovery. Squat angles in degrees;
// the hips stand (thigh + shank) cos(squat) over the ankle. The push accelerates the hips
// evenly from the deep crouch to the takeoff speed; the landing is the push backwards.
struct JumpPlan {
    static constexpr double kCrouch = 0.4, kRecover = 0.4, kDeep = 40, kTakeoff = 10;
    double legs, up, accel, push, flight;  // metres, m/s, m/s^2, seconds, seconds
    JumpPlan(double height, double legLength) : legs(legLength) {
        const double rad = M_PI / 180;
        up = std::sqrt(2 * kGravity * std::max(0.01, height));
        const double rise = legs * (std::cos(kTakeoff * rad) - std::cos(kDeep * rad));
        accel = up * up / (2 * rise);
        push = up / accel;
        flight = 2 * up / kGravity;
    }
    // squat angle with the hips `over` metres above the ankle
    double squatAt(double over) const {
        return std::acos(std::max(-1.0, std::min(1.0, over / legs))) * 180 / M_PI;
    }
    double deepOver() const { return legs * std::cos(kDeep * M_PI / 180); }
    // the hips' velocity at takeoff, facing +Z: the leg is (0, -(thigh + shank) cos s,
    // (thigh - shank) sin s) from the hips, so straightening lifts at `up` and, with
    // unequal segments, moves a little along the facing
    Vec takeoffVelocity(double thigh, double shank) const {
        const double s = kTakeoff * M_PI / 180;
        return {0, up, (thigh - shank) * std::cos(s) * up / (legs * std::sin(s))};
    }
};

bool perfIsLeftArm(int b) { return b == 12 || b == 13 || b == 14; }
bool perfIsRightArm(int b) { return b == 8 || b == 9 || b == 10; }

}  // namespace

struct Layout {
    double UL, LL, heel, HW;
};

namespace {

// The pose of phase p at u seconds into it, begun in state st, written into out (all but
// its phase; flight only when in the air). yawAt gets the facing at u.
void phasePose(const Phase& p, const PhaseStart& st, double u, const Layout& L, Truth& out, double* yawAt)
{
    double& yawNow = *yawAt;
    yawNow = st.yaw;
    double armL = 0, armR = 0, squat = 0;
    int pose = -1;
    double legPhi[2] = {0, 0}, knee[2] = {0, 0};
    int stance = -1;
    Vec stanceFoot;
    Vec jumpShift;  // of the hips from where they stood before the jump
    bool inFlight = false;
    switch (p.kind) {
    case Phase::Hold:
        pose = p.pose;
        break;
    case Phase::ArmRaise: {
        const double e = 60 * std::sin(2 * M_PI * u / p.seconds);
        armL = e;
        armR = -e;
        break;
    }
    case Phase::Squat:
        squat = 60 * std::pow(std::sin(M_PI * u / p.seconds), 2);
        break;
    case Phase::Turn:
        yawNow = st.yaw + p.amount * (0.5 - 0.5 * std::cos(M_PI * u / p.seconds));
        break;
    case Phase::Walk: {
        const int steps = 16;
        const double T = p.seconds / steps;
        const double legLen = L.UL + L.LL;
        // the first step starts from standing and covers half a stride
        const double theta = std::asin(p.amount / ((2.0 * steps - 1) * legLen)) * 180.0 / M_PI;
        int k = static_cast<int>(u / T);
        if (k >= steps)
            k = steps - 1;
        const double v = (u - k * T) / T;  // 0..1 within the step
        stance = k % 2;  // 0 right, 1 left
        // walk the earlier steps to find the stance foot
        Vec feet[2] = {st.foot[0], st.foot[1]};
        const Quat wy = axisAngle(0, 1, 0, st.yaw);
        auto legVec = [&](double phi, double kn) {
            const Quat th = mul(wy, axisAngle(1, 0, 0, -phi));
            const Quat sh = mul(th, axisAngle(1, 0, 0, kn));
            return vadd(rotate(th, Vec{0, -L.UL, 0}), rotate(sh, Vec{0, -L.LL, 0}));
        };
        auto hipSide = [&](int side) { return rotate(wy, Vec{side == 0 ? -L.HW / 2 : L.HW / 2, 0, 0}); };
        // the first step starts from standing: legs at rest, so it covers half a stride
        for (int j = 0; j < k; ++j) {
            const int sj = j % 2;
            const double a0 = j == 0 ? 0.0 : theta;
            // end of step j: stance at -theta, swing at +theta
            const Vec hips = vsub(vsub(feet[sj], legVec(-theta, 0)), hipSide(sj));
            feet[1 - sj] = vadd(vadd(hips, hipSide(1 - sj)), legVec(theta, 0));
            (void)a0;
        }
        stanceFoot = feet[stance];
        const double a0 = k == 0 ? 0.0 : theta;
        legPhi[stance] = a0 + (-theta - a0) * (0.5 - 0.5 * std::cos(M_PI * v));
        // the swing leg arrives straight at 60 % of the step and waits for the stance leg,
        // so its foot never passes below the ground before touch-down
        const double vs = std::min(1.0, v / 0.6);
        const double from = k == 0 ? 0.0 : -theta;
        legPhi[1 - stance] = from + (theta - from) * (0.5 - 0.5 * std::cos(M_PI * vs));
        knee[1 - stance] = 45 * std::sin(M_PI * vs);
        armL = -80;
        armR = 80;
        break;
    }
    case Phase::Stand:
        armL = -80;
        armR = 80;
        break;
    case Phase::Tumble:
        break;  // the body stands; its sensors are turned in a hand
    case Phase::Jump: {
        const JumpPlan plan(p.amount, L.UL + L.LL);
        const Vec v = rotate(axisAngle(0, 1, 0, yawNow), plan.takeoffVelocity(L.UL, L.LL));
        const Vec carried{v.x * plan.flight, 0, v.z * plan.flight};  // where the flight lands
        armL = -80;
        armR = 80;
        double w = u;
        if (w < JumpPlan::kCrouch) {
            squat = JumpPlan::kDeep * (0.5 - 0.5 * std::cos(M_PI * w / JumpPlan::kCrouch));
        } else if ((w -= JumpPlan::kCrouch) < plan.push) {
            squat = plan.squatAt(plan.deepOver() + 0.5 * plan.accel * w * w);
        } else if ((w -= plan.push) < plan.flight) {
            squat = JumpPlan::kTakeoff;
            jumpShift = {v.x * w, v.y * w - 0.5 * kGravity * w * w, v.z * w};
            inFlight = true;
        } else if ((w -= plan.flight) < plan.push) {
            const double r = plan.push - w;  // the push backwards
            squat = plan.squatAt(plan.deepOver() + 0.5 * plan.accel * r * r);
            jumpShift = carried;
        } else if ((w -= plan.push) < JumpPlan::kRecover) {
            squat = JumpPlan::kDeep * (0.5 + 0.5 * std::cos(M_PI * w / JumpPlan::kRecover));
            jumpShift = carried;
        } else {
            jumpShift = carried;
        }
        break;
    }
    }
    const Quat Y = axisAngle(0, 1, 0, yawNow);
    for (int b = 0; b < 23; ++b) {
        Quat g = Y;
        if (pose >= 0) {
            const kvposes::Quat pq = kvposes::poseRotation(pose, b);
            g = mul(Y, Quat{pq.w, pq.x, pq.y, pq.z});
            const bool ownArms = pose <= 2 && !std::isnan(p.armsDownDeg);
            const bool ownLegs = pose == 2 && !std::isnan(p.thighsForwardDeg);
            if (ownArms && perfIsLeftArm(b))
                g = mul(Y, axisAngle(0, 0, 1, -p.armsDownDeg));
            else if (ownArms && perfIsRightArm(b))
                g = mul(Y, axisAngle(0, 0, 1, p.armsDownDeg));
            else if (ownLegs && (b == 1 || b == 4))
                g = mul(Y, axisAngle(1, 0, 0, -p.thighsForwardDeg));
            else if (ownLegs && (b == 2 || b == 5))
                g = mul(Y, axisAngle(1, 0, 0, p.thighsForwardDeg));
        } else if (perfIsLeftArm(b)) {
            g = mul(Y, axisAngle(0, 0, 1, armL));
        } else if (perfIsRightArm(b)) {
            g = mul(Y, axisAngle(0, 0, 1, armR));
        } else if (b == 1 || b == 4) {
            g = mul(Y, axisAngle(1, 0, 0, -(squat + legPhi[b == 1 ? 0 : 1])));
        } else if (b == 2 || b == 5) {
            const int side = b == 2 ? 0 : 1;
            g = mul(mul(Y, axisAngle(1, 0, 0, -(squat + legPhi[side]))), axisAngle(1, 0, 0, 2 * squat + knee[side]));
        }
        out.global[b] = g;
    }
    // positions: hips from the stance (or right) foot
    auto legOf = [&](int side) {
        const Quat th = out.global[side == 0 ? 1 : 4], sh = out.global[side == 0 ? 2 : 5];
        return vadd(rotate(th, Vec{0, -L.UL, 0}), rotate(sh, Vec{0, -L.LL, 0}));
    };
    auto hipOff = [&](int side) { return rotate(out.global[0], Vec{side == 0 ? -L.HW / 2 : L.HW / 2, 0, 0}); };
    Vec hips;
    if (p.kind == Phase::Turn) {
        hips = st.hips;
    } else {
        const int s = stance >= 0 ? stance : 0;
        const Vec anchor = stance >= 0 ? stanceFoot : st.foot[0];
        hips = vadd(vsub(vsub(anchor, legOf(s)), hipOff(s)), jumpShift);
    }
    out.hips = hips;
    for (int s = 0; s < 2; ++s)
        out.foot[s] = vadd(vadd(hips, hipOff(s)), legOf(s));
    out.footDown[0] = stance != 1 || p.kind != Phase::Walk;
    out.footDown[1] = stance != 0 || p.kind != Phase::Walk;
    if (p.kind == Phase::Walk) {
        for (int s = 0; s < 2; ++s)
            out.footDown[s] = out.foot[s].y < L.heel + 1e-3;
    }
    if (inFlight) {
        out.footDown[0] = out.footDown[1] = false;
        out.flight = true;
    }
}

// The state the next phase starts in, from the pose at the end of this one.
PhaseStart startAfter(const Truth& end, double yawNow, const Layout& L)
{
    PhaseStart st;
    st.yaw = yawNow;
    st.hips = end.hips;
    st.foot[0] = end.foot[0];
    st.foot[1] = end.foot[1];
    st.foot[0].y = st.foot[1].y = L.heel;
    return st;
}

// The least time x at which x - t0 (rounded) reaches `seconds`: from there on a phase
// that starts at t0 is over, as evaluate sees it. NaN when it cannot be found.
double overFrom(double t0, double seconds)
{
    double x = t0 + seconds;
    for (int i = 0; i < 64 && !(x - t0 >= seconds); ++i)
        x = std::nextafter(x, HUGE_VAL);
    if (!(x - t0 >= seconds))
        return std::nan("");
    for (int i = 0; i < 64; ++i) {
        const double y = std::nextafter(x, -HUGE_VAL);
        if (!(y - t0 >= seconds))
            return x;
        x = y;
    }
    return std::nan("");
}

}  // namespace

Performer::Performer(const Config& c) : c_(c) {
    static const Sensor kSensors[] = {{0, 0x01},  {1, 0x02},  {2, 0x03},  {3, 0x04},  {4, 0x24}, {5, 0x25},
                                      {6, 0x26},  {18, 0x48}, {15, 0x5A}, {7, 0x5B},  {8, 0x5C}, {9, 0x5D},
                                      {10, 0x5E}, {11, 0x7E}, {12, 0x7F}, {13, 0x80}, {14, 0x81}};
    sensors_.assign(std::begin(kSensors), std::end(kSensors));
    std::mt19937 gen(c.seed);
    std::uniform_real_distribution<double> u(-1, 1), ang(0, c.maxMountDeg);
    for (Quat& e : mountError_) {
        const double x = u(gen), y = u(gen), z = u(gen) + 1e-3, a = ang(gen);
        e = axisAngle(x, y, z, c.mountDeg >= 0 ? c.mountDeg : a);
    }
}

void Performer::add(const Phase& p)
{
    Start s;
    if (phases_.empty()) {
        s.body = firstStart();
        s.from = -HUGE_VAL;
    } else {
        // the phase before, played to its end
        const Start& prev = starts_.back();
        const Phase& before = phases_.back();
        const Layout L{c_.dims[8], c_.dims[9], c_.dims[10], c_.dims[7]};
        Truth end{};
        end.flight = prev.flight;
        double yawNow = 0;
        phasePose(before, prev.body, before.seconds, L, end, &yawNow);
        s.body = startAfter(end, yawNow, L);
        s.flight = end.flight;
        s.t0 = prev.t0 + before.seconds;
        const double over = overFrom(prev.t0, before.seconds);
        if (std::isnan(over))
            searchable_ = false;
        s.from = std::max(prev.from, over);
    }
    s.end = s.t0 + p.seconds;
    if (!(p.seconds >= 0))
        searchable_ = false;
    phases_.push_back(p);
    starts_.push_back(s);
}

void Performer::standardScript() {
    phases_.clear();
    starts_.clear();
    searchable_ = true;
    add({Phase::Hold, 0.5, 0, 0});
    add({Phase::Hold, 1.0, 0, 0});
    add({Phase::Hold, 1.0, 1, 0});
    add({Phase::Hold, 1.0, 2, 0});
    add({Phase::ArmRaise, 3.0, 0, 0});
    add({Phase::Squat, 3.0, 0, 0});
    add({Phase::Turn, 3.0, 0, 90});
    add({Phase::Walk, 8.0, 0, 10});
    add({Phase::Stand, 3.0, 0, 0});
}

double Performer::startOf(int phase) const {
    if (phase <= 0 || starts_.empty())
        return 0;
    if (phase < static_cast<int>(starts_.size()))
        return starts_[static_cast<size_t>(phase)].t0;
    return starts_.back().end;
}

int Performer::instants() const {
    return static_cast<int>(std::floor(startOf(static_cast<int>(phases_.size())) * c_.hz / 2.0));
}

Quat Performer::sensorQuat(int bone, const Quat& g) const {
    return mul(mul(mul(mul(conj(earthToBvh()), axisAngle(0, 1, 0, c_.headingDeg)), g), mountSensorToBone(bone)),
               mountError_[bone]);
}

Quat tumbleOrientation(double t)
{
    const double a = 360.0 * t / 1.7, b = 360.0 * t / 2.3, c = 360.0 * t / 3.1;
    return mul(mul(axisAngle(0, 0, 1, a), axisAngle(1, 0, 0, b)), axisAngle(0, 0, 1, c));
}

Sample tumbleSample(double t)
{
    const double h = 1e-3;
    const Quat q = tumbleOrientation(t);
    Sample out;
    out.q = q;
    const Vec up = rotate(conj(q), Vec{0, 0, 1});
    out.acc[0] = up.x;
    out.acc[1] = up.y;
    out.acc[2] = up.z;
    // Body rate: 2 q* dq/dt, by a central difference.
    const Quat a = tumbleOrientation(t - h), b = tumbleOrientation(t + h);
    const Quat dq{(b.w - a.w) / (2 * h), (b.x - a.x) / (2 * h), (b.y - a.y) / (2 * h), (b.z - a.z) / (2 * h)};
    const Quat w = mul(conj(q), dq);
    out.gyro[0] = 2 * w.x * 180.0 / M_PI;
    out.gyro[1] = 2 * w.y * 180.0 / M_PI;
    out.gyro[2] = 2 * w.z * 180.0 / M_PI;
    return out;
}

void Performer::moments(int n, Moment m[2]) const
{
    const double dt = 1.0 / c_.hz;
    for (int k = 0; k < 2; ++k) {
        const int idx = 2 * n + k;
        m[k].now = k == 1 && !m[0].tumble ? m[0].next : evaluate(idx * dt);
        m[k].tumble = !phases_.empty() && phases_[m[k].now.phase].kind == Phase::Tumble;
        if (m[k].tumble) {
            m[k].tumbleSeconds = idx * dt - startOf(m[k].now.phase);
            continue;
        }
        m[k].next = evaluate((idx + 1) * dt);
        // specific force in g: gravity's reaction plus the hips' acceleration, in the earth frame
        m[k].hipsAcc =
            rotate(mul(conj(earthToBvh()), axisAngle(0, 1, 0, c_.headingDeg)), hipsAcceleration(idx * dt, m[k].now));
    }
}

void Performer::sensorSamples(const Moment m[2], int s, Sample out[2]) const
{
    const int bone = sensors_[s].bone;
    const double dt = 1.0 / c_.hz;
    for (int k = 0; k < 2; ++k) {
        if (m[k].tumble) {
            out[k] = tumbleSample(m[k].tumbleSeconds);
            continue;
        }
        const Quat q = sensorQuat(bone, m[k].now.global[bone]);
        const Quat q2 = sensorQuat(bone, m[k].next.global[bone]);
        out[k].q = q;
        const Vec& a = m[k].hipsAcc;
        const Vec up = rotate(conj(q), Vec{a.x / kGravity, a.y / kGravity, 1 + a.z / kGravity});
        out[k].acc[0] = up.x;
        out[k].acc[1] = up.y;
        out[k].acc[2] = up.z;
        Quat d = mul(conj(q), q2);
        if (d.w < 0) d = {-d.w, -d.x, -d.y, -d.z};
        const double sn = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        const double angle = 2 * std::atan2(sn, d.w);
        const double k2 = sn > 1e-12 ? angle / sn / dt * 180.0 / M_PI : 0;
        out[k].gyro[0] = d.x * k2;
        out[k].gyro[1] = d.y * k2;
        out[k].gyro[2] = d.z * k2;
    }
}

void Performer::samples(int n, int s, Sample out[2]) const
{
    Moment m[2];
    moments(n, m);
    sensorSamples(m, s, out);
}

void Performer::allSamples(int n, std::vector<Sample>* out) const
{
    Moment m[2];
    moments(n, m);
    out->resize(2 * sensors_.size());
    for (size_t s = 0; s < sensors_.size(); ++s)
        sensorSamples(m, static_cast<int>(s), out->data() + 2 * s);
}

Truth Performer::truth(int sample) const { return evaluate(sample / c_.hz); }

Vec Performer::hipsAcceleration(double t, const Truth& now) const {
    if (phases_.empty() || phases_[now.phase].kind != Phase::Jump) return {};
    const double h = 1e-3;
    const Vec a = evaluate(t - h).hips, c = evaluate(t + h).hips;
    return {(a.x - 2 * now.hips.x + c.x) / (h * h), (a.y - 2 * now.hips.y + c.y) / (h * h),
            (a.z - 2 * now.hips.z + c.z) / (h * h)};
}

PhaseStart Performer::firstStart() const
{
    const Layout L{c_.dims[8], c_.dims[9], c_.dims[10], c_.dims[7]};
    PhaseStart st;
    st.foot[0] = {-L.HW / 2, L.heel, 0};
    st.foot[1] = {L.HW / 2, L.heel, 0};
    st.hips = {0, L.UL + L.LL + L.heel, 0};
    return st;
}

Truth Performer::evaluate(double t) const
{
    if (phases_.empty() || !searchable_ || !std::isfinite(t))
        return walkFrom(0, t);
    // the first phase that t lies inside (the last one past the end)
    const auto it =
        std::upper_bound(starts_.begin(), starts_.end(), t, [](double v, const Start& s) { return v < s.end; });
    const size_t i = it == starts_.end() ? starts_.size() - 1 : static_cast<size_t>(it - starts_.begin());
    return walkFrom(t >= starts_[i].from ? i : 0, t);
}

// The truth at t, walking the phases from `first` on (0: from the beginning).
Truth Performer::walkFrom(size_t first, double t) const
{
    const Layout L{c_.dims[8], c_.dims[9], c_.dims[10], c_.dims[7]};
    PhaseStart st = first == 0 ? firstStart() : starts_[first].body;
    Truth out{};
    out.flight = first != 0 && starts_[first].flight;
    double t0 = first == 0 ? 0 : starts_[first].t0;
    for (size_t i = first; i < phases_.size(); ++i) {
        const Phase& p = phases_[i];
        const bool last = i + 1 == phases_.size();
        const double u = std::min(t - t0, p.seconds);
        const bool inside = t < t0 + p.seconds || last;
        double yawNow = 0;
        phasePose(p, st, u, L, out, &yawNow);
        out.phase = static_cast<int>(i);
        if (inside) return out;
        // the next phase starts where this one ends
        st = startAfter(out, yawNow, L);
        t0 += p.seconds;
    }
    return out;
}

}  // namespace performer
