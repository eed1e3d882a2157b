// Output pipe fan-out and broadcast switching, output settings, the render road.
#include <gtest/gtest.h>

#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/binding/callbacks.h"
#include "zucore/solver/internal/motreelfactor.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputpipeprivate.h"
#include "zucore/solver/outputsettings.h"

using namespace zucore::solver;
using solvertest::countOf;
using solvertest::makeFrame;
using solvertest::takeTrace;

// The tests share one process-wide pipe, so each starts it and releases it again. A subscriber
// left attached by one test could otherwise count in the next.
class PipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        pipe.initialize();
        KVTestEnableTrace(1);
        // Starting the pipe registers its callbacks with the library. Emptying the trace
        // afterwards keeps those calls out of the tests' expectations.
        takeTrace();
    }
    void TearDown() override {
        // Tracing stops first, so the unregistering done by the release is not recorded.
        KVTestEnableTrace(0);
        pipe.release();
    }
    // The pointer the tests pass as first argument to the binding callbacks, in the place of the
    // library. It changes with a release, so it is fetched anew for each use.
    void* user() { return pipe.pipe(); }
    OutputPipe& pipe = OutputPipe::instance();
};

namespace {

// Collects what one subscriber hears. Frames are stored as addresses, so they can be compared only
// while the test's own buffers exist.
struct Got {
    std::vector<std::pair<const void*, int>> frames;
    std::vector<std::tuple<int, float, float, float>> com;
};

}  // namespace

TEST_F(PipeTest, FramesReachEverySubscriberWithTheirLength) {
    Got a, b;
    auto* sa = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    auto* sb = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    for (auto pair : {std::make_pair(sa, &a), std::make_pair(sb, &b)}) {
        OutputPipe::Handle s = pair.first;
        Got* g = pair.second;
        // The record's pointer is captured by value because the lambda outlives this pass of the
        // loop, while `pair` and `g` do not.
        pipe.setBvhCallback(s, [g](const _tagBVH_PIPE_DATA_FRAME* f, int n) { g->frames.push_back({f, n}); });
        pipe.setCalculationCallback(s, [g](const _tagQVX_PIPE_DATA_FRAME* f, int n) { g->frames.push_back({f, n}); });
    }
    // Expected lengths are 64 header bytes plus 4 per value: 180 values give 784, 944 give 3840
    // and 3 give 76. The zeros passed as lengths below play no part.
    const auto old180 = makeFrame(kFrameLayoutOld, 180, false, false, 0, "Char00", 180);
    const auto calc944 = makeFrame(kFrameLayoutCurrent, 944, false, false, 0, "Char00", 944);
    const auto odd = makeFrame(0x7F000001u, 3, false, false, 0, "", 3);
    binding::bvhFrameCallback(user(), old180.data(), 0);
    binding::calculationFrameCallback(user(), calc944.data(), 0);
    binding::bvhFrameCallback(user(), odd.data(), 0);
    for (Got* g : {&a, &b}) {
        // Both callbacks append to the same list, so the positions also show that frames of the
        // two kinds arrive in the order they were sent.
        ASSERT_EQ(g->frames.size(), 3u);
        EXPECT_EQ(g->frames[0], std::make_pair(static_cast<const void*>(old180.data()), 784));
        EXPECT_EQ(g->frames[1], std::make_pair(static_cast<const void*>(calc944.data()), 3840));
        // an unknown layout version is passed on untouched
        EXPECT_EQ(g->frames[2], std::make_pair(static_cast<const void*>(odd.data()), 76));
    }
    // The callbacks point into the local records, so the subscribers are destroyed before those go
    // out of scope.
    pipe.destroySubscriber(sa);
    pipe.destroySubscriber(sb);
}

TEST_F(PipeTest, CenterOfMassParsedOnlyForSubscribers) {
    OutputPipePrivate* p = pipe.pipe();
    const char text[] = "AID2-vect_Mass:0.100000 0.900000 0.200000 ||";
    // The size of the array includes the NUL, which is not part of the text length the callback
    // expects.
    binding::centerOfMassCallback(user(), 2, text, sizeof text - 1);
    // With nobody listening the text is dropped before it is parsed, so this first call must not
    // raise the counter.
    EXPECT_EQ(p->centerOfMassParses(), 0u);
    Got g;
    auto* s = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setCenterOfMassCallback(s, [&](int id, float* xyz) { g.com.emplace_back(id, xyz[0], xyz[1], xyz[2]); });
    binding::centerOfMassCallback(user(), 2, text, sizeof text - 1);
    // Parsing stops at the first token that is not a number. 1.5 is kept, the missing two
    // coordinates are 0, and the subscriber is still called.
    binding::centerOfMassCallback(user(), 5, "AID5-vect_Mass:1.5 garbage", 26);
    // The text claims avatar 9 and its 15 characters end right after the colon. The callback must
    // report avatar 1 from its argument and three zeros.
    binding::centerOfMassCallback(user(), 1, "AID9-vect_Mass:", 15);
    ASSERT_EQ(g.com.size(), 3u);
    EXPECT_EQ(g.com[0], std::make_tuple(2, 0.1f, 0.9f, 0.2f));
    EXPECT_EQ(g.com[1], std::make_tuple(5, 1.5f, 0.0f, 0.0f));
    EXPECT_EQ(g.com[2], std::make_tuple(1, 0.0f, 0.0f, 0.0f));  // avatar index from the library
    EXPECT_EQ(p->centerOfMassParses(), 3u);
    pipe.destroySubscriber(s);
}

