// The update window's report relay under load: a device thread reports as fast as it can
// while the GUI thread queries, loses the device and deletes the window. No report reaches
// a controller after its relay was cut, and none a deleted one.
#include <QPushButton>

#include <atomic>
#include <thread>

#include "app/tools/firmware/updateoper.h"
#include "app/tools/firmware/updatewidget.h"
#include "tests/app/tools/firmware/firmware_env.h"

using devicekit::ScriptedDevice;
using devicekit::sensorInfo;
using devicekit::version;

namespace relaytest {

TEST(FirmwareRelay, ReportsAtFullRateWhileTheWindowQueriesLosesTheDeviceAndGoes)
{
    fwtest::Env env;
    const fwbundle::Contents c = fwbundle::fixtureContents();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ScriptedDevice dev;
        auto window = std::make_unique<UpdateWidget>();
        int successes = 0;
        QObject::connect(window->controller(), &UpdateOper::sig_updateSuccess, [&] { ++successes; });
        env.host.pick = &dev.facade;
        ASSERT_TRUE(window->loadFirmwareBundle());
        window->openWithChosenDevice();
        dev.hubVersions(version(1, 0, 0, 0), version(1, 0, 2, 0));
        dev.sensors({sensorInfo(1, version(1, 0, 0, 0), version(2, 0, 0, 1), "KVSAB200001"),
            sensorInfo(2, version(1, 0, 0, 0), version(2, 0, 0, 2), "KVSAC200002")});
        window->on_btnUpdate_clicked();
        auto* sensorFace = dev.kova().lastProgress();
        ASSERT_NE(sensorFace, nullptr);
        auto* hubFace = window->controller()->liveRelays().front();

        // As fast as the thread can, a bounded number: a real run sends one a block.
        constexpr int kReports = 1500;
        std::atomic<int> sent{0};
        std::thread device([&] {
            zucore::comm::kova::HWCP_UPDATE_PROGRESS r;
            for (int i = 0; i < kReports; ++i) {
                r.target = uint8_t(i % 3 == 0 ? 192 : 1 + i % 2);
                r.state = uint32_t(i % 5 == 0 ? 9 : 4);
                (i % 2 ? sensorFace : hubFace)->onProgress(&r, i % 100, 100);
                sent.fetch_add(1);
            }
            // The run ends after everything else, as a lost device's would.
            r.state = 7;
            sensorFace->onProgress(&r, 100, 100);
            hubFace->onEnd(3);
        });
        for (int i = 0; i < 20; ++i) {
            fwtest::drain();
            window->controller()->onQueryHubInfo();
        }
        ASSERT_TRUE(fwtest::waitFor([&] { return sent.load() > 300; }, 60000));
        window->controller()->onEquipmentLost(&dev.facade);
        fwtest::drain();
        EXPECT_TRUE(window->deviceLost());
        const int before = successes;
        fwtest::drain();
        window.reset();
        device.join();
        EXPECT_EQ(sent.load(), kReports);
        fwtest::drain();
        EXPECT_EQ(successes, before);
        // Lost during its update: the window says what did not finish and what to do.
        EXPECT_EQ(
            env.answers.count(QStringLiteral("The hub was disconnected during the update: the images marked "
                                             "Failed did not finish. Reconnect the hub and run the update again.")),
            round + 1);
    }
}

}  // namespace relaytest
