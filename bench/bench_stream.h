#pragma once
// The motion stream the codec benchmarks decode: type-9 frames with about 1 % of the
// bytes random noise between them.
#include "tools/hubsim/wire/streamgen.h"

namespace vsbench {

inline hubsim::wire::Stream motionStream(size_t frames, uint64_t seed)
{
    hubsim::wire::StreamOptions opt;
    opt.seed = seed;
    opt.family = 1;
    opt.frames = frames;
    opt.motionOnly = true;
    opt.randomJunkOnly = true;
    // Junk items average 20.5 bytes and follow a frame with odds p / (1 - p): 1 % of
    // the bytes is noise when p / (1 - p) x 20.5 = 37 x 0.01 / 0.99.
    const double perFrame = 37.0 * 0.01 / 0.99 / 20.5;
    opt.junkChance = perFrame / (1.0 + perFrame);
    opt.sensors = 21;
    return hubsim::wire::generateStream(opt);
}

} // namespace vsbench
