// Calibration: progress, block pushes and recovered mounting offsets and heading.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "external/kvlib/include/kvlib_poses.h"
#include "kv_motion.h"
#include "tools/performer/performer.h"

using namespace kvt;

namespace {

struct Progress {
    std::mutex m;
    std::vector<float> values;
    std::set<std::thread::id> threads;
    static void on(void* u, int, float p) {
        auto* s = static_cast<Progress*>(u);
        std::lock_guard<std::mutex> lk(s->m);
        s->values.push_back(p);
        s->threads.insert(std::this_thread::get_id());
    }
};

// A performer with mounting errors and a heading.
struct Rig {
    std::map<int, Qd> extra;
    double heading = 37;
    uint8_t seq = 0;
    explicit Rig(unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_real_distribution<double> u(-1, 1), ang(0, 25);
        for (const Bind& b : fullBody()) extra[b.bone] = aa(u(gen), u(gen), u(gen) + 1e-3, ang(gen));
    }
    std::vector<uint8_t> instant(const std::map<int, Qd>& pose) {
        std::vector<uint8_t> buf;
        for (const Bind& b : fullBody()) {
            auto it = pose.find(b.bone);
            WireSample s[2];
            s[0].q = s[1].q = sensorFor(b.bone, it == pose.end() ? Qd{} : it->second, extra[b.bone], heading);
            s[0].acc[2] = s[1].acc[2] = 1.0;
            uint8_t f[37];
            packFrame(f, seq, b.sensor, s);
            buf.insert(buf.end(), f, f + 37);
        }
        ++seq;
        return buf;
    }
    static std::map<int, Qd> posePose(int pose) {
        std::map<int, Qd> m;
        for (const Bind& b : fullBody()) {
            const kvposes::Quat q = kvposes::poseRotation(pose, b.bone);
            m[b.bone] = Qd{q.w, q.x, q.y, q.z};
        }
        return m;
    }
    void hold(int avatar, int pose, int instants) {
        for (int i = 0; i < instants; ++i) {
            const auto buf = instant(posePose(pose));
            KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size()));
        }
    }
};

// The scripted performer (17 sensors, random mounting errors up to 25 degrees) as its hub
// packs it: one calibration window after another, each one second of what the performer
// holds at the pose's picture.
class PerformerRun
{
public:
    PerformerRun(double headingDeg, unsigned seed)
    {
        config_.headingDeg = headingDeg;
        config_.seed = seed;
        const performer::Performer perf(config_);
        avatar_ = KVCreateAvatar();
        for (const performer::Sensor& s : perf.sensors())
            KVBindSensor(avatar_, s.bone, s.id);
        KVSetBoneDimensions(avatar_, perf.config().dims);
        KVRegisterCalibrationProgressHandle(&Progress::on, &prog_);
        KVResetCalibrationSteps(avatar_);
    }
    ~PerformerRun()
    {
        KVRegisterCalibrationProgressHandle(nullptr, nullptr);
        KVRemoveAvatar(avatar_);
    }
    // The last progress of a window of `step` in which the performer holds `held`.
    float window(int step, const performer::Phase& held)
    {
        {
            std::lock_guard<std::mutex> lk(prog_.m);
            prog_.values.clear();
        }
        KVCalibrateAvatar(avatar_, step);
        performer::Performer perf(config_);
        perf.add(held);
        for (int n = 0; n < perf.instants(); ++n) {
            std::vector<uint8_t> buf;
            std::vector<performer::Sample> all;
            perf.allSamples(n, &all);
            for (size_t s = 0; s < perf.sensors().size(); ++s) {
                WireSample ws[2];
                for (int k = 0; k < 2; ++k) {
                    const performer::Sample& smp = all[2 * s + size_t(k)];
                    ws[k].q = Qd{smp.q.w, smp.q.x, smp.q.y, smp.q.z};
                    std::copy(smp.acc, smp.acc + 3, ws[k].acc);
                    std::copy(smp.gyro, smp.gyro + 3, ws[k].gyro);
                }
                uint8_t f[37];
                packFrame(f, seq_, perf.sensors()[s].id, ws);
                buf.insert(buf.end(), f, f + 37);
            }
            KVPushDataForAvatar(avatar_, buf.data(), static_cast<int>(buf.size()));
            ++seq_;
        }
        std::lock_guard<std::mutex> lk(prog_.m);
        return prog_.values.empty() ? 0.0f : prog_.values.back();
    }
    int avatar() const { return avatar_; }

private:
    performer::Config config_;
    Progress prog_;
    int avatar_ = -1;
    uint8_t seq_ = 0;
};

