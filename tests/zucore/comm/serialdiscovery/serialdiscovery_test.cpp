// Serial discovery against simulated hubs on pseudo-terminals, with a scripted port source:
// identification, power-up retries in virtual time, arrivals, removals and listings.
#include "tests/support/wait/waitfor.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/ports/portsource.h"
#include "tests/support/hublink/fakehublink.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/serialportequipment.h"
#include "zucore/comm/serialportmanager.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

using vstest::waitFor;

hubsim::Config hubConfig(hubsim::Family family)
{
    hubsim::Config c;
    c.family = family;
    c.sensors = hubsim::makeSensors(family == hubsim::Family::Kova ? "1-17" : "1-17");
    c.dataFrequency = 0;
    hubsim::wire::parseVersion("1.0.0.0", c.boot);
    hubsim::wire::parseVersion("1.0.2.0", c.app);
    return c;
}

// A simulated hub on a pseudo-terminal.
struct PtyHub {
    explicit PtyHub(hubsim::Config c) : hub(std::move(c)), link(hub)
    {
        EXPECT_TRUE(link.open());
        link.start();
    }
    ~PtyHub() { link.stop(); }
    uint64_t received(const std::string& name) const
    {
        const auto counts = hub.commandCounts();
        auto it = counts.find(name);
        return it == counts.end() ? 0 : it->second.received;
    }
    platform::PortInfo port(const QString& name, quint16 vid = 0, quint16 pid = 0) const
    {
        platform::PortInfo p;
        p.name = name;
        p.path = QString::fromStdString(link.slavePath());
        p.vendorId = vid;
        p.productId = pid;
        return p;
    }
    hubsim::Hub hub;
    hubsim::PtyLink link;
};

// Counts the pauses a probe task takes; they pass at once.
class PauseClock : public testlink::VirtualClock {
public:
    void sleepMs(int64_t msecs) const override
    {
        pauses.fetch_add(1);
        testlink::VirtualClock::sleepMs(msecs);
    }
    mutable std::atomic<int> pauses{0};
};

struct Observer : SerialportManager::IDelegate {
    std::vector<Equipment*> found;
    std::vector<std::string> lost;
    void onNewEquipment(Equipment* e) override { found.push_back(e); }
    void onEquipmentLost(Equipment* e) override
    {
        lost.push_back(e->portName());
        found.erase(std::remove(found.begin(), found.end(), e), found.end());
    }
};

class SerialDiscovery : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setPortSource(&source);
        manager.setPauseClock(&pauses);
        ASSERT_TRUE(manager.start(&observer, 5));
    }
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        manager.stop();
    }
    bool probesDone() { return waitFor([&] { return manager.pendingCount() == 0; }); }

    platform::ScriptedPortSource source;
    PauseClock pauses;
    Observer observer;
    SerialportManager manager;
};

TEST_F(SerialDiscovery, ASilentPortGetsFourQueriesOfEachKindAndIsProbedAgainOnlyWhenASearchStarts)
{
    hubsim::Config c = hubConfig(hubsim::Family::Kova);
    c.silentQueries = 1000;
    PtyHub hub(c);
    source.add(hub.port("ttyUSB0"));
    EXPECT_EQ(manager.pendingCount(), 1u);
    ASSERT_TRUE(probesDone());
    EXPECT_EQ(hub.received("hub-versions"), 4u);
    EXPECT_EQ(hub.received("hub-query"), 4u);
    EXPECT_TRUE(observer.found.empty());
    EXPECT_EQ(pauses.pauses.load(), 0); // not a bridge port: probed once
    EXPECT_EQ(manager.silentCount(), 1u);
    std::vector<SerialportEquipment*> listed;
    manager.equipments(listed);
    emit source.arrived(hub.port("ttyUSB0"));  // a repeated arrival of a silent port
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(manager.pendingCount(), 0u);
    manager.startSearch();
    EXPECT_EQ(manager.pendingCount(), 1u);
    ASSERT_TRUE(probesDone());
    EXPECT_EQ(hub.received("hub-versions"), 8u);
    manager.stopSearch();
    // Gone and back: probed once more.
    source.remove("ttyUSB0");
    EXPECT_EQ(manager.silentCount(), 0u);
    source.add(hub.port("ttyUSB0"));
    ASSERT_TRUE(probesDone());
    EXPECT_EQ(hub.received("hub-versions"), 12u);
}