TEST_F(PipeTest, BroadcastOnExactlyWhileAListIsNotEmpty) {
    auto* s = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    auto bvh = [](const _tagBVH_PIPE_DATA_FRAME*, int) {};
    pipe.setBvhCallback(s, bvh);
    // The trace shows the same name for switching on and off, so the subscriber count has to tell
    // which of the two happened.
    EXPECT_EQ(takeTrace(), std::vector<std::string>{"KVEnableBvhDataBoardcast"});
    pipe.setBvhCallback(s, bvh);  // already attached: listed once, no new switch
    EXPECT_TRUE(takeTrace().empty());
    EXPECT_EQ(pipe.pipe()->subscriberCount(OutputPipe::BvhOutput), 1u);
    pipe.setBvhCallback(s, nullptr);
    EXPECT_EQ(takeTrace(), std::vector<std::string>{"KVEnableBvhDataBoardcast"});
    EXPECT_EQ(pipe.pipe()->subscriberCount(OutputPipe::BvhOutput), 0u);

    // pausing detaches from both lists and switches both off
    pipe.setBvhCallback(s, bvh);
    pipe.setCalculationCallback(s, [](const _tagQVX_PIPE_DATA_FRAME*, int) {});
    // Drops the two switch-on calls made by attaching, so the next trace shows the pause alone.
    takeTrace();
    pipe.setSubscriberPaused(s, true);
    EXPECT_EQ(takeTrace(), (std::vector<std::string>{"KVEnableBvhDataBoardcast", "KVEnableCalculationDataBoardcast"}));
    EXPECT_FALSE(pipe.isSubscriberEnabled(s));
    EXPECT_EQ(pipe.pipe()->subscriberCount(OutputPipe::CalculationOutput), 0u);
    // a callback set while disabled attaches nothing
    pipe.setActionRecognitionCallback(s, [](int, const char*, int) {});
    EXPECT_TRUE(takeTrace().empty());
    // destroying a disabled subscriber, or null, touches nothing
    pipe.destroySubscriber(s);
    pipe.destroySubscriber(nullptr);
    EXPECT_TRUE(takeTrace().empty());

    // the second subscriber does not switch again; the last one out switches off
    auto* a = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    auto* b = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setCenterOfMassCallback(a, [](int, float*) {});
    pipe.setCenterOfMassCallback(b, [](int, float*) {});
    // Two subscribers were attached, but only the first one turned the list from empty to not
    // empty.
    EXPECT_EQ(countOf(takeTrace(), "KVEnableBodyCenterMassDataBoardcast"), 1u);
    pipe.destroySubscriber(a);
    // The other subscriber is still listed, so the broadcast has to stay on and the library is not
    // called.
    EXPECT_TRUE(takeTrace().empty());
    pipe.setSubscriberEnabled(b, true);  // enabling twice keeps one entry
    EXPECT_EQ(pipe.pipe()->subscriberCount(OutputPipe::CenterOfMassOutput), 1u);
    pipe.destroySubscriber(b);
    EXPECT_EQ(takeTrace(), std::vector<std::string>{"KVEnableBodyCenterMassDataBoardcast"});
}

TEST_F(PipeTest, ActionTextsReachTheirSubscribers) {
    std::vector<std::tuple<int, std::string, int>> got;
    auto* s = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setActionRecognitionCallback(s, [&](int id, const char* text, int n) { got.emplace_back(id, std::string(text, n), n); });
    EXPECT_EQ(takeTrace(), std::vector<std::string>{"KVEnableActionRecognition"});
    binding::actionRecognitionCallback(user(), 1, "walking", 7);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], std::make_tuple(1, std::string("walking"), 7));
    pipe.destroySubscriber(s);
    EXPECT_EQ(takeTrace(), std::vector<std::string>{"KVEnableActionRecognition"});
}