// One second of a pose as the performer holds it (see performer::Phase).
performer::Phase held(int pose, double armsDownDeg = performer::kAsTable, double thighsDeg = performer::kAsTable)
{
    performer::Phase p{performer::Phase::Hold, 1.0, pose, 0};
    p.armsDownDeg = armsDownDeg;
    p.thighsForwardDeg = thighsDeg;
    return p;
}
// Standing as the performer does once its script has ended: arms hanging, legs straight.
const performer::Phase kStanding{performer::Phase::Stand, 1.0};

const std::set<int> kArms{8, 9, 10, 12, 13, 14};
const std::set<int> kLegs{1, 2, 4, 5};

}  // namespace

class KvCalib : public KvFixture {};

TEST_F(KvCalib, PosesRecoverMountingAndHeading) {
    const int a = makeFullBody();
    Progress prog;
    KVRegisterCalibrationProgressHandle(&Progress::on, &prog);
    FrameSink sink;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &sink);
    KVEnableBvhDataBoardcast(1);
    KVSetBvhDataFormat(0, 2);
    Rig rig(7);
    KVResetCalibrationSteps(a);
    for (int pose : {0, 1, 2}) {
        {
            std::lock_guard<std::mutex> lk(prog.m);
            prog.values.clear();
        }
        KVCalibrateAvatar(a, pose);
        rig.hold(a, pose, 60);  // one second
        std::lock_guard<std::mutex> lk(prog.m);
        ASSERT_FALSE(prog.values.empty());
        EXPECT_FLOAT_EQ(prog.values.back(), 1.0f) << pose;
        for (size_t i = 1; i < prog.values.size(); ++i) {
            EXPECT_GT(prog.values[i], prog.values[i - 1]);
            EXPECT_GE(prog.values[i] - prog.values[i - 1], 0.0199f);
        }
        EXPECT_EQ(prog.threads.count(std::this_thread::get_id()), 0u);
    }
    KVCalibrationData cal;
    KVGetCalibrationData(a, &cal);
    EXPECT_NEAR(std::atan2(cal.faceDirection[0], cal.faceDirection[2]) * 180 / M_PI, 37.0, 0.5);
    // a test pose: turned and leaning, left arm raised
    std::map<int, Qd> pose;
    const Qd body = mul(aa(0, 1, 0, 50), aa(1, 0, 0, 10));
    for (const Bind& b : fullBody()) pose[b.bone] = body;
    for (int b : {12, 13, 14}) pose[b] = mul(body, aa(0, 0, 1, 45));
    const auto buf = rig.instant(pose);
    KVPushDataForAvatar(a, buf.data(), static_cast<int>(buf.size()));
    const auto v = values(sink.frames.back());
    Qd root;
    const int xyz[3] = {0, 1, 2};
    for (int k = 0; k < 3; ++k) root = mul(root, aa(xyz[k] == 0, xyz[k] == 1, xyz[k] == 2, v[3 + k]));
    EXPECT_LT(angleBetween(root, body), 0.5);
    const int leftArm = 37;
    Qd arm;
    for (int k = 0; k < 3; ++k) arm = mul(arm, aa(xyz[k] == 0, xyz[k] == 1, xyz[k] == 2, v[6 + 3 * (leftArm - 1) + k]));
    EXPECT_LT(angleBetween(arm, aa(0, 0, 1, 45)), 0.5);
}