// A pseudo-terminal that is no hub and never answers, with a reader of its own: the
// bytes written to it are counted.
class QuietPty
{
public:
    QuietPty()
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0)
            path_ = QString::fromLocal8Bit(::ptsname(master_));
        // Keep the terminal side open so that reads on the master never end in EIO.
        if (!path_.isEmpty())
            slave_ = ::open(path_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (slave_ >= 0) {
            termios t{};
            ::tcgetattr(slave_, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(slave_, TCSANOW, &t);
        }
    }
    ~QuietPty()
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    bool valid() const { return master_ >= 0 && slave_ >= 0; }
    platform::PortInfo port(const QString& name) const
    {
        platform::PortInfo p;
        p.name = name;
        p.path = path_;
        return p;
    }
    // Bytes written to the port so far.
    size_t received()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            bytes_ += size_t(n);
        }
        return bytes_;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    size_t bytes_ = 0;
};

TEST_F(SerialDiscovery, APortWithoutAHubGetsNoQueryWhileNoSearchRunsAndOneProbeAfterItAppears)
{
    QuietPty pty;
    ASSERT_TRUE(pty.valid());
    constexpr size_t kProbeBytes = 8 * 13;  // four Kova and four legacy queries
    // Present and known to the port source before the start: probed once at the start.
    source.setPorts({pty.port("ttyACM0")});
    manager.stop();
    ASSERT_TRUE(manager.start(&observer, 5));
    ASSERT_TRUE(probesDone());
    const size_t first = pty.received();
    EXPECT_GT(first, 0u);
    EXPECT_LE(first, kProbeBytes);
    // What the program does while idle: the device list asked for twice a second.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 3000) {
        std::vector<SerialportEquipment*> listed;
        manager.equipments(listed);
        EXPECT_TRUE(listed.empty());
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    EXPECT_EQ(manager.pendingCount(), 0u);
    EXPECT_EQ(pty.received(), first);
    // A search probes it once more.
    manager.startSearch();
    ASSERT_TRUE(probesDone());
    EXPECT_GT(pty.received(), first);
    EXPECT_LE(pty.received(), first + kProbeBytes);
}

struct IdentCase {
    const char* name;
    hubsim::Family family;
    bool legacyQueryOnly;
    int expectedFamily;
    uint64_t legacyQueries;
};

class Identification : public SerialDiscovery, public ::testing::WithParamInterface<IdentCase> {};

TEST_P(Identification, TheHubIsIdentifiedByItsAnswers)
{
    const IdentCase& k = GetParam();
    hubsim::Config c = hubConfig(k.family);
    c.legacyQueryOnly = k.legacyQueryOnly;
    PtyHub hub(c);
    source.add(hub.port("ttyUSB3"));
    ASSERT_TRUE(waitFor([&] { return observer.found.size() == 1; }));
    EXPECT_EQ(observer.found[0]->family, k.expectedFamily);
    EXPECT_EQ(observer.found[0]->portName(), "ttyUSB3");
    EXPECT_EQ(observer.found[0]->linkType(), 2);
    EXPECT_EQ(hub.received("hub-query"), k.legacyQueries);
}

