// Serial devices end to end: the simulated hub on a pseudo-terminal in real time, opened by
// its path through SerialportEquipment with the real helpers, workers and serial link.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/support/devices/devicekit.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/equipmentimpl.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/legacyhelper.h"
#include "zucore/comm/serialportequipment.h"

using namespace zucore::comm;
using devicekit::MotionLog;
using devicekit::ResultLog;

namespace serialdev {

// A hub on a pseudo-terminal with a serial device over it.
struct PtyBench {
    explicit PtyBench(hubsim::Config cfg) : hub(std::move(cfg)), link(hub)
    {
        devicekit::app();
        EXPECT_TRUE(link.open());
        link.start();
    }
    ~PtyBench()
    {
        device.reset();
        link.stop();
    }
    SerialportEquipment& open(int family)
    {
        EquipmentInfo info;
        info.family = family;
        info.portName = "pts";
        info.devicePath = link.slavePath();
        device = std::make_unique<SerialportEquipment>(info);
        EXPECT_TRUE(device->initialize());
        device->setDelegate(&results);
        return *device;
    }
    KovaHelper& kova() { return *dynamic_cast<KovaHelper*>(device->helper()); }
    LegacyHelper& legacy() { return *dynamic_cast<LegacyHelper*>(device->helper()); }
    uint64_t received(const std::string& name) const
    {
        const auto c = hub.commandCounts();
        auto it = c.find(name);
        return it == c.end() ? 0 : it->second.received;
    }
    // Closes the device: stop requested, then released (the IO thread is joined).
    void close()
    {
        if (device)
            device->stopLink();
        device.reset();
    }

    ResultLog results;
    hubsim::Hub hub;
    hubsim::PtyLink link;
    std::unique_ptr<SerialportEquipment> device;
};

using devicekit::GateReceiver;

hubsim::Config kovaConfig()
{
    hubsim::Config c = devicekit::kovaHub("1.0.2.0", "1-17");
    c.dataFrequency = 120;
    c.failures.push_back(devicekit::failure("loss=10"));
    c.recordMotion = true;
    c.seed = 11;
    return c;
}

} // namespace serialdev

using namespace serialdev;

