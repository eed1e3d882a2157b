/*
 * Checks the stage's scene graph and the commands that change it, without opening a window. The
 * fixture builds a scene, and its tests reach the nodes through the shared registry, run a command
 * directly on the calling thread, then compare the nodes with the render state the command should
 * have written. That render state outlives a scene and is read when the next one is built, so the
 * fixture puts the toggles back after a test. The remaining tests cover the facade with no render
 * widget, the step codes of its handlers, the single copy of the render state and the pre-frame
 * command queue.
 */
#include "stage/stageview/stage_scene.h"
#include "stage/stageview/render_widget.h"
#include "stage/stageview/stage_view.h"
#include "stage/stageview/internal/state_kit_seen.h"
#include "stage/frameexchange/internal/state_kit_seen.h"

#include "external/glstatekit/internal/state_writer.h"
#include "stage/frameexchange/scene_cfg_share.h"

#include <osg/Geode>
#include <osg/Image>
#include <osg/Texture2D>
#include <osg/Switch>
#include <osgShadow/ShadowedScene>
#include <osgShadow/SoftShadowMap>
#include <osgViewer/View>

#include <gtest/gtest.h>

namespace {

using namespace StageView;
using BVHTaskCommand::TaskCommand;
using FrameExchange::SceneCfgShare;
using GlStateKit::GlStateKitManager;

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed build ends SetUp here, and gtest then skips the test body, so the tests may use
        // root and reg without checking them.
        ASSERT_TRUE(builder.buildScene());
        root = builder.takeRoot();
        reg = SceneCfgShare::instance();
    }
    void TearDown() override
    {
        // The toggles live in a process-wide manager. Left changed, they would shape the scene
        // that the next SetUp builds, for example with a hidden ground.
        GlStateKit::StateWriter::setGroundVisible(true);
        GlStateKit::StateWriter::setShadowVisible(false);
        GlStateKit::StateWriter::setOriginMarkerVisible(true);
        GlStateKit::StateWriter::setCenterOfMassShow(true);
        SceneCfgShare::releaseIns();
    }
    // Fetches the geometry anew on each call by way of the registry, so it follows whichever scene
    // is registered. Returns null if the switch's first child is not a Geode.
    osg::Geometry* groundGeometry() const
    {
        auto* geode = dynamic_cast<osg::Geode*>(reg->getGroundSceneNode()->getChild(0));
        return geode ? geode->getDrawable(0)->asGeometry() : nullptr;
    }
    // Attaches a toggle handler to a local command and runs it at once, bypassing the queue. The
    // result is that of ProcessExec(); the result of attaching is ignored, and HandlerCodes checks
    // it instead.
    bool run(bool (StageViewQTIns::*attach)(bool, TaskCommand*), bool value)
    {
        TaskCommand cmd;
        (StageViewQTIns::instance()->*attach)(value, &cmd);
        return cmd.ProcessExec();
    }

    StageSceneBuilder builder;
    osg::ref_ptr<osg::Group> root;
    SceneCfgShare* reg = nullptr;
};

TEST_F(SceneTest, GraphIsRegistered)
{
    EXPECT_EQ(reg->getRootScenNode(), root.get());
    ASSERT_EQ(root->getNumChildren(), 2u);
    EXPECT_EQ(root->getChild(0), reg->getShadowSceneNode());
    EXPECT_EQ(reg->getCollisionSceneNode(), reg->getShadowSceneNode());
    osgShadow::ShadowedScene* shadowed = reg->getShadowSceneNode();
    ASSERT_EQ(shadowed->getNumChildren(), 2u);
    EXPECT_EQ(shadowed->getChild(0), reg->getDefaultSceneNode());
    EXPECT_EQ(shadowed->getChild(1), reg->getCharacterSceneNode());
    EXPECT_EQ(reg->getDefaultSceneNode()->getChild(0), reg->getGroundSceneNode());
    EXPECT_EQ(reg->getDefaultSceneNode()->getChild(1), reg->getOriginMarkerSceneNode());
}