INSTANTIATE_TEST_SUITE_P(Hubs, Identification,
                         ::testing::Values(IdentCase{"legacy", hubsim::Family::Legacy, false, 0, 0},
                                           IdentCase{"kova", hubsim::Family::Kova, false, 1, 0},
                                           IdentCase{"kovaLegacyOnly", hubsim::Family::Kova, true, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SerialDiscovery, ABridgePortWhoseHubAnswersOnTheThirdRetryIsFoundAfterThreePauses)
{
    hubsim::Config c = hubConfig(hubsim::Family::Kova);
    c.silentQueries = 24; // three probes of eight queries
    PtyHub hub(c);
    source.add(hub.port("ttyUSB1", 0x10C4, 0xEA60));
    ASSERT_TRUE(waitFor([&] { return observer.found.size() == 1; }, 120000));
    EXPECT_EQ(pauses.pauses.load(), 3);
    EXPECT_EQ(observer.found[0]->family, 1);
}

// A stop (the program closing) while a bridge port whose hub never answers is probed ends
// the probe before its next query and takes none of the pauses before the retries: nobody
// waits for the 5 probes and 25 s of pauses it would take otherwise. A start after it probes
// the port again.
TEST_F(SerialDiscovery, AStopEndsAProbeUnderWayBeforeItsNextQueryAndItsRetries)
{
    hubsim::Config c = hubConfig(hubsim::Family::Kova);
    c.silentQueries = 1000;
    PtyHub hub(c);
    auto queries = [&] { return hub.received("hub-query") + hub.received("hub-versions"); };
    source.add(hub.port("ttyUSB1", 0x10C4, 0xEA60));
    ASSERT_TRUE(waitFor([&] { return queries() > 0; }));
    const uint64_t before = queries();
    manager.stop();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_LT(queries(), before + 8) << "less than one more probe of eight queries";
    EXPECT_EQ(pauses.pauses.load(), 0);
    QCoreApplication::processEvents();  // the cut probe's answer
    EXPECT_EQ(manager.silentCount(), 0u);

    ASSERT_TRUE(manager.start(&observer, 5));
    ASSERT_TRUE(waitFor([&] { return queries() >= before + 8; }, 60000)) << "probed again";
}

TEST_F(SerialDiscovery, AnArrivalForAPendingOrKnownPortStartsNoProbe)
{
    PtyHub hub(hubConfig(hubsim::Family::Kova));
    const platform::PortInfo port = hub.port("ttyUSB2");
    source.add(port);
    emit source.arrived(port);
    EXPECT_EQ(manager.pendingCount(), 1u);
    ASSERT_TRUE(waitFor([&] { return observer.found.size() == 1; }));
    const uint64_t queries = hub.received("hub-versions");
    emit source.arrived(port);
    QCoreApplication::processEvents();
    EXPECT_EQ(manager.pendingCount(), 0u);
    EXPECT_EQ(manager.knownCount(), 1u);
    QThread::msleep(100);
    EXPECT_EQ(hub.received("hub-versions"), queries);
}

TEST_F(SerialDiscovery, ABusyPortWithoutAKnownDeviceIsSkipped)
{
    platform::PortInfo busy;
    busy.name = "ttyS4";
    busy.path = "/dev/null-port-held-elsewhere";
    busy.busy = true;
    source.setPorts({busy});
    std::vector<SerialportEquipment*> listed;
    manager.equipments(listed);
    EXPECT_TRUE(listed.empty());
    EXPECT_EQ(manager.pendingCount(), 0u);
}

TEST_F(SerialDiscovery, AKnownPortListsItsDeviceAndItsRemovalReportsItLost)
{
    PtyHub hub(hubConfig(hubsim::Family::Kova));
    source.add(hub.port("ttyUSB5"));
    ASSERT_TRUE(waitFor([&] { return observer.found.size() == 1; }));
    // The device's link holds the port now: the real source would call it busy.
    platform::PortInfo held = hub.port("ttyUSB5");
    held.busy = true;
    source.setPorts({held});
    std::vector<SerialportEquipment*> listed;
    manager.equipments(listed);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], observer.found[0]);

    source.remove("ttyUSB9"); // unknown: nothing changes
    EXPECT_TRUE(observer.lost.empty());
    EXPECT_EQ(manager.knownCount(), 1u);
    source.remove("ttyUSB5");
    EXPECT_EQ(observer.lost, std::vector<std::string>{"ttyUSB5"});
    EXPECT_EQ(manager.knownCount(), 0u);
}

TEST_F(SerialDiscovery, APortRemovedWhileItsProbeRunsLeavesNoDevice)
{
    PtyHub hub(hubConfig(hubsim::Family::Kova));
    source.add(hub.port("ttyUSB6"));
    source.remove("ttyUSB6"); // before the probe's answer reaches the GUI thread
    EXPECT_EQ(manager.pendingCount(), 0u);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(observer.found.empty());
    EXPECT_EQ(manager.knownCount(), 0u);
    // The port coming back is probed again and listed.
    source.add(hub.port("ttyUSB6"));
    ASSERT_TRUE(waitFor([&] { return observer.found.size() == 1; }));
    EXPECT_EQ(manager.knownCount(), 1u);
}

