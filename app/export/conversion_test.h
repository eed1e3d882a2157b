#pragma once
// Test hooks of the converting exporters (biped BVH, FBX): functions called at fixed points of
// a conversion, on the thread that converts.
#include <functional>
#include <string>

namespace bvhconversion {
namespace testing {

// An empty function removes the hook.
void setBeforeConvert(std::function<void(const std::string& source)> hook);

}  // namespace testing
}  // namespace bvhconversion

namespace bipedbvh {
namespace testing {

// Called with the path of the biped file's finished second pass just before it replaces the
// first pass's file, on the thread that converts. An empty function removes the hook.
void setBeforeFinalRename(std::function<void(const std::string& staged)> hook);

}  // namespace testing
}  // namespace bipedbvh
