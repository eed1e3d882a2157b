// The contact editor over the real contact editor of the solver layer and the stand-in's
// contact store: the strips against the solver's decisions, range and current-frame edits as
// the stand-in receives them, recalculations, the rows a combination mode shows, the
// smoothing lock, the play state around a selection drag, the play range and what happens
// without a recording or without an actor.
#include "tests/app/recording/contactedit/contactedit_env.h"
#include "tests/app/recording/rawwriter.h"

#include <QGridLayout>
#include <QImage>
#include <QSignalSpy>
#include <algorithm>
#include <thread>

using namespace contacttest;

namespace {

// Row r of the editor shows joint kJoints[r], so the order of the labels, of the Row enum and of
// kJoints has to stay the same.
TEST_F(EditorTest, OpeningFillsTheFiveStripsFromTheSolverAndClosingClearsThem)
{
    EXPECT_FALSE(editor->isRawRecordingOpen());
    const int total = open(sample());
    ASSERT_GT(total, 200);
    ASSERT_NE(actor(), nullptr);
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_TRUE(editor->isRawRecordingOpen());
    const QStringList labels = {"LHand", "RHand", "LFoot", "RFoot", "Hip"};
    bool someContact = false;
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(editor->label(row)->text(), labels[row]);
        PixelSlider* s = strip(row);
        EXPECT_TRUE(s->isUsed()) << row;
        EXPECT_TRUE(s->isEditable()) << row;
        // solverRow asks the solver about each frame in turn, so this compares the whole strip and
        // not just a sample of it.
        EXPECT_EQ(s->frameInfo(), solverRow(kJoints[row])) << row;
        EXPECT_EQ(std::make_pair(s->minValue(), s->maxValue()), std::make_pair(0L, long(total - 1))) << row;
        EXPECT_EQ(std::make_pair(s->minBound(), s->maxBound()), std::make_pair(0L, long(total - 1))) << row;
        someContact = someContact || s->frameInfo().contains(true);
    }
    EXPECT_TRUE(someContact);  // the walking performer's feet touch the ground
    EXPECT_EQ(
        std::make_pair(editor->ruler()->lowerBound(), editor->ruler()->upperBound()), std::make_pair(0, total - 1));

    // Closing puts the strips and the ruler back to an empty 0 to 99 window. The rows themselves
    // stay visible, only unused.
    PlayController::instance().closeFile(PlayController::CloseForOpen);
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_FALSE(editor->isRawRecordingOpen());
    for (int row = 0; row < 5; ++row) {
        EXPECT_FALSE(strip(row)->isUsed()) << row;
        EXPECT_TRUE(strip(row)->frameInfo().isEmpty()) << row;
        EXPECT_EQ(strip(row)->maxBound(), 99) << row;
        EXPECT_TRUE(strip(row)->isVisibleTo(editor.get())) << row;
    }
    EXPECT_EQ(std::make_pair(editor->ruler()->lowerBound(), editor->ruler()->upperBound()), std::make_pair(0, 99));
}

