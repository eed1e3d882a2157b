// End to end over a pseudo-terminal in real time: the simulated hub on the master side,
// the serial link, the IO thread and the Kova protocol on the slave side.
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/iothread.h"
#include "zucore/comm/kovaprotocol.h"
#include "zucore/comm/serialportdevice.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

// The later checks rely on these values: sensor ids 1 to 17, a rate of 120 and application version
// 1.0.2.0. The fixed seed keeps runs alike.
hubsim::Config hubConfig()
{
    hubsim::Config c;
    c.family = hubsim::Family::Kova;
    c.sensors = hubsim::makeSensors("1-17");
    c.dataFrequency = 120;
    hubsim::wire::parseVersion("1.0.0.0", c.boot);
    hubsim::wire::parseVersion("1.0.2.0", c.app);
    c.seed = 7;
    return c;
}

// The worker pattern of a device: open on the IO thread, 5 ms polls, raw frames counted.
class Worker : public IOThread::IDelegate, public Protocol::IMotionDataDelegate {
public:
    explicit Worker(std::string path) : path_(std::move(path)) {}
    bool onStart() override
    {
        if (!device_.open(QString::fromStdString(path_))) {
            thread.requestStop();
            return false;
        }
        // The protocol keeps a pointer to the device, so it is created after the port is open and
        // onStop() destroys it before closing the port.
        protocol = std::make_unique<KovaProtocol>(&device_);
        protocol->setMotionDataDelegate(this);
        return true;
    }
    void onStop() override
    {
        protocol.reset();
        device_.close();
    }
    void poll() override
    {
        // A silent link holds the thread for 5 ms at most, so a stop request or a queued task
        // doesn't wait long.
        if (device_.waitForReadyRead(5))
            protocol->readAndDispatch();
    }
    // Reached from poll() through readAndDispatch(), so it runs on the IO thread. Byte 2 carries
    // the sequence number and byte 3 the sensor id.
    void onMotionData(MsgCodec* codec, const uint8_t* frame, size_t len) override
    {
        EXPECT_EQ(len, 37u);
        codec->countMotionFrame();
        std::lock_guard<std::mutex> lock(m);
        auto it = lastSeq.find(frame[3]);
        // Sequence numbers only move forward (gaps are losses, never a step back).
        if (it != lastSeq.end() && !lossAllowed) {
            // The cast makes the count wrap as the byte on the wire does: 255 is followed by 0. A
            // sensor's first frame has no predecessor and is not compared.
            EXPECT_EQ(uint8_t(it->second + 1), frame[2]) << "sensor " << int(frame[3]);
        }
        lastSeq[frame[3]] = frame[2];
        ++received[frame[3]];
        lastFrameAt = std::chrono::steady_clock::now();
    }
    // Runs fn on the IO thread and waits for its result.
    template <typename F>
    auto onIoThread(F fn) -> decltype(fn())
    {
        // The queued lambda refers to this local task, so the function must not return before it
        // has run. After a timeout the check fails, but get() still blocks until the result is
        // there.
        std::packaged_task<decltype(fn())()> task(std::move(fn));
        auto result = task.get_future();
        thread.addTask([&task] { task(); });
        EXPECT_EQ(result.wait_for(std::chrono::seconds(120)), std::future_status::ready);
        return result.get();
    }

    IOThread thread;
    std::unique_ptr<KovaProtocol> protocol;
    // Guards the counters and lastFrameAt, which the IO thread writes and the test thread reads.
    std::mutex m;
    std::map<uint8_t, uint8_t> lastSeq;
    std::map<uint8_t, uint64_t> received;
    // Read without the lock, so it has to be set before the thread starts.
    bool lossAllowed = false;
    std::chrono::steady_clock::time_point lastFrameAt = std::chrono::steady_clock::now();

private:
    std::string path_;
    SerialPortDevice device_;
};

struct Session {
    int start = -1;
    KovaStartInfo info;
    std::map<uint8_t, uint64_t> received;
    std::map<uint8_t, uint32_t> lost;
    std::map<uint8_t, hubsim::SensorCount> hub;
};

