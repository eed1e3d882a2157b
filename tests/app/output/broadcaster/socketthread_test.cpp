// The socket thread: channel states, frames, actor lists and requests answered through
// the GUI thread.
#include <gtest/gtest.h>

#include <QTcpServer>

#include "app/output/motionsocketthread.h"
#include "tests/app/output/fakeactors.h"
#include "tests/app/output/frames.h"
#include "tests/app/output/plugclient.h"
#include "tests/app/output/waiting.h"

using testactors::FakeActors;
using testplug::Client;
using namespace testwire;

namespace {

// Drives a socket thread through its signals and checks the state of its BVH, calc, action and
// protobuf pipes. A test emits settings, restart or data signals and then runs a blocking call on
// the thread, which returns after the signals queued before it have been handled. Actor data comes
// from a fake on the GUI thread, so a test that waits for a list or a header has to keep its own
// event loop running. Ending the thread takes detaching the observers, the quit signal and a wait,
// in that order.
SettingsParam channel(bool open, int blockType = 0, int protocol = 0)
{
    SettingsParam p;
    p.open = open;
    p.protocol = protocol;
    p.blockType = blockType;
    p.local = zucore::comm::NetAddress("0.0.0.0", 0);
    return p;
}

// Runs f on the thread that t lives in and waits for it, so f may capture the caller's locals by
// reference. Called from that same thread it would deadlock.
template <class F>
void onThread(MotionSocketThread* t, F f)
{
    QMetaObject::invokeMethod(t, f, Qt::BlockingQueuedConnection);
}

struct ThreadTest : ::testing::Test {
    FakeActors actors;
    std::unique_ptr<MotionSocketThread> thread;
    void SetUp() override
    {
        // The list is filled before the thread is built, so actor 5 is there from the start.
        actors.list = {{5u, QStringLiteral("Char00")}};
        thread.reset(new MotionSocketThread(&actors));
    }
    // Detaches the observers while the actors object is still there, and waits for the thread to
    // end before its object is destroyed. Afterwards no observer may be left attached.
    void TearDown() override
    {
        thread->detachObservers();
        emit thread->sigToQuitThread();
        thread->wait();
        EXPECT_EQ(actors.attached, 0);
        EXPECT_FALSE(actors.offGuiThread);
    }
    quint16 port(YTMotionSocketPipe* (MotionSocketThread::*pipe)() const)
    {
        quint16 p = 0;
        onThread(thread.get(), [&] {
            YTMotionSocketPipe* x = (thread.get()->*pipe)();
            p = x && x->tcpServer() ? x->tcpServer()->serverPort() : 0;
        });
        return p;
    }
};

// Gives 0 when the pipe is missing or has no server. Because the call blocks, it can directly
// follow the signal that opens the channel and still see the new port.
quint16 advPort(MotionSocketThread* t)
{
    quint16 p = 0;
    onThread(t, [&] { p = t->advBvhPipe() && t->advBvhPipe()->tcpServer() ? t->advBvhPipe()->tcpServer()->serverPort() : 0; });
    return p;
}

}  // namespace

TEST_F(ThreadTest, ChannelStateTable)
{
    MotionSocketThread* t = thread.get();
    // Kept to show that closing and reopening reuses the same pipe object. It must not be used
    // once the channel is switched off, when bvhPipe() becomes null.
    YTBvhSocketPipe* first = nullptr;
    emit t->sigToPostBvhSettingsInfo(channel(true, 0));
    emit t->sigToPostCalcSettingsInfo(channel(true, 0));
    onThread(t, [&] {
        first = t->bvhPipe();
        // A failed ASSERT leaves just this lambda; the test itself goes on after onThread.
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->tcpServer() && first->tcpServer()->isListening());
        EXPECT_EQ(first->encoder(), t->binaryEncoder());
    });
    emit t->sigToBvhIsNeedClosed();   // open -> closed
    // Closing drops the server but keeps the pipe, unlike the post with open set to false further
    // down.
    onThread(t, [&] {
        EXPECT_EQ(t->bvhPipe(), first);
        EXPECT_EQ(first->tcpServer(), nullptr);
    });
    emit t->sigToPostBvhSettingsInfo(channel(true, 1));   // closed -> open, now text
    onThread(t, [&] {
        EXPECT_EQ(t->bvhPipe(), first);
        EXPECT_EQ(first->encoder(), t->textEncoder());
        EXPECT_NE(first->tcpServer(), nullptr);
        // The encoder is chosen per channel: calc stays binary while BVH has changed to text.
        EXPECT_EQ(t->calcPipe()->encoder(), t->binaryEncoder());
    });
    emit t->sigToPostBvhSettingsInfo(channel(true, 7));   // no encoder: frames go nowhere
    onThread(t, [&] { EXPECT_EQ(t->bvhPipe()->encoder(), nullptr); });
    emit t->sigToPostBvhSettingsInfo(channel(false));   // -> off
    onThread(t, [&] {
        EXPECT_EQ(t->bvhPipe(), nullptr);
        EXPECT_EQ(t->bvhReceiverCount(), 0);
    });
    // Frames for a channel that is off are dropped.
    const QByteArray f = testframes::frame(0x01000003u, 0, "Char00", {1.f});
    emit t->sigToPostBvhData(f, 5);
    emit t->sigToPostActionData("walk");
    // The empty call waits until the thread has handled both signals, so trouble with them shows
    // in this test.
    onThread(t, [] {});
}

