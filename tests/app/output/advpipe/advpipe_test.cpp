// The Advanced BVH pipe against loopback peers that speak the plug-in protocol with the
// test's own framing and decoding.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>

#include "app/output/advbvhsocketpipe.h"
#include "tests/app/output/frames.h"
#include "tests/app/output/plugclient.h"
#include "tests/app/output/waiting.h"
#include "zucore/solver/actorsolver.h"

#include <atomic>

using namespace testwire;
using testplug::Client;
using zucore::comm::NetAddress;

namespace {

// Tests a pipe that sends actor lists, skeleton headers and BVH frames to plug-in peers over TCP
// or UDP. A peer that connects is greeted with the actor list, then sends framed commands; list
// questions are answered by the pipe itself, while header questions and zero-outs leave it as
// requests through a sink. The tests play the GUI side by collecting those requests and handing a
// skeleton back with the request's token. Pipe and peers share the test's thread, so tests wait
// with an event-pumping helper before they look at what arrived.
enum { kCommand = 0, kHeader = 1, kFrame = 2 };
// Command numbers inside a message of type kCommand. The tests expect kNotifyList from the pipe
// and send it the other three.
enum { kNotifyList = 3, kQueryHeader = 6, kQueryList = 7, kZeroOut = 8 };

// A new fixture is built for each test, so the pipe, its counters and the collected requests start
// fresh.
struct AdvPipeTest : ::testing::Test {
    YTAdvBvhSocketPipe pipe{true};
    std::vector<broadcast::ActorRequest> requests;
    quint16 port = 0;
    void SetUp() override
    {
        pipe.setActorList({{5u, QStringLiteral("Char00")}});
        pipe.setRequestSink([this](const broadcast::ActorRequest& r) { requests.push_back(r); });
        // Port 0 lets the system pick a free port; the real one is read back from the server
        // below.
        ASSERT_TRUE(pipe.open(0, NetAddress("0.0.0.0", 0)));
        port = pipe.tcpServer()->serverPort();
    }
    // The count is the number of clients expected once this one is in. Waiting for the first
    // message as well puts the greeting at index 0, so the tests find answers from index 1 on.
    void join(Client& c, int count)
    {
        c.connectTo(port);
        ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == count && !c.messages.empty(); }));
    }
};

// Builds the smallest skeleton that can be answered with, a single root node. The caller owns the
// result; the tests hold it in a unique_ptr.
zucore::solver::ActorSkeletonInfo* skeleton(int id)
{
    auto* info = new zucore::solver::ActorSkeletonInfo;
    info->name = "Char00";
    info->actorId = id;
    info->root.reset(new zucore::solver::SkeletonNode);
    info->root->name = "Hips";
    info->root->offset = {0, 0, 0};
    return info;
}

}  // namespace

TEST_F(AdvPipeTest, NewClientGetsTheListBeforeAnyFrame)
{
    Client c;
    join(c, 1);
    const QByteArray f = testframes::frame(0x01000003u, 0, "Char00", {1.f, 2.f, 3.f});
    // The id 5 is passed beside the frame, whose own index is 0. The message must carry the 5.
    pipe.onBvhFrame(f.constData(), f.size(), 5);
    ASSERT_TRUE(testwait::until([&] { return c.messages.size() == 2; }));
    EXPECT_EQ(c.messages[0].marker, QByteArray("CCCC"));
    EXPECT_EQ(c.messages[0].type(), kCommand);
    EXPECT_EQ(c.messages[0].commandType(), kNotifyList);
    EXPECT_EQ(c.messages[0].actors(), (std::map<uint32_t, QByteArray>{{5u, "Char00"}}));
    EXPECT_EQ(c.messages[1].marker, QByteArray("CCCC"));
    EXPECT_EQ(c.messages[1].type(), kFrame);
    // Field 3 of the message holds the frame as nested bytes, and field 2 inside it is the actor
    // id.
    const auto frame = fields(first(c.messages[1].top, 3)->bytes);
    EXPECT_EQ(first(frame, 2)->varint, 5u);
    EXPECT_FALSE(c.bad);
}

