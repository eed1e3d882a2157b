// The inter-process channel: frames over a real local socket pair, the message handler's
// decoding and answers, and connecting to a parent.
#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/appcomm/appcommframes.h"
#include "app/shell/appcomm/baseappcommmsghandler.h"
#include "tests/support/home/redirecthome.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

namespace {

// Messages encoded here by hand (protobuf wire format), independently of the schema code.
QByteArray message(int type, int action, const QByteArray* data = nullptr)
{
    // 0x08, 0x10 and 0x1a are the protobuf tags for fields 1 and 2 as varints and field 3 as
    // length-delimited bytes. Type and action must stay below 128 to fit one byte each; message(2,
    // 1) gives 08 02 10 01.
    QByteArray m;
    m.append(char(0x08)).append(char(type)).append(char(0x10)).append(char(action));
    if (data) {
        // The length is a single varint byte, so data may hold at most 127 bytes.
        m.append(char(0x1a)).append(char(data->size()));
        m.append(*data);
    }
    return m;
}

// Puts the four marker bytes and the payload length, low byte first, before the payload: a 4-byte
// payload gets 41 41 41 41 04 00 00 00.
QByteArray frame(const QByteArray& payload)
{
    QByteArray f("AAAA");
    const uint32_t n = uint32_t(payload.size());
    for (int i = 0; i < 4; ++i) f.append(char((n >> (8 * i)) & 0xff));
    return f + payload;
}

// Both ends of the socket live on this thread, so the wait pumps the event loop instead of
// sleeping. The condition is tested before the deadline, and a false result means the time ran
// out.
template <class F>
bool waitUntil(F done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class Recorder : public AppCommMsgHandler
{
public:
    void OnDisconnected() override { ++disconnects; }
    void OnMessage(const char* payload, int length) override { payloads.append(QByteArray(payload, length)); }
    QList<QByteArray> payloads;
    int disconnects = 0;
};

// A connected pair: `peer` is the far end as a plain socket, `connection` our side.
class AppCommPair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps simultaneous runs from sharing a name, and removeServer clears a
        // socket file left by a run that crashed.
        name_ = QStringLiteral("appcomm-test-%1").arg(QCoreApplication::applicationPid());
        QLocalServer::removeServer(name_);
        ASSERT_TRUE(server_.listen(name_));
        peer_.connectToServer(name_);
        ASSERT_TRUE(peer_.waitForConnected(20000));
        // The peer can be connected before the server has seen it, so events must run until
        // nextPendingConnection has something to return.
        ASSERT_TRUE(waitUntil([this] { return server_.hasPendingConnections(); }));
        connection_ = std::make_unique<AppCommConnection>(server_.nextPendingConnection());
    }
    void send(const QByteArray& bytes)
    {
        peer_.write(bytes);
        peer_.flush();
    }
    QByteArray readPeer(int n)
    {
        // A timeout is not reported here: the caller gets the bytes that came, and its comparison
        // fails on them. More than n bytes can also be returned.
        QByteArray got;
        waitUntil([&] {
            got += peer_.readAll();
            return got.size() >= n;
        });
        return got;
    }
    QString name_;
    QLocalServer server_;
    QLocalSocket peer_;
    // Declared last so that it is destroyed first, before server_, under which Qt creates the
    // accepted socket.
    std::unique_ptr<AppCommConnection> connection_;
};

TEST_F(AppCommPair, SendCloseWritesTheTwelveBytes)
{
    BaseAppCommMsgHandler handler(connection_.get());
    handler.sendClose();
    EXPECT_EQ(readPeer(12), QByteArray::fromHex("414141410400000008021001"));
}

TEST_F(AppCommPair, TwoFramesInOneReadArriveInOrder)
{
    Recorder r;
    connection_->setHandler(&r);
    send(frame("one") + frame("second"));
    ASSERT_TRUE(waitUntil([&] { return r.payloads.size() == 2; }));
    EXPECT_EQ(r.payloads, (QList<QByteArray>{"one", "second"}));
}

