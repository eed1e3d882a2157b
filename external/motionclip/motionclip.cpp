/*
 * Poses a skeleton from flat arrays of channel values. During the update traversal the manager
 * calls each playing animation, which reads its actor's frame from the frame exchange, checks it
 * against the joint layout, and turns it into bone matrices, stick vertices and a root position.
 * Highlights and camera tracking are refreshed even when no new frame arrives. The layout from
 * setJoints and a numeric key from setId must be in place first, or updates do nothing. The camera
 * state is shared, so an animation touches it only while its own key is the followed one.
 */
#include "external/motionclip/motionclip.h"
#include "common/bvhtext/bvhtext.h"

#include "external/glstatekit/internal/state_writer.h"
#include "stage/frameexchange/actor_frame_manager.h"

#include <osg/Array>
#include <osg/BoundingBox>
#include <osg/Drawable>
#include <osg/Geometry>
#include <osg/Material>
#include <osg/Matrixd>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace MotionClip {

// Multiplies the new turn in on the left, so with row vectors the turn added last acts first. A
// code other than X or Y is treated as Z. From identity, 90 degrees about Y makes row 0 (0, 1, 0)
// and row 1 (-1, 0, 0): the channel's Y axis is the stage's third axis.
void Rotation::turn(int32_t code, double radians)
{
    const double c = std::cos(radians), s = std::sin(radians);
    // two rows turn, a' = c a + s b and b' = -s a + c b: rows 1 and 2 about X, 0 and 1 about
    // Y, 0 and 2 about Z
    const int a = code == kXrotation ? 1 : 0;
    const int b = code == kYrotation ? 1 : 2;
    for (int j = 0; j < 3; ++j) {
        // Both old values are saved first, since the second row needs the first one as it was
        // before the write.
        const double x = r[a][j], y = r[b][j];
        r[a][j] = c * x + s * y;
        r[b][j] = -s * x + c * y;
    }
}

// Accepts decimal digits only, without sign or spaces; leading zeros are fine, so "007" gives 7.
// On failure id keeps its old value.
bool parseActorKey(const std::string& key, unsigned& id)
{
    // Ten digits are enough for the largest 32-bit number, and the cap keeps the sum below from
    // overflowing. "4294967295" passes, while "4294967296" is stopped by the range check after the
    // loop.
    if (key.empty() || key.size() > 10)
        return false;
    unsigned long long v = 0;
    for (char c : key) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + unsigned(c - '0');
    }
    if (v > 0xFFFFFFFFull)
        return false;
    id = unsigned(v);
    return true;
}

// One counter for all bones together: a changed value says that some bone's children changed, not
// which one's.
std::atomic<std::uint64_t> Bone::s_childrenChanges{0};

Bone::Bone(const std::string& name) : osgAnimation::Bone(name) {}

// Replacing a child in place does not go through childInserted or childRemoved, so it has to be
// counted here, and only when it succeeded.
bool Bone::setChild(unsigned int i, osg::Node* node)
{
    const bool set = osgAnimation::Bone::setChild(i, node);
    if (set)
        s_childrenChanges.fetch_add(1, std::memory_order_relaxed);
    return set;
}

void Bone::childRemoved(unsigned int, unsigned int)
{
    s_childrenChanges.fetch_add(1, std::memory_order_relaxed);
}

void Bone::childInserted(unsigned int)
{
    s_childrenChanges.fetch_add(1, std::memory_order_relaxed);
}

// Cuts at the first '#': "7#Hips" gives "Hips", "a#b#c" gives "b#c", and a name without '#' comes
// back whole.
std::string Bone::jointName() const
{
    const std::string& n = getName();
    const std::size_t hash = n.find('#');
    return hash == std::string::npos ? n : n.substr(hash + 1);
}

Animation::Animation() = default;
Animation::~Animation() = default;

// A key that is not a number is still stored and used as the name, but m_keyValid then keeps
// update and applyHighlights from doing anything.
void Animation::setId(const std::string& key)
{
    m_key = key;
    m_keyValid = parseActorKey(key, m_actorId);
    setName(key);
}

void Animation::setAttachNodePtr(osg::Switch* attach)
{
    m_attach = attach;
    // Cleared so that the next applied frame switches on the children of the new node as well.
    m_shown = false;
}

