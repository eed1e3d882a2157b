// Firmware updates against the simulated hub's firmware sink in virtual time: the course of
// a hub and a sensor update, one row per failing step, the edge cases, the key bytes and the
// bundle's lifetime.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "updatekit.h"
#include "tests/support/devices/devicekit.h"
#include "zucore/comm/firmwarekey.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;
using devicekit::FakeLinkEquipment;
using updatekit::ProgressLog;

namespace updatertest {

hubsim::Config sinkHub(const fwbundle::Contents& contents, const std::vector<std::string>& failures = {})
{
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "1-3");
    cfg.bundle = updatekit::shared(contents);
    for (const auto& f : failures)
        cfg.failures.push_back(devicekit::failure(f));
    return cfg;
}

// Waits until the update ended, then lets a later task run, so nothing of it is still due.
bool waitEnded(FakeLinkEquipment& d, const ProgressLog& log)
{
    // finished() turns true inside the last callback, when the update's task may not have returned
    // yet.
    if (!devicekit::processUntil([&] { return log.finished(); }))
        return false;
    // The count is taken before the request, so results from earlier queries are not mistaken for
    // the new one. With one result already seen, the wait is for the second.
    const size_t n = d.results.seen.size();
    if (!d.kova()->requireHubPid())
        return false;
    return d.results.waitCount(n + 1);
}

TEST(FirmwareUpdate, HubRunsItsCourseAndTheHubShowsTheBundlesVersions)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    FakeLinkEquipment d(sinkHub(c));
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    // This is virtual time, so the restart wait can be checked by its full length without the test
    // lasting that long.
    const int64_t t0 = d.clock.nowMs();
    ASSERT_TRUE(d.kova()->updateHubFirmware(3, bundle.get(), &log));
    ASSERT_TRUE(waitEnded(d, log));
    std::string why;
    updatekit::checkHubCourse(log, c, &why);
    EXPECT_EQ(why, "");
    EXPECT_GE(d.clock.nowMs() - t0, 4000) << "the versions are read after the restart wait";
    // Compares with the test's own thread: none of the reports may have been made on it.
    EXPECT_TRUE(log.noneOn(std::this_thread::get_id())) << "reports come on the IO thread";

    const auto takeOvers = d.hub.takeOvers();
    ASSERT_EQ(takeOvers.size(), 2u);
    EXPECT_EQ(takeOvers[0].kind, 0);
    EXPECT_EQ(takeOvers[0].image, c.images[fwbundle::HubBoot]);
    EXPECT_EQ(takeOvers[1].kind, 1);
    EXPECT_EQ(takeOvers[1].image, c.images[fwbundle::HubApp]);
    // The hub's own count of images that matched the bundle, one for the bootloader and one for
    // the application.
    EXPECT_EQ(d.hub.firmwareCounts().imagesEqual, 2u);
    EXPECT_EQ(d.received("cmd48"), 0u) << "both parts: no command 48";
    const auto v = d.kova()->hubFirmwareVersion();
    ASSERT_TRUE(v.has_value());
    EXPECT_TRUE(updatekit::sameVersion(v->bootloader, c.versions[fwbundle::HubBoot]));
    EXPECT_TRUE(updatekit::sameVersion(v->application, c.versions[fwbundle::HubApp]));
}

TEST(FirmwareUpdate, AllSensorsRunTheirCourseInIdOrder)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    FakeLinkEquipment d(sinkHub(c));
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    // The update takes the sensor list as it stands when it runs: after the query before it.
    ASSERT_TRUE(d.kova()->requireSensorsInfo());
    ProgressLog log;
    ASSERT_TRUE(d.kova()->updateAllSensorsFirmware(3, bundle.get(), &log));
    ASSERT_TRUE(waitEnded(d, log));
    // The target is 0 until a sensor is addressed and then keeps the last id. That is why the
    // second round's 1, 4 and 18 carry sensor 3, left over from the first round's take-overs.
    const std::vector<std::pair<int, int>> want = {{0, 0}, {1, 0}, {3, 0}, {17, 0}, {8, 1}, {8, 2}, {8, 3}, {1, 3},
        {4, 3}, {18, 3}, {9, 1}, {9, 2}, {9, 3}, {13, 3}, {6, 3}, {7, 3}};
    EXPECT_EQ(log.course(), want);
    EXPECT_EQ(log.ends(), 0);
    const size_t a = c.images[fwbundle::SensorApp].size(), b = c.images[fwbundle::SensorBoot].size();
    // Each of the two rounds adds its blocks, rounded down, plus one step per sensor and 4 more.
    // With 1000 bytes in each image that would be 1 + 1 + 2 * 7 = 16.
    const int total = int(a / 512 + b / 512 + 2 * (3 + 4));
    const auto all = log.reports();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().step, total);
    EXPECT_EQ(all.back().total, total);
    for (const SensorInfo& s : d.kova()->sensorList()) {
        EXPECT_TRUE(updatekit::sameVersion(s.firmwareVersion.bootloader, c.versions[fwbundle::SensorBoot]))
            << int(s.sensorId);
        EXPECT_TRUE(updatekit::sameVersion(s.firmwareVersion.application, c.versions[fwbundle::SensorApp]))
            << int(s.sensorId);
    }
    EXPECT_EQ(d.hub.firmwareCounts().imagesEqual, 6u) << "three sensors, two images each";
}

