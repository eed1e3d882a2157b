// The feedback services wired as in the program, seen from the user's side.

#include "fakesolver.h"
#include "feedback_fixture.h"

#include "app/shell/feedback/logdlg.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/shell/feedback/ytstatusindicator.h"
#include "app/shell/widgets/pixelruler.h"
#include "app/shell/widgets/qwtrangeslider.h"
#include "app/shell/widgets/ytdockwidget.h"
#include "tests/support/prompts/promptresponder.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QVBoxLayout>

using feedbacktest::FakeSolver;
using feedbacktest::FeedbackFixture;

namespace {

// Runs one long user story over the real feedback widgets, with a fake solver supplying the
// events: a remembered question, a logged warning, then a recording being loaded. The parts share
// the window, the status bar and the settings, and each stage continues from the state the last
// one left, so the order of the steps matters. Solver events enter through playback(), and their
// effects are read from the status bar, the window title and the recent lists.
class EndToEndTest : public FeedbackFixture
{
protected:
    void SetUp() override
    {
        FeedbackFixture::SetUp();
        // The window owns the dock, and the dock owns the panel with its ruler and slider, so
        // these plain pointers are never deleted here.
        dock = new YTDockWidget("Play", window.get());
        auto* panel = new QWidget;
        auto* column = new QVBoxLayout(panel);
        ruler = new PixelRuler(panel);
        slider = new QwtRangeSlider(panel);
        slider->setOrientation(Qt::Horizontal);
        slider->setScalePosition(QwtRangeSlider::NoScale);
        column->addWidget(ruler);
        column->addWidget(slider);
        dock->setWidget(panel);
        window->addDockWidget(Qt::BottomDockWidgetArea, dock);
        // One fake fills both solver arguments, so the indicator and the recorder below follow the
        // same events.
        indicator = std::make_unique<YTStatusIndicator>(&solver, &solver);
        recorder = std::make_unique<YTRecentRecorder>(nullptr, &solver);
        window->show();
    }
    void TearDown() override
    {
        // Both hold a pointer to the solver and go before the base fixture takes down the window
        // and services they work with.
        recorder.reset();
        indicator.reset();
        FeedbackFixture::TearDown();
    }

    // Scans row by row and stops at the first matching pixel, so a single one is enough.
    static bool hasColour(const QImage& img, const std::function<bool(QColor)>& match)
    {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (match(img.pixelColor(x, y)))
                    return true;
        return false;
    }

