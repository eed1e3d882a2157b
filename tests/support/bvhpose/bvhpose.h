#pragma once
// Joint orientations of BVH frames for tests: quaternions, the skeleton's joints in
// depth-first order with their channels, and the global orientation of every joint.
#include "zucore/solver/actorsolver.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace bvhpose {

struct Q {
    double w = 1, x = 0, y = 0, z = 0;
};

inline Q qmul(const Q& a, const Q& b)
{
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

// Rotation by `deg` about axis 0 (x), 1 (y) or 2 (z).
inline Q axisRot(int axis, double deg)
{
    const double h = deg * M_PI / 360.0;
    Q q{std::cos(h), 0, 0, 0};
    (axis == 0 ? q.x : axis == 1 ? q.y : q.z) = std::sin(h);
    return q;
}

// The angle between two orientations, in degrees.
inline double angleDeg(const Q& a, const Q& b)
{
    const double d = std::fabs(a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z);
    return 2.0 * std::acos(std::min(1.0, d)) * 180.0 / M_PI;
}

// Joints in depth-first order with their parent and channel codes, from the actor's record.
struct JointChannels {
    int parent;
    std::vector<int> channels;
};

inline void flatten(const zucore::solver::SkeletonNode* n, int parent, std::vector<JointChannels>& out)
{
    out.push_back({parent, n->channels});
    const int self = static_cast<int>(out.size()) - 1;
    for (const auto& c : n->children) flatten(c.get(), self, out);
}

// Global joint orientations of one frame, composing each joint's rotations in channel order.
inline std::vector<Q> globals(const std::vector<JointChannels>& joints, const std::vector<float>& v)
{
    std::vector<Q> g(joints.size());
    size_t at = 0;
    for (size_t j = 0; j < joints.size(); ++j) {
        Q local;
        for (int code : joints[j].channels) {
            const float value = at < v.size() ? v[at] : 0.f;
            ++at;
            if (code >= 3 && code <= 5) local = qmul(local, axisRot(code - 3, value));
        }
        g[j] = joints[j].parent < 0 ? local : qmul(g[static_cast<size_t>(joints[j].parent)], local);
    }
    return g;
}

} // namespace bvhpose
