// The joint sensor map loader over arbitrary file contents: never crashes; a failed load
// leaves the map as it was; every loaded entry is in range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/scratchdir.h"
#include "zucore/solver/joinsensormap.h"

namespace {
const std::string& fuzzMapPath() {
    static const std::string path = fuzzscratch::file("map.xml");
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzzMapPath();
    if (fuzzscratch::folder().empty())
        return 0;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    zucore::solver::JoinSensorMap map(zucore::solver::JoinSensorMap::JointMap{{3, 7}});
    const auto before = map.jointMap();
    if (!map.load(path)) {
        if (map.jointMap() != before) std::abort();
        return 0;
    }
    for (const auto& [joint, id] : map.jointMap()) {
        (void)id;
        if (joint < 0 || joint > 166) std::abort();
    }
    map.updateSensorMap();
    map.save(path);
    zucore::solver::JoinSensorMap back;
    if (!back.load(path) || back.jointMap() != map.jointMap()) std::abort();
    std::remove(path.c_str());
    return 0;
}
