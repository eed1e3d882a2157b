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

// The most joints a hierarchy may hold. Assimp's FBX writers look the joints up by name, for a
// time that grows with the square of their count (4,096 joints take two seconds, 40,000 nearly
// three minutes); a body's skeleton, props and all, has under two hundred.
constexpr int kBvhMaxJoints = 1024;

// The most joint frames (joints x frames) a file may ask for, per byte of the file. Assimp's
// reader, and ours with it, makes a rotation key for every joint at every frame, whether the
// joint has channels or not: a few lines of joints without channels would otherwise ask for
// gigabytes. A take the solver writes asks for at most half a joint frame a byte (each joint
// has three or six values a frame, each at least two bytes), usually a tenth; the rest leaves
// room for joints without channels. Reading and converting a file of the most costs about a
// hundred times its size in memory.
constexpr uint64_t kBvhJointFramesPerByte = 2;

// Whether Assimp's reader may be given the file: its hierarchy as that reader takes it (the
// reader leaks the joints it made when it fails inside one), one CHANNELS line a joint (it
// leaks when a second one leaves the motion short), at most kBvhMaxNesting joints
// deep and at most kBvhMaxJoints joints, then a frame count from 0 to 2^32 - 1 and a frame
// time, no more frames than the rest of the file can hold (each value takes a character and
// the white space before it, a frame without values a line end) and no more joint frames than
// kBvhJointFramesPerByte for each byte of the file. Reads the hierarchy only; false with the
// reason in `why`.
bool checkBvhFile(const std::string& path, std::string* why);

// A token as a reason quotes it: whole when short, else its start and its length.
std::string bvhExcerpt(std::string_view token, uint64_t length);

// `reason` with every long stretch between quotes cut to an excerpt, and at most 1 KiB.
std::string shortQuotes(const std::string& reason);

// The scene, or nullptr when the file is not in the plain form read here (a token Assimp's
// reader would split or refuse, a hierarchy it would name otherwise, a motion cut short):
// the caller then gives the whole file to Assimp, which reads it or says what is wrong.
// The progress handler, when given, hears the share of the frames read. When the file asks
// for more joint frames than checkBvhFile allows, nullptr with the reason in `why` (when
// given): such a file is not for Assimp either. Memory that runs out throws std::bad_alloc
// with nothing left behind; FbxImporter::Import, the layer's boundary, tells it as a reason.
aiScene* readBvhScene(const std::string& path, Assimp::ProgressHandler* progress, std::string* why = nullptr);

}  // namespace fbxsdk
