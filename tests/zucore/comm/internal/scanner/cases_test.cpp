// Scanner and codec cases: partial frames, false starts, checks, ids, statistics, popping.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include "scan_support.h"
#include "tools/hubsim/wire/framewriter.h"
#include "zucore/comm/internal/crc8.h"
#include "zucore/comm/msgcodec.h"

using namespace scantest;
namespace hw = hubsim::wire;
using zucore::comm::MsgCodec;

namespace {

// Joins byte strings in order into one stream. Tests add up the sizes of the leading parts to know
// the stream offset at which a later frame must be found.
hw::Bytes cat(std::initializer_list<hw::Bytes> parts)
{
    hw::Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Builds a 37-byte motion frame: six bytes of framing around 31 packed bytes. The sensor id takes
// the place that the source byte has in other frames and also shifts the payload. For the sensors
// used here, 0 to 9, the largest payload byte is 30 * 7 + 9 = 219, so the payload never holds the
// start byte 0xFD (253) and opens no false candidate of its own.
hw::Bytes motionFrame(uint8_t sensor, uint8_t seq)
{
    hw::Bytes packed(31);
    for (size_t i = 0; i < packed.size(); ++i)
        packed[i] = static_cast<uint8_t>(i * 7 + sensor);
    return hw::fixedFrame(9, seq, sensor, packed);
}

// Builds a 13-byte acknowledgement: the type is in byte 1, the seven payload bytes start at byte
// 4, the check is byte 11 and the end byte is byte 12. Tests below alter those bytes by index, so
// another payload length would move them.
hw::Bytes ack(uint8_t seq)
{
    return hw::fixedFrame(2, seq, 0xC0, {0xA0, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00});
}

// Empties the queue into copies. The id, offset and bytes are taken before pop(), because the
// frame pointer leads into the parser's own buffer and popping the last message resets it.
std::vector<Found> drainAll(ScanOnlyParser& p)
{
    std::vector<Found> out;
    while (p.queuedCount()) {
        Found f;
        const uint8_t* frame = nullptr;
        size_t len = 0;
        p.current(&f.id, &frame, &len);
        f.offset = p.currentStreamOffset();
        f.bytes.assign(frame, frame + len);
        out.push_back(f);
        p.pop();
    }
    return out;
}

TEST(Crc8, CheckValueOfTheStandardString)
{
    const char* s = "123456789";
    // 0xF4 is the published check value for CRC-8 with polynomial 0x07, start value 0 and no
    // reflection. The parser and the simulator each have a function of their own, and both must
    // give it.
    EXPECT_EQ(zucore::comm::crc8(reinterpret_cast<const uint8_t*>(s), 9), 0xF4);
    EXPECT_EQ(hw::crc8(reinterpret_cast<const uint8_t*>(s), 9), 0xF4);
    // The table is the polynomial's, entry by entry.
    for (int i = 0; i < 256; ++i) {
        const uint8_t b = static_cast<uint8_t>(i);
        // With a start value of 0 the CRC of one byte b is table entry b, since 0 ^ b = b.
        // One-byte calls therefore read out the whole table.
        EXPECT_EQ(zucore::comm::kCrc8Table[i], hw::crc8(&b, 1)) << i;
    }
}

// Four bytes a step give the byte-wise result for every length, tail and start value.
TEST(Crc8, EveryLengthAndStartAgreesWithTheBytewiseCrc)
{
    // 67 is 16 * 4 + 3, so the lengths 0 to 67 end in every tail of 0 to 3 bytes, with and without
    // full four-byte steps before it.
    uint8_t data[67];
    for (size_t i = 0; i < sizeof data; ++i)
        data[i] = static_cast<uint8_t>(i * 151 + 7);
    for (size_t n = 0; n <= sizeof data; ++n)
        for (int start : {0x00, 0xA5, 0xFF}) {
            // For n = 0 the loop below does not run and the expected result is the start value
            // itself: an empty input must hand it back unchanged.
            uint8_t bytewise = static_cast<uint8_t>(start);
            for (size_t i = 0; i < n; ++i)
                bytewise = zucore::comm::kCrc8Table[bytewise ^ data[i]];
            ASSERT_EQ(zucore::comm::crc8(data, n, static_cast<uint8_t>(start)), bytewise) << n << " " << start;
        }
}

TEST(Scanner, MotionFrameSplitTwentyPlusSeventeenIsQueuedOnceBySecondFeed)
{
    const hw::Bytes f = motionFrame(5, 1);
    ASSERT_EQ(f.size(), 37u);
    ScanOnlyParser p;
    // 20 of the 37 bytes make no message, so feed() reports false, yet the bytes must stay held
    // for the second call to complete the frame.
    EXPECT_FALSE(p.feed(f.data(), 20));
    EXPECT_EQ(p.queuedCount(), 0u);
    EXPECT_TRUE(p.feed(f.data() + 20, 17));
    ASSERT_EQ(p.queuedCount(), 1u);
    const auto found = drainAll(p);
    EXPECT_EQ(found[0].bytes, f);
    EXPECT_EQ(found[0].id, 0x09000000u);
    // An empty feed is allowed and must not bring back the frame that was just popped.
    EXPECT_FALSE(p.feed(nullptr, 0));
    EXPECT_EQ(p.queuedCount(), 0u);
}

TEST(Scanner, FalseMotionStartDoesNotBlockAnAcknowledgementBehindIt)
{
    hw::Rng rng(17);
    // The two bytes look like the start of a motion frame. The ten that follow stay below 0xFD, so
    // this is the only false start before the acknowledgement. 12 + 13 = 25 bytes are fewer than
    // the 37 the candidate would need.
    hw::Bytes junk = {0xFD, 0x09};
    for (int i = 0; i < 10; ++i)
        junk.push_back(static_cast<uint8_t>(rng.range(0, 0xFC)));
    const hw::Bytes a = ack(3);
    const hw::Bytes first = cat({junk, a});
    ASSERT_LT(first.size(), 37u);  // the false candidate is incomplete
    ScanOnlyParser p;
    EXPECT_TRUE(p.feed(first.data(), first.size()));
    auto found = drainAll(p);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].offset, junk.size());
    EXPECT_EQ(found[0].bytes, a);
    // The bogus candidate is dropped: more bytes bring nothing back.
    const hw::Bytes more(40, 0x00);
    EXPECT_FALSE(p.feed(more.data(), more.size()));
    EXPECT_EQ(p.queuedCount(), 0u);
    // 12 junk bytes and 40 zeros were fed outside of frames. The last eight are still held as a
    // possible beginning of a frame and do not count yet, which leaves 44.
    EXPECT_EQ(p.noiseBytes(), junk.size() + more.size() - 8);
}

