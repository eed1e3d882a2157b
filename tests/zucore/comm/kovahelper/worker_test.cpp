// The Kova worker against the simulated hub in virtual time: start paths, the restart after
// the hub's error report, posture and compass delegates, stops, failed links, host address
// and the accessors read while the IO thread rewrites what they show.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/netif/netif.h"
#include "tests/support/devices/devicekit.h"
#include "zucore/comm/equipmentimpl.h"
#include "zucore/comm/hostaddresssource.h"
#include "zucore/comm/kovaprotocol.h"
#include <cstring>

using namespace zucore::comm;
using namespace zucore::comm::internal;
using devicekit::FakeLinkEquipment;
using devicekit::MotionLog;

namespace kovaworker {

// Keeps the hub's own order and any repeats, so comparing this list with an expected one catches
// an extra or reordered command as well as a missing one.
std::vector<std::string> names(const FakeLinkEquipment& d)
{
    std::vector<std::string> out;
    for (const auto& r : d.hub.commandLog())
        out.push_back(r.name);
    return out;
}

// One hub version with what a start against it must lead to: the exact command sequence, the flags
// that every sensor ends up with, and the hub name, which is empty for the rows that start through
// queries.
struct StartRow {
    const char* version;
    std::vector<std::string> commands;
    uint32_t sensorFlags;
    const char* hubName;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// StartRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const StartRow& r, std::ostream* os)
{
    *os << r.version;
}

// The IO thread writes here while the test thread reads, so both fields are touched under the
// mutex. The ok flag is sticky: one bad record leaves it false however many good ones follow.
struct PostureLog : KovaHelper::IAsyncSensorPostureDelegate {
    void onPosture(HWCP_SENSORID id, const HWCP_QUATERNION* first, const HWCP_MOTIONRECORD* record) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        // The null test on the record comes before its samples are used, so a missing record turns
        // ok false instead of being dereferenced. The quaternion pointer must point into the
        // record itself; an equal copy elsewhere would fail.
        ok = ok && record && first == &record->samples[0] && record->sensorId == id && id >= 1 && id <= 17 &&
             record->sampleCount == 2;
    }
    size_t seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    // Read under the lock: the IO thread may still be delivering.
    bool allOk()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ok;
    }
    std::mutex mutex;
    size_t count = 0;
    bool ok = true;
};

// Shares the locking and the sticky ok flag of PostureLog, because samples also arrive on the IO
// thread while the test polls the count.
struct CompassLog : KovaHelper::IAsyncCompassDataDelegate {
    // The expected sample follows from the field's strength and dip: 500 * cos 60 = 250 along x,
    // nothing along y, and 500 * sin 60 = 433 along z with a negative sign. As z arrives unsigned,
    // it is cast to int16_t before being compared with -433.
    void onCompassData(HWCP_SENSORID id, uint16_t x, uint16_t y, uint16_t z) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++count;
        // The hub's default field, 500 LSB pointing north and 60 degrees down, unturned.
        ok = ok && x == 250 && y == 0 && int16_t(z) == -433;
        (void)id;
    }
    size_t seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
    // Read under the lock: the IO thread may still be delivering.
    bool allOk()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return ok;
    }
    std::mutex mutex;
    size_t count = 0;
    bool ok = true;
};

using devicekit::GateReceiver;

// Starts with a null address and no interfaces; a test assigns both fields to build each case.
// interfaces() hands out a pointer to the member, so an installed source has to stay alive until
// it is replaced.
struct FakeHostSource : HostAddressSource {
    NetAddress address;
    platform::FixedNetInterfaces netifs{{}};
    NetAddress hostAddress() const override { return address; }
    const platform::NetInterfaceSource* interfaces() const override { return &netifs; }
};

// Builds an interface that is up and running and holds the given address, so that this address
// counts as one of the computer's own when a host address is checked against the list.
platform::NetInterfaceInfo lanInterface(const char* ip)
{
    platform::NetInterfaceInfo i;
    i.name = "eth0";
    i.up = true;
    i.running = true;
    i.addresses.push_back({QHostAddress(QString(ip)), QHostAddress(QString("255.255.255.0"))});
    return i;
}

} // namespace kovaworker

using namespace kovaworker;

class KovaStartPaths : public ::testing::TestWithParam<StartRow> {};

