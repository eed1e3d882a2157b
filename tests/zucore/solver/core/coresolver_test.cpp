// Core solver: running modes, combination tables, spare-sensor assignment, built-in maps.
#include <gtest/gtest.h>

#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/coresolver.h"

using namespace zucore::solver;
using solvertest::countOf;
using solvertest::takeTrace;

namespace {

struct ModeRecorder : CoreSolver::IDelegate {
    std::vector<std::pair<int, int>> changing, changed;
    std::function<void()> onChanging;
    void runningModeChanging(int n, int o) override {
        changing.push_back({n, o});
        if (onChanging) onChanging();
    }
    void runningModeChanged(int n, int o) override { changed.push_back({n, o}); }
};

CoreSolver& solver() {
    CoreSolver& s = CoreSolver::instance();
    s.initialize();
    return s;
}

}  // namespace

TEST(CoreSolver, RunningModeSwitches) {
    CoreSolver& s = solver();
    s.setRunningMode(CoreSolver::ModeNone, false);  // as started, whatever a test before left
    ModeRecorder rec;
    s.addDelegate(&rec);
    KVTestEnableTrace(1);
    takeTrace();
    s.setRunningMode(CoreSolver::ModeLive, true);
    s.setRunningMode(CoreSolver::ModeLive, true);
    EXPECT_EQ(rec.changing.size(), 1u);
    EXPECT_EQ(rec.changed, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(countOf(takeTrace(), "KVSetRunningMode"), 1u);

    // a switch requested from inside runningModeChanging is dropped
    rec.onChanging = [&] { s.setRunningMode(CoreSolver::ModeLive, true); };
    s.setRunningMode(CoreSolver::ModeRaw, true);
    EXPECT_EQ(s.runningMode(), CoreSolver::ModeRaw);
    EXPECT_EQ(rec.changed.back(), std::make_pair(2, 1));
    EXPECT_EQ(rec.changing.size(), 2u);
    rec.onChanging = nullptr;
    takeTrace();

    // mode 0 notifies without a library call
    s.setRunningMode(CoreSolver::ModeNone, true);
    EXPECT_EQ(rec.changed.back(), std::make_pair(0, 2));
    EXPECT_EQ(countOf(takeTrace(), "KVSetRunningMode"), 0u);
    // without notify nobody hears of it
    s.setRunningMode(CoreSolver::ModeLive, false);
    EXPECT_EQ(rec.changed.size(), 3u);
    s.setRunningMode(CoreSolver::ModeNone, false);
    KVTestEnableTrace(0);
    s.removeDelegate(&rec);
}

TEST(CoreSolver, VersionPartsLowFirst) {
    KVTestSetLibVersion(0x0004000300020001ull);
    // the version is read once, by the first instance; read it as the base does
    struct Probe : CoreSolverBase {
        void onRawFileLoadingProgress(int, int) override {}
    } probe;
    const SolverLibVersion v = CoreSolverBase::libVersion();
    EXPECT_EQ(v.parts[0], 1);
    EXPECT_EQ(v.parts[1], 2);
    EXPECT_EQ(v.parts[2], 3);
    EXPECT_EQ(v.parts[3], 4);
}

TEST(CoreSolver, CombinationModeTable) {
    struct Case {
        std::vector<int> joints;
        int mode;
    };
    const Case cases[] = {
        {{9, 18, 0}, 1}, {{0, 1, 2, 4, 5, 18, 13}, 2}, {{0, 1, 2, 4, 5}, 3}, {{13}, 0}, {{9, 13}, 4}, {{}, 5},
        {{18, 0}, 5},    {{0, 1, 2, 4}, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(CoreSolver::combinationModeOf(c.joints), c.mode);
    EXPECT_TRUE(CoreSolver::isCombinationComplete({0, 1, 2, 4, 5, 18, 9}, CoreSolver::FullBody));
    EXPECT_FALSE(CoreSolver::isCombinationComplete({0, 1, 2, 4, 5, 18, 9}, 7));
    EXPECT_EQ(CoreSolver::requiredJoints(1), (std::vector<int>{8, 9, 12, 13, 18}));
    EXPECT_TRUE(CoreSolver::requiredJoints(9).empty());
    EXPECT_EQ(CoreSolver::fingerJoints().size(), 20u);
    EXPECT_TRUE(CoreSolver::hasFingerJoints({3, 77}));
    EXPECT_FALSE(CoreSolver::hasFingerJoints({3, 78}));
}

TEST(CoreSolver, AutoMapSensors) {
    // all eight joints free: every choice gives mode 5, the first joint wins
    JoinSensorMap::SensorMap m1 = {{0x01, 0}};
    EXPECT_TRUE(CoreSolver::autoMapSensors({0x01, 0xA3}, m1));
    EXPECT_EQ(m1.at(0xA3), 1);

    // the built-in Kova map: joints 1-6 and 8 used, 12 the only free joint
    JoinSensorMap kova = CoreSolver::builtInKovaMap();
    kova.updateSensorMap();
    JoinSensorMap::SensorMap m2 = kova.sensorMap();
    EXPECT_FALSE(CoreSolver::autoMapSensors({0x01, 0x02, 0x03, 0x04, 0x24, 0x25, 0x26, 0x48, 0x5B, 0x5C, 0xA3}, m2));
    EXPECT_EQ(m2.at(0xA3), 12);

    // an unmapped id other than 0xA3/0xA4 changes nothing
    JoinSensorMap::SensorMap m3 = {{0x01, 0}};
    const auto before = m3;
    EXPECT_FALSE(CoreSolver::autoMapSensors({0x01, 0x33}, m3));
    EXPECT_EQ(m3, before);

    // two spares on an upper body (hips, spine, left forearm): every pair keeps mode 1, and
    // the heaviest pair in mode 1's weights (8 and 12, 10 each) wins over earlier pairs
    JoinSensorMap::SensorMap m4 = {{0x01, 0}, {0x48, 18}, {0x80, 13}};
    EXPECT_TRUE(CoreSolver::autoMapSensors({0x01, 0x48, 0x80, 0xA3, 0xA4}, m4));
    EXPECT_EQ(m4.at(0xA3), 8);
    EXPECT_EQ(m4.at(0xA4), 12);
    // lower body plus one spare: legs weigh 10 in mode 3, so the first leg joint wins
    JoinSensorMap::SensorMap m5 = {{0x01, 0}, {0x03, 2}, {0x04, 3}, {0x24, 4}, {0x25, 5}};
    EXPECT_TRUE(CoreSolver::autoMapSensors({0x01, 0x03, 0x04, 0x24, 0x25, 0xA4}, m5));
    EXPECT_EQ(m5.at(0xA4), 1);
}

TEST(CoreSolver, MapsByFamily) {
    CoreSolver& s = solver();
    EXPECT_EQ(s.joinSensorMap(2), nullptr);
    ASSERT_NE(s.joinSensorMap(0), nullptr);
    ASSERT_NE(s.joinSensorMap(1), nullptr);
    const auto kova = CoreSolver::builtInKovaMap().jointMap();
    EXPECT_EQ(kova.size(), 39u);
    EXPECT_EQ(kova.at(18), 0x48);
    EXPECT_EQ(kova.at(161), 0xA2);
    const auto legacy = CoreSolver::builtInLegacyMap().jointMap();
    EXPECT_EQ(legacy.size(), 17u);
    EXPECT_EQ(legacy.at(15), 16);
    EXPECT_EQ(legacy.at(18), 17);

    JoinSensorMap custom(JoinSensorMap::JointMap{{0, 9}});
    custom.sensorMap()[9] = 0;
    s.setKovaJoinSensorMap(custom);
    EXPECT_EQ(s.joinSensorMap(1)->jointMap(), custom.jointMap());
    EXPECT_EQ(s.joinSensorMap(1)->sensorMap(), custom.sensorMap());
    s.setKovaJoinSensorMap(CoreSolver::builtInKovaMap());
}

TEST(CoreSolver, LibraryWideCallsPassTheirValues) {
    CoreSolver& s = solver();
    KVTestEnableTrace(1);
    takeTrace();
    struct Case {
        std::function<void()> call;
        std::vector<std::string> trace;
    };
    const Case cases[] = {
        {[&] { s.setSensorSuitType(1); }, {"KVSetSensorSuitType"}},
        {[&] { s.setSensorSuitType(2); }, {}},
        {[&] { s.setLibraryRunningMode(3); }, {}},
        {[&] { s.enableFootLock(false); }, {"KVEnableFootLock"}},
        {[&] { EXPECT_FALSE(s.isFootLockEnabled()); }, {"KVIsEnabledFootLock"}},
        {[&] { s.enableFootLock(true); }, {"KVEnableFootLock"}},
        {[&] { EXPECT_TRUE(s.isFootLockEnabled()); }, {"KVIsEnabledFootLock"}},
        {[&] { s.enableLostDataFitting(true); }, {"KVEnableLostDataFitting"}},
        {[&] { s.enableGameModeForFingers(true); }, {"KVEnableGameModeForFingers"}},
        {[&] { s.setFeetContactOptimizationLevel(3); }, {"KVSetFeetContactOptimizationLevel"}},
        {[&] { s.setDataFolders("/tmp", "/tmp"); }, {"KVSetDataFolders"}},
    };
    for (const Case& c : cases) {
        c.call();
        EXPECT_EQ(takeTrace(), c.trace);
    }
    KVTestEnableTrace(0);
}
