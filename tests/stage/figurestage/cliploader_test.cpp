/*
 * Reads BVH text into a tree of bones and an animation, and checks both against values worked out
 * independently in the test. Walk loads the walk fixture and holds the results. Offsets are
 * compared with a small token reader, poses with plain matrix products, and the sticks' bounding
 * box with a walk over the vertices. A table of small hierarchies covers which inputs are accepted
 * and which are refused. Poses need a loaded Walk first, since applyFrame moves the bones and
 * sticks of that tree.
 */
#include "tools/stageprobe/clipfile.h"
#include "external/cliploader/cliploader.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <osg/Array>
#include <osg/BoundingBox>
#include <osg/Geometry>
#include <osgDB/ReadFile>
#include <osgDB/WriteFile>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Joint offsets of a hierarchy text, read token by token (End Sites skipped).
std::map<std::string, osg::Vec3d> offsetsOf(const std::string& text)
{
    std::map<std::string, osg::Vec3d> out;
    std::istringstream in(text);
    std::string tok, current;
    bool endSite = false;
    while (in >> tok) {
        // The hierarchy ends here; the frame numbers that follow hold no offsets.
        if (tok == "MOTION")
            break;
        if (tok == "ROOT" || tok == "JOINT") {
            in >> current;
            endSite = false;
        } else if (tok == "End") {
            // An End Site has an OFFSET but no name, so without this flag its offset would
            // overwrite that of the joint around it.
            endSite = true;
        } else if (tok == "}" && endSite) {
            endSite = false;
        } else if (tok == "OFFSET") {
            double x, y, z;
            in >> x >> y >> z;
            if (!endSite)
                out[current] = osg::Vec3d(x, y, z);
        }
    }
    return out;
}

struct Collect : osg::NodeVisitor {
    Collect() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Node& n) override
    {
        if (auto* b = dynamic_cast<MotionClip::Bone*>(&n))
            bones.push_back(b);
        if (dynamic_cast<MotionClip::Skeleton*>(&n))
            ++skeletons;
        // Overriding apply replaces the default descent, so the children are reached only through
        // this call.
        traverse(n);
    }
    std::vector<MotionClip::Bone*> bones;
    int skeletons = 0;
};

// The walk fixture read as actor "7".
struct Walk {
    std::string text = figtest::readFile(figtest::fixture("walk.bvh"));
    osg::ref_ptr<osg::Node> node;
    osg::ref_ptr<MotionClip::Animation> anim;
    bool load()
    {
        osg::Node* raw = nullptr;
        MotionClip::Animation* rawAnim = nullptr;
        std::string name = "7";
        const bool ok = ClipLoader::ReaderWriterBVH::readBVHNode(text, nullptr, &raw, &rawAnim, name, true);
        // The reader hands out raw pointers. Taking them into ref_ptrs, even when the load failed,
        // keeps the objects for as long as the Walk lives and frees them with it.
        node = raw;
        anim = rawAnim;
        return ok && node.valid() && anim.valid();
    }
};

TEST(ClipLoader, WalkClipGivesNamedBonesAtTheirMappedOffsets)
{
    Walk walk;
    ASSERT_FALSE(walk.text.empty());
    ASSERT_TRUE(walk.load());
    ASSERT_NE(walk.node->asGroup(), nullptr);
    Collect c;
    walk.node->accept(c);
    EXPECT_EQ(c.skeletons, 1);
    ASSERT_EQ(c.bones.size(), 59u);
    const auto offsets = offsetsOf(walk.text);
    for (MotionClip::Bone* b : c.bones) {
        // rfind with position 0 can match only at the start, so this is a prefix test.
        ASSERT_EQ(b->getName().rfind("7#", 0), 0u) << b->getName();
        const osg::Vec3d o = offsets.at(b->jointName());
        // The file is Y up and the stage Z up, so (x, y, z) becomes (x, -z, y): an offset of (1,
        // 2, 3) is expected at (1, -3, 2). Before any pose is applied, a bone's skeleton-space
        // translation is its own offset and not the sum along its parents.
        const osg::Vec3d want(o.x(), -o.z(), o.y());
        EXPECT_LT((b->getMatrixInSkeletonSpace().getTrans() - want).length(), 1e-4) << b->getName();
    }
    // The root has three positions and three rotations, the other 58 joints three rotations each:
    // 6 + 174 = 180 channels for 59 bones.
    EXPECT_EQ(walk.anim->channelCount(), 6u + 58u * 3u);
    EXPECT_EQ(walk.anim->rotationOrderCode(), 1);  // Yrotation Xrotation Zrotation
    EXPECT_FALSE(walk.anim->displacement());
}