// A null bundle and one that was never loaded are both refused by the call itself, for the hub and
// for sensors.
TEST(FirmwareUpdate, UpdatesWithoutALoadedBundleQueueNothing)
{
    FakeLinkEquipment d(sinkHub(fwbundle::fixtureContents()));
    ASSERT_TRUE(d.initialize());
    kova::HWCP_FirmwareBundle empty;
    ProgressLog log;
    EXPECT_FALSE(d.kova()->updateHubFirmware(3, nullptr, &log));
    EXPECT_FALSE(d.kova()->updateHubFirmware(3, &empty, &log));
    EXPECT_FALSE(d.kova()->updateAllSensorsFirmware(3, &empty, &log));
    EXPECT_FALSE(d.kova()->updateSensorsFirmware({{1, 3u}}, nullptr, &log));
    // Time for a wrongly queued task to show itself. The command log must be empty altogether, so
    // initialize() may not have sent a command either.
    devicekit::processFor(50);
    EXPECT_TRUE(log.reports().empty());
    EXPECT_EQ(d.hub.commandLog().size(), 0u);
}

enum class Run { Hub, Sensors };

// One failing step: which update runs, what the hub does wrong, and how the update must end.
struct StallRow {
    std::string name;
    Run run;
    // The mask of parts, 1 for the bootloader and 2 for the application. For a sensor row it
    // applies to all three sensors.
    int parts;
    std::vector<std::string> failures;
    // The expected end code. For the hub a failed transfer gives 3 for the bootloader and 4 for
    // the application, even when the application goes alone. For sensors the application sent
    // alone gives 3, the code of the first round.
    int code;
    // When empty, frames is not checked.
    std::string counted;  // a command whose frames are counted
    // Repeats are included. A stalled begin gives 4 tries * 4 frames = 16. With stalled blocks the
    // first try needs one begin frame and the three later ones four each, 13 in all. A stalled
    // take-over by sensors gives 3 passes * 3 sensors * 4 frames = 36.
    uint64_t frames;
    bool streamFirst = false;
};

void PrintTo(const StallRow& r, std::ostream* os)
{
    *os << r.name;
}

class FailingStep : public ::testing::TestWithParam<StallRow>
{
};

TEST_P(FailingStep, EndsWithItsCode)
{
    const StallRow& row = GetParam();
    const fwbundle::Contents c = fwbundle::fixtureContents();
    FakeLinkEquipment d(sinkHub(c, row.failures));
    ASSERT_TRUE(d.initialize());
    // The capture must really be running before the update is queued. When the hub then does not
    // confirm the stop, the update has to end with 12 without sending a single begin.
    if (row.streamFirst) {
        ASSERT_TRUE(d.kova()->startCapture(0));
        ASSERT_TRUE(d.results.waitCount(1));
        ASSERT_TRUE(d.kova()->isCapturing());
    }
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    // Built for hub rows as well, where it goes unused.
    const std::map<HWCP_SENSORID, uint32_t> sensors = {
        {1, uint32_t(row.parts)}, {2, uint32_t(row.parts)}, {3, uint32_t(row.parts)}};
    ASSERT_TRUE(row.run == Run::Hub ? d.kova()->updateHubFirmware(row.parts, bundle.get(), &log)
                                    : d.kova()->updateSensorsFirmware(sensors, bundle.get(), &log));
    ASSERT_TRUE(devicekit::processUntil([&] { return log.finished(); }));
    // Leaves room for a second end or a stray report to arrive, so that the count of one and the
    // check of the last entry mean something.
    devicekit::processFor(50);
    EXPECT_EQ(log.ends(), 1);
    EXPECT_EQ(log.endCode(), row.code);
    const auto all = log.reports();
    EXPECT_TRUE(all.back().end) << "no report after the end";
    if (!row.counted.empty()) {
        EXPECT_EQ(d.received(row.counted), row.frames) << row.counted;
    }
}

