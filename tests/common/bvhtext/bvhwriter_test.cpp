/*
 * Checks the text the BVH writer produces, first byte for byte and then by reading it back with
 * Assimp and with the project's own parser. A test builds a joint tree on the heap, hands it to
 * the writer with setSkeleton, sets the frame count and perhaps the T-pose mode, and then opens
 * the file, writes frames and closes it. The settings come before open because the header depends
 * on them. Reading happens after close, when the whole text is in the file. Fixed random seeds
 * make the generated trees and values repeatable.
 */
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/bvhtext/bvhtext.h"

using namespace bvhtext;

namespace bvhwriter_test {

// Binary mode keeps the \r\n of the frame lines as written, which the byte comparisons rely on.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The name must differ between tests and between loop rounds, or they would overwrite each other's
// files. The caller removes the file.
std::string tempPath(const std::string& name) {
  return std::string(VS_BINARY_DIR) + "/bvhwriter_test_" + name + ".bvh";
}

// Returns a heap tree for setSkeleton or adoptTree to take over. Both directions of the link,
// parent and children, are set by hand. It has 6 + 3 = 9 channels, the length of a full frame.
BvhJoint* hipsSpine() {
  auto* hips = new BvhJoint;
  hips->name = "Hips";
  hips->offset[1] = 90.5;
  hips->channels = {0, 1, 2, 5, 4, 3};
  auto* spine = new BvhJoint;
  spine->name = "Spine";
  spine->offset[1] = 10;
  spine->channels = {5, 4, 3};
  spine->hasEndSite = 1;
  spine->endSiteOffset[1] = 12.5;
  spine->parent = hips;
  hips->children.push_back(spine);
  return hips;
}

TEST(BvhWriter, HeaderOfTheTwoJointExampleByteForByte) {
  BvhFileWriter w;
  w.setSkeleton(hipsSpine());
  // The header repeats this number and does not count the frames written: it says 100 although one
  // frame follows.
  w.setFrameCount(100);
  std::string path = tempPath("example");
  ASSERT_TRUE(w.open(path, frameTimeFor(60)));
  // The values sit on both sides of the points where %g changes form: 0.000123456 and 100000 stay
  // in plain notation, while 1e7 becomes 1e+07.
  float f[9] = {1.5f, -2, 0.000123456f, 1e7f, 100000, 0, 7, 8, 9};
  w.writeFrame(f, 9);
  w.close();
  const std::string expected = "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 90.5 0\n"
                               "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation \n"
                               "\tJOINT Spine\n\t{\n\t\tOFFSET 0 10 0\n\t\tCHANNELS 3 Zrotation Yrotation Xrotation \n"
                               "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 12.5 0\n\t\t}\n\t}\n}\n"
                               "MOTION\nFrames: 100\nFrame Time: 0.01666667\n";
  char line[256];
  // A frame line has a space after its last value and ends in \r\n, unlike the header lines, which
  // end in \n alone.
  std::snprintf(line, sizeof(line), "%g %g %g %g %g %g %g %g %g \r\n", 1.5, -2.0,
                static_cast<double>(0.000123456f), 1e7, 100000.0, 0.0, 7.0, 8.0, 9.0);
  EXPECT_EQ(readFile(path), expected + line);
  std::remove(path.c_str());
}

TEST(BvhWriter, FrameTimes) {
    struct Case {
        // The time is written with eight decimals. A rate of zero or below has no usable period,
        // so it falls back to 0.01 s, the same as 100 Hz.
        double hz;
        const char* text;
    } cases[] = {{60, "0.01666667"}, {100, "0.01000000"}, {120, "0.00833333"}, {0, "0.01000000"}, {-5, "0.01000000"}};
  for (const auto& c : cases) {
    std::string out;
    // An empty skeleton is enough here, as the frame time is written regardless of joints.
    appendHeader(out, {}, 1, frameTimeFor(c.hz));
    EXPECT_NE(out.find(std::string("Frame Time: ") + c.text + "\n"), std::string::npos) << c.hz;
  }
}

TEST(BvhWriter, GMatchesPrintfForManyValues) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> mant(-10, 10);
  std::uniform_int_distribution<int> ex(-12, 12);
  std::vector<float> v;
  for (int i = 0; i < 20000; ++i) v.push_back(static_cast<float>(mant(rng) * std::pow(10.0, ex(rng))));
  // Edge cases for six significant digits: -0.0f must keep its sign and print -0, 1234567 becomes
  // 1.23457e+06, and 999999.5 rounds up into the exponent form 1e+06.
  v.insert(v.end(), {0.0f, -0.0f, 1e-5f, 123456.0f, 1234567.0f, 0.0001f, 999999.5f});
  std::string ours, theirs;
  // The 20007 values go out as one line, so the \r\n is expected once, after the last of them.
  appendFrameLine(ours, v.data(), v.size());
  char buf[64];
  for (float x : v) {
    std::snprintf(buf, sizeof(buf), "%g ", static_cast<double>(x));
    theirs += buf;
  }
  theirs += "\r\n";
  EXPECT_EQ(ours, theirs);
}

