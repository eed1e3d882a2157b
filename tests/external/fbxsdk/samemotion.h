#pragma once
// Two Assimp scenes compared by their motion: the same takes, each with the same length, the
// same channels in the same order and the same keys bit for bit.
#include <assimp/anim.h>
#include <assimp/scene.h>
#include <cstring>
#include <string>

namespace fbxtest {

template <typename Key> bool sameKeys(const Key* a, unsigned na, const Key* b, unsigned nb)
{
    if (na != nb)
        return false;
    for (unsigned k = 0; k < na; ++k)
        if (std::memcmp(&a[k].mTime, &b[k].mTime, sizeof a[k].mTime) != 0 ||
            std::memcmp(&a[k].mValue, &b[k].mValue, sizeof a[k].mValue) != 0)
            return false;
    return true;
}

// Empty when the two scenes move alike; else what differs first. `names`: the takes'
// names must match too.
inline std::string sameMotion(const aiScene* a, const aiScene* b, bool names)
{
    if (a->mNumAnimations != b->mNumAnimations)
        return "animation count";
    for (unsigned i = 0; i < a->mNumAnimations; ++i) {
        const aiAnimation* x = a->mAnimations[i];
        const aiAnimation* y = b->mAnimations[i];
        if (x->mDuration != y->mDuration || x->mTicksPerSecond != y->mTicksPerSecond ||
            x->mNumChannels != y->mNumChannels || (names && std::strcmp(x->mName.C_Str(), y->mName.C_Str()) != 0))
            return "animation " + std::to_string(i);
        for (unsigned c = 0; c < x->mNumChannels; ++c) {
            const aiNodeAnim* p = x->mChannels[c];
            const aiNodeAnim* q = y->mChannels[c];
            const std::string track = std::string("track ") + p->mNodeName.C_Str();
            if (std::strcmp(p->mNodeName.C_Str(), q->mNodeName.C_Str()) != 0)
                return track + " named " + q->mNodeName.C_Str();
            if (!sameKeys(p->mPositionKeys, p->mNumPositionKeys, q->mPositionKeys, q->mNumPositionKeys))
                return track + ": position keys";
            if (!sameKeys(p->mRotationKeys, p->mNumRotationKeys, q->mRotationKeys, q->mNumRotationKeys))
                return track + ": rotation keys";
            if (!sameKeys(p->mScalingKeys, p->mNumScalingKeys, q->mScalingKeys, q->mNumScalingKeys))
                return track + ": scaling keys";
        }
    }
    return "";
}

}  // namespace fbxtest