// Waits for the start's result before looking at anything else, since the names, flags and
// frequency compared here are filled in by the exchanges that the start runs on the IO thread.
TEST_P(KovaStartPaths, FollowTheHubVersion)
{
    MotionLog motion;
    const StartRow& row = GetParam();
    FakeLinkEquipment d(devicekit::kovaHub(row.version));
    ASSERT_TRUE(d.initialize());
    d.setAsyncDelegate(&motion);
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    EXPECT_EQ(d.results.seen[0].id, 1);
    EXPECT_EQ(d.results.seen[0].code, 0);
    EXPECT_EQ(names(d), row.commands);
    EXPECT_EQ(d.kova()->hubName(), row.hubName);
    EXPECT_EQ(d.kova()->dataFrequency(), 120);
    EXPECT_TRUE(d.kova()->isCapturing());
    const auto sensors = d.kova()->sensorList();
    ASSERT_EQ(sensors.size(), 17u);
    for (const auto& s : sensors)
        EXPECT_EQ(s.flags, row.sensorFlags) << int(s.sensorId);
    EXPECT_EQ(d.sensorIds().front(), 1);
    // With 17 sensors, 170 frames come to ten per sensor on average, so this shows a running
    // stream and not a single burst after the start.
    ASSERT_TRUE(devicekit::processUntil([&] { return motion.count() >= 170; }));

    // The version is known now: a second start does not ask again.
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(2));
    EXPECT_EQ(d.received("hub-versions"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, KovaStartPaths,
    ::testing::Values(StartRow{"1.0.1.26", {"hub-versions", "serials"}, SensorInfo::HasSerial, ""},
                      StartRow{"1.0.1.27", {"hub-versions", "versions", "serials"},
                               SensorInfo::HasSerial | SensorInfo::HasVersion, ""},
                      StartRow{"1.0.2.0", {"hub-versions", "start"}, SensorInfo::HasSerial | SensorInfo::HasVersion,
                               "KVHUB000123"}),
    [](const ::testing::TestParamInfo<StartRow>& i) { return "v" + std::to_string(i.index); });

// On this path no start command goes out. The serial query is the second and last command, so it
// has to carry the flag that sets the hub streaming.
TEST(KovaStart, SerialQueryFlagStartsTheStream)
{
    FakeLinkEquipment d(devicekit::kovaHub("1.0.1.26"));
    ASSERT_TRUE(d.initialize());
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    const auto log = d.hub.commandLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].frame[8], 2) << "the start flag";
}

// The start ends at its first failed query, so the start command is not sent and no firmware
// version is kept. A worker that has not been started does answer an error report, so it is the
// start attempt that sets the latch, and failing does not open it again.
TEST(KovaStart, FailedVersionQueryReportsSixAndLeavesTheLatchSet)
{
    hubsim::Config cfg = devicekit::kovaHub();
    cfg.failures.push_back(devicekit::failure("no-ack@hub-versions"));
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    EXPECT_EQ(d.results.seen[0].id, 6);
    EXPECT_EQ(d.results.seen[0].code, 7);
    EXPECT_EQ(d.received("start"), 0u);
    EXPECT_FALSE(d.kova()->hubFirmwareVersion().has_value());

    d.hub.injectErrorReport(d.clock.nowMs());
    // Waiting for a count cannot show that nothing came, so a stretch of virtual time is run first
    // and the absence of a result and of a restart is checked afterwards.
    devicekit::processFor(300);
    EXPECT_EQ(d.results.seen.size(), 1u) << "the latch holds: the report is ignored";
    EXPECT_EQ(d.received("restart"), 0u);
}

// The middle path asks for hub versions, sensor versions and serials in that order. A refusal at
// the second step ends the start with that step's own result, so the serials are not requested and
// the sensor list stays empty.
TEST(KovaStart, FailedSensorVersionQueryOnTheMiddlePathReports22)
{
    hubsim::Config cfg = devicekit::kovaHub("1.0.1.27");
    cfg.failures.push_back(devicekit::failure("answer-refuse@versions"));
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    EXPECT_EQ(d.results.seen[0].id, 22);
    EXPECT_EQ(d.results.seen[0].code, 6);
    EXPECT_EQ(d.received("serials"), 0u);
    EXPECT_TRUE(d.kova()->sensorList().empty());
}