TEST(BvhWriter, TposeModesPlaceTheFrames) {
  // The mode is a pair of bits: 1 puts a T-pose before the frames, 2 puts one after them, and 3
  // does both.
  for (int mode = 0; mode <= 3; ++mode) {
    BvhFileWriter w;
    BvhJoint* root = hipsSpine();
    root->offset[0] = 3;
    root->offset[2] = -4;
    w.setSkeleton(root);
    w.setTposeMode(mode);
    w.setFrameCount(1);
    std::string path = tempPath("tpose" + std::to_string(mode));
    ASSERT_TRUE(w.open(path, frameTimeFor(100)));
    float f[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    w.writeFrame(f, 9);
    w.close();
    std::string text = readFile(path);
    // The 23 is the length of the searched text, 12 for the label, 10 for the number and 1 for the
    // line end, so body starts at the first frame line.
    std::string body = text.substr(text.find("Frame Time: 0.01000000\n") + 23);
    // The root's position channels take its offset and the rotations are zero. Spine's offset of
    // 10 does not show up, because Spine has no position channels.
    const std::string tpose = "3 90.5 -4 0 0 0 0 0 0 \r\n";
    const std::string frame = "9 9 9 9 9 9 9 9 9 \r\n";
    std::string expected = (mode & 1 ? tpose : "") + frame + (mode & 2 ? tpose : "");
    EXPECT_EQ(body, expected) << "mode " << mode;
    std::remove(path.c_str());
  }
}

TEST(BvhWriter, TposeTakesOffsetsByChannelCode) {
  BvhJoint* root = hipsSpine();
  root->channels = {5, 0, 3, 1, 4, 2};  // mixed order
  root->offset[0] = 1;
  root->offset[2] = 2;
  BvhStreamParser p;
  p.adoptTree(root);
  // Values follow the channel order, not the axis order: code 0 in second place takes offset[0] =
  // 1, code 1 in fourth place 90.5 and code 2 in sixth place 2. The last three zeros are Spine's
  // rotations.
  EXPECT_EQ(tposeValues(p), (std::vector<float>{0, 1, 0, 90.5f, 0, 2, 0, 0, 0}));
}

TEST(BvhWriter, UnwritableFileWritesNothing) {
  BvhFileWriter w;
  w.setSkeleton(hipsSpine());
  // The folder must not exist, so that open fails. Writing and closing afterwards must still be
  // harmless calls.
  EXPECT_FALSE(w.open("/nonexistent-dir/x.bvh", 0.01f));
  float f[1] = {1};
  w.writeFrame(f, 1);
  w.close();
  EXPECT_FALSE(w.isOpen());
}

// A random skeleton in the solver's layout: every joint without End Site has children.
BvhJoint* randomTree(std::mt19937& rng, int& budget, BvhJoint* parent, int depth, int& serial) {
  // budget and serial are shared by the whole recursion. Serial makes the names unique, which the
  // lookups by name in the round trip need. The budget is tested before the children are made, so
  // it can end at -1 when two children start from 1.
  auto* j = new BvhJoint;
  j->name = "J" + std::to_string(serial++);
  j->parent = parent;
  std::uniform_real_distribution<double> off(-20, 20);
  // Two decimals below 20 need at most four digits, so the offset survives being written with six
  // significant digits.
  for (double& o : j->offset) o = std::round(off(rng) * 100) / 100;
  static const std::vector<std::vector<int32_t>> orders = {
      {5, 3, 4}, {3, 4, 5}, {4, 3, 5}, {5, 4, 3}, {3, 5, 4}, {4, 5, 3}};
  j->channels = orders[rng() % orders.size()];
  // Only the root gets position channels, and they come first; the round trip tells moving joints
  // by their first channel.
  if (!parent) j->channels.insert(j->channels.begin(), {0, 1, 2});
  int kids = (depth < 5 && budget > 0) ? static_cast<int>(rng() % 3) : 0;
  if (kids == 0) {
    j->hasEndSite = 1;
    for (double& o : j->endSiteOffset) o = std::round(off(rng) * 100) / 100;
    return j;
  }
  for (int k = 0; k < kids; ++k) {
    --budget;
    j->children.push_back(randomTree(rng, budget, j, depth + 1, serial));
  }
  return j;
}

// Compares two trees joint by joint. The child counts are asserted before the loop, since a
// shorter list in b would be indexed past its end. A failed ASSERT leaves the current call, while
// the calling levels go on.
void expectSameTree(const BvhJoint* a, const BvhJoint* b) {
  ASSERT_EQ(a->name, b->name);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(a->offset[i], b->offset[i]) << a->name;
    EXPECT_DOUBLE_EQ(a->endSiteOffset[i], b->endSiteOffset[i]) << a->name;
  }
  EXPECT_EQ(a->hasEndSite, b->hasEndSite);
  EXPECT_EQ(a->channels, b->channels);
  ASSERT_EQ(a->children.size(), b->children.size()) << a->name;
  for (size_t k = 0; k < a->children.size(); ++k) expectSameTree(a->children[k], b->children[k]);
}

