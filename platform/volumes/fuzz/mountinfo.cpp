// The mount table parser of the Linux volume source.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/volumes/volumesource.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const platform::MountEntry& e : platform::parseMountInfo(text))
        if (e.mountPoint.size() > text.size())
            __builtin_trap();
    return 0;
}
