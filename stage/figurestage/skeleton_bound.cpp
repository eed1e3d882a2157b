/*
 * Keeps the cull of a skeleton away from bones that lead to nothing to draw. One function bounds
 * the skeleton by its children other than bones; the other hangs cull callbacks on the skeleton
 * and its bones, which share one DrawnBones index. In each cull the skeleton's callback first
 * brings the index up to date, then enters its children except the bare bones, and an entered bone
 * visits just its stored list. Being cull callbacks, they leave the update traversal as it was.
 */
#include "stage/figurestage/internal/skeleton_bound.h"

#include "external/motionclip/motionclip.h"
#include "stage/figurestage/piecebatch.h"

#include <osg/BoundingSphere>
#include <osg/Node>
#include <osg/NodeCallback>
#include <osg/NodeVisitor>
#include <osg/Referenced>
#include <osg/observer_ptr>
#include <osg/ref_ptr>

#include <algorithm>
#include <cstdint>
#include <vector>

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

// Every bone below `group`, parents before children.
template <typename Apply> void forEachBone(osg::Group& group, const Apply& apply)
{
    for (unsigned i = 0; i < group.getNumChildren(); ++i) {
        osg::Node* child = group.getChild(i);
        // The walk stops at a node that is not a bone, so a bone hanging below such a node is not
        // reached.
        if (!isBone(*child))
            continue;
        apply(*child);
        forEachBone(*child->asGroup(), apply);
    }
}

// Which children of each bone the cull enters, remade when any bone's children changed or
// the batch let its pieces go. A bone is bare when nothing below it is drawn but bones and
// the batch's pieces.
class DrawnBones : public osg::Referenced
{
public:
    explicit DrawnBones(const PieceBatch* batch)
        : m_batch(batch)
    {}

    // Made sure of by the skeleton in each cull, before its bones are entered.
    void check(osg::Group& skeleton, unsigned traversal)
    {
        if (m_changes != MotionClip::Bone::childrenChanges() || m_batchDraws != batchDraws())
            remake(skeleton);
        m_checkedIn = traversal;
    }
    bool checkedIn(unsigned traversal, std::uint64_t stamp) const
    {
        // The bone's list counts only if the skeleton looked in this same traversal, the list
        // comes from the latest remake, and no bone's children have changed since.
        return m_checkedIn == traversal && stamp == m_stamp && m_changes == MotionClip::Bone::childrenChanges();
    }
    bool bareRoot(const osg::Node* child) const
    {
        return std::find(m_bareRoots.begin(), m_bareRoots.end(), child) != m_bareRoots.end();
    }

private:
    bool batchDraws() const
    {
        osg::ref_ptr<const PieceBatch> batch;
        return m_batch.lock(batch) && !batch->released();
    }
    void remake(osg::Group& skeleton);
    bool remakeBone(osg::Group& bone, const std::vector<const osg::Node*>& holders);

    osg::observer_ptr<const PieceBatch> m_batch;
    std::uint64_t m_changes = 0;
    bool m_batchDraws = false;
    std::uint64_t m_stamp = 0;  // 0: never made
    unsigned m_checkedIn = ~0u;
    std::vector<const osg::Node*> m_bareRoots;  // the skeleton's bare bones
};

// A bone's: enters only its children that draw or lead to drawings.
class VisitDrawnChildren : public osg::NodeCallback
{
public:
    explicit VisitDrawnChildren(DrawnBones* index)
        : m_index(index)
    {}
    void set(std::vector<osg::ref_ptr<osg::Node>> visit, std::uint64_t stamp)
    {
        m_visit = std::move(visit);
        m_stamp = stamp;
    }
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        if (!m_index->checkedIn(nv->getTraversalNumber(), m_stamp)) {
            // entered apart from its skeleton, or before it looked again: every child
            traverse(node, nv);
            return;
        }
        for (const osg::ref_ptr<osg::Node>& child : m_visit)
            child->accept(*nv);
    }

protected:
    ~VisitDrawnChildren() override = default;

private:
    osg::ref_ptr<DrawnBones> m_index;
    // Holds references, so a child removed from the bone stays alive until the list is next set.
    std::vector<osg::ref_ptr<osg::Node>> m_visit;
    std::uint64_t m_stamp = 0;
};

