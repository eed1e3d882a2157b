// Stopping a router scan the hub never answers: the simulated hub on a pseudo-terminal in
// real time, with the real serial link and worker.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <string>

#include "tests/support/devices/devicekit.h"
#include "tests/support/devices/ptykovaequipment.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelperimpl.h"
#include "zucore/comm/requireresult.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace scanstop {

using devicekit::PtyKovaEquipment;

struct PtyHub {
    explicit PtyHub(const hubsim::Config& cfg)
        : hub(cfg)
        , link(hub)
    {
        devicekit::app();
        EXPECT_TRUE(link.open());
        link.start();
        device = std::make_unique<PtyKovaEquipment>(link.slavePath());
        EXPECT_TRUE(device->initialize());
        device->setDelegate(&results);
        device->setAsyncDelegate(&motion);
    }
    ~PtyHub()
    {
        device.reset();
        link.stop();
    }
    KovaHelperImpl& kova() { return *device->kova(); }
    size_t scansTaken() const
    {
        size_t n = 0;
        for (const auto& r : hub.commandLog())
            n += r.name == "scan";
        return n;
    }
    // Waits for the next result; it is at results.seen.back().
    bool nextResult(int timeoutMs = 10000) { return results.waitCount(results.seen.size() + 1, timeoutMs); }

    hubsim::Hub hub;
    hubsim::PtyLink link;
    devicekit::ResultLog results;
    devicekit::MotionLog motion;
    std::unique_ptr<PtyKovaEquipment> device;
};

// Longest a stopped scan may take to report: half of one of the hub's 60 s windows, so a
// scan that went on after the stop cannot pass for a stopped one, however busy the machine.
constexpr int kStopBoundMs = 30000;

}  // namespace scanstop

using namespace scanstop;

TEST(KovaScanStop, AStoppedScanEndsAtOnceTheHubStaysUsableAndStreamingGoesOn)
{
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "1-3");
    cfg.routers = {{"LabNet", 6, -48, 1}};
    cfg.failures.push_back(devicekit::failure("no-answer@scan"));
    PtyHub h(cfg);
    ASSERT_TRUE(h.kova().startCapture(0));
    ASSERT_TRUE(h.nextResult());
    ASSERT_EQ(h.results.seen.back().code, 0);
    ASSERT_TRUE(devicekit::processUntil([&] { return h.motion.count() > 20; }, 10000));

    // The hub acknowledges the scan and never sends the list.
    ASSERT_TRUE(h.kova().requireNearbyWifiRouters());
    ASSERT_TRUE(devicekit::processUntil([&] { return h.scansTaken() == 1; }, 10000));
    devicekit::processFor(300);
    const size_t motionBefore = h.motion.count();
    EXPECT_EQ(h.results.seen.size(), 1u) << "still waiting for the list";

    ASSERT_TRUE(h.kova().cancelNearbyWifiRouters());
    ASSERT_TRUE(h.nextResult(kStopBoundMs)) << "the scan went on after the stop";
    EXPECT_EQ(h.results.seen.back().id, 10);
    EXPECT_EQ(h.results.seen.back().code, kResultCancelled);
    EXPECT_EQ(h.scansTaken(), 1u) << "a stopped scan is not sent again";

    // Motion keeps coming, and a scan the hub answers lists its routers.
    ASSERT_TRUE(devicekit::processUntil([&] { return h.motion.count() > motionBefore + 20; }, 10000));
    h.hub.removeFailures(hubsim::Failure::NoAnswer, "scan");
    ASSERT_TRUE(h.kova().requireNearbyWifiRouters());
    ASSERT_TRUE(h.nextResult());
    EXPECT_EQ(h.results.seen.back().type, 4);
    EXPECT_EQ(h.results.seen.back().text, "LabNet;");
    EXPECT_TRUE(h.kova().isCapturing());
}

TEST(KovaScanStop, AStopEndsTheQueuedScansTooAndNotTheOnesAskedForAfterIt)
{
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "1-3");
    cfg.routers = {{"Guest", 1, -70, 0}};
    cfg.failures.push_back(devicekit::failure("no-answer@scan"));
    PtyHub h(cfg);
    // Two scans: the first is under way, the second waits behind it.
    ASSERT_TRUE(h.kova().requireNearbyWifiRouters());
    ASSERT_TRUE(h.kova().requireNearbyWifiRouters());
    ASSERT_TRUE(devicekit::processUntil([&] { return h.scansTaken() == 1; }, 10000));
    devicekit::processFor(100);
    ASSERT_TRUE(h.kova().cancelNearbyWifiRouters());
    ASSERT_TRUE(h.results.waitCount(2, 2 * kStopBoundMs));
    for (const auto& seen : h.results.seen) {
        EXPECT_EQ(seen.id, 10);
        EXPECT_EQ(seen.code, kResultCancelled);
    }
    EXPECT_EQ(h.scansTaken(), 1u) << "the queued scan never went out";

    // A stop with no scan pending changes nothing for the next one.
    h.hub.removeAllFailures();
    ASSERT_TRUE(h.kova().cancelNearbyWifiRouters());
    ASSERT_TRUE(h.kova().requireNearbyWifiRouters());
    ASSERT_TRUE(h.nextResult());
    EXPECT_EQ(h.results.seen.back().type, 4);
    EXPECT_EQ(h.results.seen.back().text, "Guest;");
}