TEST_F(PipeTest, ExportRunSubscribersOnlyStore) {
    // For this kind a callback is stored but the subscriber never enters the list. Neither the
    // broadcast is switched on nor does a live frame reach it.
    auto* s = pipe.createSubscriber(OutputPipe::ExportRunSubscriber);
    int calls = 0;
    pipe.setBvhCallback(s, [&](const _tagBVH_PIPE_DATA_FRAME*, int) { ++calls; });
    EXPECT_TRUE(takeTrace().empty());
    EXPECT_EQ(pipe.pipe()->subscriberCount(OutputPipe::BvhOutput), 0u);
    const auto f = makeFrame(kFrameLayoutCurrent, 1, false, false, 0, "", 1);
    binding::bvhFrameCallback(user(), f.data(), 0);
    EXPECT_EQ(calls, 0);
    pipe.destroySubscriber(s);
}

TEST_F(PipeTest, ReleaseUnregistersBeforeFreeingAndOrphansSubscribers) {
    // This subscriber is deliberately still attached when the pipe goes away.
    auto* s = pipe.createSubscriber(OutputPipe::LiveSubscriber);
    pipe.setBvhCallback(s, [](const _tagBVH_PIPE_DATA_FRAME*, int) {});
    takeTrace();
    pipe.release();
    const auto t = takeTrace();
    EXPECT_EQ(countOf(t, "KVRegisterBvhDataBoardcastHandle"), 1u);
    // The four entries are the four callback registrations. There is no separate call to switch
    // off the broadcast, although a subscriber was still listed.
    EXPECT_EQ(t.size(), 4u);
    EXPECT_FALSE(pipe.isInitialized());
    EXPECT_EQ(pipe.createSubscriber(OutputPipe::LiveSubscriber), nullptr);
    // The handle outlives its pipe: clearing a callback and destroying it must work with no pipe
    // to detach from.
    pipe.setBvhCallback(s, nullptr);
    pipe.destroySubscriber(s);  // no pipe any more: just freed
    // The fixture releases the pipe after each test, so it is brought back to the state that step
    // starts from.
    pipe.initialize();
}

// ---- output settings -----------------------------------------------------------------

namespace {

// Writes each notification as one line of text. The flag prints as 0 or 1, so format (false, 7)
// becomes "bvh 0 7".
struct SettingsRecorder : OutputSettings::IDelegate {
    std::vector<std::string> log;
    void bvhDataFormatChanged(bool d, int o) override { log.push_back("bvh " + std::to_string(d) + " " + std::to_string(o)); }
    void quaternionTypeChanged(int t) override { log.push_back("quat " + std::to_string(t)); }
    void accelerationTypeChanged(int t) override { log.push_back("acc " + std::to_string(t)); }
    void gyroTypeChanged(int t) override { log.push_back("gyro " + std::to_string(t)); }
};

}  // namespace

TEST(OutputSettings, SettersStoreCallAndNotify) {
    OutputSettings& s = OutputSettings::instance();
    SettingsRecorder rec;
    EXPECT_TRUE(s.addDelegate(&rec));
    // A second add is refused. Were the observer listed twice, each note below would appear twice.
    EXPECT_FALSE(s.addDelegate(&rec));
    KVTestEnableTrace(1);
    takeTrace();
    struct Case {
        std::function<void()> set;
        std::vector<std::string> calls;
        std::vector<std::string> notes;
    };
    // Order 7 and acceleration type 2 are out of range, so they are stored and announced without a
    // library call. The reference flag is the opposite: it reaches the library but observers hear
    // nothing.
    const Case cases[] = {
        {[&] { s.setBvhDataFormat(false, 7); }, {}, {"bvh 0 7"}},
        {[&] { s.setQuaternionType(3); }, {"KVSetCalculatedQuaternionDataType"}, {"quat 3"}},
        {[&] { s.setAccelerationType(2); }, {}, {"acc 2"}},
        {[&] { s.setGyroType(1); }, {"KVSetCalculatedGyroDataType"}, {"gyro 1"}},
        {[&] { s.setBvhDataWithReference(true); }, {"KVSetBvhDataWithReference"}, {}},
    };
    for (const Case& c : cases) {
        rec.log.clear();
        c.set();
        EXPECT_EQ(takeTrace(), c.calls);
        EXPECT_EQ(rec.log, c.notes);
    }
    // Read after all cases have run, so the out-of-range values are shown to have been kept and
    // not replaced by a default.
    EXPECT_FALSE(s.displacement());
    EXPECT_EQ(s.rotationOrder(), 7);
    EXPECT_EQ(s.quaternionType(), 3);
    EXPECT_EQ(s.accelerationType(), 2);
    EXPECT_TRUE(s.withReference());
    KVTestEnableTrace(0);

    // an observer removed during a notification still hears that one, not the next
    struct Remover : OutputSettings::IDelegate {
        OutputSettings* s;
        SettingsRecorder* other;
        // Runs while the observer list is being walked, so the list changes in the middle of a
        // notification.
        void gyroTypeChanged(int) override { s->removeDelegate(other); }
    } remover;
    remover.s = &s;
    remover.other = &rec;
    // Adding the recorder again places it behind the remover. In the other order it would be told
    // before its removal, and the test would prove nothing.
    s.removeDelegate(&rec);
    s.addDelegate(&remover);
    s.addDelegate(&rec);
    rec.log.clear();
    s.setGyroType(0);
    s.setGyroType(1);
    EXPECT_EQ(rec.log, std::vector<std::string>{"gyro 0"});
    s.removeDelegate(&remover);
    s.removeDelegate(&rec);
    // The settings object is shared by the whole process, so the out-of-range format and the
    // reference flag do not stay behind for other tests.
    s.setBvhDataFormat(true, 1);
    s.setBvhDataWithReference(false);
    EXPECT_STREQ(OutputSettings::rotationOrderName(4), "ZXY");
}