TEST_F(KvCalib, BlockPushCompletesBeforeItReturns) {
    // Harvester's order: calibrate, then one push of a whole pose block
    const int a = makeFullBody();
    Progress prog;
    KVRegisterCalibrationProgressHandle(&Progress::on, &prog);
    Rig rig(3);
    KVCalibrateAvatar(a, 1);
    std::vector<uint8_t> block;
    for (int i = 0; i < 120; ++i) {  // 2 s
        const auto f = rig.instant(Rig::posePose(1));
        block.insert(block.end(), f.begin(), f.end());
    }
    KVPushDataForAvatar(a, block.data(), static_cast<int>(block.size()));
    {
        std::lock_guard<std::mutex> lk(prog.m);
        ASSERT_FALSE(prog.values.empty());
        EXPECT_FLOAT_EQ(prog.values.back(), 1.0f);
        prog.values.clear();
    }
    // a short block (5 instants = 10 steps) still completes the pose
    KVCalibrateAvatar(a, 2);
    block.clear();
    for (int i = 0; i < 5; ++i) {
        const auto f = rig.instant(Rig::posePose(2));
        block.insert(block.end(), f.begin(), f.end());
    }
    KVPushDataForAvatar(a, block.data(), static_cast<int>(block.size()));
    {
        std::lock_guard<std::mutex> lk(prog.m);
        ASSERT_FALSE(prog.values.empty());
        EXPECT_FLOAT_EQ(prog.values.back(), 1.0f);
        prog.values.clear();
    }
    // step 3, the steady stance, collects as a pose does; a bad step is refused
    KVCalibrateAvatar(a, 3);
    KVCalibrateAvatar(a, 4);
    {
        std::lock_guard<std::mutex> lk(prog.m);
        EXPECT_TRUE(prog.values.empty());
    }
    EXPECT_NE(std::string(KVGetLastErrorMessage()).find("calibration step"), std::string::npos);
    block.clear();
    for (int i = 0; i < 5; ++i) {
        const auto f = rig.instant(Rig::posePose(kvposes::kPoseSteady));
        block.insert(block.end(), f.begin(), f.end());
    }
    KVPushDataForAvatar(a, block.data(), static_cast<int>(block.size()));
    std::lock_guard<std::mutex> lk(prog.m);
    ASSERT_FALSE(prog.values.empty());
    EXPECT_FLOAT_EQ(prog.values.back(), 1.0f);
}

TEST_F(KvCalib, FreshAvatarHoldsTheMountingConvention) {
    const int a = KVCreateAvatar();
    KVCalibrationData cal;
    KVGetCalibrationData(a, &cal);
    // sensor +X along the bone: left upper arm +X, right thigh -Y, hips +Y
    EXPECT_NEAR(cal.boneDir[12][0], 1.0f, 1e-6);
    EXPECT_NEAR(cal.boneDir[1][1], -1.0f, 1e-6);
    EXPECT_NEAR(cal.boneDir[0][1], 1.0f, 1e-6);
    EXPECT_NEAR(cal.faceDirection[2], 1.0f, 1e-6);
    // a record set with the call's index, not the record's
    cal.avatarIndex = 9;
    cal.boneDir[12][0] = 0.9f;  // not unit: rebuilt
    KVSetCalibrationData(a, &cal);
    KVCalibrationData back;
    KVGetCalibrationData(a, &back);
    EXPECT_EQ(back.avatarIndex, a);
}