// One quad from (5000, 5000) over 10000 units square at z = 0; its cells come from texture
// coordinates with one repeat every two 100-unit cells, drawn by the checker shader (or
// the checker texture where shaders are missing).
TEST_F(SceneTest, GroundIsOneQuadOfCheckerCells)
{
    osg::Geometry* g = groundGeometry();
    ASSERT_NE(g, nullptr);
    auto* v = dynamic_cast<osg::Vec3Array*>(g->getVertexArray());
    auto* t = dynamic_cast<osg::Vec2Array*>(g->getTexCoordArray(0));
    ASSERT_TRUE(v && t);
    ASSERT_EQ(v->size(), 4u);
    ASSERT_EQ(t->size(), 4u);
    EXPECT_EQ((*v)[0], osg::Vec3f(5000, 5000, 0));
    EXPECT_EQ((*v)[1], osg::Vec3f(-5000, 5000, 0));
    EXPECT_EQ((*v)[2], osg::Vec3f(5000, -5000, 0));
    EXPECT_EQ((*v)[3], osg::Vec3f(-5000, -5000, 0));
    // Dividing by 200 gives one texture repeat per 200 units. The corner at 5000 gets 25, so the
    // ground spans 50 repeats, or 100 cells, along a side.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ((*t)[i], osg::Vec2f((*v)[i].x(), (*v)[i].y()) / 200.f) << i;
    ASSERT_EQ(g->getNumPrimitiveSets(), 1u);
    EXPECT_EQ(g->getPrimitiveSet(0)->getMode(), GLenum(GL_TRIANGLE_STRIP));
    EXPECT_EQ(g->getPrimitiveSet(0)->getNumIndices(), 4u);
    // both triangles face up
    for (int k = 0; k < 2; ++k) {
        const osg::Vec3f a = (*v)[size_t(k)], b = (*v)[size_t(k + 1)], c = (*v)[size_t(k + 2)];
        // A triangle strip reverses the winding of its second triangle, so the operands are
        // swapped for k = 1. There a - b is (-10000, 10000) and c - b is (-10000, 0), whose cross
        // product has a positive z.
        const osg::Vec3f n = k == 0 ? (b - a) ^ (c - a) : (a - b) ^ (c - b);
        EXPECT_GT(n.z(), 0.f) << k;
    }
    // Mask 2 works with the shadow masks in ShadowOffThenOn: 2 & 1 is 0, so the ground casts no
    // shadow, while 2 & 2 lets it receive one.
    EXPECT_EQ(g->getNodeMask(), 2u);
    osg::StateSet* ss = g->getStateSet();
    EXPECT_EQ(ss->getMode(GL_LIGHTING) & osg::StateAttribute::ON, 0u);
    auto* texture = dynamic_cast<osg::Texture2D*>(ss->getTextureAttribute(0, osg::StateAttribute::TEXTURE));
    ASSERT_NE(texture, nullptr);
    const osg::Image* image = texture->getImage();
    ASSERT_TRUE(image && image->s() == 2 && image->t() == 2);
    // Equal values sit on the diagonals of the 2 x 2 image. Together with REPEAT wrapping this
    // continues the checker pattern across the whole quad.
    EXPECT_EQ(*image->data(0, 0), 128);
    EXPECT_EQ(*image->data(1, 0), 102);
    EXPECT_EQ(*image->data(0, 1), 102);
    EXPECT_EQ(*image->data(1, 1), 128);
    EXPECT_EQ(texture->getWrap(osg::Texture::WRAP_S), osg::Texture::REPEAT);
    EXPECT_NE(ss->getAttribute(osg::StateAttribute::PROGRAM), nullptr);
}

