// Solver notices arrive on the solver's own threads: they reach the widgets on the GUI
// thread only.

#include "app/shell/feedback/solvernotices.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/feedback/ytstatusindicator.h"
#include "app/shell/shellcontext.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QProgressBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Builds the one QApplication on the first call and returns the same one afterwards. The arguments
// are static because QApplication keeps references to them for its whole life. The platform is
// chosen in its constructor, so the variable is set before that, and a value already set is kept.
QApplication* application()
{
    static int argc = 1;
    static char name[] = "app_feedback_threads_test";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// Stands in for the solver by keeping the registered delegates and listeners, which the test then
// calls from threads of its own. One mutex guards both lists.
class SolverThreads : public PlaybackSource, public SolvingSource
{
public:
    void addDelegate(PlaybackDelegate* d) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        delegates.push_back(d);
    }
    void removeDelegate(PlaybackDelegate* d) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        delegates.erase(std::remove(delegates.begin(), delegates.end(), d), delegates.end());
    }
    void addSolvingFactorsListener(SolvingFactorsListener* l) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        listeners.push_back(l);
    }
    void removeSolvingFactorsListener(SolvingFactorsListener* l) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
    }
    std::mutex mutex;
    std::vector<PlaybackDelegate*> delegates;
    std::vector<SolvingFactorsListener*> listeners;
};

// Records the thread of every paint, title change and progress change.
class WatchedBar : public YTStatusBar
{
public:
    using YTStatusBar::YTStatusBar;
    // Atomic, since a paint on a wrong thread would count from there. Only paints are counted
    // here; the test counts progress and title changes itself.
    std::atomic<int> offThread{0};

protected:
    void paintEvent(QPaintEvent* e) override
    {
        if (QThread::currentThread() != qApp->thread())
            ++offThread;
        YTStatusBar::paintEvent(e);
    }
};

// Runs the event loop on the calling thread until the condition holds, which is when calls queued
// for the GUI thread are carried out. Gives up after 60 seconds.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(FeedbackThreads, NoticesFromSolverThreadsReachWidgetsOnGuiThread)
{
    application();
    QTemporaryDir dir;
    QSettings settings(dir.filePath("settings.ini"), QSettings::IniFormat);
    QMainWindow window;
    auto* bar = new WatchedBar(&window);
    // The window takes ownership of the bar and deletes it.
    window.setStatusBar(bar);
    YTGuiManager gui;
    ShellContext context;
    context.settings = &settings;
    context.mainWindow = &window;
    context.statusBar = bar;
    context.guiManager = &gui;
    ShellContextScope scope(context);

    const QString walk = dir.filePath("walk.raw");
    QFile(walk).open(QIODevice::WriteOnly);

    std::atomic<int> offThreadChanges{0};
    // Connected without a receiver object, so the lambda runs directly on the thread that emits.
    // With a receiver the call could be queued to the GUI thread, and a change made elsewhere
    // would go unnoticed.
    QObject::connect(bar->progressBar(), &QProgressBar::valueChanged, [&] {
        if (QThread::currentThread() != qApp->thread())
            ++offThreadChanges;
    });
    QObject::connect(&window, &QWidget::windowTitleChanged, [&] {
        if (QThread::currentThread() != qApp->thread())
            ++offThreadChanges;
    });

    // Declared before the indicator and the recorder, so it is destroyed after them and they can
    // still unregister.
    SolverThreads solver;
    YTStatusIndicator indicator(&solver, &solver);
    YTRecentRecorder recorder(nullptr, &solver);
    const std::string path = walk.toLocal8Bit().toStdString();

    // Each thread holds the mutex for its whole run, so the two blocks of notices come one after
    // the other, in either order. A delegate must not register or unregister from within a notice,
    // as the mutex is not recursive and would deadlock.
    std::thread loader([&] {
        std::lock_guard<std::mutex> lock(solver.mutex);
        for (PlaybackDelegate* d : solver.delegates) {
            d->preCalculationStarted();
            // 101 steps from 0 to 1, both ends included.
            for (int i = 0; i <= 100; ++i)
                d->loadingProgress(i / 100.0f);
            d->preCalculationFinished();
            d->fileOpened(path);
        }
    });
    std::thread calculator([&] {
        std::lock_guard<std::mutex> lock(solver.mutex);
        for (SolvingFactorsListener* l : solver.listeners) {
            l->framesCalculationStarted(10, 20);
            l->framesCalculationFinished(10, 20);
        }
    });
    // No events run on the GUI thread while it joins, so a notice that waited for that thread
    // would hang here.
    loader.join();
    calculator.join();

    // The joins only show that the notices were sent. Their effects appear as events run, so the
    // title, recent list, hidden progress bar and log are awaited together before the counters are
    // read.
    EXPECT_TRUE(waitFor([&] {
        return window.windowTitle().startsWith("walk.raw - ") && !recorder.recentFiles().isEmpty()
               && bar->progressBar()->isHidden() && bar->htmlLog().contains("Calculation finished");
    }));
    EXPECT_EQ(recorder.recentFiles().first(), walk);
    EXPECT_EQ(offThreadChanges.load(), 0);
    EXPECT_EQ(bar->offThread.load(), 0);
}

} // namespace
