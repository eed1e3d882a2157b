// Writes seed inputs for the wire_scanner fuzz target from the stream generator:
// an 8-byte split seed followed by a short noisy stream of one device family.
// Usage: wireseed <directory>
#include <cstring>
#include <cstdio>
#include <string>

#include "common/usage/usage.h"
#include "platform/process/filesizelimit.h"
#include "tools/hubsim/wire/streamgen.h"

namespace {

// True only when the header, the stream and the close all succeeded. A failed write leaves the
// partial file on disk.
bool writeSeed(const std::string& path, uint64_t splitSeed, const hubsim::wire::Bytes& stream)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    uint8_t head[8];
    // Least significant byte first, whatever the host's byte order: a split of 0x2B is stored as
    // 2B followed by seven zero bytes.
    for (int i = 0; i < 8; ++i)
        head[i] = static_cast<uint8_t>(splitSeed >> (8 * i));
    const bool ok = std::fwrite(head, 1, sizeof head, f) == sizeof head
                    && std::fwrite(stream.data(), 1, stream.size(), f) == stream.size();
    // The close comes first in the expression so that it also runs after a short write. Buffered
    // bytes may reach the disk only here, so its result counts too.
    return std::fclose(f) == 0 && ok;
}

} // namespace

namespace {

const char* const kUsage = "usage: wireseed <directory>\n"
                           "Writes seed inputs for the wire_scanner fuzz target: an 8-byte split seed followed by a\n"
                           "short noisy stream of one device family, one file per family.\n";

}  // namespace

int main(int argc, char** argv)
{
    platform::ignoreFileSizeSignal();
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    if (argc != 2) {
        std::fprintf(stderr, "usage: wireseed <directory>\n");
        return 2;
    }
    const std::string dir = argv[1];
    struct Seed {
        const char* name;
        int family;
        size_t frames;
        bool motionOnly;
        uint64_t split;
    };
    const Seed seeds[] = {
        {"legacy-drain", 0, 40, false, 0x10},
        {"legacy-keep", 0, 40, false, 0x2B},
        {"kova-drain", 1, 40, false, 0x3E},
        {"kova-keep", 1, 40, false, 0x47},
        {"pivra-drain", 2, 30, false, 0x52},
        {"kova-motion", 1, 60, true, 0x1F},
    };
    for (const auto& s : seeds) {
        hubsim::wire::StreamOptions opt;
        // The two legacy rows differ only in name and split, so the split has to feed the
        // generator seed: 0x10 gives 16 * 977 + 0 = 15632, 0x2B gives 43 * 977 + 0 = 42011.
        opt.seed = s.split * 977 + static_cast<uint64_t>(s.family);
        opt.family = s.family;
        opt.frames = s.frames;
        opt.motionOnly = s.motionOnly;
        opt.junkChance = 0.4;
        const auto stream = hubsim::wire::generateStream(opt);
        // The directory must exist already, since fopen creates none. The first failure ends the
        // run with status 1 and keeps the files written before it.
        if (!writeSeed(dir + "/" + s.name, s.split, stream.bytes)) {
            std::fprintf(stderr, "wireseed: cannot write %s/%s\n", dir.c_str(), s.name);
            return 1;
        }
    }
    return 0;
}
