// Skeleton, default calibration and hierarchy text.
#include <cstring>

#include "common/bonenames/bonenames.h"
#include "external/kvlib/src/lib.h"

namespace kvlib {
namespace {

// Parent bone of each of the 59 skeleton bones (by bone number), -1 for the root.
int skelParentBone(int bone) {
    // The trunk runs 0, 20, 19, 18, 17, 16, 15, with the arms branching off at 17 and the legs at
    // 0. rebuildSkeleton uses the result as an index for each joint after the first, so those
    // bones need a parent here.
    switch (bone) {
    case 0: return -1;
    case 1: case 4: case 20: return 0;
    case 2: return 1;
    case 3: return 2;
    case 5: return 4;
    case 6: return 5;
    case 19: return 20;
    case 18: return 19;
    case 17: return 18;
    case 16: case 7: case 11: return 17;
    case 15: return 16;
    case 8: return 7;
    case 9: return 8;
    case 10: return 9;
    case 12: return 11;
    case 13: return 12;
    case 14: return 13;
    default: break;
    }
    // Each hand is a block of 31 numbers, 23 to 53 on the right and 54 to 84 on the left. Inside a
    // block a chain counts upwards: bone 30 (r = 7) hangs on 29, and 29 (r = 6) starts a finger at
    // hand 10.
    for (int side = 0; side < 2; ++side) {
        const int base = side == 0 ? 23 : 54;
        const int hand = side == 0 ? 10 : 14;
        const int r = bone - base;
        if (r < 0 || r > 30) continue;
        if (r == 2 || r == 6 || r == 11 || r == 16 || r == 21) return hand;  // thumb1, in-hand
        return bone - 1;
    }
    return -1;
}

// Rest offset of a skeleton bone from its parent, metres. +X is the performer's left.
V3 skelOffset(int bone, const float* d) {
    const double head = d[0], neck = d[1], body = d[2], shoulder = d[3], upperArm = d[4],
                 forearm = d[5], palm = d[6], hip = d[7], upperLeg = d[8], lowerLeg = d[9];
    switch (bone) {
    case 0: return {0, 0, 0};
    case 1: return {-hip / 2, 0, 0};
    case 4: return {hip / 2, 0, 0};
    case 2: case 5: return {0, -upperLeg, 0};
    case 3: case 6: return {0, -lowerLeg, 0};
    // The trunk shares 0.10, 0.20, 0.20, 0.25 and 0.25 add up to 1, so bone 16 sits exactly one
    // body length above the root.
    case 20: return {0, 0.10 * body, 0};
    case 19: return {0, 0.20 * body, 0};
    case 18: return {0, 0.20 * body, 0};
    case 17: return {0, 0.25 * body, 0};
    case 16: return {0, 0.25 * body, 0};
    case 15: return {0, neck, 0};
    case 7: return {-0.02, 0.20 * body, 0};
    case 11: return {0.02, 0.20 * body, 0};
    case 8: return {-(shoulder / 2 - 0.02), 0, 0};
    case 12: return {shoulder / 2 - 0.02, 0, 0};
    case 9: return {-upperArm, 0, 0};
    case 13: return {upperArm, 0, 0};
    case 10: return {-forearm, 0, 0};
    case 14: return {forearm, 0, 0};
    default: break;
    }
    (void)head;
    const double s = (bone >= 23 && bone <= 53) ? -1.0 : 1.0;
    const int r = bone - (s < 0 ? 23 : 54);
    const double P = palm;
    if (r == 2) return {s * 0.15 * P, -0.02 * P, 0.18 * P};
    if (r == 3) return {s * 0.12 * P, 0, 0.12 * P};
    if (r == 4) return {s * 0.10 * P, 0, 0.08 * P};
    static const double kLateral[4] = {0.12, 0.04, -0.04, -0.12};
    // For bone 30, r = 7 gives finger 0 and seg 1, so a palm of 0.18 puts it 0.081 further to the
    // right. From r = 26 to 30 finger is 4 and the offset stays zero.
    const int finger = (r - 6) / 5;  // 0 index .. 3 pinky
    const int seg = (r - 6) % 5;     // 0 in-hand, 1..3
    if (finger >= 0 && finger < 4) {
        if (seg == 0) return {s * 0.10 * P, 0, kLateral[finger] * P};
        if (seg == 1) return {s * 0.45 * P, 0, 0};
        if (seg == 2) return {s * 0.18 * P, 0, 0};
        return {s * 0.12 * P, 0, 0};
    }
    return {0, 0, 0};
}

// The end of a foot lies one heel height down and three quarters of the foot length forward.
// contactCandidates tests the same point as the toe, so the two have to change together.
V3 skelEndSite(int bone, const float* d) {
    if (bone == 15) return {0, d[0], 0};
    if (bone == 3 || bone == 6) return {0, -d[10], 0.75 * d[11]};
    const double s = (bone >= 23 && bone <= 53) ? -1.0 : 1.0;
    const int r = bone - (s < 0 ? 23 : 54);
    if (r == 4) return {s * 0.10 * d[6], 0, 0.05 * d[6]};
    return {s * 0.10 * d[6], 0, 0};
}

// Within a hand, r = 4 ends the thumb and r = 9, 14, 19 and 24 end the four fingers. restDirection
// aims these bones at their end site.
bool skelHasEndSite(int bone) {
    if (bone == 15 || bone == 3 || bone == 6) return true;
    for (int base : {23, 54}) {
        const int r = bone - base;
        if (r == 4 || r == 9 || r == 14 || r == 19 || r == 24) return true;
    }
    return false;
}

const char* const kAxisName[3] = {"Xrotation", "Yrotation", "Zrotation"};
// The row is chosen by Format::order; row 1 gives the channels Y, X, Z. bvhValues hands the same
// number to eulerDegrees, so each row must list its axes in the order in which that function
// returns the angles.
const int kOrderAxes[6][3] = {{0, 2, 1}, {1, 0, 2}, {0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};

// Outward normal of a bone's sensor (mounting convention).
V3 mountNormal(int bone) {
    if (bone == 1 || bone == 2 || bone == 4 || bone == 5) return {0, 0, 1};
    if (bone == 3 || bone == 6 || bone == 21 || bone == 22 || (bone >= 85 && bone <= 144))
        return {0, 1, 0};
    if ((bone >= 7 && bone <= 14) || (bone >= 23 && bone <= 84) || bone >= 160) return {0, 1, 0};
    return {0, 0, -1};
}

}  // namespace

// The last two calls depend on what precedes them: rebuildSkeleton reads dims and the prop
// parents, and setDefaultCalibration takes its rest directions from the joints that
// rebuildSkeleton makes.
Avatar::Avatar() {
    static const float kMale170[12] = {0.20f, 0.10f, 0.52f, 0.36f, 0.29f, 0.26f,
                                       0.18f, 0.24f, 0.44f, 0.42f, 0.08f, 0.25f};
    std::memcpy(dims, kMale170, sizeof dims);
    const float v1[11] = {1.0f / 96, 0.3f, 196.03f, 5.0f, 0.0076f, 0.73028f,
                          1.0f, 1.0f, 1.326665f, 1.0f, 0.001f};
    // solveRoot reads two of these: index 3 (0.013) is the height tolerance of a contact in
    // metres, index 5 (0.4) its horizontal speed limit in metres per second.
    const float v2[13] = {0, -0.04f, -0.02f, 0.013f, -0.04f, 0.4f, 0.65f,
                          0.13f, 0.896f, 0.896f, 0.65f, 1.2f, 0.8f};
    std::memcpy(kalman.values1, v1, sizeof v1);
    std::memcpy(kalman.values2, v2, sizeof v2);
    kalman.int1 = 96;
    kalman.int2 = 0;
    kalman.switches[0] = 1;
    kalman.switches[1] = 1;
    kalman.switches[2] = 1;
    kalman.switches[3] = 0;
    for (int& b : boneOfSensor) b = -1;
    for (int64_t& s : lastSeenStep) s = -1;
    for (PendingStep& p : pend) {
        p.reported.assign(kBones, 0);
        p.samples.assign(kBones * 2, Sample{});
    }
    staleSent.assign(kBones, 0);
    for (int p = 0; p < 5; ++p) props[p].parent = 10;
    rebuildSkeleton();
    setDefaultCalibration();
}

// Inverts sensorOf. Sensor number 0 means none, so slot 0 stays -1. When two bones name the same
// sensor the later one wins, and props, written last, win over bones; solveStep then treats the
// loser as a bone without a sensor. boundCount therefore counts sensors in use, not bones.
void Avatar::rebuildSensorIndex() {
    for (int& b : boneOfSensor) b = -1;
    for (int b = 0; b < kBones; ++b)
        if (sensorOf[b]) boneOfSensor[sensorOf[b]] = b;
    for (int p = 0; p < 5; ++p)
        if (props[p].sensor) boneOfSensor[props[p].sensor] = 160 + p;
    boundCount = 0;
    for (int b : boneOfSensor) boundCount += b >= 0;
}

// Lists the tree depth first, so a parent comes before its children; the single forward passes in
// solveStep and hierarchyText depend on that. Smoothing, velocity and root state are cleared too,
// and the next solveRoot starts again from standing height.
void Avatar::rebuildSkeleton() {
    // tree over bone numbers, children in BVH order, props last
    std::vector<std::vector<int>> kids(kBones);
    const int* order = bonenames::bvhJointOrder();
    for (int i = 1; i < bonenames::kJointCount; ++i) kids[skelParentBone(order[i])].push_back(order[i]);
    for (int p = 0; p < 5; ++p)
        if (props[p].bvhPart) {
            int parent = props[p].parent;
            if (parent < 0 || parent >= kBones) parent = 10;
            bool inSkel = parent == 0;
            for (int i = 0; i < bonenames::kJointCount; ++i) inSkel = inSkel || order[i] == parent;
            // A parent outside the tree would leave the prop unreachable from the root and so
            // without a joint; it goes to the right hand instead.
            if (!inSkel) parent = 10;
            kids[parent].push_back(160 + p);
        }
    joints.clear();
    for (int& j : jointOfBone) j = -1;
    std::vector<std::pair<int, int>> stack{{0, -1}};
    while (!stack.empty()) {
        auto [bone, parentIndex] = stack.back();
        stack.pop_back();
        Joint j;
        j.bone = bone;
        j.parent = parentIndex;
        if (bone >= 160 && bone <= 164) {
            const KVPropInstallation& in = props[bone - 160].install;
            j.offset = {in.values[0], in.values[1], in.values[2]};
        } else {
            j.offset = skelOffset(bone, dims);
        }
        j.endSite = skelHasEndSite(bone);
        if (j.endSite) j.endOffset = skelEndSite(bone, dims);
        const int idx = static_cast<int>(joints.size());
        jointOfBone[bone] = idx;
        joints.push_back(j);
        // Pushed in reverse because the stack returns the last entry first; the children then come
        // out in BVH order.
        for (auto it = kids[bone].rbegin(); it != kids[bone].rend(); ++it) stack.push_back({*it, idx});
    }
    const size_t n = joints.size();
    globalRot.assign(n, Q{});
    localRot.assign(n, Q{});
    pos.assign(n, V3{});
    vel.assign(n, V3{});
    prevPos.assign(n, V3{});
    smoothRot.assign(n, Q{});
    smoothPosState.assign(n, V3{});
    rootInit = false;
}

// Rest direction of a bone (towards its child or end site), BVH frame.
static V3 restDirection(const Avatar& a, int bone) {
    // The root and the hands branch into several children and the end site of a foot slopes
    // downwards, so these bones get a fixed direction instead of one taken from an offset.
    if (bone == 0) return {0, 1, 0};
    if (bone == 3 || bone == 6) return {0, 0, 1};
    if (bone == 10) return {-1, 0, 0};
    if (bone == 14) return {1, 0, 0};
    const int j = a.jointOfBone[bone];
    if (j >= 0) {
        if (a.joints[j].endSite) return normalized(a.joints[j].endOffset);
        // Props are passed over so that attaching one does not turn the axis of the bone that
        // carries it.
        for (size_t k = 0; k < a.joints.size(); ++k)
            if (a.joints[k].parent == j && a.joints[k].bone < 160) return normalized(a.joints[k].offset);
    }
    if (bone == 21 || bone == 22 || (bone >= 85 && bone <= 144)) return {0, 0, 1};
    if (bone >= 23 && bone <= 53) return {-1, 0, 0};
    if (bone >= 54 && bone <= 84) return {1, 0, 0};
    if (bone == 165) return {-1, 0, 0};
    if (bone == 166) return {1, 0, 0};
    if (bone >= 160) return {1, 0, 0};
    return {0, 1, 0};
}

void Avatar::setDefaultCalibration() {
    std::memset(&calib, 0, sizeof calib);
    std::snprintf(calib.name, sizeof calib.name, "%s", name.c_str());
    std::memcpy(calib.dimensions, dims, sizeof dims);
    calib.faceDirection[2] = 1;
    calib.leftDirection[0] = 1;
    for (int b = 0; b < kBones; ++b) {
        V3 x = restDirection(*this, b);
        V3 n = mountNormal(b);
        // Within about 26 degrees of parallel the cross product below gets short and unstable, so
        // another normal is tried. For the right thigh, x = (0, -1, 0) and n = (0, 0, 1) pass
        // unchanged and give y = (1, 0, 0), the performer's left.
        if (std::fabs(dot(x, n)) > 0.9) n = {0, 0, -1};
        if (std::fabs(dot(x, n)) > 0.9) n = {0, 1, 0};
        const V3 y = normalized(cross(n, x));
        calib.boneDir[b][0] = static_cast<float>(x.x);
        calib.boneDir[b][1] = static_cast<float>(x.y);
        calib.boneDir[b][2] = static_cast<float>(x.z);
        calib.boneLeft[b][0] = static_cast<float>(y.x);
        calib.boneLeft[b][1] = static_cast<float>(y.y);
        calib.boneLeft[b][2] = static_cast<float>(y.z);
    }
    heading = 0;
    applyCalibrationRecord();
}

void Avatar::applyCalibrationRecord() {
    for (int b = 0; b < kBones; ++b) {
        V3 x{calib.boneDir[b][0], calib.boneDir[b][1], calib.boneDir[b][2]};
        V3 y{calib.boneLeft[b][0], calib.boneLeft[b][1], calib.boneLeft[b][2]};
        x = normalized(x);
        if (norm(x) < 0.5) x = {1, 0, 0};
        y = normalized(y - x * dot(y, x));  // Gram-Schmidt
        // A left vector that is zero or parallel to x leaves nothing after the projection. Z is
        // then tried as the helper axis, and Y after it for the case that x itself lies along Z.
        if (norm(y) < 0.5) y = normalized(cross(V3{0, 0, 1}, x));
        if (norm(y) < 0.5) y = normalized(cross(V3{0, 1, 0}, x));
        const V3 z = cross(x, y);
        mount[b] = conj(fromColumns(x, y, z));  // bone -> sensor
    }
    // Only the horizontal part counts: +Z gives 0 and +X gives 90, so a face direction of (1, 0,
    // 1) becomes 45 degrees. Without a horizontal part the heading is 0.
    const V3 face{calib.faceDirection[0], 0, calib.faceDirection[2]};
    heading = norm(face) > 1e-6 ? std::atan2(face.x, face.z) * 180.0 / M_PI : 0.0;
}

std::string hierarchyText(const Avatar& a, const Format& f) {
    std::string out = "HIERARCHY\n";
    const int* ax = kOrderAxes[f.order >= 0 && f.order <= 5 ? f.order : 1];
    std::string rot = std::string(kAxisName[ax[0]]) + " " + kAxisName[ax[1]] + " " + kAxisName[ax[2]];
    char buf[160];
    // depth of each joint
    std::vector<int> depth(a.joints.size(), 0);
    for (size_t i = 1; i < a.joints.size(); ++i) depth[i] = depth[a.joints[i].parent] + 1;
    auto indent = [&](int d) { out.append(static_cast<size_t>(d), '\t'); };
    for (size_t i = 0; i < a.joints.size(); ++i) {
        const Joint& j = a.joints[i];
        const int d = depth[i];
        indent(d);
        out += (i == 0 ? "ROOT " : "JOINT ");
        out += bonenames::boneName(j.bone);
        out += "\n";
        indent(d);
        out += "{\n";
        indent(d + 1);
        std::snprintf(buf, sizeof buf, "OFFSET %.6f %.6f %.6f\n", j.offset.x * 100, j.offset.y * 100,
                      j.offset.z * 100);
        out += buf;
        indent(d + 1);
        // bvhValues writes its numbers in this channel layout, so a change here needs the same
        // change there.
        if (i == 0 || f.displacement)
            out += "CHANNELS 6 Xposition Yposition Zposition " + rot + "\n";
        else
            out += "CHANNELS 3 " + rot + "\n";
        if (j.endSite) {
            indent(d + 1);
            out += "End Site\n";
            indent(d + 1);
            out += "{\n";
            indent(d + 2);
            std::snprintf(buf, sizeof buf, "OFFSET %.6f %.6f %.6f\n", j.endOffset.x * 100,
                          j.endOffset.y * 100, j.endOffset.z * 100);
            out += buf;
            indent(d + 1);
            out += "}\n";
        }
        // close this joint and every ancestor whose subtree ends here
        const int nextDepth = i + 1 < a.joints.size() ? depth[i + 1] : 0;
        for (int k = d; k >= nextDepth; --k) {
            indent(k);
            out += "}\n";
        }
    }
    return out;
}

}  // namespace kvlib
