/*
 * Checks a serial port device against pseudo-terminals instead of hardware: the device opens the
 * slave path, and the test plays the far end of the line through the master descriptor. Bytes
 * written on one side are read on the other, and closing the master hangs up the line. The
 * idle-wait test adds threads that wake the device or send bytes during a wait. Log messages are
 * caught in a global list under a mutex, cleared before the capturing handler goes in.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QString>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/ptyclaim/ptyclaim.h"
#include "zucore/comm/serialportdevice.h"

using namespace zucore::comm::internal;

namespace {

// A raw pseudo-terminal pair owned by the test.
struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;
    Pty()
    {
        ptyclaim::open(&master, &slave, &path);
    }
    ~Pty()
    {
        closeMaster();
        if (slave >= 0)
            ::close(slave);
    }
    // Also called in mid-test to hang up the line. The -1 keeps the destructor from closing the
    // descriptor again, when its number may already belong to another file.
    void closeMaster()
    {
        if (master >= 0)
            ::close(master);
        master = -1;
    }
    // The timeout applies to each poll, not to the whole call. A timeout, hang-up or read error
    // ends the loop with what has come so far, and the result can exceed `want`, as whole chunks
    // are appended.
    std::vector<uint8_t> readMaster(size_t want, int timeoutMs = 5000)
    {
        std::vector<uint8_t> out;
        while (out.size() < want) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            uint8_t buf[4096];
            ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
};

std::mutex gMsgMutex;
QStringList gMessages;
void captureMessages(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    std::lock_guard<std::mutex> lock(gMsgMutex);
    gMessages << msg;
}

} // namespace

TEST(SerialPortDevice, MissingPathFailsAndHoldsNoPort)
{
    SerialPortDevice dev;
    EXPECT_FALSE(dev.open(QStringLiteral("/dev/vexo-no-such-port")));
    EXPECT_FALSE(dev.isOpen());
    EXPECT_EQ(dev.bytesAvailable(), 0);
    uint8_t b = 0;
    EXPECT_FALSE(dev.write(&b, 1));
    EXPECT_EQ(dev.linkType(), 2);
}

TEST(SerialPortDevice, PtyPassesFrameBytesBothWays)
{
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    SerialPortDevice dev;
    ASSERT_TRUE(dev.open(QString::fromStdString(pty.path)));
    EXPECT_FALSE(dev.name().empty());

    const std::vector<uint8_t> frame{0xFD, 0x00, 0xFE, 0x0D, 0x0A, 0x11, 0x13, 0x7F, 0x03, 0xFD, 0xFE, 0x00};
    ASSERT_TRUE(dev.write(frame.data(), int64_t(frame.size())));
    EXPECT_EQ(pty.readMaster(frame.size()), frame);

    ASSERT_EQ(::write(pty.master, frame.data(), frame.size()), ssize_t(frame.size()));
    std::vector<uint8_t> got;
    // The 12 bytes may come in pieces, so waits and reads repeat until all are in.
    while (got.size() < frame.size()) {
        ASSERT_TRUE(dev.waitForReadyRead(5000));
        uint8_t buf[64];
        int64_t n = dev.read(buf, sizeof buf);
        got.insert(got.end(), buf, buf + n);
    }
    EXPECT_EQ(got, frame);
    dev.close();
    EXPECT_FALSE(dev.isOpen());
}

TEST(SerialPortDevice, TimeoutIsNoErrorClosedMasterIs)
{
    Pty pty;
    SerialPortDevice dev;
    ASSERT_TRUE(dev.open(QString::fromStdString(pty.path)));
    // A quiet line and a lost one both make the wait return false; hasError() tells them apart.
    EXPECT_FALSE(dev.waitForReadyRead(20));
    EXPECT_FALSE(dev.hasError());

    pty.closeMaster();
    EXPECT_FALSE(dev.waitForReadyRead(200));
    EXPECT_TRUE(dev.hasError());
    dev.close();
}

// The IO thread's idle wait sleeps on the port: it ends when bytes come or on a wake-up
// (one given before the wait ends the next wait at once; exchange waits never see it), and
// otherwise sits out its time. A hung-up line ends it with the error noted.
TEST(SerialPortDevice, IdleWaitEndsOnBytesOrAWakeUp)
{
    using namespace std::chrono;
    Pty pty;
    SerialPortDevice dev;
    ASSERT_TRUE(dev.open(QString::fromStdString(pty.path)));
    auto t0 = steady_clock::now();
    EXPECT_FALSE(dev.waitForWork(20));
    EXPECT_GE(steady_clock::now() - t0, milliseconds(19));

    dev.wake();
    // This wait must not use up the wake-up given above: if it did, the 60 s wait below would run
    // its full time and break the 30 s limit.
    EXPECT_FALSE(dev.waitForReadyRead(5));
    t0 = steady_clock::now();
    EXPECT_FALSE(dev.waitForWork(60000));
    EXPECT_LT(steady_clock::now() - t0, seconds(30));

    // The delay makes it likely that the wait has begun; an earlier wake-up would be kept and end
    // it too.
    std::thread waker([&] {
        std::this_thread::sleep_for(milliseconds(20));
        dev.wake();
    });
    t0 = steady_clock::now();
    EXPECT_FALSE(dev.waitForWork(60000));
    EXPECT_LT(steady_clock::now() - t0, seconds(30));
    waker.join();

    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    std::thread writer([&] {
        std::this_thread::sleep_for(milliseconds(20));
        ASSERT_EQ(::write(pty.master, bytes, sizeof bytes), ssize_t(sizeof bytes));
    });
    std::vector<uint8_t> got;
    t0 = steady_clock::now();
    while (got.size() < sizeof bytes && steady_clock::now() - t0 < seconds(30)) {
        if (!dev.waitForWork(60000))
            continue;
        uint8_t buf[16];
        const int64_t n = dev.read(buf, sizeof buf);
        got.insert(got.end(), buf, buf + n);
    }
    writer.join();
    EXPECT_EQ(got, std::vector<uint8_t>(bytes, bytes + 5));

    pty.closeMaster();
    t0 = steady_clock::now();
    EXPECT_FALSE(dev.waitForWork(60000));
    EXPECT_LT(steady_clock::now() - t0, seconds(30));
    EXPECT_TRUE(dev.hasError());
    dev.close();
}

TEST(SerialPortDevice, ProbeWriteGivesUpAfterItsWait)
{
    Pty pty;
    YTIODevice_SerialPortWithTimeOut dev;
    ASSERT_TRUE(dev.open(QString::fromStdString(pty.path)));
    // 1 << 20 is 1,048,576 bytes, more than a pseudo-terminal buffers, and nothing reads the
    // master, so the write cannot finish.
    std::vector<uint8_t> big(1 << 20, 0x55);
    {
        std::lock_guard<std::mutex> lock(gMsgMutex);
        gMessages.clear();
    }
    auto previous = qInstallMessageHandler(captureMessages);
    const bool ok = dev.write(big.data(), int64_t(big.size()));
    qInstallMessageHandler(previous);
    EXPECT_FALSE(ok);
    // Taken only once the old handler is back: captureMessages locks the same non-recursive mutex,
    // so a message logged on this thread meanwhile would deadlock.
    std::lock_guard<std::mutex> lock(gMsgMutex);
    ASSERT_FALSE(gMessages.isEmpty());
    EXPECT_TRUE(gMessages.join('\n').contains("write failed")) << gMessages.join('\n').toStdString();
    dev.close();
}
