#pragma once
// Export files are written under a unique hidden name in their target's folder and put in
// place, complete, by a rename that never replaces a file already there.
#include <cstdio>
#include <string>

namespace exportfile {

// A new empty file beside `target` (same folder, unique hidden name, the user's permissions),
// open for writing in binary mode. Null, with `reason`, when the folder refuses it.
std::FILE* createBeside(const std::string& target, std::string* tempPath, std::string* reason);

// Renames the complete file `temp` to `target` unless a file is there; otherwise removes
// `temp` and returns false with `reason`.
bool putInPlace(const std::string& temp, const std::string& target, std::string* reason);

// Moves the solver's file `source` beside `target` ("<folder>/X.fbx" or "<folder>/X_biped.bvh")
// as "<folder>/X_source.bvh", or "X_source_2.bvh" and on while taken. The kept path, or empty
// with `reason` when it could not be moved.
std::string keepSource(const std::string& source, const std::string& target, std::string* reason);

// The text of errno `err` after `what`.
std::string errnoText(const std::string& what, int err);

}  // namespace exportfile
