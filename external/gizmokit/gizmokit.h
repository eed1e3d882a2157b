#pragma once
// Pickable props with draggers: one for the props geometry, one for its contact point.
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Switch>
#include <osg/Vec3f>
#include <osg/observer_ptr>
#include <osgGA/GUIEventHandler>
#include <osgManipulator/Dragger>

namespace osgViewer { class View; }

#include <cstddef>
#include <string>

namespace GizmoKit {

// Receives the changes of one props object, on the GUI thread.
class IPropsGeodePropertyNotify {
public:
    // Contact point in scene units (cm, skeleton space); second: the point relative to
    // the props bone.
    virtual bool OnContactChanged(const std::string& actorKey, const osg::Vec3f& first, const osg::Vec3f& second) = 0;
    // The props transform's 16 matrix values.
    virtual bool OnPropsMatrixChanged(const std::string& actorKey, const double* values, std::size_t count) = 0;
    virtual bool OnHasPropsFlag(const std::string& actorKey, bool flag) = 0;
    virtual ~IPropsGeodePropertyNotify() = default;
};

// Something the pick handler can select.
class IPickGeode {
public:
    virtual bool SetPicked(bool picked) = 0;
    virtual bool IsPicked() const = 0;
    virtual ~IPickGeode() = default;
};

class PropsGeode : public osg::Group, public IPickGeode {
public:
    PropsGeode(const std::string& actorKey, osg::MatrixTransform* propsTransform, const osg::Vec3f& position,
               IPropsGeodePropertyNotify* notify);

    // Builds both draggers; the props dragger shows, the contact-point dragger not.
    bool SetDefaultDragger();
    bool ShowPropsDragger(bool show);
    bool ShowContactPointDragger(bool show);
    bool SetPropsGemoetryMat(const double* values);
    bool SetInitalBoneAndMatrix(osg::MatrixTransform* bone, const osg::Matrixd& boneMatrix,
                                const osg::Matrixd& pieceMatrix);

    bool SetPicked(bool picked) override;
    bool IsPicked() const override { return m_picked; }

    const std::string& actorKey() const { return m_key; }
    osg::MatrixTransform* propsTransform() const;
    osgManipulator::Dragger* propsDragger() const { return m_propsDragger.get(); }
    osgManipulator::Dragger* contactDragger() const { return m_contactDragger.get(); }
    bool propsDraggerShown() const;
    bool contactDraggerShown() const;
    osg::Vec3f contactPoint() const { return m_contact; }
    // Stops every notification (the listener is going away).
    void detachNotify() { m_notify = nullptr; }

    // Called by the draggers when a drag ends.
    void propsMoved();
    void contactMoved(const osg::Vec3f& offset);

protected:
    ~PropsGeode() override;

private:
    std::string m_key;
    osg::observer_ptr<osg::MatrixTransform> m_propsTransform;
    osg::Vec3f m_position;
    osg::Vec3f m_contact;
    IPropsGeodePropertyNotify* m_notify;
    osg::ref_ptr<osg::Switch> m_switch;  // child 0 props dragger, child 1 contact dragger
    osg::ref_ptr<osgManipulator::Dragger> m_propsDragger;
    osg::ref_ptr<osgManipulator::Dragger> m_contactDragger;
    osg::ref_ptr<osg::MatrixTransform> m_contactTransform;
    osg::observer_ptr<osg::MatrixTransform> m_bone;
    osg::Matrixd m_boneMatrix;
    osg::Matrixd m_pieceMatrix;
    bool m_picked = false;
};

// Left click picks the props object under the mouse (osgUtil line intersection): its
// geometry or its draggers. The object picked before is unpicked, also by a click that
// hits no props object.
class PropsPickHandler : public osgGA::GUIEventHandler {
public:
    using osgGA::GUIEventHandler::handle;
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    // The nearest props object at window coordinates of a view, or null.
    static PropsGeode* propsAt(osgViewer::View* view, float x, float y);
    // Picks at window coordinates of a view; true when a props object was picked.
    static bool pickAt(osgViewer::View* view, float x, float y);
    PropsGeode* picked() const;

private:
    osg::observer_ptr<PropsGeode> m_picked;
};

}  // namespace GizmoKit
