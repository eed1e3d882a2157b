// An actor's BVH file from the solver's skeleton: read back by our parser and by Assimp.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/export/bvhskeletonwriter.h"
#include "tests/zucore/solver/actors/actors_fixture.h"

using namespace actorstest;

namespace bvhskeletonwriter_test {

TEST_F(ActorsTest, WritesTheActorsSkeletonAtItsFrequency) {
    PlainActor* a = add();
    ASSERT_NE(a, nullptr);
    ActorSolver::instance().setDataAcquisitionFrequency(120, a);
    const std::string path = std::string(VS_BINARY_DIR) + "/bvhskeletonwriter_test.bvh";
    BvhSkeletonWriter w(a);
    w.setTposeMode(3);
    w.setFrameCount(5);
    ASSERT_TRUE(w.open(path));
    EXPECT_EQ(w.skeleton().jointCount(), 59u);
    EXPECT_EQ(w.skeleton().channelCount(), 180u);
    std::vector<float> frame(180, 0.0f);
    for (int i = 0; i < 3; ++i) {
        frame[1] = 90.0f + i;
        frame[4] = 10.0f * i;
        w.writeFrame(frame.data(), 180);
    }
    w.close();

    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    EXPECT_NE(text.find("Frame Time: 0.008\n"), std::string::npos);
    EXPECT_NE(text.find("Frames: 5\n"), std::string::npos);
    bvhtext::BvhStreamParser back;
    back.feed(text.data(), text.find("MOTION"));
    EXPECT_EQ(back.jointCount(), 59u);
    EXPECT_EQ(back.rootJoint()->name, "Hips");

    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);
    EXPECT_EQ(scene->mAnimations[0]->mNumChannels, 59u);
    const aiNodeAnim* hips = scene->mAnimations[0]->mChannels[0];
    ASSERT_EQ(hips->mNumPositionKeys, 5u);
    EXPECT_NEAR(hips->mPositionKeys[2].mValue.y, 91.0f, 1e-4);
    std::remove(path.c_str());
}

}  // namespace bvhskeletonwriter_test
