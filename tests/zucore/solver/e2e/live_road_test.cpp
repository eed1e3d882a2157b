// The solver services over the library, end to end: start-up order, two avatars solved
// from pushed motion frames, the render road and the output pipe's subscribers, both frame
// header layouts, and the shut-down order.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <atomic>

#include "tests/external/kvlib/kv_test_util.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/internal/motreelfactor.h"
#include "zucore/solver/outputframe.h"

using namespace zucore::solver;
using solvertest::takeTrace;

namespace {

// One sampling instant of every bound sensor, at rest.
void pushRest(int avatar, uint8_t seq) {
    // The frames of all bound sensors go into one buffer and are pushed in a single call under the
    // same `seq`, so together they make up one instant.
    std::vector<uint8_t> buf;
    for (const kvt::Bind& b : kvt::fullBody()) {
        // Each 37-byte wire frame carries two samples, so one push covers two motion frames; here
        // both samples are equal.
        kvt::WireSample s[2];
        s[0].q = s[1].q = kvt::sensorFor(b.bone, kvt::Qd{});
        s[0].acc[2] = s[1].acc[2] = 1.0;
        uint8_t f[37];
        kvt::packFrame(f, seq, b.sensor, s);
        buf.insert(buf.end(), f, f + 37);
    }
    // A fatal assertion in a helper returns from the helper alone: the calling test is marked
    // failed but goes on.
    ASSERT_EQ(KVPushDataForAvatar(avatar, buf.data(), static_cast<int>(buf.size())), 1);
}

// Collects deliveries from a subscriber callback, which runs off the test thread. The bytes are
// copied, so later checks don't depend on the sender's buffer, and index i means the same delivery
// in all three vectors.
struct FrameLog {
    std::mutex m;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<int> lengths;
    std::vector<std::thread::id> threads;
    void add(const void* f, int len) {
        std::lock_guard<std::mutex> lk(m);
        const uint8_t* p = static_cast<const uint8_t*>(f);
        frames.emplace_back(p, p + len);
        lengths.push_back(len);
        threads.push_back(std::this_thread::get_id());
    }
};

// Counts each "JOINT " and adds one for the root, so a text with one ROOT and two JOINT lines
// gives 3. Stepping `at` past each match keeps find from returning the same one again.
int jointCount(const std::string& hierarchy) {
    int n = 0;
    size_t at = 0;
    while ((at = hierarchy.find("JOINT ", at)) != std::string::npos) ++n, ++at;
    return n + (hierarchy.find("ROOT ") != std::string::npos ? 1 : 0);
}

}  // namespace

