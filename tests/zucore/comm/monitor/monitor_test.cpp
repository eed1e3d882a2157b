// The liveness monitor driven tick by tick in virtual time, and the network device.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>
#include <map>
#include <vector>

#include "tests/support/hublink/fakehublink.h"
#include "zucore/comm/basehelper.h"
#include "zucore/comm/localsocket.h"
#include "zucore/comm/udpequipmentmonitor.h"
#include "zucore/comm/udpsocketequipment.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

// One datagram the monitor handed to its send callback, with the virtual time counted from the
// fixture's start.
struct Sent {
    int64_t atMs;
    QByteArray bytes;
    quint16 port;
};

// Replaces the socket and the clock: sends land in a list, and time moves only when a test calls
// tick(). That makes the expected times exact, with no sleeping.
class Monitor : public ::testing::Test {
protected:
    Monitor()
        : monitor(NetAddress("192.168.1.10", 7009),
                  [this](const QByteArray& b, const QHostAddress& to, quint16 port) {
                      EXPECT_EQ(to, QHostAddress(QHostAddress::Broadcast));
                      sent.push_back({clock.nowMs() - t0, b, port});
                  })
    {
        // The callback unwatches the device while the monitor is still in its ageing pass, so the
        // pass has to cope with its set changing under it.
        monitor.setLostCallback([this](const NetAddress& a) {
            lost.push_back({clock.nowMs() - t0, a.toString()});
            monitor.unwatch(a); // as the dispatcher thread does
        });
    }
    // Advances the virtual clock to the next tick and runs it.
    void tick()
    {
        // The clock moves first, so that what the tick sends carries the new time.
        clock.advanceBy(UdpEquipmentMonitor::kTickMs);
        monitor.onTick();
    }
    std::vector<int64_t> timesOn(quint16 port) const
    {
        std::vector<int64_t> t;
        for (const Sent& s : sent)
            if (s.port == port)
                t.push_back(s.atMs);
        return t;
    }

    testlink::VirtualClock clock;
    const int64_t t0 = clock.nowMs();
    std::vector<Sent> sent;
    std::vector<std::pair<int64_t, std::string>> lost;
    // Declared last because its callbacks use the members above; it is also destroyed before them.
    UdpEquipmentMonitor monitor;
};

TEST_F(Monitor, TheAnnouncementEvery500MsAndTheQueryEvery1000Ms)
{
    monitor.start(nullptr, false);
    for (int i = 0; i < 6; ++i)
        tick();
    // start() itself sends at time 0 and each of the six ticks adds one announcement, which makes
    // seven. The query goes out on every second tick, hence four.
    EXPECT_EQ(timesOn(8009), (std::vector<int64_t>{0, 500, 1000, 1500, 2000, 2500, 3000}));
    EXPECT_EQ(timesOn(7009), (std::vector<int64_t>{0, 1000, 2000, 3000}));
    // The zero byte is added on its own, since a C string would end there. The length is 2 + 12 +
    // 1 + 4 + 2 = 21.
    const std::string expected = std::string("OK192.168.1.10") + '\0' + "7009\r\n";
    EXPECT_EQ(monitor.announcement().toStdString(), expected);
    EXPECT_EQ(monitor.announcement().size(), 21);
    const QByteArray q = monitor.query();
    ASSERT_EQ(q.size(), 13);
    // The casts matter: where char is signed, 0xFD would compare as -3.
    EXPECT_EQ(uint8_t(q[0]), 0xFD);
    EXPECT_EQ(uint8_t(q[4]), 0xC0);
    EXPECT_EQ(uint8_t(q[5]), 0x02);
    EXPECT_EQ(uint8_t(q[6]), 0x15);
}

TEST_F(Monitor, TwoSilentKnownDevicesAreLostOnceEachAtTheThirdAgeing)
{
    auto known = std::make_shared<std::vector<NetAddress>>();
    known->push_back(NetAddress("10.0.0.2", 7009));
    known->push_back(NetAddress("10.0.0.3", 7009));
    monitor.start(known, false);
    // Twelve ticks are six seconds, twice the time a loss may take, so a second report of the same
    // device would show up.
    for (int i = 0; i < 12; ++i)
        tick();
    ASSERT_EQ(lost.size(), 2u);
    for (const auto& [at, who] : lost) {
        // The last datagram was before the start: silent for 2 to 3 seconds.
        EXPECT_GE(at, 2000);
        // The range is wide because ageing runs once a second and not at the moment a device falls
        // silent.
        EXPECT_LE(at, 3000);
    }
    EXPECT_EQ(lost[0].second, "10.0.0.2:7009");
    EXPECT_EQ(lost[1].second, "10.0.0.3:7009");
    EXPECT_EQ(monitor.watchedCount(), 0);
}