// Streams for about two seconds and then collects both sides' counts. The hub is stopped first and
// the link drained, as sent and received frames can be compared only once nothing is on its way.
Session runSession(hubsim::Config cfg, bool loss)
{
    Session run;
    hubsim::Hub hub(std::move(cfg));
    hubsim::PtyLink link(hub);
    EXPECT_TRUE(link.open());
    link.start();
    Worker w(link.slavePath());
    w.lossAllowed = loss;
    w.thread.setDelegate(&w);
    w.thread.start();
    run.start = w.onIoThread([&] { return w.protocol->startStreaming(0, run.info); });
    if (run.start == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        EXPECT_EQ(w.onIoThread([&] { return w.protocol->sendFixedCommand(47); }), 0);
        // Drain what the hub had sent before it stopped.
        for (int i = 0; i < 600; ++i) {
            // Ends after half a second without a frame, or after 600 rounds of 50 ms, about 30
            // seconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard<std::mutex> lock(w.m);
            if (std::chrono::steady_clock::now() - w.lastFrameAt > std::chrono::milliseconds(500))
                break;
        }
        // The codec is in use on the IO thread, so its loss counts are read there too.
        w.onIoThread([&] {
            for (int id = 1; id <= 17; ++id)
                run.lost[uint8_t(id)] = w.protocol->codec().lostCount(id);
            return 0;
        });
    }
    w.thread.requestStop();
    // After the join no callback can change the counts copied below.
    w.thread.join();
    link.stop();
    std::lock_guard<std::mutex> lock(w.m);
    run.received = w.received;
    run.hub = hub.sensorCounts();
    return run;
}

} // namespace

TEST(HubsimPty, KovaStartAndMotionReception)
{
    const Session run = runSession(hubConfig(), false);
    ASSERT_EQ(run.start, 0);
    EXPECT_EQ(run.info.dataFrequency, 120u);
    EXPECT_EQ(run.info.serials.size(), 17u);
    EXPECT_EQ(run.info.versions.size(), 17u);
    kova::HWCP_FIRMWARE_VERSION hv;
    std::memcpy(&hv, run.info.hubVersions + 1, sizeof hv);
    const kova::HWCP_VERSION app = hv.application;
    EXPECT_EQ(app.field[0], 1);
    EXPECT_EQ(app.field[1], 0);
    EXPECT_EQ(app.field[2], 2);
    EXPECT_EQ(app.field[3], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(run.info.hubIdentity + 1), 5), "VXHUB");
    ASSERT_EQ(run.hub.size(), 17u);
    for (const auto& [id, c] : run.hub) {
        SCOPED_TRACE(int(id));
        // Two seconds should bring about 120 frames; 75 leaves room for a slow machine.
        EXPECT_GT(c.sent, 75u);  // two seconds of 60 frames per sensor
        auto it = run.received.find(id);
        ASSERT_NE(it, run.received.end());
        EXPECT_EQ(it->second, c.sent);
        EXPECT_EQ(run.lost.at(id), 0u);
    }
}

TEST(HubsimPty, LossCountsMatchTheHubsDrops)
{
    hubsim::Config cfg = hubConfig();
    hubsim::Failure f{};
    ASSERT_TRUE(hubsim::parseFailure("loss=10", f));
    cfg.failures.push_back(f);
    const Session run = runSession(cfg, true);
    ASSERT_EQ(run.start, 0);
    uint64_t dropped = 0;
    for (const auto& [id, c] : run.hub) {
        SCOPED_TRACE(int(id));
        EXPECT_EQ(run.received.at(id), c.sent);
        // A receiver sees a loss only as a gap between two frames that arrive. With 3 and 4
        // dropped between 2 and 5 it counts two, but a drop after the last frame leaves no trace,
        // so the total of dropped frames would be the wrong measure.
        EXPECT_EQ(run.lost.at(id), c.gapsBetweenSent);
        dropped += c.dropped;
    }
    // Without a real drop, the comparisons above would pass with zero on both sides.
    EXPECT_GT(dropped, 0u);
}

// Sets up hub, link and worker itself, because runSession() would begin with startStreaming() and
// this test needs the result of the single version exchange during which the hub disconnects.
TEST(HubsimPty, MasterClosedMidExchangeEndsItWithALinkFailure)
{
    hubsim::Config cfg = hubConfig();
    hubsim::Failure f{};
    ASSERT_TRUE(hubsim::parseFailure("disconnect@hub-versions", f));
    cfg.failures.push_back(f);
    hubsim::Hub hub(cfg);
    hubsim::PtyLink link(hub);
    ASSERT_TRUE(link.open());
    link.start();
    Worker w(link.slavePath());
    w.thread.setDelegate(&w);
    w.thread.start();
    uint8_t rec[17];
    EXPECT_EQ(w.onIoThread([&] { return w.protocol->readHubVersions(rec); }), 4);
    w.thread.requestStop();
    w.thread.join();
    link.stop();
}
