// avatargen AVATAR_IVE FIXTURE_DIR - writes the stage's avatar model and the stage's
// test fixtures: five_bones.ive (a 5-bone model), not_group.ive (a model whose root is
// no group), walk.bvh and walk_props.bvh (a 59-joint walking clip, the second with
// props joints). The avatar is authored in the hierarchy's axes (Y up, cm).
#include <cstring>
#include "common/bvhtext/bvhtext.h"
#include "common/usage/usage.h"
#include "platform/process/filesizelimit.h"
#include "tools/avatargen/skeleton_table.h"

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Material>
#include <osg/MatrixTransform>
#include <osgDB/WriteFile>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

using avatargen::JointSpec;

// Running total that finishGeometry adds to. main prints it after building the avatar and clears
// it before the fixtures.
std::size_t g_vertices = 0;

// Last step shared by capsule and box. The geometry takes its own references to the arrays, so the
// callers' pointers may go out of scope afterwards; n must hold one normal per vertex.
osg::ref_ptr<osg::Geode> finishGeometry(osg::Vec3Array* v, osg::Vec3Array* n, osg::DrawElementsUShort* idx,
                                        const osg::Vec4& colour)
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setVertexArray(v);
    g->setNormalArray(n, osg::Array::BIND_PER_VERTEX);
    g->addPrimitiveSet(idx);
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(g.get());
    // one state set per colour: pieces of one colour draw without material changes between them
    static std::map<std::tuple<float, float, float, float>, osg::ref_ptr<osg::StateSet>> byColour;
    // A reference into the map: a colour not seen before gives a null entry, and filling ss below
    // stores the new state set for later pieces. Pieces of equal colour share that object, so
    // changing the state of one changes them all.
    osg::ref_ptr<osg::StateSet>& ss = byColour[std::make_tuple(colour.r(), colour.g(), colour.b(), colour.a())];
    if (!ss) {
        osg::ref_ptr<osg::Material> m = new osg::Material;
        m->setDiffuse(osg::Material::FRONT_AND_BACK, colour);
        m->setAmbient(osg::Material::FRONT_AND_BACK, colour * 0.6f);
        m->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4(0.15f, 0.15f, 0.15f, 1.f));
        m->setShininess(osg::Material::FRONT_AND_BACK, 16.f);
        ss = new osg::StateSet;
        ss->setAttributeAndModes(m.get(), osg::StateAttribute::ON);
    }
    geode->setStateSet(ss.get());
    g_vertices += v->size();
    return geode;
}