TEST(Scanner, BadCheckIsSkippedAndTheNextFrameFound)
{
    struct Case {
        const char* name;
        hw::Bytes bad;
    };
    hw::Bytes badCrc = ack(1);
    // XOR with a nonzero value is certain to change the check byte, whatever it was.
    badCrc[11] ^= 0x5A;
    hw::Bytes badEnd = ack(2);
    badEnd[12] = 0x00;
    // The two length cases differ in where the value sits: for type 4 it is the 7 in byte 6, for
    // type 11 it is the zero pair in bytes 6 and 7. Neither may make the scanner wait for more
    // input or swallow the good frame behind it.
    hw::Bytes shortLen = {0xFD, 0x04, 0x01, 0xC0, 0xA0, 0x01, 0x07, 0x00, 0x00, 0x00};
    hw::Bytes lenZero = {0xFD, 0x0B, 0x01, 0xC0, 0xA0, 0x30, 0x00, 0x00, 0x00};
    const Case cases[] = {
        {"bad CRC", badCrc},
        {"wrong end byte", badEnd},
        {"type-4 length 7", shortLen},
        {"type-11 length 0", lenZero},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hw::Bytes good = ack(9);
        const hw::Bytes s = cat({c.bad, good});
        ScanOnlyParser p;
        EXPECT_TRUE(p.feed(s.data(), s.size()));
        const auto found = drainAll(p);
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].offset, c.bad.size());
        EXPECT_EQ(found[0].bytes, good);
        // The rejected candidate counts as one bad frame, and all its bytes go to noise. The two
        // counters are separate: one counts candidates, the other bytes.
        EXPECT_EQ(p.badFrames(), 1u);
        EXPECT_EQ(p.noiseBytes(), c.bad.size());
    }
}