// Builds the rotation a joint's channels describe, taking degrees and multiplying the matrices
// from left to right in channel order. Channels 5, 3, 4 give Z * X * Y.
aiQuaternion composed(const std::vector<int32_t>& channels, const float* values) {
  aiMatrix4x4 m;
  for (size_t k = 0; k < channels.size(); ++k) {
    aiMatrix4x4 r;
    float rad = values[k] * static_cast<float>(M_PI / 180.0);
    switch (channels[k]) {
      case 3: aiMatrix4x4::RotationX(rad, r); break;
      case 4: aiMatrix4x4::RotationY(rad, r); break;
      case 5: aiMatrix4x4::RotationZ(rad, r); break;
      // This continues the for loop, not the switch, so a position channel skips the
      // multiplication below.
      default: continue;
    }
    m = m * r;
  }
  return aiQuaternion(aiMatrix3x3(m));
}

TEST(BvhWriter, RoundTripThroughAssimpAndOurParser) {
  std::mt19937 rng(11);
  for (int round = 0; round < 4; ++round) {
    int budget = 40, serial = 0;
    BvhJoint* root = randomTree(rng, budget, nullptr, 0, serial);
    BvhFileWriter w;
    w.setSkeleton(root);
    const int frames = 12;
    w.setFrameCount(frames);
    std::string path = tempPath("roundtrip" + std::to_string(round));
    ASSERT_TRUE(w.open(path, frameTimeFor(120)));
    // Refers to the skeleton inside w, which is still read after close(), so w has to outlive
    // these checks.
    const BvhStreamParser& sk = w.skeleton();
    std::uniform_real_distribution<float> ang(-170, 170);
    std::vector<std::vector<float>> written;
    for (int f = 0; f < frames; ++f) {
      std::vector<float> v(sk.channelCount());
      // Three decimals up to 170 make at most six significant digits, so the text holds the angle
      // without loss.
      for (float& x : v) x = std::round(ang(rng) * 1000) / 1000;
      w.writeFrame(v.data(), v.size());
      written.push_back(v);
    }
    w.close();

    // Our parser reads the hierarchy back to the same tree.
    std::string text = readFile(path);
    BvhStreamParser back;
    // Stops before MOTION, so that the parser sees the hierarchy alone.
    back.feed(text.data(), text.find("MOTION"));
    ASSERT_NE(back.rootJoint(), nullptr);
    expectSameTree(sk.rootJoint(), back.rootJoint());

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    const aiAnimation* anim = scene->mAnimations[0];
    // The rate comes back from the rounded frame time: 1 / 0.00833333 is about 120.00005, hence
    // the tolerance.
    EXPECT_NEAR(anim->mTicksPerSecond, 120.0, 1e-3);
    std::map<std::string, const aiNodeAnim*> channels;
    for (unsigned i = 0; i < anim->mNumChannels; ++i)
      channels[anim->mChannels[i]->mNodeName.C_Str()] = anim->mChannels[i];
    EXPECT_EQ(channels.size(), sk.jointCount());
    // Position of the current joint's first value within a frame. It grows by the joint's channel
    // count, so the joints must be visited in the skeleton's order.
    size_t slot = 0;
    for (size_t ji = 0; ji < sk.jointCount(); ++ji) {
      const BvhJoint* j = sk.joint(ji);
      ASSERT_TRUE(channels.count(j->name)) << j->name;
      ASSERT_NE(scene->mRootNode->FindNode(j->name.c_str()), nullptr);
      const aiNodeAnim* na = channels[j->name];
      const bool moves = j->channels.size() > 0 && j->channels[0] < 3;
      // A joint without position channels has one static key at its offset.
      ASSERT_EQ(na->mNumPositionKeys, moves ? static_cast<unsigned>(frames) : 1u);
      ASSERT_EQ(na->mNumRotationKeys, static_cast<unsigned>(frames));
      for (int f = 0; f < frames; ++f) {
        const float* vals = written[f].data() + slot;
        aiVector3D pos(static_cast<float>(j->offset[0]), static_cast<float>(j->offset[1]),
                       static_cast<float>(j->offset[2]));
        // A written position replaces the offset of that axis; it is not added to it.
        for (size_t k = 0; k < j->channels.size(); ++k)
          if (j->channels[k] < 3) pos[static_cast<unsigned>(j->channels[k])] = vals[k];
        const aiVector3D& got = na->mPositionKeys[moves ? f : 0].mValue;
        EXPECT_NEAR(got.x, pos.x, 1e-4);
        EXPECT_NEAR(got.y, pos.y, 1e-4);
        EXPECT_NEAR(got.z, pos.z, 1e-4);
        aiQuaternion q = composed(j->channels, vals);
        const aiQuaternion& g = na->mRotationKeys[f].mValue;
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1.
        float dot = q.w * g.w + q.x * g.x + q.y * g.y + q.z * g.z;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4) << j->name << " frame " << f;
      }
      slot += j->channels.size();
    }
    std::remove(path.c_str());
  }
}