// Sends the same four questions in pieces of one byte, seven bytes and all at once. One-byte
// pieces cut through each marker and size, while the single write puts several messages into one
// read.
TEST_F(AdvPipeTest, RequestsAnsweredUnderAnySplit)
{
    const QByteArray two = framed("AAAA", command(kQueryList)) + framed("CCCC", command(kQueryList));
    const QByteArray header = framed("CCCC", command(kQueryHeader, true, 5)) + framed("AAAA", command(kQueryHeader));
    const QByteArray stream = two + header;
    pipe.setHeaderReuseMs(0);  // every question makes its own round trip
    for (int chunk : {1, 7, int(stream.size())}) {
        SCOPED_TRACE(chunk);
        // The pipe lives through all three passes, so the requests of the previous pass have to
        // go.
        requests.clear();
        Client c;
        join(c, 1);
        for (int at = 0; at < stream.size(); at += chunk) {
            c.socket.write(stream.mid(at, chunk));
            // Flushing and pumping after each piece gives the pipe the chance to read it alone;
            // TCP may still join pieces.
            c.socket.flush();
            QCoreApplication::processEvents();
        }
        // Three messages are the greeting and two list answers. The two header questions show up
        // as requests and stay unanswered until deliverHeader is called.
        ASSERT_TRUE(testwait::until([&] { return c.messages.size() == 3 && requests.size() == 2; }));
        // Both answers carry the marker CCCC, although one question came with AAAA.
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(c.messages[size_t(i)].marker, QByteArray("CCCC"));
            EXPECT_EQ(c.messages[size_t(i)].commandType(), kNotifyList);
        }
        EXPECT_TRUE(requests[0].hasTag);
        EXPECT_EQ(requests[0].tag, 5u);
        EXPECT_FALSE(requests[1].hasTag);
        // The answers come back from the GUI side; each goes to its own asker.
        std::unique_ptr<zucore::solver::ActorSkeletonInfo> info(skeleton(5));
        // The token ties the answer to the connection that asked. The skeleton is still owned here
        // and freed at the end of the pass.
        pipe.deliverHeader(requests[0].token, info.get());
        pipe.deliverHeader(requests[1].token, nullptr);   // no current actor: no answer
        // Four messages and not five: the null header produced none.
        ASSERT_TRUE(testwait::until([&] { return c.messages.size() == 4; }));
        EXPECT_EQ(c.messages[3].type(), kHeader);
        EXPECT_EQ(c.messages[3].marker, QByteArray("CCCC"));
        c.socket.disconnectFromHost();
        // The next pass joins with an expected count of 1, which holds only when this client is
        // gone.
        ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 0; }));
    }
}

TEST_F(AdvPipeTest, AnswerForAClientThatLeftGoesNowhere)
{
    Client c, other;
    join(c, 1);
    join(other, 2);
    c.socket.write(framed("AAAA", command(kQueryHeader, true, 5)));
    ASSERT_TRUE(testwait::until([&] { return requests.size() == 1; }));
    // abort() drops the connection at once, while the request's token is still open.
    c.socket.abort();
    ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 1; }));
    std::unique_ptr<zucore::solver::ActorSkeletonInfo> info(skeleton(5));
    pipe.deliverHeader(requests[0].token, info.get());
    QCoreApplication::processEvents();
    // The remaining client has its greeting and nothing else, so the late header was not
    // redirected to it.
    EXPECT_EQ(other.messages.size(), 1u);
}

TEST_F(AdvPipeTest, BadSizeClosesTheConnection)
{
    // Two cases keep a marker that valid messages use and spoil the size; the third has an unknown
    // marker.
    const QByteArray cases[] = {QByteArray("AAAA") + QByteArray::fromHex("01000100"),
                                QByteArray("CCCC") + QByteArray::fromHex("feffffff"),
                                QByteArray("ZZZZ") + QByteArray::fromHex("00000000")};
    // The pipe's counter adds up over the loop, so the expected values are 1, 2 and 3.
    quint64 broken = 0;
    for (const QByteArray& bad : cases) {
        Client c;
        join(c, 1);
        bool closed = false;
        QObject::connect(&c.socket, &QTcpSocket::disconnected, [&] { closed = true; });
        c.socket.write(bad);
        // Checks both ends: the peer sees the close and the pipe takes the client off its count.
        ASSERT_TRUE(testwait::until([&] { return closed && pipe.clientCount() == 0; }));
        EXPECT_EQ(pipe.brokenStreams(), ++broken);
    }
}

TEST_F(AdvPipeTest, ActorListChangeReachesEveryPeer)
{
    Client a, b;
    join(a, 1);
    join(b, 2);
    pipe.actorListChanged({{6u, QStringLiteral("Char01")}});
    for (Client* c : {&a, &b}) {
        ASSERT_TRUE(testwait::until([&] { return c->messages.size() == 2; }));
        EXPECT_EQ(c->messages[1].actors(), (std::map<uint32_t, QByteArray>{{6u, "Char01"}}));
    }
    // An empty list is still sent, as a list message without actors, so that peers learn the last
    // actor is gone.
    pipe.actorListChanged({});
    ASSERT_TRUE(testwait::until([&] { return a.messages.size() == 3; }));
    EXPECT_TRUE(a.messages[2].actors().empty());
    EXPECT_EQ(a.messages[2].commandType(), kNotifyList);
}

