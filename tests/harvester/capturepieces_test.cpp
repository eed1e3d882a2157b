#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "harvester/capturepieces.h"
#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/hubframes.h"

namespace {

using hubsim::wire::Bytes;

// A stream written frame by frame, with the offset where each frame ends.
struct Stream {
    Bytes bytes;
    std::set<size_t> frameEnds;
    void frame(const Bytes& f)
    {
        bytes.insert(bytes.end(), f.begin(), f.end());
        frameEnds.insert(bytes.size());
    }
    void noise(const Bytes& n) { bytes.insert(bytes.end(), n.begin(), n.end()); }
};

Bytes motion(int i)
{
    uint8_t packed[31];
    for (int k = 0; k < 31; ++k)
        packed[k] = static_cast<uint8_t>(i * 7 + k);
    return hubsim::wire::motionFrame(static_cast<uint8_t>(i), static_cast<uint8_t>(1 + i % 17), packed);
}

std::vector<Bytes> cut(const Bytes& bytes, size_t pieceBytes)
{
    CapturePieces pieces(bytes.data(), bytes.size(), pieceBytes);
    std::vector<Bytes> out;
    const uint8_t* p = nullptr;
    size_t n = 0;
    while (pieces.next(&p, &n))
        out.emplace_back(p, p + n);
    return out;
}

}  // namespace

TEST(CapturePieces, PiecesEndWhereFramesEndAndJoinToTheCapture)
{
    // Motion frames with, between some, a long data answer, a false start byte, bytes of
    // noise and a frame with a broken check; a frame cut off at the end.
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

    const struct {
        const char* name;
        size_t pieceBytes;
        bool cutOffTail;
    } cases[] = {
        {"64 KiB pieces", 64 * 1024, false},
        {"pieces shorter than a frame", 10, false},
        {"odd pieces", 4099, false},
        {"a frame cut off at the end", 4096, true},
        {"one piece", 1 << 24, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = whole;
        if (c.cutOffTail)
            bytes.insert(bytes.end(), last.begin(), last.begin() + 20);
        const std::vector<Bytes> pieces = cut(bytes, c.pieceBytes);
        ASSERT_FALSE(pieces.empty());
        Bytes joined;
        size_t at = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            ASSERT_FALSE(pieces[i].empty());
            joined.insert(joined.end(), pieces[i].begin(), pieces[i].end());
            at += pieces[i].size();
            if (i + 1 < pieces.size()) {
                EXPECT_TRUE(s.frameEnds.count(at)) << "piece " << i << " ends at " << at << ", inside a frame";
            }
        }
        EXPECT_EQ(joined, bytes);
        if (c.cutOffTail) {
            EXPECT_EQ(pieces.back().size(), 20u);  // the cut-off frame comes on its own
        }
        if (c.pieceBytes < 1000) {
            EXPECT_GT(pieces.size(), 3000u);  // about one frame each
        }
    }
}

TEST(CapturePieces, NothingToCutGivesOnePieceOrNone)
{
    EXPECT_TRUE(cut(Bytes(), 1024).empty());
    const Bytes noise(100000, 0x33);
    const std::vector<Bytes> pieces = cut(noise, 1024);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0], noise);
    CapturePieces none(nullptr, 100, 1024);
    const uint8_t* p = nullptr;
    size_t n = 0;
    EXPECT_FALSE(none.next(&p, &n));
}
