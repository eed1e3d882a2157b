#pragma once
// A BVH file read into an Assimp scene as Assimp's own BVH reader reads it, with the motion
// lines read here. Assimp reads the hierarchy, and makes its skeleton mesh, from the file's
// hierarchy and first frame; the motion, the bulk of a long take, is read here a piece at
// a time, each frame's keys made with the arithmetic Assimp's reader uses (the same number
// parsing, rotation matrices and quaternion), without the file's text or its values held
// whole and without Assimp's tokenizer, which compares every character it reads.
#include <cstdint>
#include <string>
#include <string_view>

struct aiScene;

namespace Assimp {
class ProgressHandler;
}

namespace fbxsdk {

// The most joints one inside another that a hierarchy may hold. Assimp's reader, its writers
// and the scene's destruction walk the joints by recursion: 256 levels pass on a thread stack
// of 512 KiB (with sanitizers too); a few thousand overflow the usual 8 MiB. A body's skeleton
// is a few dozen deep.
constexpr int kBvhMaxNesting = 256;

// Whether Assimp's reader may be given the file: its hierarchy as that reader takes it (the
// reader leaks the joints it made when it fails inside one), at most kBvhMaxNesting joints
// deep, then a frame count from 0 to 2^32 - 1 and a frame time, and no more frames than the
// rest of the file can hold (each value takes a character and the white space before it, a
// frame without values a line end). Reads the hierarchy only; false with the reason in `why`.
bool checkBvhFile(const std::string& path, std::string* why);

// A token as a reason quotes it: whole when short, else its start and its length.
std::string bvhExcerpt(std::string_view token, uint64_t length);

// `reason` with every long stretch between quotes cut to an excerpt, and at most 1 KiB.
std::string shortQuotes(const std::string& reason);

// The scene, or nullptr when the file is not in the plain form read here (a token Assimp's
// reader would split or refuse, a hierarchy it would name otherwise, a motion cut short):
// the caller then gives the whole file to Assimp, which reads it or says what is wrong.
// The progress handler, when given, hears the share of the frames read.
aiScene* readBvhScene(const std::string& path, Assimp::ProgressHandler* progress);

}  // namespace fbxsdk