void Animation::removeAnimationFrameDataFlag()
{
    m_readFrames = false;
    stopTracking();
}

void Animation::stopTracking()
{
    // a followed actor that stops moving must not leave the camera drifting
    if (m_havePrevRoot && GlStateKit::GlStateKitManager::instance()->getCameraTraceActorId() == m_key)
        GlStateKit::StateWriter::setCameraTraceMatrix(osg::Matrixd::identity());
    // Forgetting the previous root makes the next tracked update start with no movement instead of
    // a jump from an old position.
    m_havePrevRoot = false;
}

// Fixes the layout every frame is checked against: the channel count, one rotation order for the
// whole skeleton, and whether joints other than the root carry positions. The joints must list
// parents before children, because applyFrame works in a single forward pass.
void Animation::setJoints(std::vector<ClipJoint> joints)
{
    m_joints = std::move(joints);
    m_channelCount = 0;
    // Stays -1 when no joint rotates and returns to -1 when joints differ in order; update then
    // accepts any data format.
    m_orderCode = -1;
    m_displacement = false;
    bool first = true;
    bool mixed = false;
    for (std::size_t i = 0; i < m_joints.size(); ++i) {
        const ClipJoint& j = m_joints[i];
        m_channelCount += j.channels.size();
        bool hasPos = false, hasRot = false;
        for (int32_t c : j.channels) {
            if (c >= kXrotation)
                hasRot = true;
            else
                hasPos = true;
        }
        // Position channels on joint 0 are not counted, so a skeleton where only the root moves
        // has no displacement.
        if (hasPos && i != 0)
            m_displacement = true;
        if (!hasRot)
            continue;
        const int code = bvhtext::rotationOrderCode(j.channels);
        if (first) {
            m_orderCode = code;
            first = false;
        } else if (code != m_orderCode) {
            mixed = true;
        }
    }
    if (mixed)
        m_orderCode = -1;
    // Sized to the channel count because update compares this many values byte for byte with the
    // frame it reads.
    m_values.assign(m_channelCount, 0.f);
    // what each frame reads, side by side: the joints' own vectors and their bones' observer
    // records lie scattered over the heap, a wait on memory each
    m_motion.clear();
    m_codes.clear();
    for (const ClipJoint& j : m_joints) {
        // A joint whose bone is gone still gets an entry. Its pose is needed by its children, and
        // parent numbers index this list directly.
        osg::ref_ptr<Bone> bone;
        j.bone.lock(bone);
        m_motion.push_back({bone, j.offset, j.parent, j.channels.size()});
        m_codes.insert(m_codes.end(), j.channels.begin(), j.channels.end());
    }
}

namespace {

// Posing sets the sticks' box as their initial bound when it writes their vertices: no
// bound walks them again, unless something else changed them since.
class StickBox : public osg::Drawable::ComputeBoundingBoxCallback
{
public:
    void written(unsigned version)
    {
        m_version = version;
        m_known = true;
    }
    osg::BoundingBox computeBound(const osg::Drawable& drawable) const override
    {
        const osg::Geometry* g = drawable.asGeometry();
        const osg::Array* v = g ? g->getVertexArray() : nullptr;
        // An equal count means the vertices are still those posing wrote. Any dirty() since then
        // raises the count, and the box is computed from the vertices again.
        if (m_known && v && v->getModifiedCount() == m_version)
            return osg::BoundingBox();  // the initial bound holds it
        return drawable.computeBoundingBox();
    }

private:
    unsigned m_version = 0;
    bool m_known = false;
};

}  // namespace

void Animation::setSticks(osg::Geometry* lines, std::vector<Stick> sticks)
{
    m_stickLines = lines;
    m_sticks = std::move(sticks);
    // A fresh callback knows no version yet, so bounds are computed from the vertices until the
    // first frame is applied.
    m_stickBox = new StickBox;
    if (lines)
        lines->setComputeBoundingBoxCallback(m_stickBox.get());
}

