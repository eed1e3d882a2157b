#pragma once
// Calibration pose table, header-only. Global bone orientations in the BVH frame
// (Y up, performer facing +Z, +X to the performer's left), as unit quaternions w, x, y, z.
//   T (step 0): every bone at rest.
//   A (step 1): upper arms, forearms, hands and fingers 80 deg down about the forward axis.
//   S (step 2): as A; thighs 45 deg forward, shanks 45 deg back, feet flat.
// Step 3 has no pose of its own: it checks that the steady stance is held still.
//   Steady (4, checked by step 3): upright, arms hanging 88 deg down.
#include <cmath>

namespace kvposes {

enum Pose { kPoseT = 0, kPoseA = 1, kPoseS = 2, kPoseSteady = 4 };

struct Quat {
    double w, x, y, z;
};

inline Quat axisAngle(double ax, double ay, double az, double degrees) {
    const double h = degrees * 3.14159265358979323846 / 360.0;
    const double s = std::sin(h);
    return {std::cos(h), ax * s, ay * s, az * s};
}

// Side of an arm bone: 1 left arm chain, -1 right arm chain, 0 not an arm bone.
inline int armSide(int bone) {
    if (bone == 8 || bone == 9 || bone == 10 || (bone >= 23 && bone <= 53)) return -1;
    if (bone == 12 || bone == 13 || bone == 14 || (bone >= 54 && bone <= 84)) return 1;
    return 0;
}

// Global orientation of `bone` (0-166) in `pose`.
inline Quat poseRotation(int pose, int bone) {
    if (pose != kPoseA && pose != kPoseS && pose != kPoseSteady) return {1, 0, 0, 0};
    const int side = armSide(bone);
    const double down = pose == kPoseSteady ? 88.0 : 80.0;
    if (side != 0) return axisAngle(0, 0, 1, side > 0 ? -down : down);
    if (pose == kPoseS) {
        if (bone == 1 || bone == 4) return axisAngle(1, 0, 0, -45.0);  // thighs forward
        if (bone == 2 || bone == 5) return axisAngle(1, 0, 0, 45.0);   // shanks back
    }
    return {1, 0, 0, 0};
}

}  // namespace kvposes
