/*
 * Both classes plug into OSG's event handling: the manipulator overrides the key, wheel and drag
 * steps of OrbitManipulator and supplies the matrices, while the Escape handler only passes a key
 * on to Qt.
 */
#pragma once
// Orbit camera of every view, and the Escape handler that leaves full-screen display.
#include <osgGA/GUIEventHandler>
#include <osgGA/OrbitManipulator>

namespace StageView {

class SceneGraphCameraManipulator : public osgGA::OrbitManipulator {
public:
    explicit SceneGraphCameraManipulator(int flags = DEFAULT_SETTINGS);

    osg::Matrixd getMatrix() const override;
    // Not a pure read despite const: it first moves the orbit centre when tracing or following is
    // on.
    osg::Matrixd getInverseMatrix() const override;
    void setNode(osg::Node* node) override;
    // Both arguments are ignored; home is the fixed pose of homePosition().
    void computeHomePosition(const osg::Camera* camera = nullptr, bool useBoundingBox = false) override;

    // Home eye, centre and up of every view.
    static void homePosition(osg::Vec3d& eye, osg::Vec3d& center, osg::Vec3d& up);

protected:
    bool handleKeyDown(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& us) override;
    bool handleKeyUp(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& us) override;
    bool handleMouseWheel(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& us) override;
    bool performMovementLeftMouseButton(const double eventTimeDelta, const double dx, const double dy) override;
    bool performMovementMiddleMouseButton(const double eventTimeDelta, const double dx, const double dy) override;
    bool performMovementRightMouseButton(const double eventTimeDelta, const double dx, const double dy) override;

private:
    void followActor();
};

class QtEscKeyEventHandler : public osgGA::GUIEventHandler {
public:
    using osgGA::GUIEventHandler::handle;
    // Returns false in every case, so Escape also reaches later handlers.
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
};

}  // namespace StageView