// The type is spread over two bytes of the start frame: 0 gives 0 and 0, 1 gives 1 and 0, and 5
// gives 0 and 1. Each value gets a new hub and worker, so the last logged command belongs to that
// start.
TEST(KovaStart, GyroTypeChoosesTheStartMode)
{
    for (int g : {0, 1, 5}) {
        FakeLinkEquipment d(devicekit::kovaHub());
        ASSERT_TRUE(d.initialize());
        ASSERT_TRUE(d.kova()->startCapture(g));
        ASSERT_TRUE(d.results.waitCount(1));
        const auto log = d.hub.commandLog();
        ASSERT_EQ(log.back().name, "start");
        EXPECT_EQ(log.back().frame[8], g == 1 ? 1 : 0) << g;
        EXPECT_EQ(log.back().frame[9], g == 0 || g == 1 ? 0 : 1) << g;
    }
}

// Follows one report through the worker: the start reports success, the first hub error report
// makes the worker write the restart frame three times, detach the async delegate and report id 0
// with code 11, and the latch then blocks the second report.
TEST(KovaRestart, ErrorReportAfterTheStartExchangeRestartsOnce)
{
    MotionLog motion;
    hubsim::Config cfg = devicekit::kovaHub();
    cfg.failures.push_back(devicekit::failure("error-report"));
    cfg.errorReports = 2;
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    d.setAsyncDelegate(&motion);
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(devicekit::processUntil([&] { return d.results.count(0, 11) == 1; }));
    EXPECT_EQ(d.results.seen[0].id, 1);
    // The restart detaches the receiver, which is why the test has to set the delegate again
    // before its next start; otherwise the new stream would have nobody to go to.
    EXPECT_FALSE(d.deviceObject()->hasAsyncDelegate());
    // Taken once the delegate is gone, so any frame that still got through during the next 300 ms
    // would show up as a difference.
    const size_t frames = motion.count();
    devicekit::processFor(300);
    EXPECT_EQ(motion.count(), frames) << "no frame reaches the receiver any more";
    EXPECT_EQ(d.results.count(0, 11), 1u) << "the second report is ignored";
    EXPECT_EQ(d.received("restart"), 3u);
    const auto log = d.hub.commandLog();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[log.size() - 1].frame, log[log.size() - 3].frame) << "one frame written three times";

    // The next start through the start exchange opens the latch again.
    d.setAsyncDelegate(&motion);
    ASSERT_TRUE(d.kova()->startCapture(0));
    // The next report is injected only after the second start has reported success, because the
    // latch opens through the start exchange and a report that came too early could still be
    // ignored.
    ASSERT_TRUE(devicekit::processUntil([&] { return d.results.count(1, 0) == 2; }));
    d.hub.injectErrorReport(d.clock.nowMs());
    ASSERT_TRUE(devicekit::processUntil([&] { return d.results.count(0, 11) == 2; }));
    // The log is cumulative: three writes for the first answered report and three for this one.
    EXPECT_EQ(d.received("restart"), 6u);
}

// The latch is open before any start, so a report alone is enough to set off the three restart
// writes and the result. The report is timed 10 ms ahead on the virtual clock.
TEST(KovaRestart, FreshWorkerAnswersAReport)
{
    FakeLinkEquipment d(devicekit::kovaHub());
    ASSERT_TRUE(d.initialize());
    d.hub.injectErrorReport(d.clock.nowMs() + 10);
    ASSERT_TRUE(devicekit::processUntil([&] { return d.results.count(0, 11) == 1; }));
    EXPECT_EQ(d.received("restart"), 3u);
}

class KovaRestartIgnored : public ::testing::TestWithParam<const char*> {};

// These versions start through queries and not through the start exchange, so the latch stays set
// after a successful start. The same report that restarts a newer hub is ignored here: the
// delegate stays attached and the stream goes on.
TEST_P(KovaRestartIgnored, AfterTheQueryPaths)
{
    MotionLog motion;
    hubsim::Config cfg = devicekit::kovaHub(GetParam());
    cfg.failures.push_back(devicekit::failure("error-report"));
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    d.setAsyncDelegate(&motion);
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    const size_t frames = motion.count();
    devicekit::processFor(300);
    EXPECT_EQ(d.results.seen.size(), 1u);
    EXPECT_EQ(d.received("restart"), 0u);
    EXPECT_TRUE(d.deviceObject()->hasAsyncDelegate());
    EXPECT_GT(motion.count(), frames) << "frames still flow";
}

