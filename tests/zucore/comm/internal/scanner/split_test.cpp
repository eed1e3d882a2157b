// The scanner finds the same frames however the input is split and however the caller
// keeps its queue.
#include <gtest/gtest.h>

#include <string>

#include "scan_support.h"
#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/streamgen.h"

using namespace scantest;
namespace hw = hubsim::wire;

namespace {

struct SplitCase {
    const char* name;
    int family;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SameRecordsForAnySplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SameRecordsForAnySplit, GivesExactlyTheInjectedFrames)
{
    hw::StreamOptions opt;
    opt.seed = 0x5EED0000u + static_cast<uint64_t>(GetParam().family);
    opt.family = GetParam().family;
    opt.frames = 10000;
    const hw::Stream s = hw::generateStream(opt);
    const auto expected = expectedFrames(s);

    // Every input type of the family is in the stream, and junk between the frames.
    for (uint32_t type : {1u, 2u, 3u, 4u, 5u, 6u, 9u, 11u}) {
        const bool present = std::any_of(s.frames.begin(), s.frames.end(),
                                         [&](const hw::InjectedFrame& f) { return f.id >> 24 == type; });
        EXPECT_TRUE(present) << "type " << type;
    }
    ASSERT_GT(s.junkItems, 1000u);

    const struct {
        const char* name;
        std::vector<size_t> pieces;
    } splits[] = {
        {"whole", wholePieces(s.bytes.size())},
        {"1-byte", fixedPieces(s.bytes.size(), 1)},
        {"7-byte", fixedPieces(s.bytes.size(), 7)},
        {"random", randomPieces(s.bytes.size(), opt.seed * 31 + 7, 4096)},
    };
    uint64_t noise = 0;
    bool first = true;
    for (const auto& split : splits) {
        for (Caller caller : {Caller::Drain, Caller::KeepOldest}) {
            SCOPED_TRACE(std::string(split.name) +
                         (caller == Caller::Drain ? ", draining caller" : ", queue-keeping caller"));
            const ScanResult r = scanStream(s.bytes, split.pieces, caller);
            ASSERT_EQ(r.found.size(), expected.size());
            EXPECT_TRUE(r.found == expected) << overlapOnlyDifference(r.found, expected);
            if (first) {
                noise = r.noise;
                first = false;
            }
            EXPECT_EQ(r.noise, noise);
        }
    }
    // Noise is the junk, less what trails the last frame and is still held.
    EXPECT_LE(noise, s.junkBytes);
    EXPECT_GE(noise + 65536, s.junkBytes);
}

TEST_P(SameRecordsForAnySplit, CallerThatFallsBehindGrowsTheQueueInOrder)
{
    hw::StreamOptions opt;
    opt.seed = 77 + static_cast<uint64_t>(GetParam().family);
    opt.family = GetParam().family;
    opt.frames = 20000;  // well past the first 256-entry ring, through several growths
    const hw::Stream s = hw::generateStream(opt);
    const auto expected = expectedFrames(s);
    for (const auto& pieces : {wholePieces(s.bytes.size()), fixedPieces(s.bytes.size(), 7),
                               randomPieces(s.bytes.size(), 99, 1000)}) {
        for (Caller caller : {Caller::Lazy, Caller::Behind}) {
            const ScanResult r = scanStream(s.bytes, pieces, caller);
            EXPECT_TRUE(r.found == expected) << overlapOnlyDifference(r.found, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Families, SameRecordsForAnySplit,
                         ::testing::Values(SplitCase{"legacy", 0}, SplitCase{"kova", 1},
                                           SplitCase{"pivra", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// A frame found inside the span of a longer candidate that is incomplete at a piece
// boundary is taken in place of it: the one difference a split may make.
TEST(SplitDifference, FrameInsideAnIncompleteLongerFrameIsTheOnlyAllowedDifference)
{
    const hw::Bytes inner = hw::fixedFrame(2, 9, 0xC0, {0xA0, 0x10, 1, 2, 3, 4, 0});
    hw::Bytes payload(40, 0x11);
    payload.insert(payload.end(), inner.begin(), inner.end());
    payload.resize(120, 0x22);
    const hw::Bytes outer = hw::longDataFrame(1, 0xC0, 0xA0, 0x30, payload);
    const hw::Bytes after = hw::fixedFrame(3, 4, 0xC0, {0xA0, 0x11});
    hw::Bytes stream = outer;
    stream.insert(stream.end(), after.begin(), after.end());

    const ScanResult whole = scanStream(stream, wholePieces(stream.size()), Caller::Drain);
    ASSERT_EQ(whole.found.size(), 2u);
    EXPECT_EQ(whole.found[0].offset, 0u);
    EXPECT_EQ(whole.found[0].bytes, outer);

    // Cut inside the outer frame, after the inner one.
    const ScanResult cut = scanStream(stream, {100, stream.size() - 100}, Caller::Drain);
    ASSERT_EQ(cut.found.size(), 2u);
    EXPECT_EQ(cut.found[0].offset, 48u);  // 8-byte header + 40 payload bytes
    EXPECT_EQ(cut.found[0].bytes, inner);
    EXPECT_EQ(cut.found[1].bytes, after);
    EXPECT_EQ(overlapOnlyDifference(whole.found, cut.found), "");

    // A list that drops a frame, or finds one twice, is not a split difference.
    auto dropped = whole.found;
    dropped.pop_back();
    EXPECT_NE(overlapOnlyDifference(whole.found, dropped), "");
    auto doubled = cut.found;
    doubled.insert(doubled.begin() + 1, cut.found[0]);
    EXPECT_NE(overlapOnlyDifference(whole.found, doubled), "");
}

// The generator's own check: the stream it reports is what an independent reading finds.
TEST(StreamGenerator, ReportsEveryValidFrameAndIsSeeded)
{
    hw::StreamOptions opt;
    opt.seed = 4242;
    opt.frames = 3000;
    const hw::Stream a = hw::generateStream(opt);
    const hw::Stream b = hw::generateStream(opt);
    EXPECT_EQ(a.bytes, b.bytes);
    const auto starts = hw::findValidFrames(a.bytes);
    ASSERT_EQ(starts.size(), a.frames.size());
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(starts[i], a.frames[i].offset);
    opt.seed = 4243;
    EXPECT_NE(hw::generateStream(opt).bytes, a.bytes);
}

} // namespace
