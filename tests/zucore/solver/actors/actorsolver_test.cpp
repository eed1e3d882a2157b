// The actor solver over the solver library: settings record, combination modes, coverage,
// ranges, stiffness, records, props, the skeleton record, and calibration from pose frames.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "common/bvhtext/bvhtext.h"
#include "external/kvlib/include/kvlib_poses.h"
#include "tests/external/kvlib/kv_test_util.h"
#include "tests/zucore/solver/actors/actors_fixture.h"
#include "zucore/solver/coresolver.h"

using namespace actorstest;

namespace actorsolver_test {

// Exercises ActorSolver with one actor at a time and checks the values read back as well as the
// calls that reach the solver library. The settings tests call a setter, then compare the actor's
// own record, the library's value, the library's call trace and the events collected by this
// listener. The calibration test pushes packed sensor frames and watches the progress reported
// from another thread. The last two tests leave out the fixture and call the solver's progress
// entry point themselves, to fix when a delegate may go away. Listeners and delegates are locals
// registered with a singleton, so they have to be removed before they go out of scope.
struct Listener : ActorSolver::ISolvingFactorsListener {
    std::vector<std::string> events;
    std::vector<int> modes;
    KalmanParams lastKalman;
    void kalmanParamsChanged(const KalmanParams* p, Actor*) override {
        events.push_back("kalman");
        lastKalman = *p;
    }
    void smoothFilterEnabled(bool on, Actor*) override { events.push_back(on ? "smooth:on" : "smooth:off"); }
    void boneDimensionsChanged(Actor*) override { events.push_back("dims"); }
    void combinationModeChanged(int mode, Actor*) override {
        events.push_back("mode");
        modes.push_back(mode);
    }
    void contactOptionChanged(int option, bool on, Actor*) override {
        events.push_back("contact:" + std::to_string(option) + (on ? ":on" : ":off"));
    }
};

// Global because Qt's message handler is a plain function pointer and cannot carry state of its
// own.
std::vector<std::string> g_debugLines;
void captureDebug(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Other message types are swallowed while this handler is installed.
    if (type == QtDebugMsg) g_debugLines.push_back(text.toStdString());
}

TEST_F(ActorsTest, UntouchedActorSettings) {
    ActorSolver& s = ActorSolver::instance();
    PlainActor* a = add();
    EXPECT_EQ(s.sensorCombinationMode(a), 5);
    EXPECT_FALSE(s.isCalibrated(a));
    EXPECT_EQ(s.magneticImmune(a), 0);
    EXPECT_FALSE(s.isClimbContactEnabled(a));
    // Filled with ones, so the zeros below prove that modelRotation writes all three entries.
    double r[3] = {1, 1, 1};
    s.modelRotation(r, a);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[1], 0);
    EXPECT_EQ(r[2], 0);
    s.setCalibrated(a);
    EXPECT_TRUE(s.isCalibrated(a));
}

TEST_F(ActorsTest, CombinationModesToAndFromTheLibrary) {
    ActorSolver& s = ActorSolver::instance();
    PlainActor* a = add();
    Listener l;
    s.addSolvingFactorsListener(&l);
    // The actor's numbering and the library's differ here: 4 is stored by the actor but sent as 0,
    // and 0 is turned back into 4 when read. Mode 2 is the same on both sides.
    s.setSensorCombinationMode(4, a);
    EXPECT_EQ(KVGetSensorCombinationMode(a->avatarIndex()), 0);
    EXPECT_EQ(s.getSensorCombinationMode(a), 4);  // the library's 0 reads as right arm
    s.setSensorCombinationMode(2, a);
    EXPECT_EQ(KVGetSensorCombinationMode(a->avatarIndex()), 2);

    KVTestEnableTrace(1);
    // Takes away what has been traced so far, so the next take holds just the calls made after
    // this line.
    solvertest::takeTrace();
    // Mode 5 is kept in the actor's record and never sent, so the library stays at its earlier
    // mode.
    s.setSensorCombinationMode(5, a);
    EXPECT_EQ(solvertest::countOf(solvertest::takeTrace(), "KVSetSensorCombinationMode"), 0u);
    EXPECT_EQ(s.sensorCombinationMode(a), 5);

    g_debugLines.clear();
    // Installed around the failing call alone, so g_debugLines holds nothing but its output. The
    // old handler is put back before the assertions, since a failing ASSERT would leave the
    // function with this one still active.
    QtMessageHandler old = qInstallMessageHandler(captureDebug);
    KVTestFailNext(KV_TEST_FAIL_COMBINATION_MODE);
    s.setSensorCombinationMode(3, a);
    qInstallMessageHandler(old);
    ASSERT_EQ(g_debugLines.size(), 1u);
    EXPECT_FALSE(g_debugLines[0].empty());
    // The library refused the mode, yet the actor's record keeps it; the refusal shows up as a
    // debug line.
    EXPECT_EQ(s.sensorCombinationMode(a), 3);
    // Listeners hear of each set, including 5, which was not sent, and 3, which was refused.
    EXPECT_EQ(l.modes, (std::vector<int>{4, 2, 5, 3}));
    s.removeSolvingFactorsListener(&l);
    s.removeSolvingFactorsListener(&l);  // absent: nothing happens
}

