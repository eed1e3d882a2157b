// Firmware updates end to end: the hub simulator's firmware sink on a pseudo-terminal in real
// time, the real serial link, worker and updater. The restart waits are shortened.
#include <gtest/gtest.h>

#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/devices/devicekit.h"
#include "tests/support/devices/ptykovaequipment.h"
#include "tools/hubsim/ptylink.h"
#include "updatekit.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelperimpl.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;
using updatekit::ProgressLog;

namespace ptyupdate {

// Real time, except that a wait of the updater passes in a twentieth of its length.
class QuickWaitClock : public Clock
{
public:
    int64_t nowMs() const override { return steadyClock().nowMs(); }
    // Only waits are scaled, nowMs() is not: a 4000 ms wait takes 200 ms. The division is
    // integral, so a wait under 20 ms becomes sleepMs(0).
    void sleepMs(int64_t msecs) const override { steadyClock().sleepMs(msecs / 20); }
};

QuickWaitClock gClock;

using devicekit::PtyKovaEquipment;

// A simulated hub and the product's equipment joined by a pseudo-terminal. The member order
// matters: link is built on hub, and device comes last because it uses the link's path and reports
// into results.
struct PtyHub {
    explicit PtyHub(const hubsim::Config& cfg)
        : hub(cfg)
        , link(hub)
    {
        devicekit::app();
        // The pseudo-terminal must be open before the device is made, since its path is handed
        // over below. EXPECT is used because ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(link.open());
        link.start();
        device = std::make_unique<PtyKovaEquipment>(link.slavePath(), &gClock);
        EXPECT_TRUE(device->initialize());
        device->setDelegate(&results);
    }
    ~PtyHub()
    {
        // The device goes first, while the link still serves the other end of the terminal. Only
        // then is the link stopped.
        device.reset();
        link.stop();
    }
    KovaHelperImpl& kova() { return *device->kova(); }

    hubsim::Hub hub;
    hubsim::PtyLink link;
    devicekit::ResultLog results;
    std::unique_ptr<PtyKovaEquipment> device;
};

hubsim::Config sinkHub(const fwbundle::Contents& c)
{
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "1-3");
    cfg.bundle = updatekit::shared(c);
    cfg.dataFrequency = 60;
    return cfg;
}

bool wait(const ProgressLog& log)
{
    // True means finished, not succeeded: an end counts too, so callers also check ends(). The
    // limit is two minutes of real time.
    return devicekit::processUntil([&] { return log.finished(); }, 120000);
}

// The mask of parts for which the bundle is strictly newer: 1 for the bootloader, 2 for the
// application. Both newer gives 3, an up-to-date bootloader with an old application gives 2, and
// equal versions give 0.
uint32_t newerParts(const kova::HWCP_FIRMWARE_VERSION& have, const kova::HWCP_FirmwareBundle& bundle, int target)
{
    kova::HWCP_VERSION boot{}, app{};
    bundle.imageVersion(&boot, target, 0);
    bundle.imageVersion(&app, target, 1);
    return (kova::compareVersion(boot, have.bootloader) > 0 ? 1u : 0u) |
        (kova::compareVersion(app, have.application) > 0 ? 2u : 0u);
}

