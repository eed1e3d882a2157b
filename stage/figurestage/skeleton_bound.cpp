#include "stage/figurestage/internal/skeleton_bound.h"

#include "external/motionclip/motionclip.h"

#include <osg/BoundingSphere>
#include <osg/Node>

namespace FigureStage {

namespace {

bool isBone(const osg::Node& node)
{
    return dynamic_cast<const MotionClip::Bone*>(&node) != nullptr;
}

// The union of the skeleton's children other than bones.
class DrawingsBound : public osg::Node::ComputeBoundingSphereCallback
{
public:
    osg::BoundingSphere computeBound(const osg::Node& node) const override
    {
        osg::BoundingSphere bound;
        if (const osg::Group* group = node.asGroup())
            for (unsigned i = 0; i < group->getNumChildren(); ++i)
                if (const osg::Node* child = group->getChild(i); !isBone(*child))
                    bound.expandBy(child->getBound());
        return bound;
    }
};

void leaveBonesUnculled(osg::Group& group)
{
    for (unsigned i = 0; i < group.getNumChildren(); ++i) {
        osg::Node* child = group.getChild(i);
        if (!isBone(*child))
            continue;
        child->setCullingActive(false);
        leaveBonesUnculled(*child->asGroup());
    }
}

}  // namespace

void boundSkeletonByItsDrawings(osg::Group& skeleton)
{
    leaveBonesUnculled(skeleton);
    skeleton.setComputeBoundingSphereCallback(new DrawingsBound);
    skeleton.dirtyBound();
}

}  // namespace FigureStage
