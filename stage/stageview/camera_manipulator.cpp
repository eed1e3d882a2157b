/*
 * Turns mouse, wheel and key input into changes of the orbit centre, distance and rotation, from
 * which the view matrices are built. Following an actor runs through shared state: the F key sets
 * or clears a flag with StateWriter, and the next getInverseMatrix() call reads it and moves the
 * centre before building the view. Escape takes a separate path, as a Qt key event posted to the
 * registered render widget.
 */
#include "stage/stageview/camera_manipulator.h"

#include "external/glstatekit/internal/state_writer.h"
#include "stage/frameexchange/scene_cfg_share.h"
#include "stage/stageview/render_widget.h"

#include <osg/Quat>

#include <QCoreApplication>
#include <QKeyEvent>

namespace StageView {

using GEA = osgGA::GUIEventAdapter;

SceneGraphCameraManipulator::SceneGraphCameraManipulator(int flags) : osgGA::OrbitManipulator(flags)
{
    setAllowThrow(false);
}

osg::Matrixd SceneGraphCameraManipulator::getMatrix() const
{
    // OSG multiplies row vectors, so the factors act in reading order: back off along Z, rotate,
    // then shift to the centre. With no rotation, distance 5 and centre (1, 2, 3), the eye lands
    // at (1, 2, 8).
    return osg::Matrixd::translate(0., 0., _distance) * osg::Matrixd::rotate(_rotation) *
           osg::Matrixd::translate(_center);
}

osg::Matrixd SceneGraphCameraManipulator::getInverseMatrix() const
{
    // the view matrix is asked for once per frame: that is where the camera follows
    const_cast<SceneGraphCameraManipulator*>(this)->followActor();
    return osg::Matrixd::translate(-_center) * osg::Matrixd::rotate(_rotation.inverse()) *
           osg::Matrixd::translate(0., 0., -_distance);
}

// Tracing takes precedence over following. It adds a translation at each call, so an extra call
// within a frame moves the camera again; following assigns the actor's position and can be
// repeated without effect.
void SceneGraphCameraManipulator::followActor()
{
    GlStateKit::GlStateKitManager* state = GlStateKit::GlStateKitManager::instance();
    if (state->getCameraTraceState()) {
        _center += state->getCameraTraceMatrix().getTrans();
    } else if (state->getCameraFollowActorRotate()) {
        const osg::Vec3d p = state->getCurActorPosition();
        _center = osg::Vec3d(float(p.x()), float(p.y()), float(p.z()));
    }
}

void SceneGraphCameraManipulator::setNode(osg::Node* node)
{
    osgGA::OrbitManipulator::setNode(node);
    // The base class computes a home position only when automatic computation is on; this call
    // sets it in either case.
    computeHomePosition(nullptr, false);
}

void SceneGraphCameraManipulator::homePosition(osg::Vec3d& eye, osg::Vec3d& center, osg::Vec3d& up)
{
    eye.set(0., -1000., 300.);
    center.set(0., 0., 0.);
    // Tilts the Z axis 15 degrees forward, giving about (0, 0.259, 0.966), nearly perpendicular to
    // a line of sight that drops 300 over 1000, or about 16.7 degrees.
    osg::Vec3f u = osg::Quat(osg::DegreesToRadians(-15.0), osg::Vec3d(1., 0., 0.)) * osg::Vec3d(0., 0., 1.);
    u.normalize();
    up = u;
}

void SceneGraphCameraManipulator::computeHomePosition(const osg::Camera*, bool)
{
    osg::Vec3d eye, center, up;
    homePosition(eye, center, up);
    setHomePosition(eye, center, up, getAutoComputeHomePosition());
}

namespace {
bool isFollowKey(int key) { return key == 'f' || key == 'F'; }
}  // namespace

bool SceneGraphCameraManipulator::handleKeyDown(const GEA& ea, osgGA::GUIActionAdapter&)
{
    if (isFollowKey(ea.getKey()))
        GlStateKit::StateWriter::setCameraFollowActorRotate(true);
    // Leaves the key to other handlers. The base class is not called, so its space bar shortcut
    // for the home position does not run.
    return false;
}

bool SceneGraphCameraManipulator::handleKeyUp(const GEA& ea, osgGA::GUIActionAdapter&)
{
    if (isFollowKey(ea.getKey()))
        GlStateKit::StateWriter::setCameraFollowActorRotate(false);
    return false;
}

bool SceneGraphCameraManipulator::handleMouseWheel(const GEA& ea, osgGA::GUIActionAdapter& us)
{
    const GEA::ScrollingMotion sm = ea.getScrollingMotion();
    if (((sm == GEA::SCROLL_DOWN && _wheelZoomFactor > 0.) || (sm == GEA::SCROLL_UP && _wheelZoomFactor < 0.)) &&
        (_flags & SET_CENTER_ON_WHEEL_FORWARD_MOVEMENT)) {
        if (getAnimationTime() <= 0.) {
            setCenterByMousePointerIntersection(ea, us);
        } else if (!isAnimating()) {
            startAnimationByMousePointerIntersection(ea, us);
        }
    }
    // zoomModel() scales the distance by 1 plus its argument: with a factor of 0.1, scrolling up
    // takes 1000 to 900 and scrolling down takes it to 1100.
    switch (sm) {
    case GEA::SCROLL_UP:
        zoomModel(-_wheelZoomFactor, true);
        break;
    case GEA::SCROLL_DOWN:
        zoomModel(_wheelZoomFactor, true);
        break;
    default:
        return false;
    }
    us.requestRedraw();
    us.requestContinuousUpdate(isAnimating() || _thrown);
    return true;
}

bool SceneGraphCameraManipulator::performMovementLeftMouseButton(const double eventTimeDelta, const double dx,
                                                                 const double dy)
{
    // Following would put the centre back on the actor at the next frame and undo the pan.
    GlStateKit::StateWriter::setCameraFollowActorRotate(false);
    // The step grows with the distance, so a drag feels alike at any zoom: at distance 1000 and
    // throw scale 1, dx 0.1 pans by -30.
    const float scale = -0.3f * float(_distance) * float(getThrowScale(eventTimeDelta));
    panModel(float(dx) * scale, float(dy) * scale);
    return true;
}

bool SceneGraphCameraManipulator::performMovementMiddleMouseButton(const double, const double, const double)
{
    return true;
}

bool SceneGraphCameraManipulator::performMovementRightMouseButton(const double eventTimeDelta, const double dx,
                                                                  const double dy)
{
    if (getVerticalAxisFixed())
        rotateWithFixedVertical(float(dx), float(dy));
    else
        rotateTrackball(_ga_t0->getXnormalized(), _ga_t0->getYnormalized(), _ga_t1->getXnormalized(),
                        _ga_t1->getYnormalized(), float(getThrowScale(eventTimeDelta)));
    return true;
}

bool QtEscKeyEventHandler::handle(const GEA& ea, osgGA::GUIActionAdapter&)
{
    if (ea.getEventType() == GEA::KEYDOWN && ea.getKey() == GEA::KEY_Escape) {
        QWidget* render = FrameExchange::SceneCfgShare::instance()->getRenderWindowQTSingleThread();
        // The Qt event queue takes ownership of the event and deletes it after delivery; posting
        // returns before the widget has reacted.
        if (render)
            QCoreApplication::postEvent(render, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier,
                                                              QString(), false, 1));
    }
    return false;
}

}  // namespace StageView
