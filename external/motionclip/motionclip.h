#pragma once
// Skeletons that move from the stage's frame buffers: bones, the per-actor animation
// and the animation manager that drives them in the update traversal.
#include <osg/Geometry>
#include <osg/Matrixd>
#include <osg/Switch>
#include <osg/Vec3d>
#include <osg/Vec4f>
#include <osg/observer_ptr>
#include <osgAnimation/Animation>
#include <osgAnimation/BasicAnimationManager>
#include <osgAnimation/Bone>
#include <osgAnimation/Skeleton>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace MotionClip {

// Channel codes of a joint, as in the hierarchy text.
enum ChannelCode : int32_t {
    kXposition = 0,
    kYposition = 1,
    kZposition = 2,
    kXrotation = 3,
    kYrotation = 4,
    kZrotation = 5,
};

// One joint of a skeleton. The name is "<key>#<joint>"; jointName() is the part after
// the first '#'.
class Bone : public osgAnimation::Bone {
public:
    explicit Bone(const std::string& name = "");
    std::string jointName() const;

    // Asks memory ahead for what posing writes: both matrices and the bound's flag.
    void prefetchPose() const
    {
        __builtin_prefetch(&_boundingSphereComputed, 1);
        __builtin_prefetch(_matrix.ptr(), 1);
        __builtin_prefetch(_matrix.ptr() + 8, 1);
        __builtin_prefetch(&_inverseDirty, 1);
        __builtin_prefetch(_boneInSkeletonSpace.ptr(), 1);
        __builtin_prefetch(_boneInSkeletonSpace.ptr() + 8, 1);
    }
    // Once the bone has come: the parent list that dirtying the bound walks.
    void prefetchParents() const
    {
        if (!_parents.empty())
            __builtin_prefetch(_parents.data());
    }

    bool setChild(unsigned int i, osg::Node* node) override;
    // Counts every change of any bone's children, process-wide: what keeps a view of the
    // bones' children (which of them to draw) knows when to look again.
    static std::uint64_t childrenChanges() { return s_childrenChanges.load(std::memory_order_relaxed); }

protected:
    ~Bone() override = default;
    void childRemoved(unsigned int pos, unsigned int count) override;
    void childInserted(unsigned int pos) override;

private:
    static std::atomic<std::uint64_t> s_childrenChanges;
};

class Skeleton : public osgAnimation::Skeleton {
public:
    Skeleton() = default;

protected:
    ~Skeleton() override = default;
};

// What the animation knows of one joint. Offsets are in stage axes.
struct ClipJoint {
    std::string name;
    int parent = -1;
    osg::Vec3d offset;
    std::vector<int32_t> channels;
    osg::observer_ptr<Bone> bone;
};

// Maps a point of the hierarchy's axes (Y up) to the stage (Z up).
inline osg::Vec3d toStage(double x, double y, double z) { return osg::Vec3d(x, -z, y); }

// A rotation in row-vector order (v' = v * r), as osg::Matrixd holds it.
struct Rotation {
    double r[3][3];
    static Rotation identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }
    // Turned first about a rotation channel's axis in stage axes (X stays, Y becomes Z, Z
    // becomes -Y): the channel's rotation times this, which changes two rows.
    void turn(int32_t code, double radians);
    Rotation operator*(const Rotation& b) const
    {
        Rotation o;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                o.r[i][j] = r[i][0] * b.r[0][j] + r[i][1] * b.r[1][j] + r[i][2] * b.r[2][j];
        return o;
    }
    osg::Vec3d apply(const osg::Vec3d& v) const
    {
        return {v.x() * r[0][0] + v.y() * r[1][0] + v.z() * r[2][0],
            v.x() * r[0][1] + v.y() * r[1][1] + v.z() * r[2][1], v.x() * r[0][2] + v.y() * r[1][2] + v.z() * r[2][2]};
    }
    // With a translation after it.
    osg::Matrixd matrix(const osg::Vec3d& t) const
    {
        return osg::Matrixd(r[0][0], r[0][1], r[0][2], 0, r[1][0], r[1][1], r[1][2], 0, r[2][0], r[2][1], r[2][2], 0,
            t.x(), t.y(), t.z(), 1);
    }
};

// Moves one actor's skeleton from the actor's latest frame.
class Animation : public osgAnimation::Animation {
public:
    Animation();