TEST(SerialKova, StartStreamStop)
{
    MotionLog motion;
    PtyBench b(kovaConfig());
    SerialportEquipment& d = b.open(1);
    EXPECT_EQ(d.linkType(), 2);
    EXPECT_EQ(d.portName(), "pts");
    EXPECT_TRUE(d.netAddress().isNull());
    EXPECT_EQ(d.family, 1);
    EXPECT_EQ(d.actorCount(), 1);
    d.setAsyncDelegate(&motion);

    ASSERT_TRUE(b.kova().startCapture(0));
    ASSERT_TRUE(b.results.waitCount(1));
    EXPECT_EQ(b.results.seen[0].id, 1);
    EXPECT_EQ(b.results.seen[0].code, 0);
    EXPECT_TRUE(b.results.seen[0].onGuiThread);
    EXPECT_EQ(b.kova().hubName(), "KVHUB000123");
    EXPECT_EQ(b.kova().dataFrequency(), 120);
    EXPECT_EQ(d.dataFrequency(), 120);
    EXPECT_TRUE(b.kova().isCapturing());
    const auto sensors = b.kova().sensorList();
    ASSERT_EQ(sensors.size(), 17u);
    for (const auto& s : sensors)
        EXPECT_EQ(s.flags, SensorInfo::HasSerial | SensorInfo::HasVersion);
    const auto ids = d.sensorIds();
    ASSERT_EQ(ids.size(), 17u);
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 17);

    // Reception rates over a stretch, against what the hub sent in it (expected rate 60):
    // each sensor's share of the rates is its share of the frames sent. Shares, not rates
    // against the clock: a busy machine reads in bursts, which moves every sensor alike.
    ASSERT_TRUE(devicekit::processUntil([&] { return motion.count() > 500; }));
    float rates[255];
    d.sensorDataRates(rates, 1, 255);
    const auto before = b.hub.sensorCounts();
    devicekit::processFor(1500);
    const auto after = b.hub.sensorCounts();
    d.sensorDataRates(rates, 1, 255);
    double sentAll = 0, rateAll = 0;
    for (int id = 1; id <= 17; ++id) {
        sentAll += double(after.at(uint8_t(id)).sent - before.at(uint8_t(id)).sent);
        rateAll += double(rates[id - 1]);
    }
    ASSERT_GT(sentAll, 0.0);
    ASSERT_GT(rateAll, 0.0);
    for (int id = 1; id <= 17; ++id) {
        const double sent = double(after.at(uint8_t(id)).sent - before.at(uint8_t(id)).sent);
        const double expected = sent / sentAll;
        EXPECT_NEAR(double(rates[id - 1]) / rateAll, expected, 0.2 * expected) << "sensor " << id;
        // a reader that stalled under load catches up in a burst: bounded, not exact
        EXPECT_LT(rates[id - 1], 3.0f) << "hubsim drops some";
    }
    for (int id = 18; id <= 255; ++id)
        ASSERT_EQ(rates[id - 1], 0.0f) << id;
    // First id 0 counts from 1; every other entry 0.
    devicekit::processFor(200);
    d.sensorDataRates(rates, 0, 3);
    EXPECT_GT(rates[0], 0.0f);
    EXPECT_GT(rates[1], 0.0f);
    for (int i = 2; i < 255; ++i)
        ASSERT_EQ(rates[i], 0.0f) << i;
    // A range past 255 is cut at 255: nothing beyond the 255 entries is written.
    float guarded[300];
    std::fill(guarded, guarded + 300, -7.0f);
    d.sensorDataRates(guarded, 250, 100);
    for (int i = 255; i < 300; ++i)
        ASSERT_EQ(guarded[i], -7.0f);

    ASSERT_TRUE(b.kova().stopCapture());
    ASSERT_TRUE(b.results.waitCount(2));
    EXPECT_EQ(b.results.seen[1].id, 3);
    EXPECT_EQ(b.results.seen[1].code, 0);
    EXPECT_FALSE(b.kova().isCapturing());
    // Frames stop: wait until nothing more arrives.
    size_t last = motion.count();
    for (int i = 0; i < 100; ++i) {
        devicekit::processFor(300);
        if (motion.count() == last)
            break;
        last = motion.count();
    }
    EXPECT_FALSE(b.hub.streaming());

    // Every frame the hub sent reached the receiver on one thread other than the GUI
    // thread, byte for byte and in order.
    const auto sent = b.hub.sentMotion();
    const auto got = motion.frames();
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], sent[i]) << "frame " << i;
    EXPECT_TRUE(motion.allOnThread(motion.lastThread()));
    EXPECT_NE(motion.lastThread(), std::this_thread::get_id());

    ASSERT_TRUE(d.stopLink());
    EXPECT_TRUE(d.helper()->isStopRequested());
    ASSERT_TRUE(d.stopLink()) << "a second request is harmless";
    b.close();
}

// Between exchanges the IO thread sleeps on the silent port for up to a minute: a request
// queued meanwhile wakes it and is served at once, not when that sleep ends.
TEST(SerialKova, ASilentLinkServesAQueuedRequestWithoutWaitingOutItsSleep)
{
    constexpr int kWellWithinTheSleepMs = 20000;
    PtyBench b(kovaConfig());
    b.open(1);
    ASSERT_TRUE(b.kova().startCapture(0));
    ASSERT_TRUE(b.results.waitCount(1));
    ASSERT_TRUE(b.kova().stopCapture());
    ASSERT_TRUE(b.results.waitCount(2));
    ASSERT_TRUE(devicekit::processUntil([&] { return !b.hub.streaming(); }));
    // the frames still in flight are read; then the port stays silent
    devicekit::processFor(300);
    ASSERT_TRUE(b.kova().startCapture(0));
    ASSERT_TRUE(b.results.waitCount(3, kWellWithinTheSleepMs));
    EXPECT_EQ(b.results.seen[2].id, 1);
    EXPECT_EQ(b.results.seen[2].code, 0);
    EXPECT_TRUE(b.kova().isCapturing());
    b.close();
}

