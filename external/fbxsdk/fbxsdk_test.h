#pragma once
// Test hooks of the conversion layer. Not for product code.
#include <string>

namespace fbxsdk::testing {

// Every later FbxImporter::Initialize of a path containing `part` fails ("" clears it).
void refuseImportOf(const std::string& part);
// The writer index of the last FbxExporter::Initialize (-1 before any).
int lastWriterIndex();
void resetLastWriterIndex();

}  // namespace fbxsdk::testing