    // Declared before the indicator and the recorder so that it is destroyed after them.
    FakeSolver solver;
    YTDockWidget* dock = nullptr;
    PixelRuler* ruler = nullptr;
    QwtRangeSlider* slider = nullptr;
    std::unique_ptr<YTStatusIndicator> indicator;
    std::unique_ptr<YTRecentRecorder> recorder;
};

TEST_F(EndToEndTest, UserFeedbackFromQuestionToOpenedRecording)
{
    EXPECT_EQ(ruler->lowerBound(), 0);
    EXPECT_EQ(slider->highValue(), 100);

    // A remembered question answered Yes with the box ticked.
    {
        PromptResponder responder;
        // The expectation comes first because the message box blocks until it is answered. The
        // last argument ticks the box.
        responder.expectMessage("Start recording?", QMessageBox::Yes, true);
        EXPECT_EQ(gui->rememberedMessageBox("Test::ask", "Start recording?", 1), QMessageBox::Yes);
        EXPECT_TRUE(settings->value("UILayout3/GuiManager/messageBox/Test::ask").toBool());
        // The second call answers from the stored choice, 0x4000 being the value of
        // QMessageBox::Yes. The count of one shown box proves that nothing popped up again.
        EXPECT_EQ(gui->rememberedMessageBox("Test::ask", "Start recording?", 1), 0x4000);
        EXPECT_EQ(responder.shown().size(), 1);
    }

    // A warning with markup in a device name is shown and logged literally.
    gui->showStatusMessage("hub <b>1</b>", 1, true, true);
    EXPECT_EQ(bar->currentText(), "Warning: hub <b>1</b>");
    EXPECT_EQ(bar->currentType(), 1);
    // The picture is taken only once the countdown has reached 0.
    ASSERT_TRUE(waitFor([&] { return bar->countdown() == 0; }));
    const QImage shot = bar->grab().toImage();
    // The text in the bar's readable warning amber.
    const QColor warning = bar->typeColour(1);
    // All three channels of one pixel must lie within 11 of the colour, which leaves room for
    // small rendering differences.
    EXPECT_TRUE(hasColour(shot, [&](QColor c) {
        return qAbs(c.red() - warning.red()) < 12 && qAbs(c.green() - warning.green()) < 12 &&
            qAbs(c.blue() - warning.blue()) < 12;
    }));
    // The warning icon's yellow body sits at the left end.
    const QImage icon = shot.copy(4, 0, 16, 16);
    // Accepts red from 223, green 175 to 213 and blue 29 to 67, so a slightly blended pixel of the
    // icon still counts.
    EXPECT_TRUE(hasColour(icon, [](QColor c) {
        return qAbs(c.red() - 242) < 20 && qAbs(c.green() - 194) < 20 && qAbs(c.blue() - 48) < 20;
    }));
    // The HTML log must hold the markup escaped, or the device name would turn bold there instead
    // of appearing as typed.
    EXPECT_TRUE(bar->htmlLog().contains("Warning: hub &lt;b&gt;1&lt;/b&gt;"));
    EXPECT_TRUE(bar->htmlLog().contains(QStringLiteral("<div style=\"color:rgb(%1,%2,%3)\">")
                                            .arg(warning.red())
                                            .arg(warning.green())
                                            .arg(warning.blue())));

    // About 5 s later it falls back to "Ready".
    EXPECT_TRUE(waitFor([&] { return bar->currentText() == "Ready"; }, 30000));

    doubleClick(bar);
    // The second double click must reuse the open log window, so exactly one is found below.
    doubleClick(bar);
    const QList<LogDlg*> dialogs = bar->findChildren<LogDlg*>();
    ASSERT_EQ(dialogs.size(), 1);
    const QString log = dialogs.first()->logView()->toPlainText();
    EXPECT_TRUE(log.contains("Warning: hub <b>1</b>"));
    EXPECT_TRUE(log.contains("Ready"));

    // Loading a recording.
    QTemporaryDir dir;
    const QString walk = dir.filePath("walk.raw");
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(walk).open(QIODevice::WriteOnly);
    QList<int> progress;
    QObject::connect(bar->progressBar(), &QProgressBar::valueChanged, [&](int v) { progress << v; });
    solver.playback([](PlaybackDelegate* d) { d->preCalculationStarted(); });
    // Drops any value change caused by the start of loading, so the list holds only what follows.
    progress.clear();
    // The bar works in whole percent and signals only real changes. These reports reach 1.2
    // percent at most, so the three of them leave a single entry, 1.
    for (float f : {0.005f, 0.009f, 0.012f})
        solver.playback([f](PlaybackDelegate* d) { d->loadingProgress(f); });
    solver.playback([](PlaybackDelegate* d) { d->preCalculationFinished(); });
    solver.playback([&](PlaybackDelegate* d) { d->fileOpened(walk.toLocal8Bit().toStdString()); });
    EXPECT_EQ(progress, QList<int>{1});
    EXPECT_EQ(bar->currentText(), "Done");
    // The title shows the bare file name, while the recent lists keep the full path and its
    // folder.
    EXPECT_EQ(window->windowTitle(), "walk.raw - " + QCoreApplication::applicationName());
    // value(0) gives an empty string for an empty list, so a missing entry fails the comparison
    // instead of ending the program.
    EXPECT_EQ(recorder->recentFiles().value(0), walk);
    EXPECT_EQ(recorder->recentWorkDirectories().value(0), dir.path());
}

} // namespace
