// The exporter of the conversion layer when memory runs out while it prepares a scene: the
// export fails with a reason, leaves no file of its own (and an earlier file at the target
// whole), and the next export of the same scene writes what an export that never failed
// writes, as Assimp's reader reads it back.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/anim.h>
#include <assimp/scene.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

#include "external/fbxsdk/fbxsdk.h"
#include "external/fbxsdk/fbxsdk_test.h"
#include "tests/external/fbxsdk/samemotion.h"
#include "tests/external/fbxsdk/scratch.h"

namespace {

// A hip that moves and turns, a spine and a neck that turn, at 120 frames a second.
std::string bvhText(unsigned frames)
{
    std::ostringstream out;
    out << "HIERARCHY\nROOT Hips\n{\n\tOFFSET 0 90 0\n"
        << "\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
        << "\tJOINT Spine\n\t{\n\t\tOFFSET 0 10 0\n\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n"
        << "\t\tJOINT Neck\n\t\t{\n\t\t\tOFFSET 0 40 2\n\t\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n"
        << "\t\t\tEnd Site\n\t\t\t{\n\t\t\t\tOFFSET 0 12 0\n\t\t\t}\n\t\t}\n\t}\n}\n"
        << "MOTION\nFrames: " << frames << "\nFrame Time: 0.00833333\n";
    for (unsigned f = 0; f < frames; ++f) {
        const double t = f;
        out << 0.5 * t << ' ' << 90 + 0.25 * t << ' ' << -0.75 * t << ' ' << 3 * t << ' ' << -2 * t << ' ' << t;
        out << ' ' << 1.5 * t << ' ' << 0.5 * t << ' ' << -t << ' ' << -t << ' ' << 2 * t << ' ' << 0.25 * t << '\n';
    }
    return out.str();
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The scene of `bvh` as the conversion layer reads it, in `manager`.
fbxsdk::FbxScene* imported(fbxsdk::FbxManager* manager, const std::string& bvh)
{
    fbxsdk::FbxScene* scene = fbxsdk::FbxScene::Create(manager, "");
    fbxsdk::FbxImporter* importer = fbxsdk::FbxImporter::Create(manager, "");
    EXPECT_TRUE(importer->Initialize(bvh.c_str(), -1, nullptr)) << importer->GetStatus().GetErrorString();
    EXPECT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();
    importer->Destroy();
    return scene;
}

TEST(FbxExport, MemoryThatRunsOutFailsTheExportWithAReasonAndTheNextExportWritesTheSameMotion)
{
    fbxtest::Scratch scratch("vs-fbxexport");
    const std::string bvh = scratch.path("motion.bvh");
    ASSERT_FALSE(bvh.empty()) << "no folder of its own under " << ::testing::TempDir();
    const unsigned frames = 30;
    std::ofstream(bvh, std::ios::binary) << bvhText(frames);
    // The preparation makes three arrays of keys a channel, and for the Collada writer as many
    // again to key every track: 4 runs out amid the second channel, 3 x channels + 4 amid the
    // keying.
    Assimp::Importer bvhReader;
    const aiScene* read = bvhReader.ReadFile(bvh, 0);
    ASSERT_TRUE(read && read->mNumAnimations == 1) << bvhReader.GetErrorString();
    const int channels = static_cast<int>(read->mAnimations[0]->mNumChannels);
    const struct {
        const char* name;
        int writer;
        int tracksBeforeFailing;
        bool earlierFile;  // the target holds a file before the failed export
    } kCases[] = {
        {"binary.fbx", 0, 4, false},
        {"ascii.fbx", 1, 4, false},
        {"first.dae", 6, 4, false},
        {"keyed.dae", 6, 3 * channels + 4, false},
        {"earlier.fbx", 1, 4, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.path(c.name);
        const std::string reference = scratch.path(std::string("reference-") + c.name);
        const std::string earlier = "an earlier file, not to be cut\n";
        if (c.earlierFile)
            std::ofstream(path, std::ios::binary) << earlier;
        fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();

        fbxsdk::FbxScene* untroubled = imported(manager, bvh);
        fbxsdk::FbxExporter* exporter = fbxsdk::FbxExporter::Create(manager, "");
        ASSERT_TRUE(exporter->Initialize(reference.c_str(), c.writer, nullptr));
        ASSERT_TRUE(exporter->Export(untroubled)) << exporter->GetStatus().GetErrorString();

        fbxsdk::FbxScene* scene = imported(manager, bvh);
        ASSERT_TRUE(exporter->Initialize(path.c_str(), c.writer, nullptr));
        fbxsdk::testing::failPreparationAfter(c.tracksBeforeFailing);
        const bool wrote = exporter->Export(scene);
        fbxsdk::testing::failPreparationAfter(-1);
        EXPECT_FALSE(wrote);
        EXPECT_EQ(exporter->GetStatus().GetCode(), fbxsdk::FbxStatus::eInsufficientMemory);
        EXPECT_EQ(
            std::string(exporter->GetStatus().GetErrorString()), path + ": there is not enough memory to write it");
        if (c.earlierFile)
            EXPECT_EQ(contents(path), earlier);
        else
            EXPECT_NE(::access(path.c_str(), F_OK), 0) << "a file was left behind";

        EXPECT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorString();
        Assimp::Importer wantReader;
        const aiScene* want = wantReader.ReadFile(reference, 0);
        ASSERT_NE(want, nullptr) << wantReader.GetErrorString();
        ASSERT_GT(want->mNumAnimations, 0u);
        // The untroubled file holds the motion: every joint of the BVH turns on every frame.
        for (unsigned j = 0; j < read->mAnimations[0]->mNumChannels; ++j) {
            const aiNodeAnim* joint = read->mAnimations[0]->mChannels[j];
            const aiNodeAnim* found = nullptr;
            for (unsigned w = 0; w < want->mAnimations[0]->mNumChannels; ++w)
                if (want->mAnimations[0]->mChannels[w]->mNodeName == joint->mNodeName)
                    found = want->mAnimations[0]->mChannels[w];
            ASSERT_NE(found, nullptr) << joint->mNodeName.C_Str();
            EXPECT_EQ(found->mNumRotationKeys, frames) << joint->mNodeName.C_Str();
        }
        Assimp::Importer gotReader;
        const aiScene* got = gotReader.ReadFile(path, 0);
        ASSERT_NE(got, nullptr) << gotReader.GetErrorString();
        EXPECT_EQ(fbxtest::sameMotion(got, want, false), "");

        exporter->Destroy();
        scene->Destroy();
        untroubled->Destroy();
        manager->Destroy();
    }
}

}  // namespace