// A transfer is tried four times, each exchange four frames; the hub's take-over four times,
// the sensors' in three passes.
INSTANTIATE_TEST_SUITE_P(Update, FailingStep,
    ::testing::Values(StallRow{"key", Run::Hub, 3, {"fw-stall=key"}, 1, "key", 4},
        StallRow{"begin_bootloader", Run::Hub, 3, {"fw-stall=begin"}, 3, "firmware-begin", 16},
        StallRow{"begin_application", Run::Hub, 2, {"fw-stall=begin"}, 4, "firmware-begin", 16},
        StallRow{"block_bootloader", Run::Hub, 1, {"fw-stall=block"}, 3, "firmware-begin", 1 + 3 * 4},
        StallRow{"block_application", Run::Hub, 2, {"fw-stall=block"}, 4, "firmware-begin", 1 + 3 * 4},
        StallRow{"take_over_hub_bootloader", Run::Hub, 3, {"fw-stall=take-over"}, 17, "take-over", 16},
        StallRow{"take_over_hub_application", Run::Hub, 2, {"fw-stall=take-over"}, 18, "take-over", 16},
        StallRow{"take_over_sensors", Run::Sensors, 3, {"fw-stall=take-over"}, 17, "take-over", 3 * 3 * 4},
        StallRow{"command48", Run::Hub, 1, {"fw-stall=48"}, 14, "cmd48", 4},
        StallRow{"hub_versions", Run::Hub, 3, {"fw-stall=versions"}, 16, "hub-versions", 4},
        StallRow{"stop_unconfirmed_while_streaming", Run::Hub, 3, {"no-ack@stop-transmission"}, 12, "firmware-begin", 0,
            true},
        StallRow{"sensor_versions", Run::Sensors, 3, {"fw-stall=39"}, 13, "", 0},
        StallRow{"sensor_key", Run::Sensors, 3, {"fw-stall=key"}, 1, "key", 4},
        StallRow{"sensor_application_transfer", Run::Sensors, 2, {"fw-stall=block"}, 3, "", 0}),
    [](const auto& info) { return info.param.name; });

TEST(FirmwareUpdate, AVersionThePackedFormCannotCarryFailsTheCheck)
{
    fwbundle::Contents c = fwbundle::fixtureContents();
    // Three bits reach 7 at most, so the 16 in the bundle cannot match what the hub reports,
    // although the image was installed correctly.
    c.versions[fwbundle::HubApp].f[2] = 16;  // the hub reports three bits of it
    FakeLinkEquipment d(sinkHub(c));
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    ASSERT_TRUE(d.kova()->updateHubFirmware(3, bundle.get(), &log));
    ASSERT_TRUE(devicekit::processUntil([&] { return log.finished(); }));
    // Code 6 is the end for versions that were read but differ. Versions that could not be read
    // end with 16 for the hub.
    EXPECT_EQ(log.endCode(), 6);
    EXPECT_EQ(d.hub.firmwareCounts().imagesEqual, 2u) << "the images themselves were taken";
}

TEST(FirmwareUpdate, NoPartsSendsNothingAndEndsAfterTheWait)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    FakeLinkEquipment d(sinkHub(c));
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    const int64_t t0 = d.clock.nowMs();
    // An empty mask is still accepted and queued, unlike a missing bundle.
    ASSERT_TRUE(d.kova()->updateHubFirmware(0, bundle.get(), &log));
    ASSERT_TRUE(devicekit::processUntil([&] { return log.finished(); }));
    EXPECT_EQ(log.ends(), 0);
    // States 1, 3, 4, 17 and 18 are absent, because no key is fetched and no image is sent or
    // taken over.
    EXPECT_EQ(log.course(), (std::vector<std::pair<int, int>>{{0, 0xC0}, {6, 0xC0}, {7, 0xC0}}));
    // The 4 steps that belong to no image; each image sent would add its own share.
    EXPECT_EQ(log.reports().back().total, 4);
    EXPECT_GE(d.clock.nowMs() - t0, 4000);
    EXPECT_EQ(d.received("firmware-begin"), 0u);
    EXPECT_EQ(d.received("key"), 0u);
    EXPECT_EQ(d.received("cmd48"), 0u);
    // The versions are read back once even though nothing was installed.
    EXPECT_EQ(d.received("hub-versions"), 1u);
}

