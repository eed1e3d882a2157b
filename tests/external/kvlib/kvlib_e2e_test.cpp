// End to end: a scripted performer with mounting errors and a heading, packed into real
// device frames, calibrated with the T, A and S poses, then moving and walking.
#include <algorithm>
#include <sstream>

#include "kv_motion.h"
#include "tools/performer/performer.h"

using namespace kvt;

namespace {

struct ContactLog : RecordingFactory {
    std::vector<std::array<BVH_STICKCONTACT, 5>> history;
    void stickContact(const BVH_STICKCONTACT* c, unsigned n, int index) override {
        RecordingFactory::stickContact(c, n, index);
        std::lock_guard<std::mutex> lk(m);
        std::array<BVH_STICKCONTACT, 5> a{};
        for (unsigned i = 0; i < n && i < 5; ++i) a[i] = c[i];
        history.push_back(a);
    }
};

// Parent joint index of each joint of a hierarchy text.
std::vector<int> parentsOf(const std::string& text) {
    std::vector<int> parents, stack;
    std::istringstream in(text);
    std::string line;
    int pending = -1;
    while (std::getline(in, line)) {
        const size_t a = line.find_first_not_of('\t');
        if (a == std::string::npos) continue;
        const std::string t = line.substr(a);
        if (t.rfind("ROOT", 0) == 0 || t.rfind("JOINT", 0) == 0) {
            parents.push_back(stack.empty() ? -1 : stack.back());
            pending = static_cast<int>(parents.size()) - 1;
        } else if (t == "End Site") {
            pending = -2;
        } else if (t == "{") {
            stack.push_back(pending);
        } else if (t == "}") {
            stack.pop_back();
        }
    }
    return parents;
}

// Pushes the frames of instant n of every sensor of the performer, as the hub packs them.
void pushInstant(const performer::Performer& perf, int avatar, int n) {
    std::vector<uint8_t> buf;
    for (size_t s = 0; s < perf.sensors().size(); ++s) {
        performer::Sample smp[2];
        perf.samples(n, static_cast<int>(s), smp);
        WireSample ws[2];
        for (int k = 0; k < 2; ++k) {
            ws[k].q = Qd{smp[k].q.w, smp[k].q.x, smp[k].q.y, smp[k].q.z};
            for (int i = 0; i < 3; ++i) {
                ws[k].acc[i] = smp[k].acc[i];
                ws[k].gyro[i] = smp[k].gyro[i];
            }
        }
        uint8_t f[37];
        packFrame(f, static_cast<uint8_t>(n), perf.sensors()[s].id, ws);
        buf.insert(buf.end(), f, f + 37);
    }
    KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size()));
}

// A performer whose sensors sit as the mounting convention says, facing the earth's north.
performer::Config alignedPerformer() {
    performer::Config c;
    c.mountDeg = 0;
    c.headingDeg = 0;
    return c;
}

// An avatar wearing the performer's sensors, with its body's dimensions.
int wear(const performer::Performer& perf) {
    const int a = KVCreateAvatar();
    for (const auto& s : perf.sensors()) KVBindSensor(a, s.bone, s.id);
    KVSetBoneDimensions(a, perf.config().dims);
    return a;
}

// A new avatar wearing an aligned performer that plays `phases`, its BVH frames collected.
struct ScriptedActor {
    explicit ScriptedActor(std::initializer_list<performer::Phase> phases) : perf(alignedPerformer()) {
        for (const performer::Phase& p : phases) perf.add(p);
        actor = wear(perf);
        KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &bvh);
        KVEnableBvhDataBoardcast(1);
    }
    performer::Performer perf;
    int actor = -1;
    FrameSink bvh;
};

}  // namespace

