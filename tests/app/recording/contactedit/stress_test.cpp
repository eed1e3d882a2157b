// The editor while the player runs fast forward and backward and the user keeps dragging,
// editing, recalculating, switching the smoothing filter and reopening the recording; and
// what playback alone repaints.
#include "tests/app/recording/contactedit/contactedit_env.h"

#include <QPaintEvent>

using namespace contacttest;

namespace {

// Keeps the regions of every paint event of one widget.
class PaintSpy : public QObject
{
public:
    explicit PaintSpy(QWidget* w) { w->installEventFilter(this); }
    QList<QRegion> regions;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            regions << static_cast<QPaintEvent*>(e)->region();
        // False lets the event go on to the widget, so it still paints as usual.
        return false;
    }
};

TEST_F(EditorTest, PlaybackRepaintsOnlyTheMarkerBands)
{
    const int total = open(sample());
    PlayController& pc = PlayController::instance();
    rectest::drain();
    // Attached only after the queue is drained, so the full paints caused by opening the recording
    // are not counted.
    PaintSpy spy(strip(LFoot));
    pc.play(true);
    ASSERT_TRUE(rectest::waitFor([&] { return strip(LFoot)->value() >= total / 4; }));
    pc.pause(true);
    rectest::drain();
    ASSERT_FALSE(spy.regions.isEmpty());
    int bands = 0;
    // Qt may join several updates into one paint event, so a region can hold more than one band.
    // Each rectangle is measured by itself: 3 pixels wide and as high as the strip.
    for (const QRegion& r : spy.regions)
        for (const QRect& band : r) {
            EXPECT_EQ(band.width(), 3);
            EXPECT_EQ(band.height(), strip(LFoot)->height());
            ++bands;
        }
    // At most the old and the new band of every frame the marker passed.
    EXPECT_LE(bands, 2 * (strip(LFoot)->value() + 1));
}

TEST_F(EditorTest, EditingWhilePlayingFastInBothDirectionsHoldsTogether)
{
    PlayController& pc = PlayController::instance();
    ActorSolver& solver = ActorSolver::instance();
    const QString path = sample();
    int total = open(path);
    // Keeps total - 30, the divisor used for the drag start below, well above zero.
    ASSERT_GT(total, 100);
    pc.setSpeed(4.0f);
    // With the loop on, playback does not run out at either end while the edits go on.
    pc.setLoop(true);
    bool smooth = false;
    // The entry and the row are both chosen by i % 5, so each row keeps one entry: row 0 gets
    // Contact, row 4 gets None.
    const int entries[] = {rectest::StripMenu::Contact, rectest::StripMenu::Uncontact, rectest::StripMenu::Default,
        rectest::StripMenu::RecalcSelected, rectest::StripMenu::None};
    for (int i = 0; i < 100; ++i) {
        if (i % 2 == 0)
            pc.play(true);
        else
            pc.reversePlay(true);
        rectest::drain();
        const int row = i % 5;
        // The start lies between 10 and total - 21, so the drag's last point, a + 12, stays inside
        // the recording. With 200 frames and i = 3 it is 10 + 111 = 121.
        const long a = 10 + (i * 37) % (total - 30);
        {
            rectest::StripMenu menu(entries[i % 5]);
            rightDrag(row, a, {a + 5, a + 12});
        }
        // Rounds 4, 22, 40 recalculate to the end, rounds 13, 31, 49 all frames.
        if (i % 9 == 4) {
            rectest::StripMenu menu(i % 18 == 4 ? rectest::StripMenu::RecalcToEnd : rectest::StripMenu::RecalcAll);
            rightDrag(row, total - 20, {total - 10});
        }
        if (i % 7 == 3) {
            smooth = !smooth;
            solver.enableSmoothFilter(smooth, actor());
        }
        if (i % 10 == 9) {
            pc.closeFile(PlayController::CloseForOpen);
            EXPECT_FALSE(editor->isEnabled());
            total = open(path);
            EXPECT_TRUE(editor->isEnabled());
            // The flag starts again from false with the reopened recording, so the next toggle
            // switches the filter on.
            smooth = false;
        }
        // The condition is never met, so this just runs the event loop until the short time-out.
        rectest::waitFor([] { return false; }, 5);
    }
    pc.pause(true);
    solver.enableSmoothFilter(false, actor());
    rectest::drain();
    EXPECT_FALSE(editor->isRestorePending());
    // However the edits and reopenings interleaved, each strip must end up equal to the solver's
    // row for its joint.
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(strip(row)->frameInfo(), solverRow(kJoints[row])) << row;
    const int at = pc.playingPosition();
    ASSERT_TRUE(rectest::waitFor([&] { return strip(Hip)->value() == at; }));
    pc.setLoop(false);
}

}  // namespace