TEST(FirmwareUpdate, AThousandByteImageGoesAsTwoNumberedBlocks)
{
    fwbundle::Contents c = fwbundle::fixtureContents();
    // The size is not a multiple of 512, so the last block is only partly filled.
    c.images[fwbundle::HubBoot] = fwbundle::seededImage(11, 1000);
    FakeLinkEquipment d(sinkHub(c));
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    ASSERT_TRUE(d.kova()->updateHubFirmware(1, bundle.get(), &log));
    ASSERT_TRUE(devicekit::processUntil([&] { return log.finished(); }));
    EXPECT_EQ(log.ends(), 0);
    std::vector<const hubsim::CommandRecord*> transfer;
    // The vector has to stay in scope as long as transfer, which holds pointers to its records.
    const auto records = d.hub.commandLog();
    for (const auto& r : records)
        if (r.name == "firmware-begin" || r.name == "firmware-block")
            transfer.push_back(&r);
    ASSERT_EQ(transfer.size(), 3u);
    const auto& begin = transfer[0]->frame;
    // The image size is sent in three bytes, lowest first: 1000 is 0x3E8, so the bytes are E8, 03,
    // 00.
    EXPECT_EQ(begin[8] | begin[9] << 8 | begin[10] << 16, 1000);
    for (int block = 0; block < 2; ++block) {
        const auto& f = transfer[size_t(1 + block)]->frame;
        // Both frames have the same length although the second holds only 488 bytes of the image.
        // The size announced in the begin frame tells where the image stops.
        EXPECT_EQ(f.size(), 521u);
        // The block number is zero-based and sent low byte first.
        EXPECT_EQ(f[2] | f[3] << 8, block);
    }
    ASSERT_EQ(d.hub.takeOvers().size(), 1u);
    EXPECT_EQ(d.hub.takeOvers()[0].image.size(), 1000u) << "512 and 488 bytes";
    EXPECT_TRUE(d.hub.takeOvers()[0].accepted);
    EXPECT_EQ(d.received("cmd48"), 1u) << "the bootloader alone ends with command 48";
    // 1000 / 512 rounds down to 1, so the total is 4 + 1 + 4 = 9 although two blocks are sent.
    EXPECT_EQ(log.reports().back().total, int(4 + 1000 / 512 + 4));
}

TEST(FirmwareUpdate, ASensorThatNeverTakesItsApplication)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    // Sensor 2 refuses the application each time but takes the bootloader, so the update gets
    // through its first round.
    FakeLinkEquipment d(sinkHub(c, {"fw-refuse=2:app"}));
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    ASSERT_TRUE(d.kova()->updateSensorsFirmware({{1, 3u}, {2, 3u}, {3, 3u}}, bundle.get(), &log));
    ASSERT_TRUE(devicekit::processUntil([&] { return log.finished(); }));
    size_t pending2 = 0;
    // State 11 reports a sensor whose application is still outstanding after a pass. The three
    // passes give three such reports, and sensors 1 and 3 must not appear among them.
    for (const auto& r : log.reports())
        if (!r.end && r.state == 11) {
            EXPECT_EQ(r.target, 2);
            ++pending2;
        }
    EXPECT_EQ(pending2, 3u);
    // The same code as for a hub that does not take over its application. One sensor that holds
    // out is enough to fail the whole update.
    EXPECT_EQ(log.endCode(), 18);
    EXPECT_EQ(log.ends(), 1);
}