// The skeleton's: leaves its bare bones out.
class VisitDrawnBones : public osg::NodeCallback
{
public:
    explicit VisitDrawnBones(const PieceBatch* batch)
        : m_index(new DrawnBones(batch))
    {}
    DrawnBones* index() const { return m_index.get(); }
    void operator()(osg::Node* node, osg::NodeVisitor* nv) override
    {
        osg::Group* skeleton = node->asGroup();
        if (!skeleton) {
            traverse(node, nv);
            return;
        }
        m_index->check(*skeleton, nv->getTraversalNumber());
        for (unsigned i = 0; i < skeleton->getNumChildren(); ++i)
            if (osg::Node* child = skeleton->getChild(i); !m_index->bareRoot(child))
                child->accept(*nv);
    }

protected:
    ~VisitDrawnBones() override = default;

private:
    osg::ref_ptr<DrawnBones> m_index;
};

void DrawnBones::remake(osg::Group& skeleton)
{
    m_changes = MotionClip::Bone::childrenChanges();
    m_batchDraws = batchDraws();
    // Raised before the bones are walked, because each stores it with its list. A bone this walk
    // no longer reaches keeps an older stamp and so goes back to visiting all its children.
    ++m_stamp;
    std::vector<const osg::Node*> holders;
    osg::ref_ptr<const PieceBatch> batch;
    if (m_batchDraws && m_batch.lock(batch))
        holders = batch->drawnHolders();
    // remakeBone() finds holders by binary search, which needs this order. With the batch gone or
    // released the list is empty, so its pieces count as drawings again.
    std::sort(holders.begin(), holders.end());
    m_bareRoots.clear();
    for (unsigned i = 0; i < skeleton.getNumChildren(); ++i) {
        osg::Node* child = skeleton.getChild(i);
        if (isBone(*child) && remakeBone(*child->asGroup(), holders))
            m_bareRoots.push_back(child);
    }
}

bool DrawnBones::remakeBone(osg::Group& bone, const std::vector<const osg::Node*>& holders)
{
    std::vector<osg::ref_ptr<osg::Node>> visit;
    for (unsigned i = 0; i < bone.getNumChildren(); ++i) {
        osg::Node* child = bone.getChild(i);
        // A child bone is kept unless it is bare, another child unless the batch draws it. Say
        // bone A has only bone B, and B only a batched holder: B's list is empty, so B is bare,
        // A's list is empty too, and the skeleton skips both. One more drawing on B would keep B
        // in A's list and A in the cull.
        if (isBone(*child) ? !remakeBone(*child->asGroup(), holders)
                           : !std::binary_search(holders.begin(), holders.end(), child))
            visit.push_back(child);
    }
    auto* own = dynamic_cast<VisitDrawnChildren*>(bone.getCullCallback());
    // The child bones were remade above all the same, so their lists work although this bone has
    // none. False makes its parent enter it.
    if (!own)
        return false;  // entered and walked as any node
    // Asked before the move below empties the list.
    const bool bare = visit.empty();
    own->set(std::move(visit), m_stamp);
    return bare;
}

}  // namespace

void boundSkeletonByItsDrawings(osg::Group& skeleton)
{
    // OSG makes no bound test on a node with culling off, nor on the nodes above it, as parents
    // count such children.
    forEachBone(skeleton, [](osg::Node& bone) { bone.setCullingActive(false); });
    skeleton.setComputeBoundingSphereCallback(new DrawingsBound);
    // Setting the callback does not discard a sphere already computed; this does.
    skeleton.dirtyBound();
}

void cullOnlyBonesThatHoldDrawings(osg::Group& skeleton, const PieceBatch* batch)
{
    // A second call, or a skeleton with a cull callback of its own, changes nothing.
    if (skeleton.getCullCallback())
        return;
    osg::ref_ptr<VisitDrawnBones> callback = new VisitDrawnBones(batch);
    skeleton.setCullCallback(callback.get());
    forEachBone(skeleton, [&](osg::Node& bone) {
        // A bone with a callback of another kind keeps it and is then never taken for bare. The
        // same goes for a bone added later, which has no callback.
        if (!bone.getCullCallback())
            bone.setCullCallback(new VisitDrawnChildren(callback->index()));
    });
}

}  // namespace FigureStage