// A capsule centred on the origin, long axis along `axis`, total length |axis|.
osg::ref_ptr<osg::Geode> capsule(const osg::Vec3d& axis, double radius, const osg::Vec4& colour)
{
    // The rounded ends count towards the length. For the head, length 22 and radius 9.5 give half
    // = 1.5: the cap centres lie at -1.5 and 1.5 and the poles at -11 and 11.
    const double length = axis.length();
    // A bone shorter than its own diameter shrinks to a sphere. Spine to Spine1 is 10 long with a
    // radius of 12, so r becomes 5 and half 0.
    const double r = std::min(radius, length / 2);
    const double half = std::max(length / 2 - r, 0.0);
    // finger-thin capsules cover a few pixels: a coarse mesh draws them alike at far less cost
    const bool thin = r < 2.0;
    // A thin capsule has 6 rings of 7 vertices, 42 in all; a thick one has 10 rings of 15, 150 in
    // all. Both fit 16-bit indices easily.
    const int seg = thin ? 6 : 14, ringsPerCap = thin ? 2 : 4;
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> n = new osg::Vec3Array;
    // rings from bottom pole to top pole, along +Y
    std::vector<std::pair<double, double>> rings;  // (polar angle, y centre)
    for (int i = 0; i <= ringsPerCap; ++i)
        rings.push_back({-osg::PI_2 + osg::PI_2 * i / ringsPerCap, -half});
    // These rings start at the equator, where the first set ended. The band between the two
    // equator rings, at -half and half, forms the straight wall.
    for (int i = 0; i <= ringsPerCap; ++i)
        rings.push_back({osg::PI_2 * i / ringsPerCap, half});
    for (const auto& ring : rings) {
        // Runs to seg inclusive, so the first column is repeated at the full turn and the last
        // quad of a ring needs no wrap-around. Each ring therefore holds seg + 1 vertices, the
        // stride the index loop below relies on.
        for (int k = 0; k <= seg; ++k) {
            const double a = 2 * osg::PI * k / seg;
            const osg::Vec3d dir(std::cos(ring.first) * std::cos(a), std::sin(ring.first),
                                 std::cos(ring.first) * std::sin(a));
            v->push_back(osg::Vec3(dir * r + osg::Vec3d(0, ring.second, 0)));
            n->push_back(osg::Vec3(dir));
        }
    }
    osg::ref_ptr<osg::DrawElementsUShort> idx = new osg::DrawElementsUShort(GL_TRIANGLES);
    for (std::size_t i = 0; i + 1 < rings.size(); ++i) {
        for (int k = 0; k < seg; ++k) {
            // a and b are neighbours on ring i, c and d the points above them on ring i + 1. Both
            // triangles run counter-clockwise seen from outside, in agreement with the outward
            // normals.
            const unsigned short a = static_cast<unsigned short>(i * (seg + 1) + k), b = a + 1,
                                 c = static_cast<unsigned short>(a + seg + 1), d = c + 1;
            // the poles are rings of one point: their half of the band would have no area
            if (i > 0) {
                idx->push_back(a); idx->push_back(c); idx->push_back(b);
            }
            if (i + 2 < rings.size()) {
                idx->push_back(b); idx->push_back(c); idx->push_back(d);
            }
        }
    }
    // turn +Y onto the axis
    if (length > 0) {
        // OSG multiplies row vectors from the left, hence p * m. The matrix is a pure rotation, so
        // the normals can use it too and keep their length. A zero axis has no direction to divide
        // out and is left alone.
        const osg::Matrixd m = osg::Matrixd::rotate(osg::Vec3d(0, 1, 0), axis / length);
        for (auto& p : *v) p = osg::Vec3(osg::Vec3d(p) * m);
        for (auto& q : *n) q = osg::Vec3(osg::Vec3d(q) * m);
    }
    return finishGeometry(v.get(), n.get(), idx.get(), colour);
}

// Centred on the origin; size holds the full edge lengths, and callers move the box with the
// matrix they give to piece.
osg::ref_ptr<osg::Geode> box(const osg::Vec3d& size, const osg::Vec4& colour)
{
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> n = new osg::Vec3Array;
    osg::ref_ptr<osg::DrawElementsUShort> idx = new osg::DrawElementsUShort(GL_TRIANGLES);
    const osg::Vec3d h = size * 0.5;
    // Every face gets four vertices of its own, because a corner needs a different normal for each
    // face that meets there: 24 vertices and 36 indices in all.
    for (int axis = 0; axis < 3; ++axis) {
        for (int sign = -1; sign <= 1; sign += 2) {
            osg::Vec3d normal;
            normal[axis] = sign;
            // u and w follow axis in cyclic order, so u cross w points along +axis. For axis 0
            // they are Y and Z.
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            const unsigned short base = static_cast<unsigned short>(v->size());
            // Bit 0 of c picks the side along u and bit 1 the side along w, so c = 2 is the corner
            // at -u, +w.
            for (int c = 0; c < 4; ++c) {
                osg::Vec3d p;
                p[axis] = sign * h[axis];
                p[u] = ((c & 1) ? 1 : -1) * h[u];
                p[w] = ((c & 2) ? 1 : -1) * h[w];
                v->push_back(osg::Vec3(p));
                n->push_back(osg::Vec3(normal));
            }
            const unsigned short a = base, b = base + 1, c = base + 2, d = base + 3;
            // a, b, d runs counter-clockwise seen from +axis. The opposite face is seen from the
            // other side, so its order is reversed to keep the front outwards.
            if (sign > 0) {
                idx->push_back(a); idx->push_back(b); idx->push_back(d);
                idx->push_back(a); idx->push_back(d); idx->push_back(c);
            } else {
                idx->push_back(a); idx->push_back(d); idx->push_back(b);
                idx->push_back(a); idx->push_back(c); idx->push_back(d);
            }
        }
    }
    return finishGeometry(v.get(), n.get(), idx.get(), colour);
}