TEST(Scanner, TypesNeverAcceptedOnInputAreSkipped)
{
    for (uint8_t type : {0, 7, 8, 10, 12, 16, 0xFF}) {
        hw::Bytes f = ack(1);
        f[1] = type;
        hw::seal(f);
        ScanOnlyParser p;
        EXPECT_FALSE(p.feed(f.data(), f.size())) << int(type);
        // Unlike a failed check, an unknown type does not count as a bad frame: the scanner never
        // treats these bytes as a candidate.
        EXPECT_EQ(p.badFrames(), 0u);
    }
}

TEST(Scanner, MessageIdsFromTypeSubtypeAndSource)
{
    const hw::Bytes p8(8, 0x11), p12(12, 0x22), p7(7, 0x33);
    // The fifth payload byte tells the two events apart: 9 moves into the second byte of the id
    // and gives 0x06090000, while 8 leaves the plain 0x06000000.
    hw::Bytes event9 = hw::fixedFrame(6, 1, 0xB0, {0xA0, 0x02, 0x00, 0x00, 0x09, 0x00, 0x00});
    hw::Bytes event = hw::fixedFrame(6, 1, 0xB0, {0xA0, 0x02, 0x00, 0x00, 0x08, 0x00, 0x00});
    // An id has the type in its top byte, then for some types a subtype, then for some subtypes a
    // source: type 4, subtype 0x71 from 0xC0 gives 0x0471C000. Subtype 1 goes by frame size
    // instead: 17 bytes give no source, 21 bytes give 0xB0, even in the last case, whose frame is
    // built with 0xC0.
    const struct {
        const char* name;
        hw::Bytes frame;
        uint32_t id;
    } cases[] = {
        {"command", hw::fixedFrame(1, 0, 0xC0, {0xA0}), 0x01000000},
        {"ack", ack(0), 0x02000000},
        {"answer", hw::fixedFrame(3, 0, 0xC0, {0xA0}), 0x03000000},
        {"short data", hw::fixedFrame(5, 0, 0xC0, {0xA0}), 0x05000000},
        {"motion", motionFrame(1, 0), 0x09000000},
        {"event", event, 0x06000000},
        {"event 9", event9, 0x06090000},
        {"version, 17 bytes", hw::dataFrame(0, 0xC0, 0xA0, 0x01, p8), 0x04010000},
        {"version, 21 bytes", hw::dataFrame(0, 0xB0, 0xA0, 0x01, p12), 0x0401B000},
        {"legacy hub version", hw::dataFrame(0, 0xB0, 0xA0, 0x00, {1, 2, 3}), 0x0400B000},
        {"kova sensor versions", hw::dataFrame(0, 0xC0, 0xA0, 0x71, p7), 0x0471C000},
        {"legacy sensor versions", hw::dataFrame(0, 0xB0, 0xA0, 0x71, {1, 2, 3}), 0x0471B000},
        {"key record", hw::dataFrame(0, 0xC0, 0xA0, 0x16, hw::Bytes(16, 1)), 0x04160000},
        {"long text list", hw::longDataFrame(0, 0xC0, 0xA0, 0x30, hw::Bytes(300, 0x41)), 0x0B300000},
        {"long, subtype 1 at 21 bytes", hw::longDataFrame(0, 0xC0, 0xA0, 0x01, hw::Bytes(11, 0)), 0x0B01B000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScanOnlyParser p;
        ASSERT_TRUE(p.feed(c.frame.data(), c.frame.size()));
        uint32_t id = 0;
        ASSERT_TRUE(p.current(&id, nullptr, nullptr));
        EXPECT_EQ(id, c.id);
        // The simulator derives ids with its own function, so a change to the mapping has to be
        // made on both sides.
        EXPECT_EQ(hw::messageId(c.frame.data(), c.frame.size()), c.id);
    }
}

TEST(Scanner, EightBytesHeldReturnZeroAndAreKept)
{
    const hw::Bytes f = ack(4);
    ScanOnlyParser p;
    // Eight bytes are too few for the scanner to judge, so they are neither noise nor a bad frame.
    // The noise sums in other tests subtract the same eight.
    EXPECT_FALSE(p.feed(f.data(), 8));
    EXPECT_EQ(p.heldBytes(), 8u);
    EXPECT_EQ(p.noiseBytes(), 0u);
    EXPECT_TRUE(p.feed(f.data() + 8, f.size() - 8));
    const auto found = drainAll(p);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].bytes, f);
}