TEST_F(EditorTest, RangeEditsReachTheSolverInclusiveAtBothEnds)
{
    struct Case {
        Row row;
        void (PixelSlider::*signal)(long, long);
        long begin, end;
        std::string call;
        int want;  // 1 in contact, 0 not, -1 the solver's own decision
    };
    // The traced numbers after the leading 0 are the frame, or the first and last frame, then the
    // joint, then 1 for contact or 0 for none. One frame goes through the single call, two through
    // the batch call. The order of the cases matters: the two resets at the end undo frames that
    // earlier cases edited.
    const Case cases[] = {
        {LFoot, &PixelSlider::contactActionClicked, 7, 7, "KVEditContact 0 7 6 1", 1},
        {LFoot, &PixelSlider::contactActionClicked, 5, 6, "KVBatchEditContact 0 5 6 6 1", 1},
        {RHand, &PixelSlider::uncontactActionClicked, 7, 7, "KVEditContact 0 7 10 0", 0},
        {RHand, &PixelSlider::uncontactActionClicked, 5, 6, "KVBatchEditContact 0 5 6 10 0", 0},
        {LFoot, &PixelSlider::defaultActionClicked, 7, 7, "KVResetContactEditStatus 0 7 6", -1},
        {RHand, &PixelSlider::defaultActionClicked, 5, 6, "KVBatchResetContactEditStatus 0 5 6 10", -1},
    };
    open(sample());
    // The solver's own decisions, taken before any edit, are what a reset has to bring back.
    QVector<bool> own[5];
    for (int row = 0; row < 5; ++row)
        own[row] = solverRow(kJoints[row]);
    KVTestEnableTrace(2);
    for (const Case& c : cases) {
        // Reading the trace also empties it, so only this case's calls are compared below.
        contactCalls();
        const QVector<bool> before = solverRow(kJoints[c.row]);
        // Emitting the strip's signal stands in for the user's menu choice, which leaves mouse and
        // menu out of this test.
        emit(strip(c.row)->*c.signal)(c.begin, c.end);
        EXPECT_EQ(contactCalls(), std::vector<std::string>{c.call}) << c.call;
        const QVector<bool> after = solverRow(kJoints[c.row]);
        // Looks one frame beyond each end to catch a range that is off by one. Those neighbours
        // are held against the row before this edit and not against the solver's own, since they
        // may carry an earlier case's edit: frame 7 of the left foot is already in contact when 5
        // to 6 is edited.
        for (long f = c.begin - 1; f <= c.end + 1; ++f) {
            const bool inside = f >= c.begin && f <= c.end;
            const bool want = !inside ? before[f] : c.want < 0 ? own[c.row][f] : c.want == 1;
            EXPECT_EQ(after[f], want) << c.call << " frame " << f;
        }
        EXPECT_EQ(strip(c.row)->frameInfo(), after) << c.call;  // rebuilt from the solver
    }
}

TEST_F(EditorTest, ARightDragAndContactShowsTheFramesInContact)
{
    open(sample());
    PlayController::instance().setPlayRange(0, 99);  // several pixels per frame
    rectest::drain();
    const long a = 30, b = 40;
    const QVector<bool> own = solverRow(6);
    // The left foot in the air over a..b+1 first, so the edit shows.
    ContactEditor::instance().batchEditContact(6, 1, int(a), int(b - a + 2), actor());
    // The call above takes a status, where 1 means not in contact (the reverse of inContact), and
    // a count: 40 - 30 + 2 = 12 frames, 30 to 41. It bypasses the editor, so the strips have to be
    // refreshed by hand.
    editor->setJointsPixmap();
    {
        // The helper has to exist before the drag, because the menu opens during it. The braces
        // end it before another one is made for the Default entry.
        rectest::StripMenu menu(rectest::StripMenu::Contact);
        rightDrag(LFoot, a, {a + 4, b});
        EXPECT_EQ(menu.opened, 1);
    }
    for (long f = a; f <= b; ++f)
        EXPECT_TRUE(inContact(6, int(f))) << f;
    // Frame 41 was put in the air together with the others but lies outside the drag, so it shows
    // that the edit stops at the release frame.
    EXPECT_FALSE(inContact(6, int(b + 1)));
    rectest::drain();
    const QImage image = strip(LFoot)->grab().toImage();
    for (long f = a; f <= b + 1; ++f) {
        // One pixel inside the frame's left edge, so that rounding at the border does not pick the
        // neighbour. Half the height keeps clear of the edit mark along the top.
        const int x = int((f - strip(LFoot)->minBound()) * strip(LFoot)->pixelsPerFrame()) + 1;
        const QColor want = f <= b ? strip(LFoot)->contactColour() : strip(LFoot)->uncontactColour();
        EXPECT_EQ(QColor(image.pixel(x, image.height() / 2)), want) << f;
    }
    {
        rectest::StripMenu menu(rectest::StripMenu::Default);
        rightDrag(LFoot, a, {b + 1});
    }
    // The reset drag runs to 41, so it also removes the direct edit made at the start and the
    // whole stretch is the solver's own again.
    for (long f = a; f <= b + 1; ++f)
        EXPECT_EQ(inContact(6, int(f)), own[f]) << f;
}