TEST(SerialKova, PortThatCannotBeOpened)
{
    devicekit::app();
    ResultLog results;
    EquipmentInfo info;
    info.family = 1;
    info.portName = "ttyNONE";
    info.devicePath = "/nonexistent/ttyNONE";
    auto d = std::make_unique<SerialportEquipment>(info);
    ASSERT_TRUE(d->initialize());
    d->setDelegate(&results);
    ASSERT_TRUE(results.waitCount(1));
    EXPECT_EQ(results.seen[0].id, 0);
    EXPECT_EQ(results.seen[0].code, 4);
    ASSERT_TRUE(devicekit::processUntil([&] { return d->helper()->isStopRequested(); }));
    EXPECT_FALSE(dynamic_cast<KovaHelper*>(d->helper())->requireHubPid());
    devicekit::processFor(100);
    EXPECT_EQ(results.seen.size(), 1u);
    d.reset();
}

TEST(SerialKova, DisconnectMidStream)
{
    MotionLog motion;
    hubsim::Config cfg = devicekit::kovaHub();
    PtyBench b(cfg);
    SerialportEquipment& d = b.open(1);
    d.setAsyncDelegate(&motion);
    ASSERT_TRUE(b.kova().startCapture(0));
    ASSERT_TRUE(b.results.waitCount(1));
    ASSERT_TRUE(devicekit::processUntil([&] { return motion.count() > 100; }));
    b.link.closeMaster();
    devicekit::processFor(100);
    ASSERT_TRUE(b.kova().requireHubPid());
    ASSERT_TRUE(b.results.waitCount(2));
    EXPECT_EQ(b.results.seen[1].id, 5);
    EXPECT_EQ(b.results.seen[1].code, 8);
    b.close();
}

namespace serialdev {

// Every warning Qt or the library logs while it is installed, from any thread.
class WarningCapture
{
public:
    WarningCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        previous_ = qInstallMessageHandler(&WarningCapture::handler);
    }
    ~WarningCapture() { qInstallMessageHandler(previous_); }
    std::vector<std::string> warnings() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return;
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back(text.toStdString());
    }

    QtMessageHandler previous_ = nullptr;
};

}  // namespace serialdev

// A port opened, a capture started and the port closed again: the log holds no warning (a
// warning on each open would hide the ones that tell of a fault).
TEST(SerialDevice, OpeningAPortAndCapturingLogsNoWarning)
{
    WarningCapture capture;
    {
        PtyBench b(kovaConfig());
        b.open(1);
        ASSERT_TRUE(b.kova().startCapture(0));
        ASSERT_TRUE(b.results.waitCount(1));
        EXPECT_EQ(b.results.seen[0].code, 0);
        b.close();
    }
    const std::vector<std::string> warnings = capture.warnings();
    std::string all;
    for (const std::string& w : warnings)
        all += w + "\n";
    EXPECT_TRUE(warnings.empty()) << all;
}

TEST(SerialDevice, StopLinkWithoutAHelper)
{
    devicekit::app();
    EquipmentInfo info;
    info.family = 1;
    info.devicePath = "/dev/null";
    SerialportEquipment d(info);
    EXPECT_FALSE(d.stopLink());
    EXPECT_EQ(d.helper(), nullptr);
    float rates[255];
    std::fill(rates, rates + 255, 1.0f);
    d.sensorDataRates(rates, 0, 255);
    for (float r : rates)
        ASSERT_EQ(r, 0.0f);
    EXPECT_EQ(d.dataFrequency(), 0);
    EXPECT_TRUE(d.sensorIds().empty());
}