TEST(Scanner, PoppingTheLastMessageResetsTheBufferAndOneOfSeveralKeepsTheRest)
{
    const hw::Bytes a = ack(1), b = motionFrame(2, 7), c = hw::dataFrame(3, 0xC0, 0xA0, 0x40, {1, 2, 3, 4});
    const hw::Bytes s = cat({{0x00, 0x01}, a, {0x55}, b, c});
    ScanOnlyParser p;
    ASSERT_TRUE(p.feed(s.data(), s.size()));
    ASSERT_EQ(p.queuedCount(), 3u);
    EXPECT_TRUE(p.pop());
    const uint8_t* frame = nullptr;
    size_t len = 0;
    ASSERT_TRUE(p.current(nullptr, &frame, &len));
    EXPECT_EQ(hw::Bytes(frame, frame + len), b);
    // Offsets count from the start of the stream, noise included: 2 + 13 + 1 = 16. Popping the
    // first message must not shift them.
    EXPECT_EQ(p.currentStreamOffset(), 2 + a.size() + 1);
    EXPECT_TRUE(p.pop());
    ASSERT_TRUE(p.current(nullptr, &frame, &len));
    EXPECT_EQ(hw::Bytes(frame, frame + len), c);
    EXPECT_TRUE(p.pop());
    EXPECT_EQ(p.queuedCount(), 0u);
    // With the queue empty the buffer is empty too; later pops and reads report false rather than
    // fail.
    EXPECT_EQ(p.heldBytes(), 0u);
    EXPECT_FALSE(p.pop());
    EXPECT_FALSE(p.current(nullptr, nullptr, nullptr));
    // The next frame is found from a clean buffer, at its stream offset.
    EXPECT_TRUE(p.feed(a.data(), a.size()));
    EXPECT_EQ(p.currentStreamOffset(), s.size());
}

// Mend: the scan never restarts before a frame already queued, so a caller that keeps a
// message queued while it feeds again never meets it a second time.
TEST(Scanner, FrameQueuedBetweenTwoIncompleteCandidatesIsNotQueuedAgain)
{
    // Bytes 6 and 7 hold the length, low byte first: 0x00, 0x04 is 1024. In all, 34 + 3 * 64 = 226
    // bytes are fed, so this candidate stays incomplete to the end of the test.
    const hw::Bytes longStart = {0xFD, 0x0B, 0x00, 0xC0, 0xA0, 0x30, 0x00, 0x04, 0x00};  // 1024 bytes
    const hw::Bytes a = ack(6);
    const hw::Bytes tailStart = {0xFD, 0x09, 0x01, 0x02, 0x03, 0x04, 0x05,
                                 0x06, 0x07, 0x08, 0x09, 0x0A};  // an incomplete motion candidate
    const hw::Bytes first = cat({longStart, a, tailStart});
    ScanOnlyParser p;
    ASSERT_TRUE(p.feed(first.data(), first.size()));
    ASSERT_EQ(p.queuedCount(), 1u);  // kept queued while feeding again
    // The first 64 zeros already give the motion candidate more than its 37 bytes, so it is judged
    // and fails. The scan then has to go on without passing over the queued acknowledgement again.
    const hw::Bytes more(64, 0x00);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(p.feed(more.data(), more.size()));
    EXPECT_EQ(p.queuedCount(), 1u);
    const auto found = drainAll(p);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].offset, longStart.size());
}

