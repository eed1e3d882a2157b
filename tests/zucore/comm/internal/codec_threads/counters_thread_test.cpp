// The reception counters of a codec are read from another thread while its owner thread
// feeds and counts (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tools/hubsim/wire/framewriter.h"
#include "zucore/comm/msgcodec.h"

namespace {

using zucore::comm::MsgCodec;
namespace hw = hubsim::wire;

TEST(CodecCounters, ReadFromAnotherThreadWhileTheOwnerCounts)
{
    constexpr int kSensors = 5;
    constexpr int kPerSensor = 4000;

    // One stream: sensors in turn, each with its own running sequence number, with a
    // junk byte and a broken frame now and then.
    hw::Bytes stream;
    hw::Bytes packed(31, 0x42);
    for (int i = 0; i < kPerSensor; ++i) {
        for (int s = 1; s <= kSensors; ++s) {
            const hw::Bytes f = hw::fixedFrame(9, static_cast<uint8_t>(i), static_cast<uint8_t>(s), packed);
            stream.insert(stream.end(), f.begin(), f.end());
        }
        if (i % 100 == 0) {
            hw::Bytes bad = hw::fixedFrame(2, 1, 0xC0, {0xA0});
            bad[11] ^= 0xFF;
            stream.insert(stream.end(), bad.begin(), bad.end());
            stream.push_back(0x00);
        }
    }

    MsgCodec codec;
    ASSERT_EQ(codec.create(MsgCodec::Kova), 1);
    std::atomic<bool> done{false};
    std::atomic<bool> monotonic{true};
    std::atomic<uint64_t> reads{0};

    std::thread reader([&] {
        uint32_t last[kSensors + 1] = {};
        // At least one round; then until the owner is done, bounded all the same.
        int round = 0;
        do {
            for (int s = 1; s <= kSensors; ++s) {
                const uint32_t n = codec.receivedCount(s);
                if (n < last[s])
                    monotonic = false;
                last[s] = n;
                (void)codec.lostCount(s);
                (void)codec.receptionRate(s, false);
            }
            (void)codec.noiseBytes();
            (void)codec.badFrames();
            reads.fetch_add(1, std::memory_order_relaxed);
        } while (!done.load() && ++round < 50000000);
    });

    std::thread owner([&] {
        uint8_t record[128];
        for (size_t at = 0; at < stream.size(); at += 256) {
            const size_t n = std::min<size_t>(256, stream.size() - at);
            codec.feed(stream.data() + at, n);
            uint32_t id = 0;
            while (codec.currentMessageId(&id)) {
                codec.countMotionFrame();
                codec.decodeCurrent(zucore::comm::kMsgMotionRecord, record, sizeof record, true);
            }
        }
        done = true;
    });

    owner.join();
    reader.join();

    EXPECT_TRUE(monotonic.load());
    EXPECT_GT(reads.load(), 0u);
    for (int s = 1; s <= kSensors; ++s) {
        EXPECT_EQ(codec.receivedCount(s), static_cast<uint32_t>(kPerSensor)) << s;
        EXPECT_EQ(codec.lostCount(s), 0u) << s;
    }
    EXPECT_EQ(codec.badFrames(), static_cast<uint64_t>(kPerSensor / 100));
    EXPECT_EQ(codec.noiseBytes(), static_cast<uint64_t>(kPerSensor / 100) * 14);
}

} // namespace