TEST(PeerPolicy, LoopbackOnlyUnlessRemoteControlIsAllowed)
{
    const struct {
        const char* address;
        bool loopback;
    } cases[] = {{"127.0.0.1", true},  {"127.5.5.5", true},   {"::1", true}, {"::ffff:127.0.0.1", true},
                 {"10.0.0.2", false},  {"::ffff:10.0.0.2", false}, {"192.168.1.9", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QHostAddress a{QString::fromLatin1(c.address)};
        EXPECT_EQ(broadcast::mayZeroOut(a, false), c.loopback);
        EXPECT_TRUE(broadcast::mayZeroOut(a, true));
    }
}

TEST_F(AdvPipeTest, ZeroOutFromLoopbackIsForwarded)
{
    Client c;
    join(c, 1);
    // The first command names actor 5; the second has no tag, and the request must keep that
    // difference.
    c.socket.write(framed("CCCC", command(kZeroOut, true, 5)) + framed("AAAA", command(kZeroOut)));
    ASSERT_TRUE(testwait::until([&] { return requests.size() == 2; }));
    EXPECT_EQ(requests[0].kind, broadcast::ActorRequest::ZeroOut);
    EXPECT_EQ(requests[0].tag, 5u);
    EXPECT_FALSE(requests[1].hasTag);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.messages.size(), 1u);   // nothing answered
}