TEST(FirmwareUpdatePty, HubThenAllSensors)
{
    const fwbundle::Contents c = fwbundle::fixtureContents();
    PtyHub p(sinkHub(c));
    auto bundle = updatekit::productBundle(c);
    ASSERT_TRUE(bundle);

    ProgressLog hubLog;
    ASSERT_TRUE(p.kova().updateHubFirmware(3, bundle.get(), &hubLog));
    ASSERT_TRUE(wait(hubLog));
    std::string why;
    updatekit::checkHubCourse(hubLog, c, &why);
    EXPECT_EQ(why, "");
    // The hub must have been given the bootloader first and the application second, each byte for
    // byte as in the bundle.
    const auto takeOvers = p.hub.takeOvers();
    ASSERT_EQ(takeOvers.size(), 2u);
    EXPECT_TRUE(takeOvers[0].accepted && takeOvers[1].accepted);
    EXPECT_EQ(takeOvers[0].image, c.images[fwbundle::HubBoot]);
    EXPECT_EQ(takeOvers[1].image, c.images[fwbundle::HubApp]);
    // The test asks for no version itself, so the new values here come from the update's own read
    // after the restart.
    const auto hubVersion = p.kova().hubFirmwareVersion();
    ASSERT_TRUE(hubVersion.has_value());
    EXPECT_TRUE(updatekit::sameVersion(hubVersion->bootloader, c.versions[fwbundle::HubBoot]));
    EXPECT_TRUE(updatekit::sameVersion(hubVersion->application, c.versions[fwbundle::HubApp]));

    // The update of all sensors works from the sensor list the host holds, so the list has to be
    // there first.
    ASSERT_TRUE(p.kova().requireSensorsInfo());
    ASSERT_TRUE(p.results.waitCount(1));
    ProgressLog sensorLog;
    ASSERT_TRUE(p.kova().updateAllSensorsFirmware(3, bundle.get(), &sensorLog));
    ASSERT_TRUE(wait(sensorLog));
    EXPECT_EQ(sensorLog.ends(), 0);
    std::vector<int> states;
    for (const auto& [state, target] : sensorLog.course())
        states.push_back(state);
    // The three 8s and three 9s stay apart although course() folds runs, because each belongs to
    // another sensor. The bootloader round runs from 3 to the 8s, the application round from 4 to
    // the 9s.
    EXPECT_EQ(states, (std::vector<int>{0, 1, 3, 17, 8, 8, 8, 1, 4, 18, 9, 9, 9, 13, 6, 7}));
    const auto list = p.kova().sensorList();
    ASSERT_EQ(list.size(), 3u);
    for (const SensorInfo& s : list) {
        EXPECT_TRUE(updatekit::sameVersion(s.firmwareVersion.bootloader, c.versions[fwbundle::SensorBoot]));
        EXPECT_TRUE(updatekit::sameVersion(s.firmwareVersion.application, c.versions[fwbundle::SensorApp]));
    }
    // The hub's log is read once more, so an end that came late, during the sensor update, would
    // also fail here.
    EXPECT_EQ(hubLog.ends() + sensorLog.ends(), 0);
}

struct CutRow {
    std::string name;
    std::string failure;
    bool hub;
    // The expected end code: 3 when the bootloader transfer is cut, 4 when the application
    // transfer is cut.
    int code;
};

// GoogleTest finds this by argument type and prints the row's name instead of its raw bytes.
void PrintTo(const CutRow& r, std::ostream* os)
{
    *os << r.name;
}

class LinkCut : public ::testing::TestWithParam<CutRow>
{
};

