/*
 * Checks that the status indicator turns playback and solving notices into status bar text,
 * progress, warnings and the window title. Each test passes the same FakeSolver as both sources
 * and fires notices through it synchronously, so the outcome can be read right after the call. The
 * solver is a fixture member and outlives the indicators, which are locals and leave it when
 * destroyed.
 */
#include "fakesolver.h"
#include "feedback_fixture.h"

#include "app/shell/feedback/ytstatusindicator.h"
#include "tests/support/prompts/promptresponder.h"

#include <QProgressBar>
#include <QSignalSpy>

using feedbacktest::FakeSolver;
using feedbacktest::FeedbackFixture;

namespace {

class StatusIndicatorTest : public FeedbackFixture
{
protected:
    FakeSolver solver;
};

TEST_F(StatusIndicatorTest, RegistersAndLeaves)
{
    {
        // The block ends the indicator's life, so the counts after it show that its destructor
        // removed both registrations.
        YTStatusIndicator indicator(&solver, &solver);
        EXPECT_EQ(solver.delegateCount(), 1u);
        EXPECT_EQ(solver.listenerCount(), 1u);
    }
    EXPECT_EQ(solver.delegateCount(), 0u);
    EXPECT_EQ(solver.listenerCount(), 0u);
}

TEST_F(StatusIndicatorTest, LoadingShowsProgressInWholePercentSteps)
{
    YTStatusIndicator indicator(&solver, &solver);
    QList<int> values;
    QObject::connect(bar->progressBar(), &QProgressBar::valueChanged, [&](int v) { values << v; });
    solver.playback([](PlaybackDelegate* d) { d->preCalculationStarted(); });
    EXPECT_EQ(bar->currentText(), "Loading...");
    EXPECT_EQ(bar->countdown(), 0);
    EXPECT_FALSE(bar->isAutoResetPending());
    EXPECT_FALSE(bar->progressBar()->isHidden());
    values.clear();
    // In whole percent these are 0, 0 and 1, so the bar changes once, to 1.
    for (float f : {0.005f, 0.009f, 0.012f})
        solver.playback([f](PlaybackDelegate* d) { d->loadingProgress(f); });
    EXPECT_EQ(values, QList<int>{1});

    // A whole load updates the bar at most about a hundred times.
    values.clear();
    for (int i = 0; i <= 1000; ++i)
        solver.playback([i](PlaybackDelegate* d) { d->loadingProgress(i / 1000.0f); });
    EXPECT_LE(values.size(), 100);
    // The lower bound makes sure that the limit above is not met by dropping most of the steps.
    EXPECT_GE(values.size(), 90);

    solver.playback([](PlaybackDelegate* d) { d->preCalculationFinished(); });
    EXPECT_TRUE(bar->progressBar()->isHidden());
    EXPECT_EQ(bar->currentText(), "Done");
    EXPECT_TRUE(bar->isAutoResetPending());
}

TEST_F(StatusIndicatorTest, TitleFollowsOpenedAndClosedFiles)
{
    YTStatusIndicator indicator(&solver, &solver);
    solver.playback([](PlaybackDelegate* d) { d->fileOpened("/data/walk.raw"); });
    EXPECT_EQ(window->windowTitle(), "walk.raw - " + QCoreApplication::applicationName());
    solver.playback([](PlaybackDelegate* d) { d->fileClosed(); });
    EXPECT_EQ(window->windowTitle(), QCoreApplication::applicationName());
}

TEST_F(StatusIndicatorTest, OpenFailedWarnsAndCalculationIsReported)
{
    YTStatusIndicator indicator(&solver, &solver);
    {
        PromptResponder responder;
        // The box opens inside the notice, so its answer has to be prepared before openFailed is
        // sent.
        responder.expectMessage("Can not open this file.", QMessageBox::Ok);
        solver.playback([](PlaybackDelegate* d) { d->openFailed(); });
        EXPECT_EQ(responder.shown().first().icon, QMessageBox::Warning);
        EXPECT_EQ(responder.shown().first().title, "Warning");
    }
    solver.solving([](SolvingFactorsListener* l) { l->framesCalculationStarted(10, 20); });
    EXPECT_EQ(bar->currentText(), "Calculating from 10 to 20 ...");
    // The running message has no countdown, while the finished one is set to reset itself.
    EXPECT_EQ(bar->countdown(), 0);
    solver.solving([](SolvingFactorsListener* l) { l->framesCalculationFinished(10, 20); });
    EXPECT_EQ(bar->currentText(), "Calculation finished");
    EXPECT_TRUE(bar->isAutoResetPending());
}

} // namespace
