/*
 * Keeps the bone names and joint orders as constant arrays and serves them through small lookup
 * functions that return pointers into those arrays, so the caller frees nothing. A bone's number
 * is its position in the name array, and the joint orders hold those same numbers. Adding,
 * removing or moving a name therefore shifts numbers that the finger blocks and both orders spell
 * out as literals.
 */
#include "common/bonenames/bonenames.h"

#include <cstring>

namespace bonenames {
namespace {

#define B(n) VS_BONE_TR_NOOP("QObject", n)
// Gives 31 names for one side by literal concatenation with S: the finger base, then an in-hand
// joint and four segments for each of six fingers. The offsets in BLOCK count from the first of
// them.
#define HAND(S)                                                                            \
    B(S "FingerBase"), B(S "InHandThumb"), B(S "HandThumb1"), B(S "HandThumb2"),           \
        B(S "HandThumb3"), B(S "HandThumb4"), B(S "InHandIndex"), B(S "HandIndex1"),       \
        B(S "HandIndex2"), B(S "HandIndex3"), B(S "HandIndex4"), B(S "InHandMiddle"),      \
        B(S "HandMiddle1"), B(S "HandMiddle2"), B(S "HandMiddle3"), B(S "HandMiddle4"),    \
        B(S "InHandRing"), B(S "HandRing1"), B(S "HandRing2"), B(S "HandRing3"),           \
        B(S "HandRing4"), B(S "InHandPinky"), B(S "HandPinky1"), B(S "HandPinky2"),        \
        B(S "HandPinky3"), B(S "HandPinky4"), B(S "InHandExtraFinger"),                    \
        B(S "HandExtraFinger1"), B(S "HandExtraFinger2"), B(S "HandExtraFinger3"),         \
        B(S "HandExtraFinger4")
// Has no base entry as HAND does, so it gives 30 names: six toes of five.
#define FOOT(S)                                                                            \
    B(S "InFootThumb"), B(S "FootThumb1"), B(S "FootThumb2"), B(S "FootThumb3"),           \
        B(S "FootThumb4"), B(S "InFootIndex"), B(S "FootIndex1"), B(S "FootIndex2"),       \
        B(S "FootIndex3"), B(S "FootIndex4"), B(S "InFootMiddle"), B(S "FootMiddle1"),     \
        B(S "FootMiddle2"), B(S "FootMiddle3"), B(S "FootMiddle4"), B(S "InFootRing"),     \
        B(S "FootRing1"), B(S "FootRing2"), B(S "FootRing3"), B(S "FootRing4"),            \
        B(S "InFootPinky"), B(S "FootPinky1"), B(S "FootPinky2"), B(S "FootPinky3"),       \
        B(S "FootPinky4"), B(S "InFootExtraFinger"), B(S "FootExtraFinger1"),              \
        B(S "FootExtraFinger2"), B(S "FootExtraFinger3"), B(S "FootExtraFinger4")

// By number: body 0-22, right hand 23-53, left hand 54-84, right foot 85-114, left foot 115-144,
// the rest 145-166. One name too few would still compile and leave a null at the end, which
// boneIndex would hand to strcmp.
const char* const kNames[kBoneCount] = {
    B("Hips"), B("RightUpLeg"), B("RightLeg"), B("RightFoot"), B("LeftUpLeg"), B("LeftLeg"),
    B("LeftFoot"), B("RightShoulder"), B("RightArm"), B("RightForeArm"), B("RightHand"),
    B("LeftShoulder"), B("LeftArm"), B("LeftForeArm"), B("LeftHand"), B("Head"), B("Neck"),
    B("Spine3"), B("Spine2"), B("Spine1"), B("Spine"), B("RightToeBase"), B("LeftToeBase"),
    HAND("Right"), HAND("Left"), FOOT("Right"), FOOT("Left"),
    B("Neck1"), B("Neck2"), B("Neck3"), B("Neck4"), B("Neck5"), B("Neck6"), B("Neck7"),
    B("Neck8"), B("Neck9"), B("Spine4"), B("Spine5"), B("Spine6"), B("Spine7"), B("Spine8"),
    B("Spine9"), B("Props0"), B("Props1"), B("Props2"), B("Props3"), B("Props4"),
    B("RightShoulderExtra"), B("LeftShoulderExtra")};

#undef HAND
#undef FOOT
#undef B

// Finger block: thumb 1-3, then for index, middle, ring, pinky: in-hand joint and 1-3.
#define BLOCK(base)                                                                        \
    base + 2, base + 3, base + 4, base + 6, base + 7, base + 8, base + 9, base + 11,       \
        base + 12, base + 13, base + 14, base + 16, base + 17, base + 18, base + 19,       \
        base + 21, base + 22, base + 23, base + 24
// 23 is RightFingerBase, so the block runs from 25 (RightHandThumb1) to 47 (RightHandPinky3).
const int kRightBlock[19] = {BLOCK(23)};
// 54 is LeftFingerBase, 31 names after the right one.
const int kLeftBlock[19] = {BLOCK(54)};

// The spine runs 20 down to 15 because the table numbers it from the head downwards. Each arm is
// followed at once by its fingers: 7 + 6 + 2 x (4 + 19) = 59.
const int kBvhOrder[kJointCount] = {
    0, 1, 2, 3, 4, 5, 6, 20, 19, 18, 17, 16, 15, 7, 8, 9, 10, BLOCK(23), 11, 12, 13, 14,
    BLOCK(54)};
const int kCalcOrder[kJointCount] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10,
                                     11, 12, 13, 14, 15, 16, 17, 18, 19, 20, BLOCK(23),
                                     BLOCK(54)};
#undef BLOCK

}  // namespace

const char* boneName(int index) {
    return index >= 0 && index < kBoneCount ? kNames[index] : nullptr;
}

int boneIndex(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kBoneCount; ++i)
        if (std::strcmp(kNames[i], name) == 0) return i;
    return -1;
}

const int* bvhJointOrder() { return kBvhOrder; }
const int* calcJointOrder() { return kCalcOrder; }
// Any side other than 0 gives the left block.
const int* fingerBlock(int side) { return side == 0 ? kRightBlock : kLeftBlock; }

}  // namespace bonenames