TEST(AdvPipeUdp, AnswersGoToTheSenderAtMostTwentyPerSecond)
{
    YTAdvBvhSocketPipe pipe(true);
    pipe.setActorList({{5u, QStringLiteral("Char00")}});
    // With no targets set, what the peer receives can only be answers to its own questions.
    pipe.setTargets({});
    ASSERT_TRUE(pipe.open(1, NetAddress("127.0.0.1", 0)));
    QUdpSocket peer;
    ASSERT_TRUE(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QByteArray ask = framed("AAAA", command(kQueryList));
    for (int i = 0; i < 100; ++i) peer.writeDatagram(ask, QHostAddress::LocalHost, pipe.udpSocket()->localPort());
    std::vector<QByteArray> got;
    // Each question ends up either refused or answered, so the two counts together reach 100. The
    // result of the wait is not asserted: if a datagram is lost, the wait times out and the bounds
    // below decide.
    testwait::until([&] {
        while (peer.hasPendingDatagrams()) got.push_back(peer.receiveDatagram().data());
        return pipe.limitedRequests() + got.size() >= 100;
    });
    // Unless reading 100 datagrams took five seconds, most of them were refused.
    EXPECT_GE(got.size(), 20u);
    EXPECT_LT(got.size(), 100u);
    for (const QByteArray& d : got) {
        testplug::Message m;
        // One datagram holds one whole framed message, so it is unpacked without collecting a
        // stream.
        parse(unframe(d), m.top);
        EXPECT_EQ(m.commandType(), kNotifyList);
    }
}

TEST_F(AdvPipeTest, AFloodIsMergedAndBudgetedWhileOthersAreServed)
{
    Client flood, calm;
    join(flood, 1);
    join(calm, 2);
    // 3,000 header questions and 3,000 list questions in one go.
    QByteArray many;
    for (int i = 0; i < 3000; ++i)
        many += framed("AAAA", command(kQueryHeader, true, 5)) + framed("AAAA", command(kQueryList));
    QElapsedTimer clock;
    clock.start();
    flood.socket.write(many);
    // All 3,000 header questions ask for actor 5, and the first one opens the single round trip.
    ASSERT_TRUE(testwait::until([&] { return requests.size() == 1; }));
    // Asked after the flood was written, yet it must be answered without waiting for the flooding
    // client's budget.
    calm.socket.write(framed("CCCC", command(kQueryList)));
    ASSERT_TRUE(testwait::until([&] { return calm.messages.size() == 2; }));
    EXPECT_EQ(calm.messages[1].commandType(), kNotifyList);
    // One round trip for the header, the next questions merged into it; list answers only
    // as far as the budget of the second goes, then the client is left unread (its bytes
    // wait in TCP) until that second ends, and read again after it.
    ASSERT_TRUE(testwait::until([&] { return pipe.heldClients() == 1; }));
    // A snapshot taken while the client is held. It is below the 6,000 questions sent, and growth
    // beyond it later proves that reading resumed.
    const quint64 taken = pipe.takenRequests();
    EXPECT_LT(taken, 6000u);
    EXPECT_GT(pipe.mergedRequests(), 0u);
    ASSERT_TRUE(testwait::until([&] { return pipe.takenRequests() > taken; }, 30000));
    // Rounds up to whole seconds: 2.4 s elapsed gives 3.
    const int seconds = int(clock.elapsed() / 1000) + 1;
    // The trip has not been answered yet, so header questions read in the meantime were merged
    // into it and opened no second one.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(pipe.tripsInFlight(), 1);
    std::unique_ptr<zucore::solver::ActorSkeletonInfo> info(skeleton(5));
    pipe.deliverHeader(requests[0].token, info.get());
    // The trip is closed by the time deliverHeader returns; only the message to the peer still
    // needs the event loop.
    EXPECT_EQ(pipe.tripsInFlight(), 0);
    ASSERT_TRUE(testwait::until([&] {
        for (const auto& m : flood.messages)
            if (m.type() == kHeader)
                return true;
        return false;
    }));
    QCoreApplication::processEvents();
    int headers = 0, lists = 0;
    for (const auto& m : flood.messages) {
        headers += m.type() == kHeader;
        lists += m.commandType() == kNotifyList;
    }
    EXPECT_GE(headers, 1);  // later ones may come from the fetched header
    // With seconds at 3 the limit is the greeting plus four budgets. The extra second allows for a
    // budget window that does not line up with the clock started here.
    EXPECT_LE(lists, 1 + (seconds + 1) * YTAdvBvhSocketPipe::kAnswersPerSecond);  // greeting, then the budget
    // The flooding client was slowed down, not disconnected.
    EXPECT_EQ(pipe.clientCount(), 2);
}

TEST_F(AdvPipeTest, AFetchedHeaderAnswersTheSameQuestionForAWhile)
{
    // A minute is meant to outlast the test, so the held header does not expire by itself halfway
    // through. The split test sets 0 instead to switch the reuse off.
    pipe.setHeaderReuseMs(60000);
    Client a, b;
    join(a, 1);
    join(b, 2);
    a.socket.write(framed("AAAA", command(kQueryHeader, true, 5)));
    ASSERT_TRUE(testwait::until([&] { return requests.size() == 1; }));
    std::unique_ptr<zucore::solver::ActorSkeletonInfo> info(skeleton(5));
    pipe.deliverHeader(requests[0].token, info.get());
    ASSERT_TRUE(testwait::until([&] { return a.messages.size() == 2; }));
    // Another client asks with the other marker, so the held header serves the question and not
    // just the connection that first asked it.
    b.socket.write(framed("CCCC", command(kQueryHeader, true, 5)));
    ASSERT_TRUE(testwait::until([&] { return b.messages.size() == 2; }));
    EXPECT_EQ(b.messages[1].type(), kHeader);
    EXPECT_EQ(requests.size(), 1u);  // no second round trip
    // An actor id the list does not hold is answered by nothing, without a round trip; a
    // new list makes the next question fetch again.
    b.socket.write(framed("AAAA", command(kQueryHeader, true, 77)));
    // Actor 5 is in the new list too, so it is the change of list that makes its header be fetched
    // again. Neither list holds 77, so it does not matter whether that question is read before or
    // after the change.
    pipe.actorListChanged({{5u, QStringLiteral("Char00")}, {6u, QStringLiteral("Char01")}});
    b.socket.write(framed("AAAA", command(kQueryHeader, true, 5)));
    ASSERT_TRUE(testwait::until([&] { return requests.size() == 2; }));
    // The second request is for 5, which shows that the question for 77 opened no trip.
    EXPECT_EQ(requests[1].tag, 5u);
}

TEST(AdvPipeLog, BrokenStreamsAreSummedAtMostOnceASecond)
{
    // Static because qInstallMessageHandler takes a plain function pointer, which a lambda with
    // captures cannot become. Statics keep their values if the test is repeated in one process,
    // hence the reset below.
    static std::atomic<int> lines{0};
    static std::atomic<int> counted{0};
    lines = 0;
    counted = 0;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            if (!m.startsWith("broadcast:") || !m.contains("broken"))
                return;
            ++lines;
            // Takes the second word of the message as a number: "broadcast: 12 broken" would add
            // 12.
            counted += m.section(' ', 1, 1).toInt();
        });
    YTAdvBvhSocketPipe pipe(true);
    ASSERT_TRUE(pipe.open(0, NetAddress("0.0.0.0", 0)));
    const quint16 port = pipe.tcpServer()->serverPort();
    QElapsedTimer clock;
    clock.start();
    const int kClients = 200;
    for (int i = 0; i < kClients; ++i) {
        QTcpSocket c;
        c.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(c.waitForConnected(10000));
        c.write("ZZZZ0000");
        c.flush();
        // Waits until each stream is counted before its socket goes out of scope, so the sum must
        // come to exactly 200.
        ASSERT_TRUE(testwait::until([&] { return pipe.brokenStreams() == quint64(i + 1); }));
    }
    // The last second's sum comes when it ends.
    ASSERT_TRUE(testwait::until([&] { return counted == kClients; }, 10000)) << counted;
    qInstallMessageHandler(previous);
    // One second is added for rounding up and one for the sum that follows at the end: 3.4 s
    // elapsed allows five lines.
    const int seconds = int(clock.elapsed() / 1000) + 2;
    EXPECT_LE(lines, seconds);
    EXPECT_GE(lines, 1);
}