INSTANTIATE_TEST_SUITE_P(Versions, KovaRestartIgnored, ::testing::Values("1.0.1.26", "1.0.1.27"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return "v" + std::to_string(i.index); });

// The hub's own counter shows that sensor 1 did send, while the codec's count for it stays at
// zero. Frames are therefore dropped before they are counted when no receiver is set.
TEST(KovaMotion, FramesWithoutAReceiverAreDroppedUncounted)
{
    FakeLinkEquipment d(devicekit::kovaHub());
    ASSERT_TRUE(d.initialize());
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    ASSERT_TRUE(devicekit::processUntil([&] { return d.hub.sensorCounts()[1].sent > 50; }));
    // Gives frames already sent time to reach the worker, so that a zero count means they were
    // dropped and not that they are still on the way.
    devicekit::processFor(50);
    EXPECT_EQ(d.kova()->protocol()->codec().receivedCount(1), 0u);
}

TEST(KovaPosture, DecodedRecordsTakeThePlaceOfRawFrames)
{
    MotionLog motion;
    PostureLog posture;
    FakeLinkEquipment d(devicekit::kovaHub());
    ASSERT_TRUE(d.initialize());
    d.setAsyncDelegate(&motion);
    // Set before the start, so no raw frame can slip through ahead of it and the motion count can
    // be expected to be exactly zero.
    ASSERT_TRUE(d.kova()->setAsyncSensorPostureDelegate(&posture));
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    ASSERT_TRUE(devicekit::processUntil([&] { return posture.seen() >= 200; }));
    EXPECT_TRUE(posture.allOk());
    EXPECT_EQ(motion.count(), 0u);

    // Clearing the posture delegate brings raw frames back to the motion delegate without a new
    // start. The two kinds of delivery exclude each other, so the posture count must stand still
    // from here on.
    ASSERT_TRUE(d.kova()->clearAsyncSensorPostureDelegate());
    ASSERT_TRUE(devicekit::processUntil([&] { return motion.count() >= 200; }));
    const size_t postures = posture.seen();
    devicekit::processFor(100);
    EXPECT_EQ(posture.seen(), postures);
    for (const auto& f : motion.frames())
        EXPECT_EQ(f.size(), 37u);
}

// A posture delegate that holds the first call until it is let go.
struct HeldPosture : KovaHelper::IAsyncSensorPostureDelegate {
    // Blocks the IO thread inside a delivery. The wait gives up the mutex, so the test can read
    // inside and set released meanwhile. The predicate covers spurious wake-ups and a release that
    // comes before the wait, and since released stays true, later calls pass straight through.
    void onPosture(HWCP_SENSORID, const HWCP_QUATERNION*, const HWCP_MOTIONRECORD*) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        inside = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;
};

// Clearing must not return while a delivery is running, as a caller may destroy the delegate right
// after it. The test parks the IO thread inside the delegate, clears from a second thread, and
// checks that the clearing finishes only after the delegate is let go.
TEST(KovaPosture, ClearingWaitsForTheCallInFlight)
{
    // Declared before the equipment, so it is destroyed after it and outlives the worker that
    // calls it.
    HeldPosture held;
    FakeLinkEquipment d(devicekit::kovaHub());
    ASSERT_TRUE(d.initialize());
    ASSERT_TRUE(d.kova()->setAsyncSensorPostureDelegate(&held));
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(devicekit::processUntil([&] {
        std::lock_guard<std::mutex> lock(held.mutex);
        return held.inside;
    }));
    std::atomic<bool> cleared{false};
    // Clearing is expected to block, so it runs on its own thread; this one has to stay free to
    // release the delegate.
    std::thread clearer([&] {
        d.kova()->clearAsyncSensorPostureDelegate();
        cleared = true;
    });
    // The delegate is still inside its call: clearing may not have returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(cleared.load());
    {
        // The flag changes under the mutex so that the delegate cannot miss it between testing the
        // predicate and going to sleep. This has to come before the join: the clearer waits for
        // the delegate and the delegate waits for this flag, so joining first would hang.
        std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
    }
    held.changed.notify_all();
    clearer.join();
    EXPECT_TRUE(cleared.load());
}

