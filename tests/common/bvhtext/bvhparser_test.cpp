/*
 * Drives the streaming parser with literal text, whole or cut into small pieces, and checks the
 * joint tree it builds, the frames it reports and the input it throws away. Collector is set as
 * listener before the text is fed and copies the frame values, so a test can compare them once
 * feed() has returned. The hierarchy has to be read before the motion lines, because its channels
 * decide where the values of a line go. The last tests push the size caps and hand the parser a
 * tree built by hand.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/bvhtext/bvhtext.h"

using namespace bvhtext;

namespace bvhparser_test {

struct Collector : BvhStreamParser::Listener {
  std::vector<std::vector<float>> frames;
  int hierarchies = 0;
  BvhJoint* lastRoot = nullptr;
  void onFrame(BvhFrameValues::Ptr f) override {
    // The values are copied out, so the collected frames do not depend on how long f lives.
    frames.emplace_back(f->values(), f->values() + f->valueCount());
  }
  void onHierarchy(BvhJoint* root) override {
    ++hierarchies;
    lastRoot = root;
  }
};

// The two joints list their rotations in different orders, Z X Y and Z Y X, so a parser that
// assumed one fixed order would fail. Together they have 6 + 3 = 9 channels.
const char* kTwoJoints =
    "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 90.5 0\n"
    "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation \n"
    "\tJOINT Spine\n\t{\n\t\tOFFSET 0 10 0\n\t\tCHANNELS 3 Zrotation Yrotation Xrotation \n"
    "\t\tEnd Site\n\t\t{\n\t\t\tOFFSET 0 12.5 0\n\t\t}\n\t}\n}\n";

void feedAll(BvhStreamParser& p, const std::string& s) { p.feed(s.data(), s.size()); }

TEST(BvhParser, ReadsTreeOffsetsAndChannelCodes) {
  BvhStreamParser p;
  feedAll(p, kTwoJoints);
  ASSERT_EQ(p.jointCount(), 2u);
  BvhJoint* root = p.rootJoint();
  EXPECT_EQ(root->name, "Hips");
  EXPECT_EQ(root->offset[1], 90.5);
  // Codes 0 to 2 are X, Y and Z position, 3 to 5 are X, Y and Z rotation, kept in file order:
  // Zrotation Xrotation Yrotation gives 5, 3, 4.
  EXPECT_EQ(root->channels, (std::vector<int32_t>{0, 1, 2, 5, 3, 4}));
  ASSERT_EQ(root->children.size(), 1u);
  BvhJoint* spine = root->children[0];
  EXPECT_EQ(spine->parent, root);
  EXPECT_EQ(spine->index, 1u);
  EXPECT_EQ(spine->hasEndSite, 1);
  EXPECT_EQ(spine->endSiteOffset[1], 12.5);
  EXPECT_EQ(spine->offset[1], 10.0);
  EXPECT_EQ(spine->channels, (std::vector<int32_t>{5, 4, 3}));
  EXPECT_EQ(p.channelCount(), 9u);
}

TEST(BvhParser, ChannelNamesByPrefix) {
  // A longer word matches by its start, so Xrotation2 gives 3, while a word cut short such as Xrot
  // gives -1.
  struct Case { const char* name; int32_t code; } cases[] = {
      {"Xposition", 0}, {"Yposition", 1}, {"Zposition", 2}, {"Xrotation", 3},
      {"Yrotation", 4}, {"Zrotation", 5}, {"Xrotation2", 3}, {"Xrot", -1}, {"", -1}};
  for (const auto& c : cases)
    EXPECT_EQ(channelCode(c.name, std::strlen(c.name)), c.code) << c.name;
}

TEST(BvhParser, RotationOrderCodeOfAJointsChannels) {
  // Position channels are skipped. A code needs exactly one rotation about each axis; a missing,
  // repeated or fourth rotation gives -1.
  const struct {
    std::vector<int32_t> channels;
    int code;
  } cases[] = {
      {{kXrotation, kZrotation, kYrotation}, 0},
      {{kXposition, kYposition, kZposition, kYrotation, kXrotation, kZrotation}, 1},
      {{kZrotation, kYrotation, kXrotation}, 5},
      {{kXrotation, kYrotation}, -1},
      {{kXrotation, kXrotation, kYrotation}, -1},
      {{kXrotation, kYrotation, kZrotation, kXrotation}, -1},
      {{}, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(rotationOrderCode(c.channels), c.code) << c.channels.size();
}

TEST(BvhParser, LeadingWhiteSpaceAndUnderscoreNames) {
  for (const char* lead : {"", "\n", "  \r\n\t"}) {
    BvhStreamParser p;
    feedAll(p, std::string(lead) +
                   "HIERARCHY\nROOT Left_Hand\n{\n\tOFFSET 1 2 3\n\tCHANNELS 3 Xrotation Yrotation "
                   "Zrotation \n\tEnd Site\n\t{\n\t\tOFFSET 0 1 0\n\t}\n}\n");
    ASSERT_EQ(p.jointCount(), 1u) << "lead " << std::strlen(lead);
    EXPECT_EQ(p.rootJoint()->name, "Left_Hand");
    EXPECT_EQ(p.rootJoint()->hasEndSite, 1);
    EXPECT_EQ(p.channelCount(), 3u);
  }
}

TEST(BvhParser, ShortChannelListTakesNextWordAndEndsBlock) {
  BvhStreamParser p;
  // Three channels are announced but two are named, so the word JOINT is taken as the third and
  // gets code -1. The block then ends and B does not become a joint.
  feedAll(p, "HIERARCHY\nROOT A\n{\n\tOFFSET 0 0 0\n\tCHANNELS 3 Xrotation Yrotation\n"
             "\tJOINT B\n\t{\n\t\tOFFSET 0 1 0\n\t}\n}\n");
  ASSERT_EQ(p.jointCount(), 1u);
  EXPECT_EQ(p.rootJoint()->channels, (std::vector<int32_t>{3, 4, -1}));
}

TEST(BvhParser, SecondChannelsLineEndsBlock) {
  BvhStreamParser p;
  // The second list is still appended, giving 3 and 4, but it ends the block, so B is not added.
  feedAll(p, "HIERARCHY\nROOT A\n{\n\tOFFSET 0 0 0\n\tCHANNELS 1 Xrotation\n\tCHANNELS 1 Yrotation\n"
             "\tJOINT B\n\t{\n\t\tOFFSET 0 1 0\n\t}\n}\n");
  ASSERT_EQ(p.jointCount(), 1u);
  EXPECT_EQ(p.rootJoint()->channels, (std::vector<int32_t>{3, 4}));
}

TEST(BvhParser, HierarchyMotionAndThreeFrameLines) {
  BvhStreamParser p;
  Collector c;
  p.setListener(&c);
  // The nine values before the first bar pair follow the motion header directly and give no frame.
  // The second group gives one, and "21 22 23" waits for its end.
  std::string text = std::string(kTwoJoints) +
                     "MOTION\nFrames: 3\nFrame Time: 0.01\n"
                     "1 2 3 4 5 6 7 8 9 ||11 12 13 14 15 16 17 18 19 ||21 22 23";
  feedAll(p, text);
  EXPECT_EQ(c.hierarchies, 1);
  EXPECT_EQ(c.lastRoot, p.rootJoint());
  ASSERT_EQ(c.frames.size(), 1u);
  const std::vector<float>& f = c.frames[0];
  // A frame has six slots per joint, indexed by channel code, so two joints need 12 although the
  // text has nine channels. Spine's Zrotation, 17, lands in slot 6 + 5 = 11.
  ASSERT_EQ(f.size(), 12u);
  // Hips: X Y Z pos, then Z X Y rotation; Spine: Z Y X rotation.
  EXPECT_EQ(f[0], 11); EXPECT_EQ(f[1], 12); EXPECT_EQ(f[2], 13);
  EXPECT_EQ(f[5], 14); EXPECT_EQ(f[3], 15); EXPECT_EQ(f[4], 16);
  EXPECT_EQ(f[6 + 5], 17); EXPECT_EQ(f[6 + 4], 18); EXPECT_EQ(f[6 + 3], 19);
  EXPECT_EQ(p.pendingSize(), 8u);
  // The leading space ends the waiting number 23; without it the parser would see 2324.
  feedAll(p, " 24 25 26 27 28 29 ||");
  ASSERT_EQ(c.frames.size(), 2u);
  EXPECT_EQ(c.frames[1][0], 21);
  EXPECT_EQ(c.frames[1][6 + 3], 29);
}

TEST(BvhParser, FramesIndependentOfSplits) {
  std::string frames = "MOTION\nFrames: 4\n1 2 3 4 5 6 7 8 9 ||";
  for (int i = 0; i < 40; ++i) {
    // Nine values with signs, an exponent and fractions, so that small steps cut through the
    // middle of numbers.
    frames += std::to_string(i) + " -1.5 +2 3e2 " + std::to_string(i * 0.25) + " 6 7 8 9 ";
    frames += (i % 3 == 0) ? "\r\n||" : "||";
  }
  frames += "|1 2 ||";  // a stray bar starts the next line
  std::vector<std::vector<float>> whole;
  {
    BvhStreamParser p;
    Collector c;
    p.setListener(&c);
    feedAll(p, kTwoJoints);
    feedAll(p, frames);
    whole = c.frames;
  }
  // The part with the motion header and the last part with the stray bar give no frame, which
  // leaves the 40 lines from the loop.
  ASSERT_EQ(whole.size(), 40u);
  // Step 1 also spreads the two bars of a pair over separate calls.
  for (size_t step : {1u, 2u, 3u, 7u, 64u}) {
    BvhStreamParser p;
    Collector c;
    p.setListener(&c);
    feedAll(p, kTwoJoints);
    for (size_t at = 0; at < frames.size(); at += step)
      p.feed(frames.data() + at, std::min(step, frames.size() - at));
    EXPECT_EQ(c.frames, whole) << "step " << step;
  }
}

TEST(BvhParser, ExtraValuesAndStrayBracesAreHarmless) {
  BvhStreamParser p;
  Collector c;
  p.setListener(&c);
  // Before ROOT no joint is open, so these lines leave nothing behind, and the surplus braces
  // after A are ignored too. Of the ten values, the single Xrotation channel takes the first, into
  // slot 3.
  feedAll(p, "HIERARCHY\n}\nOFFSET 1 2 3\nCHANNELS 2 Xrotation Yrotation\nJOINT Lost\nEnd Site\n"
             "ROOT A\n{\n\tOFFSET 0 0 0\n\tCHANNELS 1 Xrotation\n}\n}\n}\nMOTION\n||"
             "1 2 3 4 5 6 7 8 9 10 ||");
  ASSERT_EQ(p.jointCount(), 1u);
  EXPECT_EQ(p.rootJoint()->name, "A");
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0], (std::vector<float>{0, 0, 0, 1, 0, 0}));
}

// Builds a chain of depth joints, one inside the other; the End Site opens one more block but adds
// no joint.
std::string nested(size_t depth) {
  std::string s = "HIERARCHY\nROOT J0\n{\n OFFSET 0 0 0\n CHANNELS 3 Xrotation Yrotation Zrotation\n";
  for (size_t i = 1; i < depth; ++i)
    s += " JOINT J" + std::to_string(i) + "\n {\n OFFSET 0 1 0\n CHANNELS 1 Xrotation\n";
  s += " End Site\n {\n OFFSET 0 1 0\n }\n";
  for (size_t i = 0; i < depth; ++i) s += "}\n";
  return s;
}

// Builds a root with joints - 1 direct children, so the joint count grows while the nesting stays
// shallow.
std::string flat(size_t joints) {
  std::string s = "HIERARCHY\nROOT J0\n{\n OFFSET 0 0 0\n CHANNELS 1 Xrotation\n";
  for (size_t i = 1; i < joints; ++i)
    s += " JOINT J" + std::to_string(i) + "\n {\n OFFSET 0 1 0\n CHANNELS 1 Xrotation\n }\n";
  return s + "}\n";
}

TEST(BvhParser, CapsRefuseTooDeepOrTooLargeHierarchies) {
  // The joint cap is inclusive: kMaxJoints passes and one more is refused. The nesting rows sit
  // one below and one above their cap. A refused hierarchy leaves no joints and does not reach the
  // listener.
  struct Case { std::string text; bool refused; size_t joints; } cases[] = {
      {nested(kMaxNesting - 1), false, kMaxNesting - 1},
      {nested(kMaxNesting + 1), true, 0},
      {flat(kMaxJoints), false, kMaxJoints},
      {flat(kMaxJoints + 1), true, 0},
  };
  for (const auto& c : cases) {
    BvhStreamParser p;
    Collector col;
    p.setListener(&col);
    feedAll(p, c.text);
    EXPECT_EQ(p.lastHierarchyRefused(), c.refused);
    EXPECT_EQ(p.stats().refusedHierarchies, c.refused ? 1u : 0u);
    EXPECT_EQ(p.jointCount(), c.joints);
    EXPECT_EQ(col.hierarchies, c.refused ? 0 : 1);
  }
}

TEST(BvhParser, OverlongPendingLineIsDroppedAndCounted) {
  BvhStreamParser p;
  Collector c;
  p.setListener(&c);
  feedAll(p, std::string(kTwoJoints) + "||");
  std::string chunk(64 * 1024, '1');
  // The chunks hold no bar, so they form one unfinished line of 20 * 65536 = 1310720 bytes. It
  // counts as one drop, however many chunks follow.
  for (int i = 0; i < 20; ++i) feedAll(p, chunk);
  EXPECT_LE(p.pendingSize(), kMaxPendingBytes);
  EXPECT_EQ(p.stats().droppedPending, 1u);
  feedAll(p, "||5 ||");  // the rest of the long line is skipped, the next line is read
  // A line with one value for nine channels still makes a frame.
  ASSERT_EQ(c.frames.size(), 1u);
  EXPECT_EQ(c.frames[0][0], 5);
}

TEST(BvhParser, AdoptTreeNumbersPreOrderAndClearFreesAll) {
  auto* root = new BvhJoint;
  root->name = "R";
  root->channels = {0, 1, 2};
  auto* a = new BvhJoint;
  a->name = "A";
  a->parent = root;
  a->channels = {3};
  auto* a1 = new BvhJoint;
  a1->name = "A1";
  a1->parent = a;
  a1->channels = {4};
  a->children.push_back(a1);
  auto* b = new BvhJoint;
  b->name = "B";
  b->parent = root;
  b->channels = {5};
  root->children = {a, b};
  BvhStreamParser p;
  // The joints carry no index yet; adoptTree numbers a parent before its children, giving R 0, A
  // 1, A1 2, B 3. The test deletes nothing, since the tree now belongs to the parser.
  p.adoptTree(root);
  ASSERT_EQ(p.jointCount(), 4u);
  EXPECT_EQ(p.joint(2), a1);
  EXPECT_EQ(p.joint(3)->index, 3u);
  EXPECT_EQ(p.channelCount(), 6u);
  // The table runs through the joints in the same order: R fills entries 0 to 2, A 3, A1 4 and B
  // 5.
  EXPECT_EQ(p.channelTable()[5].joint, b);
  p.clear();
  EXPECT_EQ(p.rootJoint(), nullptr);
}

}  // namespace bvhparser_test