TEST_F(AppCommPair, FrameSplitOverThreeReadsArrivesOnce)
{
    Recorder r;
    connection_->setHandler(&r);
    // The frame is 21 bytes, 8 of header and 13 of payload. The cuts fall inside the marker and
    // after the first payload byte, leaving pieces of 3, 6 and 12 bytes.
    const QByteArray f = frame("split payload");
    send(f.left(3));
    QCoreApplication::processEvents();
    send(f.mid(3, 6));
    QCoreApplication::processEvents();
    send(f.mid(9));
    ASSERT_TRUE(waitUntil([&] { return r.payloads.size() == 1; }));
    EXPECT_EQ(r.payloads.first(), "split payload");
    EXPECT_TRUE(connection_->buffer().isEmpty());
}

TEST(AppCommFrames, StrayBytesGoWithTheFollowingFrameOnly)
{
    QList<QByteArray> got;
    auto take = [&got](const char* p, int n) { got.append(QByteArray(p, n)); };
    // Bytes without a frame are no error: they stay in the buffer until a frame follows, and are
    // then dropped with it.
    QByteArray alone("xyzvw");
    EXPECT_TRUE(AppCommFrames::extract(alone, take));
    EXPECT_EQ(alone, "xyzvw");
    EXPECT_TRUE(got.isEmpty());
    QByteArray withFrame = QByteArray("xyzvw") + frame("p");
    EXPECT_TRUE(AppCommFrames::extract(withFrame, take));
    EXPECT_TRUE(withFrame.isEmpty());
    EXPECT_EQ(got, QList<QByteArray>{"p"});
}

TEST(AppCommFrames, AnnouncingMoreThanTheLimitFails)
{
    QByteArray huge("AAAA");
    const uint32_t n = AppCommFrames::kMaxPayload + 1u;
    for (int i = 0; i < 4; ++i) huge.append(char((n >> (8 * i)) & 0xff));
    EXPECT_FALSE(AppCommFrames::extract(huge, [](const char*, int) {}));
}

