// The transport bar: its buttons against the play controller's states, the play range,
// loop, speed, shortcuts, language change, live mode and closing.
#include "app/recording/ytplaycontrollerpanel.h"
#include "app/shell/widgets/pixelruler.h"
#include "app/shell/widgets/qwtrangeslider.h"
#include "tests/app/recording/rawwriter.h"
#include "tests/app/recording/recording_env.h"
#include "zucore/solver/coresolver.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>

using rectest::drain;
using rectest::waitFor;
using zucore::solver::CoreSolver;
using zucore::solver::PlayController;

namespace {

// Each test gets a fresh environment and panel, but the PlayController is a single instance that
// outlives them. Loop and open file are therefore reset on both sides of a test.
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.reset(new rectest::Env);
        panel.reset(new YTPlayControllerPanel);
        panel->resize(900, 80);
        panel->show();
        PlayController::instance().setLoop(false);
    }
    // The file is closed and the queue drained while the panel still exists, so that late
    // notifications reach a living object. The panel then goes before the environment it was
    // created in.
    void TearDown() override
    {
        PlayController& pc = PlayController::instance();
        pc.setLoop(false);
        pc.closeFile(PlayController::CloseForOpen);
        drain();
        panel.reset();
        env.reset();
    }

    // Finds a button by its object name. The result is null for an unknown name, and callers use
    // it unchecked.
    QPushButton* button(const char* name) const { return panel->findChild<QPushButton*>(QLatin1String(name)); }
    QComboBox* rate() const { return panel->findChild<QComboBox*>(QStringLiteral("comboBox_Rate")); }
    // Reads the number the panel shows, not the player's position. The text follows through the
    // event loop, so tests wait for it instead of reading it right after a click.
    int frame() const { return panel->findChild<QLineEdit*>(QStringLiteral("lineEdit_FrameTime"))->text().toInt(); }
    int state() const { return PlayController::instance().state(); }

    // Opens a sample recording and waits until the panel shows it.
    int open(const QString& name = QStringLiteral("panel2s"), const QStringList& options = {"--seconds", "2"})
    {
        const QString path = rectest::sampleRecording(name, options);
        EXPECT_FALSE(path.isEmpty());
        EXPECT_FALSE(env->host.openFile(path).isEmpty());
        const int total = PlayController::instance().totalFrames();
        // A recording without frames does not enable Play, so a total of 0 ends the wait at once
        // instead of running into the time-out.
        EXPECT_TRUE(waitFor([&] { return button("Button_Play")->isEnabled() || total <= 0; }));
        drain();
        return total;
    }

    std::unique_ptr<rectest::Env> env;
    std::unique_ptr<YTPlayControllerPanel> panel;
};

TEST_F(PanelTest, FreshPanelHasItsTooltipsRatesAndDisabledTransport)
{
    for (const char* b : {"Button_First", "Button_Previous", "Button_Playback", "Button_Play", "Button_Next", "Button_Last"})
        EXPECT_FALSE(button(b)->isEnabled()) << b;
    // Loop and speed are settings rather than movements, so they can be chosen before a recording
    // is open.
    EXPECT_TRUE(button("Button_Repeat")->isEnabled());
    EXPECT_TRUE(rate()->isEnabled());
    EXPECT_FALSE(panel->ruler()->isVisible());
    const std::vector<std::pair<const char*, const char*>> tips = {
        {"Button_First", "First Frame"}, {"Button_Previous", "Previous Frame"}, {"Button_Playback", "Play Back"},
        {"Button_Play", "Play"},         {"Button_Next", "Next Frame"},         {"Button_Last", "End Frame"},
        {"Button_Repeat", ""}};
    for (const auto& [b, tip] : tips) EXPECT_EQ(button(b)->toolTip(), QString::fromLatin1(tip)) << b;
    const QStringList texts = {"1/10", "1/5", "1/2", "1x", "2x", "5x", "10x"};
    ASSERT_EQ(rate()->count(), texts.size());
    for (int i = 0; i < texts.size(); ++i) EXPECT_EQ(rate()->itemText(i), texts[i]);
    // Index 3 is "1x", which matches the player's speed of 1.
    EXPECT_EQ(rate()->currentIndex(), 3);
    EXPECT_FLOAT_EQ(PlayController::instance().speed(), 1.0f);
}