TEST(KovaCompass, SamplesOnlyBetweenStartAndStop)
{
    CompassLog compass;
    hubsim::Config cfg = devicekit::kovaHub();
    // Stopping the compass sends stop-transmission. With that refused, the hub goes on producing
    // samples, which lets the test tell the worker's own cut-off from a hub that simply went
    // quiet.
    cfg.failures.push_back(devicekit::failure("ack-refuse@stop-transmission"));
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    ASSERT_TRUE(d.kova()->startCompassData(3, &compass));
    ASSERT_TRUE(d.results.waitCount(1));
    EXPECT_EQ(d.results.seen[0].id, 25);
    EXPECT_EQ(d.results.seen[0].code, 0);
    ASSERT_TRUE(devicekit::processUntil([&] { return compass.seen() >= 50; }));
    EXPECT_TRUE(compass.allOk());

    // The hub refuses the stop and keeps sending; the worker no longer passes samples on.
    ASSERT_TRUE(d.kova()->stopCompassData(3));
    ASSERT_TRUE(d.results.waitCount(2));
    EXPECT_EQ(d.results.seen[1].id, 26);
    EXPECT_EQ(d.results.seen[1].code, 5);
    const size_t n = compass.seen();
    // The hub's counter is the yardstick: once it has sent more than 50 further samples for sensor
    // 3, an unchanged count in the log shows that the worker held them back.
    const uint64_t sent = d.hub.compassCounts()[3];
    ASSERT_TRUE(devicekit::processUntil([&] { return d.hub.compassCounts()[3] > sent + 50; }));
    EXPECT_EQ(compass.seen(), n);
    EXPECT_TRUE(d.hub.compassRunning());
}

// Here the hub accepts the stop, so the stream ends at its source and compassRunning turns false,
// unlike in the refused case. With sensors 1 to 4, 40 samples are ten per sensor on average.
TEST(KovaCompass, ModeStartsAndStops)
{
    CompassLog compass;
    FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", "1-4"));
    ASSERT_TRUE(d.initialize());
    ASSERT_TRUE(d.kova()->startCompassDataMode(&compass, 1));
    ASSERT_TRUE(d.results.waitCount(1));
    EXPECT_EQ(d.results.seen[0].id, 27);
    ASSERT_TRUE(devicekit::processUntil([&] { return compass.seen() >= 40; }));
    ASSERT_TRUE(d.kova()->stopCompassDataMode());
    ASSERT_TRUE(d.results.waitCount(2));
    EXPECT_EQ(d.results.seen[1].id, 28);
    EXPECT_EQ(d.results.seen[1].code, 0);
    EXPECT_FALSE(d.hub.compassRunning());
    EXPECT_TRUE(compass.allOk());
}

// Of the two tasks waiting when the stop is requested, stopCapture still runs and reports, while
// stopTransmission is dropped without a result. The single stop-transmission command in the hub's
// log therefore comes from stopCapture.
TEST(KovaStop, StopCaptureRunsAtShutdownOtherTasksAreDropped)
{
    GateReceiver gate;
    FakeLinkEquipment d(devicekit::kovaHub());
    ASSERT_TRUE(d.initialize());
    d.setAsyncDelegate(&gate);
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(d.results.waitCount(1));
    // Armed after the start has reported, since a receiver that blocks the IO thread any earlier
    // could hold up the start itself.
    gate.arm();
    ASSERT_TRUE(gate.waitInside());
    // The IO thread is inside a receiver call: both are queued before it can reach them.
    ASSERT_TRUE(d.kova()->stopTransmission());
    ASSERT_TRUE(d.kova()->stopCapture());
    // The stop is requested while the IO thread is still held. If the gate opened first, the
    // worker could run both queued tasks as ordinary ones and the test would prove nothing about
    // shutdown.
    d.kova()->requestStop();
    gate.open();
    d.shutdown();
    devicekit::processFor(100);
    ASSERT_EQ(d.results.seen.size(), 2u);
    EXPECT_EQ(d.results.seen[1].id, 3);
    EXPECT_EQ(d.results.seen[1].code, 0);
    EXPECT_EQ(d.received("stop-transmission"), 1u);
}