    void setId(const std::string& key);
    const std::string& getId() const { return m_key; }
    // The switch that shows the skeleton; switched on with the first applied frame.
    void setAttachNodePtr(osg::Switch* attach);
    // Stops reading frames: the skeleton keeps its last pose.
    void removeAnimationFrameDataFlag();
    bool hasFrameDataFlag() const { return m_readFrames; }
    // Leaves the camera still if it follows this actor.
    void stopTracking();
    // Tints the pieces of the named joint ("<key>#" prefixes are ignored).
    bool ChangeJointContactColor(const std::string& jointName, const osg::Vec4f& colour);

    // Filled by the clip loader. Joints are in hierarchy order, parents first.
    void setJoints(std::vector<ClipJoint> joints);
    // The skeleton's sticks, all in one line geometry in skeleton space: stick k runs from
    // joint sticks[k].joint to the point sticks[k].end of that joint's frame, vertices 2k
    // and 2k + 1. Each applied frame moves them with the joints.
    struct Stick {
        int joint = 0;
        osg::Vec3d end;
    };
    void setSticks(osg::Geometry* lines, std::vector<Stick> sticks);
    const std::vector<ClipJoint>& joints() const { return m_joints; }
    std::size_t channelCount() const { return m_channelCount; }
    // Rotation-order code the frames must carry (0 XZY, 1 YXZ, 2 XYZ, 3 YZX, 4 ZXY,
    // 5 ZYX; -1 when the channels follow no single order) and the displacement flag.
    int rotationOrderCode() const { return m_orderCode; }
    bool displacement() const { return m_displacement; }

    // One update: reads the latest frame and poses the skeleton. True when applied.
    bool update();
    // Poses the skeleton from one frame of channel values.
    bool applyFrame(const float* values, std::size_t count);

    std::uint64_t appliedFrames() const { return m_applied; }
    std::uint64_t skippedFrames() const { return m_skipped; }

protected:
    ~Animation() override;

private:
    void applyHighlights();
    void trackRoot(const osg::Vec3d& rootPosition);
    static void tint(Bone* bone, const osg::Vec4f& colour, bool emissive);

    std::string m_key;
    unsigned m_actorId = 0;
    bool m_keyValid = false;
    osg::observer_ptr<osg::Switch> m_attach;
    bool m_readFrames = true;
    bool m_shown = false;
    std::vector<ClipJoint> m_joints;
    std::size_t m_channelCount = 0;
    int m_orderCode = -1;
    bool m_displacement = false;
    std::vector<float> m_values;  // the last frame read
    std::vector<float> m_read;  // the frame being read, kept between frames
    struct Pose {
        Rotation rotation;
        osg::Vec3d position;
    };
    std::vector<Pose> m_pose;  // each joint in skeleton space, kept between frames
    // One joint as each frame reads it. Its bone is held: the animation poses it as long as
    // the animation lives, and its scene may let go of it first.
    struct JointMotion {
        osg::ref_ptr<Bone> bone;
        osg::Vec3d offset;
        int parent = -1;
        std::size_t channels = 0;
    };
    std::vector<JointMotion> m_motion;
    std::vector<int32_t> m_codes;  // every joint's channel codes, in frame order
    int32_t m_lastFormat = -1;
    uint8_t m_lastDisplacement = 0;
    std::vector<int> m_lighten;
    std::vector<int> m_lit;
    bool m_havePrevRoot = false;
    osg::Vec3d m_prevRoot;
    osg::Vec3d m_rootPosition;
    std::uint64_t m_applied = 0;
    std::uint64_t m_skipped = 0;
    osg::observer_ptr<osg::Geometry> m_stickLines;
    std::vector<Stick> m_sticks;
    osg::ref_ptr<osg::Drawable::ComputeBoundingBoxCallback> m_stickBox;  // the lines' box, kept as written
};

// Plays the attached animations; installed as the update callback of the character group.
class BasicAnimationManager : public osgAnimation::BasicAnimationManager {
public:
    BasicAnimationManager() = default;

    virtual bool attachAnimation(Animation* animation, int priority);
    virtual bool detachAnimation(Animation* animation);
    bool stopAnimation(Animation* animation);
    bool playAll();

    bool isAttached(const Animation* animation) const;
    bool isPlaying(const Animation* animation) const;
    std::size_t attachedCount() const { return m_entries.size(); }

    void operator()(osg::Node* node, osg::NodeVisitor* nv) override;

protected:
    ~BasicAnimationManager() override = default;

private:
    struct Entry {
        osg::ref_ptr<Animation> animation;
        int priority = 0;
        bool playing = false;
    };
    std::vector<Entry> m_entries;
};

// Parses an actor key: unsigned decimal digits only, no sign, no blanks, fits 32 bits.
bool parseActorKey(const std::string& key, unsigned& id);

}  // namespace MotionClip