// Mend: noise is released at the next feed while nothing is queued.
TEST(Scanner, NoiseIsReleasedAtTheNextFeedWhileTheQueueIsEmpty)
{
    hw::Bytes noise(5000);
    // The values run from 0 to 0xFC, so the start byte 0xFD never occurs and no candidate can hold
    // the noise back.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<uint8_t>(i % 0xFD);
    ScanOnlyParser p;
    EXPECT_FALSE(p.feed(noise.data(), noise.size()));
    EXPECT_FALSE(p.feed(noise.data(), 1));
    // At most the eight bytes kept from the first feed and the one new byte remain. Of the 5001
    // bytes fed, 4993 are noise.
    EXPECT_LE(p.heldBytes(), 9u);
    EXPECT_EQ(p.noiseBytes(), noise.size() + 1 - 8);
}

TEST(Scanner, TenMebibytesOfRandomBytesHoldAtMostOneCandidatePlusOneFeed)
{
    // The fixed seed makes the run repeatable, so the frame limit at the end does not depend on
    // luck.
    hw::Rng rng(0xC0FFEE);
    const size_t total = 10u << 20;
    const size_t piece = 4096;
    hw::Bytes buf(piece);
    ScanOnlyParser p;
    size_t maxHeld = 0;
    uint64_t frames = 0;
    for (size_t fed = 0; fed < total; fed += piece) {
        for (size_t i = 0; i < piece; i += 8) {
            const uint64_t v = rng.next();
            std::memcpy(buf.data() + i, &v, 8);
        }
        p.feed(buf.data(), piece);
        while (p.pop())
            ++frames;
        maxHeld = std::max(maxHeld, p.heldBytes());
        // A length field of 16 bits can claim at most 65535 bytes, so a false candidate may hold
        // back that much plus the piece just fed. Without this bound random input could grow the
        // buffer without end.
        ASSERT_LE(p.heldBytes(), 65535u + piece) << "after " << fed + piece << " bytes";
    }
    EXPECT_LE(frames, 8u);  // random bytes almost never form a frame
    RecordProperty("max_held", static_cast<int>(maxHeld));
}

// ---- MsgCodec ----

TEST(Codec, RepeatedSequenceAddsTwoHundredFiftyFiveLostWhileGapCountingIsOn)
{
    MsgCodec codec;
    ASSERT_EQ(codec.create(MsgCodec::Kova), 1);
    // countMotionFrame() looks at the message at the head of the queue, so it has to run before
    // popMessage(). A failed ASSERT in here leaves only the lambda, not the test.
    auto feedAndCount = [&](uint8_t sensor, uint8_t seq) {
        const hw::Bytes f = motionFrame(sensor, seq);
        ASSERT_NE(codec.feed(f.data(), f.size()), 0);
        codec.countMotionFrame();
        EXPECT_TRUE(codec.popMessage());
    };
    feedAndCount(3, 10);
    EXPECT_EQ(codec.receivedCount(3), 1u);
    // The first frame of a sensor only sets the starting point: its number 10 does not mean that
    // ten frames were lost.
    EXPECT_EQ(codec.lostCount(3), 0u);
    feedAndCount(3, 13);  // 11 and 12 lost
    EXPECT_EQ(codec.lostCount(3), 2u);
    // The gap is seq - last - 1 in eight bits. A repeat gives -1, which is 255, so the total is 2
    // + 255 = 257. The step from 13 to 1 gives -13, which is 243.
    feedAndCount(3, 13);  // repeated
    EXPECT_EQ(codec.lostCount(3), 257u);
    feedAndCount(3, 1);   // wrap: 14 .. 255, 0 lost
    EXPECT_EQ(codec.lostCount(3), 257u + 243u);
    EXPECT_EQ(codec.receivedCount(3), 4u);
    EXPECT_EQ(codec.receivedCount(4), 0u);

    // Gap counting off: after a rate reading, gaps are no longer counted.
    codec.setGapCounting(0);
    // Passing true zeroes the counts after the rate is computed, so this call still returns the
    // rate of the four frames.
    EXPECT_GT(codec.receptionRate(3, true), 0.0f);
    EXPECT_EQ(codec.receivedCount(3), 0u);
    EXPECT_EQ(codec.lostCount(3), 0u);
    feedAndCount(3, 50);
    EXPECT_EQ(codec.lostCount(3), 0u);
    EXPECT_EQ(codec.receivedCount(3), 1u);
}