TEST(PanelRates, IndexToSpeed)
{
    // The indexes -1 and 7 lie just outside the seven entries and must fall back to normal speed.
    const std::vector<std::pair<int, float>> table = {{-1, 1.0f}, {0, 0.1f}, {1, 0.2f}, {2, 0.5f}, {3, 1.0f},
                                                      {4, 2.0f},  {5, 5.0f}, {6, 10.0f}, {7, 1.0f}};
    for (const auto& [index, speed] : table) EXPECT_FLOAT_EQ(YTPlayControllerPanel::rateOfIndex(index), speed) << index;
}

TEST_F(PanelTest, OpenShowsTheWholeRecordingStoppedAtFrameZero)
{
    const int total = open();
    ASSERT_GT(total, 20);
    EXPECT_EQ(state(), PlayController::Stopped);
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(panel->rangeStart(), 0);
    // The range is inclusive, so its end is the last frame's index and not the number of frames.
    EXPECT_EQ(panel->rangeEnd(), total - 1);
    EXPECT_EQ(PlayController::instance().playRange(), std::make_pair(0, total - 1));
    EXPECT_TRUE(panel->rangeSlider()->isEnabled());
}

TEST_F(PanelTest, PlayButtonsFollowTheStateTable)
{
    const int total = open();
    rate()->setCurrentIndex(0);  // slow, so the range ends are far away
    // From the middle, so that playing back never reaches the range start on a slow machine.
    PlayController::instance().setPlayingPosition(total / 2);
    struct Step
    {
        const char* click;
        int state;
        bool play, back;
        const char* playTip;
        const char* backTip;
    };
    // The steps build on each other: each starts in the state the one before left. The button of
    // the running direction pauses, the other one turns the playback round, so Play, Play,
    // Playback goes from playing through paused to reverse playing.
    const Step steps[] = {
        {"Button_Play", PlayController::Playing, true, false, "Pause", "Play Back"},
        {"Button_Play", PlayController::Paused, false, false, "Play", "Play Back"},
        {"Button_Playback", PlayController::ReversePlaying, false, true, "Play", "Pause"},
        {"Button_Play", PlayController::Playing, true, false, "Pause", "Play Back"},
        {"Button_Playback", PlayController::ReversePlaying, false, true, "Play", "Pause"},
        {"Button_Playback", PlayController::Paused, false, false, "Play", "Play Back"},
    };
    for (const Step& s : steps) {
        button(s.click)->click();
        EXPECT_EQ(state(), s.state) << s.click;
        // The state changes with the click itself, but the buttons and tooltips follow later, so
        // they are waited for.
        ASSERT_TRUE(waitFor([&] {
            return button("Button_Play")->isChecked() == s.play && button("Button_Playback")->isChecked() == s.back &&
                   button("Button_Play")->toolTip() == QLatin1String(s.playTip) &&
                   button("Button_Playback")->toolTip() == QLatin1String(s.backTip);
        })) << s.click << " -> " << s.state;
    }
}

TEST_F(PanelTest, PlayAtTheEndStartsAtTheRangeStartAndPlayBackMirrorsIt)
{
    const int total = open();
    PlayController& pc = PlayController::instance();
    rate()->setCurrentIndex(0);
    panel->slotRangeChanged(5, 15);
    drain();
    pc.setPlayingPosition(15);
    ASSERT_TRUE(waitFor([&] { return frame() == 15; }));
    button("Button_Play")->click();
    // Frame 15 is left out of the condition; otherwise the number still on display from before the
    // click would satisfy it. Anything from 5 to 14 proves the jump to the range start.
    ASSERT_TRUE(waitFor([&] { return frame() >= 5 && frame() < 15; }));
    EXPECT_EQ(state(), PlayController::Playing);
    // Paused first, so that playback does not move on from the position set next.
    button("Button_Play")->click();  // pause
    pc.setPlayingPosition(5);
    ASSERT_TRUE(waitFor([&] { return frame() == 5; }));
    button("Button_Playback")->click();
    // The mirrored case: playing back from the range start 5 has to jump to 15, and here 5 is the
    // value left out.
    ASSERT_TRUE(waitFor([&] { return frame() > 5 && frame() <= 15; }));
    EXPECT_EQ(state(), PlayController::ReversePlaying);
    (void)total;
}