TEST(KovaStop, StopWithoutALinkStillReports)
{
    FakeLinkEquipment d(devicekit::kovaHub(), /*failOpen=*/true);
    // Holds the worker in its opening step, so tasks are still accepted although the link is going
    // to fail. Releasing it later makes the worker meet the failure with both tasks already
    // queued.
    d.holdOpen = true;
    ASSERT_TRUE(d.initialize());
    // Queued before the worker finds out that its link is missing.
    ASSERT_TRUE(d.kova()->stopCapture());
    ASSERT_TRUE(d.kova()->requireHubPid());
    d.holdOpen = false;
    ASSERT_TRUE(d.results.waitCount(2));
    devicekit::processFor(100);
    ASSERT_EQ(d.results.seen.size(), 2u) << "the other task is dropped";
    EXPECT_EQ(d.results.seen[0].id, 0);
    EXPECT_EQ(d.results.seen[0].code, 4);
    EXPECT_EQ(d.results.seen[1].id, 3) << "every stop ends in one result";
    EXPECT_EQ(d.results.seen[1].code, 8);
}

// Both kinds of stop report code 8 in the order they were queued, and the queued start is dropped.
// Unlike the Kova worker, this one sends no separate result for the failed link, so the first
// result seen is already that of stopCapture.
TEST(LegacyStop, StopsWithoutALinkStillReport)
{
    FakeLinkEquipment d(devicekit::legacyHub("1-6"), /*failOpen=*/true);
    d.holdOpen = true;
    ASSERT_TRUE(d.initialize());
    ASSERT_TRUE(d.legacy()->stopCapture());
    ASSERT_TRUE(d.legacy()->powerOff());
    ASSERT_TRUE(d.legacy()->startCapture());
    d.holdOpen = false;
    ASSERT_TRUE(d.results.waitCount(2));
    devicekit::processFor(100);
    ASSERT_EQ(d.results.seen.size(), 2u) << "no result for the missing link, none for the dropped task";
    EXPECT_EQ(d.results.seen[0].id, 15);
    EXPECT_EQ(d.results.seen[0].code, 8);
    EXPECT_EQ(d.results.seen[1].id, 16);
    EXPECT_EQ(d.results.seen[1].code, 8);
    // The worker has given up by now, so a new operation is refused at the call instead of being
    // queued without a result to follow.
    EXPECT_FALSE(d.legacy()->startStreaming());
}

// The helper is built directly and never initialized, so it has no worker. Operations must return
// false, getters must give empty or zero values, and a stop counts as already requested.
TEST(LegacyOpen, OperationsWithoutAWorkerReturnFalse)
{
    devicekit::app();
    SerialportLegacyHelperImpl h(QStringLiteral("/dev/null-never"));
    EXPECT_FALSE(h.startCapture());
    EXPECT_FALSE(h.startStreaming());
    EXPECT_FALSE(h.stopCapture());
    EXPECT_FALSE(h.powerOff());
    EXPECT_TRUE(h.sensorIds().empty());
    EXPECT_EQ(h.dataFrequency(), 0);
    EXPECT_EQ(h.actorCount(), 0);
    EXPECT_EQ(h.family(), 0);
    EXPECT_TRUE(h.isStopRequested());
}

TEST(KovaOpen, PortThatCannotBeOpenedReportsOnceAndRunsNoTask)
{
    FakeLinkEquipment d(devicekit::kovaHub(), /*failOpen=*/true);
    ASSERT_TRUE(d.initialize());
    // The return value is left unchecked because the call races with the failing open: it may be
    // queued or refused, and in both cases no result of its own may appear.
    d.kova()->requireHubPid();
    ASSERT_TRUE(d.results.waitCount(1));
    EXPECT_EQ(d.results.seen[0].id, 0);
    EXPECT_EQ(d.results.seen[0].code, 4);
    // The result for the failed link can be seen before the worker is marked as stopped. Waiting
    // for the mark makes the refusals below certain, including that of stopCapture, which is
    // accepted only while the worker can still report it.
    ASSERT_TRUE(devicekit::processUntil([&] { return d.kova()->isStopRequested(); }));
    EXPECT_FALSE(d.kova()->startCapture(0)) << "no result would ever come";
    EXPECT_FALSE(d.kova()->stopCapture());
    devicekit::processFor(200);
    EXPECT_EQ(d.results.seen.size(), 1u);
    EXPECT_TRUE(d.hub.commandLog().empty());
}

