/*
 * Derives a skeleton from joint names alone: string rules give each name its parent, its offset
 * and, for a leaf, its end offset. buildJoints applies them to the names in the bone library's
 * order and turns parent names into list indices as it goes, so a parent must come before its
 * children. depthFirst then orders a finished list by following those indices. Changing a name or
 * a rule therefore affects both the hierarchy and the pose.
 */
#include "tools/avatargen/skeleton_table.h"

#include "common/bonenames/bonenames.h"

#include <functional>
#include <map>

namespace avatargen {

namespace table_detail {

bool startsWith(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }
bool endsWith(const std::string& s, const std::string& p)
{
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// Parent name of a joint, by the naming rules of the bone table.
std::string parentOf(const std::string& n)
{
    if (n == "Hips")
        return "";
    // The side is split off so that one rule serves both halves of the body; it is empty for
    // centre joints.
    const std::string side = startsWith(n, "Right") ? "Right" : startsWith(n, "Left") ? "Left" : "";
    const std::string rest = n.substr(side.size());
    if (n == "Spine")
        return "Hips";
    // Counts down by the last digit: Spine3 gives '3' - '0' - 1 = 2, so Spine2. Spine1 is handled
    // apart because its parent is called Spine, not Spine0.
    if (startsWith(n, "Spine"))
        return n == "Spine1" ? "Spine" : "Spine" + std::to_string(n.back() - '0' - 1);
    if (n == "Neck")
        return "Spine3";
    if (n == "Head")
        return "Neck";
    if (rest == "UpLeg")
        return "Hips";
    if (rest == "Leg")
        return side + "UpLeg";
    if (rest == "Foot")
        return side + "Leg";
    if (rest == "Shoulder")
        return "Spine3";
    if (rest == "Arm")
        return side + "Shoulder";
    if (rest == "ForeArm")
        return side + "Arm";
    if (rest == "Hand")
        return side + "ForeArm";
    if (startsWith(rest, "InHand"))
        return side + "Hand";
    if (startsWith(rest, "Hand")) {
        const char last = rest.back();
        // Drops "Hand" in front and the digit behind: "HandIndex2" has 10 characters, so 5 are
        // taken from position 4, giving "Index". Its parent is then HandIndex1, whose own parent
        // is InHandIndex. The thumb has no InHand joint and starts at the hand itself.
        const std::string finger = rest.substr(4, rest.size() - 5);
        if (last == '1')
            return finger == "Thumb" ? side + "Hand" : side + "InHand" + finger;
        return side + "Hand" + finger + std::string(1, char(last - 1));
    }
    // Props names end up here; buildJoints replaces the empty result with a hand. Any other name
    // left empty would become a root.
    return "";
}

osg::Vec3d offsetOf(const std::string& n)
{
    // Mirrors X for the right side; Y and Z are the same on both sides.
    const double s = n.find("Right") == 0 ? -1.0 : 1.0;
    const std::string rest = n.substr(n.find("Right") == 0 ? 5 : n.find("Left") == 0 ? 4 : 0);
    if (n == "Hips")
        return {0, 95, 0};
    if (n == "Spine")
        return {0, 8, 0};
    if (n == "Spine1" || n == "Spine2" || n == "Spine3")
        return {0, 10, 0};
    if (n == "Neck")
        return {0, 14, 0};
    if (n == "Head")
        return {0, 10, 0};
    if (rest == "UpLeg")
        return {s * 9, 0, 0};
    if (rest == "Leg" || rest == "Foot")
        return {0, -43, 0};
    if (rest == "Shoulder")
        return {s * 3, 10, 0};
    if (rest == "Arm")
        return {s * 14, 0, 0};
    if (rest == "ForeArm")
        return {s * 28, 0, 0};
    if (rest == "Hand")
        return {s * 25, 0, 0};
    if (rest == "HandThumb1")
        return {s * 2.5, -1, 3};
    if (rest == "HandThumb2")
        return {s * 3, 0, 2};
    if (rest == "HandThumb3")
        return {s * 2.5, 0, 1.5};
    // Distance along Z that spreads the four fingers across the palm. Only the InHand joints use
    // it; the finger joints beyond them run straight out along X and inherit the spread.
    static const std::map<std::string, double> kLateral = {
        {"Index", 2.4}, {"Middle", 0.8}, {"Ring", -0.8}, {"Pinky", -2.4}};
    for (const auto& f : kLateral) {
        if (rest == "InHand" + f.first)
            return {s * 2, 0, f.second};
        if (rest == "Hand" + f.first + "1")
            return {s * 7, 0, 0};
        if (rest == "Hand" + f.first + "2")
            return {s * 3.5, 0, 0};
        if (rest == "Hand" + f.first + "3")
            return {s * 2.2, 0, 0};
    }
    return {0, 0, 0};
}

// Asked only for joints without children, so whatever is not a head, foot or prop is taken for a
// finger tip.
osg::Vec3d endOffsetOf(const std::string& n)
{
    const double s = n.find("Right") == 0 ? -1.0 : 1.0;
    if (n == "Head")
        return {0, 18, 0};
    if (endsWith(n, "Foot"))
        return {0, -8, 16};
    if (startsWith(n, "Props"))
        return {0, 0, 15};
    return {s * 2, 0, 0};  // finger tips
}

}  // namespace table_detail

using namespace table_detail;

std::vector<JointSpec> buildJoints(bool withProps)
{
    std::vector<JointSpec> out;
    std::map<std::string, int> index;
    const int* order = bonenames::bvhJointOrder();
    std::vector<std::string> names;
    for (int i = 0; i < bonenames::kJointCount; ++i)
        names.push_back(bonenames::boneName(order[i]));
    if (withProps)
        for (int i = 0; i < 5; ++i)
            names.push_back(bonenames::boneName(bonenames::boneIndex(("Props" + std::to_string(i)).c_str())));
    for (const std::string& n : names) {
        JointSpec j;
        j.name = n;
        std::string parent = parentOf(n);
        if (startsWith(n, "Props"))
            parent = n.back() <= '2' ? "RightHand" : "LeftHand";
        // at() throws when the parent has not been added yet, so a wrong order in the name list
        // stops here instead of giving a bad index.
        j.parent = parent.empty() ? -1 : index.at(parent);
        j.offset = startsWith(n, "Props") ? osg::Vec3d(parent == "RightHand" ? -8 : 8, -3, 0) : offsetOf(n);
        index[n] = int(out.size());
        out.push_back(j);
    }
    // leaves carry an end site
    std::vector<int> children(out.size(), 0);
    // Children are counted only once the list is complete. With props the hands gain extra
    // children, but they have fingers anyway and are no leaves in either case.
    for (const JointSpec& j : out)
        if (j.parent >= 0)
            ++children[std::size_t(j.parent)];
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (children[i] == 0) {
            out[i].endSite = true;
            out[i].endOffset = endOffsetOf(out[i].name);
        }
    }
    return out;
}

std::vector<int> depthFirst(const std::vector<JointSpec>& joints)
{
    std::vector<int> out;
    // A std::function because the lambda must call itself by name. Each visit scans the whole
    // list, which is quadratic but cheap for a few dozen joints. The parent links must form no
    // cycle, and a joint whose chain does not reach a root is left out.
    std::function<void(int)> visit = [&](int i) {
        out.push_back(i);
        for (std::size_t c = 0; c < joints.size(); ++c)
            if (joints[c].parent == i)
                visit(int(c));
    };
    for (std::size_t i = 0; i < joints.size(); ++i)
        if (joints[i].parent < 0)
            visit(int(i));
    return out;
}

}  // namespace avatargen
