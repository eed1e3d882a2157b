// A minute of noisy stream in virtual time: junk between frames, duplicates and frames
// with a wrong CRC. Every intact frame reaches the receiver once per sending, in order.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/devices/devicekit.h"
#include "zucore/comm/kovaprotocol.h"

using namespace zucore::comm;
using devicekit::FakeLinkEquipment;
using devicekit::MotionLog;

TEST(KovaNoisyLink, EveryIntactFrameOncePerSendingInOrder)
{
    MotionLog motion;
    hubsim::Config cfg = devicekit::kovaHub();
    for (const char* f : {"garbage=5", "duplicate=5", "bad-crc=5"})
        cfg.failures.push_back(devicekit::failure(f));
    cfg.recordMotion = true;
    cfg.seed = 23;
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    d.setAsyncDelegate(&motion);
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    ASSERT_EQ(d.results.seen[0].code, 0);
    const int64_t t0 = d.clock.nowMs();
    ASSERT_TRUE(devicekit::processUntil([&] { return d.clock.nowMs() - t0 >= 60000; }, 600000));
    ASSERT_TRUE(d.kova()->stopCapture());
    ASSERT_TRUE(d.results.waitCount(2));
    EXPECT_EQ(d.results.seen[1].id, 3);
    EXPECT_EQ(d.results.seen[1].code, 0);
    ASSERT_TRUE(devicekit::processUntil([&] { return motion.count() == d.hub.sentMotion().size(); }));
    std::map<int, uint64_t> codecLost;
    for (int id = 1; id <= 17; ++id)
        codecLost[id] = d.kova()->protocol()->codec().lostCount(id);
    d.shutdown();

    const auto sent = d.hub.sentMotion();
    const auto got = motion.frames();
    ASSERT_EQ(got.size(), sent.size());
    EXPECT_GT(got.size(), 60u * 17u * 50u);  // a minute of 60 frames per second per sensor
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], sent[i]) << "frame " << i;

    // Lost counts follow the codec's rule over what was received: the sequence distance
    // minus one, a repeat counting as a full turn of 255.
    std::map<int, int> last;
    std::map<int, uint64_t> expectLost;
    for (const auto& f : got) {
        const int s = f[3], q = f[2];
        auto it = last.find(s);
        if (it != last.end())
            expectLost[s] += uint64_t(it->second < q ? q - it->second - 1 : q - it->second + 255);
        last[s] = q;
    }
    uint64_t corrupted = 0, duplicated = 0;
    for (const auto& [id, c] : d.hub.sensorCounts()) {
        EXPECT_EQ(codecLost[id], expectLost[id]) << int(id);
        corrupted += c.corrupted;
        duplicated += c.duplicated;
    }
    EXPECT_GT(corrupted, 0u);
    EXPECT_GT(duplicated, 0u);
}
