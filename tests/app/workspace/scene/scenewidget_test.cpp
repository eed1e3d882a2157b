// The 3D scene widget as render provider and view, against a recording player.
#include <gtest/gtest.h>

#include <memory>

#include "app/workspace/ytmotionscenewidget.h"
#include "tests/app/workspace/support/recordingplayer.h"
#include "tests/app/workspace/support/sceneenv.h"
#include "tests/support/sdkhost/testhost.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/internal/motreelfactor.h"
#include "zucore/solver/outputsettings.h"
#include "zusdk/zuapplication.h"

namespace {

using namespace workspacetest;
using zucore::solver::OutputSettings;

// Gives each test an empty actor list and a recording player. A test either takes a widget that is
// already shown or makes its own to control the moment of the first show.
struct SceneWidgetTest : ::testing::Test {
    static void SetUpTestSuite() { startSolverServicesOnce(); }
    void SetUp() override { emptyActorList(); }
    void TearDown() override
    {
        // The widget goes before the actors, so emptying the list does not reach it any more.
        widget.reset();
        emptyActorList();
        // The output settings are shared by the whole process, so the format that some tests
        // change is put back to order 1 without displacement.
        OutputSettings::instance().setBvhDataFormat(false, 1);
    }
    // Returns an initialised widget whose start-up calls are already cleared. The fixture keeps
    // ownership, so the pointer is good until TearDown or the next reset of `widget`.
    YTMotionSceneWidget* shownWidget()
    {
        widget.reset(new YTMotionSceneWidget(nullptr, &player));
        widget->show();
        EXPECT_TRUE(widget->isInitialised());
        player.clear();
        return widget.get();
    }
    static std::string id(Actor* a) { return std::to_string(static_cast<unsigned>(a->actorId())); }

    // Every provider operation once, for one avatar index.
    static void callEveryProviderOperation(YTMotionSceneWidget* w, int index, bool* builtResult = nullptr)
    {
        // The sizes are chosen to be recognisable in the recorded calls: 6 values, 2 contacts and
        // 3 joints.
        const float values[6] = {1, 2, 3, 4, 5, 6};
        const BVH_FRAME frame{6, values};
        const float com[3] = {1.5f, 0.5f, -2.0f};
        const BVH_STICKCONTACT contacts[2] = {};
        const int joints[3] = {1, 2, 3};
        const bool built = w->BuildBvhHierarchy("HIERARCHY", index);
        // Optional, since only the tests for dropped calls look at the answer of the build.
        if (builtResult) *builtResult = built;
        w->FlushFrame(&frame, index);
        w->PutGravity(com, index);
        w->StickContact(contacts, 2, index);
        w->LightenJoint(joints, 3, index);
    }