// Returns true only when a new frame was applied; a repeated, refused or absent frame gives false.
bool Animation::update()
{
    if (!m_readFrames || !m_keyValid || m_channelCount == 0)
        return false;
    FrameExchange::ActorFrameManager* frames = FrameExchange::ActorFrameManager::Ins();
    std::vector<float>& raw = m_read;
    raw.assign(m_channelCount, 0.f);
    float* dst = raw.data();
    int index = 0;
    std::size_t count = raw.size();
    FrameExchange::FrameRecord record{};
    // Without a frame the highlights still follow the exchange, and tracking the unchanged root
    // gives the camera a zero step instead of repeating its last one.
    if (!frames->ReadActorFrameBufferData(m_actorId, &dst, index, count, &record)) {
        applyHighlights();
        if (m_applied > 0)
            trackRoot(m_rootPosition);
        return false;
    }
    // the same frame again: nothing new to apply or to count
    const bool same = m_applied + m_skipped > 0 && count == m_channelCount &&
                      record.dataFormat == m_lastFormat && record.displacement == m_lastDisplacement &&
                      std::memcmp(raw.data(), m_values.data(), raw.size() * sizeof(float)) == 0;
    // Format and displacement are remembered beside the values, so identical numbers under another
    // format are judged afresh.
    m_lastFormat = record.dataFormat;
    m_lastDisplacement = record.displacement;
    bool ok = false;
    if (!same) {
        // A frame must match the skeleton's rotation order, unless that is -1, and its
        // displacement setting; otherwise its numbers would land on the wrong axes or joints.
        const bool recordAgrees = (m_orderCode < 0 || record.dataFormat == m_orderCode) &&
                                  ((record.displacement != 0) == m_displacement);
        if (count == m_channelCount && recordAgrees) {
            m_values = raw;
            ok = applyFrame(m_values.data(), m_values.size());
        }
        if (!ok) {
            // Reached on a wrong count, a record that disagrees, or a value that is not finite.
            // The bones keep their previous pose in each case.
            ++m_skipped;
            // a bad frame is not remembered, but the next equal one is not counted twice
            m_values = raw;
            m_values.resize(m_channelCount);
        }
    }
    applyHighlights();
    // the camera follows the root's motion since the last update: none without a new frame
    if (m_applied > 0)
        trackRoot(m_rootPosition);
    return ok;
}

