// In-process hub links: datagram queues, splitting reads, waits, closing, and three
// threads at once.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "zucore/comm/localsocket.h"

using namespace zucore::comm::internal;

namespace {

// A linked pair: the device side and the server side the server handed out.
struct Pair {
    // A default device is closed and has no socket; the constructor body opens it once the server
    // exists.
    LocalSocketDevice device;
    // Owned by the pair and deleted in the destructor. A test that deletes it early must set it to
    // null.
    LLocalSocket* server = nullptr;
    LLocalServer* owner = nullptr;

    explicit Pair(const char* name = "10.0.0.2:7009")
    {
        owner = LLocalServer::instance();
        // Opening looks for a running server, so instance() has to come first. A successful open
        // leaves one pending connection, whose other end is picked up next.
        EXPECT_TRUE(device.open(name));
        server = owner->nextPendingConnection();
        EXPECT_NE(server, nullptr);
    }
    ~Pair()
    {
        // The device end closes first, then its peer goes, then the server. The instance is
        // cleared as well as deleted, so that a later test again finds current() null.
        device.close();
        delete server;
        LLocalServer::clearInstance();
        delete owner;
    }
    // The ASSERT returns from this helper only. After a short write the calling test still runs
    // on, already marked as failed.
    void toDevice(int size, char fill)
    {
        std::vector<char> d(size_t(size), fill);
        ASSERT_EQ(server->writeDatagram(d.data(), size), size);
    }
};

TEST(LocalSocket, OpeningBeforeTheServerExistsFails)
{
    // Holds only if earlier tests cleared their server; a leftover instance would let the open
    // below succeed.
    ASSERT_EQ(LLocalServer::current(), nullptr);
    LocalSocketDevice device;
    EXPECT_FALSE(device.open("10.0.0.2:7009"));
    EXPECT_EQ(device.socket(), nullptr);
    EXPECT_EQ(device.bytesAvailable(), 0);
}

TEST(LocalSocket, TheFirstDatagramIsTheSelfIntroduction)
{
    Pair p("10.213.0.7:7009");
    EXPECT_EQ(p.server->takeDatagram(), QByteArray("10.213.0.7:7009"));
    EXPECT_EQ(p.device.name(), "10.213.0.7:7009");
    EXPECT_EQ(p.device.linkType(), 1);
    EXPECT_FALSE(p.device.hasError());
}

// sizes are the datagrams written, in order; reads are the byte counts that successive reads into
// a 64-byte buffer must return.
struct ReadCase {
    std::vector<int> sizes;
    std::vector<int64_t> reads;
};

class LocalSocketReads : public ::testing::TestWithParam<ReadCase> {};

// Whole datagrams stay apart: 10 and 20 come back as 10 and 20. The rest of a split one is joined
// by what follows: for 100 and 20 the first read returns 64, the second the remaining 36 plus 20,
// so 56. A single 200 gives 64, 64, 64 and 8.
TEST_P(LocalSocketReads, AReadReturnsAtMostOneDatagramAndSplitsInOrder)
{
    Pair p;
    std::vector<char> expected;
    char fill = 'a';
    for (int size : GetParam().sizes) {
        p.toDevice(size, fill);
        expected.insert(expected.end(), size_t(size), fill);
        // Each datagram has its own letter, so the comparison at the end catches swapped or
        // repeated bytes and not just a wrong total.
        ++fill;
    }
    std::vector<char> got;
    uint8_t buf[64];
    for (int64_t want : GetParam().reads) {
        const int64_t n = p.device.read(buf, sizeof buf);
        EXPECT_EQ(n, want);
        got.insert(got.end(), buf, buf + n);
    }
    // An empty queue reads as 0, not as an error and without blocking.
    EXPECT_EQ(p.device.read(buf, sizeof buf), 0);
    EXPECT_EQ(got, expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LocalSocketReads,
                         ::testing::Values(ReadCase{{10, 20}, {10, 20}}, ReadCase{{100, 20}, {64, 56}},
                                           ReadCase{{64}, {64}}, ReadCase{{200}, {64, 64, 64, 8}}));

TEST(LocalSocket, BytesAvailableIsTheFirstDatagramsSize)
{
    Pair p;
    p.toDevice(7, 'x');
    p.toDevice(30, 'y');
    p.toDevice(2, 'z');
    // The answer is 7 and not the queued total of 39, so it can't be used to size a buffer for
    // everything that waits.
    EXPECT_EQ(p.device.bytesAvailable(), 7);
}

TEST(LocalSocket, WaitTimesOutOnAnEmptyQueueAndReturnsAtOnceWithData)
{
    Pair p;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(p.device.waitForReadyRead(5));
    // Checks for 4 ms against a wait of 5, which leaves room for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(4));
    p.toDevice(3, 'q');
    EXPECT_TRUE(p.device.waitForReadyRead(0));
    // A negative timeout means no limit. With data queued it must return before it sleeps, or the
    // test would hang here.
    EXPECT_TRUE(p.device.waitForReadyRead(-1));
}

TEST(LocalSocket, AWaitWakesWhenADatagramArrives)
{
    Pair p;
    // The delay makes it likely that the main thread is already waiting when the datagram is
    // written. The test also passes if it is not, since queued data ends a wait at once.
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        p.server->writeDatagram("abc", 3);
    });
    EXPECT_TRUE(p.device.waitForReadyRead(60000));
    writer.join();
}

