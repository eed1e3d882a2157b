// The conversion layer's BVH reader against Assimp's own: for a file in the form it reads,
// the scene is Assimp's bit for bit (nodes, their transforms, the skeleton mesh, every key
// of every track); any other form it leaves to Assimp, and the importer then reads the file
// as Assimp does or fails as Assimp fails. What Assimp's reader would not survive (joints
// nested too deep, a hierarchy broken in the middle, where it leaks the joints it made) or what
// the file cannot hold (a frame count beyond its bytes) is refused before anything is read or
// allocated, with a reason that quotes a long token by its start only; so is a file that asks
// for more joint frames than its bytes may (joints without channels at many frames), or more
// joints than the writers can take in time. Memory that runs out fails the import with a
// reason.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/anim.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "external/fbxsdk/bvhread.h"
#include "external/fbxsdk/fbxsdk.h"
#include "external/fbxsdk/fbxsdk_test.h"
#include "tests/external/fbxsdk/samemotion.h"
#include "tests/external/fbxsdk/scratch.h"

namespace {

// A joint of a made-up hierarchy: its name, its channel names, its children; an end site
// where it has none.
struct J {
    // Goes into the text as it stands, so the tests can find a joint again by searching for "JOINT
    // " and its name.
    std::string name;
    // May be empty: the joint then gets the line "CHANNELS 0" and takes no value from a frame.
    std::vector<std::string> channels;
    std::vector<J> children;
};

// Writes the joint, then its children one level deeper, so the nesting of the braces follows the
// recursion. The recursion is fit for shallow trees only; chain() builds the deep ones in a loop.
void writeJoint(std::string& out, const J& j, int depth, const char* eol, bool root)
{
    const std::string tab(size_t(depth), '\t');
    out += tab + (root ? "ROOT " : "JOINT ") + j.name + eol + tab + "{" + eol;
    out += tab + "\tOFFSET 1.500000 -2.25 0" + eol;
    out += tab + "\tCHANNELS " + std::to_string(j.channels.size());
    for (const std::string& c : j.channels)
        out += " " + c;
    out += eol;
    for (const J& c : j.children)
        writeJoint(out, c, depth + 1, eol, false);
    // Only a leaf gets an end site. Its offset mixes an integer, a decimal and an exponent, so the
    // offsets too come in several written forms.
    if (j.children.empty())
        out += tab + "\tEnd Site" + eol + tab + "\t{" + eol + tab + "\t\tOFFSET 0 3.75 1e-1" + eol + tab + "\t}" + eol;
    out += tab + "}" + eol;
}

// The number of values in one frame. For solverLike() that is 6 for the root, 18 for the six leg
// joints and 60 for the twenty spine joints: the 84 values that a refusal below quotes.
size_t channelCount(const J& j)
{
    size_t n = j.channels.size();
    for (const J& c : j.children)
        n += channelCount(c);
    return n;
}

// A BVH text of `frames` frames of the hierarchy, values in several written forms.
std::string bvh(const J& root, unsigned frames, const char* eol = "\n", unsigned written = 0)
{
    std::string out = std::string("HIERARCHY") + eol;
    writeJoint(out, root, 0, eol, true);
    // A nonzero `written` goes into the header in place of the true count, which is how the cases
    // claim more or fewer frames than follow. Zero means "the true count", so a header claiming no
    // frames cannot be made with it.
    out += std::string("MOTION") + eol + "Frames: " + std::to_string(written ? written : frames) + eol +
        "Frame Time: 0.00833333" + eol;
    // Seeded from the arguments alone, so a failing case gives the same text on the next run; 10
    // frames of 84 values seed it with 394.
    std::mt19937 rng(frames * 31 + unsigned(channelCount(root)));
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    const size_t n = channelCount(root);
    char buf[64];
    for (unsigned f = 0; f < frames; ++f) {
        for (size_t i = 0; i < n; ++i) {
            const double v = angle(rng);
            // Frame plus column picks the form, so each column goes through all six forms in six
            // frames instead of keeping one.
            switch ((f + i) % 6) {
            case 0:
                std::snprintf(buf, sizeof buf, "%f", v);
                break;
            case 1:
                std::snprintf(buf, sizeof buf, "%.9g", v);
                break;
            case 2:
                std::snprintf(buf, sizeof buf, "%e", v / 1000);
                break;
            case 3:
                std::snprintf(buf, sizeof buf, "%d", int(v));
                break;
            case 4:
                std::snprintf(buf, sizeof buf, "%.17g", v);
                break;
            default:
                // A negative zero equals zero as a number but not in its bits, so a reader that
                // drops the sign fails the bitwise comparison.
                std::snprintf(buf, sizeof buf, "-0.000000");
                break;
            }
            out += buf;
            // A tab and a space follow every seventh value, and nothing follows the last. Each
            // separator ends in a space, so the last space in the text stands right before the
            // last value, which the edits below rely on.
            out += i + 1 < n ? (i % 7 == 0 ? "\t " : " ") : "";
        }
        // In a hierarchy without any channel this line end is all there is of a frame.
        out += eol;
    }
    return out;
}

// The solver's layout: a root with position and rotation, joints with rotation only.
J solverLike()
{
    const std::vector<std::string> rot = {"Yrotation", "Xrotation", "Zrotation"};
    J root{"Hips", {"Xposition", "Yposition", "Zposition", "Yrotation", "Xrotation", "Zrotation"}, {}};
    for (const char* leg : {"RightUpLeg", "LeftUpLeg"})
        root.children.push_back({leg, rot, {{std::string(leg) + "Low", rot, {{std::string(leg) + "Foot", rot, {}}}}}});
    J spine{"Spine", rot, {}};
    // `at` steps down to the joint just added. Each vector on the way gets a single child, so no
    // later push moves the joint that `at` points to.
    J* at = &spine;
    for (int i = 1; i < 20; ++i) {
        at->children.push_back({"Spine" + std::to_string(i), rot, {}});
        at = &at->children.back();
    }
    // Copied into the root only now that the chain is complete; joints added to `spine` afterwards
    // would not reach the root.
    root.children.push_back(spine);
    return root;
}

// Another order of every kind: position after rotation, a six-channel joint below the root,
// two rotations only, no channel at all.
J mixed()
{
    J root{"Root", {"Zrotation", "Xposition", "Yrotation", "Zposition", "Xrotation", "Yposition"}, {}};
    root.children.push_back({"Slider", {"Xrotation", "Zrotation", "Yrotation", "Yposition", "Zposition", "Xposition"},
        {{"Tip", {"Zrotation", "Xrotation"}, {}}}});
    // "Still" takes no value but its child does, so a reader that gives every joint a column would
    // read the wrong one for "Twist".
    root.children.push_back({"Still", {}, {{"Twist", {"Xrotation"}, {}}}});
    return root;
}

// A root with `channels` and `still` joints below it that have no channel.
J withStillJoints(std::vector<std::string> channels, int still)
{
    J root{"Root", std::move(channels), {}};
    // Each of these joints is a leaf and so gets an end site. Refusals count joints without end
    // sites: 1,000 still joints and the root make 1001.
    for (int i = 0; i < still; ++i)
        root.children.push_back({"Still" + std::to_string(i), {}, {}});
    return root;
}

// A chain of `depth` joints, one inside the other, each with three rotations, and `frames`
// frames of zeros, written with the least white space (built without recursion).
std::string chain(int depth, unsigned frames, unsigned written)
{
    std::string out = "HIERARCHY\n";
    for (int i = 0; i < depth; ++i)
        out += (i ? "JOINT J" : "ROOT J") + std::to_string(i) +
            "\n{\nOFFSET 0 1 0\nCHANNELS 3 Zrotation Xrotation Yrotation\n";
    out += "End Site\n{\nOFFSET 0 1 0\n}\n";
    for (int i = 0; i < depth; ++i)
        out += "}\n";
    // No line end here, as each frame brings its own in front. Every value then costs exactly two
    // bytes, a separator and a zero: 4 joints at 5 frames make 60 values in 120 bytes, with
    // nothing after the last.
    out += "MOTION\nFrames: " + std::to_string(written) + "\nFrame Time: 0.01";
    for (unsigned f = 0; f < frames; ++f)
        for (int v = 0; v < 3 * depth; ++v)
            out += v ? " 0" : "\n0";
    return out;
}

std::string writeFile(const std::string& name, const std::string& text)
{
    // Static, so all tests share one folder for the life of the process, and a case that reuses a
    // name overwrites the file of the one before.
    static fbxtest::Scratch scratch("vs-bvhread");
    const std::string path = scratch.path(name);
    EXPECT_FALSE(path.empty()) << "no folder of its own under " << ::testing::TempDir();
    // The unnamed stream closes at the end of the statement, so the file is complete when the path
    // is returned. Binary mode keeps the line ends and the byte count as built.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Walks both trees together, depth first, and returns the first difference with the path of names
// leading to it, or an empty string. Children are compared by position, so a different order
// counts as a difference.
std::string sameNode(const aiNode* a, const aiNode* b, const std::string& at)
{
    // Two missing nodes count as equal; one missing node does not.
    if (!a || !b)
        return a == b ? "" : at + ": one side has no node";
    const std::string here = at + "/" + a->mName.C_Str();
    if (std::strcmp(a->mName.C_Str(), b->mName.C_Str()) != 0)
        return here + ": named " + b->mName.C_Str();
    // Compares bytes, not numbers, so 0 and -0 differ here.
    if (std::memcmp(&a->mTransformation, &b->mTransformation, sizeof a->mTransformation) != 0)
        return here + ": transform differs";
    // The counts are compared first, so the length fits both arrays; with no meshes the arrays,
    // which may be null, are not touched.
    if (a->mNumMeshes != b->mNumMeshes ||
        (a->mNumMeshes && std::memcmp(a->mMeshes, b->mMeshes, a->mNumMeshes * sizeof *a->mMeshes) != 0))
        return here + ": meshes differ";
    if (a->mNumChildren != b->mNumChildren)
        return here + ": children differ";
    for (unsigned i = 0; i < a->mNumChildren; ++i)
        if (std::string d = sameNode(a->mChildren[i], b->mChildren[i], here); !d.empty())
            return d;
    return "";
}

// Empty when the two scenes hold the same nodes, meshes and animation bit for bit.
std::string sameScene(const aiScene* a, const aiScene* b)
{
    // Nodes come first, then meshes, then motion, so the message names the most basic difference.
    if (std::string d = sameNode(a->mRootNode, b->mRootNode, ""); !d.empty())
        return d;
    if (a->mNumMeshes != b->mNumMeshes)
        return "mesh count";
    for (unsigned m = 0; m < a->mNumMeshes; ++m) {
        const aiMesh* x = a->mMeshes[m];
        const aiMesh* y = b->mMeshes[m];
        // The vertex counts are checked ahead of the memcmp calls, whose lengths are taken from
        // `x` alone.
        if (x->mNumVertices != y->mNumVertices || x->mNumFaces != y->mNumFaces || x->mNumBones != y->mNumBones ||
            std::memcmp(x->mVertices, y->mVertices, x->mNumVertices * sizeof *x->mVertices) != 0 ||
            (x->mNormals && std::memcmp(x->mNormals, y->mNormals, x->mNumVertices * sizeof *x->mNormals) != 0))
            return "mesh " + std::to_string(m);
        // The bone counts were found equal above, so one index serves both meshes.
        for (unsigned k = 0; k < x->mNumBones; ++k)
            if (std::strcmp(x->mBones[k]->mName.C_Str(), y->mBones[k]->mName.C_Str()) != 0 ||
                std::memcmp(&x->mBones[k]->mOffsetMatrix, &y->mBones[k]->mOffsetMatrix,
                    sizeof x->mBones[k]->mOffsetMatrix) != 0)
                return "mesh " + std::to_string(m) + " bone " + std::to_string(k);
    }
    return fbxtest::sameMotion(a, b, true);
}

TEST(BvhRead, AFileInThePlainFormIsAssimpsSceneBitForBit)
{
    struct Case {
        const char* what;
        std::string text;
    };
    // The rows sit at the edges of the accepted form: 1,200 frames of 84 values are 100,800
    // numbers, the chain is nested exactly as deep as kBvhMaxNesting allows, and in the last row
    // the values end with the file.
    const Case cases[] = {
        {"the solver's layout, over a megabyte (the motion read in pieces)", bvh(solverLike(), 1200)},
        {"one frame", bvh(solverLike(), 1)},
        {"every channel order, six channels below the root, none at all", bvh(mixed(), 300)},
        {"a root and forty joints without channels",
            bvh(withStillJoints({"Xposition", "Yposition", "Zposition", "Zrotation", "Xrotation", "Yrotation"}, 40),
                2000)},
        {"CR LF line ends", bvh(mixed(), 40, "\r\n")},
        {"more frames than the count: the rest is not read", bvh(solverLike(), 30, "\n", 20)},
        {"joints nested as deep as allowed", chain(fbxsdk::kBvhMaxNesting, 2, 2)},
        {"a frame count that the values fill to the last byte", chain(4, 5, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeFile("plain.bvh", c.text);
        // The importer owns the scene it returns, so it has to live until the comparison is done;
        // the scene from readBvhScene() is the caller's to delete.
        Assimp::Importer assimp;
        const aiScene* want = assimp.ReadFile(path, 0);
        ASSERT_NE(want, nullptr) << assimp.GetErrorString();
        std::unique_ptr<aiScene> got(fbxsdk::readBvhScene(path, nullptr));
        ASSERT_NE(got, nullptr) << "left to Assimp";
        EXPECT_EQ(sameScene(got.get(), want), "");
        std::string why;
        // The check made ahead of an import must not refuse a file that the reader takes.
        EXPECT_TRUE(fbxsdk::checkBvhFile(path, &why)) << why;
    }
}

TEST(BvhRead, AnyOtherFormIsLeftToAssimpAndTheImporterFailsOrReadsAsAssimpDoes)
{
    const std::string plain = bvh(solverLike(), 10);
    const size_t motion = plain.find("MOTION");
    struct Case {
        const char* what;
        std::string text;
        // False in each row here, so the importer has to fail in all of them just as Assimp does.
        bool assimpReads;
    };
    // Each row but the first spoils one spot of a good file. Turning the root's first "Zposition"
    // into "Zrotation" keeps the length and the count of six channels, so only the missing
    // position is left to find.
    const Case cases[] = {
        {"fewer frames than the count", bvh(solverLike(), 10, "\n", 12), false},
        {"a value that is no number", std::string(plain).replace(plain.rfind(' ') + 1, 1, "x"), false},
        {"a brace against a name", std::string(plain).replace(plain.find("Hips\n{"), 6, "Hips{\n"), false},
        {"six channels without a Z position", std::string(plain).replace(plain.find("Zposition"), 9, "Zrotation"),
            false},
        {"no motion", plain.substr(0, motion), false},
        {"a brace opening the first value",
            std::string(plain).insert(plain.find('\n', plain.find("Frame Time:")) + 1, "{"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeFile("other.bvh", c.text);
        std::unique_ptr<aiScene> got(fbxsdk::readBvhScene(path, nullptr));
        // Null is the reader's way of leaving the file to Assimp; it does not by itself mean that
        // the import fails.
        EXPECT_EQ(got, nullptr);
        Assimp::Importer assimp;
        const aiScene* want = assimp.ReadFile(path, 0);
        EXPECT_EQ(want != nullptr, c.assimpReads) << assimp.GetErrorString();

        fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
        fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "");
        fbxsdk::FbxImporter* importer = fbxsdk::FbxImporter::Create(manager, "");
        // Import() runs only after a successful Initialize(), and a refusal by either counts as a
        // failed read.
        const bool read = importer->Initialize(path.c_str(), -1, nullptr) && importer->Import(scene);
        EXPECT_EQ(read, c.assimpReads);
        importer->Destroy();
        scene->Destroy();
        // The manager goes last, after the objects created with it.
        manager->Destroy();
    }
}

TEST(BvhRead, WhatTheFileCannotHoldOrAssimpWouldNotSurviveIsRefusedWithAShortReason)
{
    const std::string plain = bvh(solverLike(), 3);
    const std::string frames = "Frames: 3\n";
    // inside a joint below the root, before its offset
    const size_t inside = plain.find("OFFSET", plain.find("JOINT RightUpLegLow"));
    // 1 << 20 is 1,048,576 bytes, the size the refusal must state after quoting the first 32.
    const std::string longToken(size_t(1) << 20, 'x');
    struct Case {
        const char* what;
        std::string text;
        std::string reason;  // a part of the reason
        // True means Initialize() accepts the file and Import() then fails; false means
        // Initialize() refuses it already.
        bool refusedByImport;  // only Assimp's reading of the motion finds it
    };
    // The sizes are chosen so that one limit at a time is passed: 1,001 joints stay under the
    // limit of 1024, yet at 10,000 frames they make 10,010,000 joint frames, while 2,000 joints at
    // one frame exceed the joint limit alone. For the second CHANNELS line, the + 5 steps over the
    // "JOINT" already found, so the line lands inside RightUpLegLow, just before its child.
    const Case cases[] = {
        {"a billion frames in a few lines", bvh(solverLike(), 3, "\n", 1000000000),
            "the file claims 1000000000 frames of 84 values, more than the", false},
        {"a frame more than the values fill", chain(4, 5, 6), "the file claims 6 frames of 12 values", false},
        {"a frame count beyond 32 bits", bvh(solverLike(), 3, "\n", 4294967295u),
            "expected a frame count, found \"4294967295\"", false},
        {"a negative frame count", std::string(plain).replace(plain.find(frames), frames.size(), "Frames: -1\n"),
            "expected a frame count, found \"-1\"", false},
        {"40,000 joints one inside the other", chain(40000, 1, 1), "the joints are nested more than 256 deep", false},
        {"a hierarchy broken in the middle, its motion after it", std::string(plain).insert(inside, "Bogus "),
            "expected a joint's OFFSET, CHANNELS, JOINT, End Site or \"}\", found \"Bogus\"", false},
        {"a hierarchy that ends inside a joint", plain.substr(0, inside),
            "the hierarchy ends before its joints are closed", false},
        {"a megabyte-long token in the hierarchy", std::string(plain).insert(inside, longToken + " "),
            "found \"" + longToken.substr(0, 32) + "... (1048576 bytes)\"", false},
        {"a root of one channel and 1,000 joints without channels at 10,000 frames",
            bvh(withStillJoints({"Xrotation"}, 1000), 10000),
            "the file claims 10000 frames of 1001 joints, 10010000 joint frames, more than the", false},
        {"1,000 joints without any channel at 5,000 frames, each frame a line end",
            bvh(withStillJoints({}, 1000), 5000), "the file claims 5000 frames of 1001 joints", false},
        {"2,000 joints side by side, one frame", bvh(withStillJoints({"Xrotation"}, 2000), 1),
            "the hierarchy holds more than 1024 joints", false},
        {"a joint with a second CHANNELS line (Assimp's reader leaks the joints it made)",
            std::string(plain).insert(plain.find("JOINT", plain.find("JOINT RightUpLegLow") + 5),
                "CHANNELS 3 Zrotation Xrotation Yrotation\n"),
            "a joint holds a second CHANNELS line", false},
        {"a megabyte-long value in the motion", std::string(plain).insert(plain.rfind(' ') + 1, longToken),
            "\"" + longToken.substr(0, 32) + "... (", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = writeFile("refused.bvh", c.text);
        std::unique_ptr<aiScene> got(fbxsdk::readBvhScene(path, nullptr));
        // The reader on its own must turn these files down as well, not just the importer's check.
        EXPECT_EQ(got, nullptr);

        fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
        fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "");
        fbxsdk::FbxImporter* importer = fbxsdk::FbxImporter::Create(manager, "");
        const bool initialized = importer->Initialize(path.c_str(), -1, nullptr);
        EXPECT_EQ(initialized, c.refusedByImport) << importer->GetStatus().GetErrorString();
        if (initialized) {
            EXPECT_FALSE(importer->Import(scene));
        }
        // Read after whichever of the two calls failed, as both leave their reason in the
        // importer's status.
        const std::string reason = importer->GetStatus().GetErrorString();
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // The reason may hold the path and about a sentence more; quoting the megabyte token in
        // full would break this bound.
        EXPECT_LT(reason.size(), path.size() + 200) << reason;
        importer->Destroy();
        scene->Destroy();
        manager->Destroy();
    }
}

TEST(BvhRead, MemoryThatRunsOutFailsTheImportWithAReasonAndTheNextImportReads)
{
    const std::string path = writeFile("memory.bvh", bvh(solverLike(), 50));
    fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "");
    fbxsdk::FbxImporter* importer = fbxsdk::FbxImporter::Create(manager, "");
    // Called once for both imports below: the second one has to work on the same importer without
    // a new Initialize().
    ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr)) << importer->GetStatus().GetErrorString();

    fbxsdk::testing::failKeyAllocations(true);
    const bool read = importer->Import(scene);
    // Switched off before anything is checked, so the failure stays confined to the one import.
    fbxsdk::testing::failKeyAllocations(false);
    EXPECT_FALSE(read);
    // A failed import must not leave a half-filled scene behind, as the same scene is filled again
    // below.
    EXPECT_TRUE(scene->IsEmpty());
    EXPECT_EQ(importer->GetStatus().GetCode(), fbxsdk::FbxStatus::eInsufficientMemory);
    EXPECT_EQ(std::string(importer->GetStatus().GetErrorString()), path + ": there is not enough memory to read it");

    // Same importer, scene and file as before, so any state left by the failure would show up
    // here.
    EXPECT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
    EXPECT_FALSE(scene->IsEmpty());
    importer->Destroy();
    scene->Destroy();
    manager->Destroy();
}

}  // namespace