TEST_F(PanelTest, StepsStopAtTheRangeEndsAndFirstLastLeaveTheirStates)
{
    const int total = open();
    PlayController& pc = PlayController::instance();
    button("Button_Last")->click();
    ASSERT_TRUE(waitFor([&] { return frame() == total - 1; }));
    EXPECT_EQ(state(), PlayController::Stopped);
    button("Button_Next")->click();
    // Nothing is expected to change, so there is no condition to wait for. The queue is emptied
    // and the player's own position is read.
    drain();
    EXPECT_EQ(pc.playingPosition(), total - 1);
    button("Button_Previous")->click();
    ASSERT_TRUE(waitFor([&] { return frame() == total - 2; }));

    button("Button_First")->click();
    ASSERT_TRUE(waitFor([&] { return frame() == 0; }));
    // First leaves the player paused, whereas Last above left it stopped.
    EXPECT_EQ(state(), PlayController::Paused);
    button("Button_Previous")->click();
    drain();
    EXPECT_EQ(pc.playingPosition(), 0);
    button("Button_Next")->click();
    ASSERT_TRUE(waitFor([&] { return frame() == 1; }));
}

TEST_F(PanelTest, RangeBeyondTheRecordingIsCutAndAnInvertedOneSwapped)
{
    const int total = open();
    // Each row holds the requested low and high and the expected first and last frame. The bounds
    // -5 and total + 50 are cut to 0 and total - 1, 30 and 10 are swapped, and -3 to 4 becomes 0
    // to 4.
    const std::vector<std::tuple<int, int, int, int>> table = {
        {-5, total + 50, 0, total - 1}, {30, 10, 10, 30}, {-3, 4, 0, 4}};
    for (const auto& [low, high, first, last] : table) {
        panel->slotRangeChanged(low, high);
        EXPECT_EQ(panel->rangeStart(), first) << low << ".." << high;
        EXPECT_EQ(panel->rangeEnd(), last) << low << ".." << high;
        EXPECT_EQ(PlayController::instance().playRange(), std::make_pair(first, last));
        // The marker has to be moved along if the new range leaves it outside.
        EXPECT_GE(panel->ruler()->value(), first);
        EXPECT_LE(panel->ruler()->value(), last);
    }
}

TEST_F(PanelTest, NarrowingWhilePlayingClampsAndResumesInTheSameDirection)
{
    // long enough that reverse play cannot reach the first range's start before it narrows again
    open(QStringLiteral("panel8s"), {"--seconds", "8"});
    PlayController& pc = PlayController::instance();
    rate()->setCurrentIndex(0);
    button("Button_Play")->click();
    ASSERT_TRUE(waitFor([&] { return frame() >= 1; }));
    drain();
    panel->slotRangeChanged(40, 600);  // the position lies before the new range
    EXPECT_EQ(state(), PlayController::Playing);
    // a second into the range at 1/10 speed, so that reverse play does not reach its start
    // (and pause there) before the range narrows again
    ASSERT_TRUE(waitFor([&] { return frame() >= 52 && frame() <= 600; }));

    button("Button_Playback")->click();
    ASSERT_EQ(state(), PlayController::ReversePlaying);
    drain();
    // The marker stands at about 52 or later, behind the new end 20, so it must be brought back
    // into the range without losing the reverse direction.
    panel->slotRangeChanged(10, 20);  // now after it
    EXPECT_EQ(state(), PlayController::ReversePlaying);
    ASSERT_TRUE(waitFor([&] { return frame() >= 10 && frame() <= 20; }));
    EXPECT_EQ(pc.playRange(), std::make_pair(10, 20));
}

TEST_F(PanelTest, LoopWrapsFromTheRangeEndToItsStart)
{
    open();
    button("Button_Repeat")->click();
    EXPECT_TRUE(PlayController::instance().isLoop());
    EXPECT_TRUE(button("Button_Repeat")->isChecked());
    panel->slotRangeChanged(10, 20);
    rate()->setCurrentIndex(4);
    button("Button_Play")->click();
    // Remembers that the end was reached. Without it the first frames after the start, 10 to 12,
    // would already pass as a wrap.
    bool sawEnd = false;
    ASSERT_TRUE(waitFor([&] {
        // One frame short of the end is enough, as the display need not show every frame at double
        // speed.
        if (frame() >= 19) sawEnd = true;
        return sawEnd && frame() <= 12;
    }));
    EXPECT_EQ(state(), PlayController::Playing);
}

