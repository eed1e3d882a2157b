/*
 * Puts drag handles on a prop in an OpenSceneGraph scene and lets a left click pick the prop.
 * SetDefaultDragger must succeed before either dragger can be shown. From then on the draggers
 * write to their transforms, and at the end of a drag a callback has PropsGeode read the result
 * and pass it to the notify interface. Picking runs the other way: a ray hit gives a node path,
 * propsOfPath turns that into a PropsGeode, and the handler moves the picked mark to it.
 */
#include "external/gizmokit/gizmokit.h"

#include <osgManipulator/TabBoxTrackballDragger>

#include <algorithm>
#include <osgManipulator/TranslateAxisDragger>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/View>

namespace GizmoKit {

namespace gizmokit_detail {

// Moves the props transform with the dragger and reports when a drag ends.
class PropsDragCallback : public osgManipulator::DraggerCallback {
public:
    // The owner is held weakly because it owns this callback through its switch and dragger; a
    // counted reference back would form a cycle and keep them all alive.
    explicit PropsDragCallback(PropsGeode* owner) : m_owner(owner) {}
    bool receive(const osgManipulator::MotionCommand& command) override
    {
        osg::ref_ptr<PropsGeode> owner;
        // Moves in mid-drag are ignored, so listeners get one report per drag. The lock fails once
        // the owner is gone, and it keeps the owner alive during the call.
        if (command.getStage() == osgManipulator::MotionCommand::FINISH && m_owner.lock(owner))
            owner->propsMoved();
        return true;
    }

private:
    osg::observer_ptr<PropsGeode> m_owner;
};

class ContactDragCallback : public osgManipulator::DraggerCallback {
public:
    ContactDragCallback(PropsGeode* owner, osg::MatrixTransform* at) : m_owner(owner), m_at(at) {}
    bool receive(const osgManipulator::MotionCommand& command) override
    {
        osg::ref_ptr<PropsGeode> owner;
        osg::ref_ptr<osg::MatrixTransform> at;
        if (command.getStage() == osgManipulator::MotionCommand::FINISH && m_owner.lock(owner) && m_at.lock(at))
            owner->contactMoved(osg::Vec3f(at->getMatrix().getTrans()));
        return true;
    }

private:
    osg::observer_ptr<PropsGeode> m_owner;
    osg::observer_ptr<osg::MatrixTransform> m_at;
};

}  // namespace gizmokit_detail

using namespace gizmokit_detail;

// The contact point starts at the given position, that is, with a zero offset. The transform is
// not kept alive from here, so methods that need it lock it first and give up when it has gone.
PropsGeode::PropsGeode(const std::string& actorKey, osg::MatrixTransform* propsTransform, const osg::Vec3f& position,
                       IPropsGeodePropertyNotify* notify)
    : m_key(actorKey), m_propsTransform(propsTransform), m_position(position), m_contact(position), m_notify(notify)
{
    setName("PropsGeode:" + actorKey);
    setNodeMask(4);
}

PropsGeode::~PropsGeode() = default;

// Null once the transform is deleted. The pointer is borrowed: the local reference ends on return,
// so a caller that keeps it must take its own.
osg::MatrixTransform* PropsGeode::propsTransform() const
{
    osg::ref_ptr<osg::MatrixTransform> t;
    return m_propsTransform.lock(t) ? t.get() : nullptr;
}

bool PropsGeode::SetDefaultDragger()
{
    osg::ref_ptr<osg::MatrixTransform> target;
    if (!m_propsTransform.lock(target))
        return false;
    if (m_switch.valid())
        removeChild(m_switch.get());
    m_switch = new osg::Switch;
    // Twice the bounding radius, but at least 10: a radius of 20 gives 40, a radius of 3 gives 6
    // and is raised to 10. An empty target has no valid bound and also gets 10.
    const float size = std::max(10.f, target->getBound().valid() ? target->getBound().radius() * 2.f : 10.f);

    osg::ref_ptr<osgManipulator::TabBoxTrackballDragger> props = new osgManipulator::TabBoxTrackballDragger;
    props->setupDefaultGeometry();
    // Matrices apply left to right here, so the dragger is scaled about its own origin first and
    // then moved to the centre of the prop. Swapped, the scale would multiply the centre too.
    props->setMatrix(osg::Matrix::scale(size, size, size) *
                     osg::Matrix::translate(target->getBound().valid() ? target->getBound().center() : osg::Vec3()));
    // Hidden and deaf until the user ticks "Show manipulator": nothing turns the prop by a
    // drag nobody asked for.
    props->setHandleEvents(false);
    props->addTransformUpdating(target.get());
    props->addDraggerCallback(new PropsDragCallback(this));
    m_propsDragger = props;

    // An empty transform that only collects the contact drag. It starts as identity, so its
    // translation is the total offset from the starting position.
    m_contactTransform = new osg::MatrixTransform;
    osg::ref_ptr<osgManipulator::TranslateAxisDragger> contact = new osgManipulator::TranslateAxisDragger;
    contact->setupDefaultGeometry();
    contact->setMatrix(osg::Matrix::scale(8, 8, 8));
    contact->setHandleEvents(false);
    contact->addTransformUpdating(m_contactTransform.get());
    contact->addDraggerCallback(new ContactDragCallback(this, m_contactTransform.get()));
    m_contactDragger = contact;

    // The order fixes the switch indices used by the show methods: 0 is the props dragger, 1 the
    // contact dragger.
    m_switch->addChild(props.get(), false);
    m_switch->addChild(contact.get(), false);
    addChild(m_switch.get());
    addChild(m_contactTransform.get());
    return true;
}

// Visibility and event handling change together, so a hidden dragger never reacts to the mouse.
// False means that no draggers have been set up.
bool PropsGeode::ShowPropsDragger(bool show)
{
    if (!m_switch.valid())
        return false;
    m_switch->setValue(0, show);
    if (m_propsDragger.valid())
        m_propsDragger->setHandleEvents(show);
    return true;
}

bool PropsGeode::ShowContactPointDragger(bool show)
{
    if (!m_switch.valid())
        return false;
    m_switch->setValue(1, show);
    if (m_contactDragger.valid())
        m_contactDragger->setHandleEvents(show);
    return true;
}

bool PropsGeode::propsDraggerShown() const { return m_switch.valid() && m_switch->getValue(0); }
bool PropsGeode::contactDraggerShown() const { return m_switch.valid() && m_switch->getValue(1); }

// Reads 16 doubles from values, so the array must hold that many. The notify interface is not
// called; only a finished drag reports.
bool PropsGeode::SetPropsGemoetryMat(const double* values)
{
    osg::ref_ptr<osg::MatrixTransform> target;
    if (!values || !m_propsTransform.lock(target))
        return false;
    target->setMatrix(osg::Matrixd(values));
    return true;
}

bool PropsGeode::SetInitalBoneAndMatrix(osg::MatrixTransform* bone, const osg::Matrixd& boneMatrix,
                                        const osg::Matrixd& pieceMatrix)
{
    m_bone = bone;
    m_boneMatrix = boneMatrix;
    m_pieceMatrix = pieceMatrix;
    return bone != nullptr;
}

// The result tells whether draggers exist, not whether the prop is picked; the flag is stored
// either way.
bool PropsGeode::SetPicked(bool picked)
{
    // Picking marks the prop; its dragger stays as the "Show manipulator" box has it.
    m_picked = picked;
    return m_switch.valid();
}

void PropsGeode::propsMoved()
{
    osg::ref_ptr<osg::MatrixTransform> target;
    if (!m_notify || !m_propsTransform.lock(target))
        return;
    // A local copy, so the pointer handed to the listener stays valid for the whole call even if
    // the listener changes the transform.
    const osg::Matrixd m = target->getMatrix();
    m_notify->OnPropsMatrixChanged(m_key, m.ptr(), 16);
    m_notify->OnHasPropsFlag(m_key, target->getNumChildren() > 0);
}

void PropsGeode::contactMoved(const osg::Vec3f& offset)
{
    // Added to the fixed start, not to the last contact, because the offset is already a total:
    // start (10,0,0) and offset (0,0,5) give (10,0,5), however many drags led there.
    m_contact = m_position + offset;
    if (m_notify)
        m_notify->OnContactChanged(m_key, m_contact, offset);
}

namespace gizmokit_detail {

// The props object a hit belongs to: one on the path (its draggers), or the sibling
// PropsGeode that moves a transform on the path (its geometry).
PropsGeode* propsOfPath(const osg::NodePath& path)
{
    // Walks from the root down, so the outermost match wins. For a path root, transform, mesh, the
    // step at root finds a child PropsGeode whose transform is the next node and returns it.
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (auto* p = dynamic_cast<PropsGeode*>(path[i]))
            return p;
        osg::Group* g = path[i]->asGroup();
        if (!g || i + 1 == path.size())
            continue;
        for (unsigned c = 0; c < g->getNumChildren(); ++c) {
            auto* p = dynamic_cast<PropsGeode*>(g->getChild(c));
            if (p && p->propsTransform() == path[i + 1])
                return p;
        }
    }
    return nullptr;
}

}  // namespace gizmokit_detail

