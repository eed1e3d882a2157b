// Take timing on the live road: a simulated Kova hub streams in virtual time through the
// device and its facade into the solver, which records a take while N seconds of the hub's
// clock pass; the take holds N seconds at the hub's announced frequency.
#include <gtest/gtest.h>

#include <QFile>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "external/kvlib/include/kvlib.h"
#include "tests/zucore/equipmentext/facade_fixture.h"
#include "tools/performer/performer.h"
#include "zucore/solver/rawdataexport.h"

using namespace facadetest;

namespace take_timing {

// Holds the hub's motion at the first tick at or after a time of the hub's clock until the
// test lets it go on, and notes the clock at that tick.
class ClockGate
{
public:
    void onTick(int64_t nowMs)
    {
        std::unique_lock<std::mutex> lk(m_);
        if (stopAt_ < 0 || nowMs < stopAt_)
            return;
        stopAt_ = -1;
        heldAtMs_ = nowMs;
        held_ = true;
        cv_.wait(lk, [&] { return !held_; });
    }
    void stopAt(int64_t ms)
    {
        std::lock_guard<std::mutex> lk(m_);
        stopAt_ = ms;
    }
    bool held()
    {
        std::lock_guard<std::mutex> lk(m_);
        return held_;
    }
    int64_t heldAtMs()
    {
        std::lock_guard<std::mutex> lk(m_);
        return heldAtMs_;
    }
    void release()
    {
        std::lock_guard<std::mutex> lk(m_);
        held_ = false;
        cv_.notify_all();
    }
    // Never holds again.
    void finish()
    {
        std::lock_guard<std::mutex> lk(m_);
        stopAt_ = -1;
        held_ = false;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int64_t stopAt_ = -1;
    int64_t heldAtMs_ = -1;
    bool held_ = false;
};

TEST_F(FacadeTest, ATakeRecordedForNSecondsOfCaptureHoldsNSecondsAtTheHubsFrequency)
{
    constexpr int kSeconds = 3;
    constexpr int kFrequency = 120;
    performer::Config pc;
    pc.hz = kFrequency;
    auto perf = std::make_shared<performer::Performer>(pc);
    perf->add({performer::Phase::Hold, 1.5, 0, 0});
    perf->add({performer::Phase::ArmRaise, kSeconds + 1.5, 0, 0});

    ClockGate gate;
    std::atomic<const testlink::VirtualClock*> clock{nullptr};
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", kovaBody());
    cfg.dataFrequency = kFrequency;
    cfg.performer = perf;
    cfg.onMotionTick = [&](uint64_t) {
        const testlink::VirtualClock* c = clock.load();
        if (!c)
            return;
        gate.onTick(c->nowMs());
    };
    FakeLinkEquipment d(cfg);
    clock = &d.clock;
    UiLog ui;
    zucore::EquipmentExt ext;
    // A failed check must not leave the hub's thread held or the actor on a gone facade.
    struct Cleanup {
        ClockGate& gate;
        zucore::EquipmentExt& ext;
        FakeLinkEquipment& d;
        ~Cleanup()
        {
            gate.finish();
            ext.removeActors();
            ext.detach();
            d.shutdown();
        }
    } cleanup{gate, ext, d};
    ASSERT_TRUE(attach(d, ext, &ui));
    // Half a second into the stream the hub waits: the actor is there by then.
    gate.stopAt(d.clock.nowMs() + 500);
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(ui.waitFor(1)) << ui.dump();
    ASSERT_EQ(ActorsManager::instance().actorCount(), 1);
    ASSERT_TRUE(devicekit::processUntil([&] { return gate.held(); }));
    EXPECT_EQ(ActorSolver::instance().getDataAcquisitionFrequency(ActorsManager::instance().actorAt(0)), kFrequency);

    std::string error;
    const std::string path = zucore::solver::startRawDataExport(&error);
    ASSERT_FALSE(path.empty()) << error;
    const int64_t from = gate.heldAtMs();
    const uint64_t framesBefore = ext.motionFrames();
    gate.stopAt(from + kSeconds * 1000);
    gate.release();
    ASSERT_TRUE(devicekit::processUntil([&] { return gate.held(); }));
    const int64_t to = gate.heldAtMs();
    const uint64_t framesDuring = ext.motionFrames() - framesBefore;
    zucore::solver::stopRawDataExport();
    gate.finish();
    ASSERT_TRUE(d.kova()->stopCapture());
    ASSERT_TRUE(ui.waitFor(3)) << ui.dump();

    ASSERT_GE(to - from, kSeconds * 1000);
    const double seconds = double(to - from) / 1000.0;
    const KVRawFileInfo* info = KVGetRawFileInfo(path.c_str());
    ASSERT_NE(info, nullptr);
    // The record is packed: its fields are copied out.
    const int32_t frequency = info->frequency, frames = info->totalFrames;
    EXPECT_EQ(frequency, kFrequency);
    // Within one motion frame of each sensor: two samples.
    EXPECT_NEAR(double(frames), seconds * kFrequency, 2.0);
    EXPECT_NEAR(double(frames) / double(frequency), seconds, 2.0 / kFrequency);
    // The facade counted every sensor's frames of those seconds.
    const double sensors = double(d.hub.sensorCounts().size());
    EXPECT_NEAR(double(framesDuring), double(frames) / 2 * sensors, sensors);
    QFile::remove(QString::fromLocal8Bit(path.c_str()));
}

}  // namespace take_timing