TEST(LocalSocket, AWakeUpEndsOneIdleWaitAndNoOtherWait)
{
    using namespace std::chrono;
    Pair p;
    // Nobody waits yet, so the wake-up has to be remembered until the next waitForWork.
    p.device.wake();
    // The waits of an exchange never see it...
    auto t0 = steady_clock::now();
    EXPECT_FALSE(p.device.waitForReadyRead(5));
    EXPECT_GE(steady_clock::now() - t0, milliseconds(4));
    // ...the next idle wait ends at once, the one after sits out its time.
    t0 = steady_clock::now();
    // The result tells whether data is there, not why the wait ended, so a wake-up gives false.
    // The elapsed time sets it apart from a timeout: well under 30 seconds against a limit of 60.
    EXPECT_FALSE(p.device.waitForWork(60000));
    EXPECT_LT(steady_clock::now() - t0, seconds(30));
    t0 = steady_clock::now();
    // The first idle wait used the wake-up up, so this one runs to its timeout.
    EXPECT_FALSE(p.device.waitForWork(5));
    EXPECT_GE(steady_clock::now() - t0, milliseconds(4));
    // A wake-up from another thread during the wait.
    std::thread waker([&] {
        std::this_thread::sleep_for(milliseconds(20));
        p.device.wake();
    });
    t0 = steady_clock::now();
    EXPECT_FALSE(p.device.waitForWork(60000));
    EXPECT_LT(steady_clock::now() - t0, seconds(30));
    waker.join();
    p.toDevice(3, 'q');
    EXPECT_TRUE(p.device.waitForWork(60000));
}

// The dispatcher hands a burst over and wakes the reader once: datagrams written without
// notice are queued in order, and the notice ends a reader's wait.
TEST(LocalSocket, ABurstWrittenWithoutNoticeWakesTheReaderOnceNotified)
{
    using namespace std::chrono;
    Pair p;
    std::atomic<bool> woke{false};
    std::thread reader([&] { woke = p.device.waitForWork(60000); });
    std::this_thread::sleep_for(milliseconds(20));
    // The third argument false queues the byte without waking the reader, which goes on waiting
    // until notifyPeer.
    for (char c : {'a', 'b', 'c'})
        EXPECT_EQ(p.server->writeDatagram(&c, 1, false), 1);
    const auto t0 = steady_clock::now();
    p.server->notifyPeer();
    reader.join();
    EXPECT_LT(steady_clock::now() - t0, seconds(30));
    // True because data is queued when the wait ends, unlike a bare wake(), which ends it with
    // false.
    EXPECT_TRUE(woke);
    std::string got;
    char b = 0;
    // Reading one byte at a time ends on the first read that returns 0, when the queue is empty.
    while (p.device.read(reinterpret_cast<uint8_t*>(&b), 1) == 1)
        got += b;
    EXPECT_EQ(got, "abc");
}

