// The socket pipes against real TCP and UDP clients on loopback.
#include <gtest/gtest.h>

#include <QHostAddress>
#include <QMainWindow>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkDatagram>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/output/advbvhsocketpipe.h"
#include "app/output/motionsocketpipe.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "tests/app/output/frames.h"
#include "tests/app/output/waiting.h"

using zucore::comm::NetAddress;

namespace {

// Port 0 lets the system choose a free port, so tests do not collide; a definite port is passed to
// reuse one or to hit an occupied one.
NetAddress anyPort(quint16 port = 0)
{
    return NetAddress("0.0.0.0", port);
}

// Gives 0 while there is no server, as after close().
quint16 tcpPort(YTMotionSocketPipe& p)
{
    return p.tcpServer() ? p.tcpServer()->serverPort() : 0;
}

// A client that splits the byte stream into binary frames by their headers.
struct FrameClient {
    QTcpSocket socket;
    // Bytes of a frame that is not complete yet; they wait here for the next readyRead.
    QByteArray buffer;
    std::vector<QByteArray> frames;
    // Set when a header makes no sense. The bytes stay in the buffer, so no later frame is split
    // off either.
    bool broken = false;
    // Returns before the connection is made; tests wait for the pipe's clientCount() to see it
    // accepted.
    void connectTo(quint16 port)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { take(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    void take()
    {
        buffer += socket.readAll();
        // 64 bytes are one header, the least needed to learn the length of a frame.
        while (buffer.size() >= 64) {
            // The count is little-endian at offsets 6 to 9. Each byte goes through uint8_t because
            // char may be signed: for 4000 values the bytes are A0 0F 00 00, and a negative A0
            // would spoil the sum 160 + 15 * 256.
            const uint32_t count = uint8_t(buffer[6]) | uint8_t(buffer[7]) << 8 | uint8_t(buffer[8]) << 16 |
                                   uint32_t(uint8_t(buffer[9])) << 24;
            // The upper limit also keeps the length below within an int, at most 400064 bytes.
            if (uint32_t(buffer[2]) != 3 || count > 100000) {
                broken = true;
                return;
            }
            // The payload is four bytes per value, so 4000 values make a frame of 16064 bytes.
            const int len = 64 + 4 * int(count);
            if (buffer.size() < len) return;
            frames.push_back(buffer.left(len));
            buffer.remove(0, len);
        }
    }
};

// The sequence number is the first value and the rest are zero, so a test can read the number back
// or rebuild the whole frame for comparison. At least one value is needed.
QByteArray numberedFrame(int seq, int values = 8)
{
    std::vector<float> v(size_t(values), 0.f);
    v[0] = float(seq);
    return testframes::frame(0x01000003u, 0, "Char00", v);
}

// A plain IPv4 socket with a small receive buffer, connected to the loopback's `port`, in `fd`.
void connectSmallReceiver(quint16 port, int& fd)
{
    // The descriptor goes out through a reference because gtest's ASSERT macros need a void
    // function. The caller closes it.
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    int small = 4096;
    // Set before connecting, because the receive window is negotiated during the handshake.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A blocking connect works although the server runs in this same thread: the kernel completes
    // the handshake from the listen queue, before the pipe accepts.
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
}

}  // namespace

// Five entries give four targets: a missing, empty or non-numeric port becomes the pipe's own,
// 9000 is kept, and the entry with two colons is dropped.
TEST(SocketPipe, TargetTable)
{
    YTMotionSocketPipe pipe;
    pipe.setTargets({"127.0.0.1", "127.0.0.1:9000", "127.0.0.1:ab", "1:2:3", "127.0.0.2:"});
    // The first argument chooses the transport, 1 for UDP and 0 for TCP. The targets were given
    // before the bind, so their own port is known only after this call.
    ASSERT_TRUE(pipe.open(1, NetAddress("127.0.0.1", 0)));
    const quint16 own = pipe.udpSocket()->localPort();
    ASSERT_NE(own, 0);
    const QVector<NetAddress> t = pipe.targets();
    ASSERT_EQ(t.size(), 4);
    EXPECT_EQ(t[0], NetAddress("127.0.0.1", own));
    EXPECT_EQ(t[1], NetAddress("127.0.0.1", 9000));
    EXPECT_EQ(t[2], NetAddress("127.0.0.1", own));
    EXPECT_EQ(t[3], NetAddress("127.0.0.2", own));
    // Given after the open, an address alone takes the bound port at once.
    pipe.setTargets({"127.0.0.1"});
    EXPECT_EQ(pipe.targets()[0], NetAddress("127.0.0.1", own));
}

TEST(SocketPipe, EmptyTargetListMeansBroadcastAtOwnPort)
{
    YTMotionSocketPipe pipe;
    pipe.setTargets({});
    ASSERT_TRUE(pipe.open(1, NetAddress("127.0.0.1", 0)));
    const QVector<NetAddress> d = pipe.udpDestinations();
    ASSERT_EQ(d.size(), 1);
    EXPECT_EQ(d[0], NetAddress("255.255.255.255", pipe.udpSocket()->localPort()));
    // Not sent here: broadcasting runs only inside a test network namespace.
}

TEST(SocketPipe, UdpOneFramePerDatagram)
{
    QUdpSocket a, b;
    ASSERT_TRUE(a.bind(QHostAddress(QHostAddress::LocalHost), 0));
    ASSERT_TRUE(b.bind(QHostAddress(QHostAddress::LocalHost), 0));
    YTBvhSocketPipe pipe;
    YTMotionSocketBinaryEncoder bin;
    pipe.setEncoder(&bin);
    pipe.setTargets({QStringLiteral("127.0.0.1:%1").arg(a.localPort()), QStringLiteral("127.0.0.1:%1").arg(b.localPort())});
    ASSERT_TRUE(pipe.open(1, NetAddress("127.0.0.1", 0)));
    for (int i = 0; i < 5; ++i) {
        // The lengths differ, from 76 bytes for three values to 92 for seven, so joined or cut
        // datagrams cannot compare equal.
        const QByteArray f = numberedFrame(i, 3 + i);
        pipe.onBvhFrame(f.constData(), f.size(), 1);
    }
    // The datagrams for b wait in its socket buffer while a is being read.
    for (QUdpSocket* s : {&a, &b}) {
        std::vector<QByteArray> got;
        ASSERT_TRUE(testwait::until([&] {
            while (s->hasPendingDatagrams()) got.push_back(s->receiveDatagram().data());
            return got.size() >= 5;
        }));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(got[size_t(i)], numberedFrame(i, 3 + i));
    }
}

TEST(SocketPipe, OccupiedPortPutsOneErrorOnTheStatusBar)
{
    QMainWindow window;
    YTStatusBar bar(&window);
    YTGuiManager gui;
    ShellContext ctx;
    ctx.mainWindow = &window;
    ctx.statusBar = &bar;
    ctx.guiManager = &gui;
    ShellContextScope scope(ctx);
    int logged = 0;
    // Counts the log entries, so that a single failed open cannot report twice unnoticed.
    QObject::connect(&bar, &YTStatusBar::htmlLogAdded, [&] { ++logged; });

    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    YTMotionSocketPipe pipe;
    pipe.setTargets({});
    EXPECT_FALSE(pipe.open(0, anyPort(holder.serverPort())));
    EXPECT_NE(bar.currentType(), 2);   // queued to the GUI thread's loop
    ASSERT_TRUE(testwait::until([&] { return bar.currentType() == 2; }));
    EXPECT_TRUE(bar.currentText().startsWith("Error: ")) << qPrintable(bar.currentText());
    EXPECT_EQ(bar.currentType(), 2);
    // One more round of events, so that a second queued message would be counted too.
    QCoreApplication::processEvents();
    EXPECT_LE(logged, 1);
    // Nothing can connect to the channel.
    EXPECT_FALSE(pipe.tcpServer()->isListening());
}

TEST(SocketPipe, MidStreamClientGetsWholeFramesOnly)
{
    YTBvhSocketPipe pipe;
    YTMotionSocketBinaryEncoder bin;
    pipe.setEncoder(&bin);
    ASSERT_TRUE(pipe.open(0, anyPort()));
    FrameClient early;
    early.connectTo(tcpPort(pipe));
    // The early client must be accepted before the first frame is sent, since it is expected to
    // receive all 400.
    ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 1; }));
    FrameClient late;
    int sent = 0;
    for (; sent < 400; ++sent) {
        const QByteArray f = numberedFrame(sent, 100);
        pipe.onBvhFrame(f.constData(), f.size(), 0);
        // The late client is accepted at some frame after this one; which one depends on the event
        // loop.
        if (sent == 100) late.connectTo(tcpPort(pipe));
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(testwait::until([&] { return early.frames.size() == size_t(sent); }));
    ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 2; }));
    // If the late client was accepted only after the loop, it has no frame yet. This one, number
    // 400, is sent once both are counted, so it has at least one to check.
    const QByteArray last = numberedFrame(sent, 100);
    pipe.onBvhFrame(last.constData(), last.size(), 0);
    ASSERT_TRUE(testwait::until([&] { return !late.frames.empty() && late.frames.back() == last; }));
    EXPECT_FALSE(late.broken);
    EXPECT_TRUE(late.buffer.isEmpty());
    float first;
    // The first value tells where the late client joined. From there the frames must follow
    // without a gap: if it began at 103, its sixth must be 108.
    memcpy(&first, late.frames.front().constData() + 64, 4);
    for (size_t i = 0; i < late.frames.size(); ++i)
        EXPECT_EQ(late.frames[i], numberedFrame(int(first) + int(i), 100));
}