TEST(KvEndToEnd, PerformerCalibratesAndMoves) {
    ContactLog factory;
    KVLibInit(nullptr);
    KVCreateMotreel(&factory);
    performer::Config cfg;
    cfg.seed = 11;
    performer::Performer perf(cfg);
    perf.standardScript();
    const int a = wear(perf);
    KVSetBvhDataFormat(0, 2);
    FrameSink bvh;
    KVRegisterBvhDataBoardcastHandle(&FrameSink::onFrame, &bvh);
    KVEnableBvhDataBoardcast(1);
    std::mutex pm;
    std::vector<std::pair<int, float>> progress;  // (instant, value)
    int currentInstant = 0;
    struct P {
        std::mutex* m;
        std::vector<std::pair<int, float>>* v;
        int* now;
    } pu{&pm, &progress, &currentInstant};
    KVRegisterCalibrationProgressHandle(
        [](void* u, int, float p) {
            auto* x = static_cast<P*>(u);
            std::lock_guard<std::mutex> lk(*x->m);
            x->v->push_back({*x->now, p});
        },
        &pu);
    // action states and centre of mass, tagged with the instant being pushed
    std::vector<std::pair<int, std::string>> actions, masses;
    struct T {
        std::mutex* m;
        std::vector<std::pair<int, std::string>>* v;
        int* now;
        static void on(void* u, int, const char* text, int len) {
            auto* x = static_cast<T*>(u);
            std::lock_guard<std::mutex> lk(*x->m);
            x->v->push_back({*x->now, std::string(text, static_cast<size_t>(len))});
        }
    } actionSink{&pm, &actions, &currentInstant}, massSink{&pm, &masses, &currentInstant};
    KVRegisterActionRecognitionStringDataBoardcastHandle(&T::on, &actionSink);
    KVRegisterBodyCenterMassCallback(&T::on, &massSink);
    KVEnableActionRecognition(1);
    KVEnableBodyCenterMassDataBoardcast(1);
    const int instants = perf.instants();
    const double hz = cfg.hz;
    auto instantOf = [&](int phase) { return static_cast<int>(std::lround(perf.startOf(phase) * hz / 2)); };
    for (int n = 0; n < instants; ++n) {
        if (n == instantOf(1)) KVResetCalibrationSteps(a);
        for (int pose = 0; pose < 3; ++pose)
            if (n == instantOf(1 + pose)) KVCalibrateAvatar(a, pose);
        {
            std::lock_guard<std::mutex> lk(pm);
            currentInstant = n;
        }
        pushInstant(perf, a, n);
    }
    KVRegisterActionRecognitionStringDataBoardcastHandle(nullptr, nullptr);
    KVRegisterBodyCenterMassCallback(nullptr, nullptr);
    // the squat crouches, the walk walks, and the performer ends standing
    auto statesIn = [&](int phase) {
        std::set<std::string> out;
        for (const auto& [n, text] : actions)
            if (n >= instantOf(phase) && n < instantOf(phase + 1)) out.insert(text);
        return out;
    };
    EXPECT_EQ(statesIn(5).count("AID0-action:crouching ||"), 1u);
    EXPECT_EQ(statesIn(7).count("AID0-action:walking ||"), 1u);
    ASSERT_FALSE(actions.empty());
    EXPECT_EQ(actions.back().second, "AID0-action:standing ||");
    // the centre of mass of the standing performer: about 55 % of the height, over the feet
    ASSERT_FALSE(masses.empty());
    float cx = 0, cy = 0, cz = 0;
    ASSERT_EQ(std::sscanf(masses.back().second.c_str(), "AID0-vect_Mass:%f %f %f ||", &cx, &cy, &cz), 3)
        << masses.back().second;
    EXPECT_GT(cy, 0.8f);
    EXPECT_LT(cy, 1.1f);
    // progress: steps of at least 2 %, 1.0 inside each pose
    for (int pose = 0; pose < 3; ++pose) {
        const int from = instantOf(1 + pose), to = instantOf(2 + pose);
        std::vector<float> vals;
        for (auto& pr : progress)
            if (pr.first >= from && pr.first < to) vals.push_back(pr.second);
        ASSERT_FALSE(vals.empty()) << pose;
        EXPECT_FLOAT_EQ(vals.back(), 1.0f) << pose;
        for (size_t i = 1; i < vals.size(); ++i) EXPECT_GE(vals[i] - vals[i - 1], 0.0199f);
    }
    // motion: every sensed joint within 2 degrees, median 0.5
    std::vector<int> parents;
    {
        std::lock_guard<std::mutex> lk(factory.m);
        parents = parentsOf(factory.hierarchies[a]);
    }
    ASSERT_EQ(parents.size(), 59u);
    const int* order = bonenames::bvhJointOrder();
    std::vector<double> errors;
    const int firstMotion = 2 * instantOf(4) + 4;
    const int walkFrom = 2 * instantOf(7), walkTo = 2 * instantOf(8) - 1;
    std::unique_lock<std::mutex> lk(bvh.m);
    ASSERT_EQ(static_cast<int>(bvh.frames.size()), 2 * instants);
    std::vector<std::array<double, 3>> roots;
    for (int f = 0; f < static_cast<int>(bvh.frames.size()); ++f) {
        const auto v = values(bvh.frames[f]);
        for (float x : v) ASSERT_TRUE(std::isfinite(x));
        roots.push_back({v[0] / 100.0, v[1] / 100.0, v[2] / 100.0});
        if (f < firstMotion) continue;
        std::vector<Qd> global(59);
        for (int j = 0; j < 59; ++j) {
            const int base = j == 0 ? 3 : 6 + 3 * (j - 1);
            Qd local = mul(mul(aa(1, 0, 0, v[base]), aa(0, 1, 0, v[base + 1])), aa(0, 0, 1, v[base + 2]));
            global[j] = parents[j] < 0 ? local : mul(global[parents[j]], local);
        }
        const performer::Truth t = perf.truth(f);
        for (const auto& s : perf.sensors()) {
            const int j = static_cast<int>(std::find(order, order + 59, s.bone) - order);
            const performer::Quat g = t.global[s.bone];
            errors.push_back(angleBetween(global[j], Qd{g.w, g.x, g.y, g.z}));
        }
    }
    std::sort(errors.begin(), errors.end());
    ASSERT_FALSE(errors.empty());
    EXPECT_LT(errors.back(), 2.0);
    EXPECT_LT(errors[errors.size() / 2], 0.5);
    std::unique_lock<std::mutex> lk2(factory.m);
    // the script itself: no ankle below its standing height during the walk
    for (int f = walkFrom; f <= walkTo; ++f) {
        const performer::Truth t = perf.truth(f);
        for (int s = 0; s < 2; ++s) ASSERT_GE(t.foot[s].y, cfg.dims[10] - 1e-6) << f;
    }
    // the root travels the scripted 10 m of the walk within 5 %
    const double dx = roots[walkTo][0] - roots[walkFrom][0], dz = roots[walkTo][2] - roots[walkFrom][2];
    EXPECT_NEAR(std::hypot(dx, dz), 10.0, 0.5);
    EXPECT_LT(std::hypot(cx - roots.back()[0], cz - roots.back()[2]), 0.15);
    // a foot in contact stays where it is
    ASSERT_EQ(factory.history.size(), bvh.frames.size());
    double worst = 0;
    for (int foot : {1, 2}) {
        int since = -1;
        for (int f = walkFrom; f <= walkTo; ++f) {
            const BVH_STICKCONTACT& c = factory.history[f][foot];
            if (!c.inContact) {
                since = -1;
                continue;
            }
            if (since < 0) since = f;
            const BVH_STICKCONTACT& c0 = factory.history[since][foot];
            worst = std::max(worst, double(std::hypot(c.x - c0.x, c.z - c0.z)));
        }
    }
    EXPECT_LT(worst, 0.02);
    lk2.unlock();
    lk.unlock();
    KVRegisterCalibrationProgressHandle(nullptr, nullptr);
    KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);
    KVRemoveAvatar(a);
    KVCloseMotreel(&factory);
    KVLibRelease();
}

