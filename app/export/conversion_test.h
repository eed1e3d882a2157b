#pragma once
// Test hook of the converting exporters (biped BVH, FBX): a function called with the path of
// each solver file just before it is converted, on the thread that converts.
#include <functional>
#include <string>

namespace bvhconversion {
namespace testing {

// An empty function removes the hook.
void setBeforeConvert(std::function<void(const std::string& source)> hook);

}  // namespace testing
}  // namespace bvhconversion