// Wraps geometry in a named transform. The matrix is relative to whichever joint the piece is then
// added to, so the piece moves with that joint.
osg::ref_ptr<osg::MatrixTransform> piece(const std::string& name, osg::Node* geometry, const osg::Matrixd& m)
{
    osg::ref_ptr<osg::MatrixTransform> p = new osg::MatrixTransform(m);
    p->setName(name);
    p->addChild(geometry);
    return p;
}

const osg::Vec4 kSuit(0.16f, 0.28f, 0.55f, 1.f);
const osg::Vec4 kLimb(0.22f, 0.36f, 0.65f, 1.f);
const osg::Vec4 kSkin(0.93f, 0.76f, 0.62f, 1.f);
const osg::Vec4 kShoe(0.15f, 0.15f, 0.15f, 1.f);
const osg::Vec4 kProps(0.85f, 0.55f, 0.1f, 1.f);

// The radius belongs to the bone that ends at child, so the child's name mostly decides it: the
// thigh ends at the Leg joint and gets 7.0. Names are matched by substring and the first match
// wins, which makes the order of the tests matter.
double radiusFor(const std::string& parent, const std::string& child)
{
    auto has = [](const std::string& s, const char* p) { return s.find(p) != std::string::npos; };
    if (has(child, "Hand") && has(parent, "Hand"))
        return 0.9;  // fingers
    if (has(child, "InHand") || has(child, "Thumb"))
        return 1.0;
    // Must come before the Leg test, as "LeftUpLeg" also contains "Leg". ForeArm comes before Arm
    // for the same reason.
    if (has(child, "UpLeg"))
        return 7.5;
    if (has(child, "Leg"))
        return 7.0;
    if (has(child, "Foot"))
        return 5.5;
    if (has(child, "Shoulder"))
        return 5.5;
    if (has(child, "ForeArm"))
        return 4.8;
    if (has(child, "Arm"))
        return 5.5;
    if (has(child, "Hand"))
        return 4.0;
    if (child == "Spine1")
        return 12.0;
    if (child == "Head")
        return 5.0;
    return 4.0;
}

