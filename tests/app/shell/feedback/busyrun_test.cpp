// Long work on its own thread: the window keeps painting, the loading indicator turns, the
// window holds its close and its input until the work has ended.
#include "app/shell/feedback/busyrun.h"
#include "app/shell/feedback/hintsearchingsensors.h"
#include "app/shell/feedback/ytguimanager.h"
#include "tests/app/shell/feedback/feedback_fixture.h"
#include "tests/support/wait/waitfor.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace feedbacktest {
namespace {

// Answers frame requests: each paint notes the last request it has seen.
class Canvas : public QWidget
{
public:
    std::atomic<int> requested{0};
    std::atomic<int> answered{0};

protected:
    void paintEvent(QPaintEvent*) override
    {
        answered = requested.load();
        QPainter(this).fillRect(rect(), Qt::darkGray);
    }
};

// Waits on a worker thread until `done` holds; false after the bound, which only ends a hung
// test.
bool waitOnWorker(const std::function<bool()>& done)
{
    for (int i = 0; i < 60000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

class BusyRunTest : public FeedbackFixture
{
};

// The work asks the window for frames and waits for each to be painted before it asks for
// the next: every request made while it runs is answered while it runs, and the window's
// state is looked at from the GUI thread while the work is known to be under way.
TEST_F(BusyRunTest, TheWindowPaintsWhileTheWorkRunsAndHoldsItsClose)
{
    window->show();
    Canvas* canvas = new Canvas;
    canvas->setParent(window.get());
    canvas->resize(200, 200);
    canvas->show();
    vstest::drain();

    const int frames = 12;
    std::atomic<bool> onWorker{false};
    std::atomic<bool> looked{false};
    std::atomic<bool> workEnded{false};
    std::vector<int> unanswered;  // requests not painted before the next one was made
    bool indicator = false;
    bool closedMeanwhile = true;
    bool disabledMeanwhile = false;
    bool runningMeanwhile = false;
    busyrun::run(window.get(), [&] {
        onWorker = QThread::currentThread() != qApp->thread();
        for (int k = 1; k <= frames; ++k) {
            canvas->requested = k;
            QMetaObject::invokeMethod(
                canvas, [canvas] { canvas->update(); }, Qt::QueuedConnection);
            if (!waitOnWorker([&] { return canvas->answered.load() >= k; })) {
                unanswered.push_back(k);
                break;
            }
        }
        QMetaObject::invokeMethod(
            window.get(),
            [&] {
                indicator = shellContext().guiManager->loadingLabel() != nullptr;
                disabledMeanwhile = !window->isEnabled();
                runningMeanwhile = busyrun::running();
                closedMeanwhile = !window->close();  // held: close() answers false
                closedMeanwhile = !window->isVisible();
                looked = true;
            },
            Qt::QueuedConnection);
        waitOnWorker([&] { return looked.load(); });
        workEnded = true;
    });
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(workEnded) << "the call returns once the work has ended";
    EXPECT_TRUE(unanswered.empty()) << "frame requests left unpainted while the work ran: "
                                    << ::testing::PrintToString(unanswered);
    EXPECT_EQ(canvas->answered.load(), frames);
    ASSERT_TRUE(looked);
    EXPECT_TRUE(indicator);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(runningMeanwhile);
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(shellContext().guiManager->loadingLabel(), nullptr);
    EXPECT_FALSE(busyrun::running());
}

// Work that can be given up: the busy overlay offers Cancel, and a close of the window gives
// the work up too. Either way the work is told once and ends; a close asked meanwhile closes
// the window after the work has ended, a Cancel leaves it open.
TEST_F(BusyRunTest, WorkThatCanBeGivenUpEndsOnCancelOrOnAClose)
{
    struct Case {
        const char* name;
        bool byClose;
    };
    for (const Case& c : {Case{"Cancel", false}, Case{"close", true}}) {
        SCOPED_TRACE(c.name);
        window->show();
        vstest::drain();
        YTGuiManager* gui = shellContext().guiManager;
        std::atomic<bool> givenUp{false};
        int told = 0;
        bool offered = false;
        busyrun::run(
            window.get(),
            [&] {
                QMetaObject::invokeMethod(
                    window.get(),
                    [&] {
                        HintSearchingSensors* hint = gui->searchingHint();
                        offered = hint && hint->isCancelOffered() && hint->text() == QLatin1String("Busy");
                        if (c.byClose)
                            window->close();
                        else if (hint)
                            hint->cancelButton()->click();
                    },
                    Qt::QueuedConnection);
                waitOnWorker([&] { return givenUp.load(); });
            },
            [&] {
                ++told;
                givenUp = true;
            },
            QStringLiteral("Busy"));
        EXPECT_TRUE(offered);
        EXPECT_TRUE(givenUp);
        EXPECT_EQ(told, 1);
        EXPECT_FALSE(gui->isSearchingHintShown());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_TRUE(window->isVisible()) << "the window closes only after the work";
        vstest::drain();
        EXPECT_EQ(window->isVisible(), !c.byClose);
    }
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
