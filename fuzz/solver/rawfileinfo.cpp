// RawFileInfo over arbitrary information blocks handed over as the solver library hands
// them: a 36-byte header with a pointer to the character records at offset 36.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zucore/solver/rawfileinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using zucore::solver::RawFileInfo;
    uint8_t header[44] = {};
    std::memcpy(header, data, size < 36 ? size : 36);
    // the records the library would own: as many as the input holds, the rest zero, never
    // more than the largest valid count
    std::vector<uint8_t> records(RawFileInfo::kMaxCharacters * 1432, 0);
    if (size > 36) std::memcpy(records.data(), data + 36, std::min(size - 36, records.size()));
    const uint8_t* p = records.data();
    std::memcpy(header + 36, &p, sizeof p);

    const RawFileInfo info = RawFileInfo::fromLibraryRecord(header);
    if (info.isEmpty()) return 0;
    const int count = info.characterCount();
    if (count < 0 || count > RawFileInfo::kMaxCharacters) std::abort();
    if (info.byteSize() != 36 + static_cast<size_t>(count) * 1432) std::abort();
    (void)info.engineVersion();
    for (int c = -1; c <= count; ++c) {
        const auto ch = info.characterInfo(c);
        if ((c >= 0 && c < count) != ch.isValid()) std::abort();
        if (!ch.isValid()) continue;
        if (ch.name().size() > 32) std::abort();
        for (int b : ch.boundBones())
            if (b < 0 || b > 166) std::abort();
        for (int b = 0; b < 167; ++b) {
            const int r = ch.accelerometerRange(b);
            if (r != 0 && r != 8 && r != 16 && r != 24) std::abort();
        }
        (void)ch.frontDirection();
        (void)ch.bodyDimensions();
    }
    return 0;
}