// Works in three passes: nest one transform per joint, hang a capsule on the parent joint of each
// plain bone, then add the torso, head, foot, hand and props pieces to joints looked up by name.
osg::ref_ptr<osg::Group> buildAvatar()
{
    const std::vector<JointSpec> joints = avatargen::buildJoints(true);
    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->setName("Avatar");
    std::vector<osg::ref_ptr<osg::MatrixTransform>> nodes(joints.size());
    // Depth-first order ensures that the parent's node exists before a child is attached to it.
    // Offsets are relative to the parent and add up down the tree: Hips at 95, Spine at 103,
    // Spine1 at 113.
    for (int i : avatargen::depthFirst(joints)) {
        const JointSpec& j = joints[std::size_t(i)];
        nodes[std::size_t(i)] = new osg::MatrixTransform(osg::Matrixd::translate(j.offset));
        nodes[std::size_t(i)]->setName(j.name);
        if (j.parent < 0)
            root->addChild(nodes[std::size_t(i)].get());
        else
            nodes[std::size_t(j.parent)]->addChild(nodes[std::size_t(i)].get());
    }
    // the torso is made of the plain pieces that the body ratio scales
    const std::set<std::string> boxed = {"Hips&Spine", "Spine1&Spine2", "Spine2&Spine3", "Spine3&Neck"};
    for (std::size_t i = 0; i < joints.size(); ++i) {
        const JointSpec& c = joints[i];
        if (c.parent < 0)
            continue;
        const JointSpec& p = joints[std::size_t(c.parent)];
        const std::string key = p.name + "&" + c.name;
        // These bones get boxes further down instead. "Spine&Spine1" is not in the set, so that
        // one keeps its capsule.
        if (boxed.count(key) || c.name.compare(0, 5, "Props") == 0)
            continue;
        // Both ends must be hand joints, so palm and fingers are skin-coloured while the bone from
        // forearm to wrist keeps the limb colour.
        const bool skin = c.name.find("Hand") != std::string::npos && p.name.find("Hand") != std::string::npos;
        nodes[std::size_t(c.parent)]->addChild(
            piece("Joint:" + key + "#Inner$", capsule(c.offset, radiusFor(p.name, c.name), skin ? kSkin : kLimb).get(),
                  osg::Matrixd()).get());
    }
    std::map<std::string, osg::MatrixTransform*> byName;
    for (std::size_t i = 0; i < joints.size(); ++i)
        byName[joints[i].name] = nodes[i].get();
    // at() throws on an unknown bone, where operator[] would insert a null pointer and crash on
    // the call.
    auto add = [&](const std::string& bone, const std::string& name, osg::Node* g, const osg::Matrixd& m) {
        byName.at(bone)->addChild(piece(name, g, m).get());
    };
    add("Hips", "Joint:Hips&Spine$", box({30, 16, 19}, kSuit).get(), osg::Matrixd::translate(0, 1, 0));
    // A box is centred on its origin, so lifting it by half its height makes it start at the
    // joint. Here 10 high and 5 up spans 0 to 10, exactly where Spine2 sits; the Spine3 box spans
    // 0 to 14, up to the Neck.
    add("Spine1", "Joint:Spine1$", box({29, 10, 18}, kSuit).get(), osg::Matrixd::translate(0, 5, 0));
    add("Spine2", "Joint:Spine2$", box({31, 10, 19}, kSuit).get(), osg::Matrixd::translate(0, 5, 0));
    add("Spine3", "Joint:Spine3&Neck$", box({36, 14, 19}, kSuit).get(), osg::Matrixd::translate(0, 7, 0));
    add("Head", "Joint:Head$", capsule({0, 22, 0}, 9.5, kSkin).get(), osg::Matrixd::translate(0, 9, 1));
    for (const char* side : {"Right", "Left"}) {
        // +X is the performer's left, so the right side's X offsets are negated.
        const double s = std::string(side) == "Right" ? -1 : 1;
        add(std::string(side) + "Foot", std::string("Joint:") + side + "Foot$", box({9, 7, 25}, kShoe).get(),
            osg::Matrixd::translate(0, -5, 6));
        add(std::string(side) + "Hand", std::string("Joint:") + side + "Hand$", box({9, 3, 8}, kSkin).get(),
            osg::Matrixd::translate(s * 5, 0, 0));
        // Six small cubes in two rows of three on top of the hand box. k = 1 to 3 sit 2, 4.5 and 7
        // out from the wrist at Z 1.5, and k = 4 to 6 repeat those distances at Z -1.5.
        for (int k = 1; k <= 6; ++k)
            add(std::string(side) + "Hand", std::string("Joint:") + side + "Hand#" + std::to_string(k) + "$",
                box({1.6, 1.6, 1.6}, kSkin).get(),
                osg::Matrixd::translate(s * (2 + (k - 1) % 3 * 2.5), 1.8, k <= 3 ? 1.5 : -1.5));
    }
    // Needs the Props joints, which exist because buildJoints was called with true above. Each box
    // reaches from Z -5 to 25 around its joint.
    for (int k = 0; k < 5; ++k)
        add("Props" + std::to_string(k), "Joint:Props" + std::to_string(k) + "$", box({3, 3, 30}, kProps).get(),
            osg::Matrixd::translate(0, 0, 10));
    return root;
}

