/*
 * Thin layer over the shared bone table that turns a null name into an empty string.
 */
#include "zucore/solver/bonename.h"

#include "common/bonenames/bonenames.h"

namespace zucore::solver {

static_assert(kBoneCount == bonenames::kBoneCount, "one bone table");

std::string boneNameFromIndex(int index) {
    const char* n = bonenames::boneName(index);
    return n ? std::string(n) : std::string();
}

int boneIndexFromName(const std::string& name) {
    // c_str() would end at an embedded NUL, so a longer string could match a bone name.
    if (name.find('\0') != std::string::npos) return -1;
    return bonenames::boneIndex(name.c_str());
}

}  // namespace zucore::solver