TEST_F(EditorTest, RecalculationsCoverTheirFramesAndRebuildTheStrips)
{
    const int total = open(sample());
    struct Case {
        int entry;
        long dragFrom, dragTo;
        std::string range;  // first and last frame recalculated
    };
    // The drags run backwards, from 40 to 30, yet the range has to come out in rising order. To
    // the end starts at the lower frame of the selection, and all ignores the selection.
    const Case cases[] = {
        {rectest::StripMenu::RecalcSelected, 40, 30, "30 40"},
        {rectest::StripMenu::RecalcToEnd, 40, 30, "30 " + std::to_string(total - 1)},
        {rectest::StripMenu::RecalcAll, 12, 12, "0 " + std::to_string(total - 1)},
    };
    KVTestEnableTrace(2);
    for (const Case& c : cases) {
        // Puts the left foot in contact at frame 35, which lies inside all three ranges. The strip
        // is not told, so it can only match the solver below if the recalculation rebuilds it.
        ContactEditor::instance().editContact(6, 0, 35, actor());  // behind the editor's back
        CalcSpy calcs;
        // Throws away the trace of the direct edit above, which would otherwise be listed with the
        // recalculation.
        contactCalls();
        {
            rectest::StripMenu menu(c.entry);
            // The drag is on the hip while the left foot is checked: a recalculation has to
            // refresh the other rows too, not just the one dragged on.
            rightDrag(Hip, c.dragFrom, {c.dragTo});
        }
        EXPECT_EQ(calcs.notes, (std::vector<std::string>{"started " + c.range, "finished " + c.range})) << c.range;
        EXPECT_EQ(contactCalls(), std::vector<std::string>{"KVCalculateFrames 0 " + c.range}) << c.range;
        EXPECT_EQ(strip(LFoot)->frameInfo(), solverRow(6)) << c.range;
        EXPECT_TRUE(strip(LFoot)->frameInfo()[35]);
        // Takes the edit back so that the next case starts from the solver's own decision.
        ContactEditor::instance().resetContactEditStatus(6, 35, actor());
    }
}

TEST_F(EditorTest, RowsFollowTheModeAndTheContactOptionsOfAFullBody)
{
    struct Case {
        int mode;
        int option;  // the contact option group switched off, -1 none
        std::vector<bool> shown;
    };
    // Hands cover rows 0 and 1, feet rows 2 and 3, the hip row 4. The mode 1 case switches the
    // hands off as well and expects no row to go.
    const Case cases[] = {
        {2, -1, {true, true, true, true, true}},
        {2, ActorSolver::HandsContact, {false, false, true, true, true}},
        {2, ActorSolver::HipContact, {true, true, true, true, false}},
        {2, ActorSolver::FeetContact, {true, true, false, false, true}},
        // Other modes show every row, flat and deaf to the mouse.
        {1, ActorSolver::HandsContact, {true, true, true, true, true}},
    };
    for (const Case& c : cases) {
        open(sample(c.mode));
        ActorSolver& solver = ActorSolver::instance();
        // Turns every group on except the case's own. With -1 nothing matches, so all of them stay
        // on.
        for (int g : {0, 1, 2})
            solver.setContactOption(g, g != c.option, actor());
        for (int row = 0; row < 5; ++row) {
            const std::string what =
                "mode " + std::to_string(c.mode) + " off " + std::to_string(c.option) + " row " + std::to_string(row);
            EXPECT_EQ(strip(row)->isVisibleTo(editor.get()), c.shown[row]) << what;
            EXPECT_EQ(editor->label(row)->isVisibleTo(editor.get()), c.shown[row]) << what;
            // A hidden row must also give up its stretch, or it would leave a gap instead of
            // letting the remaining strips share the height.
            EXPECT_EQ(editor->grid()->rowStretch(row), c.shown[row] ? 1 : 0) << what;
            EXPECT_EQ(strip(row)->isEditable(), c.mode == 2) << what;
        }
        EXPECT_EQ(editor->grid()->rowStretch(5), 0);
        for (int g : {0, 1, 2})
            solver.setContactOption(g, true, actor());
    }
}