// A pose is held still: a performer whose sensors turn during the pose's window (walking,
// waving) is rejected with progress -1 and the joints that turned; a small sway passes. The
// steady stance (step 3) is held to the same rule, and nothing of it is used either way.
TEST_F(KvCalib, APoseWhoseSensorsTurnDuringItsWindowIsRejected)
{
    struct Case {
        const char* name;
        int step;  // 1 the A pose, 3 the steady stance
        double swingDeg;  // the left leg's swing over the window, peak to peak
        bool taken;
    };
    const Case cases[] = {{"A held", 1, 0, true}, {"A, a sway of 4 deg", 1, 4, true},
        {"A, a walking leg", 1, 40, false}, {"steady held", 3, 0, true}, {"steady, a sway of 4 deg", 3, 4, true},
        {"steady, a walking leg", 3, 40, false}};
    const int leftUpLeg = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int stance = c.step == 3 ? int(kvposes::kPoseSteady) : c.step;
        const int a = makeFullBody();
        Progress prog;
        KVRegisterCalibrationProgressHandle(&Progress::on, &prog);
        Rig rig(11);
        KVResetCalibrationSteps(a);
        KVCalibrationData before;
        KVGetCalibrationData(a, &before);
        KVCalibrateAvatar(a, c.step);
        for (int i = 0; i < 60; ++i) {
            std::map<int, Qd> pose = Rig::posePose(stance);
            const double swing = c.swingDeg * (0.5 - 0.5 * std::cos(M_PI * i / 59.0));
            for (int bone : {leftUpLeg, leftUpLeg + 1, leftUpLeg + 2})
                pose[bone] = mul(pose[bone], aa(1, 0, 0, swing));
            const auto buf = rig.instant(pose);
            KVPushDataForAvatar(a, buf.data(), static_cast<int>(buf.size()));
        }
        {
            std::lock_guard<std::mutex> lk(prog.m);
            ASSERT_FALSE(prog.values.empty());
            EXPECT_FLOAT_EQ(prog.values.back(), c.taken ? 1.0f : -1.0f);
        }
        int joints[KV_BONE_COUNT];
        const int n = KVGetCalibrationMovedJoints(a, joints, KV_BONE_COUNT);
        KVCalibrationData after;
        KVGetCalibrationData(a, &after);
        if (c.taken) {
            EXPECT_EQ(n, 0);
            if (c.step == 3) {
                // the steady stance is no pose: the calibration stays as it was
                EXPECT_EQ(std::memcmp(before.boneDir, after.boneDir, sizeof before.boneDir), 0);
            }
        } else {
            const std::set<int> moved(joints, joints + std::max(0, n));
            EXPECT_EQ(moved, (std::set<int>{leftUpLeg, leftUpLeg + 1, leftUpLeg + 2}));
            // nothing of the pose was used
            EXPECT_EQ(std::memcmp(before.boneDir, after.boneDir, sizeof before.boneDir), 0);
            // the same pose held still afterwards is taken
            {
                std::lock_guard<std::mutex> lk(prog.m);
                prog.values.clear();
            }
            KVCalibrateAvatar(a, c.step);
            rig.hold(a, stance, 60);
            std::lock_guard<std::mutex> lk(prog.m);
            ASSERT_FALSE(prog.values.empty());
            EXPECT_FLOAT_EQ(prog.values.back(), 1.0f);
            EXPECT_EQ(KVGetCalibrationMovedJoints(a, nullptr, 0), 0);
        }
        KVRegisterCalibrationProgressHandle(nullptr, nullptr);
        KVRemoveAvatar(a);
    }
}

