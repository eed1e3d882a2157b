/*
 * Checks how BVH text is read into a tree of nodes, held there and written out again. Most tests
 * build their input with handText, a hand of two joints below the root, read it through fromText,
 * and look at the nodes or at the text that comes back. One result is also read by Assimp, so that
 * the writer is not judged by its own reader alone. The last test covers ownership: how nodes move
 * between parents, and what a document does with its old root.
 */
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/bvhtext/bvhdocument.h"

using namespace bvhtext;

namespace bvhdocument_test {

BvhDocument fromText(const std::string& text)
{
    std::istringstream in(text);
    return BvhDocument::read(in);
}

// Hips (6 channels) > Spine > LeftFinger1Nub > End Site, with the given frame lines.
std::string handText(
    const std::string& rootLine, const std::string& rootChannels, const std::string& frames, const char* eol = "\n")
{
    // A full frame line holds 12 numbers: 6 for the root and 3 for each of the two joints. The
    // header says 7 frames whatever `frames` contains, so the tests that expect 2 or 0 show that
    // the count comes from the lines themselves.
    std::string t = "HIERARCHY\n" + rootLine + "\n{\n\tOFFSET 1 2 3\n\tCHANNELS 6 " + rootChannels +
        "\n\tJOINT Spine\n\t{\n\t\tOFFSET 0 10 0\n\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n"
        "\t\tJOINT LeftFinger1Nub\n\t\t{\n\t\t\tOFFSET 3.5 0 0\n\t\t\tCHANNELS 3 Xrotation "
        "Yrotation Zrotation\n\t\t\tEnd Site\n\t\t\t{\n\t\t\t\tOFFSET 1 0 0\n\t\t\t}\n\t\t}\n\t}\n}\n"
        "MOTION\nFrames: 7\nFrame Time: 0.0083333\n" +
        frames;
    // Line ends are swapped over the finished text, so the caller's frame lines get the same
    // ending as the hierarchy.
    std::string out;
    for (char c : t) {
        if (c == '\n')
            out += eol;
        else
            out += c;
    }
    return out;
}

// Under this order the root's rotations "30 10 20" in a frame line mean Z 30, X 10, Y 20.
const char* kXyzZxy = "Xposition Yposition Zposition Zrotation Xrotation Yrotation";

TEST(BvhDocument, LoadingAcceptsOnlyWhatTheStrictReaderAllows)
{
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    };
    // Rows with no frame lines can fail only on the header or hierarchy, as a file without frames
    // is itself valid. The hierarchy cut at 120 characters stops right after "JOINT Spine", before
    // its opening brace.
    const std::vector<Case> cases = {
        {"root named Hips", handText("ROOT Hips", kXyzZxy, "1 2 3 30 10 20 0 0 0 0 0 0\n"), true},
        {"root of another name", handText("ROOT Pelvis", kXyzZxy, ""), false},
        {"rotations before positions",
            handText("ROOT Hips", "Zrotation Xrotation Yrotation Xposition Yposition Zposition", ""), false},
        {"a repeated channel", handText("ROOT Hips", "Xposition Xposition Zposition Zrotation Xrotation Yrotation", ""),
            false},
        {"a channel count of 4", handText("ROOT Hips", "Xposition Yposition Zposition Zrotation", ""), false},
        {"a frame line cut short", handText("ROOT Hips", kXyzZxy, "1 2 3 30 10 20 0 0 0\n"), false},
        {"a word in a frame line", handText("ROOT Hips", kXyzZxy, "1 2 3 30 10 20 0 0 0 0 0 x\n"), false},
        {"no HIERARCHY", "MOTION\nFrames: 0\nFrame Time: 0.1\n", false},
        {"nothing", "", false},
        {"a hierarchy cut short", handText("ROOT Hips", kXyzZxy, "").substr(0, 120), false},
        {"spaced frame count and time",
            [] {
                std::string t = handText("ROOT Hips", kXyzZxy, "");
                // The lengths 9 and 12 are those of the searched texts. If handText's wording
                // changes, find gives npos and replace throws, so the row cannot pass unchanged by
                // accident.
                t.replace(t.find("Frames: 7"), 9, "Frames : 7");
                t.replace(t.find("Frame Time: "), 12, "Frame Time : ");
                return t;
            }(),
            true},
    };
    for (const Case& c : cases) {
        BvhDocument doc = fromText(c.text);
        // A refused text gives an empty document rather than an exception, with the frame time
        // still 0.
        EXPECT_EQ(!doc.isEmpty(), c.loads) << c.what;
        if (!c.loads) {
            EXPECT_EQ(doc.frameTime, 0.0f) << c.what;
        }
    }
}