TEST_F(AppCommPair, HugeAnnouncedLengthDropsTheConnection)
{
    Recorder r;
    connection_->setHandler(&r);
    QByteArray huge("AAAA");
    huge.append(QByteArray::fromHex("00000002"));  // 32 MiB
    // Only the header is sent, so the drop seen at the peer comes from the announced length, not
    // from the amount of data received.
    send(huge);
    ASSERT_TRUE(waitUntil([this] { return peer_.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_TRUE(r.payloads.isEmpty());
}

class LangHandler : public BaseAppCommMsgHandler
{
public:
    using BaseAppCommMsgHandler::BaseAppCommMsgHandler;
    std::string GetCurrentLangData() override { return path; }
    std::string path;
};

TEST_F(AppCommPair, LanguageQueryIsAnsweredWithTheFilePath)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("en_us.qm");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    LangHandler handler(connection_.get());
    handler.path = file.toStdString();
    send(frame(message(3, 2)));
    const QByteArray data = file.toLatin1();
    // The answer keeps type 3 but carries action 1 and the path in field 3, so the path must stay
    // under 128 bytes in this test.
    const QByteArray expected = frame(message(3, 1, &data));
    EXPECT_EQ(readPeer(expected.size()), expected);
}

TEST_F(AppCommPair, BaseHandlerAnswersNoLanguageQuery)
{
    BaseAppCommMsgHandler handler(connection_.get());
    // The close message trails the query as a marker: frames are handled in order, so once Closed
    // is emitted the query has been dealt with. The spy can be created after sending because no
    // events run in between.
    send(frame(message(3, 2)) + frame(message(2, 1)));
    QSignalSpy closed(&handler, &BaseAppCommMsgHandler::Closed);
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_TRUE(peer_.readAll().isEmpty());
}

TEST_F(AppCommPair, MessagesReachTheirSignalsAndIdReachesNone)
{
    BaseAppCommMsgHandler handler(connection_.get());
    QSignalSpy user(&handler, &BaseAppCommMsgHandler::UserDataArrived);
    QSignalSpy lang(&handler, &BaseAppCommMsgHandler::LanguageChanged);
    QSignalSpy closed(&handler, &BaseAppCommMsgHandler::Closed);
    const QByteArray bytes("abc"), path("/x/zh_cn.qm");
    // The undecodable payload and type 9 sit before the close message, so Closed arriving shows
    // that they don't stop the frames after them. Type 1 must raise neither counted signal.
    send(frame(message(4, 1, &bytes)) + frame(message(1, 2, &bytes)) + frame(message(3, 1, &path)) +
         frame("not a message") + frame(message(9, 1)) + frame(message(2, 1)));
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(user.count(), 1);
    EXPECT_EQ(lang.count(), 1);
}

TEST_F(AppCommPair, PeerGoingAwayReportsClosed)
{
    BaseAppCommMsgHandler handler(connection_.get());
    QSignalSpy closed(&handler, &BaseAppCommMsgHandler::Closed);
    peer_.disconnectFromServer();
    ASSERT_TRUE(waitUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(connection_->socket(), nullptr);
}

TEST(AppCommChannelTest, WithoutLocalServerNameTheSecondArgumentIsTheResult)
{
    qunsetenv("LocalServerName");
    AppCommChannel a;
    EXPECT_TRUE(a.connectToParent("NAME", true));
    EXPECT_EQ(a.serverName(), "NAME");
    EXPECT_EQ(a.childConnection(), nullptr);
    AppCommChannel b;
    EXPECT_FALSE(b.connectToParent(std::string(), false));
}

TEST(AppCommChannelTest, KeepsNoConnectionToAServerThatIsNotTheParent)
{
    // The server runs in this very process, not in its parent: the connection is closed.
    QLocalServer server;
    const QString name = QStringLiteral("appcomm-parent-%1").arg(QCoreApplication::applicationPid());
    QLocalServer::removeServer(name);
    ASSERT_TRUE(server.listen(name));
    qputenv("LocalServerName", name.toLocal8Bit());
    AppCommChannel child;
    EXPECT_FALSE(child.connectToParent(std::string(), false));
    // Cleared before the check so that later tests do not inherit the name.
    qunsetenv("LocalServerName");
    EXPECT_EQ(child.childConnection(), nullptr);
}

TEST(AppCommChannelTest, StartChildOfAMissingProgramGivesNull)
{
    AppCommChannel channel;
    channel.startTimeoutMs = 3000;
    channel.connectTimeoutMs = 2000;
    EXPECT_EQ(channel.startChild("no-such-program-here"), nullptr);
    EXPECT_TRUE(channel.parentConnections().isEmpty());
}

// The parent's event loop runs while a started child has not connected yet.
TEST(AppCommChannelTest, TheEventLoopRunsWhileTheChildHasNotConnected)
{
    // startChild runs this same binary, and the inherited variable sends it into the early exit in
    // main. There it sleeps 3 seconds, past the 1500 ms connect timeout, so startChild gives up
    // and returns null.
    qputenv("APPCOMM_TEST_SILENT_CHILD", "1");
    AppCommChannel channel;
    channel.connectTimeoutMs = 1500;
    bool ticked = false;
    // Fires only if an event loop runs inside startChild, since nothing else pumps events before
    // the check.
    QTimer::singleShot(50, [&] { ticked = true; });
    EXPECT_EQ(channel.startChild(QCoreApplication::applicationFilePath().section('/', -1).toStdString()), nullptr);
    qunsetenv("APPCOMM_TEST_SILENT_CHILD");
    EXPECT_TRUE(ticked);
}

}  // namespace

int main(int argc, char** argv)
{
    // Started by the test above as a child that never connects.
    if (qgetenv("APPCOMM_TEST_SILENT_CHILD") == "1") {
        ::sleep(3);
        // Returns before Google Test starts, so the child does not run the tests and start further
        // children itself.
        return 0;
    }
    QCoreApplication app(argc, argv);
    // The channel's sockets go to the user's runtime folder: one of the test's own (mode 0700),
    // made only for a run of the tests.
    std::unique_ptr<QTemporaryDir> runtime;
    // Tested before InitGoogleTest, which removes the flags it recognises from argv.
    if (!vstest::listingOnly(argc, argv)) {
        runtime.reset(new QTemporaryDir);
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