TEST_F(ActorsTest, CoverageOfModesAndParts) {
    ActorSolver& s = ActorSolver::instance();
    // hasSensorsForMode takes the mode as an argument, while hasSensorsForPart goes by the mode
    // stored in the actor. That is why joint 13 alone covers part 0 under mode 2 but not under
    // modes 3 and 5.
    struct Case {
        std::vector<int> joints;
        int mode;       // actor's stored mode for the part query
        bool mode1;     // hasSensorsForMode(1)
        bool part0;     // hasSensorsForPart(0)
    } cases[] = {
        {{9, 18, 0}, 1, true, true},
        {{13, 18}, 1, false, false},
        {{13}, 2, false, true},
        {{13}, 3, false, false},
        {{1, 2, 4, 5, 0, 18}, 2, false, false},
        {{13}, 5, false, false},
    };
    for (const Case& c : cases) {
        PlainActor* a = add();
        // Joint number plus one gives each joint its own sensor id above zero: joint 0 gets 1,
        // joint 18 gets 19.
        for (int j : c.joints) s.bindSensor(j, static_cast<uint8_t>(j + 1), a);
        s.setSensorCombinationMode(c.mode, a);
        EXPECT_EQ(s.hasSensorsForMode(1, a), c.mode1) << c.joints.size();
        EXPECT_EQ(s.hasSensorsForPart(0, a), c.part0) << c.joints.size() << " mode " << c.mode;
        // Removed at the end of each pass, so the next case starts with an actor that has no
        // sensors bound.
        ActorsManager::instance().removeActor(a, false);
    }
}