TEST(BvhDocument, ValuesAreHeldInXyzOrderAndWrittenBackInTheFilesOrder)
{
    // The blank line between the two frame lines is skipped and does not count as a frame.
    BvhDocument doc =
        fromText(handText("ROOT Hips", kXyzZxy, "1 2 3 30 10 20 5 6 7 -1 -2 -3\n\n1 2 3 30 10 20 5 6 7 -1 -2 -3\n"));
    ASSERT_FALSE(doc.isEmpty());
    EXPECT_EQ(doc.frameCount(), 2u);
    EXPECT_FLOAT_EQ(doc.frameTime, 0.0083333f);
    BvhNode* hips = doc.root();
    EXPECT_EQ(hips->name, "Hips");
    EXPECT_EQ(hips->positionOrder, kOrderXYZ);
    EXPECT_EQ(hips->rotationOrder, kOrderZXY);
    // The file's 30 10 20 under Z X Y is held as X 10, Y 20, Z 30; the positions are already in
    // order.
    EXPECT_EQ(
        std::vector<float>(hips->values.begin(), hips->values.begin() + 6), (std::vector<float>{1, 2, 3, 10, 20, 30}));
    const BvhNode* spine = hips->children.at(0);
    // 5 6 7 under Z X Y becomes X 6, Y 7, Z 5.
    EXPECT_EQ(std::vector<float>(spine->values.begin(), spine->values.begin() + 3), (std::vector<float>{6, 7, 5}));
    EXPECT_EQ(spine->depth(), 1);
    const BvhNode* site = spine->children.at(0)->children.at(0);
    EXPECT_EQ(site->kind, BvhNode::kEndSite);
    // The file gives an end site no name, so the reader supplies this one.
    EXPECT_EQ(site->name, "EndSite");

    const std::string text = doc.text();
    // Values go back to the channel order of the file, with eight decimals and a space after each
    // number, the last included.
    EXPECT_NE(text.find("\n1.00000000 2.00000000 3.00000000 30.00000000 10.00000000 20.00000000 "
                        "5.00000000 6.00000000 7.00000000 -1.00000000 -2.00000000 -3.00000000 \n"),
        std::string::npos);
    // Indentation is four spaces per level in place of the input's tabs, and the third offset has
    // ten decimals where the first two have eight. The match is exact, so any change to the layout
    // shows up here.
    EXPECT_NE(text.find("HIERARCHY\nROOT Hips\n{\n    OFFSET 1.00000000 2.00000000 3.0000000000\n"
                        "    CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
                        "    JOINT Spine\n    {\n"),
        std::string::npos);
    EXPECT_NE(
        text.find("            End Site\n            {\n                OFFSET 1.00000000 0.00000000 0.0000000000\n"),
        std::string::npos);
    // The count written is that of the frames read, 2, not the 7 in the input's header.
    EXPECT_NE(text.find("}\nMOTION\n\nFrames: 2\nFrame Time: 0.00833330\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    // Its own text reads back to the same text.
    EXPECT_EQ(fromText(text).text(), text);
}

TEST(BvhDocument, ACrLfFileLoadsLikeItsLfTwin)
{
    const std::string frames = "1 2 3 30 10 20 5 6 7 -1 -2 -3\n";
    BvhDocument lf = fromText(handText("ROOT Hips", kXyzZxy, frames));
    BvhDocument crlf = fromText(handText("ROOT Hips", kXyzZxy, frames, "\r\n"));
    ASSERT_FALSE(crlf.isEmpty());
    // A carriage return left on a name or a number would show up as a difference here.
    EXPECT_EQ(crlf.text(), lf.text());
}

TEST(BvhDocument, NoFramesGivesAFrameCountOfZero)
{
    BvhDocument doc = fromText(handText("ROOT Hips", kXyzZxy, ""));
    ASSERT_FALSE(doc.isEmpty());
    EXPECT_EQ(doc.frameCount(), 0u);
    EXPECT_NE(doc.text().find("MOTION\n\nFrames: 0\nFrame Time: 0.00833330\n"), std::string::npos);
    // A document without a root has no text, and saving it reports failure.
    EXPECT_EQ(BvhDocument().text(), "");
    EXPECT_FALSE(BvhDocument().save(std::string(VS_BINARY_DIR) + "/bvhdocument_test_empty.bvh"));
}

TEST(BvhDocument, FingerTipsBecomeEndSitesAndTheirValuesLeaveTheFrames)
{
    BvhDocument doc = fromText(handText("ROOT Hips", kXyzZxy, "1 2 3 30 10 20 5 6 7 -1 -2 -3\n"));
    ASSERT_FALSE(doc.isEmpty());
    BvhDocument copy;
    // The frame time belongs to the document, not to the nodes, so cloning the tree does not bring
    // it along. The clone is separate from doc, whose own tree is still unchanged when it is
    // converted in place below.
    copy.frameTime = doc.frameTime;
    copy.setRoot(doc.root()->cloneWithNubEndSites());
    const std::string path = std::string(VS_BINARY_DIR) + "/bvhdocument_test_nubs.bvh";
    ASSERT_TRUE(copy.save(path));
    // Made in place, the same text.
    doc.root()->makeNubsEndSites();
    EXPECT_EQ(doc.text(), copy.text());

    BvhDocument back = BvhDocument::load(path);
    ASSERT_FALSE(back.isEmpty());
    const BvhNode* spine = back.root()->children.at(0);
    // LeftFinger1Nub has itself become the end site: it keeps its offset of 3.5, and the End Site
    // that was below it is gone. Its three channels go too, so a frame line shrinks from 12
    // numbers to 9.
    ASSERT_EQ(spine->children.size(), 1u);
    EXPECT_EQ(spine->children[0]->kind, BvhNode::kEndSite);
    EXPECT_FLOAT_EQ(spine->children[0]->offset[0], 3.5f);
    EXPECT_NE(copy.text().find("\n1.00000000 2.00000000 3.00000000 30.00000000 10.00000000 20.00000000 "
                               "5.00000000 6.00000000 7.00000000 \n"),
        std::string::npos);

    // An independent reader sees the two joints and the frame.
    Assimp::Importer importer;
    // The importer owns the scene, so it must outlive the checks on it.
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    // One channel for each animated node, here Hips and Spine.
    EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 2u);
    std::remove(path.c_str());
}

TEST(BvhNode, ChildrenMoveBetweenParentsAndLeaveThemWhenDeleted)
{
    auto* a = new BvhNode;
    auto* b = new BvhNode;
    auto* c = new BvhNode;
    a->attachChild(c);
    // Attaching a child to the parent it already has must not list it twice.
    a->attachChild(c);
    EXPECT_EQ(a->children.size(), 1u);
    // Attaching to another parent also takes the node out of the old one's list, so a node is
    // never in two lists.
    b->attachChild(c);
    EXPECT_TRUE(a->children.empty());
    EXPECT_EQ(c->parent, b);
    // A deleted node removes itself from its parent; otherwise b would keep a pointer to freed
    // memory.
    delete c;
    EXPECT_TRUE(b->children.empty());
    BvhDocument doc;
    doc.setRoot(a);
    // Setting the current root again must leave it alive, although replacing it with another node
    // deletes it.
    doc.setRoot(a);
    EXPECT_EQ(doc.root(), a);
    doc.setRoot(b);  // deletes a
    EXPECT_EQ(doc.root(), b);
}

}  // namespace bvhdocument_test