// Live zero-out in the middle of a walk: the root moves to the origin and the standing
// that follows stays there (the feet's held positions move with it).
TEST(KvEndToEnd, ZeroOutDuringAWalkKeepsTheActorAtTheOrigin) {
    RecordingFactory factory;
    KVLibInit(nullptr);
    KVCreateMotreel(&factory);
    ScriptedActor s({{performer::Phase::Hold, 1.0, 0}, {performer::Phase::Walk, 3.0, 0, 4.0}, {performer::Phase::Stand, 2.0}});
    auto push = [&](int n) { pushInstant(s.perf, s.actor, n); };
    const int zeroAt = static_cast<int>(std::lround(3.0 * s.perf.config().hz / 2));  // 2 s into the walk
    for (int n = 0; n < zeroAt; ++n) push(n);
    const auto walked = values(s.bvh.frames.back());
    ASSERT_GT(std::hypot(walked[0], walked[2]), 100.0f);  // cm away from the origin
    KVZeroOutPosition(s.actor);
    for (int n = zeroAt; n < s.perf.instants(); ++n) push(n);
    const auto last = values(s.bvh.frames.back());
    // about 1 m of walk is left after the zero-out
    EXPECT_LT(std::hypot(last[0], last[2]), 200.0f);
    EXPECT_GT(last[1], 80.0f);
    KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);
    KVLibRelease();
}

