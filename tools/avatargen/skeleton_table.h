#pragma once
// The avatar's joints: names and order from the solver's bone table, parents and a
// 170 cm T-pose in the hierarchy's axes (Y up, cm, facing +Z, +X the performer's left).
#include <osg/Vec3d>

#include <string>
#include <vector>

namespace avatargen {

struct JointSpec {
    std::string name;
    int parent = -1;       // index into the list
    osg::Vec3d offset;     // from the parent joint
    bool endSite = false;  // a leaf
    osg::Vec3d endOffset;
};

// The 59 output joints in BVH order; with props, Props0-Props4 follow (Props0-2 on the
// right hand, Props3-4 on the left).
std::vector<JointSpec> buildJoints(bool withProps);
// Depth-first order (parents first, children in list order).
std::vector<int> depthFirst(const std::vector<JointSpec>& joints);

}  // namespace avatargen