// Binary mode writes the text byte for byte. A path that cannot be opened leaves the stream
// failed, which gives false.
bool writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// A walking clip on the avatar's skeleton, 120 frames per second.
std::string walkClip(bool withProps, int frames)
{
    const std::vector<JointSpec> specs = avatargen::buildJoints(withProps);
    // Depth-first order serves twice: a parent's BvhJoint exists before its children link to it,
    // and the list given to appendHeader is in the same order as the values of every frame.
    const std::vector<int> order = avatargen::depthFirst(specs);
    std::vector<bvhtext::BvhJoint*> joints(specs.size(), nullptr);
    std::vector<bvhtext::BvhJoint*> list;
    for (int i : order) {
        const JointSpec& s = specs[std::size_t(i)];
        auto* j = new bvhtext::BvhJoint;
        j->name = s.name;
        // The root's offset is zero because its position channels carry the hip height of about
        // 95; keeping both would count it twice.
        const osg::Vec3d off = s.parent < 0 ? osg::Vec3d() : s.offset;
        for (int k = 0; k < 3; ++k) {
            j->offset[k] = off[k];
            j->endSiteOffset[k] = s.endOffset[k];
        }
        j->hasEndSite = s.endSite ? 1 : 0;
        // Only the root has position channels, and they come before its rotations. Each joint then
        // rotates in the order Y, X, Z.
        if (s.parent < 0)
            j->channels = {bvhtext::kXposition, bvhtext::kYposition, bvhtext::kZposition};
        for (int32_t c : {bvhtext::kYrotation, bvhtext::kXrotation, bvhtext::kZrotation})
            j->channels.push_back(c);
        if (s.parent >= 0) {
            j->parent = joints[std::size_t(s.parent)];
            j->parent->children.push_back(j);
        }
        j->index = list.size();
        joints[std::size_t(i)] = j;
        list.push_back(j);
    }
    std::string out;
    bvhtext::appendHeader(out, list, frames, 1.f / 120.f);
    std::vector<float> values;
    for (int f = 0; f < frames; ++f) {
        // One walking cycle lasts 120 frames, or one second, so a clip of 240 frames holds two
        // full cycles.
        const double phase = 2 * osg::PI * f / 120.0;
        values.clear();
        for (bvhtext::BvhJoint* j : list) {
            double pos[3] = {0, 0, 0}, rot[3] = {0, 0, 0};  // rot: X, Y, Z degrees
            const std::string& n = j->name;
            // Every name that does not start with "Left" gets -1, centre joints included, but only
            // the limb branches use the value. It puts the legs in opposite phase: at frame 30
            // LeftUpLeg is at -25 degrees and RightUpLeg at 25.
            const double side = n.compare(0, 4, "Left") == 0 ? 1 : -1;
            const double swing = std::sin(phase) * side;
            if (!j->parent) {
                // The doubled phase makes the hips bob twice a cycle, once per step, between 93.5
                // and 96.5. The line below moves them forward 80 cm a second.
                pos[1] = 95 + 1.5 * std::cos(2 * phase);
                pos[2] = 80.0 * f / 120.0;
                rot[1] = 4 * std::sin(phase);
            } else if (n == "LeftUpLeg" || n == "RightUpLeg") {
                rot[0] = -25 * swing;
            } else if (n == "LeftLeg" || n == "RightLeg") {
                // The knee bends during one half of the cycle and rests at 5 degrees in the other.
                // At frame 0 the left knee is at 35 and the right at 5.
                rot[0] = 30 * std::max(0.0, std::sin(phase + side * osg::PI_2)) + 5;
            } else if (n == "LeftArm" || n == "RightArm") {
                // Lowers the arm from the T-pose. The arms point along opposite X directions, so
                // they need opposite signs about Z.
                rot[2] = -side * 72;
                // swing already contains side, so the second factor cancels it and both arms turn
                // the same way about Y. As they point to opposite sides, one goes forward while
                // the other goes back.
                rot[1] = 20 * swing * side;
            } else if (n == "LeftForeArm" || n == "RightForeArm") {
                rot[1] = side * (15 + 10 * std::sin(phase));
            } else if (n == "Spine1") {
                rot[1] = -3 * std::sin(phase);
            }
            // Uses the channel constants as indices: the position constants must be 0 to 2 in X,
            // Y, Z order, and the rotation constants must follow each other in that order. Values
            // are pushed in each joint's channel order, as the header declares them.
            for (int32_t c : j->channels)
                values.push_back(float(c <= bvhtext::kZposition ? pos[c] : rot[c - bvhtext::kXrotation]));
        }
        bvhtext::appendFrameLine(out, values.data(), values.size());
    }
    bvhtext::BvhStreamParser owner;  // frees the joints
    // The first list entry is the root, through which the whole tree is handed over. This comes
    // last because the joint pointers die with owner, while the returned text is independent of
    // them.
    owner.adoptTree(list.front());
    return out;
}