TEST(SerialDevice, OpenStartStopReleaseCyclesLeaveNothingBehind)
{
    // Descriptors a device could hold: terminals, event and socket descriptors (pipes and
    // files belong to the test tools and the sanitizer runtime).
    auto openFds = [] {
        int n = 0;
        for (int fd = 0; fd < 4096; ++fd) {
            if (fcntl(fd, F_GETFD) == -1)
                continue;
            char link[64], target[512] = {};
            std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
            const ssize_t len = readlink(link, target, sizeof target - 1);
            const std::string t(target, len > 0 ? size_t(len) : 0);
            if (t.rfind("/dev/pts", 0) == 0 || t.rfind("/dev/tty", 0) == 0 || t.rfind("anon_inode", 0) == 0 ||
                t.rfind("socket:", 0) == 0)
                ++n;
        }
        return n;
    };
    // This process's threads by name.
    auto threadNames = [] {
        std::vector<std::string> names;
        if (DIR* dir = opendir("/proc/self/task")) {
            while (dirent* e = readdir(dir)) {
                if (e->d_name[0] == '.')
                    continue;
                char comm[128] = {};
                const std::string path = std::string("/proc/self/task/") + e->d_name + "/comm";
                if (FILE* f = std::fopen(path.c_str(), "r")) {
                    if (!std::fgets(comm, sizeof comm, f))
                        comm[0] = 0;
                    std::fclose(f);
                }
                std::string name(comm);
                if (!name.empty() && name.back() == '\n')
                    name.pop_back();
                names.push_back(name);
            }
            closedir(dir);
        }
        return names;
    };
    auto threads = [&] { return int(threadNames().size()); };
    // A thread just joined can stay listed for a moment on a loaded machine: the count is
    // taken once it is down to `atMost`, or (with -1) once it stops falling; within 5 s.
    auto settledThreads = [&](int atMost) {
        QElapsedTimer waited;
        waited.start();
        int n = threads();
        while (n > atMost && waited.elapsed() < 5000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int next = threads();
            if (atMost < 0 && next == n)
                break;
            n = next;
        }
        return n;
    };
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "1-4");
    PtyBench b(cfg);
    int fdsAfterFirst = -1;
    int threadsAfterFirst = -1;
    for (int i = 0; i < 100; ++i) {
        MotionLog motion;
        SerialportEquipment& d = b.open(1);
        d.setAsyncDelegate(&motion);
        ASSERT_TRUE(b.kova().startCapture(0));
        ASSERT_TRUE(b.kova().stopCapture());
        ASSERT_TRUE(b.results.waitCount(size_t(2 * (i + 1)))) << "cycle " << i;
        b.close();
        if (i == 0) {
            fdsAfterFirst = openFds();
            threadsAfterFirst = settledThreads(-1);
        }
    }
    EXPECT_EQ(settledThreads(threadsAfterFirst), threadsAfterFirst)
        << "every IO thread was joined; threads now: " << ::testing::PrintToString(threadNames());
    EXPECT_EQ(b.results.count(1, 0), 100u);
    EXPECT_EQ(b.results.count(3, 0), 100u);
    EXPECT_EQ(openFds(), fdsAfterFirst);
}

struct LegacyRow {
    const char* sensors;
    int configuration;
    int frequency;
};

void PrintTo(const LegacyRow& r, std::ostream* os)
{
    *os << r.sensors;
}

class SerialLegacy : public ::testing::TestWithParam<LegacyRow> {};