TEST(KovaOpen, OperationsWithoutAWorkerReturnFalse)
{
    devicekit::app();
    SerialportKovaHelperImpl h(QStringLiteral("/dev/null-never"));
    const double m[9] = {}, v[3] = {};
    // Each operation is wrapped so that one loop can check them all, and the index in the failure
    // message is the position in this list. A new operation that needs the worker belongs here
    // too.
    const std::vector<std::function<bool()>> ops = {
        [&] { return h.requireHubPid(); },
        [&] { return h.requireWifiRouterInfo(); },
        [&] { return h.requireNearbyWifiRouters(); },
        [&] { return h.requireHostAddress(); },
        [&] { return h.startCapture(0); },
        [&] { return h.stopCapture(); },
        [&] { return h.configureWifiRouter("a", "b"); },
        [&] { return h.configureWifiRouterLong("a", "b"); },
        [&] { return h.setHostAddress(NetAddress("192.168.1.2", 7009)); },
        [&] { return h.setCompassParameters(1, m, v); },
        [&] { return h.correctGyroscope(); },
        [&] { return h.startTransmission(); },
        [&] { return h.zeroSensors(); },
        [&] { return h.stopTransmission(); },
        [&] { return h.startCompassData(1, nullptr); },
        [&] { return h.stopCompassData(1); },
        [&] { return h.startCompassDataMode(nullptr, 1); },
        [&] { return h.stopCompassDataMode(); },
        [&] { return h.requireSensorsInfo(); },
        [&] { return h.sendCommand48(); },
        [&] { return h.sendCommand55(1); },
        [&] { return h.sendCommands66And67(); },
        [&] { return h.setAsyncSensorPostureDelegate(nullptr); },
        [&] { return h.clearAsyncSensorPostureDelegate(); },
        [&] { return h.requireHubFirmwareVersion(); },
        [&] { return h.requireSensorsAllCorrect(); },
        [&] { return h.acceptSensorValues({}); },
        [&] { return h.acknowledge(0); },
        [&] { return h.setSensorMode0(); },
        [&] { return h.setSensorMode5(1); },
        [&] { return h.setSensorMode7(); },
    };
    for (size_t i = 0; i < ops.size(); ++i)
        EXPECT_FALSE(ops[i]()) << "operation " << i;
    EXPECT_TRUE(h.isStopRequested());
    EXPECT_EQ(h.hubName(), "");
    EXPECT_TRUE(h.sensorList().empty());
    EXPECT_FALSE(h.isCapturing());
    EXPECT_EQ(h.dataFrequency(), 0);
    EXPECT_EQ(h.protocol(), nullptr);
}

// Each step mends one condition and leaves the next one broken: no source, a null address, an
// address of another machine, then port 0. Refusals happen at the call, so neither a result nor a
// command may follow until the last, valid address.
TEST(KovaHostAddress, RefusedUnlessLocalAndQueuedOtherwise)
{
    FakeLinkEquipment d(devicekit::kovaHub());
    ASSERT_TRUE(d.initialize());
    FakeHostSource source;
    source.netifs = platform::FixedNetInterfaces({lanInterface("192.168.7.2")});
    // Installing returns the source that was there before. It is put back at the end, because this
    // test's source lives on the stack and other tests share the installed one.
    HostAddressSource* previous = installHostAddressSource(nullptr);
    EXPECT_FALSE(d.kova()->useHostAddress()) << "no source";
    installHostAddressSource(&source);
    EXPECT_FALSE(d.kova()->useHostAddress()) << "null address";
    source.address = NetAddress("10.20.30.40", 7009);
    EXPECT_FALSE(d.kova()->useHostAddress()) << "not this computer's";
    source.address = NetAddress("192.168.7.2", 0);
    EXPECT_FALSE(d.kova()->useHostAddress()) << "no port";
    devicekit::processFor(100);
    EXPECT_TRUE(d.results.seen.empty());
    EXPECT_TRUE(d.hub.commandLog().empty()) << "nothing queued";

    source.address = NetAddress("192.168.7.2", 7011);
    EXPECT_TRUE(d.kova()->useHostAddress());
    ASSERT_TRUE(d.results.waitCount(1));
    EXPECT_EQ(d.results.seen[0].id, 12);
    EXPECT_EQ(d.results.seen[0].code, 0);
    const auto log = d.hub.commandLog();
    ASSERT_EQ(log.size(), 1u);
    // The address and port follow each other as two zero-terminated strings from byte 7 of the
    // frame. The address has 11 characters, so its terminator is at byte 18 and the port text
    // starts at byte 19.
    const char* text = reinterpret_cast<const char*>(log[0].frame.data()) + 7;
    EXPECT_STREQ(text, "192.168.7.2");
    EXPECT_STREQ(text + std::strlen(text) + 1, "7011");
    installHostAddressSource(previous);
}