TEST_F(ActorsTest, RangesStiffnessAndRecords) {
    ActorSolver& s = ActorSolver::instance();
    PlainActor* a = add();
    s.bindSensor(0, 1, a);
    s.setSensorAcceleratorType(0, 16, a);
    EXPECT_EQ(s.getSensorAcceleratorType(0, a), 16);
    KVTestEnableTrace(1);
    solvertest::takeTrace();
    // The type is checked before anything is stored or sent, so the 16 set above survives this
    // call.
    s.setSensorAcceleratorType(0, 12, a);
    s.enableMagneticImmune(3, a);
    s.calibrateAvatar(4, a);
    EXPECT_EQ(solvertest::takeTrace().size(), 0u);  // values outside the known sets: no call
    EXPECT_EQ(s.getSensorAcceleratorType(0, a), 16);

    float j = 0, st = 0, c = 0;
    // The qualified name calls the base class version, which leaves the actor's own value unset.
    // stiffnessPercent then falls back to the library's 0.25.
    s.ActorSolverBase::setStepConstraint(0.25, a);
    s.stiffnessPercent(&j, &st, &c, a);
    EXPECT_FLOAT_EQ(c, 0.25f);
    // This goes through ActorSolver and stores 0.75 with the actor, so the base call that follows
    // changes the library's value without showing in the result.
    s.setStepConstraint(0.75, a);
    s.ActorSolverBase::setStepConstraint(0.5, a);  // the library's own changes
    s.stiffnessPercent(&j, &st, &c, a);
    EXPECT_FLOAT_EQ(c, 0.75f);  // the actor's value wins once set above 0

    // Kalman: the defaults survive the 120-byte record.
    Listener l;
    s.addSolvingFactorsListener(&l);
    KalmanParams k;
    // Three entries are moved off their defaults, so the round trip cannot pass by simply
    // returning a default record.
    k.values2[12] = 0.7;
    k.int2 = 3;
    k.switches[3] = true;
    s.setKalmanParams(&k, a);
    KalmanParams back = s.getKalmanParams(a);
    // The tolerance grows with the size of the entry; the added 1e-9 keeps it above zero for an
    // entry that is 0.
    for (int i = 0; i < 11; ++i) EXPECT_NEAR(back.values1[i], k.values1[i], 1e-6 * std::fabs(k.values1[i]) + 1e-9);
    for (int i = 0; i < 13; ++i) EXPECT_NEAR(back.values2[i], k.values2[i], 1e-6);
    EXPECT_EQ(back.int1, 96);
    EXPECT_EQ(back.int2, 3);
    EXPECT_EQ(std::vector<bool>(back.switches, back.switches + 4), (std::vector<bool>{true, true, true, true}));
    s.setContactOption(1, false, a);
    EXPECT_FALSE(s.contactOption(1, a));
    EXPECT_TRUE(s.contactOption(0, a));
    // An option number outside the known ones reads as off.
    EXPECT_FALSE(s.contactOption(7, a));
    // The first "kalman" comes from setKalmanParams, the second from setContactOption, which
    // announces the changed parameters before its own contact event.
    EXPECT_EQ(l.events, (std::vector<std::string>{"kalman", "kalman", "contact:1:off"}));

    // Smoothing goes through the library's order and back.
    SmoothFactors f;
    // Six different values, so two fields swapped on the way in or out would be noticed.
    f.hipDisp = 11;
    f.feetDisp = 12;
    f.globalDisp = 13;
    f.hipRot = 14;
    f.feetRot = 15;
    f.globalRot = 16;
    s.setSmoothFactor(f, a);
    SmoothFactors g = s.getSmoothFactor(a);
    EXPECT_EQ(std::vector<int>({g.hipDisp, g.feetDisp, g.globalDisp, g.hipRot, g.feetRot, g.globalRot}),
              std::vector<int>({11, 12, 13, 14, 15, 16}));
    s.enableSmoothFilter(true, a);
    EXPECT_TRUE(s.isSmoothFilterEnabled(a));

    // Bone dimensions and model rotation.
    BoneDimensions d = s.boneDimensions(a);
    // Starts from the current dimensions and shifts one of them, so the record written back is
    // otherwise unchanged.
    d.values[8] += 0.05f;
    s.setBoneDimensions(d, a);
    EXPECT_FLOAT_EQ(s.boneDimensions(a).values[8], d.values[8]);
    s.setModelRotation(30, 5, -5, a);
    double r[3];
    s.modelRotation(r, a);
    EXPECT_EQ(r[0], 30);
    EXPECT_EQ(r[2], -5);
    s.removeSolvingFactorsListener(&l);
}

TEST_F(ActorsTest, PropsAndSensorReset) {
    ActorSolver& s = ActorSolver::instance();
    PlainActor* a = add();
    s.removeProp(161, a);  // absent: the list stays as it is
    EXPECT_TRUE(a->propIds().empty());
    // A sensor can be assigned to a prop before that prop is in the actor's list.
    EXPECT_TRUE(s.setPropSensor(160, 0xA1, a));
    s.addProp(160, a);
    s.addProp(162, a);
    EXPECT_TRUE(s.hasProp(160, a));
    EXPECT_EQ(a->propIds(), (std::vector<int>{160, 162}));
    s.removeProp(160, a);
    EXPECT_EQ(a->propIds(), (std::vector<int>{162}));
    // Makes sure there is a prop sensor to clear, whatever the removal of prop 160 did with its
    // own.
    s.setPropSensor(162, 0xA2, a);
    s.resetSensorBinding(a);
    EXPECT_TRUE(a->propSensors().empty());
    EXPECT_EQ(ActorSolver::propParentBones().size(), 37u);
}

// Returns the number of nodes in the subtree, n included. An end site is not a node of its own: it
// adds to endSites and puts the name of its bone in ends. Both are added to and never reset, so
// the caller starts them at zero and empty.
int countNodes(const SkeletonNode* n, int* endSites, std::vector<std::string>* ends) {
    int c = 1;
    if (!n->endSiteOffset.empty()) {
        ++*endSites;
        ends->push_back(n->name);
    }
    for (const auto& ch : n->children) c += countNodes(ch.get(), endSites, ends);
    return c;
}