TEST_F(SceneTest, ShadowOffThenOn)
{
    osgShadow::ShadowedScene* s = reg->getShadowSceneNode();
    EXPECT_EQ(s->getShadowTechnique(), nullptr);
    // With no technique set, both masks are 3, which takes in nodes of mask 1 and of mask 2.
    // Turning shadows on narrows them to 1 for casting and 2 for receiving.
    EXPECT_EQ(s->getShadowSettings()->getCastsShadowTraversalMask(), 3u);
    EXPECT_EQ(s->getShadowSettings()->getReceivesShadowTraversalMask(), 3u);
    EXPECT_NE(groundGeometry()->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM), nullptr);
    EXPECT_TRUE(run(&StageViewQTIns::ChangeShadowVisible, true));
    EXPECT_NE(dynamic_cast<osgShadow::SoftShadowMap*>(s->getShadowTechnique()), nullptr);
    // the shadow technique's shader draws the ground then, from the checker texture
    EXPECT_EQ(groundGeometry()->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM), nullptr);
    EXPECT_EQ(s->getShadowSettings()->getCastsShadowTraversalMask(), 1u);
    EXPECT_EQ(s->getShadowSettings()->getReceivesShadowTraversalMask(), 2u);
    EXPECT_TRUE(GlStateKitManager::instance()->getShadowVisible());
    EXPECT_TRUE(run(&StageViewQTIns::ChangeShadowVisible, false));
    EXPECT_EQ(s->getShadowTechnique(), nullptr);
    // The checker program has to come back when shadows go off, so the toggle must undo its change
    // to the ground's state set as well as drop the technique.
    EXPECT_NE(groundGeometry()->getStateSet()->getAttribute(osg::StateAttribute::PROGRAM), nullptr);
    EXPECT_FALSE(GlStateKitManager::instance()->getShadowVisible());
}

TEST_F(SceneTest, SwitchCommandsRecordTheChoice)
{
    osg::Switch* ground = reg->getGroundSceneNode();
    osg::Switch* marker = reg->getOriginMarkerSceneNode();
    EXPECT_TRUE(ground->getValue(0));
    // A toggle has two effects that must agree: the switch node changes what is drawn now, and the
    // recorded state decides how a later scene starts.
    EXPECT_TRUE(run(&StageViewQTIns::ChangeGroundVisible, false));
    EXPECT_FALSE(ground->getValue(0));
    EXPECT_FALSE(GlStateKitManager::instance()->getGroundVisible());
    EXPECT_TRUE(run(&StageViewQTIns::ChangeOriginMarkerVisible, false));
    EXPECT_FALSE(marker->getValue(0));
    EXPECT_FALSE(GlStateKitManager::instance()->getOriginMarkerVisible());
    EXPECT_TRUE(run(&StageViewQTIns::ChangeGroundVisible, true));
    EXPECT_TRUE(ground->getValue(0));
    EXPECT_TRUE(GlStateKitManager::instance()->getGroundVisible());
}

TEST_F(SceneTest, StartsHiddenWhenStateSaysSo)
{
    // The state has to be written before buildScene(), which reads it. SetUp has already built one
    // scene with the default toggles, hence the second builder.
    GlStateKit::StateWriter::setGroundVisible(false);
    GlStateKit::StateWriter::setOriginMarkerVisible(false);
    GlStateKit::StateWriter::setShadowVisible(true);
    StageSceneBuilder second;
    ASSERT_TRUE(second.buildScene());
    osg::ref_ptr<osg::Group> r = second.takeRoot();
    // The registry now hands out the nodes of the second scene, so reg needs no refresh.
    EXPECT_FALSE(reg->getGroundSceneNode()->getValue(0));
    EXPECT_FALSE(reg->getOriginMarkerSceneNode()->getValue(0));
    EXPECT_NE(reg->getShadowSceneNode()->getShadowTechnique(), nullptr);
    EXPECT_EQ(reg->getShadowSceneNode()->getShadowSettings()->getCastsShadowTraversalMask(), 1u);
}

TEST_F(SceneTest, CentreOfMassCommandSetsOnlyTheFlag)
{
    const unsigned groundValue = reg->getGroundSceneNode()->getValue(0);
    const unsigned children = reg->getCharacterSceneNode()->getNumChildren();
    TaskCommand cmd;
    // Attached by hand rather than through run(), because the handler's code is read before the
    // command is executed.
    StageViewQTIns::instance()->ChangeCenterOfMassShow(false, &cmd);
    EXPECT_EQ(cmd.cmdExcImp()->prepareCode(), 29);
    EXPECT_TRUE(cmd.ProcessExec());
    EXPECT_FALSE(GlStateKitManager::instance()->getCenterOfMassShow());
    EXPECT_EQ(reg->getGroundSceneNode()->getValue(0), groundValue);
    EXPECT_EQ(reg->getCharacterSceneNode()->getNumChildren(), children);
}