TEST_F(SerialDiscovery, APortBackBeforeItsEarlierProbeAnsweredIsProbedAgainAndFound)
{
    // A quick re-plug: the earlier probe may still hold the port when it comes back.
    PtyHub hub(hubConfig(hubsim::Family::Kova));
    for (int i = 0; i < 5; ++i) {
        source.add(hub.port("ttyUSB7"));
        source.remove("ttyUSB7");
    }
    source.add(hub.port("ttyUSB7"));
    EXPECT_EQ(manager.pendingCount(), 1u);
    ASSERT_TRUE(waitFor([&] { return observer.found.size() == 1; }));
    ASSERT_TRUE(probesDone());
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(observer.found.size(), 1u);
    EXPECT_EQ(manager.knownCount(), 1u);
    EXPECT_EQ(manager.pendingCount(), 0u);
}

// The probe's answer is still queued when its manager goes (as at a shut-down during a
// search): the answer is freed with the queued event. The sanitizer tree's leak check
// reports it otherwise.
TEST(SerialDiscoveryShutdown, AManagerGoneBeforeItsProbeAnswersFreesTheAnswer)
{
    PtyHub hub(hubConfig(hubsim::Family::Kova));
    platform::ScriptedPortSource source;
    Observer observer;
    {
        SerialportManager manager;
        manager.setPortSource(&source);
        ASSERT_TRUE(manager.start(&observer, 5));
        source.add(hub.port("ttyUSB3"));
        ASSERT_TRUE(waitFor([&] { return hub.received("hub-versions") > 0; }));
        QThreadPool::globalInstance()->waitForDone(); // the answer is queued, not delivered
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(observer.found.empty());
}

int entries(const char* dir)
{
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Open files other than the wake-up eventfds of threads' event dispatchers:
// a pool thread that runs a probe gets one, and the pool may grow under load.
int openFiles()
{
    int n = 0;
    for (const QString& e : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget("/proc/self/fd/" + e);
        if (!target.contains("eventfd"))
            ++n;
    }
    return n;
}

TEST_F(SerialDiscovery, AHundredPortAddRemoveCyclesLeaveNothingBehind)
{
    PtyHub hub(hubConfig(hubsim::Family::Kova));
    // One cycle first, so that the thread pool's threads exist before counting.
    source.add(hub.port("ttyUSB4"));
    ASSERT_TRUE(waitFor([&] { return observer.found.size() == 1; }));
    source.remove("ttyUSB4");
    QThreadPool::globalInstance()->waitForDone();
    const int fdsBefore = openFiles();
    for (int i = 0; i < 100; ++i) {
        source.add(hub.port("ttyUSB4"));
        ASSERT_TRUE(waitFor([&] { return observer.found.size() == 1; })) << "cycle " << i;
        source.remove("ttyUSB4");
        ASSERT_EQ(manager.knownCount(), 0u);
    }
    EXPECT_EQ(observer.lost.size(), 101u);
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_LE(openFiles(), fdsBefore);
    // Device IO threads are all joined; only the pool's idle threads may remain.
    EXPECT_LE(entries("/proc/self/task"), 2 + QThreadPool::globalInstance()->maxThreadCount());
}

TEST(PortOrder, TrailingNumbersCompareAsNumbers)
{
    using platform::lessPortName;
    EXPECT_TRUE(lessPortName("ttyUSB9", "ttyUSB10"));
    EXPECT_FALSE(lessPortName("ttyUSB10", "ttyUSB9"));
    EXPECT_TRUE(lessPortName("COM9", "COM10"));
    EXPECT_TRUE(lessPortName("COM3", "USB1"));
    EXPECT_TRUE(lessPortName("ttyACM0", "ttyUSB0"));
    EXPECT_FALSE(lessPortName("ttyUSB1", "ttyUSB1"));
    platform::ScriptedPortSource s;
    platform::PortInfo a, b, c;
    a.name = "ttyUSB10";
    b.name = "ttyUSB9";
    c.name = "ttyACM1";
    s.setPorts({a, b, c});
    const auto l = s.list();
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0].name, "ttyACM1");
    EXPECT_EQ(l[1].name, "ttyUSB9");
    EXPECT_EQ(l[2].name, "ttyUSB10");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