// The child counts are asserted before the loop because it indexes both lists with the same i.
// ASSERT leaves just the current call, so after a mismatch the callers above still compare the
// remaining branches.
void sameTree(const SkeletonNode* n, const bvhtext::BvhJoint* j) {
    ASSERT_EQ(n->name, j->name);
    ASSERT_EQ(n->children.size(), j->children.size());
    EXPECT_EQ(n->channels, std::vector<int>(j->channels.begin(), j->channels.end()));
    for (size_t i = 0; i < n->children.size(); ++i) sameTree(n->children[i].get(), j->children[i]);
}

TEST_F(ActorsTest, SkeletonRecordFromTheHeaderText) {
    ActorSolver& s = ActorSolver::instance();
    PlainActor* a = add();
    std::string header = s.bvhHeader(a);
    ASSERT_FALSE(header.empty());
    // createSkeletonInfo returns a raw pointer that the caller owns.
    std::unique_ptr<ActorSkeletonInfo> info(s.createSkeletonInfo(a));
    ASSERT_TRUE(info && info->root);
    EXPECT_EQ(info->root->name, "Hips");
    EXPECT_EQ(info->name, "Char00");
    EXPECT_EQ(info->actorId, a->actorId());
    int endSites = 0;
    std::vector<std::string> ends;
    EXPECT_EQ(countNodes(info->root.get(), &endSites, &ends), 59);
    EXPECT_EQ(endSites, 13);  // head, both feet, ten finger tips
    EXPECT_NE(std::find(ends.begin(), ends.end(), "Head"), ends.end());
    ASSERT_EQ(info->root->channels.size(), 6u);
    EXPECT_EQ(std::vector<int>(info->root->channels.begin(), info->root->channels.begin() + 3),
              (std::vector<int>{0, 1, 2}));
    // Rotation order YXZ (code 1, set by the services) -> Y, X, Z.
    EXPECT_EQ(std::vector<int>(info->root->channels.begin() + 3, info->root->channels.end()),
              (std::vector<int>{4, 3, 5}));
    // The same header text is parsed a second time here, and the two trees must agree in names,
    // child order and channels.
    bvhtext::BvhStreamParser p;
    p.feed(header.data(), header.size());
    sameTree(info->root.get(), p.rootJoint());
}

// ---- calibration from pose frames ---------------------------------------------------

struct Calibration : ActorSolver::ICalibrationDelegate {
    // Guards values, which the library's thread appends to while the test reads and clears them.
    std::mutex m;
    std::vector<double> values;
    bool onCaller = false;
    // Taken when the object is built, so it must be constructed on the thread that pushes the
    // data.
    std::thread::id caller = std::this_thread::get_id();
    void progress(Actor*, double p) override {
        std::lock_guard<std::mutex> lk(m);
        values.push_back(p);
        if (std::this_thread::get_id() == caller) onCaller = true;
    }
    double last() {
        std::lock_guard<std::mutex> lk(m);
        // No report yet counts as 0, which keeps the push loop going.
        return values.empty() ? 0 : values.back();
    }
};

// Builds one 37-byte frame for each sensor of the full body, all with the same seq, and joins them
// into one buffer. Both samples in a frame are identical, so the actor holds the pose without
// moving.
std::vector<uint8_t> poseFrames(int pose, uint8_t seq) {
    std::vector<uint8_t> buf;
    for (const kvt::Bind& b : kvt::fullBody()) {
        const kvposes::Quat q = kvposes::poseRotation(pose, b.bone);
        kvt::WireSample w[2];
        // The pose gives the rotation of the bone; sensorFor turns it into what the sensor on that
        // bone would report.
        w[0].q = w[1].q = kvt::sensorFor(b.bone, kvt::Qd{q.w, q.x, q.y, q.z});
        w[0].acc[2] = w[1].acc[2] = 1.0;
        uint8_t f[37];
        kvt::packFrame(f, seq, b.sensor, w);
        buf.insert(buf.end(), f, f + 37);
    }
    return buf;
}