TEST(Codec, SensorZeroAndOtherMessagesAreNotCounted)
{
    MsgCodec codec;
    ASSERT_EQ(codec.create(MsgCodec::Legacy), 1);
    const hw::Bytes s = cat({motionFrame(0, 1), ack(1)});
    ASSERT_NE(codec.feed(s.data(), s.size()), 0);
    // Every message is offered to the counter here, the acknowledgement too, to show that it
    // ignores whatever is not a motion frame with a nonzero sensor.
    while (codec.queuedCount()) {
        codec.countMotionFrame();
        codec.popMessage();
    }
    // 256 is one past the largest id a byte can hold. It and -1 must read as zero rather than
    // reach outside the counters.
    for (int id = 0; id <= 256; ++id)
        EXPECT_EQ(codec.receivedCount(id), 0u);
    EXPECT_EQ(codec.receivedCount(-1), 0u);
}

TEST(Codec, ReceptionRateWithAndWithoutExpectedRate)
{
    MsgCodec codec;
    ASSERT_EQ(codec.create(MsgCodec::Kova), 1);
    // Without this rule the rate would be 0 / 0.
    EXPECT_EQ(codec.receptionRate(7, false), 0.0f);  // nothing received, nothing lost
    for (uint8_t seq : {0, 1, 2, 5}) {               // 3 and 4 lost
        const hw::Bytes f = motionFrame(7, seq);
        codec.feed(f.data(), f.size());
        codec.countMotionFrame();
        codec.popMessage();
    }
    EXPECT_FLOAT_EQ(codec.receptionRate(7, false), 4.0f / 6.0f);
    // With an expected rate the reading is received per expected message since the last
    // reading, on a monotonic clock.
    codec.setExpectedRate(60);
    codec.receptionRate(7, true);  // zeroes the counts, stamps the time
    EXPECT_EQ(codec.receivedCount(7), 0u);
    EXPECT_EQ(codec.lostCount(7), 0u);
    for (uint8_t seq = 6; seq < 16; ++seq) {
        const hw::Bytes f = motionFrame(7, seq);
        codec.feed(f.data(), f.size());
        codec.countMotionFrame();
        codec.popMessage();
    }
    // The sleep sets a lower bound on the elapsed time and so an upper bound on the rate: 10 /
    // (0.020 * 60) is about 8.3. A longer sleep on a busy machine only lowers the reading, so the
    // test does not depend on timing.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const float r = codec.receptionRate(7, true);
    EXPECT_GT(r, 0.0f);
    EXPECT_LE(r, 10.0f / (0.020f * 60.0f));  // at least 20 ms passed
    codec.resetStatistics();
    EXPECT_EQ(codec.receptionRate(7, false), 0.0f);
}

