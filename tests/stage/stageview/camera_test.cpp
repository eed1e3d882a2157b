/*
 * Drives the camera manipulator with made-up mouse and key events on a scene of one box and checks
 * its centre, distance and matrices. Events wait in an osgGA queue until feed hands them to the
 * manipulator, while actor position, follow and trace settings reach it through shared state.
 * Follow and trace act when the view matrix is requested, so tests call getInverseMatrix for its
 * side effect before they read the centre. The shared state outlives a test, hence the reset in
 * TearDown.
 */
#include "stage/stageview/camera_manipulator.h"

#include "external/glstatekit/internal/state_writer.h"

#include <osg/Geode>
#include <osg/Group>
#include <osg/ShapeDrawable>
#include <osgGA/EventQueue>

#include <gtest/gtest.h>

namespace {

using StageView::SceneGraphCameraManipulator;
using GEA = osgGA::GUIEventAdapter;
using W = GlStateKit::StateWriter;

// home and handle need an action adapter, and its three request methods are pure virtual. There is
// no window to redraw, so they do nothing.
class NullActions : public osgGA::GUIActionAdapter {
public:
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        scene = new osg::Group;
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        // A cube 1000 wide around the origin gives the scene node real bounds.
        geode->addDrawable(new osg::ShapeDrawable(new osg::Box(osg::Vec3(), 1000.f)));
        scene->addChild(geode);
        cam = new SceneGraphCameraManipulator;
        cam->setNode(scene.get());
        queue = new osgGA::EventQueue;
        // This range puts (320, 240), where the drags begin, in the middle of the window.
        queue->setMouseInputRange(0, 0, 640, 480);
        // createEvent only builds an event to pass to home; it does not add it to the queue, so
        // the first feed does not see it.
        osg::ref_ptr<GEA> dummy = queue->createEvent();
        cam->home(*dummy, actions);
    }
    void TearDown() override
    {
        W::setCameraTraceState(false);
        W::setCameraTraceMatrix(osg::Matrixd::identity());
        W::setCameraFollowActorRotate(false);
        W::setCurActorPosition(osg::Vec3d());
    }
    void feed()
    {
        // takeEvents empties the queue, so each feed delivers just what was queued since the last
        // one.
        osgGA::EventQueue::Events events;
        queue->takeEvents(events);
        for (auto& e : events)
            cam->handle(*e->asGUIEventAdapter(), actions);
    }
    // getMatrix places the camera in the world, so its translation is the eye point. The inverse
    // is the view matrix.
    osg::Vec3d eye() const { return cam->getMatrix().getTrans(); }

    osg::ref_ptr<osg::Group> scene;
    osg::ref_ptr<SceneGraphCameraManipulator> cam;
    osg::ref_ptr<osgGA::EventQueue> queue;
    NullActions actions;
};

TEST_F(CameraTest, HomeLooksAtOriginFromBehindAndAbove)
{
    osg::Vec3d e, c, up;
    cam->getHomePosition(e, c, up);
    EXPECT_EQ(e, osg::Vec3d(0, -1000, 300));
    EXPECT_EQ(c, osg::Vec3d(0, 0, 0));
    EXPECT_NEAR(up.x(), 0.0, 1e-6);
    // 0.2588 and 0.9659 are the sine and cosine of 15 degrees, so up is a unit vector tipped from
    // z towards positive y.
    EXPECT_NEAR(up.y(), 0.2588, 1e-4);
    EXPECT_NEAR(up.z(), 0.9659, 1e-4);
    EXPECT_NEAR((eye() - osg::Vec3d(0, -1000, 300)).length(), 0.0, 1e-6);
    EXPECT_NEAR(cam->getCenter().length(), 0.0, 1e-9);
}

TEST_F(CameraTest, WheelUpMovesCloserAndDownAway)
{
    const double d0 = cam->getDistance();
    queue->mouseScroll(GEA::SCROLL_UP);
    feed();
    const double d1 = cam->getDistance();
    EXPECT_LT(d1, d0);
    // Two steps out follow one step in, so the test does not depend on one step down exactly
    // undoing one step up.
    queue->mouseScroll(GEA::SCROLL_DOWN);
    queue->mouseScroll(GEA::SCROLL_DOWN);
    feed();
    EXPECT_GT(cam->getDistance(), d1);
}

