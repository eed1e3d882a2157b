#pragma once
// Conversion of the solver's 59-joint BVH into the biped layout: biped joint names, the hand
// joints' X and Y rotation channels exchanged (values rewritten to match), finger tips as End
// Sites. Prop joints are no part of the biped and are left out. No Qt.

#include <istream>
#include <ostream>
#include <string>

namespace bipedbvh {

// Rows of the renaming table, in the order they are applied (first occurrence each).
struct NamePair {
    const char* solver;
    const char* biped;
};
const NamePair* namePairs(int* count);

// The text pass: checks that `in` holds the solver's layout (59 joints, 6 root channels and 3
// on every other joint, the two 118-line hand blocks, 180 values per frame line), then
// renames the joints and rewrites the hand OFFSET and CHANNELS lines and the frame values.
// Prop joints are no part of that layout: their blocks and channels are left out. Frame
// lines are streamed. False with a reason on a layout that does not fit; what was written to
// `out` then is not a file to keep.
bool textPass(std::istream& in, std::ostream& out, std::string* reason);

enum class Outcome {
    Converted,
    NamesOnly,  // the text pass's file: the finger tips stayed joints
    Failed,
};

// Both passes from `source` into `output` (created or truncated; the caller's own file).
Outcome convertFile(const std::string& source, const std::string& output, std::string* reason);

}  // namespace bipedbvh