// A small skeleton written out by hand, independent of the joint table. The three arrays run in
// parallel, and a parent must stand before its children because nodes[parents[i]] is used at once.
osg::ref_ptr<osg::Group> fiveBones()
{
    osg::ref_ptr<osg::Group> root = new osg::Group;
    const char* names[5] = {"Hips", "Spine", "Spine1", "LeftUpLeg", "RightUpLeg"};
    const osg::Vec3d offsets[5] = {{0, 95, 0}, {0, 10, 0}, {0, 12, 0}, {9, 0, 0}, {-9, 0, 0}};
    const int parents[5] = {-1, 0, 1, 0, 0};
    osg::ref_ptr<osg::MatrixTransform> nodes[5];
    for (int i = 0; i < 5; ++i) {
        nodes[i] = new osg::MatrixTransform(osg::Matrixd::translate(offsets[i]));
        nodes[i]->setName(names[i]);
        if (parents[i] < 0)
            root->addChild(nodes[i].get());
        else
            nodes[parents[i]]->addChild(nodes[i].get());
    }
    nodes[0]->addChild(piece("Joint:Hips&Spine#Inner$", capsule({0, 10, 0}, 3, kLimb).get(), osg::Matrixd()).get());
    nodes[0]->addChild(piece("Joint:Hips&LeftUpLeg#Inner$", capsule({9, 0, 0}, 3, kLimb).get(), osg::Matrixd()).get());
    nodes[1]->addChild(piece("Joint:Spine1$", box({20, 8, 10}, kSuit).get(), osg::Matrixd::translate(0, 4, 0)).get());
    return root;
}

void makeDirs(const std::string& path)
{
    // Creates each leading folder in turn: "a/b/c" makes "a", then "a/b", and the last call the
    // full path. The search starts at 1 so that the slash of an absolute path is not taken for an
    // empty folder name. Results are ignored, since an existing folder also makes mkdir fail; a
    // folder that is really absent shows up when the files are written.
    for (std::size_t p = path.find('/', 1); p != std::string::npos; p = path.find('/', p + 1))
        ::mkdir(path.substr(0, p).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
}

}  // namespace

namespace {

const char* const kUsage =
    "usage: avatargen AVATAR_IVE FIXTURE_DIR\n"
    "Writes the 3D stage's avatar model to AVATAR_IVE and the stage tests' fixtures (five_bones.ive,\n"
    "not_group.ive, walk.bvh, walk_props.bvh) into FIXTURE_DIR (run by the build).\n";

}  // namespace

// Exits with 0 on success or after printing the requested usage, 1 when a file cannot be written
// and 2 when arguments are missing.
int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    if (argc < 3) {
        std::fprintf(stderr, "usage: avatargen AVATAR_IVE FIXTURE_DIR\n");
        return 2;
    }
    const std::string avatarPath = argv[1];
    const std::string fixtures = argv[2];
    makeDirs(avatarPath.substr(0, avatarPath.rfind('/')));
    makeDirs(fixtures);

    osg::ref_ptr<osg::Group> avatar = buildAvatar();
    if (!osgDB::writeNodeFile(*avatar, avatarPath)) {
        std::fprintf(stderr, "avatargen: cannot write %s\n", avatarPath.c_str());
        return 1;
    }
    std::printf("avatargen: %s, %zu vertices\n", avatarPath.c_str(), g_vertices);

    g_vertices = 0;
    osg::ref_ptr<osg::Group> five = fiveBones();
    osg::ref_ptr<osg::Node> lone = new osg::Node;  // a leaf: no group at all
    lone->setName("Hips");
    // The first failure stops the chain, so later fixtures are not attempted while those already
    // written stay on disk.
    bool ok = osgDB::writeNodeFile(*five, fixtures + "/five_bones.ive") &&
              osgDB::writeNodeFile(*lone, fixtures + "/not_group.ive") &&
              writeText(fixtures + "/walk.bvh", walkClip(false, 240)) &&
              writeText(fixtures + "/walk_props.bvh", walkClip(true, 240));
    if (!ok) {
        std::fprintf(stderr, "avatargen: cannot write the fixtures in %s\n", fixtures.c_str());
        return 1;
    }
    return 0;
}