// A pose taken in the stance of a pose taken before it in the run (the performer did not
// change stance when asked) is rejected like a moved pose, with the earlier pose named and
// the joints that stayed; a pose taken in its own stance, or in one short of it by less than
// half the way, is taken.
TEST_F(KvCalib, APoseTakenInTheStanceOfAnEarlierPoseIsRejected)
{
    // The arms this far below the horizontal; -1: the stance's own.
    struct Held {
        int step;
        int stance;
        double armsDownDeg = -1;
    };
    struct Case {
        const char* name;
        std::vector<Held> run;  // every pose but the last is taken
        int sameStance;  // of the last pose, -1: taken
        std::set<int> joints;
        bool retakePasses;  // the last pose then held in its own stance is taken
    };
    const std::set<int> arms{8, 9, 10, 12, 13, 14};
    const std::set<int> legs{1, 2, 4, 5};
    const Case cases[] = {
        {"each pose in its stance", {{1, 1}, {0, 0}, {2, 2}}, -1, {}, true},
        {"T held in the A stance", {{1, 1}, {0, 1}}, 1, arms, true},
        {"A held in the T stance", {{0, 0}, {1, 0}}, 0, arms, true},
        {"S held in the A stance", {{1, 1}, {2, 1}}, 1, legs, true},
        {"A with the arms 50 deg down after T", {{0, 0}, {1, 1, 50}}, -1, {}, true},
        {"A with the arms 30 deg down after T", {{0, 0}, {1, 1, 30}}, -1, {}, true},
        // typed each too late: A taken in the T stance, T in the A stance, S in the T stance;
        // S then shares A's stance; held in its own it is taken (the A and T held the other
        // way round are not caught)
        {"A and T swapped, S in the T stance", {{1, 0}, {0, 1}, {2, 0}}, 1, legs, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int a = makeFullBody();
        Progress prog;
        KVRegisterCalibrationProgressHandle(&Progress::on, &prog);
        Rig rig(13);
        KVResetCalibrationSteps(a);
        auto hold = [&](const Held& h) {
            {
                std::lock_guard<std::mutex> lk(prog.m);
                prog.values.clear();
            }
            KVCalibrateAvatar(a, h.step);
            std::map<int, Qd> pose = Rig::posePose(h.stance);
            if (h.armsDownDeg >= 0)
                for (int b : arms)
                    pose[b] = aa(0, 0, 1, kvposes::armSide(b) > 0 ? -h.armsDownDeg : h.armsDownDeg);
            for (int i = 0; i < 60; ++i) {
                const auto buf = rig.instant(pose);
                KVPushDataForAvatar(a, buf.data(), static_cast<int>(buf.size()));
            }
            std::lock_guard<std::mutex> lk(prog.m);
            return prog.values.empty() ? 0.0f : prog.values.back();
        };
        for (size_t i = 0; i + 1 < c.run.size(); ++i)
            ASSERT_FLOAT_EQ(hold(c.run[i]), 1.0f) << i;
        KVCalibrationData before;
        KVGetCalibrationData(a, &before);
        const float last = hold(c.run.back());
        EXPECT_EQ(KVGetCalibrationSameStance(a), c.sameStance);
        int joints[KV_BONE_COUNT];
        const int n = KVGetCalibrationMovedJoints(a, joints, KV_BONE_COUNT);
        EXPECT_EQ(std::set<int>(joints, joints + std::max(0, n)), c.joints);
        if (c.sameStance < 0) {
            EXPECT_FLOAT_EQ(last, 1.0f);
        } else {
            EXPECT_FLOAT_EQ(last, -1.0f);
            // nothing of the pose was used
            KVCalibrationData after;
            KVGetCalibrationData(a, &after);
            EXPECT_EQ(std::memcmp(before.boneDir, after.boneDir, sizeof before.boneDir), 0);
            EXPECT_FLOAT_EQ(hold({c.run.back().step, c.run.back().step}), c.retakePasses ? 1.0f : -1.0f);
            EXPECT_EQ(KVGetCalibrationSameStance(a) < 0, c.retakePasses);
        }
        KVRegisterCalibrationProgressHandle(nullptr, nullptr);
        KVRemoveAvatar(a);
    }
}

// People hold the poses differently: A with the arms anywhere from 30 to 80 degrees below the
// horizontal, T up to 15 degrees above or below it, S with the thighs 20 to 45 degrees
// forward. Each such run is taken in the capture program's order (A, T, S) and in the card
// import's (A, S, T), at several headings, and finds the performer's heading.
TEST_F(KvCalib, EveryWayPeopleHoldThePosesIsTaken)
{
    struct Case {
        const char* name;
        double heading;
        unsigned seed;
        double aArms, tArms, sThighs;  // A's arms are S's too
    };
    const Case cases[] = {
        {"as the table has them", 37, 1, 80, 0, 45},
        {"a shallow A, 40 deg", -120, 2, 40, 0, 45},
        {"a shallow A, 35 deg", 160, 3, 35, 0, 45},
        {"the shallowest A and a drooping T: 15 deg apart", 0, 4, 30, 15, 45},
        {"A at 45, T drooping 10", 75, 5, 45, 10, 45},
        {"A at 50, T drooping 10, S at 30", -30, 6, 50, 10, 30},
        {"S with the thighs 20 deg forward", 200, 7, 80, 0, 20},
        {"T 15 deg above, a deep A", 90, 8, 80, -15, 45},
        {"T 15 deg above, the shallowest A and S", -75, 9, 30, -15, 20},
        {"T 15 deg below, the shallowest A and S", 300, 10, 30, 15, 20},
    };
    const std::vector<int> orders[] = {{1, 0, 2}, {1, 2, 0}};
    for (const Case& c : cases) {
        for (const std::vector<int>& order : orders) {
            SCOPED_TRACE(std::string(c.name) + (order[1] == 0 ? ", A T S" : ", A S T"));
            PerformerRun run(c.heading, c.seed);
            for (int step : order) {
                const performer::Phase h = step == 0 ? held(0, c.tArms)
                    : step == 1                      ? held(1, c.aArms)
                                                     : held(2, c.aArms, c.sThighs);
                EXPECT_FLOAT_EQ(run.window(step, h), 1.0f) << "step " << step;
                EXPECT_EQ(KVGetCalibrationSameStance(run.avatar()), -1) << "step " << step;
            }
            KVCalibrationData cal;
            KVGetCalibrationData(run.avatar(), &cal);
            const double heading = std::atan2(cal.faceDirection[0], cal.faceDirection[2]) * 180 / M_PI;
            EXPECT_NEAR(std::remainder(heading - c.heading, 360.0), 0.0, 1.0);
        }
    }
}

// A performer who stayed in an earlier stance (a pose typed a picture late, one forgotten,
// none typed at all) is refused with that pose named and the sensors that stayed; Retry
// takes the pose again against the same earlier poses, and once the performer holds it, it
// passes, with the run then ending taken.
TEST_F(KvCalib, APerformerWhoKeptAnEarlierStanceIsRefusedUntilTheyTakeThePose)
{
    struct Window {
        int step;
        performer::Phase held;
        int refusedFor = -1;  // the earlier pose named; -1: taken
        std::set<int> joints = {};
    };
    struct Case {
        const char* name;
        double heading;
        unsigned seed;
        std::vector<Window> windows;  // a refused window is followed by its Retry
    };
    const std::set<int> armsAndLegs{1, 2, 4, 5, 8, 9, 10, 12, 13, 14};
    const Case cases[] = {
        {"pose T forgotten", 37, 21, {{1, held(1)}, {0, held(1), 1, kArms}, {0, held(0)}, {2, held(2)}}},
        {"a shallow A, pose T forgotten", -60, 22,
            {{1, held(1, 35)}, {0, held(1, 35), 1, kArms}, {0, held(0)}, {2, held(2, 35)}}},
        {"a drooping T after a shallow A, pose S forgotten", 140, 23,
            {{1, held(1, 45)}, {0, held(0, 10)}, {2, held(0, 10), 0, armsAndLegs}, {2, held(2, 45, 25)}}},
        {"no pose typed: the performer stands", 0, 24,
            {{1, kStanding}, {0, kStanding, 1, kArms}, {0, held(0)}, {2, held(0), 0, armsAndLegs}, {2, held(2)}}},
        {"each typed a picture late, from standing", 250, 25,
            {{1, kStanding}, {0, held(1), 1, kArms}, {0, held(0)}, {2, held(0), 0, armsAndLegs}, {2, held(2)}}},
        {"each typed a picture late, from T", -150, 26,
            {{1, held(0)}, {0, held(1)}, {2, held(0), 1, kLegs}, {2, held(2)}}},
        {"the card's order, T held in the S stance", 80, 27,
            {{1, held(1)}, {2, held(2)}, {0, held(2), 2, armsAndLegs}, {0, held(0)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PerformerRun run(c.heading, c.seed);
        for (size_t i = 0; i < c.windows.size(); ++i) {
            const Window& w = c.windows[i];
            const float last = run.window(w.step, w.held);
            EXPECT_FLOAT_EQ(last, w.refusedFor < 0 ? 1.0f : -1.0f) << "window " << i;
            EXPECT_EQ(KVGetCalibrationSameStance(run.avatar()), w.refusedFor) << "window " << i;
            int joints[KV_BONE_COUNT];
            const int n = KVGetCalibrationMovedJoints(run.avatar(), joints, KV_BONE_COUNT);
            EXPECT_EQ(std::set<int>(joints, joints + std::max(0, n)), w.joints) << "window " << i;
        }
    }
}