// Checks the count and every value before writing the first bone, so a refused frame leaves no
// half-posed skeleton.
bool Animation::applyFrame(const float* values, std::size_t count)
{
    if (count != m_channelCount)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i]))
            return false;
    std::vector<Pose>& skel = m_pose;
    skel.resize(m_motion.size());
    std::size_t k = 0;
    constexpr std::size_t kAhead = 4;
    for (std::size_t i = 0; i < m_motion.size(); ++i) {
        // the bones are far apart in memory: ask for the next ones' before they are written
        if (i + kAhead < m_motion.size())
            if (const Bone* ahead = m_motion[i + kAhead].bone.get())
                ahead->prefetchPose();
        if (i + kAhead / 2 < m_motion.size())
            if (const Bone* ahead = m_motion[i + kAhead / 2].bone.get())
                ahead->prefetchParents();
        const JointMotion& j = m_motion[i];
        double pos[3] = {0, 0, 0};
        bool hasPos = false;
        // row-vector order: the last listed channel is applied first
        Rotation rot = Rotation::identity();
        // k runs on from joint to joint: a root with six channels takes values 0 to 5, and a next
        // joint with three takes 6 to 8.
        for (const std::size_t end = k + j.channels; k < end; ++k) {
            const int32_t c = m_codes[k];
            const double v = values[k];
            // Position codes index pos directly, so they must stay 0 to 2 and below the rotation
            // codes.
            if (c <= kZposition) {
                pos[c] = v;
                hasPos = true;
            } else {
                rot.turn(c, osg::DegreesToRadians(v));
            }
        }
        // Position channels replace the joint's offset, they do not add to it. Only channel values
        // go through toStage, so the offset must already be in stage axes.
        const osg::Vec3d t = hasPos ? toStage(pos[0], pos[1], pos[2]) : j.offset;
        Pose& p = skel[i];
        if (j.parent >= 0) {
            // The parent's pose is final here only because parents come earlier in the list.
            const Pose& up = skel[std::size_t(j.parent)];
            p.rotation = rot * up.rotation;
            p.position = up.rotation.apply(t) + up.position;
        } else {
            p.rotation = rot;
            p.position = t;
        }
        // A bone needs both matrices: one relative to its parent, for the scene graph, and one
        // relative to the whole skeleton.
        if (Bone* bone = j.bone.get()) {
            bone->setMatrix(rot.matrix(t));
            bone->setMatrixInSkeletonSpace(p.rotation.matrix(p.position));
        }
    }
    const osg::Vec3d rootPosition = skel.empty() ? osg::Vec3d() : skel[0].position;
    osg::Geometry* lines = m_sticks.empty() ? nullptr : m_stickLines.get();
    if (lines) {
        auto* v = dynamic_cast<osg::Vec3Array*>(lines->getVertexArray());
        // Each stick owns two consecutive vertices, stick k using 2k and 2k + 1. An array of
        // another size is left alone rather than written past its end.
        if (v && v->size() == 2 * m_sticks.size()) {
            osg::BoundingBox box;
            for (std::size_t k = 0; k < m_sticks.size(); ++k) {
                const Pose& m = skel[std::size_t(m_sticks[k].joint)];
                (*v)[2 * k] = osg::Vec3(m.position);
                (*v)[2 * k + 1] = osg::Vec3(m.rotation.apply(m_sticks[k].end) + m.position);
                box.expandBy((*v)[2 * k]);
                box.expandBy((*v)[2 * k + 1]);
            }
            // Must come before the version is recorded: dirty() raises the count, and a count
            // taken earlier would never match in computeBound.
            v->dirty();
            if (lines->getComputeBoundingBoxCallback() == m_stickBox.get())
                static_cast<StickBox*>(m_stickBox.get())->written(v->getModifiedCount());
            // scene files keep it too (unlike the callback)
            lines->setInitialBound(box);
        }
    }
    ++m_applied;
    // The attached node's children are switched on by the first applied frame, so they do not
    // appear before there is a pose. If the node is gone, the next frame tries again.
    if (!m_shown) {
        osg::ref_ptr<osg::Switch> attach;
        if (m_attach.lock(attach)) {
            attach->setAllChildrenOn();
            m_shown = true;
        }
    }
    m_rootPosition = rootPosition;
    return true;
}

// Publishes the step since the last call, not the position: a root going from x = 10 to 12 gives a
// shift of 2, and a second call with 12 gives 0. While another actor is followed the old root is
// forgotten, so following this one later starts without a jump.
void Animation::trackRoot(const osg::Vec3d& rootPosition)
{
    GlStateKit::GlStateKitManager* state = GlStateKit::GlStateKitManager::instance();
    if (state->getCameraTraceActorId() != m_key) {
        m_havePrevRoot = false;
        return;
    }
    GlStateKit::StateWriter::setCurActorPosition(rootPosition);
    const osg::Vec3d delta = m_havePrevRoot ? rootPosition - m_prevRoot : osg::Vec3d();
    GlStateKit::StateWriter::setCameraTraceMatrix(osg::Matrixd::translate(delta));
    m_prevRoot = rootPosition;
    m_havePrevRoot = true;
}

void Animation::tint(Bone* bone, const osg::Vec4f& colour, bool emissive)
{
    osg::StateSet* ss = bone->getOrCreateStateSet();
    // A new material each time, so one that other nodes share is not recoloured. OVERRIDE makes it
    // win over materials set further down, and colour mode OFF keeps vertex colours from replacing
    // it.
    osg::ref_ptr<osg::Material> mat = new osg::Material;
    mat->setColorMode(osg::Material::OFF);
    mat->setDiffuse(osg::Material::FRONT_AND_BACK, colour);
    mat->setAmbient(osg::Material::FRONT_AND_BACK, colour);
    if (emissive)
        mat->setEmission(osg::Material::FRONT_AND_BACK, colour * 0.6f);
    ss->setAttributeAndModes(mat.get(), osg::StateAttribute::ON | osg::StateAttribute::OVERRIDE);
}