TEST_F(Monitor, AHubSeenEveryTickIsNeverLostAndOneThatStopsIsLostWithinThreeSeconds)
{
    const NetAddress busy("10.0.0.4", 7009), quiet("10.0.0.5", 7009);
    monitor.start(nullptr, false);
    monitor.watch(busy);
    monitor.watch(quiet);
    int64_t quietLast = 0;
    for (int i = 0; i < 40; ++i) {
        monitor.seen(busy);
        if (i < 7) {
            monitor.seen(quiet);
            // The last time quiet is seen is before the seventh tick, at 3000 ms, so its loss has
            // to fall between 5000 and 6000 ms.
            quietLast = clock.nowMs() - t0;
        }
        tick();
    }
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].second, "10.0.0.5:7009");
    EXPECT_GE(lost[0].first - quietLast, 2000);
    EXPECT_LE(lost[0].first - quietLast, 3000);
    // 40 ticks make 20 seconds, and being seen before each tick kept this one watched throughout.
    EXPECT_TRUE(monitor.isWatched(busy));
}

TEST_F(Monitor, SeenForAnAddressNotWatchedIsIgnored)
{
    monitor.start(nullptr, false);
    monitor.seen(NetAddress("10.0.0.9", 7009));
    // seen() refreshes a watched address but doesn't add one; that takes watch() or the list given
    // to start().
    EXPECT_EQ(monitor.watchedCount(), 0);
}

TEST_F(Monitor, ATimerEventOfAnotherTimerDoesNothing)
{
    // With true a real timer runs as well, and the test needs its id to build the events.
    monitor.start(nullptr, true);
    ASSERT_GE(monitor.timerId(), 0);
    // Counts what start() has sent already, so the checks below see only the effect of the two
    // events.
    const size_t before = sent.size();
    QTimerEvent other(monitor.timerId() + 1000);
    QCoreApplication::sendEvent(&monitor, &other);
    EXPECT_EQ(sent.size(), before);
    EXPECT_EQ(monitor.tickCount(), 0);
    QTimerEvent own(monitor.timerId());
    QCoreApplication::sendEvent(&monitor, &own);
    // sendEvent runs the handler directly, so the tick is done by now. The first tick sends the
    // announcement without a query, hence one more.
    EXPECT_EQ(sent.size(), before + 1);
}

TEST(NetworkDevice, ReportsItsAddressAnEmptyPortAndLinkTypeOne)
{
    UDPSocketEquipment e(NetAddress("10.213.0.2", 7009));
    EXPECT_EQ(e.portName(), "");
    EXPECT_EQ(e.netAddress().toString(), "10.213.0.2:7009");
    EXPECT_EQ(e.linkType(), 1);
    EXPECT_EQ(e.family, 1);
    EXPECT_FALSE(e.stopLink()); // no helper yet
}

TEST(NetworkDevice, StopLinkTwiceRequestsOneStop)
{
    // The device's IO thread opens its link through this server, so it has to exist before
    // initialize.
    LLocalServer* server = LLocalServer::instance();
    {
        // The inner block ends the device, and with it the IO thread, before the server is
        // deleted.
        UDPSocketEquipment e(NetAddress("10.213.0.2", 7009));
        ASSERT_TRUE(e.initialize());
        EXPECT_TRUE(e.stopLink());
        // False means there was nothing left to stop, not that stopping failed.
        EXPECT_FALSE(e.stopLink());
    } // the destructor joins the IO thread
    // The IO thread may have opened its link before it stopped. Such a server end was not picked
    // up by anyone, so it is deleted here.
    while (LLocalSocket* s = server->nextPendingConnection())
        delete s;
    LLocalServer::clearInstance();
    delete server;
}

TEST(NetworkDevice, WithoutTheDispatcherTheLinkFailsAndTheIoThreadStops)
{
    // Depends on the test before having cleared its server.
    ASSERT_EQ(LLocalServer::current(), nullptr);
    UDPSocketEquipment e(NetAddress("10.213.0.2", 7009));
    ASSERT_TRUE(e.initialize());
    // The IO thread asked itself to stop when its link did not open.
    for (int i = 0; i < 2000 && !e.helper()->isStopRequested(); ++i)
        QThread::msleep(5);
    EXPECT_TRUE(e.helper()->isStopRequested());
    // The IO thread's own request counts as the first stop, so this call has nothing left to
    // request.
    EXPECT_FALSE(e.stopLink());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
