// The request reader on any bytes under any split: no crash, nothing kept past a frame's
// bounded size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/output/advbvhencoders.h"
#include "fuzz/quietprotobuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the chunk size of the split.
    const size_t chunk = 1 + data[0] % 16;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const size_t n = size - 1;
    advbvh::RequestReader reader;
    std::vector<advbvh::Request> out;
    for (size_t at = 0; at < n; at += chunk) {
        const int len = static_cast<int>(n - at < chunk ? n - at : chunk);
        if (reader.feed(bytes + at, len, out) == advbvh::RequestReader::Broken)
            break;
        if (reader.pending() > advbvh::kMaxRequestSize + 8 + 16)
            __builtin_trap();
    }
    advbvh::Request one;
    advbvh::RequestReader::parseDatagram(QByteArray(bytes, static_cast<int>(n)), one);
    return 0;
}