TEST_F(PanelTest, SpeedAppliesAtOnceAndAgainAtEachPlay)
{
    open();
    PlayController& pc = PlayController::instance();
    rate()->setCurrentIndex(4);
    EXPECT_FLOAT_EQ(pc.speed(), 2.0f);
    pc.setSpeed(1.0f);  // changed behind the panel's back
    button("Button_Play")->click();
    // Playing starts with the box's speed again.
    EXPECT_TRUE(waitFor([&] { return pc.speed() == 2.0f; }));
    // An index of -1 means that nothing is selected, and the speed falls back to 1.
    rate()->setCurrentIndex(-1);
    EXPECT_FLOAT_EQ(pc.speed(), 1.0f);
}

TEST_F(PanelTest, LiveModeIgnoresEverythingButLoop)
{
    open();
    PlayController& pc = PlayController::instance();
    CoreSolver::instance().setRunningMode(CoreSolver::ModeLive, true);
    drain();
    const int before = state();
    const float speed = pc.speed();
    for (const char* b : {"Button_First", "Button_Previous", "Button_Playback", "Button_Play", "Button_Next", "Button_Last"}) {
        // The slots are called by name instead of clicking, because a click on a disabled button
        // does nothing and would hide whether the slot itself checks for live mode.
        QMetaObject::invokeMethod(panel.get(), (QByteArray("on_") + b + "_clicked").constData());
        EXPECT_EQ(state(), before) << b;
    }
    // Index 6 would be ten times the speed; in live mode the player must keep its own.
    panel->on_comboBox_Rate_currentIndexChanged(6);
    EXPECT_FLOAT_EQ(pc.speed(), speed);
    panel->on_Button_Repeat_clicked();
    EXPECT_TRUE(pc.isLoop());
    // The solver is shared by all tests, so the mode is put back before the tear-down closes the
    // file.
    CoreSolver::instance().setRunningMode(CoreSolver::ModeNone, true);
}

TEST_F(PanelTest, ShortRecordingHasARangeOfItsOwnFrames)
{
    const int total = open(QStringLiteral("panelshort"), {"--seconds", "0.01"});
    // So short a recording may have a single frame, so the checks use total - 1 and hold even when
    // first and last are both 0.
    ASSERT_GE(total, 1);
    EXPECT_EQ(panel->rangeStart(), 0);
    EXPECT_EQ(panel->rangeEnd(), total - 1);
    button("Button_Last")->click();
    ASSERT_TRUE(waitFor([&] { return frame() == total - 1; }));
    button("Button_Next")->click();
    drain();
    EXPECT_EQ(PlayController::instance().playingPosition(), total - 1);
    button("Button_Play")->click();  // at the end: back to 0 first
    // The loop is off, so playback has to end by itself and must not run past the last frame.
    ASSERT_TRUE(waitFor([&] { return state() != PlayController::Playing; }));
    EXPECT_LE(PlayController::instance().playingPosition(), total - 1);
}

TEST_F(PanelTest, RecordingWithoutFramesKeepsTheTransportOff)
{
    rectest::RawHeader h;
    // One character in the header but no frames, so the file is well formed and still has nothing
    // to play.
    h.characters.resize(1);
    h.characters[0].name = "Empty";
    const QString path = QDir(env->work.path()).filePath(QStringLiteral("empty.raw"));
    ASSERT_TRUE(rectest::writeRawFile(path, h));
    PlayController& pc = PlayController::instance();
    // Both outcomes are accepted: the player may refuse the file, or open it with zero frames.
    // Only the second goes on to the checks of the panel.
    if (env->host.openFile(path).isEmpty()) {
        // Refused by the player: nothing is left half-open.
        EXPECT_TRUE(pc.filePath().empty());
        return;
    }
    ASSERT_EQ(pc.totalFrames(), 0);
    // Play cannot signal that the panel has caught up, as it stays disabled here, so the wait
    // looks at the loop button instead.
    ASSERT_TRUE(waitFor([&] { return panel->isEnabled() && button("Button_Repeat")->isEnabled(); }));
    drain();
    for (const char* b : {"Button_First", "Button_Previous", "Button_Playback", "Button_Play", "Button_Next", "Button_Last"})
        EXPECT_FALSE(button(b)->isEnabled()) << b;
    // The end is held at 0; total - 1 would give -1 for a recording without frames.
    EXPECT_EQ(panel->rangeEnd(), 0);
    EXPECT_EQ(frame(), 0);
}

