// The scene view module inside a module host: its tool bar, switches, layouts and its
// reactions to the actor list.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>

#include <memory>

#include "app/shell/widgets/qtoolbarex.h"
#include "app/workspace/mr_module.h"
#include "app/workspace/ytmotionscenewidget.h"
#include "tests/app/workspace/support/recordingplayer.h"
#include "tests/app/workspace/support/sceneenv.h"

namespace {

using namespace workspacetest;

// Runs the module in an application object with a simulated host, with a recording player in place
// of the real view. Tests compare the recorded call texts, so both the order and the arguments of
// the calls matter.
struct SceneModuleTest : ::testing::Test {
    static void SetUpTestSuite() { startSolverServicesOnce(); }
    void SetUp() override
    {
        emptyActorList();
        // Must be in place before the application is initialized, because the module's scene
        // widget is made then and takes the default player.
        YTMotionSceneWidget::setDefaultPlayer(&player);
        sdk.reset(new ZUApplication(&host, {{"MR_Module", &createMRModule}}));
        sdk->initialize();
        ASSERT_EQ(sdk->modules().size(), 1);
        module = dynamic_cast<MR_Module*>(sdk->modules().first());
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override
    {
        // The application and its module go first, while the player they use still exists. The
        // default is then cleared, since the player is a member and dies with the test.
        sdk->release();
        sdk.reset();
        YTMotionSceneWidget::setDefaultPlayer(nullptr);
        emptyActorList();
    }
    // Showing the form gives the scene widget its first show, which initialises it. The calls made
    // on the way are cleared, so a test sees only what it causes itself. A failed assertion here
    // leaves this helper, not the calling test.
    void showForm()
    {
        host.form.show();
        ASSERT_TRUE(module->sceneWidget()->isInitialised());
        player.clear();
    }
    // Writes the id as an unsigned decimal, the form used in the recorded calls.
    static std::string id(Actor* a) { return std::to_string(static_cast<unsigned>(a->actorId())); }

    RecordingPlayer player;
    SceneHost host;
    std::unique_ptr<ZUApplication> sdk;
    MR_Module* module = nullptr;
};

TEST_F(SceneModuleTest, BuildsTheToolBarWithItsInitialStatesUnsent)
{
    ASSERT_EQ(host.bars.size(), 1);
    EXPECT_EQ(host.bars[0], static_cast<QToolBar*>(module->toolBar()));
    EXPECT_EQ(module->toolBar()->objectName(), "SceneViewToolBar");
    EXPECT_EQ(module->toolBar()->iconSize(), QSize(32, 32));
    // The widget is a child of the host's form, which is why showing the form is enough to show
    // it.
    EXPECT_EQ(module->sceneWidget()->parentWidget(), &host.form);
    QStringList layouts;
    for (QAction* a : module->layoutMenu()->actions()) layouts << a->text();
    EXPECT_EQ(layouts, QStringList({"Single", "Double", "Triple", "Quadruple"}));
    EXPECT_EQ(module->viewButton()->text(), "&View ");
    EXPECT_EQ(module->viewButton()->width(), 80);
    // These are the defaults that other tests start from: background, center of mass and origin
    // marker on, camera track and shadow off.
    const struct {
        QAction* action;
        const char* text;
        bool checked;
    } rows[] = {{module->backgroundAction(), "Background", true},
                {module->cameraTrackAction(), "Camera Track", false},
                {module->centerOfMassAction(), "Center of Mass", true},
                {module->shadowAction(), "Shadow", false},
                {module->originMarkerAction(), "Origin Marker", true}};
    for (const auto& r : rows) {
        EXPECT_EQ(r.action->text(), r.text);
        EXPECT_TRUE(r.action->isCheckable());
        EXPECT_EQ(r.action->isChecked(), r.checked) << r.text;
    }
    showForm();
    EXPECT_TRUE(player.calls().empty());
}

TEST_F(SceneModuleTest, SwitchesBeforeTheFirstShowChangeOnlyTheAction)
{
    // Before the first show the action changes its state but nothing goes to the player.
    module->backgroundAction()->setChecked(false);
    EXPECT_FALSE(module->backgroundAction()->isChecked());
    EXPECT_TRUE(player.calls().empty());
    showForm();
    // An action signals only a real change. The background was switched off above, so switching it
    // on is a change and is sent; from its default state this line would send nothing.
    module->backgroundAction()->setChecked(true);
    module->shadowAction()->setChecked(true);
    module->centerOfMassAction()->setChecked(false);
    module->originMarkerAction()->setChecked(false);
    const std::vector<std::string> expected = {"changeGroundVisible(1)", "changeShadowVisible(1)",
                                               "changeCenterOfMassVisible(0,)", "changeOriginMarkerVisible(0)"};
    EXPECT_EQ(player.calls(), expected);
}

TEST_F(SceneModuleTest, LayoutsSendTheirIndex)
{
    showForm();
    // Triggered in menu order, so "Single" must send 0 and "Quadruple" 3.
    for (QAction* a : module->layoutMenu()->actions()) a->trigger();
    const std::vector<std::string> expected = {"changeViewLayout(0)", "changeViewLayout(1)", "changeViewLayout(2)",
                                               "changeViewLayout(3)"};
    EXPECT_EQ(player.calls(), expected);
}

TEST_F(SceneModuleTest, CameraTrackFollowsTheCurrentActor)
{
    showForm();
    module->cameraTrackAction()->setChecked(true);
    // There is no actor yet, so the trace is switched on with id 0.
    EXPECT_EQ(player.calls(), std::vector<std::string>{"setCameraTraceState(1,0)"});
    EXPECT_TRUE(module->cameraTrackOn());
    player.clear();
    Actor* a = addBareActor("Tracked");
    // The new actor becomes current and the trace follows it, also across its first build.
    const auto traces = player.callsOf("setCameraTraceState");
    // Guards front() and back(), which must not be called on an empty list.
    ASSERT_FALSE(traces.empty());
    // Only the first and last calls are compared. The first build may switch the trace off and on
    // again in between, and what counts is that it ends on the new actor.
    EXPECT_EQ(traces.front(), "setCameraTraceState(1," + id(a) + ")");
    EXPECT_EQ(traces.back(), "setCameraTraceState(1," + id(a) + ")");
}

TEST_F(SceneModuleTest, RenamedAndRemovedActorsReachTheView)
{
    Actor* a = addBareActor("Old");
    showForm();
    a->setName("New");  // the list tells its observers
    // Read before the removal, after which the actor must not be used.
    const std::string aid = id(a);
    ActorsManager::instance().removeActor(a, true);
    // Comparing with a one-element list also rules out a second notice for the same change.
    EXPECT_EQ(player.callsOf("changeActorName"), std::vector<std::string>{"changeActorName(" + aid + ",New)"});
    EXPECT_EQ(player.callsOf("removeActorById"), std::vector<std::string>{"removeActorById(" + aid + ")"});
}

TEST_F(SceneModuleTest, HomeViewFromTheViewMenuAndItsKeySendsTheCamerasHome)
{
    EXPECT_TRUE(module->viewButton()->menu()->actions().contains(module->homeViewAction()));
    EXPECT_EQ(module->homeViewAction()->text(), "Home View");
    // Yields null when no shortcut was registered under that name, hence the assertion before its
    // use.
    QShortcut* key = host.shortcuts.value("Home View");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->key(), QKeySequence(Qt::Key_Home));
    showForm();
    module->homeViewAction()->trigger();
    // The signal is emitted directly, so the test needs neither keyboard focus nor a key event.
    emit key->activated();
    // One reset comes from the menu action and one from the key. The outer parentheses keep the
    // macro from splitting the list at its comma.
    EXPECT_EQ(player.calls(), (std::vector<std::string>{"resetCameraTraceOffset", "resetCameraTraceOffset"}));
}

TEST_F(SceneModuleTest, FullScreenTogglesAndTheViewsEscapeLeavesIt)
{
    module->fullScreenAction()->trigger();
    EXPECT_TRUE(host.fullScreen);
    module->fullScreenAction()->trigger();
    EXPECT_FALSE(host.fullScreen);
    module->fullScreenAction()->trigger();
    // Called by name through the meta-object system, which returns false if the widget has no such
    // invokable method. Renaming it therefore fails here and not at compile time.
    ASSERT_TRUE(QMetaObject::invokeMethod(module->sceneWidget(), "ExitFullScreenState"));
    EXPECT_FALSE(host.fullScreen);
    // Leaving full screen a second time must not reach the host, so its change counter has to stay
    // where it is.
    const int changes = host.fullScreenChanges;
    QMetaObject::invokeMethod(module->sceneWidget(), "ExitFullScreenState");
    EXPECT_EQ(host.fullScreenChanges, changes);
}

}  // namespace