TEST(FirmwareUpdate, ASensorThatRefusesTwiceTakesItOnTheSecondPass)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    // Four frames per exchange: the first pass uses four refusals, the second is taken.
    FakeLinkEquipment d(sinkHub(c, {"fw-refuse=3:bootx4"}));
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    // Only sensor 3 and only its bootloader, so there is no second round.
    ASSERT_TRUE(d.kova()->updateSensorsFirmware({{3, 1u}}, bundle.get(), &log));
    ASSERT_TRUE(devicekit::processUntil([&] { return log.finished(); }));
    EXPECT_EQ(log.ends(), 0);
    // State 10 is the bootloader's counterpart to 11: sensor 3 was still outstanding after the
    // first pass. The single 8 below is its success on the second.
    EXPECT_EQ(log.count(10), 1u);
    EXPECT_EQ(log.count(8), 1u);
    EXPECT_EQ(log.count(9), 0u) << "no sensor was given the application";
}

TEST(FirmwareUpdate, OverANetworkLinkTheHubUpdateStopsAfterState6)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    FakeLinkEquipment d(sinkHub(c));
    // Set before initialize(), so the equipment has this link type from the start.
    d.fakeLinkType = IODevice::NetworkLink;
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    // finished() cannot be used to wait here: the course stops at state 6, with neither an end nor
    // a final report.
    ASSERT_TRUE(d.kova()->updateHubFirmware(3, bundle.get(), &log));
    // A later task runs only once the update's task has ended.
    ASSERT_TRUE(d.kova()->requireHubPid());
    ASSERT_TRUE(d.results.waitCount(1));
    devicekit::processFor(50);
    const auto all = log.reports();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().state, 6);
    EXPECT_FALSE(all.back().end);
    EXPECT_EQ(log.count(7), 0u);
    // The update stops before it reads the versions, so over this link success is not confirmed by
    // a version check.
    EXPECT_EQ(d.received("hub-versions"), 0u);
}

TEST(FirmwareUpdate, TheBundleMayGoRightAfterTheUpdateIsQueued)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    FakeLinkEquipment d(sinkHub(c));
    // With the link held closed, the update is queued but not run until the flag is cleared below.
    d.holdOpen = true;  // the task cannot start before the bundle is gone
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    ASSERT_TRUE(d.kova()->updateHubFirmware(3, bundle.get(), &log));
    // Destroys the caller's bundle while the task is still waiting. The update can only finish if
    // the queued task does not depend on this object.
    bundle.reset();
    d.holdOpen = false;
    ASSERT_TRUE(devicekit::processUntil([&] { return log.finished(); }));
    EXPECT_EQ(log.ends(), 0);
    EXPECT_EQ(log.reports().back().state, 7);
}

// ---- key bytes ----

// Collects the debug output of the process while it lives.
class DebugCapture
{
public:
    DebugCapture()
    {
        // Text from an earlier capture is dropped before the handler goes in, so each test
        // searches only its own output.
        text().clear();
        previous_ = qInstallMessageHandler(&DebugCapture::handler);
    }
    // Puts back the handler that was active before, so later tests log as usual.
    ~DebugCapture() { qInstallMessageHandler(previous_); }
    static std::string& text()
    {
        static std::string t;
        return t;
    }
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        // Lines may come from the IO thread while the test runs, so appending takes the lock, and
        // readers of text() have to take it too.
        std::lock_guard<std::mutex> lock(mutex());
        text() += msg.toStdString();
        text() += '\n';
    }
    QtMessageHandler previous_;
};

// Sets the process-wide key bytes for one test.
struct KeyBytes {
    explicit KeyBytes(const std::string& text)
    {
        FirmwareKeyFill fill{};
        EXPECT_TRUE(parseFirmwareKeyFill(text, fill));
        setFirmwareKeyFill(fill);
    }
    // Goes back to the default, not to the value found on entry, so nesting two of these would
    // lose the outer one.
    ~KeyBytes() { setFirmwareKeyFill(defaultFirmwareKeyFill()); }
};

// Looks for the key as raw bytes and as hex, in lower and upper case, with and without spaces
// between the bytes.
bool holdsKey(const std::string& text, const std::array<uint8_t, 16>& key)
{
    if (text.find(std::string(key.begin(), key.end())) != std::string::npos)
        return true;
    for (const char* form : {"%02x", "%02X", "%02x ", "%02X "}) {
        std::string hex;
        for (uint8_t b : key) {
            char buf[8];
            std::snprintf(buf, sizeof buf, form, b);
            hex += buf;
        }
        // The first 16 characters are enough, so a key printed only in part is found too. Without
        // spaces they cover 8 bytes; with spaces 5 bytes and the first digit of the sixth.
        if (text.find(hex.substr(0, 16)) != std::string::npos)
            return true;
    }
    return false;
}

