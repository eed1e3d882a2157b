// The UDP dispatcher in network namespaces made by the test: host address codes, binding,
// dropped datagrams, hub recognition, the search's broadcasts, a rebind during a search,
// and the bounds of every table under a flood.
#include "tests/support/wait/waitfor.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/netns/testnetwork.h"
#include "tests/support/netns/udppeer.h"
#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/hubframes.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/hubrecognizer.h"
#include "zucore/comm/localsocket.h"
#include "zucore/comm/udpdispatcher.h"
#include "zucore/comm/udpequipmentmonitor.h"
#include "platform/netif/netif.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

const char* kHost = "10.213.0.1";

using vstest::waitFor;

// The condition is never true, so the whole time passes. Tests call it before checking that
// something did not happen, to give an unwanted link time to show up.
void settle(int ms)
{
    waitFor([] { return false; }, ms);
}

// Lost hubs are noted by address, taken inside the callback, so that no test has to follow the
// pointer of a lost device afterwards.
struct Recorder : UdpDispatcher::IDelegate {
    std::vector<Equipment*> linked;
    std::vector<NetAddress> lost;
    std::vector<unsigned> errors;
    void onEquipmentLinked(Equipment* e) override { linked.push_back(e); }
    void onEquipmentLost(Equipment* e) override { lost.push_back(e->netAddress()); }
    void onError(unsigned code) override { errors.push_back(code); }
};

// A Kova motion frame as a hub sends it (sensor 1).
std::vector<uint8_t> motion(uint8_t seq)
{
    // The sequence number goes in twice, as the frame's own and as the first payload byte. The
    // burst test reads it back from frame[2].
    uint8_t packed[31] = {};
    packed[0] = seq;
    return hubsim::wire::motionFrame(seq, 1, packed);
}

// Thirteen bytes that the recogniser takes for a hub at the first datagram. Tests use it where the
// link matters and motion data does not.
std::vector<uint8_t> answerRecord()
{
    const uint8_t r[13] = {'O', 'K', 1, 2, 3, 4, 'V', 'X', 'H', 'V', 'K', '\r', '\n'};
    return std::vector<uint8_t>(r, r + 13);
}

platform::NetInterfaceInfo iface(const char* ip)
{
    platform::NetInterfaceInfo i;
    i.name = "eth9";
    i.up = i.running = true;
    i.addresses.push_back({QHostAddress(ip), QHostAddress("255.255.255.0")});
    return i;
}

// Runs fn on the dispatcher thread and waits for it.
void onDispatcherThread(UdpDispatcher& d, const std::function<void()>& fn)
{
    // The caller sleeps until fn has returned, so the lambdas may write to the caller's locals by
    // reference. Called from the receiving thread itself, this would deadlock.
    QMetaObject::invokeMethod(d.thread(), fn, Qt::BlockingQueuedConnection);
}

// ---- host address codes with injected interfaces (no socket involved) ----

struct CodeCase {
    // The addresses the machine pretends to have, in order: the first one is what the dispatcher
    // falls back to in the cases below.
    std::vector<const char*> interfaces;
    std::string address;
    int code;
    bool ok;
    // Expected both in the argument, which setHostAddress rewrites, and in hostAddress()
    // afterwards.
    std::string result;
};

class HostAddressCodes : public ::testing::TestWithParam<CodeCase> {};