// Changes only what differs from the last call. With 2 and 5 lit and 5 and 7 now wanted, joint 2
// loses its material and joints 5 and 7 are tinted. If nothing can be read the wanted list is
// empty, which clears the earlier highlights.
void Animation::applyHighlights()
{
    if (!m_keyValid)
        return;
    std::vector<int> joints(m_joints.size());
    int* dst = joints.data();
    int index = 0;
    std::size_t count = joints.size();
    std::vector<int> now;
    if (!joints.empty() &&
        FrameExchange::ActorFrameManager::Ins()->ReadActorLightenJoint(m_actorId, &dst, index, count)) {
        for (std::size_t i = 0; i < std::min(count, joints.size()); ++i)
            if (joints[i] >= 0 && std::size_t(joints[i]) < m_joints.size())
                now.push_back(joints[i]);
    }
    // Sorted and without duplicates, so that lists compare equal whatever order they arrive in and
    // the binary search below works.
    std::sort(now.begin(), now.end());
    now.erase(std::unique(now.begin(), now.end()), now.end());
    if (now == m_lit)
        return;
    for (int j : m_lit) {
        osg::ref_ptr<Bone> bone;
        if (!std::binary_search(now.begin(), now.end(), j) && m_joints[std::size_t(j)].bone.lock(bone) &&
            bone->getStateSet())
            bone->getStateSet()->removeAttribute(osg::StateAttribute::MATERIAL);
    }
    for (int j : now) {
        osg::ref_ptr<Bone> bone;
        if (m_joints[std::size_t(j)].bone.lock(bone))
            tint(bone.get(), osg::Vec4f(1.f, 0.85f, 0.2f, 1.f), true);
    }
    m_lit = now;
}

// Takes "7#Hips" or "Hips" alike and colours every joint of that name. Returns false when no name
// matches or the matching bones are gone.
bool Animation::ChangeJointContactColor(const std::string& jointName, const osg::Vec4f& colour)
{
    const std::size_t hash = jointName.find('#');
    const std::string wanted = hash == std::string::npos ? jointName : jointName.substr(hash + 1);
    bool found = false;
    for (ClipJoint& j : m_joints) {
        osg::ref_ptr<Bone> bone;
        if (j.name == wanted && j.bone.lock(bone)) {
            tint(bone.get(), colour, false);
            found = true;
        }
    }
    return found;
}

// Refuses null and an animation already in the list. Higher priorities come first, and the stable
// sort keeps equal ones in the order they were attached.
bool BasicAnimationManager::attachAnimation(Animation* animation, int priority)
{
    if (!animation || isAttached(animation))
        return false;
    Entry e;
    e.animation = animation;
    e.priority = priority;
    m_entries.push_back(e);
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return a.priority > b.priority; });
    return true;
}

bool BasicAnimationManager::detachAnimation(Animation* animation)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->animation.get() == animation) {
            // Done before the erase, which may drop the last reference to the animation.
            animation->stopTracking();
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

// The entry stays in the list, so playAll can start it again; only detachAnimation removes it.
bool BasicAnimationManager::stopAnimation(Animation* animation)
{
    for (Entry& e : m_entries) {
        if (e.animation.get() == animation) {
            e.playing = false;
            e.animation->stopTracking();
            return true;
        }
    }
    return false;
}

bool BasicAnimationManager::playAll()
{
    for (Entry& e : m_entries)
        e.playing = true;
    return true;
}

bool BasicAnimationManager::isAttached(const Animation* animation) const
{
    for (const Entry& e : m_entries)
        if (e.animation.get() == animation)
            return true;
    return false;
}

bool BasicAnimationManager::isPlaying(const Animation* animation) const
{
    for (const Entry& e : m_entries)
        if (e.animation.get() == animation)
            return e.playing;
    return false;
}

void BasicAnimationManager::operator()(osg::Node* node, osg::NodeVisitor* nv)
{
    // Other visitors, such as cull, also pass through here and must not advance the animations.
    if (nv && nv->getVisitorType() == osg::NodeVisitor::UPDATE_VISITOR) {
        // a copy: an update never changes the list, but keep the loop safe anyway
        std::vector<Entry> entries = m_entries;
        for (Entry& e : entries)
            if (e.playing)
                e.animation->update();
    }
    // Runs for every visitor: without it, nested callbacks and the node's children would not be
    // visited.
    traverse(node, nv);
}

}  // namespace MotionClip