TEST(FirmwareKey, DefaultsAgree)
{
    EXPECT_EQ(firmwareKeyFillText(defaultFirmwareKeyFill()), "5A3C96E1");
    EXPECT_EQ(firmwareKeyFill(), defaultFirmwareKeyFill());
    const hubsim::Config hub;
    EXPECT_EQ(hub.keyBytes, defaultFirmwareKeyFill()) << "hubsim's default is the product's";
    FirmwareKeyFill f{};
    // The parser wants exactly eight hex digits: seven are refused, and so are a trailing space
    // and a letter beyond F.
    EXPECT_FALSE(parseFirmwareKeyFill("5A3C96E", f));
    EXPECT_FALSE(parseFirmwareKeyFill("5A3C96E1 ", f));
    EXPECT_FALSE(parseFirmwareKeyFill("5A3C96G1", f));
    ASSERT_TRUE(parseFirmwareKeyFill("00112233", f));
    EXPECT_EQ(f, (FirmwareKeyFill{0x00, 0x11, 0x22, 0x33}));
}

TEST(FirmwareKey, ChangedOnBothSidesTheUpdateSucceeds)
{
    DebugCapture capture;
    // Declared before the equipment, so the bytes are set before it starts and go back only after
    // it has been destroyed.
    KeyBytes keyBytes("00112233");
    const fwbundle::Contents c = fwbundle::fixtureContents();
    hubsim::Config cfg = sinkHub(c);
    // The simulated hub keeps its key bytes in its own configuration, so the process-wide setting
    // does not reach it and it has to be changed separately.
    ASSERT_TRUE(hubsim::parseKeyBytes("00112233", cfg.keyBytes));
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    ASSERT_TRUE(d.kova()->updateHubFirmware(3, bundle.get(), &log));
    ASSERT_TRUE(devicekit::processUntil([&] { return log.finished(); }));
    EXPECT_EQ(log.ends(), 0);
    EXPECT_EQ(d.hub.firmwareCounts().imagesEqual, 2u);
    // The equipment is still alive and may log from its IO thread. The lock is declared after it
    // and so is released before it is destroyed; a thread waiting to log could otherwise block the
    // shutdown.
    std::lock_guard<std::mutex> lock(DebugCapture::mutex());
    // Without this check an empty capture would pass the search for keys below without proving
    // anything.
    EXPECT_NE(DebugCapture::text().find("Hub"), std::string::npos) << "the run's debug lines were captured";
    // The log is English: no line of the run is in another script.
    for (unsigned char ch : DebugCapture::text())
        ASSERT_LT(ch, 0x80) << DebugCapture::text();
    // Each key the hub handed out during the run is searched for, not just the last one.
    for (const auto& key : d.hub.issuedKeys())
        EXPECT_FALSE(holdsKey(DebugCapture::text(), key));
}

TEST(FirmwareKey, OnlyTheHostChangedEveryTakeOverIsRefused)
{
    DebugCapture capture;
    KeyBytes keyBytes("00112233");
    const fwbundle::Contents c = fwbundle::fixtureContents();
    FakeLinkEquipment d(sinkHub(c));  // hubsim keeps its default bytes
    ASSERT_TRUE(d.initialize());
    auto bundle = updatekit::productBundle(c);
    ProgressLog log;
    ASSERT_TRUE(d.kova()->updateHubFirmware(3, bundle.get(), &log));
    ASSERT_TRUE(devicekit::processUntil([&] { return log.finished(); }));
    // The transfer itself goes through; the failure shows only at the bootloader's take-over, with
    // the same code as when the hub does not answer it.
    EXPECT_EQ(log.endCode(), 17);
    EXPECT_EQ(d.hub.firmwareCounts().imagesEqual, 0u);
    // Four tries of four frames each, all for the bootloader. The update ends there, so the
    // application is not offered.
    EXPECT_EQ(d.hub.firmwareCounts().imagesRefused, 16u);
    std::lock_guard<std::mutex> lock(DebugCapture::mutex());
    // Failed take-overs must not put a key into the log either, so the search is repeated for the
    // refused run.
    for (const auto& key : d.hub.issuedKeys())
        EXPECT_FALSE(holdsKey(DebugCapture::text(), key));
}

}  // namespace updatertest