TEST(KovaAccessors, GuiReadsWhileTheIoThreadRewrites)
{
    MotionLog motion;
    FakeLinkEquipment d(devicekit::kovaHub());
    ASSERT_TRUE(d.initialize());
    d.setAsyncDelegate(&motion);
    // Queues 200 tasks in advance, so the IO thread keeps rewriting the name, list and versions
    // for as long as the loop below reads them.
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(d.kova()->startCapture(0));
        ASSERT_TRUE(d.kova()->requireSensorsInfo());
    }
    size_t reads = 0;
    float rates[255];
    // The reads sit in the polling condition and so run on the test thread between deliveries.
    // Each value must be either still unset or complete: a list of 5 sensors or half a name would
    // mean that a reader saw an update in progress.
    const bool done = devicekit::processUntil([&] {
        const std::string name = d.kova()->hubName();
        EXPECT_TRUE(name.empty() || name == "KVHUB000123");
        const auto list = d.kova()->sensorList();
        EXPECT_TRUE(list.empty() || list.size() == 17u);
        auto version = d.kova()->hubFirmwareVersion();
        if (version) {
            EXPECT_EQ(version->application.field[2], 2);
        }
        (void)d.kova()->isCapturing();
        const int f = d.kova()->dataFrequency();
        EXPECT_TRUE(f == 0 || f == 120);
        (void)d.sensorIds();
        d.sensorDataRates(rates, 1, 255);
        ++reads;
        return d.results.seen.size() >= 200;
    }, 240000);
    ASSERT_TRUE(done);
    EXPECT_EQ(d.results.count(1, 0), 100u);
    EXPECT_EQ(d.results.count(24, 0), 100u);
    EXPECT_GT(reads, 0u);
    EXPECT_EQ(d.kova()->sensorList().size(), 17u);
}

// The hub versions learned at a start belong to that hub: the same hub starts again on
// them, another hub answering on the same link is asked for its own and started by them.
TEST(KovaStartCache, AnotherHubOnTheLinkStartsWithItsOwnVersions)
{
    FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0"));
    ASSERT_TRUE(d.initialize());
    // Takes the number of results already seen. The start's result lands at that index and the
    // stop's right after it, so successive calls pass 0, 2 and 4. It uses EXPECT because a fatal
    // ASSERT returns without a value and cannot be used in a lambda that returns one.
    auto startAndStop = [&](size_t before) {
        EXPECT_TRUE(d.kova()->startCapture(0));
        EXPECT_TRUE(d.results.waitCount(before + 1));
        EXPECT_TRUE(d.kova()->stopCapture());
        EXPECT_TRUE(d.results.waitCount(before + 2));
        return d.results.seen[before];
    };
    auto started = startAndStop(0);
    EXPECT_EQ(started.id, 1);
    EXPECT_EQ(started.code, 0);
    EXPECT_EQ(d.kova()->hubName(), "KVHUB000123");

    started = startAndStop(2);
    EXPECT_EQ(started.code, 0);
    EXPECT_EQ(d.received("hub-versions"), 1u) << "the same hub: the cached versions";
    EXPECT_EQ(d.received("start"), 2u);

    // An older hub, which knows no start exchange, now answers on the link.
    hubsim::wire::Version boot, app;
    ASSERT_TRUE(hubsim::wire::parseVersion("1.0.0.0", boot));
    ASSERT_TRUE(hubsim::wire::parseVersion("1.0.1.26", app));
    const char other[5] = {'K', 'V', 'H', 'U', 'B'};
    // The swap happens on the open link with the same worker, so the versions cached from the
    // first hub are still there and must be recognised as belonging to another one. The number 456
    // is padded to six digits in the name, giving KVHUB000456.
    d.hub.swapIn(other, 456, boot, app);
    started = startAndStop(4);
    EXPECT_EQ(started.id, 1);
    EXPECT_EQ(started.code, 0);
    // One query for the first hub and one for the new one; the second start of the first hub added
    // none.
    EXPECT_EQ(d.received("hub-versions"), 2u);
    EXPECT_EQ(d.received("start"), 2u) << "no start exchange for the older hub";
    EXPECT_GE(d.received("serials"), 1u);
    EXPECT_EQ(d.kova()->hubName(), "KVHUB000456");
    d.shutdown();
}
