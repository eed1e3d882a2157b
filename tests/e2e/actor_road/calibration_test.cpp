// Calibration on the live road: a simulated Kova hub streams a scripted performer (with
// mounting errors and a heading) through the device and its facade; the user calibrates
// the actor with the T, A and S poses while the hub holds each one, and the actor's BVH
// frames then follow the performer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <set>
#include <thread>

#include "common/bonenames/bonenames.h"
#include "tests/support/devices/tickgate.h"
#include "tests/support/bvhpose/bvhpose.h"
#include "tests/zucore/equipmentext/facade_fixture.h"
#include "tools/performer/performer.h"

using namespace facadetest;

namespace actor_road_calibration {

struct ProgressLog : ActorSolver::ICalibrationDelegate {
    std::mutex m;
    std::vector<double> values;
    std::set<std::thread::id> threads;
    void progress(Actor*, double p) override {
        std::lock_guard<std::mutex> lk(m);
        values.push_back(p);
        threads.insert(std::this_thread::get_id());
    }
    bool complete() {
        std::lock_guard<std::mutex> lk(m);
        return !values.empty() && values.back() >= 1.0;
    }
    void clear() {
        std::lock_guard<std::mutex> lk(m);
        values.clear();
    }
};

// The values of every BVH frame of avatar 0.
struct ValueSink {
    OutputPipe::Handle handle = nullptr;
    std::mutex m;
    std::vector<std::vector<float>> frames;
    ValueSink() {
        OutputPipe& pipe = OutputPipe::instance();
        handle = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(handle, [this](const _tagBVH_PIPE_DATA_FRAME* f, int) {
            OutputFrameHeader h;
            if (!readOutputFrameHeader(f, 64 + 4 * 4096, h) || h.avatarIndex != 0) return;
            const float* v = frameValues(f);
            std::lock_guard<std::mutex> lk(m);
            frames.emplace_back(v, v + h.count);
        });
        pipe.setSubscriberEnabled(handle, true);
    }
    ~ValueSink() { OutputPipe::instance().destroySubscriber(handle); }
    std::vector<std::vector<float>> all() {
        std::lock_guard<std::mutex> lk(m);
        return frames;
    }
};

using namespace bvhpose;

TEST_F(FacadeTest, PosesHeldByTheHubCalibrateTheActorAndFramesFollowThePerformer) {
    // The device sends 120 samples per second, two in each of its 60 frames.
    performer::Config pc;
    pc.hz = 120;
    pc.seed = 5;
    auto perf = std::make_shared<performer::Performer>(pc);
    perf->add({performer::Phase::Hold, 0.5, 0, 0});
    perf->add({performer::Phase::Hold, 1.0, 0, 0});
    perf->add({performer::Phase::Hold, 1.0, 1, 0});
    perf->add({performer::Phase::Hold, 1.0, 2, 0});
    perf->add({performer::Phase::ArmRaise, 2.0, 0, 0});
    perf->add({performer::Phase::Turn, 1.5, 0, 90});
    auto tickOf = [&](double seconds) { return static_cast<uint64_t>(std::lround(seconds * 60)); };
    // Calibration starts a tenth of a second into each hold.
    const uint64_t poseTick[3] = {tickOf(perf->startOf(1) + 0.1), tickOf(perf->startOf(2) + 0.1),
                                  tickOf(perf->startOf(3) + 0.1)};
    // Half a second past the script's end the hub waits once more: by then every frame of
    // the script has reached the actor.
    const uint64_t afterEnd = tickOf(perf->startOf(6) + 0.5);
    // Early in the first hold the hub waits for the actor, so only a few ticks precede it
    // however slowly the start answer is handled.
    const uint64_t actorTick = 12;
    devicekit::TickGate gate({actorTick, poseTick[0], poseTick[1], poseTick[2], afterEnd});

    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", kovaBody());
    cfg.performer = perf;
    cfg.onMotionTick = [&gate](uint64_t t) { gate.onTick(t); };
    ValueSink sink;
    ProgressLog progress;
    ActorSolver& solver = ActorSolver::instance();
    solver.addCalibrationDelegate(&progress);
    {
        FakeLinkEquipment d(cfg);
        // A failed check must not leave the hub's thread held while the device shuts down.
        struct Release {
            devicekit::TickGate& gate;
            ~Release() { gate.releaseAll(); }
        } release{gate};
        UiLog ui;
        zucore::EquipmentExt ext;
        ASSERT_TRUE(attach(d, ext, &ui));
        ASSERT_TRUE(d.kova()->startCapture(0));
        ASSERT_TRUE(ui.waitFor(1)) << ui.dump();
        ASSERT_EQ(ActorsManager::instance().actorCount(), 1);
        Actor* actor = ActorsManager::instance().actorAt(0);
        ASSERT_TRUE(devicekit::processUntil([&] { return gate.heldAt(actorTick); }));
        gate.release(actorTick);
        std::unique_ptr<ActorSkeletonInfo> skeleton(solver.createSkeletonInfo(actor));
        ASSERT_TRUE(skeleton && skeleton->root);

        for (int pose = 0; pose < 3; ++pose) {
            ASSERT_TRUE(devicekit::processUntil([&] { return gate.heldAt(poseTick[pose]); })) << pose;
            progress.clear();
            if (pose == 0) solver.resetCalibrationSteps(actor);
            solver.calibrateAvatar(pose, actor);
            gate.release(poseTick[pose]);
            // Generous: it only turns a hang into a failure.
            EXPECT_TRUE(devicekit::processUntil([&] { return progress.complete(); }, 8000)) << "pose " << pose;
            std::lock_guard<std::mutex> lk(progress.m);
            EXPECT_EQ(progress.threads.count(std::this_thread::get_id()), 0u) << "progress on a library thread";
        }
        ASSERT_TRUE(devicekit::processUntil([&] { return gate.heldAt(afterEnd); }));
        gate.releaseAll();
        ASSERT_TRUE(d.kova()->stopCapture());
        ASSERT_TRUE(ui.waitFor(3)) << ui.dump();
        EXPECT_EQ(ActorsManager::instance().actorCount(), 0);

        std::vector<JointChannels> joints;
        flatten(skeleton->root.get(), -1, joints);
        ASSERT_EQ(joints.size(), 59u);
        const auto frames = sink.all();
        // The frames of the ticks before the start answer reached the facade never reached
        // the actor: align the recorded frames with the script's samples by the frame of the
        // arm raise that fits best, then hold every sensed joint to 2 degrees.
        const int firstMotion = static_cast<int>(std::lround(perf->startOf(4) * pc.hz)) + 4;
        const int lastSample = static_cast<int>(std::lround(perf->startOf(6) * pc.hz)) - 1;
        const int* order = bonenames::bvhJointOrder();
        std::vector<size_t> sensedJoint;
        for (const auto& worn : perf->sensors())
            sensedJoint.push_back(static_cast<size_t>(std::find(order, order + 59, worn.bone) - order));
        std::vector<std::vector<Q>> truth;  // per sample from firstMotion, per worn sensor
        for (int s = firstMotion; s <= lastSample; ++s) {
            const performer::Truth t = perf->truth(s);
            truth.emplace_back();
            for (const auto& worn : perf->sensors()) {
                const performer::Quat& q = t.global[worn.bone];
                truth.back().push_back(Q{q.w, q.x, q.y, q.z});
            }
        }
        std::vector<std::vector<Q>> solved;
        for (const auto& f : frames) solved.push_back(globals(joints, f));
        auto errorsAt = [&](int offset, std::vector<double>* all) {
            double worst = 0;
            for (int s = firstMotion; s <= lastSample; ++s) {
                const int f = s - offset;
                if (f < 0 || f >= static_cast<int>(solved.size())) return 1e9;
                const auto& g = solved[static_cast<size_t>(f)];
                const auto& t = truth[static_cast<size_t>(s - firstMotion)];
                for (size_t k = 0; k < t.size(); ++k) {
                    const double e = angleDeg(g[sensedJoint[k]], t[k]);
                    worst = std::max(worst, e);
                    if (all) all->push_back(e);
                }
            }
            return worst;
        };
        int best = 0;
        double bestWorst = 1e9;
        for (int offset = 0; offset <= 2 * static_cast<int>(actorTick) + 2; ++offset) {
            const double w = errorsAt(offset, nullptr);
            if (w < bestWorst) bestWorst = w, best = offset;
        }
        std::vector<double> errors;
        errorsAt(best, &errors);
        ASSERT_FALSE(errors.empty()) << "frames: " << frames.size();
        std::sort(errors.begin(), errors.end());
        EXPECT_LT(errors.back(), 2.0) << "offset " << best;
        EXPECT_LT(errors[errors.size() / 2], 0.5);
        ext.detach();
        d.shutdown();
    }
    solver.removeCalibrationDelegate(&progress);
}

}  // namespace actor_road_calibration