TEST_P(HostAddressCodes, SetHostAddressReportsTheCode)
{
    const CodeCase& c = GetParam();
    std::vector<platform::NetInterfaceInfo> list;
    for (const char* ip : c.interfaces)
        list.push_back(iface(ip));
    platform::FixedNetInterfaces source(list);
    UdpDispatcher d;
    d.setInterfaceSource(&source);
    NetAddress a(c.address, 7009);
    // No case expects -1, so a code that was never written fails the comparison.
    int code = -1;
    EXPECT_EQ(d.setHostAddress(a, &code), c.ok);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(a.ip, c.result);
    EXPECT_EQ(d.hostAddress().ip, c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostAddressCodes,
    ::testing::Values(CodeCase{{"10.1.2.3", "10.1.2.4"}, "127.0.0.1", 1, true, "10.1.2.3"},
                      CodeCase{{"10.1.2.3"}, "", 2, true, "10.1.2.3"},
                      CodeCase{{}, "", 3, false, ""},
                      CodeCase{{}, "10.9.9.9", 3, false, ""},
                      CodeCase{{"10.1.2.3"}, "10.1.2.3", 1, true, "10.1.2.3"}));

TEST(HostAddress, AnUnchangedLocalAddressIsCodeZero)
{
    platform::FixedNetInterfaces source({iface("10.1.2.3")});
    UdpDispatcher d;
    d.setInterfaceSource(&source);
    NetAddress a("10.1.2.3", 7009);
    int code = -1;
    // This first call makes the address current, so the repeat below has nothing to change and
    // reports 0.
    d.setHostAddress(a, &code);
    EXPECT_TRUE(d.setHostAddress(a, &code));
    EXPECT_EQ(code, 0);
}

TEST(OwnDatagram, SenderEqualToTheSocketsAddressAndPort)
{
    const QHostAddress local("10.213.0.1");
    EXPECT_TRUE(UDPDispatcherThread::isOwnDatagram(NetAddress("10.213.0.1", 7009), local, 7009));
    EXPECT_FALSE(UDPDispatcherThread::isOwnDatagram(NetAddress("10.213.0.1", 7010), local, 7009));
    EXPECT_FALSE(UDPDispatcherThread::isOwnDatagram(NetAddress("10.213.0.2", 7009), local, 7009));
}

// ---- pending entries of hubs whose link never came (no socket) ----

class StepClock : public Clock {
public:
    int64_t nowMs() const override { return now; }
    // Time moves only when a test adds to it, so the end of an entry's life can be hit to the
    // millisecond.
    int64_t now = 5000;
};

struct PendingLife : ::testing::Test {
    StepClock clock;
    // Holds a pointer to clock, which therefore has to stay declared above it.
    HubRecognizer r{&clock};
    const NetAddress hubA{"10.213.0.2", 7009};
    const NetAddress hubB{"10.213.0.3", 7009};
    HubRecognizer::Outcome feed(const NetAddress& from, const std::vector<uint8_t>& d)
    {
        return r.handleUnlinkedPeer(reinterpret_cast<const char*>(d.data()), int(d.size()), from, 0);
    }
};

TEST_F(PendingLife, AnEntryLivesTenSecondsThenALaterDatagramStartsRecognitionAgain)
{
    using O = HubRecognizer::Outcome;
    ASSERT_EQ(feed(hubA, motion(1)), O::NewHub);
    // The entry was made at 5000, so with a life of ten seconds it still stands at 14999. The
    // datagram fed at that moment joins it but does not renew it: one millisecond later the entry
    // expires, counted from the first datagram.
    clock.now += HubRecognizer::kPendingLifeMs - 1;
    EXPECT_EQ(feed(hubA, motion(2)), O::Pending);
    EXPECT_EQ(r.counters().pendingExpired, 0u);
    clock.now += 1;
    // Ten seconds without a link: both datagrams go, the new one is a hub's first again.
    EXPECT_EQ(feed(hubA, motion(3)), O::NewHub);
    // The counter counts datagrams, not entries: one entry with two datagrams adds 2.
    EXPECT_EQ(r.counters().pendingExpired, 2u);
    QByteArray joined;
    uint64_t datagrams = 0;
    // Only the third datagram may come out; bytes of the expired two in front of it would show in
    // the comparison below.
    ASSERT_TRUE(r.takePending(hubA, joined, &datagrams));
    EXPECT_EQ(datagrams, 1u);
    const auto third = motion(3);
    EXPECT_EQ(joined, QByteArray(reinterpret_cast<const char*>(third.data()), int(third.size())));
}

TEST_F(PendingLife, AnyDatagramExpiresOtherSendersAndWhatFollowsIsTestedAfresh)
{
    using O = HubRecognizer::Outcome;
    ASSERT_EQ(feed(hubA, answerRecord()), O::NewHub);
    clock.now += HubRecognizer::kPendingLifeMs;
    // hubB's datagram runs the expiry: hubA's entry is gone without a datagram of its own.
    ASSERT_EQ(feed(hubB, motion(1)), O::NewHub);
    EXPECT_FALSE(r.hasPending(hubA));
    EXPECT_TRUE(r.hasPending(hubB));
    // The verdict has to go together with the bytes, or hubA would still pass as a known hub after
    // its entry expired.
    RecognisedBy how;
    EXPECT_FALSE(r.recognisedBy(hubA, how));
    EXPECT_EQ(r.counters().pendingExpired, 1u);
    // hubA's next bytes are no hub's: nothing is kept for it.
    const std::vector<uint8_t> noise(20, 0x55);
    // Had the earlier recognition survived, these bytes would have been kept as a hub's. Judged
    // afresh they are dropped and counted.
    EXPECT_EQ(feed(hubA, noise), O::Dropped);
    EXPECT_FALSE(r.hasPending(hubA));
    EXPECT_EQ(r.counters().notHub, 1u);
}

// ---- in the namespaces ----

class Dispatch : public ::testing::Test {
protected:
    // These tests need the namespaces that main enters before any test runs.
    void SetUp() override { NETNS_REQUIRE(); }
    void TearDown() override
    {
        // rec is declared after d and is destroyed before it, so the dispatcher has to be stopped
        // here, while its delegate still exists. Tests that fail before starting skip the stop.
        if (started_)
            d.stop();
    }
    // Starts on the host address; waits for the first code.
    void start(const char* ip = kHost)
    {
        NetAddress a(ip, 7009);
        int code = -1;
        d.setHostAddress(a, &code);
        // A failed ASSERT leaves only this helper, not the calling test. started_ is set right
        // after the start so that TearDown also stops a dispatcher whose first code did not come.
        ASSERT_TRUE(d.start(&rec));
        started_ = true;
        // The outcome of the bind comes through onError in the good case too, as code 0, so a
        // first entry means the bind has been decided.
        ASSERT_TRUE(waitFor([&] { return !rec.errors.empty(); }));
    }
    DiscoveryCounters counters()
    {
        DiscoveryCounters c;
        // Copied on the dispatcher thread, which also updates the counters, so the copy is one
        // consistent state.
        onDispatcherThread(d, [&] { c = d.thread()->recognizer().counters(); });
        return c;
    }
    netns::UdpPeer hub(const char* ip, uint16_t port = 7009)
    {
        netns::UdpPeer p(netns::hubUdpSocket(ip, port, true, false));
        EXPECT_TRUE(p.valid());
        return p;
    }

    UdpDispatcher d;
    Recorder rec;
    bool started_ = false;
};

TEST_F(Dispatch, BindsToTheHostAddressWithCodeZero)
{
    start();
    // Compares the whole list: a second report after the 0 would fail as well.
    EXPECT_EQ(rec.errors, std::vector<unsigned>{0});
    QUdpSocket* s = nullptr;
    onDispatcherThread(d, [&] { s = d.thread()->socket(); });
    ASSERT_NE(s, nullptr);
    EXPECT_NE(LLocalServer::current(), nullptr);
}

TEST_F(Dispatch, NoUsableInterfaceGivesCodeThreeAndNoSocket)
{
    platform::FixedNetInterfaces none({});
    d.setInterfaceSource(&none);
    NetAddress a("", 7009);
    int code = -1;
    EXPECT_FALSE(d.setHostAddress(a, &code));
    EXPECT_EQ(code, 3);
    // Starting succeeds even without an address; the lack of one is reported as code 3 through the
    // delegate.
    ASSERT_TRUE(d.start(&rec));
    started_ = true;
    ASSERT_TRUE(waitFor([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.errors.front(), 3u);
    // Starts as a non-null value so that the null below must have come from the dispatcher.
    QUdpSocket* s = reinterpret_cast<QUdpSocket*>(1);
    onDispatcherThread(d, [&] { s = d.thread()->socket(); });
    EXPECT_EQ(s, nullptr);
}

// Interfaces that gain the host's address when switched on (the machine's own, in the
// test's namespace).
class SwitchableInterfaces : public platform::NetInterfaceSource
{
public:
    std::vector<platform::NetInterfaceInfo> interfaces() const override
    {
        if (!on)
            return {};
        return {iface(kHost)};
    }
    // Atomic because the test switches it while the dispatcher is running and may be asking.
    std::atomic<bool> on{false};
};

// Follows the path from no address to a working link: code 3 and waiting, a search that is only
// remembered, then code 2, the socket, the search and a hub.
TEST_F(Dispatch, WithoutAnAddressItWaitsAndBindsTheFirstAddressThatAppears)
{
    SwitchableInterfaces ifaces;
    d.setInterfaceSource(&ifaces);
    NetAddress a("", 7009);
    int code = -1;
    d.setHostAddress(a, &code);
    ASSERT_TRUE(d.start(&rec));
    started_ = true;
    ASSERT_TRUE(waitFor([&] { return !rec.errors.empty(); }));
    EXPECT_EQ(rec.errors.front(), 3u);
    EXPECT_TRUE(d.waitingForAddress());
    EXPECT_EQ(d.startSearch(), 3);  // asked for while there is none: starts with the address
    // A look that finds nothing has to leave the waiting state as it was.
    d.lookForAddress();
    EXPECT_TRUE(d.waitingForAddress()) << "still none";

    ifaces.on = true;
    d.lookForAddress();
    EXPECT_FALSE(d.waitingForAddress());
    // Taken from the back, since the 3 of the start is still in front.
    EXPECT_EQ(rec.errors.back(), 2u);
    EXPECT_EQ(d.hostAddress().ip, kHost);
    QUdpSocket* s = nullptr;
    // The address is known as soon as lookForAddress returns, but the socket is awaited, asking on
    // the dispatcher thread each time.
    ASSERT_TRUE(waitFor([&] {
        onDispatcherThread(d, [&] { s = d.thread()->socket(); });
        return s != nullptr;
    }));
    bool searching = false;
    onDispatcherThread(d, [&] { searching = d.thread()->monitor() != nullptr; });
    EXPECT_TRUE(searching) << "the search asked for meanwhile runs";
    // A hub is found on the new address.
    auto h = hub("10.213.0.7");
    h.sendTo(kHost, 7009, answerRecord());
    EXPECT_TRUE(waitFor([&] { return rec.linked.size() == 1; }));
    d.stopSearch();
}

// The search stops while a hub's time-out is on its way to the GUI thread: the hub is still
// reported lost, and when it sends again a fresh device takes its place.
TEST_F(Dispatch, AHubTimedOutAsTheSearchStopsIsReportedLostAndComesBackAsAFreshDevice)
{
    // Without the timer only the ticks given below age the hub, so the moment of the time-out is
    // the test's own.
    d.setMonitorTimer(false);
    start();
    auto h = hub("10.213.0.6");
    EXPECT_EQ(d.startSearch(), 0);
    h.sendTo(kHost, 7009, answerRecord());
    ASSERT_TRUE(waitFor([&] { return rec.linked.size() == 1; }));
    onDispatcherThread(d, [&] {
        // One count more than the life: if kLife were 5, 12 ticks would make 6 counts.
        for (int i = 0; i < 2 * (UdpEquipmentMonitor::kLife + 1); ++i)  // its life counts every other tick
            d.thread()->monitor()->onTick();
    });
    // Has to follow directly. The call above blocks without running this thread's events, so the
    // time-out's notice is still queued when the search stops; a wait in between would deliver it
    // first and test something else.
    d.stopSearch();
    ASSERT_TRUE(waitFor([&] { return rec.lost.size() == 1; }));
    std::vector<Equipment*> list;
    d.equipments(list);
    EXPECT_TRUE(list.empty());

    h.sendTo(kHost, 7009, answerRecord());
    ASSERT_TRUE(waitFor([&] { return rec.linked.size() == 2; }));
    // Emptied first so that the single entry expected comes from this call.
    list.clear();
    d.equipments(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0], rec.linked.back());
}

TEST_F(Dispatch, APortHeldWithoutAddressReuseGivesCodeFourAndNoHubIsRecognised)
{
    // Has to take the port before start(), or the dispatcher would get it and report 0.
    netns::UdpPeer holder(netns::hostUdpSocket(kHost, 7009, false));
    ASSERT_TRUE(holder.valid());
    start();
    EXPECT_EQ(rec.errors, std::vector<unsigned>{4});
    auto h = hub("10.213.0.2");
    // Any one of these frames would be enough to recognise a hub if the socket were bound.
    for (uint8_t i = 0; i < 5; ++i)
        h.sendTo(kHost, 7009, motion(i));
    settle(300);
    std::vector<Equipment*> list;
    d.equipments(list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(rec.linked.empty());
}

TEST_F(Dispatch, ADatagramFromAnotherPortIsDropped)
{
    start();
    auto h = hub("10.213.0.2", 7010);
    h.sendTo(kHost, 7009, motion(1));
    // The counter proves that the datagram arrived; without it, an empty list of links could just
    // mean that it was still on its way.
    ASSERT_TRUE(waitFor([&] { return counters().foreignPort == 1; }));
    settle(200);
    EXPECT_TRUE(rec.linked.empty());
}

TEST_F(Dispatch, OkWithoutTheRecordIsNoHubAndTheRecordLaterIs)
{
    start();
    auto h = hub("10.213.0.3");
    // Thirteen bytes, as long as a real answer record and with the same first two, so only the
    // rest of the content can tell them apart.
    h.sendTo(kHost, 7009, std::string("OKabcdefghijk"));
    ASSERT_TRUE(waitFor([&] { return counters().notHub == 1; }));
    EXPECT_TRUE(rec.linked.empty());
    h.sendTo(kHost, 7009, answerRecord());
    ASSERT_TRUE(waitFor([&] { return rec.linked.size() == 1; }));
    EXPECT_EQ(rec.linked.front()->netAddress().toString(), "10.213.0.3:7009");
    EXPECT_EQ(rec.linked.front()->linkType(), 1);
    EXPECT_EQ(rec.linked.front()->portName(), "");
}

// Each read pass hands a hub's datagrams over together: bursts of two hubs, sent turn
// about, reach each hub's device whole and in order.
TEST_F(Dispatch, BurstsReachTheirHubsWholeAndInOrder)
{
    struct Frames : Equipment::IAsyncDelegate {
        // Guards seqs, which the device's callback fills while the test polls size().
        std::mutex m;
        std::vector<uint8_t> seqs;
        void onMotionData(const uint8_t* frame, int len) override
        {
            std::lock_guard<std::mutex> l(m);
            // Numbers start at 1 in the bursts, so 0 marks the linking frame and is left out.
            if (len == 37 && frame[2] != 0)  // the linking frame may come too
                seqs.push_back(frame[2]);
        }
        size_t size()
        {
            std::lock_guard<std::mutex> l(m);
            return seqs.size();
        }
    };
    start();
    auto a = hub("10.213.0.2");
    auto b = hub("10.213.0.3");
    a.sendTo(kHost, 7009, motion(0));
    b.sendTo(kHost, 7009, motion(0));
    ASSERT_TRUE(waitFor([&] { return rec.linked.size() == 2; }));
    Frames fa, fb;
    // Delegates are set once both devices exist and before the first numbered frame, so none of
    // the hundred can be missed.
    for (Equipment* e : rec.linked)
        e->setAsyncDelegate(e->netAddress().ip == "10.213.0.2" ? static_cast<Equipment::IAsyncDelegate*>(&fa) : &fb);
    // Four rounds of 25 number the frames 1 to 100: round 3 with seq 25 gives 100. Both hubs use
    // the same numbers.
    for (int round = 0; round < 4; ++round) {
        for (uint8_t seq = 1; seq <= 25; ++seq) {
            a.sendTo(kHost, 7009, motion(uint8_t(25 * round + seq)));
            b.sendTo(kHost, 7009, motion(uint8_t(25 * round + seq)));
        }
        settle(20);
    }
    ASSERT_TRUE(waitFor([&] { return fa.size() >= 100 && fb.size() >= 100; }));
    for (Frames* f : {&fa, &fb}) {
        std::lock_guard<std::mutex> l(f->m);
        // The wait above accepts more than 100; this catches a frame delivered twice.
        ASSERT_EQ(f->seqs.size(), 100u);
        for (size_t i = 0; i < 100; ++i)
            EXPECT_EQ(f->seqs[i], uint8_t(i + 1)) << i;
    }
    // The devices live on until TearDown, while fa and fb end with this function, so they are
    // detached here.
    for (Equipment* e : rec.linked)
        e->setAsyncDelegate(nullptr);
}

TEST_F(Dispatch, AnInjectedDatagramOfTheSocketItselfIsDropped)
{
    start();
    const auto frame = motion(3);
    // Handed in directly with the socket's own address and port as sender. The bytes are a proper
    // motion frame, so only the sender check can keep them from becoming a hub.
    onDispatcherThread(d, [&] {
        d.thread()->handleDatagram(reinterpret_cast<const char*>(frame.data()), int(frame.size()),
                                   NetAddress(kHost, 7009));
    });
    EXPECT_EQ(counters().own, 1u);
    settle(200);
    EXPECT_TRUE(rec.linked.empty());
}

TEST_F(Dispatch, TheSearchBroadcastsReachTheHubsAndCreateNoDevice)
{
    start();
    // Both sinks are open before the search starts, or its first broadcasts could be missed.
    auto announceSink = hub("0.0.0.0", 8009);
    auto querySink = hub("0.0.0.0", 7009);
    EXPECT_EQ(d.startSearch(), 0);
    netns::Datagram a, q;
    ASSERT_TRUE(announceSink.receive(a, 5000));
    // The zero byte is added on its own because a literal containing it would end there when
    // turned into a string. The length is 12 + 1 + 4 + 2 = 19.
    const std::string expected = std::string("OK10.213.0.1") + '\0' + "7009\r\n";
    EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), expected);
    EXPECT_EQ(a.bytes.size(), 19u);
    EXPECT_EQ(a.fromIp, kHost);
    EXPECT_EQ(a.fromPort, 7009);
    ASSERT_TRUE(querySink.receive(q, 5000));
    ASSERT_EQ(q.bytes.size(), 13u);
    EXPECT_EQ(q.bytes[4], 0xC0);
    // Leaves time for broadcasts that come back or are mistaken for a hub to be counted.
    settle(1200);
    const DiscoveryCounters c = counters();
    EXPECT_EQ(c.own, 0u); // broadcasts do not come back to a socket bound to a unicast address
    EXPECT_TRUE(rec.linked.empty());
    d.stopSearch();
}

TEST_F(Dispatch, AfterARebindDuringASearchTheMonitorAnnouncesTheNewAddress)
{
    start();
    // The second address has to exist on the host end before the dispatcher can bind to it.
    // replace also succeeds if it is already there.
    ASSERT_EQ(netns::run("ip addr replace 10.213.0.100/16 dev " + netns::hostInterface()), 0);
    auto h = hub("10.213.0.4");
    h.sendTo(kHost, 7009, answerRecord());
    // The hub is linked before the search and the move, so that the last check can tell whether it
    // is still watched after both.
    ASSERT_TRUE(waitFor([&] { return rec.linked.size() == 1; }));
    auto announceSink = hub("0.0.0.0", 8009);
    EXPECT_EQ(d.startSearch(), 0);
    NetAddress moved("10.213.0.100", 7009);
    int code = -1;
    EXPECT_TRUE(d.setHostAddress(moved, &code));
    EXPECT_EQ(code, 1);
    bool sawNew = false;
    netns::Datagram a;
    QElapsedTimer t;
    t.start();
    // Announcements with the old address may come first, so reading goes on until the new one
    // appears or ten seconds are over. Events are processed in each turn because receive() waits
    // on the sink alone.
    while (!sawNew && t.elapsed() < 10000) {
        QCoreApplication::processEvents();
        if (announceSink.receive(a, 50))
            sawNew = std::string(a.bytes.begin(), a.bytes.end()).find("10.213.0.100") != std::string::npos;
    }
    EXPECT_TRUE(sawNew);
    bool watched = false;
    onDispatcherThread(d, [&] { watched = d.thread()->monitor()->isWatched(NetAddress("10.213.0.4", 7009)); });
    EXPECT_TRUE(watched);
    d.stopSearch();
    // The address is taken away again because later tests run in the same namespace.
    netns::run("ip addr del 10.213.0.100/16 dev " + netns::hostInterface());
}

// Runs `ip` commands, one a line, in the hubs' namespace; its exit status.
int hubIpBatch(const std::string& lines, bool force)
{
    // The process number keeps test runs going on at the same time from overwriting each other's
    // file.
    const std::string file = "/tmp/vxs-flood-" + std::to_string(::getpid()) + ".batch";
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f)
        return -1;
    std::fputs(lines.c_str(), f);
    std::fclose(f);
    // With force, ip goes on after a line that fails. Removal uses that, since some addresses may
    // not be there.
    const int rc = netns::run(netns::hubIpCommand() + (force ? " -force" : "") + " -batch " + file);
    std::remove(file.c_str());
    return rc;
}

