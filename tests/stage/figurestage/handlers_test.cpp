// The scene commands the render loop runs for the capture form: reset, contact colours,
// camera home and camera trace.
#include "external/glstatekit/internal/state_writer.h"
#include "fixture.h"

#include <osg/Material>
#include <osgGA/TrackballManipulator>
#include <osgViewer/View>

#include <gtest/gtest.h>

namespace {

using FigureStage::CharacterizationManager;
using GlStateKit::GlStateKitManager;
using GlStateKit::StateWriter;

// The braces zero every other member, so only the three colour values differ between two results.
BVH_STICKCONTACT_COLOR colour(float r, float g, float b)
{
    BVH_STICKCONTACT_COLOR c{};
    c.second[0] = r;
    c.second[1] = g;
    c.second[2] = b;
    return c;
}

// The tint a contact colour gives a joint's bone (none: a zero colour).
osg::Vec4f tintOf(osg::Node* bone)
{
    // Each step may be missing: the bone, its state set or the material. All of these give the
    // zero vector, which cannot be mistaken for a tint because a tint has an alpha of 1.
    const osg::StateSet* ss = bone ? bone->getStateSet() : nullptr;
    const auto* m = ss ? dynamic_cast<const osg::Material*>(ss->getAttribute(osg::StateAttribute::MATERIAL)) : nullptr;
    return m ? m->getDiffuse(osg::Material::FRONT) : osg::Vec4f();
}

struct Handlers : ::testing::Test {
    // Declared before fs so that the scene is registered before this fixture asks for the manager.
    // Stage's destructor releases that manager, so fs is valid only within one test.
    figtest::Stage stage;
    std::string walk = figtest::readFile(figtest::fixture("walk.bvh"));
    CharacterizationManager* fs = CharacterizationManager::instance();

