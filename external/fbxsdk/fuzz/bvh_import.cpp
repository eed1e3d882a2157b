// Arbitrary bytes as the BVH file the FBX conversion reads: the hierarchy check, then, for what
// it lets through, the motion reader and the importer (with Assimp's reader for any other form).
// Each ends with a scene or a reason, and a scene holds no more keys than the file's bytes allow.
#include <assimp/anim.h>
#include <assimp/scene.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "external/fbxsdk/bvhread.h"
#include "external/fbxsdk/fbxsdk.h"
#include "fuzz/scratchdir.h"

namespace {

bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool whole = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && whole;
}

uint64_t keysOf(const aiScene* scene)
{
    uint64_t keys = 0;
    for (unsigned a = 0; a < scene->mNumAnimations; ++a)
        for (unsigned c = 0; c < scene->mAnimations[a]->mNumChannels; ++c) {
            const aiNodeAnim* track = scene->mAnimations[a]->mChannels[c];
            keys += uint64_t(track->mNumPositionKeys) + track->mNumRotationKeys + track->mNumScalingKeys;
        }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (fuzzscratch::folder().empty())
        return 0;
    static const std::string path = fuzzscratch::file("input.bvh");
    if (!writeInput(path, data, size))
        return 0;
    std::string why;
    if (!fbxsdk::checkBvhFile(path, &why)) {
        if (why.empty())
            std::abort();
        return 0;
    }
    // a rotation and a position key each joint frame; a position and a scaling key for each joint
    const uint64_t most = 2 * fbxsdk::kBvhJointFramesPerByte * size + 2 * uint64_t(fbxsdk::kBvhMaxJoints);
    why.clear();
    std::unique_ptr<aiScene> scene(fbxsdk::readBvhScene(path, nullptr, &why));
    if (scene && keysOf(scene.get()) > most)
        std::abort();
    scene.reset();

    fbxsdk::FbxManager* manager = fbxsdk::FbxManager::Create();
    fbxsdk::FbxScene* imported = fbxsdk::FbxScene::Create(manager, "");
    fbxsdk::FbxImporter* importer = fbxsdk::FbxImporter::Create(manager, "");
    if (importer->Initialize(path.c_str(), -1, nullptr)) {
        const bool read = importer->Import(imported);
        if (read == imported->IsEmpty() || (!read && !*importer->GetStatus().GetErrorString()))
            std::abort();
    }
    importer->Destroy();
    imported->Destroy();
    manager->Destroy();
    return 0;
}
