#pragma once
// A BVH file read into an Assimp scene as Assimp's own BVH reader reads it, with the motion
// lines read here. Assimp reads the hierarchy, and makes its skeleton mesh, from the file's
// hierarchy and first frame; the motion, the bulk of a long take, is read here a piece at
// a time, each frame's keys made with the arithmetic Assimp's reader uses (the same number
// parsing, rotation matrices and quaternion), without the file's text or its values held
// whole and without Assimp's tokenizer, which compares every character it reads.
#include <string>

struct aiScene;

namespace Assimp {
class ProgressHandler;
}

namespace fbxsdk {

// The scene, or nullptr when the file is not in the plain form read here (a token Assimp's
// reader would split or refuse, a hierarchy it would name otherwise, a motion cut short):
// the caller then gives the whole file to Assimp, which reads it or says what is wrong.
// The progress handler, when given, hears the share of the frames read.
aiScene* readBvhScene(const std::string& path, Assimp::ProgressHandler* progress);

}  // namespace fbxsdk