TEST_F(ActorsTest, CalibrationProgressFromPoseFrames) {
    ActorSolver& s = ActorSolver::instance();
    PlainActor* a = add();
    for (const kvt::Bind& b : kvt::fullBody()) s.bindSensor(b.bone, b.sensor, a);
    s.setDataAcquisitionFrequency(120, a);
    Calibration cal;
    s.addCalibrationDelegate(&cal);
    s.resetCalibrationSteps(a);
    // Wraps from 255 to 0. Three poses of up to 200 batches can reach 600, so the numbers may
    // repeat during the run, and they carry on from one pose to the next.
    uint8_t seq = 0;
    for (int pose = 0; pose < 3; ++pose) {
        {
            std::lock_guard<std::mutex> lk(cal.m);
            // Without this, last() would still return 1.0 from the previous pose and the loop
            // below would end before pushing a frame. The lock is held in its own block because
            // last() takes the same mutex.
            cal.values.clear();
        }
        s.calibrateAvatar(pose, a);
        // Progress comes from another thread, so a few batches may be pushed after the deciding
        // one. The limit of 200 ends the loop if the pose never completes.
        for (int i = 0; i < 200 && cal.last() < 1.0; ++i) {
            std::vector<uint8_t> f = poseFrames(pose, seq++);
            s.pushDataForAvatar(f.data(), static_cast<int>(f.size()), a);
        }
        EXPECT_EQ(cal.last(), 1.0) << "pose " << pose;
    }
    EXPECT_FALSE(cal.onCaller);  // delivered on the library's thread
    s.setCalibrated(a);
    EXPECT_TRUE(s.isCalibrated(a));
    s.removeCalibrationDelegate(&cal);
}

// ---- calibration observers leaving while the library calls them ------------------------

struct HeldCalibration : ActorSolver::ICalibrationDelegate {
    std::mutex m;
    std::condition_variable cv;
    // Tells the test that the call has arrived and is being held.
    bool entered = false;
    // Lets the held call go on. Set beforehand, it makes progress run through without stopping.
    bool release = false;
    std::atomic<int> calls{0};
    // Optional work done within the call, after the lock is given up.
    std::function<void()> inside;
    void progress(Actor*, double) override {
        std::unique_lock<std::mutex> lk(m);
        entered = true;
        cv.notify_all();
        cv.wait(lk, [&] { return release; });
        // Given up before inside runs, so the hook is not called with the delegate's mutex held.
        lk.unlock();
        ++calls;
        if (inside) inside();
    }
};

TEST(CalibrationObservers, RemovalWaitsForACallInFlight) {
    ActorSolver& s = ActorSolver::instance();
    // Never added to the manager's list; onCalibrationProgress is handed the actor directly and
    // needs no look-up by position.
    Actor a(Actor::DeviceKind);
    HeldCalibration d;
    s.addCalibrationDelegate(&d);
    std::thread library([&] { s.onCalibrationProgress(&a, 0.5); });
    {
        std::unique_lock<std::mutex> lk(d.m);
        // The remover must not start before the call is inside the delegate, or it would have
        // nothing to wait for.
        ASSERT_TRUE(d.cv.wait_for(lk, std::chrono::seconds(30), [&] { return d.entered; }));
    }
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        s.removeCalibrationDelegate(&d);
        removed = true;
    });
    // Whatever the remover gets to do meanwhile, it cannot return while the call runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(removed.load());
    {
        std::lock_guard<std::mutex> lk(d.m);
        // Set under the mutex, so the change cannot slip in between the waiter's check of release
        // and its going to sleep, where the wake-up would be lost.
        d.release = true;
    }
    d.cv.notify_all();
    library.join();
    remover.join();
    EXPECT_TRUE(removed.load());
    // The delegate is gone by now, so this second report must not reach it and the count stays at
    // 1.
    s.onCalibrationProgress(&a, 0.6);
    EXPECT_EQ(d.calls.load(), 1);
}

TEST(CalibrationObservers, RemovalFromInsideItsOwnCallReturnsAtOnce) {
    ActorSolver& s = ActorSolver::instance();
    Actor a(Actor::DeviceKind);
    HeldCalibration d;
    // Nobody would release this call from outside, so it is let through from the start.
    d.release = true;
    // The removal runs on the thread that is delivering the call. If it waited for that call to
    // finish, it would wait for itself and the join below would never return.
    d.inside = [&] { s.removeCalibrationDelegate(&d); };
    s.addCalibrationDelegate(&d);
    std::thread library([&] { s.onCalibrationProgress(&a, 0.5); });
    library.join();
    // Shows that the removal took effect although it was made in the middle of a delivery.
    s.onCalibrationProgress(&a, 0.7);
    EXPECT_EQ(d.calls.load(), 1);
}

}  // namespace actorsolver_test