TEST_P(SerialLegacy, ConfigurationFollowsTheLargestId)
{
    const LegacyRow& row = GetParam();
    PtyBench b(devicekit::legacyHub(row.sensors));
    SerialportEquipment& d = b.open(0);
    EXPECT_EQ(d.family, 0);
    EXPECT_TRUE(d.sensorIds().empty());
    EXPECT_EQ(d.dataFrequency(), 0);
    EXPECT_EQ(d.actorCount(), 0);
    ASSERT_TRUE(b.legacy().startCapture());
    ASSERT_TRUE(b.results.waitCount(1));
    EXPECT_EQ(b.results.seen[0].id, 1);
    EXPECT_EQ(b.results.seen[0].code, 10) << "the hub sent its list";
    ASSERT_TRUE(b.legacy().startStreaming());
    ASSERT_TRUE(b.results.waitCount(2));
    EXPECT_EQ(b.results.seen[1].id, 45);
    EXPECT_EQ(b.results.seen[1].code, 0);
    EXPECT_EQ(d.actorCount(), row.configuration);
    EXPECT_EQ(d.dataFrequency(), row.frequency);
    const auto ids = d.sensorIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 1);
    b.close();
}

INSTANTIATE_TEST_SUITE_P(Ids, SerialLegacy,
                         ::testing::Values(LegacyRow{"1-19", 1, 96}, LegacyRow{"1-6,34", 2, 48},
                                           LegacyRow{"1-6,35", 3, 30}, LegacyRow{"1-6,52", 0, 0}),
                         [](const ::testing::TestParamInfo<LegacyRow>& i) { return "r" + std::to_string(i.index); });

TEST(SerialLegacyStart, NoMotionReportsSevenAndStillCountsTheStart)
{
    hubsim::Config cfg = devicekit::legacyHub("1-6");
    cfg.dataFrequency = 0;
    PtyBench b(cfg);
    SerialportEquipment& d = b.open(0);
    ASSERT_TRUE(b.legacy().startCapture());
    ASSERT_TRUE(b.results.waitCount(1));
    ASSERT_TRUE(b.legacy().startStreaming());
    ASSERT_TRUE(b.results.waitCount(2));
    EXPECT_EQ(b.results.seen[1].id, 45);
    EXPECT_EQ(b.results.seen[1].code, 7);
    // The start counts as attempted: the queried ids decide.
    EXPECT_EQ(d.dataFrequency(), 96);
    EXPECT_EQ(d.actorCount(), 1);
    EXPECT_TRUE(d.sensorIds().empty());
    b.close();
}

TEST(SerialLegacyStop, StopAndPowerOffRunWhileTheDeviceShutsDown)
{
    GateReceiver gate;
    PtyBench b(devicekit::legacyHub("1-6"));
    SerialportEquipment& d = b.open(0);
    d.setAsyncDelegate(&gate);
    ASSERT_TRUE(b.legacy().startCapture());
    ASSERT_TRUE(b.legacy().startStreaming());
    ASSERT_TRUE(b.results.waitCount(2));
    gate.arm();
    ASSERT_TRUE(gate.waitInside());
    ASSERT_TRUE(b.legacy().stopCapture());
    ASSERT_TRUE(b.legacy().powerOff());
    ASSERT_TRUE(d.stopLink());
    gate.open();
    // Both run at the stop; their results arrive while the device object still exists.
    ASSERT_TRUE(b.results.waitCount(4));
    b.device.reset();
    devicekit::processFor(100);
    ASSERT_EQ(b.results.seen.size(), 4u);
    EXPECT_EQ(b.results.seen[2].id, 15);
    EXPECT_EQ(b.results.seen[2].code, 0);
    EXPECT_EQ(b.results.seen[3].id, 16);
    EXPECT_EQ(b.results.seen[3].code, 0);
    EXPECT_EQ(b.received("stop"), 1u);
    EXPECT_EQ(b.received("power-off"), 1u);
}

