/*
 * Turns BVH text into an OpenSceneGraph subgraph and a matching animation, in passes over the
 * parsed joints: the first only checks, the later ones build, so a refusal leaves the caller's
 * pointers untouched. Bones, animation joints and sticks are tied together by the parser's joint
 * index. When sticks are wanted, the geometry drawn in the scene is also handed to the animation,
 * which moves its vertices. Two process-wide counters record how the calls ended.
 */
#include "external/cliploader/cliploader.h"

#include "common/bvhtext/bvhtext.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/LineWidth>
#include <osg/StateSet>

#include <atomic>
#include <cmath>
#include <vector>

namespace ClipLoader {

namespace cliploader_detail {

// A call that returns adds one to exactly one of these two; they are atomic, so concurrent loads
// lose no count.
std::atomic<std::uint64_t> g_read{0};
std::atomic<std::uint64_t> g_refused{0};

bool finite3(const double* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// Every skeleton's sticks': drawn in one run of GL state. Never freed: it lives as long as
// the sticks may.
osg::StateSet* sticksState()
{
    static osg::StateSet* const shared = [] {
        auto* ss = new osg::StateSet;
        // This extra reference keeps the count above zero when the last geode using the state goes
        // away; without it the static pointer would dangle.
        ss->ref();
        ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
        ss->setAttribute(new osg::LineWidth(2.f));
        return ss;
    }();
    return shared;
}

// All sticks of a skeleton in one line geometry, in skeleton space at the rest pose; the
// animation moves its vertices with every frame it applies.
osg::ref_ptr<osg::Geode> makeSticks(const std::vector<osg::Vec3d>& points, const std::string& name)
{
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    // Narrows from double to float, the precision the vertex array holds.
    for (const osg::Vec3d& p : points)
        v->push_back(osg::Vec3(p));
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setName(name);
    // Under a threaded viewer, DYNAMIC makes the next update wait until this drawable has been
    // drawn, so vertices don't move during the draw.
    g->setDataVariance(osg::Object::DYNAMIC);
    // moved every frame: drawn from a buffer that follows the array, not a display list
    // compiled once
    g->setUseDisplayList(false);
    g->setUseVertexBufferObjects(true);
    g->setVertexArray(v.get());
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    c->push_back(osg::Vec4(0.85f, 0.85f, 0.9f, 1.f));
    g->setColorArray(c.get(), osg::Array::BIND_OVERALL);
    // GL_LINES takes vertices in pairs, and the count is fixed here: later changes may move
    // vertices but not add sticks.
    g->addPrimitiveSet(new osg::DrawArrays(GL_LINES, 0, GLsizei(v->size())));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->setName(name);
    geode->addDrawable(g.get());
    // The state set is shared, so a change made through one geode shows on every skeleton's
    // sticks.
    geode->setStateSet(sticksState());
    geode->setNodeMask(1);
    return geode;
}

}  // namespace cliploader_detail

using namespace cliploader_detail;

bool ReaderWriterBVH::readBVHNode(const std::string& bvhText, const osgDB::Options* /*options*/, osg::Node** node,
                                  MotionClip::Animation** animation, std::string& name, bool drawBones)
{
    if (!node || !animation) {
        ++g_refused;
        return false;
    }
    bvhtext::BvhStreamParser parser;
    // Text ends at its first NUL, as a C string would; anything behind it never reaches the
    // parser.
    const std::size_t cut = bvhText.find('\0');
    const std::string text = cut == std::string::npos ? bvhText : bvhText.substr(0, cut);
    parser.feed(text.data(), text.size());
    if (parser.lastHierarchyRefused() || parser.jointCount() == 0 || !parser.rootJoint()) {
        ++g_refused;
        return false;
    }
    // every joint must be drawable: 0, 3 or 6 known channels, finite offsets
    for (std::size_t i = 0; i < parser.jointCount(); ++i) {
        const bvhtext::BvhJoint* j = parser.joint(i);
        const std::size_t n = j->channels.size();
        if (n != 0 && n != 3 && n != 6) {
            ++g_refused;
            return false;
        }
        for (int32_t c : j->channels) {
            if (c < bvhtext::kXposition || c > bvhtext::kZrotation) {
                ++g_refused;
                return false;
            }
        }
        // An empty joint name is refused as well, since bones are named after their joints.
        if (!finite3(j->offset) || (j->hasEndSite && !finite3(j->endSiteOffset)) || j->name.empty()) {
            ++g_refused;
            return false;
        }
    }

    // Nothing is refused from here on, so the scene objects are made only for a hierarchy that
    // passed every check.
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->setName(name);
    osg::ref_ptr<MotionClip::Skeleton> skeleton = new MotionClip::Skeleton;
    skeleton->setName(name + "#Skeleton");
    root->addChild(skeleton.get());

    std::vector<MotionClip::ClipJoint> joints(parser.jointCount());
    std::vector<osg::ref_ptr<MotionClip::Bone>> bones(parser.jointCount());
    // Needs each parent at a lower index than its children: the parent's bone must already exist
    // when a child is attached to it.
    for (std::size_t i = 0; i < parser.jointCount(); ++i) {
        const bvhtext::BvhJoint* j = parser.joint(i);
        MotionClip::ClipJoint& cj = joints[i];
        cj.name = j->name;
        cj.parent = j->parent ? int(j->parent->index) : -1;
        cj.offset = MotionClip::toStage(j->offset[0], j->offset[1], j->offset[2]);
        cj.channels = j->channels;
        osg::ref_ptr<MotionClip::Bone> bone = new MotionClip::Bone(name + "#" + j->name);
        bone->setMatrix(osg::Matrixd::translate(cj.offset));
        bone->setMatrixInSkeletonSpace(osg::Matrixd::translate(cj.offset));
        bone->setDataVariance(osg::Object::DYNAMIC);
        cj.bone = bone.get();
        bones[i] = bone;
        if (j->parent)
            bones[j->parent->index]->addChild(bone.get());
        else
            skeleton->addChild(bone.get());
    }
    std::vector<MotionClip::Animation::Stick> sticks;
    std::vector<osg::Vec3d> stickPoints;
    if (drawBones) {
        // joint positions at rest, in skeleton space
        std::vector<osg::Vec3d> at(parser.jointCount());
        // Sums offsets down the tree, again parent first: a root at height 10 with a child offset
        // of 5 puts the child at 15.
        for (std::size_t i = 0; i < parser.jointCount(); ++i)
            at[i] = joints[i].offset + (joints[i].parent >= 0 ? at[std::size_t(joints[i].parent)] : osg::Vec3d());
        for (std::size_t i = 0; i < parser.jointCount(); ++i) {
            const bvhtext::BvhJoint* j = parser.joint(i);
            std::vector<osg::Vec3d> ends;
            for (const bvhtext::BvhJoint* c : j->children)
                ends.push_back(MotionClip::toStage(c->offset[0], c->offset[1], c->offset[2]));
            if (j->hasEndSite)
                ends.push_back(MotionClip::toStage(j->endSiteOffset[0], j->endSiteOffset[1], j->endSiteOffset[2]));
            for (const osg::Vec3d& e : ends) {
                // Stick k owns vertices 2k and 2k+1, start then end, so both lists must grow
                // together. A joint with two children and an end site gives three sticks and six
                // vertices.
                sticks.push_back({int(i), e});
                stickPoints.push_back(at[i]);
                stickPoints.push_back(at[i] + e);
            }
        }
    }
    osg::ref_ptr<osg::Geode> stickGeode;
    // A lone joint without an end site yields no stick, and then no geode is added even with
    // drawBones set.
    if (!sticks.empty()) {
        stickGeode = makeSticks(stickPoints, name + "#Sticks");
        skeleton->addChild(stickGeode.get());
    }
    osg::ref_ptr<MotionClip::Animation> anim = new MotionClip::Animation;
    // Empties the local joints, so this has to follow the rest positions computed from them.
    anim->setJoints(std::move(joints));
    if (stickGeode)
        anim->setSticks(stickGeode->getDrawable(0)->asGeometry(), std::move(sticks));
    ++g_read;
    *node = root.release();
    *animation = anim.release();
    return true;
}

void ReaderWriterBVH::resetClipLoader()
{
    g_read.store(0);
    g_refused.store(0);
}

std::uint64_t ReaderWriterBVH::readCount() { return g_read.load(); }
std::uint64_t ReaderWriterBVH::refusedCount() { return g_refused.load(); }

}  // namespace ClipLoader