TEST(SolverServicesE2E, StartUpLiveFramesAndShutDown) {
    QTemporaryDir data;
    // The version packs four 16-bit parts, lowest first: 0x0004000300020001 is read back below as
    // parts 1, 2, 3, 4.
    KVTestSetLibVersion(0x0004000300020001ull);
    KVTestEnableTrace(1);
    // Drops what was traced earlier, so the next take holds start-up's calls alone.
    takeTrace();
    solvertest::ensureApp();
    solvertest::SolverServices::startUp(data.path().toStdString());

    // start-up order: library, version, player factory, loading progress, the pipe's four
    // broadcasts, the raw player's progress, then the settings
    const auto start = takeTrace();
    const std::vector<std::string> head = {"KVLibInit",
                                           "KVGetLibVersion",
                                           "KVCreateMotreel",
                                           "KVRegisterRawFileLoadingProgressHandle",
                                           "KVRegisterBvhDataBoardcastHandle",
                                           "KVRegisterCalculatedDataBoardcastHandle",
                                           "KVRegisterActionRecognitionStringDataBoardcastHandle",
                                           "KVRegisterBodyCenterMassCallback",
                                           "KVRegisterRawDataPlayingProgressHandle",
                                           "KVSetDataFolders"};
    // The prefix below is built from iterators, so the trace must be at least as long as `head`;
    // further calls after it are allowed.
    ASSERT_GE(start.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(start.begin(), start.begin() + head.size()), head);
    const SolverLibVersion v = CoreSolverBase::libVersion();
    EXPECT_EQ(v.parts[0], 1);
    EXPECT_EQ(v.parts[1], 2);
    EXPECT_EQ(v.parts[2], 3);
    EXPECT_EQ(v.parts[3], 4);

    solvertest::RenderDouble render;
    CoreSolver& core = CoreSolver::instance();
    // The provider is a local object held by a process-wide instance. It has to be set before the
    // avatars are created, for their calls to be recorded, and cleared before the test returns.
    core.setRenderProvider(&render);
    EXPECT_EQ(core.renderProvider(), &render);

    // two avatars, bound by the Kova map (the actor layer's part, done here by hand)
    const auto& kova = core.joinSensorMap(1)->jointMap();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(KVCreateAvatar(), i);
        for (const kvt::Bind& b : kvt::fullBody()) {
            ASSERT_EQ(kova.at(b.bone), b.sensor);
            KVBindSensor(i, b.bone, b.sensor);
        }
    }
    const auto counts = render.callsOf("RequireActorsCount");
    ASSERT_FALSE(counts.empty());
    EXPECT_EQ(counts.back().count, 2);
    const auto hier = render.callsOf("BuildBvhHierarchy");
    // One hierarchy per avatar, however many sensors were bound to it one by one.
    ASSERT_EQ(hier.size(), 2u);
    for (const auto& c : hier) {
        EXPECT_EQ(jointCount(c.text), 59);
        EXPECT_NE(c.thread, std::this_thread::get_id());
    }
    solvertest::FakeActor a0{0}, a1{1};
    std::string t0, t1;
    // The text asked for on demand must equal the one pushed to the renderer when the avatar was
    // made.
    core.motreelFactor()->hierarchyText(&a0, t0);
    core.motreelFactor()->hierarchyText(&a1, t1);
    EXPECT_EQ(t0, hier[0].text);
    EXPECT_EQ(t1, hier[1].text);

    // two BVH subscribers and a centre-of-mass subscriber
    OutputPipe& pipe = OutputPipe::instance();
    // The callbacks capture these logs by reference, so the subscribers are destroyed before the
    // logs go out of scope.
    FrameLog bvh1, bvh2;
    std::mutex comMutex;
    std::vector<std::tuple<int, float, float, float>> com;
    auto* s1 = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    auto* s2 = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    auto* sc = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setBvhCallback(s1, [&](const _tagBVH_PIPE_DATA_FRAME* f, int n) { bvh1.add(f, n); });
    pipe.setBvhCallback(s2, [&](const _tagBVH_PIPE_DATA_FRAME* f, int n) { bvh2.add(f, n); });
    pipe.setCenterOfMassCallback(sc, [&](int id, float* xyz) {
        std::lock_guard<std::mutex> lk(comMutex);
        com.emplace_back(id, xyz[0], xyz[1], xyz[2]);
    });
    // Reset after subscribing and before the first push, so the counters cover the same frames as
    // the logs.
    KVTestResetCounters();
    uint8_t seq = 0;
    // `seq` advances once per instant, so both avatars share it. Five instants of two samples for
    // two avatars offer 20 frames, of which at least 16 must arrive.
    for (int k = 0; k < 5; ++k, ++seq)
        for (int i = 0; i < 2; ++i) pushRest(i, seq);

    KVTestCounters c;
    KVTestGetCounters(&c);
    EXPECT_EQ(c.calcFramesBuilt, 0u);  // nobody subscribes to calculation frames
    for (FrameLog* log : {&bvh1, &bvh2}) {
        // A frame is built once and handed to both subscribers: with one build per subscriber the
        // counter would be twice each log's size.
        ASSERT_EQ(log->frames.size(), c.bvhFramesBuilt);
        ASSERT_GE(log->frames.size(), 16u);
        int perAvatar[2] = {0, 0};
        for (size_t i = 0; i < log->frames.size(); ++i) {
            EXPECT_EQ(log->lengths[i], 784);
            OutputFrameHeader h;
            ASSERT_TRUE(readOutputFrameHeader(log->frames[i].data(), log->frames[i].size(), h, FrameHeaderMode::Strict));
            // Checked before the index is used on the two-element `perAvatar`.
            ASSERT_TRUE(h.avatarIndex == 0 || h.avatarIndex == 1);
            ++perAvatar[h.avatarIndex];
            EXPECT_NE(log->threads[i], std::this_thread::get_id());
        }
        EXPECT_EQ(perAvatar[0], perAvatar[1]);
    }
    {
        std::lock_guard<std::mutex> lk(comMutex);
        ASSERT_FALSE(com.empty());
        for (const auto& [id, x, y, z] : com) {
            EXPECT_TRUE(id == 0 || id == 1);
            EXPECT_TRUE(std::isfinite(x) && std::isfinite(y) && std::isfinite(z));
            EXPECT_GT(y, 0.3f);  // a standing performer's centre of mass, in metres
        }
    }
    EXPECT_FALSE(render.callsOf("FlushFrame").empty());

    // the older header layout: same length, read alike
    OutputSettings::instance().compatibleOldBvhHeaderStruct(true);
    const size_t before = bvh1.frames.size();
    pushRest(0, seq);
    pushRest(1, seq++);
    ASSERT_GT(bvh1.frames.size(), before);
    OutputFrameHeader last[2];
    for (size_t i = before; i < bvh1.frames.size(); ++i) {
        EXPECT_EQ(frameLayoutVersion(bvh1.frames[i].data()), kFrameLayoutOld);
        EXPECT_EQ(bvh1.lengths[i], 784);
        OutputFrameHeader h;
        ASSERT_TRUE(readOutputFrameHeader(bvh1.frames[i].data(), bvh1.frames[i].size(), h, FrameHeaderMode::Strict));
        EXPECT_EQ(h.count, 180);
        last[h.avatarIndex] = h;
    }
    OutputFrameHeader cur;
    // Frame 0 was logged before the switch, so this compares one avatar's header read from both
    // layouts: count, name and displacement must agree.
    ASSERT_TRUE(readOutputFrameHeader(bvh1.frames[0].data(), bvh1.frames[0].size(), cur));
    EXPECT_EQ(cur.count, last[cur.avatarIndex].count);
    EXPECT_STREQ(cur.name, last[cur.avatarIndex].name);
    EXPECT_EQ(cur.displacement, last[cur.avatarIndex].displacement);
    // The settings are process-wide, so a value left on would reach later tests.
    OutputSettings::instance().compatibleOldBvhHeaderStruct(false);

    pipe.destroySubscriber(s1);
    pipe.destroySubscriber(s2);
    pipe.destroySubscriber(sc);
    while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
    // Drops the calls made while removing the avatars, so `end` begins with shut-down's own first
    // call.
    takeTrace();

    solvertest::SolverServices::shutDown();
    core.setRenderProvider(nullptr);
    const auto end = takeTrace();
    // Six is the four unregistrations at the front plus the two closing calls at the back, so the
    // two ranges compared cannot overlap.
    ASSERT_GE(end.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(end.end() - 2, end.end()),
              (std::vector<std::string>{"KVCloseMotreel", "KVLibRelease"}));
    // the pipe's callbacks went before the library
    EXPECT_EQ(std::vector<std::string>(end.begin(), end.begin() + 4),
              (std::vector<std::string>{"KVRegisterBvhDataBoardcastHandle", "KVRegisterCalculatedDataBoardcastHandle",
                                        "KVRegisterActionRecognitionStringDataBoardcastHandle",
                                        "KVRegisterBodyCenterMassCallback"}));
    KVTestEnableTrace(0);
}