TEST(SocketPipe, CloseDropsAllClientsAndReopenStartsEmpty)
{
    YTMotionSocketPipe pipe;
    ASSERT_TRUE(pipe.open(0, anyPort()));
    const quint16 port = tcpPort(pipe);
    QTcpSocket c[3];
    int gone = 0;
    for (QTcpSocket& s : c) {
        QObject::connect(&s, &QTcpSocket::disconnected, [&] { ++gone; });
        s.connectToHost(QHostAddress::LocalHost, port);
    }
    ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 3; }));
    // The pipe's own side is empty as soon as close() returns, while the clients learn of it only
    // when the event loop runs.
    pipe.close();
    EXPECT_EQ(pipe.clientCount(), 0);
    EXPECT_EQ(pipe.tcpServer(), nullptr);
    ASSERT_TRUE(testwait::until([&] { return gone == 3; }));
    ASSERT_TRUE(pipe.open(0, anyPort(port)));
    EXPECT_EQ(pipe.clientCount(), 0);
}

TEST(SocketPipe, ClientThatNeverReadsIsDroppedOthersGetEveryFrame)
{
    YTBvhSocketPipe pipe;
    YTMotionSocketBinaryEncoder bin;
    pipe.setEncoder(&bin);
    // Four frames of 16064 bytes stay under these 65536 and a fifth goes over, but the count
    // starts only once the kernel's buffers for the stalled peer are full.
    pipe.setClientBacklogLimit(64 * 1024);
    ASSERT_TRUE(pipe.open(0, anyPort()));
    const quint16 port = tcpPort(pipe);

    // The stalled peer: a plain socket with a small receive buffer that is never read.
    int stalled = -1;
    ASSERT_NO_FATAL_FAILURE(connectSmallReceiver(port, stalled));
    FrameClient reader;
    reader.connectTo(port);
    ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 2; }));

    int sent = 0;
    // The loop normally ends with the drop; 6000 frames, about 96 MB, bound it if no drop comes.
    for (; sent < 6000 && pipe.droppedClients() == 0; ++sent) {
        const QByteArray f = numberedFrame(sent, 4000);   // 16 KiB
        pipe.onBvhFrame(f.constData(), f.size(), 0);
        // Waiting for the reader after each frame keeps its own backlog from growing, so only the
        // stalled peer can reach the limit.
        ASSERT_TRUE(testwait::until([&] { return reader.frames.size() == size_t(sent) + 1; }));
    }
    EXPECT_EQ(pipe.droppedClients(), 1u);
    EXPECT_EQ(pipe.clientCount(), 1);
    ASSERT_TRUE(testwait::until([&] { return reader.frames.size() == size_t(sent); }));
    for (int i = 0; i < sent; ++i) {
        float v;
        memcpy(&v, reader.frames[size_t(i)].constData() + 64, 4);
        ASSERT_EQ(int(v), i);
    }
    ::close(stalled);
}

