#pragma once
// Test hooks of the conversion layer. Not for product code.
#include <cstddef>
#include <string>

namespace fbxsdk::testing {

// Every later FbxImporter::Initialize of a path containing `part` fails ("" clears it).
void refuseImportOf(const std::string& part);
// The writer index of the last FbxExporter::Initialize (-1 before any).
int lastWriterIndex();
void resetLastWriterIndex();
// Every later write of the FBX writers reaches the file in pieces of at most `bytes` (0: as
// the writer hands it over).
void splitWrites(size_t bytes);
// While set, every array of keys the BVH reader makes fails to allocate (std::bad_alloc).
void failKeyAllocations(bool fail);
// Every later export's preparation of a scene makes `tracks` arrays of keys, then fails to
// allocate the next (std::bad_alloc); -1: no limit.
void failPreparationAfter(int tracks);

}  // namespace fbxsdk::testing
