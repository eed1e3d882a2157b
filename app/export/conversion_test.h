#pragma once
// Test hooks of the converting exporters (biped BVH, FBX): functions called at fixed points of
// a conversion, on the thread that converts.
#include <functional>
#include <mutex>
#include <string>
#include <utility>

namespace conversionhook {

// One such point: set from the test's thread, called on the thread that converts.
class Hook
{
public:
    void set(std::function<void(const std::string&)> hook)
    {
        std::lock_guard<std::mutex> lk(mutex_);
        hook_ = std::move(hook);
    }
    void operator()(const std::string& path)
    {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lk(mutex_);
            hook = hook_;
        }
        if (hook)
            hook(path);
    }

private:
    std::mutex mutex_;
    std::function<void(const std::string&)> hook_;
};

}  // namespace conversionhook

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
