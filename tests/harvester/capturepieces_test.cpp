/*
 * Checks that CapturePieces splits a byte buffer into pieces that hold whole frames, and that it
 * counts the bytes belonging to no frame. Stream builds the input and the expected output side by
 * side, and cut() drains a CapturePieces into copied pieces plus its skipped count. The first test
 * runs one stream through several piece sizes and tails; the second covers input without frames.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "harvester/capturepieces.h"
#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/hubframes.h"

namespace {

using hubsim::wire::Bytes;

// A stream written frame by frame, with its frames alone, joined, and where each ends there.
struct Stream {
    Bytes bytes;
    Bytes frames;
    // Offsets into frames, not bytes: noise shifts positions in bytes but leaves these alone.
    std::set<size_t> frameEnds;
    void frame(const Bytes& f)
    {
        bytes.insert(bytes.end(), f.begin(), f.end());
        frames.insert(frames.end(), f.begin(), f.end());
        frameEnds.insert(frames.size());
    }
    void noise(const Bytes& n) { bytes.insert(bytes.end(), n.begin(), n.end()); }
};

// The casts wrap modulo 256 and the second argument runs from 1 to 17: i = 3000 gives 184, 9 and a
// first packed byte of 8 (21000 mod 256).
Bytes motion(int i)
{
    uint8_t packed[31];
    for (int k = 0; k < 31; ++k)
        packed[k] = static_cast<uint8_t>(i * 7 + k);
    return hubsim::wire::motionFrame(static_cast<uint8_t>(i), static_cast<uint8_t>(1 + i % 17), packed);
}

std::vector<Bytes> cut(const Bytes& bytes, size_t pieceBytes, size_t* skipped = nullptr)
{
    CapturePieces pieces(bytes.data(), bytes.size(), pieceBytes);
    std::vector<Bytes> out;
    const uint8_t* p = nullptr;
    size_t n = 0;
    while (pieces.next(&p, &n))
        out.emplace_back(p, p + n);
    // Read after next() has returned false, so that bytes behind the last frame are in the count
    // too.
    if (skipped)
        *skipped = pieces.skippedBytes();
    return out;
}

}  // namespace

TEST(CapturePieces, PiecesHoldWholeFramesAndWhatIsNoFrameIsCounted)
{
    // Motion frames with, between some, a long data answer, a false start byte, bytes of
    // noise and a frame with a broken check; a frame cut off at the end, or a long stretch of
    // random bytes.
    Stream s;
    for (int i = 0; i < 3000; ++i) {
        s.frame(motion(i));
        if (i % 97 == 5)
            s.frame(hubsim::wire::longDataFrame(1, 0xC0, 0xA0, 0x71, Bytes(300 + i % 50, 0x11)));
        if (i % 61 == 7)
            s.noise({0xFD, 0x09, 0x00, 0x42});
        if (i % 89 == 3) {
            Bytes broken = motion(i);
            broken[20] ^= 0x40;
            s.noise(broken);
        }
    }
    const Bytes last = motion(3000);
    const Bytes whole = s.bytes;
    Bytes random(1 << 20);
    uint32_t x = 79;
    for (uint8_t& b : random) {
        // The fixed seed repeats the same bytes on each run. The top byte is taken because the low
        // bits of such a generator repeat after short periods.
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }

    const struct {
        const char* name;
        size_t pieceBytes;
        bool cutOffTail;
        bool randomTail;
    } cases[] = {
        {"64 KiB pieces", 64 * 1024, false, false},
        {"pieces shorter than a frame", 10, false, false},
        {"odd pieces", 4099, false, false},
        {"a frame cut off at the end", 4096, true, false},
        {"one piece", 1 << 24, false, false},
        {"1 MiB of random bytes at the end", 64 * 1024, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = whole;
        // The 20 bytes are not in s.frames, so they must turn up in the skipped count.
        if (c.cutOffTail)
            bytes.insert(bytes.end(), last.begin(), last.begin() + 20);
        if (c.randomTail)
            bytes.insert(bytes.end(), random.begin(), random.end());
        size_t skipped = 0;
        const std::vector<Bytes> pieces = cut(bytes, c.pieceBytes, &skipped);
        ASSERT_FALSE(pieces.empty());
        Bytes joined;
        size_t at = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_FALSE(pieces[i].empty());
            // A piece may overshoot its size to finish a frame; the slack of 1000 exceeds the
            // longest frame here, whose data is at most 349 bytes.
            EXPECT_LE(pieces[i].size(), std::max<size_t>(c.pieceBytes, 1000) + 1000);
            joined.insert(joined.end(), pieces[i].begin(), pieces[i].end());
            at += pieces[i].size();
            EXPECT_TRUE(s.frameEnds.count(at)) << "piece " << i << " ends at " << at << ", inside a frame";
        }
        EXPECT_EQ(joined, s.frames);
        EXPECT_EQ(skipped, bytes.size() - s.frames.size());
        if (c.pieceBytes < 1000) {
            // The stream has 3000 motion and 31 long data frames, so 3031 pieces at most.
            EXPECT_GT(pieces.size(), 3000u);  // about one frame each
        }
    }
}

TEST(CapturePieces, NoFrameGivesNoPiece)
{
    EXPECT_TRUE(cut(Bytes(), 1024).empty());
    const Bytes noise(100000, 0x33);
    size_t skipped = 0;
    EXPECT_TRUE(cut(noise, 1024, &skipped).empty());
    EXPECT_EQ(skipped, noise.size());
    // A null buffer with a non-zero size must end at once.
    CapturePieces none(nullptr, 100, 1024);
    const uint8_t* p = nullptr;
    size_t n = 0;
    EXPECT_FALSE(none.next(&p, &n));
}
