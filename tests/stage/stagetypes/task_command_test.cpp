/*
 * Tests the basic types under the stage code: struct layouts, a TaskCommand that runs the three
 * hooks of its handler, the render message, the working directory helper and the shared state
 * manager. RecordingHandler notes its hook calls and its own destruction in a HookLog that
 * outlives it, so order and ownership can be checked even after the handler is gone.
 */
#include "external/bvhtypes/bvh_types.h"
#include "external/glstatekit/glstatekit.h"
#include "external/glstatekit/internal/state_writer.h"

#include <osg/ref_ptr>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using BVHTaskCommand::ICmdExcDelegate;
using BVHTaskCommand::TaskCommand;

namespace {

// Checked at build time, so a reordered or inserted field stops the build instead of shifting the
// data. In the contact record the point takes bytes 0 to 11, which puts the flag at 12.
static_assert(offsetof(BVH_FRAME, values) == 8, "values follow the count");
static_assert(offsetof(BVH_STICKCONTACT, inContact) == 12, "flag after the point");
static_assert(offsetof(BVH_STICKCONTACT_COLOR, second) == 12, "second triple at byte 12");

struct HookLog {
    std::vector<std::string> calls;
    int destroyed = 0;
};

// The destructor writes to the log through a reference, so the HookLog must be declared before the
// command that owns the handler; locals are destroyed in reverse order.
class RecordingHandler : public ICmdExcDelegate {
public:
    // The base class gets 1 as flag and 8 as first code, from which HandlerCodesAndReplacement
    // expects 8, 9 and 10 for the three hooks.
    RecordingHandler(HookLog& log, bool p, bool e, bool f)
        : ICmdExcDelegate(1, 8), m_log(log), m_p(p), m_e(e), m_f(f) {}
    ~RecordingHandler() override { ++m_log.destroyed; }
    bool Prepare() override { m_log.calls.push_back("prepare"); return m_p; }
    bool Execute() override { m_log.calls.push_back("execute"); return m_e; }
    bool Finish() override { m_log.calls.push_back("finish"); return m_f; }

private:
    HookLog& m_log;
    bool m_p, m_e, m_f;
};

struct HookCase {
    bool prepare, execute, finish;
    std::vector<std::string> calls;
    bool result;
};

class ProcessExecTable : public ::testing::TestWithParam<HookCase> {};

TEST_P(ProcessExecTable, RunsHooksInOrder)
{
    const HookCase& c = GetParam();
    HookLog log;
    {
        // The inner scope ends the command before the last check. The handler is still alive after
        // ProcessExec and goes with its owner, so destroyed changes from 0 to 1.
        TaskCommand cmd;
        ASSERT_TRUE(cmd.setCmdExcImp(new RecordingHandler(log, c.prepare, c.execute, c.finish)));
        EXPECT_EQ(cmd.ProcessExec(), c.result);
        EXPECT_EQ(log.calls, c.calls);
        EXPECT_EQ(log.destroyed, 0);
    }
    EXPECT_EQ(log.destroyed, 1);
}

// A failed prepare skips execute, but finish still runs in all four cases. One false hook is
// enough to make the result false, even when finish succeeds.
INSTANTIATE_TEST_SUITE_P(
    Hooks, ProcessExecTable,
    ::testing::Values(HookCase{true, true, true, {"prepare", "execute", "finish"}, true},
                      HookCase{false, true, true, {"prepare", "finish"}, false},
                      HookCase{true, false, true, {"prepare", "execute", "finish"}, false},
                      HookCase{true, true, false, {"prepare", "execute", "finish"}, false}));

TEST(TaskCommand, HandlerCodesAndReplacement)
{
    HookLog log;
    TaskCommand cmd;
    EXPECT_FALSE(cmd.ProcessExec());
    EXPECT_FALSE(cmd.setCmdExcImp(nullptr));
    auto* h = new RecordingHandler(log, true, true, true);
    EXPECT_EQ(h->flag(), 1);
    EXPECT_EQ(h->prepareCode(), 8);
    EXPECT_EQ(h->executeCode(), 9);
    EXPECT_EQ(h->finishCode(), 10);
    cmd.setCmdExcImp(h);
    // Setting a second handler deletes the first at once. The second lives until cmd goes out of
    // scope, so the count is 1 here.
    cmd.setCmdExcImp(new RecordingHandler(log, true, true, true));
    EXPECT_EQ(log.destroyed, 1);
}

TEST(TaskCommand, ReleaseWhenEndedDeletesTheCommand)
{
    HookLog log;
    // The command must come from new because it deletes itself: with the release flag on,
    // setExecEndState(true) ends its life and cmd must not be used afterwards. ProcessExec alone
    // does not delete it.
    auto* cmd = new TaskCommand;
    cmd->setCmdExcImp(new RecordingHandler(log, true, true, true));
    cmd->setReleaseWhenEnded(true);
    cmd->ProcessExec();
    cmd->setExecEndState(true);  // deletes: LSan would report a leak otherwise
    EXPECT_EQ(log.destroyed, 1);

    // This one lives on the stack, so its release flag must stay off.
    TaskCommand kept;
    EXPECT_FALSE(kept.getExecEndState());
    // a creator on another thread polls the end state
    std::thread t([&] { kept.setExecEndState(true); });
    while (!kept.getExecEndState())
        std::this_thread::yield();
    t.join();
}

TEST(RenderMsg, CarriesItsCommand)
{
    TaskCommand cmd;
    osg::ref_ptr<BVHTaskCommand::RenderMsg> msg = new BVHTaskCommand::RenderMsg(&cmd);
    EXPECT_EQ(msg->GetCommand(), &cmd);
}

TEST(FileUtils, CurrentWorkingDir)
{
    char buf[4096];
    ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
    EXPECT_EQ(BVHFileUtils::GetCurrentWorkingDir(), std::string(buf));
}

TEST(GlStateKit, InitialValuesAndWrites)
{
    // The manager is shared by the whole process, so these initial values hold only if no earlier
    // test has changed them.
    auto* s = GlStateKit::GlStateKitManager::instance();
    EXPECT_EQ(s, GlStateKit::GlStateKitManager::instance());
    EXPECT_EQ(s->getCharacterizationState(), GlStateKit::ECharacterizaion_Ready);
    EXPECT_TRUE(s->getGroundVisible());
    EXPECT_FALSE(s->getShadowVisible());
    EXPECT_TRUE(s->getOriginMarkerVisible());
    EXPECT_TRUE(s->getCenterOfMassShow());
    EXPECT_FALSE(s->getCameraTraceState());
    EXPECT_FALSE(s->getCameraFollowActorRotate());
    EXPECT_TRUE(s->getCameraTraceMatrix().isIdentity());

    using W = GlStateKit::StateWriter;
    BVH_STICKCONTACT_COLOR c{{0, 0, 0}, {1, 0.5f, 0}};
    EXPECT_TRUE(W::setContactColor("LeftFoot", c));
    BVH_STICKCONTACT_COLOR got{};
    EXPECT_TRUE(s->getContactColor("LeftFoot", got));
    EXPECT_EQ(got.second[1], 0.5f);
    EXPECT_FALSE(s->getContactColor("RightFoot", got));
    EXPECT_TRUE(W::setCameraTraceActorId("3"));
    EXPECT_EQ(s->getCameraTraceActorId(), "3");
    W::setCameraTraceActorId("");
}

}  // namespace