TEST_F(EditorTest, TheSmoothingLockFollowsTheActorsFilter)
{
    open(sample());
    ActorSolver& solver = ActorSolver::instance();
    // Goes on, off and on again to see the lock change both ways, and ends on because the drag
    // below needs it locked.
    for (bool on : {true, false, true}) {
        solver.enableSmoothFilter(on, actor());
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(strip(row)->isSmoothFactorEnabled(), on) << row;
    }
    // The menu gives way to the warning: no edit reaches the solver.
    KVTestEnableTrace(2);
    contactCalls();
    rectest::Answers& answers = env->answers;
    answers.messages.clear();
    // Would choose Contact if the menu came up, so the count of 0 and the empty trace together
    // show that the drag was stopped before the menu.
    rectest::StripMenu menu(rectest::StripMenu::Contact);
    rightDrag(LFoot, 20, {25});
    EXPECT_EQ(menu.opened, 0);
    EXPECT_EQ(answers.messages, QStringList{"Contact Editing is unavailable because smooth factor is enabled."});
    EXPECT_TRUE(contactCalls().empty());
    // The solver is a singleton that outlives this test, so the filter is switched off again.
    solver.enableSmoothFilter(false, actor());
}

TEST_F(EditorTest, ADragTakesThePlayHeadAndTheMenuRestoresThePlayState)
{
    // The expected notes read as follows: the press pauses a running player but moves nothing,
    // each move sets the position, and afterwards the head is placed once more before play
    // resumes. That last position is 40 for forward play and 60 for the other three states. A
    // player that was paused or stopped gets no state note at all.
    struct Case {
        int state;
        std::vector<std::string> notes;
    };
    // Drag from 60 back to 40; the play head follows the drag.
    const Case cases[] = {
        {PlayController::Playing, {"paused", "position 55", "position 50", "position 40", "position 40", "playing"}},
        {PlayController::ReversePlaying,
            {"paused", "position 55", "position 50", "position 40", "position 60", "reversePlaying"}},
        {PlayController::Paused, {"position 55", "position 50", "position 40", "position 60"}},
        {PlayController::Stopped, {"position 55", "position 50", "position 40", "position 60"}},
    };
    open(sample());
    PlayController& pc = PlayController::instance();
    pc.setSpeed(0.1f);  // far from the range ends while the drag runs
    for (const Case& c : cases) {
        // Starts well away from the drag, so that a head which failed to follow it could not pass
        // for one at 40 to 60.
        pc.setPlayingPosition(120);
        if (c.state == PlayController::Playing)
            pc.play(true);
        if (c.state == PlayController::ReversePlaying)
            pc.reversePlay(true);
        if (c.state == PlayController::Paused)
            pc.pause(true);
        if (c.state == PlayController::Stopped)
            pc.stop(true);
        rectest::drain();
        // Made only after the state is set, as it records from its construction on and would
        // otherwise list the setup too.
        PlaySpy spy;
        {
            rectest::StripMenu menu;
            rightDrag(LFoot, 60, {55, 50, 40});
            EXPECT_FALSE(editor->isRestorePending()) << c.state;
        }
        EXPECT_EQ(spy.notes, c.notes) << "state " << c.state;
        EXPECT_EQ(pc.state(), c.state);
        // Leaves the player still, so that the next case can set its position without playback
        // moving it on.
        pc.pause(true);
        rectest::drain();
    }
}

TEST_F(EditorTest, APlayRangePastTheLastFrameEndsTheWindowThere)
{
    const int total = open(sample());
    PlayController& pc = PlayController::instance();
    pc.setPlayRange(10, total + 50);
    auto window = [&](int row) { return std::make_pair(strip(row)->minBound(), strip(row)->maxBound()); };
    // Only the end is cut, the start stays as asked. With 300 frames the range 10 to 350 shows as
    // 10 to 299, the last frame there is a decision for.
    const auto want = std::make_pair(10L, long(total - 1));
    for (int pass = 0; pass < 2; ++pass) {  // from the range notification, then from a refresh
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ(window(row), want) << "pass " << pass << " row " << row;
        EXPECT_EQ(std::make_pair(editor->ruler()->lowerBound(), editor->ruler()->upperBound()),
            std::make_pair(10, total - 1));
        editor->setJointsPixmap();
    }
}

