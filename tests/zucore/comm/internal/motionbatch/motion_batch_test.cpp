// The codec's batch feed (feedMotion, feedMotionFrames) against the message-by-message
// loop over the same bytes cut the same way: the same records and messages in the same
// order, the same noise and bad-frame counts, the same received and lost counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/streamgen.h"
#include "zucore/comm/internal/msgcodec.h"
#include "zucore/comm/internal/msgids.h"
#include "zucore/comm/internal/records.h"

using namespace zucore::comm;
namespace hw = hubsim::wire;
using Bytes = std::vector<uint8_t>;

namespace {

// What a caller sees: motion records (or motion frames) and other messages, in order.
struct Seen {
    std::vector<std::string> events;
    uint64_t noise = 0;
    uint64_t bad = 0;
    std::vector<uint32_t> received, lost;
};

std::string motionEvent(const void* bytes, size_t n)
{
    return "motion " + std::string(static_cast<const char*>(bytes), n);
}

enum class Way { Reference, Records, Frames };

struct Reading {
    int family = MsgCodec::Kova;
    size_t room = 4096;  // records or frames a batch call may hand back
    int drainEvery = 1;  // the queue is read after every n-th piece (and at the end)
    bool frames = false;  // Reference: motion events are the frames instead of the records
    bool gapCounting = true;  // off: gaps count only until a sensor's first rate reading
    int readRatesEvery = 0;  // rates of every sensor read after every n-th queue reading
};

// The queued messages, read as the message-by-message loop reads them.
void drain(MsgCodec& codec, bool framesSeen, Seen& seen)
{
    uint32_t id = 0;
    while (codec.currentMessageId(&id)) {
        const uint8_t* f = nullptr;
        size_t len = 0;
        ASSERT_TRUE(codec.currentFrame(&f, &len));
        if (id == kMsgMotion) {
            codec.countMotionFrame();
            if (framesSeen) {
                seen.events.push_back(motionEvent(f, len));
                codec.popMessage();
            } else {
                HWCP_MOTIONRECORD r;
                ASSERT_EQ(codec.decodeCurrent(kMsgMotionRecord, &r, sizeof r, true), sizeof r);
                seen.events.push_back(motionEvent(&r, sizeof r));
            }
            continue;
        }
        seen.events.push_back("message " + std::to_string(id) + " at " + std::to_string(codec.currentStreamOffset()) +
            " " + std::string(reinterpret_cast<const char*>(f), len));
        codec.popMessage();
    }
}

Seen feedAll(const Bytes& bytes, const std::vector<size_t>& pieces, Way way, const Reading& run)
{
    MsgCodec codec;
    EXPECT_EQ(codec.create(run.family), 1);
    codec.setGapCounting(run.gapCounting ? 1 : 0);
    Seen seen;
    std::vector<HWCP_MOTIONRECORD> records(run.room);
    std::vector<const uint8_t*> frames(run.room);
    size_t at = 0;
    int piece = 0;
    for (size_t n : pieces) {
        const uint8_t* p = bytes.data() + at;
        // a copy of the piece alone, so that reads outside it are caught under the sanitizers
        Bytes copy(p, p + n);
        at += n;
        if (way == Way::Reference) {
            codec.feed(copy.data(), n);
        } else if (way == Way::Records) {
            const size_t k = codec.feedMotion(copy.data(), n, records.data(), run.room);
            EXPECT_LE(k, run.room);
            for (size_t i = 0; i < k; ++i)
                seen.events.push_back(motionEvent(&records[i], sizeof records[i]));
        } else {
            const size_t k = codec.feedMotionFrames(copy.data(), n, frames.data(), run.room);
            EXPECT_LE(k, run.room);
            for (size_t i = 0; i < k; ++i) {
                codec.countMotionFrame(frames[i], kMotionFrameBytes);
                seen.events.push_back(motionEvent(frames[i], kMotionFrameBytes));
            }
        }
        if (++piece % run.drainEvery == 0) {
            drain(codec, run.frames, seen);
            if (run.readRatesEvery && piece % run.readRatesEvery == 0)
                for (int sensor = 1; sensor <= 255; ++sensor)
                    codec.receptionRate(sensor, false);
        }
    }
    drain(codec, run.frames, seen);
    seen.noise = codec.noiseBytes();
    seen.bad = codec.badFrames();
    for (int s = 1; s <= 255; ++s) {
        seen.received.push_back(codec.receivedCount(s));
        seen.lost.push_back(codec.lostCount(s));
    }
    return seen;
}

// The batch ways against the reference for one cut of the bytes.
void expectSame(const Bytes& bytes, const std::vector<size_t>& pieces, Reading run, const std::string& what)
{
    for (Way way : {Way::Records, Way::Frames}) {
        run.frames = way == Way::Frames;
        const Seen want = feedAll(bytes, pieces, Way::Reference, run);
        const Seen got = feedAll(bytes, pieces, way, run);
        const std::string where = what + (way == Way::Records ? " (records)" : " (frames)");
        ASSERT_EQ(got.events.size(), want.events.size()) << where;
        for (size_t i = 0; i < want.events.size(); ++i)
            ASSERT_EQ(got.events[i], want.events[i]) << where << ", event " << i;
        EXPECT_EQ(got.noise, want.noise) << where;
        EXPECT_EQ(got.bad, want.bad) << where;
        EXPECT_EQ(got.received, want.received) << where;
        EXPECT_EQ(got.lost, want.lost) << where;
    }
}

Bytes packed(uint8_t salt)
{
    Bytes body(31);
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<uint8_t>(salt * 37 + i * 11);
    return body;
}

Bytes motion(uint8_t seq, uint8_t sensor)
{
    return hw::fixedFrame(9, seq, sensor, packed(static_cast<uint8_t>(seq ^ sensor)));
}

void append(Bytes& to, const Bytes& what)
{
    to.insert(to.end(), what.begin(), what.end());
}

// Motion frames of two sensors with sequence gaps and a wrap, a broken CRC, a wrong end
// byte, garbage with false start bytes, a start byte announcing a long frame, and other
// messages between the motion frames.
Bytes craftedStream()
{
    Bytes s;
    append(s, {0x00, 0xFD, 0x13, 0x44});  // garbage with a false start byte
    append(s, motion(1, 3));
    append(s, motion(2, 3));
    append(s, motion(7, 5));
    append(s, motion(5, 3));  // gap of two
    Bytes broken = motion(6, 3);
    broken[20] ^= 0x40;  // CRC no longer matches
    append(s, broken);
    append(s, hw::fixedFrame(2, 9, 0xC0, {0xA0, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}));  // ack
    append(s, motion(8, 5));
    Bytes wrongEnd = motion(9, 5);
    wrongEnd.back() = 0x00;
    append(s, wrongEnd);
    append(s, hw::dataFrame(4, 0xC0, 0xA0, 0x15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));  // data answer
    append(s, hw::dataFrame(4, 0xC0, 0xA0, 0x15, {1, 2, 3}));
    append(s, motion(255, 3));
    append(s, motion(0, 3));  // wraps
    append(s, {0xFD, 0x0B, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x40});  // claims a 16 KiB frame
    append(s, motion(10, 5));
    append(s, hw::fixedFrame(6, 4, 0xC0, {0xA0, 0x00, 0x00, 0x00, 0x31, 0x02, 0x03}));  // event
    append(s, motion(3, 3));
    append(s, motion(11, 5));
    append(s, {0xFD, 0x09, 0x01});  // a motion frame cut short
    append(s, motion(12, 5));
    append(s, {0xFD, 0xFD, 0xFE, 0x09});
    return s;
}

TEST(MotionBatch, CraftedStreamSplitInTwoAtEveryOffset)
{
    const Bytes s = craftedStream();
    for (size_t cut = 0; cut <= s.size(); ++cut) {
        const std::vector<size_t> pieces = {cut, s.size() - cut};
        expectSame(s, pieces, Reading{}, "cut at " + std::to_string(cut));
        if (HasFatalFailure())
            return;
    }
}

TEST(MotionBatch, CraftedStreamInThreePieces)
{
    const Bytes s = craftedStream();
    for (size_t a = 1; a < s.size(); a += 5)
        for (size_t b = a; b < s.size(); b += 7) {
            expectSame(s, {a, b - a, s.size() - b}, Reading{}, "cuts " + std::to_string(a) + ", " + std::to_string(b));
            if (HasFatalFailure())
                return;
        }
}

TEST(MotionBatch, FixedPiecesRoomsAndLateReading)
{
    const Bytes s = craftedStream();
    struct Case {
        size_t piece;
        size_t room;
        int drainEvery;
        int family;
        bool gapCounting = true;
        int readRatesEvery = 0;
    };
    const Case cases[] = {
        {1, 4096, 1, MsgCodec::Kova},
        {7, 4096, 1, MsgCodec::Kova},
        {37, 4096, 1, MsgCodec::Kova},
        {64, 1, 1, MsgCodec::Kova},
        {64, 2, 1, MsgCodec::Legacy},
        {100, 0, 1, MsgCodec::Kova},
        {13, 4096, 3, MsgCodec::Kova},
        {50, 4096, 2, MsgCodec::Pivra},
        {s.size(), 3, 1, MsgCodec::Legacy},
        {40, 4096, 1, MsgCodec::Kova, false, 3},
        {90, 4096, 2, MsgCodec::Legacy, false, 1},
    };
    for (const Case& c : cases) {
        std::vector<size_t> pieces;
        for (size_t at = 0; at < s.size(); at += c.piece)
            pieces.push_back(std::min(c.piece, s.size() - at));
        Reading run;
        run.room = c.room;
        run.drainEvery = c.drainEvery;
        run.family = c.family;
        run.gapCounting = c.gapCounting;
        run.readRatesEvery = c.readRatesEvery;
        expectSame(s, pieces, run,
            "piece " + std::to_string(c.piece) + ", room " + std::to_string(c.room) + ", read every " +
                std::to_string(c.drainEvery));
    }
}

TEST(MotionBatch, GeneratedStreamsInRandomPieces)
{
    struct Case {
        bool motionOnly;
        int family;
        uint64_t seed;
        size_t maxPiece;
        size_t room;
    };
    const Case cases[] = {
        {true, 1, 11, 9000, 4096},
        {false, 1, 12, 3000, 4096},
        {false, 0, 13, 700, 4096},
        {false, 1, 14, 200, 5},
        {false, 2, 15, 5000, 64},
        {true, 1, 16, 100000, 300},
    };
    for (const Case& c : cases) {
        hw::StreamOptions o;
        o.seed = c.seed;
        o.family = c.family;
        o.frames = 4000;
        o.motionOnly = c.motionOnly;
        const hw::Stream st = hw::generateStream(o);
        hw::Rng rng(c.seed * 7 + 1);
        std::vector<size_t> pieces;
        for (size_t at = 0; at < st.bytes.size();) {
            const size_t n = std::min<size_t>(rng.range(1, c.maxPiece), st.bytes.size() - at);
            pieces.push_back(n);
            at += n;
        }
        Reading run;
        run.family = c.family;
        run.room = c.room;
        expectSame(st.bytes, pieces, run, "seed " + std::to_string(c.seed));
    }
}

// The frames handed over stay readable until the next feed, whether they lie in the fed
// bytes or were joined across two pieces in the receive buffer.
TEST(MotionBatch, HandedFramesAreWholeFrames)
{
    Bytes s;
    for (uint8_t i = 0; i < 40; ++i)
        append(s, motion(i, 2));
    MsgCodec codec;
    ASSERT_EQ(codec.create(MsgCodec::Kova), 1);
    std::vector<const uint8_t*> frames(64);
    size_t seen = 0;
    for (size_t at = 0; at < s.size(); at += 100) {
        const size_t n = std::min<size_t>(100, s.size() - at);
        const size_t k = codec.feedMotionFrames(s.data() + at, n, frames.data(), frames.size());
        for (size_t i = 0; i < k; ++i, ++seen)
            ASSERT_EQ(std::memcmp(frames[i], s.data() + seen * kMotionFrameBytes, kMotionFrameBytes), 0) << seen;
    }
    EXPECT_EQ(seen, 40u);
    EXPECT_EQ(codec.queuedCount(), 0u);
}

}  // namespace