// Runs twice: first against a hub that cuts the link during a transfer, then against a new hub
// that starts with the versions the first one was left with.
TEST_P(LinkCut, OneEndTheOldImagesStayAndASecondUpdateFinishes)
{
    const CutRow& row = GetParam();
    const fwbundle::Contents c = fwbundle::fixtureContents();
    auto bundle = updatekit::productBundle(c);
    hubsim::Config cfg = sinkHub(c);
    cfg.failures.push_back(devicekit::failure(row.failure));
    // Declared outside the block because the first hub is destroyed at its end, and the second one
    // needs these versions.
    hubsim::InstalledVersions after;
    {
        PtyHub p(cfg);
        ProgressLog log;
        if (row.hub) {
            ASSERT_TRUE(p.kova().updateHubFirmware(3, bundle.get(), &log));
        } else {
            ASSERT_TRUE(p.kova().requireSensorsInfo());
            ASSERT_TRUE(p.results.waitCount(1));
            ASSERT_TRUE(p.kova().updateAllSensorsFirmware(3, bundle.get(), &log));
        }
        ASSERT_TRUE(wait(log));
        // The event loop runs on for a while, so a second end or a late report would be in the log
        // before the checks.
        devicekit::processFor(300);
        EXPECT_EQ(log.ends(), 1);
        EXPECT_EQ(log.endCode(), row.code);
        EXPECT_TRUE(log.reports().back().end) << "no report after the end";
        EXPECT_TRUE(p.hub.disconnected());
        // release joins the IO thread.
        p.device->release();
        after = p.hub.installedVersions();
    }

    // The hub comes back as it was: what it took before the cut, nothing of the cut image.
    hubsim::Config again = sinkHub(c);
    // The new configuration has no failure entry, so only the installed versions carry over and
    // the second update is not cut.
    hubsim::applyInstalled(again, after);
    hubsim::wire::Version oldBoot, oldApp;
    hubsim::wire::parseVersion("1.0.0.0", oldBoot);
    hubsim::wire::parseVersion("1.0.2.0", oldApp);
    if (row.hub) {
        EXPECT_TRUE(std::equal(std::begin(again.boot.f), std::end(again.boot.f), std::begin(oldBoot.f)));
        EXPECT_TRUE(std::equal(std::begin(again.app.f), std::end(again.app.f), std::begin(oldApp.f)));
    } else {
        // The cut falls in the application round, when the sensors have already taken the
        // bootloader. That is why only the application is left for the second update.
        for (const auto& s : again.sensors) {
            EXPECT_TRUE(updatekit::sameVersion(s.boot, c.versions[fwbundle::SensorBoot])) << "taken before the cut";
            EXPECT_FALSE(updatekit::sameVersion(s.app, c.versions[fwbundle::SensorApp]));
        }
    }
    PtyHub p(again);
    ProgressLog log;
    if (row.hub) {
        ASSERT_TRUE(p.kova().requireHubFirmwareVersion());
        ASSERT_TRUE(p.results.waitCount(1));
        // The parts are worked out from what the hub reports now. Neither image was installed, so
        // both bits are set.
        const uint32_t parts = newerParts(*p.kova().hubFirmwareVersion(), *bundle, 'H');
        EXPECT_EQ(parts, 3u);
        ASSERT_TRUE(p.kova().updateHubFirmware(int(parts), bundle.get(), &log));
    } else {
        ASSERT_TRUE(p.kova().requireSensorsInfo());
        ASSERT_TRUE(p.results.waitCount(1));
        std::map<HWCP_SENSORID, uint32_t> parts;
        for (const SensorInfo& s : p.kova().sensorList())
            parts[s.sensorId] = newerParts(s.firmwareVersion, *bundle, 'S');
        EXPECT_EQ(parts, (std::map<HWCP_SENSORID, uint32_t>{{1, 2u}, {2, 2u}, {3, 2u}}));
        ASSERT_TRUE(p.kova().updateSensorsFirmware(parts, bundle.get(), &log));
    }
    ASSERT_TRUE(wait(log));
    // No end together with a last state of 7 shows success; wait() alone would also accept a
    // failed update.
    EXPECT_EQ(log.ends(), 0);
    EXPECT_EQ(log.reports().back().state, 7);
}

INSTANTIATE_TEST_SUITE_P(FirmwareUpdatePty, LinkCut,
    ::testing::Values(CutRow{"hub_bootloader_10", "fw-cut=10@hub-boot", true, 3},
        CutRow{"hub_bootloader_50", "fw-cut=50@hub-boot", true, 3},
        CutRow{"hub_bootloader_99", "fw-cut=99@hub-boot", true, 3},
        CutRow{"sensor_application_10", "fw-cut=10@sensor-app", false, 4},
        CutRow{"sensor_application_50", "fw-cut=50@sensor-app", false, 4},
        CutRow{"sensor_application_99", "fw-cut=99@sensor-app", false, 4}),
    [](const auto& info) { return info.param.name; });

}  // namespace ptyupdate