// A hub that acknowledges its start and never answers: closing the device ends within the
// stop's grace of the exchange under way, not after the exchange's own waits (20 s answer
// waits, four attempts on a legacy hub).
TEST(SerialStop, ASilentHubDoesNotHoldTheStop)
{
    const struct {
        const char* name;
        int family;
        const char* failure;
        const char* command;
    } rows[] = {{"legacy", 0, "no-answer@query", "query"}, {"kova", 1, "no-answer@start", "start"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        hubsim::Config cfg = r.family == 0 ? devicekit::legacyHub("1-6") : devicekit::kovaHub("1.0.2.0", "1-17");
        cfg.failures.push_back(devicekit::failure(r.failure));
        PtyBench b(cfg);
        b.open(r.family);
        ASSERT_TRUE(r.family == 0 ? b.legacy().startCapture() : b.kova().startCapture(0));
        ASSERT_TRUE(devicekit::processUntil([&] { return b.received(r.command) > 0; }, 20000));
        QElapsedTimer clock;
        clock.start();
        b.close();
        // The grace is one second: the close does not wait out the 20 s answer wait.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(b.received(r.command), 1u);
    }
}

// A legacy hub that acknowledges the sensor query and never answers it holds a start for
// four 20 s answer waits. The user's cancel ends it within a wait slice, the query is not
// written again, the start reports itself cancelled, and the next start of the same hub
// (which answers now) goes through to streaming.
TEST(SerialLegacyStart, ACancelledStartEndsAtOnceAndTheNextOneWorks)
{
    hubsim::Config cfg = devicekit::legacyHub("1-6");
    cfg.failures.push_back(devicekit::failure("no-answer@query"));
    PtyBench b(cfg);
    SerialportEquipment& d = b.open(0);
    ASSERT_TRUE(b.legacy().startCapture());
    ASSERT_TRUE(devicekit::processUntil([&] { return b.received("query") > 0; }, 20000));
    devicekit::processFor(200);
    QElapsedTimer clock;
    clock.start();
    b.legacy().cancelStart();
    ASSERT_TRUE(b.results.waitCount(1, 15000)) << "the start was not given up";
    // One wait slice is 50 ms: the cancel does not wait out the 20 s answer wait.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(b.results.seen[0].id, 1);
    EXPECT_EQ(b.results.seen[0].code, kResultCancelled);
    EXPECT_EQ(b.received("query"), 1u) << "a cancelled query is not written again";
    EXPECT_EQ(d.actorCount(), 0);

    b.hub.removeAllFailures();
    ASSERT_TRUE(b.legacy().startCapture());
    ASSERT_TRUE(b.results.waitCount(2, 15000));
    EXPECT_EQ(b.results.seen[1].id, 1);
    EXPECT_EQ(b.results.seen[1].code, 10) << "the hub sent its list";
    ASSERT_TRUE(b.legacy().startStreaming());
    ASSERT_TRUE(b.results.waitCount(3, 15000));
    EXPECT_EQ(b.results.seen[2].id, 45);
    EXPECT_EQ(b.results.seen[2].code, 0);
    EXPECT_EQ(d.actorCount(), 1);
    b.close();
}

// A cancel reaches every start queued before it, the one under way and one still waiting
// (which then writes nothing), and no start queued after it; a cancel with no start queued
// changes nothing.
TEST(SerialLegacyStart, ACancelHoldsOnlyForStartsQueuedBeforeIt)
{
    hubsim::Config cfg = devicekit::legacyHub("1-6");
    // The hub takes its time: the first start is still under way when the cancel comes.
    cfg.failures.push_back(devicekit::failure("delay=300@query"));
    PtyBench b(cfg);
    b.open(0);
    b.legacy().cancelStart();
    ASSERT_TRUE(b.legacy().startCapture());
    ASSERT_TRUE(devicekit::processUntil([&] { return b.received("query") > 0; }, 15000));
    ASSERT_TRUE(b.legacy().startCapture());
    b.legacy().cancelStart();
    ASSERT_TRUE(b.legacy().startCapture());
    ASSERT_TRUE(b.results.waitCount(3, 15000));
    EXPECT_EQ(b.results.seen[0].code, kResultCancelled);
    EXPECT_EQ(b.results.seen[1].code, kResultCancelled);
    EXPECT_EQ(b.results.seen[2].code, 10);
    EXPECT_EQ(b.received("query"), 2u) << "the start that waited wrote nothing";
    b.close();
}