// ---- render road ---------------------------------------------------------------------

TEST(MotreelFactor, ForwardsAndKeepsHierarchyTexts) {
    internal::MotreelFactor f;
    solvertest::RenderDouble r;
    // Actors are matched to stored texts by their index. No text is ever built for 7.
    solvertest::FakeActor a0{0}, a1{1}, never{7};

    // before a provider is set everything is dropped; the texts are still kept
    f.requireActorsCount(2);
    EXPECT_FALSE(f.buildHierarchy("H0", 0));
    f.pauseRendering();
    EXPECT_TRUE(f.isPaused());
    // While paused the answer is true even without a provider; without the pause the same call
    // just returned false. The new text replaces "H0".
    EXPECT_TRUE(f.buildHierarchy("H0b", 0));
    f.resumeRendering();
    std::string text;
    f.hierarchyText(&a0, text);
    EXPECT_EQ(text, "H0b");
    // The output string still holds "H0b" from the last query, so an unknown actor has to clear it
    // and not just leave it alone.
    f.hierarchyText(&never, text);
    EXPECT_EQ(text, "");

    f.setRenderProvider(&r);
    const float xyz[3] = {1, 2, 3};
    const float vals[2] = {0, 0};
    const BVH_FRAME frame{2, vals};
    const int joints[2] = {3, 4};
    BVH_STICKCONTACT contacts[5] = {};
    f.requireActorsCount(2);
    f.flushFrame(&frame, 1);
    f.putGravity(xyz, 1);
    f.lightenJoint(joints, 2, 1);
    f.stickContact(contacts, 5, 1);
    EXPECT_TRUE(f.buildHierarchy("H1", 1));
    std::vector<std::string> ops;
    for (const auto& c : r.calls()) ops.push_back(c.op);
    // Each call reaches the provider once and in the order it was made, with no call held back or
    // merged.
    EXPECT_EQ(ops, (std::vector<std::string>{"RequireActorsCount", "FlushFrame", "PutGravity", "LightenJoint",
                                             "StickContact", "BuildBvhHierarchy"}));
    r.clear();

    // paused: recorded, true, the view is not told; the other calls still go through
    f.pauseRendering();
    EXPECT_TRUE(f.buildHierarchy("H0c", 0));
    f.flushFrame(&frame, 0);
    f.resumeRendering();
    EXPECT_TRUE(r.callsOf("BuildBvhHierarchy").empty());
    EXPECT_EQ(r.callsOf("FlushFrame").size(), 1u);
    f.hierarchyText(&a0, text);
    EXPECT_EQ(text, "H0c");

    // a held actor: false without the provider until released
    f.addHeldActor(&a1);
    // Avatar 1 has to stay blocked although a release was asked for avatar 0.
    f.removeHeldActor(&a0);  // not held: nothing changes
    EXPECT_FALSE(f.buildHierarchy("H1b", 1));
    EXPECT_TRUE(r.callsOf("BuildBvhHierarchy").empty());
    // The held list keeps the actor's address and reads its index at every call. After the change
    // avatar 0 is blocked and avatar 1 is free.
    a1.index = 0;  // renumbered: the held entry now matches avatar 0
    EXPECT_FALSE(f.buildHierarchy("H0d", 0));
    EXPECT_TRUE(f.buildHierarchy("H1c", 1));
    f.removeHeldActor(&a1);
    EXPECT_TRUE(f.buildHierarchy("H0e", 0));
    // The two are "H1c" and "H0e". "H1b" and "H0d" were stopped while the actor was held.
    EXPECT_EQ(r.callsOf("BuildBvhHierarchy").size(), 2u);
    r.buildResult = false;
    EXPECT_FALSE(f.buildHierarchy("H0f", 0));  // the provider's answer
    // The actor was renumbered to 0, so it gets avatar 0's text. That text was stored even though
    // the provider answered false.
    f.hierarchyText(&a1, text);
    EXPECT_EQ(text, "H0f");
}