TEST_F(EditorTest, ARecordingOfAnotherPlayerKindLeavesTheEditorDisabled)
{
    // Disabled by hand first, so that the check below proves the call did not enable it.
    editor->setEnabled(false);
    // fileOpened is both a signal without arguments and the three-argument method called next; the
    // empty QOverload picks the signal.
    QSignalSpy opened(editor.get(), QOverload<>::of(&ContactEdit::fileOpened));
    editor->fileOpened("motion.bvh", 0, &PlayController::instance());
    EXPECT_EQ(opened.count(), 0);
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_FALSE(editor->isRawRecordingOpen());
    for (int row = 0; row < 5; ++row)
        EXPECT_FALSE(strip(row)->isUsed());
}

TEST_F(EditorTest, ThePlayHeadFollowsPlaybackOnTheGuiThread)
{
    const int total = open(sample());
    PlayController& pc = PlayController::instance();
    pc.setSpeed(4.0f);
    pc.play(true);
    ASSERT_TRUE(rectest::waitFor([&] { return strip(Hip)->value() > 30; }));
    pc.pause(true);
    // Read after pausing, when the position has settled. The strips may still lag behind the
    // player, so the next line waits for them to reach it.
    const int at = pc.playingPosition();
    ASSERT_TRUE(rectest::waitFor([&] { return strip(Hip)->value() == at; }));
    rectest::drain();
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(strip(row)->value(), at) << row;
    EXPECT_EQ(editor->ruler()->value(), at);
    EXPECT_LT(at, total);
}

TEST_F(EditorTest, AfterClosingThePlayersNotificationsChangeNothing)
{
    const int total = open(sample());
    PlayController& pc = PlayController::instance();
    pc.setSpeed(4.0f);
    pc.play(true);
    ASSERT_TRUE(rectest::waitFor([&] { return strip(Hip)->value() > 10; }));
    pc.closeFile(PlayController::CloseForOpen);  // while the player runs
    // Plays the part of late notifications from the player's thread. If the editor took them, the
    // strips would end near frame 59 instead of 0.
    std::thread player([&] {
        for (int f = 20; f < 60; ++f)
            editor->playing(f, total, &pc);
    });
    // Joining before the drain makes sure that whatever the thread queued is delivered before the
    // checks. It also has to come before total and pc, captured by reference, go out of scope.
    player.join();
    rectest::drain();
    for (int row = 0; row < 5; ++row)
        EXPECT_EQ(strip(row)->value(), 0) << row;
    EXPECT_EQ(editor->ruler()->value(), 0);
    EXPECT_FALSE(editor->isEnabled());
}

TEST_F(EditorTest, ShortcutsFlipAndResetTheFrameUnderThePlayHead)
{
    open(sample());
    PlayController& pc = PlayController::instance();
    pc.setPlayingPosition(40);
    // The shortcuts act on the frame under the play head, so the move to 40 has to reach the
    // editor first.
    rectest::drain();
    KVTestEnableTrace(2);
    for (int row = 0; row < 5; ++row) {
        const int joint = kJoints[row];
        const bool own = inContact(joint, 40);
        contactCalls();
        editor->toggleCurrentFrame(ContactEdit::jointOfRow(row));
        EXPECT_EQ(inContact(joint, 40), !own) << row;
        EXPECT_EQ(strip(row)->frameInfo()[40], !own) << row;
        // The second flip restores the value but is still an edit: the trace shows a second
        // KVEditContact and no reset.
        editor->toggleCurrentFrame(ContactEdit::jointOfRow(row));
        EXPECT_EQ(inContact(joint, 40), own) << row;
        // Flipped a third time so that the frame differs from the solver's own decision and the
        // reset has something to undo.
        editor->toggleCurrentFrame(ContactEdit::jointOfRow(row));
        editor->resetCurrentFrame(ContactEdit::jointOfRow(row));
        EXPECT_EQ(inContact(joint, 40), own) << row;
        const std::string j = " 0 40 " + std::to_string(joint);
        // For a frame the solver has in contact, the last arguments run 0, 1, 0, followed by the
        // reset, which carries no state.
        EXPECT_EQ(contactCalls(),
            (std::vector<std::string>{"KVEditContact" + j + (own ? " 0" : " 1"),
                "KVEditContact" + j + (own ? " 1" : " 0"), "KVEditContact" + j + (own ? " 0" : " 1"),
                "KVResetContactEditStatus" + j}))
            << row;
    }
}