TEST(Codec, CreateSwitchAndTheEmptyCodec)
{
    MsgCodec empty;
    const hw::Bytes a = ack(2);
    EXPECT_EQ(empty.feed(a.data(), a.size()), 0);
    uint32_t id = 0;
    EXPECT_FALSE(empty.currentMessageId(&id));
    EXPECT_FALSE(empty.popMessage());
    EXPECT_EQ(empty.decodeCurrent(0, nullptr, 0, false), 0u);
    // The 99 shows that buildCommand() writes a zero length even when it returns null.
    size_t len = 99;
    EXPECT_EQ(empty.buildCommand(0, &len), nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(empty.family(), -1);

    MsgCodec bad;
    // A refused family leaves the codec empty, so the create() after it can still succeed.
    EXPECT_EQ(bad.create(7), 0);
    EXPECT_EQ(bad.create(MsgCodec::Pivra), 1);
    EXPECT_EQ(bad.create(MsgCodec::Kova), 0);  // never replaces an existing family

    // Settings made before create() are kept.
    MsgCodec early;
    early.setGapCounting(0);
    ASSERT_EQ(early.create(MsgCodec::Kova), 1);

    // Switching keeps the queued messages, the partial frame and the sequence number.
    MsgCodec codec;
    ASSERT_EQ(codec.create(MsgCodec::Legacy), 1);
    // This command uses sequence number 0; the one built after the switch must carry 1.
    ASSERT_NE(codec.buildCommand(0, &len), nullptr);
    const hw::Bytes m = motionFrame(4, 1);
    const hw::Bytes s = cat({a, m});
    // 40 of the 50 bytes: the whole acknowledgement and 27 of the 37 motion bytes. Popping the
    // acknowledgement later must not drop those 27.
    ASSERT_NE(codec.feed(s.data(), s.size() - 10), 0);
    ASSERT_TRUE(codec.switchFamily(MsgCodec::Kova));
    EXPECT_EQ(codec.family(), MsgCodec::Kova);
    EXPECT_FALSE(codec.switchFamily(9));
    EXPECT_EQ(codec.family(), MsgCodec::Kova);  // the old pair stays
    ASSERT_TRUE(codec.currentMessageId(&id));
    EXPECT_EQ(id, 0x02000000u);
    EXPECT_TRUE(codec.popMessage());
    ASSERT_NE(codec.feed(s.data() + s.size() - 10, 10), 0);
    const uint8_t* frame = nullptr;
    ASSERT_TRUE(codec.currentFrame(&frame, &len));
    EXPECT_EQ(hw::Bytes(frame, frame + len), m);
    EXPECT_EQ(codec.currentStreamOffset(), a.size());
    const uint8_t* cmd = codec.buildCommand(0, &len);
    ASSERT_NE(cmd, nullptr);
    EXPECT_EQ(cmd[2], 1);  // the sequence number went on
}

TEST(Codec, BuildAndResendThroughTheFamilyGenerator)
{
    MsgCodec codec;
    ASSERT_EQ(codec.create(MsgCodec::Kova), 1);
    size_t len = 0;
    const uint8_t* f = codec.buildCommand(0, &len);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(len, 13u);
    // A copy, so that the comparison with lastCommand() holds even if both calls return the same
    // storage.
    const hw::Bytes built(f, f + len);
    EXPECT_TRUE(hw::isValidFrameAt(built.data(), built.size(), 0));
    size_t again = 0;
    const uint8_t* last = codec.lastCommand(&again);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(hw::Bytes(last, last + again), built);

    MsgCodec pivra;
    ASSERT_EQ(pivra.create(MsgCodec::Pivra), 1);
    EXPECT_EQ(pivra.buildCommand(0, &len), nullptr);
    EXPECT_EQ(len, 0u);
}

TEST(Codec, DecodeCurrentAsksSizeThenDecodesAndPops)
{
    MsgCodec codec;
    ASSERT_EQ(codec.create(MsgCodec::Kova), 1);
    const hw::Bytes m = motionFrame(9, 3);
    ASSERT_NE(codec.feed(m.data(), m.size()), 0);
    // A null buffer asks only for the record size; with the last argument false the message stays
    // queued for the real call.
    const size_t need = codec.decodeCurrent(zucore::comm::kMsgMotionRecord, nullptr, 0, false);
    ASSERT_EQ(need, 67u);
    EXPECT_EQ(codec.queuedCount(), 1u);
    std::vector<uint8_t> rec(need);
    EXPECT_EQ(codec.decodeCurrent(zucore::comm::kMsgMotionRecord, rec.data(), rec.size(), true), need);
    EXPECT_EQ(rec[0], 9);  // sensor id
    EXPECT_EQ(codec.queuedCount(), 0u);
    EXPECT_EQ(codec.decodeCurrent(zucore::comm::kMsgMotionRecord, rec.data(), rec.size(), true), 0u);
}

// Records that carry a secret are zeroed in the receive buffer as they are popped; the
// buffer is only released, not freed, so a plain pop leaves the bytes readable there.
TEST(Codec, AWipedPopZeroesTheFrameInTheReceiveBuffer)
{
    for (const bool decode : {false, true}) {
        SCOPED_TRACE(decode ? "decodeCurrentWiped" : "popMessage(true)");
        MsgCodec codec;
        ASSERT_EQ(codec.create(MsgCodec::Kova), 1);
        const hw::Bytes a = motionFrame(4, 1);
        const hw::Bytes b = motionFrame(5, 2);
        hw::Bytes both = a;
        both.insert(both.end(), b.begin(), b.end());
        ASSERT_NE(codec.feed(both.data(), both.size()), 0);

        // This pointer is read again after the pop, so nothing may be fed in between: a feed could
        // move or overwrite the buffer.
        const uint8_t* first = nullptr;
        size_t len = 0;
        ASSERT_TRUE(codec.currentFrame(&first, &len));
        ASSERT_EQ(hw::Bytes(first, first + len), a);
        if (decode) {
            std::vector<uint8_t> rec(67);
            EXPECT_EQ(codec.decodeCurrentWiped(zucore::comm::kMsgMotionRecord, rec.data(), rec.size()), 67u);
            EXPECT_EQ(rec[0], 4);
        } else {
            EXPECT_TRUE(codec.popMessage(true));
        }
        // Only this frame may be cleared; the one behind it in the same buffer is compared in full
        // below.
        EXPECT_EQ(hw::Bytes(first, first + len), hw::Bytes(len, 0));

        // The next frame is whole and a plain pop keeps its bytes.
        const uint8_t* second = nullptr;
        ASSERT_TRUE(codec.currentFrame(&second, &len));
        ASSERT_EQ(hw::Bytes(second, second + len), b);
        EXPECT_TRUE(codec.popMessage());
        EXPECT_EQ(hw::Bytes(second, second + len), b);
    }
}

TEST(Codec, KeyFillOptionReachesTheKeyRecordAndSurvivesASwitch)
{
    hw::Bytes payload(16);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(0x10 + i);
    const hw::Bytes f = hw::dataFrame(1, 0xC0, 0xA0, 0x16, payload);
    const uint8_t fill[4] = {0xA1, 0xB2, 0xC3, 0xD4};

    MsgCodec codec;
    // Set before any family exists, the fill has to pass through create() and then through the
    // switch.
    codec.setKeyFill(fill);
    ASSERT_EQ(codec.create(MsgCodec::Legacy), 1);
    ASSERT_TRUE(codec.switchFamily(MsgCodec::Kova));
    ASSERT_NE(codec.feed(f.data(), f.size()), 0);
    uint8_t key[16] = {};
    ASSERT_EQ(codec.decodeCurrent(0x04160000, key, sizeof key, true), 16u);
    // The four fill bytes replace key bytes 0, 2, 4 and 6; the others come from the payload, 0x10
    // + i.
    const uint8_t want[16] = {0xA1, 0x11, 0xB2, 0x13, 0xC3, 0x15, 0xD4, 0x17,
                              0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F};
    EXPECT_EQ(0, std::memcmp(key, want, sizeof key));
}

} // namespace