TEST_F(CameraTest, MiddleDragChangesNothingRightDragRotates)
{
    const osg::Matrixd before = cam->getMatrix();
    queue->mouseButtonPress(320, 240, 2);
    queue->mouseMotion(380, 260);
    queue->mouseMotion(440, 300);
    queue->mouseButtonRelease(440, 300, 2);
    feed();
    // The comparison is exact on purpose: a middle drag may not even cause a rounding change.
    EXPECT_EQ(cam->getMatrix(), before);

    queue->mouseButtonPress(320, 240, 3);
    queue->mouseMotion(380, 260);
    queue->mouseMotion(440, 300);
    feed();
    EXPECT_NE(cam->getMatrix(), before);
    // The rotation turns around the centre, so the eye moves while the centre stays at the origin.
    EXPECT_NEAR(cam->getCenter().length(), 0.0, 1e-9);
}

TEST_F(CameraTest, FollowKeyCentresOnActorAndLeftPanEndsIt)
{
    // These coordinates have exact binary values, so the centre can be compared without a
    // tolerance.
    W::setCurActorPosition(osg::Vec3d(120.25, -40.5, 90.0));
    queue->keyPress('f');
    feed();
    EXPECT_TRUE(GlStateKit::GlStateKitManager::instance()->getCameraFollowActorRotate());
    cam->getInverseMatrix();
    EXPECT_EQ(cam->getCenter(), osg::Vec3d(120.25, -40.5, 90.0));

    queue->mouseButtonPress(320, 240, 1);
    queue->mouseMotion(330, 250);
    queue->mouseMotion(340, 260);
    feed();
    EXPECT_FALSE(GlStateKit::GlStateKitManager::instance()->getCameraFollowActorRotate());
    const osg::Vec3d panned = cam->getCenter();
    EXPECT_NE(panned, osg::Vec3d(120.25, -40.5, 90.0));
    // The actor moves after the pan. If follow were still on, the next view matrix would pull the
    // centre to the origin instead of leaving it where the pan put it.
    W::setCurActorPosition(osg::Vec3d(0, 0, 0));
    cam->getInverseMatrix();
    EXPECT_EQ(cam->getCenter(), panned);

    // F released: follow off
    queue->keyPress('F');
    // Both events are handled in one feed, so the check sees just the state after the release.
    queue->keyRelease('F');
    feed();
    EXPECT_FALSE(GlStateKit::GlStateKitManager::instance()->getCameraFollowActorRotate());
}

TEST_F(CameraTest, TraceMovesCentrePerViewMatrix)
{
    W::setCameraTraceState(true);
    // The trace matrix is applied once for each view matrix requested: after one call x is 1,
    // after three it is 3. An extra getInverseMatrix call therefore moves the camera further.
    W::setCameraTraceMatrix(osg::Matrixd::translate(1.0, 0.0, 0.0));
    const double d = cam->getDistance();
    cam->getInverseMatrix();
    EXPECT_NEAR(cam->getCenter().x(), 1.0, 1e-9);
    cam->getInverseMatrix();
    cam->getInverseMatrix();
    EXPECT_NEAR(cam->getCenter().x(), 3.0, 1e-9);
    EXPECT_DOUBLE_EQ(cam->getDistance(), d);
    // Identity adds no movement, so the centre stays at 3 and does not jump back.
    W::setCameraTraceMatrix(osg::Matrixd::identity());
    cam->getInverseMatrix();
    EXPECT_NEAR(cam->getCenter().x(), 3.0, 1e-9);
    // trace wins over follow
    W::setCameraFollowActorRotate(true);
    W::setCurActorPosition(osg::Vec3d(50, 50, 50));
    cam->getInverseMatrix();
    EXPECT_NEAR(cam->getCenter().x(), 3.0, 1e-9);
}

TEST_F(CameraTest, MatricesAreInverse)
{
    // Rotating first means that the product is checked on a turned camera and not just on the home
    // view.
    queue->mouseButtonPress(320, 240, 3);
    queue->mouseMotion(350, 250);
    queue->mouseMotion(360, 270);
    feed();
    const osg::Matrixd prod = cam->getMatrix() * cam->getInverseMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(prod(r, c), r == c ? 1.0 : 0.0, 1e-6);
}

}  // namespace