TEST(StageFacade, WithoutRenderWidget)
{
    StageViewQTIns* s = StageViewQTIns::instance();
    TaskCommand cmd;
    // With no widget there is no queue to take the command, so the push is refused and cmd stays
    // with the caller.
    EXPECT_FALSE(s->pushPreFrameUpdateCmd(&cmd));
    EXPECT_FALSE(s->EnableRenderUpdate());
    EXPECT_FALSE(s->DisableRenderUpdate());
    EXPECT_TRUE(s->ViewResize());
    EXPECT_FALSE(s->ViewResize(640, 480));
    EXPECT_FALSE(s->initalRenderIns(nullptr));
    // Attaching a handler needs no widget, so this succeeds. The lack of views shows up when the
    // command is executed.
    EXPECT_TRUE(s->ChangeViewLayout(ViewLayout_Four, &cmd));
    EXPECT_EQ(cmd.cmdExcImp()->flag(), 0);
    EXPECT_EQ(cmd.cmdExcImp()->prepareCode(), 5);
    // no views and no cells: the hooks fail, nothing breaks
    EXPECT_FALSE(cmd.ProcessExec());
    EXPECT_FALSE(s->ChangeGroundVisible(true, nullptr));
    StageViewQTIns::releaseIns();
    // The second call comes when the instance is already gone and must do nothing.
    StageViewQTIns::releaseIns();
}

TEST(StageFacade, HandlerCodes)
{
    // One toggle with its expected flag and the first of its three step codes. Prepare, execute
    // and finish use consecutive numbers, so a first code of 8 means 8, 9 and 10, and the next
    // toggle starts at 11.
    struct Row {
        bool (StageViewQTIns::*attach)(bool, TaskCommand*);
        int flag, first;
    };
    const Row rows[] = {{&StageViewQTIns::ChangeGroundVisible, 1, 8},
                        {&StageViewQTIns::ChangeShadowVisible, 1, 11},
                        {&StageViewQTIns::ChangeOriginMarkerVisible, 1, 14},
                        {&StageViewQTIns::ChangeCenterOfMassShow, 1, 29}};
    for (const Row& r : rows) {
        TaskCommand cmd;
        EXPECT_TRUE((StageViewQTIns::instance()->*r.attach)(true, &cmd));
        EXPECT_EQ(cmd.cmdExcImp()->flag(), r.flag);
        EXPECT_EQ(cmd.cmdExcImp()->prepareCode(), r.first);
        EXPECT_EQ(cmd.cmdExcImp()->executeCode(), r.first + 1);
        EXPECT_EQ(cmd.cmdExcImp()->finishCode(), r.first + 2);
    }
    StageViewQTIns::releaseIns();
}

// Compares addresses taken inside two modules. If each module carried its own copy of the
// singleton, a toggle written through one would go unnoticed by the other.
TEST(StageFacade, OneSharedRenderState)
{
    const GlStateKit::GlStateKitManager* viaView = stateKitSeenByStageView();
    const GlStateKit::GlStateKitManager* viaFrames = FrameExchange::stateKitSeenByFrameExchange();
    EXPECT_EQ(viaView, viaFrames);
    EXPECT_EQ(viaView, GlStateKitManager::instance());
}

TEST(CommandQueue, ReleasingDeletesOnlyReleaseWhenEnded)
{
    PreFrameCommandQueue q;
    // This command lives on the stack, so clear() must drop it from the queue without deleting it.
    TaskCommand kept;
    auto* owned = new TaskCommand;  // LSan reports it if clear() leaves it
    owned->setReleaseWhenEnded(true);
    q.push(&kept);
    q.push(owned);
    EXPECT_EQ(q.size(), 2u);
    q.clear();
    EXPECT_EQ(q.size(), 0u);
    EXPECT_FALSE(kept.getExecEndState());
    // Starts as false so that the check below proves pop() wrote it. The zero wait makes pop()
    // return at once on an empty queue.
    bool empty = false;
    EXPECT_EQ(q.pop(empty, 0), nullptr);
    EXPECT_TRUE(empty);
}

}  // namespace