TEST_F(ThreadTest, RestartAndQuitCloseEveryChannel)
{
    MotionSocketThread* t = thread.get();
    emit t->sigToPostBvhSettingsInfo(channel(true, 0));
    emit t->sigToPostCalcSettingsInfo(channel(true, 1));
    emit t->sigToPostActionSettingsInfo(channel(true));
    emit t->sigToPostAdvBvhSettingsInfo(channel(true));
    Client c;
    c.connectTo(advPort(t));
    ASSERT_TRUE(testwait::until([&] { return !c.messages.empty(); }));
    bool closed = false;
    QObject::connect(&c.socket, &QTcpSocket::disconnected, [&] { closed = true; });
    emit t->sigToPostBeginRestart();
    onThread(t, [&] {
        // The restart closes the sockets but leaves the four pipe objects in place. The casts give
        // the braced list a single element type.
        for (YTMotionSocketPipe* p : {static_cast<YTMotionSocketPipe*>(t->bvhPipe()), static_cast<YTMotionSocketPipe*>(t->calcPipe()),
                                      t->actionPipe(), static_cast<YTMotionSocketPipe*>(t->advBvhPipe())}) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->tcpServer(), nullptr);
            EXPECT_EQ(p->udpSocket(), nullptr);
        }
        EXPECT_TRUE(t->advBvhPipe()->isCompressed());
    });
    ASSERT_TRUE(testwait::until([&] { return closed; }));
    // Reopened under UDP, then the quit closes every socket.
    emit t->sigToPostBvhSettingsInfo(channel(true, 0, 1));
    // The protobuf channel is opened under TCP again, so that the second client has a connection
    // whose end it can see.
    emit t->sigToPostAdvBvhSettingsInfo(channel(true, 0, 0));
    Client d;
    d.connectTo(advPort(t));
    ASSERT_TRUE(testwait::until([&] { return !d.messages.empty(); }));
    bool dClosed = false;
    QObject::connect(&d.socket, &QTcpSocket::disconnected, [&] { dClosed = true; });
    // Quits by hand instead of leaving it to TearDown, so that the disconnect can be observed
    // within the test.
    thread->detachObservers();
    emit t->sigToQuitThread();
    ASSERT_TRUE(t->wait(60000));
    ASSERT_TRUE(testwait::until([&] { return dClosed; }));
    // TearDown's quit finds the thread ended.
    thread.reset(new MotionSocketThread(&actors));
}

TEST_F(ThreadTest, ActorListAndHeaderRequestsThroughTheGuiThread)
{
    MotionSocketThread* t = thread.get();
    emit t->sigToPostAdvBvhSettingsInfo(channel(true));
    Client c;
    c.connectTo(advPort(t));
    ASSERT_TRUE(testwait::until([&] { return !c.messages.empty(); }));
    EXPECT_EQ(c.messages[0].actors(), (std::map<uint32_t, QByteArray>{{5u, "Char00"}}));

    // Unknown tag, and no current actor: no answer. Then the known tag: the header.
    c.socket.write(framed("AAAA", command(6, true, 99)) + framed("CCCC", command(6)) +
                   framed("AAAA", command(6, true, 5)));
    // Two messages are the greeting and one header. Questions are sent in order on one connection,
    // so the single answer to three questions belongs to the last.
    ASSERT_TRUE(testwait::until([&] { return c.messages.size() == 2; }));
    EXPECT_EQ(c.messages[1].type(), 1);
    // Field 2 of the message holds the header as nested bytes; inside it, field 2 is the actor id
    // and field 3 the name.
    const auto header = fields(first(c.messages[1].top, 2)->bytes);
    EXPECT_EQ(first(header, 2)->varint, 5u);
    EXPECT_EQ(first(header, 3)->bytes, QByteArray("Char00"));

    // Zero-out from 127.0.0.1 reaches the actor side on the GUI thread.
    c.socket.write(framed("CCCC", command(8, true, 5)));
    ASSERT_TRUE(testwait::until([&] { return actors.zeroOuts.size() == 1; }));
    // The pair is whether a tag was given, and the tag.
    EXPECT_EQ(actors.zeroOuts[0], std::make_pair(true, 5u));

    // An actor cleared from the list's thread reaches every peer.
    t->actorsClearing(nullptr);
    ASSERT_TRUE(testwait::until([&] { return c.messages.size() == 3; }));
    EXPECT_TRUE(c.messages[2].actors().empty());
    // A greeting after that uses the thread's own list.
    Client d;
    d.connectTo(advPort(t));
    ASSERT_TRUE(testwait::until([&] { return !d.messages.empty(); }));
    // The fake still lists Char00, so an empty greeting can only come from the list the thread
    // keeps.
    EXPECT_TRUE(d.messages[0].actors().empty());
    QCoreApplication::processEvents();
    // The second client's arrival sent nothing more to the first.
    EXPECT_EQ(c.messages.size(), 3u);
}

TEST_F(ThreadTest, DimensionsChangedWithoutPipeIsFreed)
{
    // No protobuf pipe: the record is freed (LeakSanitizer sees to it) and nothing is sent.
    emit thread->sigToPostDimensionsChanged(testactors::skeleton(5, "Char00"));
    // Both signals carry raw pointers that the test does not delete; ownership passes to the
    // thread with the emit.
    emit thread->sigToPostActorListChanged(new ActorTagMap{{1u, "x"}});
}
