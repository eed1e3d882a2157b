#pragma once
// The fixed table of the 167 skeleton bone names, indexed by bone number, and the two
// 59-joint orders of the solver's output (BVH skeleton order, calculation order).
// Every per-bone array, file and frame of the suite indexes bones through this table.

// No-op translation marker: lupdate reads it through -tr-function-alias
// QT_TRANSLATE_NOOP=VS_BONE_TR_NOOP, so the names land in the "QObject" context.
#define VS_BONE_TR_NOOP(context, text) text

namespace bonenames {

constexpr int kBoneCount = 167;
constexpr int kJointCount = 59;  // joints of the output skeleton

// Name of bone `index` (0-166); nullptr outside that range.
const char* boneName(int index);
// Bone number whose name equals `name` exactly (case-sensitive), or -1.
int boneIndex(const char* name);

// Bone numbers of the 59 BVH joints in BVH (depth-first) order.
const int* bvhJointOrder();
// Bone numbers of the 59 calculation joints in calculation order: bones 0-20, then the
// right-hand finger block and the left-hand finger block (19 joints each).
const int* calcJointOrder();
// Bone numbers of one 19-joint finger block (side 0 right, 1 left), in block order.
const int* fingerBlock(int side);

}  // namespace bonenames