// Each joint posed from a frame: its frame in its parent's (rotations in listed order, the
// last applied first, Y up mapped to Z up) and in the skeleton's, against the same chain
// made of plain osg::Matrixd rotations and products.
TEST(ClipLoader, APoseMatchesTheChannelsMadeIntoMatrices)
{
    Walk walk;
    ASSERT_TRUE(walk.load());
    MotionClip::Animation* anim = walk.anim.get();
    const auto frames = stageclip::motionFrames(walk.text);
    ASSERT_GE(frames.size(), 40u);
    // The same mapping as for positions: the file's Y axis (0, 1, 0) becomes (0, 0, 1) and its Z
    // axis (0, 0, 1) becomes (0, -1, 0).
    const osg::Vec3d axes[3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};  // X, Y, Z rotations on the stage
    for (std::size_t f : {std::size_t(0), std::size_t(17), std::size_t(39)}) {
        ASSERT_TRUE(anim->applyFrame(frames[f].data(), frames[f].size()));
        std::vector<osg::Matrixd> skel(anim->joints().size());
        // Runs on across all joints, because a frame is one flat row of values in joint order and,
        // within a joint, in channel order.
        std::size_t k = 0;
        for (std::size_t i = 0; i < anim->joints().size(); ++i) {
            const MotionClip::ClipJoint& j = anim->joints()[i];
            osg::Matrixd rot;
            double pos[3] = {0, 0, 0};
            bool hasPos = false;
            for (int32_t c : j.channels) {
                const double v = frames[f][k++];
                // Codes 0 to 2 are positions and index pos directly; 3 to 5 are rotations and
                // index axes after taking off 3.
                if (c < 3) {
                    pos[c] = v;
                    hasPos = true;
                } else {
                    // OSG multiplies row vectors from the left, so the leftmost factor acts first.
                    // Putting each new rotation in front makes the last listed channel the first
                    // applied.
                    rot = osg::Matrixd::rotate(osg::DegreesToRadians(v), axes[c - 3]) * rot;
                }
            }
            // Position channels replace the joint's offset rather than add to it. They are still Y
            // up and need the mapping, while j.offset is used as it stands.
            const osg::Vec3d t = hasPos ? osg::Vec3d(pos[0], -pos[2], pos[1]) : j.offset;
            const osg::Matrixd local = rot * osg::Matrixd::translate(t);
            // Relies on parents coming before their children in joints(), so that the parent's
            // matrix is already filled in. A negative parent marks a root.
            skel[i] = j.parent >= 0 ? local * skel[std::size_t(j.parent)] : local;
            osg::ref_ptr<MotionClip::Bone> bone;
            // The joint does not keep its bone alive; lock fails if the node has been deleted and
            // otherwise holds it for the comparison.
            ASSERT_TRUE(j.bone.lock(bone));
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) {
                    EXPECT_NEAR(bone->getMatrix()(r, c), local(r, c), 1e-9) << j.name << " frame " << f;
                    EXPECT_NEAR(bone->getMatrixInSkeletonSpace()(r, c), skel[i](r, c), 1e-9) << j.name;
                }
        }
    }
}

