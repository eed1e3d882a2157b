/*
 * Tests the registry through which scene nodes, views, widgets, a directory and a dirty flag are
 * shared. A peer struct fills it through private setters and the tests read it back through the
 * public getters. Both tests use the same singleton, so each ends with releaseIns, and the first
 * also begins with it to drop anything an earlier test left behind.
 */
#include "stage/frameexchange/scene_cfg_share.h"

#include <osg/Group>
#include <osg/Switch>
#include <osg/ref_ptr>

#include <gtest/gtest.h>

namespace FrameExchange {
// The test's own way to the private setters.
struct SceneCfgShareTestPeer {
    // Access to the private setters rests on a friend declaration that names this struct and its
    // namespace, so renaming or moving the struct breaks the build.
    static void setRoot(osg::Group* g) { SceneCfgShare::instance()->setRootSceneNode(g); }
    static void setGround(osg::Switch* s) { SceneCfgShare::instance()->setGroundSceneNode(s); }
    static void setExecDir(const std::string& d) { SceneCfgShare::instance()->setExecDir(d); }
    static void setDirty(bool d) { SceneCfgShare::instance()->setViewSizeDirtyFlag(d); }
};
}  // namespace FrameExchange

namespace {

using FrameExchange::SceneCfgShare;
using Peer = FrameExchange::SceneCfgShareTestPeer;

TEST(SceneRegistry, GettersAreEmptyBeforeTheirSetter)
{
    SceneCfgShare::releaseIns();
    SceneCfgShare* r = SceneCfgShare::instance();
    EXPECT_EQ(r->getRootScenNode(), nullptr);
    EXPECT_EQ(r->getDefaultSceneNode(), nullptr);
    EXPECT_EQ(r->getCollisionSceneNode(), nullptr);
    EXPECT_EQ(r->getShadowSceneNode(), nullptr);
    EXPECT_EQ(r->getCharacterSceneNode(), nullptr);
    EXPECT_EQ(r->getMainViewPtr(), nullptr);
    EXPECT_EQ(r->getCompositeViewer(), nullptr);
    EXPECT_EQ(r->getGroundSceneNode(), nullptr);
    EXPECT_EQ(r->getOriginMarkerSceneNode(), nullptr);
    EXPECT_EQ(r->getBaseAnimationManager(), nullptr);
    EXPECT_EQ(r->getRenderForHwnd(), nullptr);
    EXPECT_EQ(r->getRenderWindowQT(), nullptr);
    EXPECT_EQ(r->getMainCameraViewEventHandler(), nullptr);
    EXPECT_EQ(r->getRenderWindowQTSingleThread(), nullptr);
    EXPECT_EQ(r->getMainQWidget(), nullptr);
    EXPECT_EQ(r->GetExecDir(), "");
    EXPECT_EQ(r->getSpliterHelper(), nullptr);
    EXPECT_EQ(r->getMainRootItemPtr(), nullptr);
    EXPECT_EQ(r->getRootSpliterPtr(), nullptr);
    EXPECT_FALSE(r->getViewSizeDirtyFlag());
    SceneCfgShare::releaseIns();
}

TEST(SceneRegistry, LastSetWinsAndReleaseLeavesObjectsAlive)
{
    // Each ref_ptr holds the one reference to its node, which is the baseline for the counts of 1
    // below. A registry that took its own reference would raise them to 2.
    osg::ref_ptr<osg::Group> first = new osg::Group;
    osg::ref_ptr<osg::Group> second = new osg::Group;
    osg::ref_ptr<osg::Switch> ground = new osg::Switch;
    first->setName("first");
    Peer::setRoot(first.get());
    Peer::setRoot(second.get());
    Peer::setGround(ground.get());
    Peer::setExecDir("/opt/x");
    Peer::setDirty(true);
    SceneCfgShare* r = SceneCfgShare::instance();
    EXPECT_EQ(r->getRootScenNode(), second.get());
    EXPECT_EQ(r->getGroundSceneNode(), ground.get());
    EXPECT_EQ(r->GetExecDir(), "/opt/x");
    EXPECT_TRUE(r->getViewSizeDirtyFlag());
    // the registry holds no references
    EXPECT_EQ(first->referenceCount(), 1);
    EXPECT_EQ(second->referenceCount(), 1);

    // The copy takes over the stored pointers.
    SceneCfgShare copy(*r);
    EXPECT_EQ(copy.getRootScenNode(), second.get());

    SceneCfgShare::releaseIns();
    SceneCfgShare::releaseIns();
    // second and ground were registered at the time of the release and first had been replaced
    // before it. All three must still be usable here.
    EXPECT_EQ(second->referenceCount(), 1);
    EXPECT_EQ(ground->referenceCount(), 1);
    EXPECT_EQ(first->getName(), "first");
    // Calling instance after a release gives an empty registry, which then needs the final
    // releaseIns.
    EXPECT_EQ(SceneCfgShare::instance()->getRootScenNode(), nullptr);
    SceneCfgShare::releaseIns();
}

}  // namespace