// Squeezed so that many frames share one pixel, a one-frame edit still shows as a band a
// few pixels wide with the edit mark on top; a reset takes the mark away.
TEST_F(EditorTest, AOneFrameEditIsDrawnVisibleAndMarkedAsEdited)
{
    const int total = open(sample());
    ASSERT_GT(total, 100);
    PixelSlider* s = strip(LFoot);
    s->resize(total / 4, s->height());  // four frames a pixel
    rectest::drain();
    PlayController::instance().setPlayingPosition(40);
    rectest::drain();
    const QColor mark = s->editedColour();
    // The columns whose top rows carry the edit mark.
    auto markedColumns = [&] {
        // Both pixel rows must have the mark's colour for a column to count, so a single stray
        // pixel is not taken for a mark.
        const QImage img = s->grab().toImage();
        int n = 0;
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, 1) == mark && img.pixelColor(x, 2) == mark)
                ++n;
        return n;
    };
    EXPECT_EQ(markedColumns(), 0);
    // The list may be empty while nothing is edited, so that is tested before frame 40 is looked
    // up.
    EXPECT_TRUE(s->editedFrames().isEmpty() || !s->editedFrames()[40]);
    const bool own = inContact(6, 40);
    editor->toggleCurrentFrame(ContactEdit::jointOfRow(LFoot));
    ASSERT_EQ(s->editedFrames().size(), total);
    EXPECT_TRUE(s->editedFrames()[40]);
    EXPECT_EQ(std::count(s->editedFrames().begin(), s->editedFrames().end(), true), 1);
    PlayController::instance().setPlayingPosition(total - 1);  // the play head out of the way
    rectest::drain();
    // At four frames a pixel, one frame drawn to scale would be a quarter of a pixel wide, so this
    // passes only if the band is widened.
    EXPECT_GE(markedColumns(), PixelSlider::kMinEditWidth);
    // The band shows the edited state, whatever its neighbours are.
    const QImage img = s->grab().toImage();
    // The middle of frame 40, with the window starting at 0. With 240 frames on 60 pixels it is
    // 40.5 * 60 / 240 = 10.1, so column 10.
    const int x = int((40.5 - 0) * s->width() / total);
    EXPECT_EQ(img.pixelColor(x, s->height() / 2), !own ? s->contactColour() : s->uncontactColour());
    // Other rows are not marked.
    EXPECT_TRUE(strip(RFoot)->editedFrames().isEmpty() || !strip(RFoot)->editedFrames()[40]);
    // The reset works on the frame under the play head, so the head has to come back from the end
    // first.
    PlayController::instance().setPlayingPosition(40);
    rectest::drain();
    editor->resetCurrentFrame(ContactEdit::jointOfRow(LFoot));
    EXPECT_FALSE(s->editedFrames()[40]);
    EXPECT_EQ(markedColumns(), 0);
    // The first and the last frame: the band stays inside the strip.
    for (int frame : {0, total - 1}) {
        // A band centred on an edge frame would lose part of its width outside the strip and fail
        // the count, so it has to be shifted inwards. The head is parked in the middle while
        // counting, then brought back for the reset.
        PlayController::instance().setPlayingPosition(frame);
        rectest::drain();
        editor->toggleCurrentFrame(ContactEdit::jointOfRow(LFoot));
        PlayController::instance().setPlayingPosition(total / 2);
        rectest::drain();
        EXPECT_GE(markedColumns(), PixelSlider::kMinEditWidth) << frame;
        PlayController::instance().setPlayingPosition(frame);
        rectest::drain();
        editor->resetCurrentFrame(ContactEdit::jointOfRow(LFoot));
    }
}