// A jump: the free fall that the hips sensor feels ends every contact, the root flies on
// the push's velocity under gravity (keeping its horizontal velocity) and lands standing.
TEST(KvEndToEnd, AJumpFliesOnItsTakeoffVelocityAndLands) {
    ContactLog factory;
    KVLibInit(nullptr);
    KVCreateMotreel(&factory);
    ScriptedActor s({{performer::Phase::Stand, 1.0}, {performer::Phase::Jump, 2.0, 0, 0.2}, {performer::Phase::Stand, 1.0}});
    const performer::Performer& perf = s.perf;
    const performer::Config& cfg = perf.config();
    const int a = s.actor;
    FrameSink& bvh = s.bvh;
    for (int n = 0; n < perf.instants(); ++n) pushInstant(perf, a, n);
    KVRegisterBvhDataBoardcastHandle(nullptr, nullptr);

    std::unique_lock<std::mutex> lk(bvh.m), lk2(factory.m);
    ASSERT_EQ(bvh.frames.size(), static_cast<size_t>(2 * perf.instants()));
    ASSERT_EQ(factory.history.size(), bvh.frames.size());
    std::vector<std::array<double, 3>> root;
    for (const auto& fr : bvh.frames) {
        const auto v = values(fr);
        root.push_back({v[0] / 100.0, v[1] / 100.0, v[2] / 100.0});
    }
    int takeoff = -1, touchdown = -1;
    double apex = 0, truthApex = 0;
    for (int f = 0; f < static_cast<int>(root.size()); ++f) {
        const performer::Truth t = perf.truth(f);
        truthApex = std::max(truthApex, t.hips.y);
        apex = std::max(apex, root[f][1]);
        if (t.flight && takeoff < 0) takeoff = f;
        if (!t.flight && takeoff >= 0 && touchdown < 0) touchdown = f;
    }
    ASSERT_GT(takeoff, 0);
    ASSERT_GT(touchdown, takeoff + 20);  // about 0.4 s in the air
    // in the air (after the first step of free fall): no contact at all
    for (int f = takeoff + 2; f < touchdown; ++f)
        for (int c = 0; c < 5; ++c) ASSERT_EQ(factory.history[f][c].inContact, 0) << f << " " << c;
    // the flight reaches the scripted height and keeps its horizontal velocity
    EXPECT_NEAR(apex, truthApex, 0.03);
    const double vx = root[takeoff + 3][0] - root[takeoff + 2][0], vz = root[takeoff + 3][2] - root[takeoff + 2][2];
    for (int f = takeoff + 3; f < touchdown - 1; ++f) {
        ASSERT_NEAR(root[f + 1][0] - root[f][0], vx, 1e-4) << f;
        ASSERT_NEAR(root[f + 1][2] - root[f][2], vz, 1e-4) << f;
    }
    const performer::Truth before = perf.truth(takeoff - 1), after = perf.truth(takeoff + 1);
    EXPECT_NEAR(std::hypot(vx, vz) * cfg.hz, std::hypot(after.hips.x - before.hips.x, after.hips.z - before.hips.z) * cfg.hz / 2,
                0.1);
    // landed: standing height, both feet on the ground, near where the flight carried the
    // performer (the takeoff velocity is judged from the last steps on the ground)
    const auto& last = root.back();
    const performer::Truth end = perf.truth(static_cast<int>(root.size()) - 1);
    EXPECT_NEAR(last[1], end.hips.y, 0.01);
    EXPECT_NEAR(std::hypot(last[0] - root[0][0], last[2] - root[0][2]),
                std::hypot(end.hips.x - perf.truth(0).hips.x, end.hips.z - perf.truth(0).hips.z), 0.04);
    EXPECT_EQ(factory.history.back()[1].inContact, 1);
    EXPECT_EQ(factory.history.back()[2].inContact, 1);
    lk2.unlock();
    lk.unlock();
    KVRemoveAvatar(a);
    KVCloseMotreel(&factory);
    KVLibRelease();
}