TEST(LocalSocket, WritesAfterEitherEndClosedAreDroppedAndQueuedDataStays)
{
    // Round 0 closes the device end, round 1 the server end; the expectations are the same for
    // both.
    for (int closer = 0; closer < 2; ++closer) {
        Pair p;
        // With the introduction taken out, the count of 1 further down stands for the four bytes
        // from the device alone.
        p.server->takeDatagram(); // the introduction
        p.toDevice(5, 'a');
        const uint8_t up[4] = {1, 2, 3, 4};
        ASSERT_TRUE(p.device.write(up, 4));
        if (closer == 0)
            p.device.close();
        else
            p.server->close();
        // A dropped write reports 0 here and false on the device side. What was queued before the
        // close can still be read from both ends.
        EXPECT_EQ(p.server->writeDatagram("zz", 2), 0);
        EXPECT_FALSE(p.device.write(up, 4));
        EXPECT_EQ(p.server->queuedCount(), 1);
        uint8_t buf[16];
        EXPECT_EQ(p.device.read(buf, sizeof buf), 5);
        EXPECT_EQ(p.server->takeDatagram().size(), 4);
        // Nothing can come any more: a wait does not sit out its time.
        EXPECT_FALSE(p.device.waitForReadyRead(-1));
    }
}

TEST(LocalSocket, DeletingOneEndUnlinksTheOther)
{
    Pair p;
    delete p.server;
    // The pair's destructor deletes this pointer too, and deleting null does nothing.
    p.server = nullptr;
    const uint8_t up[2] = {9, 9};
    EXPECT_FALSE(p.device.write(up, 2));
}

TEST(LocalSocket, AQueueKeepsWithinItsCapDroppingTheOldest)
{
    Pair p;
    const int size = 1024 * 1024;
    std::vector<char> d(size_t(size), 'm');
    for (int i = 0; i < 10; ++i) {
        // The first byte numbers the datagram, which shows later which ones were dropped.
        d[0] = char(i);
        ASSERT_EQ(p.server->writeDatagram(d.data(), size), size);
    }
    LLocalSocket* device = p.device.socket();
    // Ten datagrams of 1 MiB went in and eight are left, so numbers 0 and 1 were dropped and
    // number 2 is now first. Each write still reported its full size: success means queued, not
    // that the datagram will be read. The introduction doesn't count, as it sits in the server's
    // queue.
    EXPECT_EQ(device->queuedCount(), 8);
    EXPECT_EQ(device->droppedDatagrams(), 2u);
    EXPECT_EQ(device->droppedBytes(), uint64_t(2 * size));
    EXPECT_EQ(device->takeDatagram()[0], char(2));
}

TEST(LocalSocket, WritersAReaderAndACloseOnThreeThreads)
{
    for (int round = 0; round < 20; ++round) {
        Pair p;
        std::atomic<bool> go{false};
        std::atomic<int> accepted{0};
        std::thread writer([&] {
            while (!go) {
            }
            for (int i = 0; i < 500; ++i)
                if (p.server->writeDatagram("0123456789", 10) == 10)
                    ++accepted;
        });
        std::thread upWriter([&] {
            const uint8_t b[8] = {};
            while (!go) {
            }
            for (int i = 0; i < 500; ++i)
                p.device.write(b, 8);
        });
        std::thread closer([&] {
            while (!go) {
            }
            // The close comes 0, 200, 400, 600 or 800 microseconds after the start, so that over
            // the rounds it meets the writers at different points.
            std::this_thread::sleep_for(std::chrono::microseconds(200 * (round % 5)));
            p.device.close();
        });
        // Releases the three spinning threads together, which makes them overlap more than thread
        // start-up would.
        go = true;
        int64_t read = 0;
        uint8_t buf[64];
        // Once the link is closed and the queue empty, a wait returns at once, so the remaining
        // passes cost little.
        for (int i = 0; i < 2000; ++i) {
            if (p.device.waitForReadyRead(1))
                read += p.device.read(buf, sizeof buf);
        }
        writer.join();
        upWriter.join();
        closer.join();
        // The loop above may end while datagrams are still queued. With the threads joined nothing
        // more can arrive, so this drain is complete.
        while (p.device.bytesAvailable() > 0)
            read += p.device.read(buf, sizeof buf);
        // Each write that reported 10 must have been read, and no refused one may show up. The
        // close may cut the writer off at any point without breaking this sum.
        EXPECT_EQ(read, int64_t(accepted.load()) * 10);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The application object exists before the first test runs and lives until the last one is
    // done.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