// A prop joint hangs under the right hand without End Site or children; the left arm that
// follows it in the list is the hips' child, not the prop's.
TEST(BvhWriter, AJointWithoutEndSiteOrChildrenClosesBeforeTheNextBranch)
{
    // A null parent makes the root, with zero offset and position channels. Otherwise the joint
    // appends itself to its parent, so the order of the calls below is the order of the branches.
    auto joint = [](const char* name, BvhJoint* parent, bool endSite) {
        auto* j = new BvhJoint;
        j->name = name;
        j->parent = parent;
        j->offset[0] = parent ? 5 : 0;
        j->channels = parent ? std::vector<int32_t>{5, 3, 4} : std::vector<int32_t>{0, 1, 2, 5, 3, 4};
        j->hasEndSite = endSite;
        j->endSiteOffset[1] = endSite ? 3 : 0;
        if (parent)
            parent->children.push_back(j);
        return j;
    };
    BvhJoint* hips = joint("Hips", nullptr, false);
    BvhJoint* rightHand = joint("RightHand", hips, false);
    joint("RightFinger", rightHand, true);
    joint("Props0", rightHand, false);
    // LeftArm comes right after Props0 in the joint list but two levels higher, so the writer has
    // to close both Props0 and RightHand first.
    BvhJoint* leftArm = joint("LeftArm", hips, false);
    joint("LeftHand", leftArm, true);
    BvhFileWriter w;
    w.setSkeleton(hips);
    w.setFrameCount(2);
    const std::string path = tempPath("prop");
    ASSERT_TRUE(w.open(path, frameTimeFor(120)));
    // One root with six channels and five joints with three make 21 values.
    std::vector<float> frame(w.skeleton().channelCount(), 1.0f);
    w.writeFrame(frame.data(), frame.size());
    w.writeFrame(frame.data(), frame.size());
    ASSERT_TRUE(w.close());
    const std::string text = readFile(path);
    const std::string hierarchy = text.substr(0, text.find("MOTION"));
    EXPECT_EQ(std::count(hierarchy.begin(), hierarchy.end(), '{'), std::count(hierarchy.begin(), hierarchy.end(), '}'));

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    const std::map<std::string, std::string> parents = {{"RightHand", "Hips"}, {"RightFinger", "RightHand"},
        {"Props0", "RightHand"}, {"LeftArm", "Hips"}, {"LeftHand", "LeftArm"}};
    for (const auto& p : parents) {
        const aiNode* node = scene->mRootNode->FindNode(p.first.c_str());
        ASSERT_NE(node, nullptr) << p.first;
        ASSERT_NE(node->mParent, nullptr) << p.first;
        EXPECT_EQ(std::string(node->mParent->mName.C_Str()), p.second) << p.first;
    }
    ASSERT_EQ(scene->mNumAnimations, 1u);
    // One animation channel per joint, with Props0 included although it is a bare leaf.
    EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 6u);
    EXPECT_EQ(scene->mAnimations[0]->mChannels[0]->mNumRotationKeys, 2u);

    BvhStreamParser back;
    back.feed(text.data(), text.find("MOTION"));
    ASSERT_NE(back.rootJoint(), nullptr);
    // Our parser must also read Props0 back without an End Site, as hasEndSite is part of the
    // comparison.
    expectSameTree(w.skeleton().rootJoint(), back.rootJoint());
    std::remove(path.c_str());
}

}  // namespace bvhwriter_test