PropsGeode* PropsPickHandler::propsAt(osgViewer::View* view, float x, float y)
{
    if (!view || !view->getCamera())
        return nullptr;
    osg::ref_ptr<osgUtil::LineSegmentIntersector> picker =
        new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
    osgUtil::IntersectionVisitor iv(picker.get());
    // With all bits set, no node is skipped for its mask unless that mask is zero; the PropsGeode
    // nodes carry mask 4.
    iv.setTraversalMask(~0u);
    view->getCamera()->accept(iv);
    // Intersections come nearest first.
    for (const auto& isect : picker->getIntersections())
        if (PropsGeode* p = propsOfPath(isect.nodePath))
            return p;
    return nullptr;
}

bool PropsPickHandler::pickAt(osgViewer::View* view, float x, float y)
{
    PropsGeode* hit = propsAt(view, x, y);
    if (hit)
        hit->SetPicked(true);
    return hit != nullptr;
}

PropsGeode* PropsPickHandler::picked() const
{
    osg::ref_ptr<PropsGeode> p;
    return m_picked.lock(p) ? p.get() : nullptr;
}

bool PropsPickHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    if (ea.getEventType() != osgGA::GUIEventAdapter::PUSH ||
        ea.getButton() != osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON)
        return false;
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    // The view maps the event's coordinates (whatever their range and y direction).
    osgUtil::LineSegmentIntersector::Intersections hits;
    osg::ref_ptr<PropsGeode> hit;
    // Hits are ordered nearest first and those belonging to no prop are passed over, so a prop
    // behind other geometry can still be picked.
    if (view && view->computeIntersections(ea, hits, ~0u))
        for (const auto& isect : hits)
            if ((hit = propsOfPath(isect.nodePath)))
                break;
    osg::ref_ptr<PropsGeode> before;
    // Clicking the prop already picked leaves its mark untouched. A click that finds no prop
    // leaves hit null, which clears the old mark and empties m_picked.
    if (m_picked.lock(before) && before != hit)
        before->SetPicked(false);
    if (hit)
        hit->SetPicked(true);
    m_picked = hit.get();
    return false;  // the draggers and the camera still see the click
}

}  // namespace GizmoKit
