#pragma once
// An actor's solver parameters as the program holds them and exchanges them with the
// solver library.
#include <cstdint>

namespace zucore::solver {

// Kalman and contact parameters: values 1-24, two ints, four switches.
struct KalmanParams {
    KalmanParams();  // the defaults of the actor setup panels
    double values1[11];  // values 1-11
    int int1;            // first int
    int int2;            // second int ("stick:")
    double values2[13];  // values 12-24
    bool switches[4];    // massSwitch, constrain, constrainHands, constrainHip
};

// Smoothing: HipDisp, FeetDisp, GlobalDisp, HipRot, FeetRot, GlobalRot (1-50 in the panels).
struct SmoothFactors {
    int hipDisp = 5;
    int feetDisp = 3;
    int globalDisp = 3;
    int hipRot = 5;
    int feetRot = 3;
    int globalRot = 3;
};

// Body segment lengths, passed to and from the library unchanged.
struct BoneDimensions {
    float values[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(BoneDimensions) == 48, "bone dimensions are 12 floats");

// Prop installation: position, rotation (degrees), scale, reserved.
struct PropInstallation {
    float values[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(PropInstallation) == 48, "prop installation is 48 bytes");

#pragma pack(push, 1)
// Calibration record, the same layout as the library's.
struct CalibrationData {
    int32_t avatarIndex = 0;
    char name[64] = {};
    float dimensions[12] = {};  // Head, Neck, Body, ShoulderWidth, UpperArm, Forearm, Palm,
                                // HipWidth, UpperLeg, LowerLeg, HeelHeight, FootLength
    float faceDirection[3] = {};
    float leftDirection[3] = {};
    float boneDir[167][3] = {};
    float boneLeft[167][3] = {};
    float accData[167][3] = {};
};
#pragma pack(pop)
static_assert(sizeof(CalibrationData) == 6152, "calibration record is 6152 bytes");

}  // namespace zucore::solver