TEST_F(PanelTest, LanguageChangeRetranslatesTheTooltipsOfTheCurrentState)
{
    open();
    // At a tenth of the speed the recording does not reach its end, and change its tooltips,
    // during the checks.
    rate()->setCurrentIndex(0);
    QSignalSpy translated(panel.get(), &YTPlayControllerPanel::sig_onTranslate);
    button("Button_Play")->click();
    ASSERT_TRUE(waitFor([&] { return button("Button_Play")->toolTip() == QLatin1String("Pause"); }));
    panel->OnLanguageChanged();
    EXPECT_EQ(button("Button_First")->toolTip(), "First frame");
    // The tooltip belongs to the running state, so translating again must give "Pause" and not
    // fall back to "Play".
    EXPECT_EQ(button("Button_Play")->toolTip(), "Pause");
    EXPECT_EQ(button("Button_Playback")->toolTip(), "Play Back");
    EXPECT_EQ(translated.count(), 1);
}

TEST_F(PanelTest, SevenShortcutsClickTheirButtonsOnlyWhileEnabled)
{
    const std::vector<std::tuple<const char*, int, const char*>> table = {
        {"Button_Play", 0x05000013, "Play forward"},   {"Button_Playback", 0x05000015, "Play backward"},
        {"Button_Next", 0x05000014, "Step forward"},   {"Button_Previous", 0x05000012, "Step backward"},
        {"Button_First", 0x05000010, "First frame"},   {"Button_Last", 0x05000011, "Last frame"},
        {"Button_Repeat", 0x05000016, "Loop toggle"}};
    const auto entries = env->host.shortcuts.shortcuts();
    // Collected once, since opening a recording below is not expected to replace the shortcuts.
    QList<QShortcut*> made = env->host.window.findChildren<QShortcut*>();
    for (const auto& [name, key, title] : table) {
        const QKeySequence seq(key);
        ASSERT_TRUE(entries.contains(seq)) << name;
        QShortcut* s = nullptr;
        for (QShortcut* c : made)
            if (c->key() == seq) s = c;
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->context(), Qt::WindowShortcut);
        QSignalSpy clicked(button(name), &QPushButton::clicked);
        // The shortcut clicks the button rather than acting on the player, so a disabled button
        // swallows it: before a recording is open, six of them count 0 clicks and the loop button
        // counts 1.
        emit s->activated();
        // The transport is disabled before a recording is open; the loop switch is not.
        EXPECT_EQ(clicked.count(), QLatin1String(name) == QLatin1String("Button_Repeat") ? 1 : 0) << name;
        (void)title;
    }
    open();
    // A new spy, because those in the loop ended with their rounds. The same key that did nothing
    // before must now give exactly one click.
    QSignalSpy clicked(button("Button_Next"), &QPushButton::clicked);
    for (QShortcut* c : made)
        if (c->key() == QKeySequence(0x05000014)) emit c->activated();
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(PanelTest, ClosingDisablesThePanelAndSwitchesLoopOff)
{
    open();
    button("Button_Repeat")->click();
    ASSERT_TRUE(PlayController::instance().isLoop());
    // Moves away from frame 0 first, so that the 0 shown after closing proves a reset.
    button("Button_Next")->click();
    ASSERT_TRUE(waitFor([&] { return frame() == 1; }));
    PlayController::instance().closeFile(PlayController::CloseForOpen);
    ASSERT_TRUE(waitFor([&] { return !panel->isEnabled(); }));
    EXPECT_FALSE(PlayController::instance().isLoop());
    EXPECT_FALSE(button("Button_Repeat")->isChecked());
    EXPECT_EQ(frame(), 0);
    EXPECT_EQ(panel->lastFrame(), 0);
}

}  // namespace