TEST_F(EditorTest, WithoutACurrentActorNothingIsEditedOrRefreshed)
{
    open(sample());
    // Kept to show later that the refreshes without an actor leave the strip as it was, neither
    // cleared nor rebuilt.
    const QVector<bool> shown = strip(LFoot)->frameInfo();
    ActorsManager::instance().setCurrentActor(nullptr, true);
    KVTestEnableTrace(2);
    contactCalls();
    // Tries each way in: the two shortcuts, an edit and a recalculation from the menu, and the two
    // refreshes. None may reach the solver.
    editor->toggleCurrentFrame(ContactEdit::jointOfRow(LFoot));
    editor->resetCurrentFrame(ContactEdit::jointOfRow(LFoot));
    emit strip(LFoot)->contactActionClicked(5, 9);
    emit strip(LFoot)->recalcAllActionClicked();
    editor->setJointsPixmap();
    editor->setContactJoints();
    EXPECT_TRUE(contactCalls().empty());
    EXPECT_EQ(strip(LFoot)->frameInfo(), shown);  // kept until the recording closes
    EXPECT_TRUE(editor->isEnabled());
}

TEST_F(EditorTest, RecordingsOfNoFramesAndOfOneFrame)
{
    // No frames: the strips stay unused and the solver is asked nothing.
    rectest::RawHeader h;
    h.characters.resize(1);
    h.characters[0].name = "Empty";
    const QString empty = QDir(env->work.path()).filePath(QStringLiteral("empty.raw"));
    ASSERT_TRUE(rectest::writeRawFile(empty, h));
    KVTestEnableTrace(2);
    contactCalls();
    // The host may turn down a recording without frames. The checks inside apply only when it
    // opens one.
    if (!env->host.openFile(empty).isEmpty()) {
        ASSERT_EQ(PlayController::instance().totalFrames(), 0);
        rectest::drain();
        for (int row = 0; row < 5; ++row) {
            EXPECT_FALSE(strip(row)->isUsed()) << row;
            EXPECT_TRUE(strip(row)->frameInfo().isEmpty()) << row;
        }
        editor->toggleCurrentFrame(ContactEdit::jointOfRow(LFoot));
        // Frames 0 to 3 do not exist here, so the edit has to be dropped before it reaches the
        // solver.
        emit strip(LFoot)->contactActionClicked(0, 3);
        EXPECT_TRUE(contactCalls().empty());
    }
    // The shortest recording the sample tool makes (one instant: two frames), shown one
    // frame wide.
    const QString shortest = copyOf(rectest::sampleRecording(QStringLiteral("contact2f"), {"--seconds", "0.01"}));
    ASSERT_EQ(open(shortest), 2);
    // Both ends are the same frame, so the window spans 1 - 1 + 1 = 1 frame, which fills the whole
    // strip.
    PlayController::instance().setPlayRange(1, 1);
    PlayController::instance().setPlayingPosition(1);
    rectest::drain();
    for (int row = 0; row < 5; ++row) {
        EXPECT_TRUE(strip(row)->isUsed()) << row;
        EXPECT_EQ(strip(row)->frameInfo(), solverRow(kJoints[row])) << row;
        EXPECT_EQ(std::make_pair(strip(row)->minBound(), strip(row)->maxBound()), std::make_pair(1L, 1L)) << row;
        // Even the last pixel belongs to frame 1; rounding must not carry it on to a frame 2 that
        // does not exist.
        EXPECT_EQ(strip(row)->frameAt(strip(row)->width() - 1), 1) << row;
    }
    const bool own = inContact(6, 1);
    editor->toggleCurrentFrame(ContactEdit::jointOfRow(LFoot));
    EXPECT_EQ(inContact(6, 1), !own);
    const QImage image = strip(LFoot)->grab().toImage();
    // Frame 1 takes up the full width, so a column near the left edge already shows its colour.
    EXPECT_EQ(QColor(image.pixel(3, image.height() / 2)),
        !own ? strip(LFoot)->contactColour() : strip(LFoot)->uncontactColour());
}

}  // namespace
