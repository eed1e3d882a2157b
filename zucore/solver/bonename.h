#pragma once
// Look-ups in the one table of the 167 skeleton bone names (common/bonenames).
#include <string>

namespace zucore::solver {

constexpr int kBoneCount = 167;

// Name of bone `index` (0-166); empty outside that range.
std::string boneNameFromIndex(int index);
// Bone number whose name equals `name` exactly (case-sensitive), or -1.
int boneIndexFromName(const std::string& name);

}  // namespace zucore::solver
