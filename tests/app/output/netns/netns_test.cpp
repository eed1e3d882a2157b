// The broadcast channels seen from another machine: a peer on the far end of a veth pair
// asks for the actor list and to zero an actor out, and a UDP channel with the default
// target list reaches it through the limited broadcast address.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QNetworkDatagram>
#include <QTcpServer>
#include <QUdpSocket>

#include "app/output/advbvhsocketpipe.h"
#include "app/output/motionsocketpipe.h"
#include "app/output/remoterefusals.h"
#include "tests/app/output/frames.h"
#include "tests/app/output/plugclient.h"
#include "tests/app/output/waiting.h"
#include "tests/support/netns/testnetwork.h"

using namespace testwire;
using zucore::comm::NetAddress;

namespace {

enum { kNotifyList = 3, kQueryList = 7, kZeroOut = 8 };
}  // namespace

TEST(RemotePeer, ZeroOutFromAnotherMachineNeedsRemoteControl)
{
    NETNS_REQUIRE();
    for (const bool allowRemote : {false, true}) {
        SCOPED_TRACE(allowRemote ? "remote control allowed" : "remote control off");
        YTAdvBvhSocketPipe pipe(true);
        pipe.setActorList({{5u, QStringLiteral("Char00")}});
        pipe.setAllowRemoteControl(allowRemote);
        std::vector<broadcast::ActorRequest> requests;
        pipe.setRequestSink([&](const broadcast::ActorRequest& r) { requests.push_back(r); });
        ASSERT_TRUE(pipe.open(0, NetAddress("0.0.0.0", 0)));

        const int fd = netns::hubTcpConnect(netns::kHostAddress, pipe.tcpServer()->serverPort());
        ASSERT_GE(fd, 0) << "connect from the peer's namespace";
        testplug::Client peer;
        QObject::connect(&peer.socket, &QTcpSocket::readyRead, [&peer] { peer.take(); });
        ASSERT_TRUE(peer.socket.setSocketDescriptor(fd));
        ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 1 && !peer.messages.empty(); }));
        EXPECT_EQ(peer.messages[0].commandType(), kNotifyList) << "greeted with the actor list";

        // The zero-out first, then a list query: the query is answered either way.
        peer.socket.write(framed("CCCC", command(kZeroOut, true, 5)) + framed("AAAA", command(kQueryList)));
        ASSERT_TRUE(testwait::until([&] { return peer.messages.size() >= 2; }));
        EXPECT_EQ(peer.messages[1].commandType(), kNotifyList);
        EXPECT_EQ(peer.messages[1].actors().count(5), 1u);
        if (allowRemote) {
            ASSERT_EQ(requests.size(), 1u);
            EXPECT_EQ(requests[0].kind, broadcast::ActorRequest::ZeroOut);
            EXPECT_EQ(requests[0].tag, 5u);
            EXPECT_EQ(pipe.refusedRequests(), 0u);
        } else {
            EXPECT_TRUE(requests.empty()) << "refused from a 10.213.0.x peer";
            EXPECT_EQ(pipe.refusedRequests(), 1u);
            // The channel listens on both families; the user is told the peer's IPv4 address.
            const QString named = broadcast::lastRefusedPeer();
            EXPECT_TRUE(named.startsWith(QLatin1String("10.213.0."))) << named.toStdString();
        }
        EXPECT_EQ(peer.messages.size(), 2u) << "a refused request gets no answer";
    }
}

TEST(RemotePeer, DefaultTargetListBroadcastsOnTheLink)
{
    NETNS_REQUIRE();
    // The test's own namespace has no default route; the limited broadcast leaves by the veth.
    netns::run("ip route replace 255.255.255.255/32 dev " + netns::hostInterface());

    YTBvhSocketPipe pipe;
    YTMotionSocketBinaryEncoder bin;
    pipe.setEncoder(&bin);
    pipe.setTargets({QStringLiteral("255.255.255.255")});
    ASSERT_TRUE(pipe.open(1, NetAddress(netns::kHostAddress, 0)));
    const quint16 port = pipe.udpSocket()->localPort();
    ASSERT_NE(port, 0);
    ASSERT_EQ(pipe.udpDestinations().size(), 1);
    EXPECT_EQ(pipe.udpDestinations()[0], NetAddress("255.255.255.255", port));

    QUdpSocket receiver;
    const int rfd = netns::hubUdpSocket("0.0.0.0", port, true, true);
    ASSERT_GE(rfd, 0);
    const int on = 1;
    ::setsockopt(rfd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);  // to see the destination address
    ASSERT_TRUE(receiver.setSocketDescriptor(rfd, QAbstractSocket::BoundState, QIODevice::ReadOnly));

    const QByteArray f = testframes::frame(0x01000003u, 0, "Char00", {1.5f, -2.f, 0.25f});
    std::vector<QNetworkDatagram> got;
    ASSERT_TRUE(testwait::until([&] {
        pipe.onBvhFrame(f.constData(), f.size(), 1);  // a lost datagram is sent again
        while (receiver.hasPendingDatagrams()) got.push_back(receiver.receiveDatagram());
        return !got.empty();
    }));
    EXPECT_EQ(got[0].data(), f) << "one whole frame per datagram";
    EXPECT_EQ(got[0].senderAddress().toIPv4Address(), QHostAddress(netns::kHostAddress).toIPv4Address());
    EXPECT_EQ(got[0].destinationAddress().toIPv4Address(), QHostAddress(QHostAddress::Broadcast).toIPv4Address());
}
