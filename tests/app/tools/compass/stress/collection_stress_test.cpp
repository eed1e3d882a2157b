// The collection while the simulated hub streams compass samples of sensor 161 at 2 kHz:
// twenty collector hosts made and torn down, each restarting its collection five times. No
// sample received before a restart counts after it, and the collection thread stops on every
// stop.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "app/tools/compass/compasstimings.h"
#include "app/tools/compass/globle.h"
#include "tests/support/devices/devicekit.h"

namespace {

// Hands the device thread's samples to the current host on the GUI thread, as the tool does.
class Forwarder : public zucore::comm::KovaHelper::IAsyncCompassDataDelegate
{
public:
    void onCompassData(zucore::comm::HWCP_SENSORID id, uint16_t x, uint16_t y, uint16_t z) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!target_ || id != 161)
            return;
        Forwarder* self = this;
        QPointer<Globle> target = target_;
        QMetaObject::invokeMethod(
            target_,
            [self, target, x, y, z] {
                if (!target)
                    return;
                ++self->delivered;  // the GUI thread's count
                target->onReceiveData(qint16(x), qint16(y), qint16(z));
            },
            Qt::QueuedConnection);
    }
    void setTarget(Globle* g)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        target_ = g;
    }

    long delivered = 0;

private:
    std::mutex mutex_;
    Globle* target_ = nullptr;
};

TEST(CompassStress, RestartsAndTearDownsWhileTheHubStreamsAt2kHz)
{
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "161");
    cfg.tumble = true;
    cfg.compass.offset = {120, -80, 40};
    cfg.compass.field = 600;
    cfg.compass.noise = 1;
    cfg.compass.rate = 2000;
    devicekit::FakeLinkEquipment device(cfg);
    ASSERT_TRUE(device.initialize());
    Forwarder forward;
    ASSERT_TRUE(device.kova()->startCompassData(161, &forward));

    compasstool::timings().threadStopCheckMs = 1;
    int runsWithProgress = 0;
    for (int host = 0; host < 20; ++host) {
        auto g = std::make_unique<Globle>();
        forward.setTarget(g.get());
        long base = 0;
        int progress = -1;
        int tooHigh = 0;
        // The progress is the share of 1500 points: never more than this run's samples give.
        QObject::connect(g.get(), &Globle::sig_progressValve, [&](int value) {
            progress = value;
            tooHigh += value * CalcWork::kMaxPoints > (forward.delivered - base) * 100;
        });
        for (int restart = 0; restart < 5; ++restart) {
            g->restartCollection();
            ASSERT_TRUE(g->collecting());
            base = forward.delivered;
            progress = -1;
            ASSERT_TRUE(
                devicekit::processUntil([&] { return forward.delivered - base >= 100 && progress >= 0; }, 30000))
                << "host " << host << " restart " << restart << ": the stream stalled";
            runsWithProgress += progress > 0;
            if (restart % 2 == 1) {
                g->stopCollection();
                EXPECT_FALSE(g->collecting()) << "host " << host << " restart " << restart;
            }
        }
        EXPECT_EQ(tooHigh, 0) << "host " << host << ": samples of an earlier run were counted";
        // The host goes while samples are still queued to it.
        forward.setTarget(nullptr);
        g.reset();
        QCoreApplication::processEvents();
    }
    compasstool::timings() = compasstool::Timings{};
    EXPECT_GT(runsWithProgress, 50) << "samples reached the collector";
    EXPECT_TRUE(device.kova()->stopCompassData(161));
    device.shutdown();
}

}  // namespace