    void SetUp() override { ASSERT_TRUE(fs->initalCharacterModel(figtest::binDir())); }
    void TearDown() override
    {
        // The trace state is set through static functions and is not tied to the fixture's
        // objects, so each part is put back by hand.
        StateWriter::setCameraTraceState(false);
        StateWriter::setCameraTraceActorId(std::string());
        StateWriter::setCameraTraceMatrix(osg::Matrixd::identity());
        // Stored colours outlive the test: later tests in this program build actors too.
        StateWriter::clearContactColors();
    }
    // The key is the actor's id as text, "1" for id 1. An unknown actor or joint gives null, which
    // tintOf accepts.
    osg::Node* bone(const std::string& key, const std::string& joint)
    {
        auto a = fs->actors().find(key);
        if (a == fs->actors().end())
            return nullptr;
        auto j = a->second.joints.find(joint);
        return j == a->second.joints.end() ? nullptr : j->second;
    }
    bool contactColour(const std::string& joint, const BVH_STICKCONTACT_COLOR& c)
    {
        BVHTaskCommand::TaskCommand cmd;
        // The command is run only if it could be made, so true means that both steps worked.
        return fs->ChangeActorStactColorCommand(joint, c, &cmd) && figtest::run(cmd);
    }
};

TEST_F(Handlers, ResetTakesEveryActorOutOfTheSceneAndTheRegistry)
{
    ASSERT_TRUE(stage.build(walk, 1, "A"));
    ASSERT_TRUE(stage.build(walk, 2, "B"));
    ASSERT_EQ(stage.characters->getNumChildren(), 2u);
    BVHTaskCommand::TaskCommand cmd;
    // This call only fills the command; the registry and the scene are checked after it has run.
    ASSERT_TRUE(fs->ResetCharacterizationManager(&cmd));
    EXPECT_TRUE(figtest::run(cmd));
    EXPECT_TRUE(fs->actors().empty());
    EXPECT_EQ(stage.characters->getNumChildren(), 0u);
    // the manager builds again after a reset
    EXPECT_TRUE(stage.build(walk, 3, "C"));
    EXPECT_EQ(fs->actors().count("3"), 1u);
}

TEST_F(Handlers, AContactColourTintsTheJointOfEveryActorAndIsStored)
{
    ASSERT_TRUE(stage.build(walk, 1, "A"));
    ASSERT_TRUE(stage.build(walk, 2, "B"));
    EXPECT_TRUE(contactColour("LeftFoot", colour(0.f, 1.f, 0.25f)));
    for (const char* key : {"1", "2"}) {
        EXPECT_EQ(tintOf(bone(key, "LeftFoot")), osg::Vec4f(0.f, 1.f, 0.25f, 1.f)) << key;
        EXPECT_EQ(tintOf(bone(key, "LeftLeg")), osg::Vec4f()) << key;  // no colour stored for it
    }
    BVH_STICKCONTACT_COLOR stored{};
    // Reads the colour back from the store, apart from the materials on the bones, since actors
    // built later take theirs from there.
    ASSERT_TRUE(GlStateKitManager::instance()->getContactColor("LeftFoot", stored));
    EXPECT_FLOAT_EQ(stored.second[1], 1.f);
    EXPECT_FLOAT_EQ(stored.second[2], 0.25f);
}

TEST_F(Handlers, StoredContactColoursTintActorsBuiltLater)
{
    // No actor exists yet, and the command still succeeds: storing the colour does not depend on
    // there being a joint to tint.
    EXPECT_TRUE(contactColour("RightFoot", colour(1.f, 0.5f, 0.f)));
    ASSERT_TRUE(stage.build(walk, 4, "Later"));
    EXPECT_EQ(tintOf(bone("4", "RightFoot")), osg::Vec4f(1.f, 0.5f, 0.f, 1.f));
    // a rebuild of the same key gets it too
    ASSERT_TRUE(stage.build(walk, 4, "Later"));
    // The second build replaces the actor under key "4" with new bones, so the tint must have been
    // applied again.
    EXPECT_EQ(tintOf(bone("4", "RightFoot")), osg::Vec4f(1.f, 0.5f, 0.f, 1.f));
}

TEST_F(Handlers, CameraTraceIsStoredAndReadBack)
{
    bool on = false;
    // A value the store would not give, so a read that left key untouched would fail the check.
    std::string key = "unset";
    BVHTaskCommand::TaskCommand follow;
    ASSERT_TRUE(fs->CameraTrace(&follow, true, "7"));
    EXPECT_TRUE(figtest::run(follow));
    ASSERT_TRUE(fs->GetCameraTraceState(on, key));
    EXPECT_TRUE(on);
    EXPECT_EQ(key, "7");

    BVHTaskCommand::TaskCommand stop;
    ASSERT_TRUE(fs->CameraTrace(&stop, false, ""));
    EXPECT_TRUE(figtest::run(stop));
    ASSERT_TRUE(fs->GetCameraTraceState(on, key));
    EXPECT_FALSE(on);
    // Key still held "7" from the first read, so the empty string shows that stopping replaced the
    // stored id too.
    EXPECT_EQ(key, "");
}

TEST_F(Handlers, CameraHomeSendsEveryViewHomeAndClearsTheTraceMatrix)
{
    osg::ref_ptr<osgViewer::CompositeViewer> viewer = new osgViewer::CompositeViewer;
    std::vector<osg::ref_ptr<osgGA::TrackballManipulator>> manipulators;
    for (int i = 0; i < 2; ++i) {
        osg::ref_ptr<osgViewer::View> view = new osgViewer::View;
        osg::ref_ptr<osgGA::TrackballManipulator> m = new osgGA::TrackballManipulator;
        // With automatic computing on, going home would work out a position from the scene and
        // overwrite the one set below.
        m->setAutoComputeHomePosition(false);
        // The eye is at y = -10 for the first view and -11 for the second, so each must return to
        // its own home and not to a shared one.
        m->setHomePosition(osg::Vec3d(0, -10 - i, 2), osg::Vec3d(0, 0, 1), osg::Vec3d(0, 0, 1));
        view->setCameraManipulator(m.get(), false);
        // Moves the camera away from home first; otherwise the check would pass even if the
        // command did nothing.
        m->setByMatrix(osg::Matrixd::translate(5, 5, 5));
        viewer->addView(view.get());
        manipulators.push_back(m);
    }
    viewer->addView(new osgViewer::View);  // a view without a manipulator is left alone
    FrameExchange::SceneCfgShareTestPeer::setViewer(viewer.get());
    // Any matrix but the identity will do, so that the clearing can be seen.
    StateWriter::setCameraTraceMatrix(osg::Matrixd::translate(1, 2, 3));

    BVHTaskCommand::TaskCommand cmd;
    ASSERT_TRUE(fs->CameraHomePosition(&cmd));
    EXPECT_TRUE(figtest::run(cmd));
    // The viewer is local to this test, so the shared configuration must drop it before it goes
    // out of scope.
    FrameExchange::SceneCfgShareTestPeer::setViewer(nullptr);

    for (int i = 0; i < 2; ++i) {
        osg::Vec3d eye, centre, up;
        manipulators[size_t(i)]->getTransformation(eye, centre, up);
        EXPECT_LT((eye - osg::Vec3d(0, -10 - i, 2)).length(), 1e-6) << i;
        EXPECT_LT((centre - osg::Vec3d(0, 0, 1)).length(), 1e-6) << i;
    }
    EXPECT_TRUE(GlStateKitManager::instance()->getCameraTraceMatrix().isIdentity());
}

TEST_F(Handlers, CameraHomeWithoutAViewerOnlyClearsTheTraceMatrix)
{
    // No viewer is registered here, so the matrix is the only thing the command can change, and it
    // must still report success.
    StateWriter::setCameraTraceMatrix(osg::Matrixd::translate(1, 2, 3));
    BVHTaskCommand::TaskCommand cmd;
    ASSERT_TRUE(fs->CameraHomePosition(&cmd));
    EXPECT_TRUE(figtest::run(cmd));
    EXPECT_TRUE(GlStateKitManager::instance()->getCameraTraceMatrix().isIdentity());
}

}  // namespace
