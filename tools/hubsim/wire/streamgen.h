#pragma once
// Seeded generator of noisy device byte streams for scanner tests, fuzz seeds and
// benchmarks. The same options always give the same stream.
//
// Between valid frames it puts junk: random bytes (with false start bytes), frames with a
// bad CRC, frames with a wrong end byte, truncated frames, start bytes with a large
// length, type-4 lengths below 8 and types no receiver accepts. The stream is checked
// after writing: no valid frame starts anywhere but at the injected frames (a stream
// where junk happens to form one is written again with the next attempt), so a correct
// scanner finds exactly `frames`, in order, however the bytes are split.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/hubsim/wire/framewriter.h"

namespace hubsim::wire {

struct StreamOptions {
    uint64_t seed = 1;
    int family = 1;          // 0 legacy, 1 Kova, 2 pivra: hub address and answer kinds
    size_t frames = 10000;   // valid frames to inject
    double junkChance = 0.3; // before each frame, junk items follow one another while a
                             // draw under this chance succeeds (p / (1 - p) items per frame)
    bool motionOnly = false; // only type-9 motion frames
    bool randomJunkOnly = false; // junk is plain random bytes only
    int sensors = 21;        // motion frames come from sensor ids 1..sensors
};

struct InjectedFrame {
    uint64_t offset = 0;  // where the frame starts in the stream
    uint32_t id = 0;      // the id a receiver gives it
    Bytes bytes;
};

struct Stream {
    Bytes bytes;
    std::vector<InjectedFrame> frames;
    size_t junkItems = 0;
    size_t junkBytes = 0;
    int attempts = 1;     // writes needed until no junk formed a valid frame
};

Stream generateStream(const StreamOptions& options);

// Offsets of every position where a receiver would accept a frame, scanning as a
// receiver does (a valid frame is skipped whole, anything else byte by byte).
std::vector<uint64_t> findValidFrames(const Bytes& bytes);

// Small deterministic generator (splitmix64) for tests that need random bytes or splits.
class Rng {
public:
    explicit Rng(uint64_t seed) : s_(seed) {}
    uint64_t next();
    // Uniform in [lo, hi].
    uint64_t range(uint64_t lo, uint64_t hi) { return lo + next() % (hi - lo + 1); }
    uint8_t byte() { return static_cast<uint8_t>(next() >> 56); }
    bool chance(double p) { return (next() >> 11) * (1.0 / 9007199254740992.0) < p; }
    Bytes bytes(size_t n);

private:
    uint64_t s_;
};

} // namespace hubsim::wire