TEST(ClipLoader, UndrawableTreesAreRefused)
{
    // %C stands for the channel list of the Spine joint, which with() fills in, so the cases built
    // from it differ only there.
    const std::string good = "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition Zposition "
                             "Zrotation Xrotation Yrotation\n JOINT Spine\n {\n  OFFSET 0 10 0\n  CHANNELS %C\n"
                             "  End Site\n  {\n   OFFSET 0 5 0\n  }\n }\n}\nMOTION\n";
    auto with = [&](const std::string& channels) {
        std::string t = good;
        t.replace(t.find("%C"), 2, channels);
        return t;
    };
    struct Case {
        const char* what;
        std::string text;
        bool ok;
    };
    std::string nanOffset = with("3 Zrotation Xrotation Yrotation");
    // "0 10 0" occurs only in Spine's OFFSET line, and 6 is its length in characters.
    nanOffset.replace(nanOffset.find("0 10 0"), 6, "0 nan 0");
    // A single chain of 300 joints, opened in the first loop and closed in the second so that the
    // braces balance. Zero channels per joint is no reason for refusal, as the "no channels" case
    // shows.
    std::string deep = "HIERARCHY\n";
    for (int i = 0; i < 300; ++i)
        deep += (i ? "JOINT j" : "ROOT j") + std::to_string(i) + "\n{\nOFFSET 0 1 0\nCHANNELS 0\n";
    for (int i = 0; i < 300; ++i)
        deep += "}\n";
    const Case cases[] = {
        {"three rotations", with("3 Zrotation Xrotation Yrotation"), true},
        {"no channels", with("0"), true},
        {"four channels", with("4 Zrotation Xrotation Yrotation Xposition"), false},
        {"unknown channel", with("3 Zrotation Wrotation Yrotation"), false},
        {"non-finite offset", nanOffset, false},
        {"past the nesting cap", deep, false},
        {"no hierarchy", "MOTION\nFrames: 1\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        osg::Node* node = nullptr;
        MotionClip::Animation* anim = nullptr;
        std::string name = "1";
        const bool ok = ClipLoader::ReaderWriterBVH::readBVHNode(c.text, nullptr, &node, &anim, name, true);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (ok) {
            // Nothing else takes these objects over, so the ref_ptrs free them at the end of the
            // block.
            osg::ref_ptr<osg::Node> keepNode = node;
            osg::ref_ptr<MotionClip::Animation> keepAnim = anim;
        } else {
            EXPECT_EQ(node, nullptr) << c.what;
        }
    }
}

// The reference value: it reads the vertex array itself and does not use any box the geometry
// keeps.
osg::BoundingBox boxOfVertices(const osg::Geometry& g)
{
    osg::BoundingBox box;
    for (const osg::Vec3& v : *static_cast<const osg::Vec3Array*>(g.getVertexArray()))
        box.expandBy(v);
    return box;
}

// An ASSERT in a helper leaves only the helper, so the calling test carries on after a failure
// here. Validity comes first because the corners of an empty box mean nothing.
void expectSameBox(const osg::BoundingBox& got, const osg::BoundingBox& want, const std::string& what)
{
    ASSERT_TRUE(got.valid()) << what;
    EXPECT_LT((got._min - want._min).length(), 1e-3) << what;
    EXPECT_LT((got._max - want._max).length(), 1e-3) << what;
}

// The sticks' box comes from posing rather than from a walk over their vertices: it follows
// every pose, follows vertices moved by anything else, and stays in a written scene file.
TEST(ClipLoader, TheSticksBoxFollowsPosesOtherWritersAndSceneFiles)
{
    Walk walk;
    ASSERT_TRUE(walk.load());
    osg::Geometry* sticks = figtest::findNamed<osg::Geometry>(walk.node.get(), "7#Sticks");
    ASSERT_NE(sticks, nullptr);
    const auto frames = stageclip::motionFrames(walk.text);
    ASSERT_GE(frames.size(), 40u);
    for (std::size_t f : {std::size_t(0), std::size_t(17), std::size_t(39)}) {
        ASSERT_TRUE(walk.anim->applyFrame(frames[f].data(), frames[f].size()));
        expectSameBox(sticks->getBoundingBox(), boxOfVertices(*sticks), "frame " + std::to_string(f));
    }

    // In a folder of the run's own (runs side by side), gone with the file once read.
    std::string folder = ::testing::TempDir() + "vs-cliploader-XXXXXX";
    // mkdtemp changes folder in place, so the file path can be put together only after this call.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr) << ::testing::TempDir();
    const std::string file = folder + "/sticks_box.osgb";
    const bool written = osgDB::writeNodeFile(*walk.node, file);
    osg::ref_ptr<osg::Node> read = written ? osgDB::readNodeFile(file) : nullptr;
    // Clearing up comes before the checks on written and read, so a failed check leaves nothing
    // behind. The file goes first because rmdir removes only empty folders.
    std::remove(file.c_str());
    ::rmdir(folder.c_str());
    ASSERT_TRUE(written);
    ASSERT_TRUE(read.valid());
    const osg::Geometry* again = figtest::findNamed<osg::Geometry>(read.get(), "7#Sticks");
    ASSERT_NE(again, nullptr);
    expectSameBox(again->getBoundingBox(), boxOfVertices(*again), "read back");

    auto* v = static_cast<osg::Vec3Array*>(sticks->getVertexArray());
    (*v)[0] = osg::Vec3(5000.f, -5000.f, 5000.f);
    // dirty() marks the array's contents as changed and dirtyBound() drops the cached box, so the
    // next getBoundingBox works it out again. The moved vertex lies far outside the figure, so a
    // stale box would show.
    v->dirty();
    sticks->dirtyBound();
    expectSameBox(sticks->getBoundingBox(), boxOfVertices(*sticks), "moved from outside");
}

}  // namespace
