// Long work on its own thread: the window keeps painting, the loading indicator turns, the
// window holds its close and its input until the work has ended.
#include "app/shell/feedback/busyrun.h"
#include "app/shell/feedback/ytguimanager.h"
#include "tests/app/shell/feedback/feedback_fixture.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace feedbacktest {
namespace {

// Notes the time of every paint.
class Canvas : public QWidget
{
public:
    std::vector<qint64> paints;
    QElapsedTimer clock;
    Canvas() { clock.start(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        paints.push_back(clock.elapsed());
        QPainter(this).fillRect(rect(), Qt::darkGray);
    }
};

class BusyRunTest : public FeedbackFixture
{
};

TEST_F(BusyRunTest, TheWindowPaintsWhileTheWorkRunsAndHoldsItsClose)
{
    window->show();
    Canvas* canvas = new Canvas;
    canvas->setParent(window.get());
    canvas->resize(200, 200);
    canvas->show();
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, canvas, [canvas] { canvas->repaint(); });
    repaint.start(20);

    std::atomic<bool> onWorker{false};
    bool indicator = false;
    bool closedMeanwhile = true;
    bool disabledMeanwhile = false;
    QTimer::singleShot(100, [&] {
        indicator = shellContext().guiManager->loadingLabel() != nullptr;
        disabledMeanwhile = !window->isEnabled();
        closedMeanwhile = !window->close();  // held: close() answers false
        closedMeanwhile = !window->isVisible();
    });
    canvas->paints.clear();
    const qint64 start = canvas->clock.elapsed();
    busyrun::run(window.get(), [&] {
        onWorker = QThread::currentThread() != qApp->thread();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
    });
    const qint64 end = canvas->clock.elapsed();
    EXPECT_TRUE(onWorker);
    EXPECT_GE(end - start, 550);
    EXPECT_TRUE(indicator);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shellContext().guiManager->loadingLabel(), nullptr);
    EXPECT_FALSE(busyrun::running());
    // Painted all along: no gap of 100 ms or more between paints.
    std::vector<qint64> times = {start};
    for (qint64 t : canvas->paints)
        if (t >= start && t <= end)
            times.push_back(t);
    times.push_back(end);
    qint64 gap = 0;
    for (size_t i = 1; i < times.size(); ++i)
        gap = std::max(gap, times[i] - times[i - 1]);
    EXPECT_GE(times.size(), 12u);
    EXPECT_LT(gap, 100) << times.size() << " paints";
}

TEST_F(BusyRunTest, ARunInsideARunWorksAtOnceOnItsThread)
{
    bool innerOnSameThread = false;
    busyrun::run(window.get(), [&] {
        const QThread* outer = QThread::currentThread();
        busyrun::run(nullptr, [&] { innerOnSameThread = QThread::currentThread() == outer; });
    });
    EXPECT_TRUE(innerOnSameThread);
    busyrun::run(nullptr, {});
    EXPECT_FALSE(busyrun::running());
}

}  // namespace
}  // namespace feedbacktest