// Addresses on the hub end for as long as it lives; the namespace outlives the test.
class HubAddresses
{
public:
    explicit HubAddresses(const std::vector<std::string>& cidrs)
    {
        // Both batches are written in advance, so the destructor needs nothing but its own
        // strings.
        for (const std::string& c : cidrs) {
            add_ += "addr replace " + c + " dev " + netns::hubInterface() + "\n";
            del_ += "addr del " + c + " dev " + netns::hubInterface() + "\n";
        }
    }
    ~HubAddresses()
    {
        if (added_)
            hubIpBatch(del_, true);
    }
    bool add()
    {
        // Set before the batch runs: if it fails halfway, the destructor still removes the
        // addresses that were added.
        added_ = true;
        return hubIpBatch(add_, false) == 0;
    }

private:
    std::string add_;
    std::string del_;
    bool added_ = false;
};

TEST_F(Dispatch, AFloodKeepsEveryTableWithinItsCapAndEveryDropIsCounted)
{
    // 300 senders on two further subnets of the hub side.
    std::vector<std::string> cidrs;
    for (int net = 1; net <= 2; ++net)
        for (int i = 1; i <= 150; ++i)
            cidrs.push_back("10.213." + std::to_string(net) + "." + std::to_string(i) + "/16");
    HubAddresses addresses(cidrs);
    ASSERT_TRUE(addresses.add());
    start();
    std::vector<netns::UdpPeer> senders;
    for (int net = 1; net <= 2; ++net)
        for (int i = 1; i <= 150; ++i)
            senders.push_back(hub(("10.213." + std::to_string(net) + "." + std::to_string(i)).c_str()));
    // Undecided bytes: an "OK" too near the end to tell, 8 bytes at a time.
    const std::vector<uint8_t> partial = {'z', 'z', 'z', 'z', 'z', 'z', 'O', 'K'};
    // Fifty senders at a time, each batch taken in before the next is sent: the socket's
    // buffer holds only about 250 such datagrams, and a starved dispatcher would otherwise
    // lose the later senders of every round there, before the recogniser sees them.
    DiscoveryCounters c;
    uint64_t sent = 0;
    // 75 rounds of 300 senders make 22500 datagrams, or 600 bytes from each sender if none are
    // lost.
    for (int round = 0; round < 75; ++round) {
        for (size_t first = 0; first < senders.size(); first += 50) {
            const size_t end = std::min(senders.size(), first + 50);
            for (size_t i = first; i < end; ++i)
                senders[i].sendTo(kHost, 7009, partial);
            sent += end - first;
            // The result is ignored on purpose: a datagram lost on the way keeps received below
            // sent, which costs the wait but does not fail the test.
            waitFor(
                [&] {
                    onDispatcherThread(d, [&] { c = d.thread()->recognizer().counters(); });
                    return c.received >= sent;
                },
                1000);
        }
    }
    // No real count equals this, so at least two readings 300 ms apart are needed before the flood
    // counts as over.
    uint64_t last = ~0ull;
    // Settled once nothing new arrives for a while.
    ASSERT_TRUE(waitFor([&] {
        settle(300);
        onDispatcherThread(d, [&] { c = d.thread()->recognizer().counters(); });
        const bool still = c.received == last;
        last = c.received;
        return still;
    }, 60000));
    int64_t maxPartial = 0;
    size_t partialSenders = 0;
    uint64_t held = 0;
    // Everything is read in one call on the dispatcher thread, so no datagram can be handled
    // between the counters and the tables they are compared with.
    onDispatcherThread(d, [&] {
        auto& r = d.thread()->recognizer();
        c = r.counters();
        maxPartial = r.maxPartialBytes();
        partialSenders = r.partialCount();
        for (int net = 1; net <= 2; ++net)
            for (int i = 1; i <= 150; ++i)
                held += r.partialDatagrams(NetAddress("10.213." + std::to_string(net) + "." + std::to_string(i), 7009));
    });
    EXPECT_GT(c.received, 1000u);
    EXPECT_LE(maxPartial, HubRecognizer::kPartialCapBytes);
    // Exactly the cap, since there are more senders than places.
    EXPECT_EQ(partialSenders, HubRecognizer::kPartialSendersCap);
    EXPECT_GE(c.partialEvicted, 300u - HubRecognizer::kPartialSendersCap);
    // Nothing vanishes uncounted: each datagram received is either still held for its sender or
    // counted as dropped. With 22500 received and 200 held, 22300 must have been dropped.
    EXPECT_EQ(c.partialDropped + held, c.received);
    // The counters run on, so the hub part below is measured as a difference from here.
    const uint64_t before = c.received;

    // Hubs: a motion frame from each of 100 senders; devices stop at the cap.
    for (size_t i = 0; i < 100; ++i)
        senders[i].sendTo(kHost, 7009, motion(uint8_t(i)));
    ASSERT_TRUE(waitFor([&] {
        onDispatcherThread(d, [&] { c = d.thread()->recognizer().counters(); });
        std::vector<Equipment*> list;
        d.equipments(list);
        // Done when each of the 100 frames has become a device or a refusal; 36 refusals leave 64
        // devices.
        return c.deviceLimit + list.size() >= 100 || c.deviceLimit >= 36;
    }, 60000));
    std::vector<Equipment*> list;
    ASSERT_TRUE(waitFor([&] {
        list.clear();
        d.equipments(list);
        return list.size() == HubRecognizer::kDevicesCap;
    }, 60000));
    EXPECT_EQ(list.size(), HubRecognizer::kDevicesCap);
    onDispatcherThread(d, [&] { c = d.thread()->recognizer().counters(); });
    EXPECT_EQ(c.received - before, 100u);
    EXPECT_EQ(c.deviceLimit, 100u - HubRecognizer::kDevicesCap);
    // Link reports are awaited separately from the device list. The pause after them gives a
    // report beyond the cap time to arrive before the final count.
    EXPECT_TRUE(waitFor([&] { return rec.linked.size() == HubRecognizer::kDevicesCap; }, 60000));
    settle(200);
    EXPECT_EQ(rec.linked.size(), HubRecognizer::kDevicesCap);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes before Qt and any thread: on Linux a thread inherits the network namespace of the one
    // that starts it, so a thread started earlier would stay outside.
    std::string reason;
    if (!netns::enter(&reason))
        std::printf("network namespaces unavailable (%s): the namespace tests are skipped\n", reason.c_str());
    // Qt's own event dispatcher: glib's wake-up descriptor, shared between threads without
    // instrumentation, reads as a race to ThreadSanitizer.
    qputenv("QT_NO_GLIB", "1");
    // Created after the variable is set, because Qt chooses the event dispatcher when the
    // application object is built.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
