/*
 * Pins the bone table and the two joint orders that index into it. The first test checks the
 * number-to-name mapping in both directions, its limits and the uniqueness of the names. The
 * second turns the entries of one order back into names, compares the other number by number, and
 * shows that both cover the same 59 joints.
 */
#include "common/bonenames/bonenames.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

TEST(BoneNames, TableLandmarks) {
    struct Row {
        int index;
        const char* name;
    };
    // Samples from across the table, many at the edge of a block, such as 53 and 54 where the
    // right hand ends and the left begins; an entry added or lost in between shifts the later
    // rows.
    const Row rows[] = {{0, "Hips"},           {14, "LeftHand"},         {22, "LeftToeBase"},
                        {23, "RightFingerBase"}, {24, "RightInHandThumb"}, {25, "RightHandThumb1"},
                        {29, "RightInHandIndex"}, {53, "RightHandExtraFinger4"}, {54, "LeftFingerBase"},
                        {85, "RightInFootThumb"}, {86, "RightFootThumb1"}, {115, "LeftInFootThumb"},
                        {145, "Neck1"},          {154, "Spine4"},           {160, "Props0"},
                        {164, "Props4"},         {165, "RightShoulderExtra"}, {166, "LeftShoulderExtra"}};
    for (const Row& r : rows) {
        EXPECT_STREQ(bonenames::boneName(r.index), r.name) << r.index;
        EXPECT_EQ(bonenames::boneIndex(r.name), r.index);
    }
    // Lookup is exact: a different case or a trailing space gives -1.
    EXPECT_EQ(bonenames::boneIndex("lefthand"), -1);
    EXPECT_EQ(bonenames::boneIndex("LeftHand "), -1);
    // Valid indices run from 0 to 166, so 167 is the first one past the end.
    EXPECT_EQ(bonenames::boneName(167), nullptr);
    EXPECT_EQ(bonenames::boneName(-1), nullptr);
    std::set<std::string> unique;
    // Every index below kBoneCount needs a name, as a std::string cannot be built from null. A
    // duplicate name would shrink the set and leave boneIndex unable to tell two bones apart.
    for (int i = 0; i < bonenames::kBoneCount; ++i) unique.insert(bonenames::boneName(i));
    EXPECT_EQ(unique.size(), 167u);
}

TEST(BoneNames, JointOrders) {
    const char* const bvhHead[] = {"Hips", "RightUpLeg", "RightLeg", "RightFoot", "LeftUpLeg",
                                   "LeftLeg", "LeftFoot", "Spine", "Spine1", "Spine2", "Spine3",
                                   "Neck", "Head", "RightShoulder", "RightArm", "RightForeArm",
                                   "RightHand", "RightHandThumb1", "RightHandThumb2",
                                   "RightHandThumb3", "RightInHandIndex"};
    const int* bvh = bonenames::bvhJointOrder();
    for (int i = 0; i < 21; ++i) EXPECT_STREQ(bonenames::boneName(bvh[i]), bvhHead[i]);
    // Each arm takes 23 places, the right one 13 to 35 and the left one 36 to 58, so these three
    // checks fix both ends of the left block.
    EXPECT_STREQ(bonenames::boneName(bvh[35]), "RightHandPinky3");
    EXPECT_STREQ(bonenames::boneName(bvh[36]), "LeftShoulder");
    EXPECT_STREQ(bonenames::boneName(bvh[58]), "LeftHandPinky3");
    // calculation order: bones 0-20, then the finger rows of the visualizer table
    const int expected[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                            15, 16, 17, 18, 19, 20, 25, 26, 27, 29, 30, 31, 32, 34, 35,
                            36, 37, 39, 40, 41, 42, 44, 45, 46, 47, 56, 57, 58, 60, 61,
                            62, 63, 65, 66, 67, 68, 70, 71, 72, 73, 75, 76, 77, 78};
    const int* calc = bonenames::calcJointOrder();
    for (int i = 0; i < 59; ++i) EXPECT_EQ(calc[i], expected[i]) << i;
    // Same joints, different sequence. As the 59 expected numbers are distinct, equal sets also
    // mean that the other order repeats none.
    std::set<int> a(bvh, bvh + 59), b(calc, calc + 59);
    EXPECT_EQ(a, b);
}