namespace logged {
// Guards lines, because Qt calls a message handler on whichever thread logs.
QMutex mutex;
QStringList lines;
void keep(QtMsgType, const QMessageLogContext&, const QString& m)
{
    if (!m.startsWith(QLatin1String("broadcast:")))
        return;
    QMutexLocker lock(&mutex);
    lines << m;
}
// Returns a copy of the first line containing the text, or an empty string if there is none yet,
// so it can be polled.
QString lineAbout(const char* what)
{
    QMutexLocker lock(&mutex);
    for (const QString& l : lines)
        if (l.contains(QLatin1String(what)))
            return l;
    return QString();
}
}  // namespace logged

// The listener takes both families; a client that comes over IPv4 is named in the log of a
// broken request stream and of a client dropped for falling behind by its plain IPv4
// address and port, as everywhere else, not as "::ffff:127.0.0.1".
TEST(SocketPipe, TheLogNamesAnIPv4PeerWithoutTheMappedPrefix)
{
    const struct {
        const char* event;
        const char* logged;
    } cases[] = {{"broken", "request stream(s) broken"}, {"dropped", "dropped for falling behind"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        YTAdvBvhSocketPipe pipe(true);
        YTMotionSocketBinaryEncoder bin;
        pipe.setEncoder(&bin);
        pipe.setClientBacklogLimit(64 * 1024);
        ASSERT_TRUE(pipe.open(0, anyPort()));
        // On a socket for both families, an IPv4 peer's address can show up in its mapped IPv6
        // form, which is what the test is about.
        ASSERT_EQ(pipe.tcpServer()->serverAddress(), QHostAddress(QHostAddress::Any));
        const quint16 port = tcpPort(pipe);

        int peer = -1;
        ASSERT_NO_FATAL_FAILURE(connectSmallReceiver(port, peer));
        sockaddr_in self{};
        socklen_t selfLength = sizeof self;
        ASSERT_EQ(::getsockname(peer, reinterpret_cast<sockaddr*>(&self), &selfLength), 0);
        // The system chose the peer's port, so it is read from the socket, in network byte order.
        // The text has no closing bracket, so whatever follows the port is not compared.
        const QString expected = QStringLiteral("(last: 127.0.0.1:%1").arg(ntohs(self.sin_port));
        ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 1; }));

        {
            QMutexLocker lock(&logged::mutex);
            // Lines from the previous case would otherwise satisfy the wait at once.
            logged::lines.clear();
        }
        const QtMessageHandler previous = qInstallMessageHandler(logged::keep);
        if (std::string(c.event) == "broken") {
            // Eight bytes, as many as a marker and a length take, are enough to have the stream
            // reported as broken.
            ASSERT_EQ(::write(peer, "ZZZZ0000", 8), 8);
        } else {
            // frames of 16 KiB that the peer never reads, until it falls behind
            for (int sent = 0; sent < 6000 && pipe.droppedClients() == 0; ++sent) {
                const QByteArray f = numberedFrame(sent, 4000);
                pipe.onBvhFrame(f.constData(), f.size(), 0);
                QCoreApplication::processEvents();
            }
        }
        // The outcome is kept in a variable so that the old handler is back and the socket closed
        // before the ASSERT can leave the test.
        const bool seen = testwait::until([&] { return !logged::lineAbout(c.logged).isEmpty(); });
        qInstallMessageHandler(previous);
        ::close(peer);
        ASSERT_TRUE(seen);
        const QString line = logged::lineAbout(c.logged);
        EXPECT_TRUE(line.contains(expected)) << line.toStdString() << " lacks " << expected.toStdString();
        EXPECT_FALSE(line.contains(QLatin1String("::ffff:"))) << line.toStdString();
    }
}

TEST(SocketPipe, ThousandConnectsLeaveAnEmptyList)
{
    YTMotionSocketPipe pipe;
    ASSERT_TRUE(pipe.open(0, anyPort()));
    const quint16 port = tcpPort(pipe);
    for (int i = 0; i < 1000; ++i) {
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(s.waitForConnected(20000));
        // Each connection has to be counted before it is closed; otherwise the wait for zero could
        // pass before the pipe had seen the client at all.
        ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 1; }));
        s.disconnectFromHost();
        ASSERT_TRUE(testwait::until([&] { return pipe.clientCount() == 0; }));
    }
    // Sockets released with deleteLater() go only when their deferred delete events are handled.
    // After this flush, a socket still found below the server is a leak.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(pipe.tcpServer()->findChildren<QTcpSocket*>().size(), 0);
}
