/*
 * Tests Globle, whose collector runs on a thread of its own while the test's thread feeds it and
 * pumps the event loop until the awaited signals arrive. restartCollection opens a collection and
 * shuts out samples of the one before; a collection ends by itself when full, or through
 * stopCollection. The last test restarts, stops and destroys hosts while a second thread keeps
 * queueing samples.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "app/tools/compass/compasstimings.h"
#include "app/tools/compass/globle.h"

namespace {

// What the collector's thread reports arrives through this thread's event loop, so sleeping alone
// would never see it. Gives false once more than ms has passed without cond holding.
bool waitFor(const std::function<bool()>& cond, int ms = 30000)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Distinct samples: a walk over a sphere of radius 600.
void sample(int i, qint16* x, qint16* y, qint16* z)
{
    const double a = i * 0.7;
    // The fractional part of i * 0.618034 spreads cos(b) between -1 and 1: i = 1 gives -0.236 and,
    // with the added 1, z = -141.
    const double b = std::acos(1.0 - 2.0 * ((i * 0.618034) - std::floor(i * 0.618034)));
    *x = qint16(std::lround(600 * std::sin(b) * std::cos(a)));
    *y = qint16(std::lround(600 * std::sin(b) * std::sin(a)));
    *z = qint16(std::lround(600 * std::cos(b) + (i % 7)));
}

void send(Globle& g, int from, int to)
{
    for (int i = from; i < to; ++i) {
        qint16 x, y, z;
        sample(i, &x, &y, &z);
        g.onReceiveData(x, y, z);
    }
}

TEST(Globle, ACollectionEndsOnceOnItsThreadAndTheThreadStops)
{
    Globle g;
    QSignalSpy progress(&g, &Globle::sig_progressValve);
    QSignalSpy ended(&g, &Globle::sig_endCollectPoint);
    g.restartCollection();
    send(g, 0, 2000);
    ASSERT_TRUE(waitFor([&] { return ended.count() == 1 && !g.collecting(); }));
    EXPECT_TRUE(g.sampleSeen());
    EXPECT_EQ(progress.last().at(0).toInt(), 100);
    EXPECT_EQ(ended.first().at(0).value<QVector<CalcWork::DataPoint>>().size(), CalcWork::kMaxPoints);
    EXPECT_TRUE(ended.first().at(1).value<compasstool::CompassFit>().ok);

    // A second collection runs after the first has ended.
    g.restartCollection();
    EXPECT_TRUE(g.collecting());
    send(g, 5000, 5010);
    // The spy was not cleared, so it holds 1500 signals of the first run plus ten of this one. Ten
    // points are 0.67 percent, truncated to 0.
    ASSERT_TRUE(waitFor([&] { return progress.count() >= CalcWork::kMaxPoints + 10; }));
    EXPECT_EQ(progress.last().at(0).toInt(), 0);
    EXPECT_EQ(ended.count(), 1);
}

TEST(Globle, SamplesSentBeforeARestartAreNotCountedAfterIt)
{
    Globle g;
    g.restartCollection();
    // If these 300 leaked into the next run, progress would climb to 20 instead of staying at 0.
    send(g, 0, 300);
    g.restartCollection();
    send(g, 1000, 1005);
    QSignalSpy progress(&g, &Globle::sig_progressValve);
    ASSERT_TRUE(waitFor([&] { return progress.count() > 0 && g.sampleSeen(); }));
    g.stopCollection();
    EXPECT_FALSE(g.collecting());
    EXPECT_TRUE(g.collector()->points().isEmpty());
    // Every progress the spy saw belongs to the new collection: at most five points of 1500.
    for (const auto& args : progress)
        EXPECT_EQ(args.at(0).toInt(), 0);
}

TEST(Globle, RestartsAndTearDownWhileSamplesPourInFromADeviceThread)
{
    // The timings are shared by the process, so the defaults are put back at the end of the test.
    compasstool::timings().threadStopCheckMs = 1;
    for (int round = 0; round < 5; ++round) {
        auto g = std::make_unique<Globle>();
        std::atomic<bool> stop{false};
        Globle* target = g.get();
        // Samples come from another thread, queued to the GUI thread as the device's do.
        std::thread device([&] {
            for (int i = 0; !stop.load(); ++i) {
                qint16 x, y, z;
                sample(i % 4000, &x, &y, &z);
                QMetaObject::invokeMethod(
                    target, [target, x, y, z] { target->onReceiveData(x, y, z); }, Qt::QueuedConnection);
                if (i % 64 == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        for (int i = 0; i < 20; ++i) {
            g->restartCollection();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (i % 5 == 4)
                g->stopCollection();
        }
        stop = true;
        // The thread holds a plain pointer to the host, so it must have finished before the reset.
        // Calls still queued to the host by then are discarded by Qt along with the object.
        device.join();
        QCoreApplication::processEvents();
        g.reset();
        QCoreApplication::processEvents();
    }
    compasstool::timings() = compasstool::Timings{};
}

}  // namespace