    RecordingPlayer player;
    std::unique_ptr<YTMotionSceneWidget> widget;
};

TEST_F(SceneWidgetTest, CallsBeforeTheFirstShowAreDroppedAndTheHierarchyStillSucceeds)
{
    // With this actor index 0 is valid, so the calls below are dropped because the widget was not
    // shown, not because the actor is missing.
    ASSERT_NE(addBareActor("Early"), nullptr);
    YTMotionSceneWidget w(nullptr, &player);
    bool built = false;
    callEveryProviderOperation(&w, 0, &built);
    w.RequireActorsCount(1);
    w.EnableRenderAndDataBufferFlush();
    w.ChangeContactColor(3, 255, 0, 0);
    w.setGroundVisible(false);
    w.setViewLayout(4);
    w.setCameraTrace(nullptr, true);
    // The build reports success even though nothing was passed on.
    EXPECT_TRUE(built);
    EXPECT_TRUE(player.calls().empty());
    // The trace request is not remembered either; the flag stays off.
    EXPECT_FALSE(w.cameraTrace());
}

TEST_F(SceneWidgetTest, AnIndexWithoutActorDoesNothing)
{
    ASSERT_NE(addBareActor("Only"), nullptr);
    YTMotionSceneWidget* w = shownWidget();
    // Only index 0 has an actor. The values cover one below the range, one just past its end, one
    // further out and a very large one.
    for (int index : {-1, 1, 7, 1 << 20}) {
        bool built = false;
        callEveryProviderOperation(w, index, &built);
        EXPECT_TRUE(built) << index;
    }
    EXPECT_TRUE(player.calls().empty());
}

TEST_F(SceneWidgetTest, ProviderCallsReachThePlayerUnderTheRenderId)
{
    addBareActor("First");
    Actor* second = addBareActor("Second");
    ASSERT_NE(second, nullptr);
    YTMotionSceneWidget* w = shownWidget();
    // Done before the clear, so that the calls from rebuilding do not mix with the expected ones.
    OutputSettings::instance().setBvhDataFormat(true, 4);  // the library rebuilds its hierarchies
    player.clear();
    // Index 1 is the second actor, but the player is addressed by the actor's id. The center of
    // mass arrives multiplied by 100: 1.5, 0.5, -2.0 becomes 150, 50, -200. The frame carries the
    // format set above, order 4 and displacement 1.
    callEveryProviderOperation(w, 1);
    w->RequireActorsCount(2);
    w->DisableRenderAndDataBufferFlush();
    w->EnableRenderAndDataBufferFlush();
    const std::string sid = id(second);
    // The second actor is current (the last one added), the trace is off.
    const std::vector<std::string> expected = {
        "setCameraTraceState(0," + sid + ")",
        "buildBvhHierarchy(HIERARCHY," + sid + ",Second)",
        "flushFrame(6," + sid + ",4,1)",
        "putGravity(150,50,-200," + sid + ")",
        "stickContact(2," + sid + ")",
        "lightenJoint(3," + sid + ")",
        "requireActorsCount(2)",
        "disableFlush",
        "enableFlush",
    };
    // The order is part of the check: the trace state is sent before the hierarchy is built.
    EXPECT_EQ(player.calls(), expected);
}

TEST_F(SceneWidgetTest, FrameRecordCarriesTheOutputFormat)
{
    ASSERT_NE(addBareActor("A"), nullptr);
    YTMotionSceneWidget* w = shownWidget();
    const float v[3] = {0, 0, 0};
    const BVH_FRAME frame{3, v};
    const struct {
        bool displacement;
        int order;
        std::string tail;
    } rows[] = {{true, 0, ",0,1)"}, {false, 1, ",1,0)"}, {false, 5, ",5,0)"}, {true, 3, ",3,1)"}};
    for (const auto& r : rows) {
        OutputSettings::instance().setBvhDataFormat(r.displacement, r.order);
        // Changing the format can itself cause calls, so only those after this point are counted.
        player.clear();
        w->FlushFrame(&frame, 0);
        const auto calls = player.calls();
        ASSERT_EQ(calls.size(), 1u);
        // Compares the end of the call, where the order comes first and the displacement flag
        // second: order 5 without displacement ends in ",5,0)".
        EXPECT_EQ(calls[0].substr(calls[0].size() - r.tail.size()), r.tail) << calls[0];
    }
}

TEST_F(SceneWidgetTest, ContactColourNamesTheJointOfFourContacts)
{
    // No actor is added, as the colour is addressed to a joint name and not to an actor.
    YTMotionSceneWidget* w = shownWidget();
    const struct {
        int contact;
        const char* expected;  // null: nothing
    } rows[] = {
        {3, "changeContactColor(RightFoot,1.0000,0.0000,0.5020)"},
        {6, "changeContactColor(LeftFoot,1.0000,0.0000,0.5020)"},
        {10, "changeContactColor(RightHand,1.0000,0.0000,0.5020)"},
        {14, "changeContactColor(LeftHand,1.0000,0.0000,0.5020)"},
        {0, nullptr},
        {4, nullptr},
        {15, nullptr},
        {-3, nullptr},
    };
    for (const auto& r : rows) {
        player.clear();
        // Each channel is scaled from 0-255 to 0-1, so 128 becomes 128 / 255 = 0.5020. Contacts 3,
        // 6, 10 and 14 have a joint; for the others in the table nothing may be sent.
        w->ChangeContactColor(r.contact, 255, 0, 128);
        const auto calls = player.calls();
        if (r.expected) {
            ASSERT_EQ(calls.size(), 1u) << r.contact;
            EXPECT_EQ(calls[0], r.expected);
        } else {
            EXPECT_TRUE(calls.empty()) << r.contact;
        }
    }
}

TEST_F(SceneWidgetTest, RebuildingANonCurrentActorWithTraceOnMovesTheTraceToIt)
{
    Actor* other = addBareActor("Other");
    Actor* current = addBareActor("Current");
    // The actor added last is the current one, which leaves `other` as the non-current one to
    // rebuild.
    ASSERT_EQ(ActorsManager::instance().currentActor(), current);
    YTMotionSceneWidget* w = shownWidget();
    w->setCameraTrace(current, true);
    player.clear();
    // With the trace on, a build switches it off, builds, resets the camera offset and switches it
    // on again, all for the actor being built. So the trace leaves `current` although that one is
    // still selected.
    w->BuildBvhHierarchy("H", other->avatarIndex());
    const std::string oid = id(other);
    const std::vector<std::string> expected = {"setCameraTraceState(0," + oid + ")",
                                               "buildBvhHierarchy(H," + oid + ",Other)", "resetCameraTraceOffset",
                                               "setCameraTraceState(1," + oid + ")"};
    EXPECT_EQ(player.calls(), expected);
    EXPECT_TRUE(w->cameraTrace());
}

TEST_F(SceneWidgetTest, ViewOperationsPassTheirArguments)
{
    Actor* a = addBareActor("Walker");
    YTMotionSceneWidget* w = shownWidget();
    w->setGroundVisible(false);
    w->setShadowVisible(true);
    w->setOriginMarkerVisible(false);
    w->setCenterOfMassVisible(true);
    // Layouts count from 1 here and from 0 in the player: 1 becomes 0 and 4 becomes 3. The values
    // 0 and 5 lie outside the range and send nothing.
    for (int layout : {0, 1, 4, 5}) w->setViewLayout(layout);
    w->changeActorName(a);
    // Tells only the view; the actor stays in the list, so its id can still be read below.
    w->removeActor(a);
    // A null actor is ignored here, whereas the trace call on the next line accepts null and sends
    // id 0.
    w->removeActor(nullptr);
    w->setCameraTrace(nullptr, true);
    w->setCameraTrace(a, false);
    const std::string aid = id(a);
    const std::vector<std::string> expected = {
        "changeGroundVisible(0)", "changeShadowVisible(1)",          "changeOriginMarkerVisible(0)",
        "changeCenterOfMassVisible(1,)", "changeViewLayout(0)",       "changeViewLayout(3)",
        "changeActorName(" + aid + ",Walker)", "removeActorById(" + aid + ")", "setCameraTraceState(1,0)",
        "setCameraTraceState(0," + aid + ")"};
    EXPECT_EQ(player.calls(), expected);
}

TEST_F(SceneWidgetTest, ActorsMadeBeforeTheFirstShowAppearAfterIt)
{
    Actor* a = addBareActor("Before");
    ASSERT_NE(a, nullptr);
    widget.reset(new YTMotionSceneWidget(nullptr, &player));
    // The render road announces the hierarchy while the widget is still hidden.
    auto* road = zucore::solver::CoreSolver::instance().motreelFactor();
    ASSERT_NE(road, nullptr);
    // Creating the widget was enough to make it the solver's render provider, so the build below
    // goes to it although it is hidden.
    ASSERT_EQ(zucore::solver::CoreSolver::instance().renderProvider(), widget.get());
    road->buildHierarchy("HIERARCHY ROOT Hips", a->avatarIndex());
    EXPECT_TRUE(player.calls().empty());
    widget->show();
    // The hierarchy announced while hidden must arrive once, with its text unchanged and under the
    // actor's id and name.
    EXPECT_EQ(player.callsOf("buildBvhHierarchy"),
              std::vector<std::string>{"buildBvhHierarchy(HIERARCHY ROOT Hips," + id(a) + ",Before)"});
}

TEST_F(SceneWidgetTest, AFailedInitialisationIsTriedAgainAtTheNextShow)
{
    player.initOk = false;
    widget.reset(new YTMotionSceneWidget(nullptr, &player));
    widget->show();
    EXPECT_FALSE(widget->isInitialised());
    // Showing a widget that is already visible would bring no new show event, so it is hidden
    // first.
    widget->hide();
    player.initOk = true;
    widget->show();
    EXPECT_TRUE(widget->isInitialised());
    // One failed attempt and one that succeeded.
    EXPECT_EQ(player.initCalls, 2);
    // Destroyed here so that its release can be counted: one in total, in spite of two
    // initialisations.
    widget.reset();
    EXPECT_EQ(player.callsOf("release").size(), 1u);
}

TEST_F(SceneWidgetTest, TheApplicationHearsOnceThatTheViewIsReady)
{
    struct ReadyCount : ZUApplication::IDelegate {
        // Counts the announcements. It is declared before the application, so it outlives it.
        int ready = 0;
        void OnSceneReady() override { ++ready; }
    } count;
    testsupport::TestHost host;
    ZUApplication sdk(&host, {});
    sdk.initialize();
    sdk.addDelegate(&count);
    player.initOk = false;
    widget.reset(new YTMotionSceneWidget(nullptr, &player));
    widget->show();
    EXPECT_EQ(count.ready, 0);  // not ready: not announced
    widget->hide();
    player.initOk = true;
    widget->show();
    EXPECT_EQ(count.ready, 1);
    widget->hide();
    widget->show();
    // Showing the widget again does not repeat the announcement once it was made.
    EXPECT_EQ(count.ready, 1);
    sdk.removeDelegate(&count);
    // The application is a local of this test and would be gone by TearDown, so the widget is
    // destroyed while it still exists.
    widget.reset();
}

}  // namespace
