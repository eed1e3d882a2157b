/*
 * Shows the current actor's contacts frame by frame and writes the user's changes back to the
 * solver. Callbacks from the solver and the player are filtered by m_rawOpen and emitted again as
 * Qt signals, whose slots update the widgets. An edit goes the other way: a strip's menu action
 * reaches editRange(), which calls the ContactEditor, notes the frames in m_edited and reads that
 * range again through refreshFrames(). A recalculation ends in a full setJointsPixmap() instead,
 * started by the solver's callback. Slots that read contacts begin with editableActor(), which is
 * null until m_rawOpen is set.
 */
#include "app/recording/contactedit.h"

#include "app/shell/feedback/busyrun.h"

#include "app/recording/pixelslider.h"
#include "app/shell/widgets/pixelruler.h"

#include <QGridLayout>
#include <QLabel>
#include <QSizePolicy>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;
using zucore::solver::ContactEditor;
using zucore::solver::PlayController;

namespace {

// One strip's fixed data. The text is used twice: untranslated in the object names, and through
// tr() for the visible label.
struct CeRowInfo {
    const char* text;
    int joint;  // the solver's contact code
    int group;  // the contact option group
};

// Rows in layout order.
const CeRowInfo kCeRows[ContactEdit::kRows] = {
    {QT_TRANSLATE_NOOP("ContactEdit", "LHand"), ContactEditor::LeftHand, ActorSolver::HandsContact},
    {QT_TRANSLATE_NOOP("ContactEdit", "RHand"), ContactEditor::RightHand, ActorSolver::HandsContact},
    {QT_TRANSLATE_NOOP("ContactEdit", "LFoot"), ContactEditor::LeftFoot, ActorSolver::FeetContact},
    {QT_TRANSLATE_NOOP("ContactEdit", "RFoot"), ContactEditor::RightFoot, ActorSolver::FeetContact},
    {QT_TRANSLATE_NOOP("ContactEdit", "Hip"), ContactEditor::Hips, ActorSolver::HipContact},
};

// The order in which a refresh asks the solver: LHand, LFoot, RHand, RFoot, Hip.
const int kCeRefreshOrder[ContactEdit::kRows] = {0, 2, 1, 3, 4};

// The option groups with their rows, in the order the row visibility asks them.
struct CeGroupRows {
    int group;
    int rows[2];
    // How many entries of rows are valid. The hip group has one row, so the 0 that fills its
    // second place is not read as LHand.
    int count;
};
const CeGroupRows kCeGroups[] = {
    {ActorSolver::FeetContact, {2, 3}, 2},
    {ActorSolver::HandsContact, {0, 1}, 2},
    {ActorSolver::HipContact, {4, 0}, 1},
};

// The ruler sits in the grid row right below the strips, so this has to stay equal to kRows.
constexpr int kCeRulerRow = 5;

}  // namespace

// Builds the widgets first, then the connections, and registers with the solver singletons last,
// so a callback finds the strips, the ruler and the slots in place.
ContactEdit::ContactEdit(QWidget* parent)
    : QWidget(parent)
{
    buildLayout();
    for (int row = 0; row < kRows; ++row)
        connectStrip(row);
    // Slots run in the order they were connected: the strips and the ruler move first, then the
    // player is told to seek.
    connect(m_ruler, &PixelRuler::valueChanged, this, &ContactEdit::setValue);
    connect(m_ruler, &PixelRuler::valueChanged, this, &ContactEdit::setPlayPosition);

    // QOverload<> picks the signal without arguments; the delegate callback of the same name takes
    // three.
    connect(this, QOverload<>::of(&ContactEdit::fileOpened), this, &ContactEdit::onFileOpened);
    connect(this, QOverload<>::of(&ContactEdit::fileClosed), this, &ContactEdit::onFileClosed);
    connect(this, &ContactEdit::playingRangeChanged, this, &ContactEdit::setBound);
    // Queued even from the GUI thread: the player's notification may come from inside the
    // play controller's lock.
    connect(this, &ContactEdit::playingPositionChanged, this, &ContactEdit::setValue, Qt::QueuedConnection);
    connect(this, &ContactEdit::actorChanged, this, &ContactEdit::onActorChanged);
    connect(this, &ContactEdit::sigEnableSmoothFilter, this, &ContactEdit::setJointsSmooth);
    connect(this, &ContactEdit::sigActorRecalculated, this, &ContactEdit::slotActorRecalculated);
    // The slot takes none of the signal's arguments. It asks the solver about the current actor,
    // whichever actor the notice was for.
    connect(this, &ContactEdit::sigContactPointChanged, this, &ContactEdit::setContactJoints);

    PlayController::instance().addDelegate(this);
    PlayController::instance().addPlayingDelegate(this);
    ActorsManager::instance().addDelegate(this);
    ActorSolver::instance().addSolvingFactorsListener(this);
}

// Unregisters from all four lists while the object is still whole; the child widgets are deleted
// later, by the QWidget destructor.
ContactEdit::~ContactEdit()
{
    PlayController::instance().removeDelegate(this);
    PlayController::instance().removePlayingDelegate(this);
    ActorsManager::instance().removeDelegate(this);
    ActorSolver::instance().removeSolvingFactorsListener(this);
}

void ContactEdit::buildLayout()
{
    m_grid = new QGridLayout(this);
    m_grid->setSpacing(0);
    for (int row = 0; row < kRows; ++row) {
        Row& r = m_rows[row];
        r.strip = new PixelSlider(this);
        r.strip->setObjectName(QStringLiteral("strip_%1").arg(QLatin1String(kCeRows[row].text)));
        r.strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        r.label = new QLabel(this);
        r.label->setObjectName(QStringLiteral("label_%1").arg(QLatin1String(kCeRows[row].text)));
        // The rows may get thinner than a line of text when the dock is small.
        r.label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
        m_grid->addWidget(r.strip, row, 1);
        m_grid->addWidget(r.label, row, 3);
        // Equal stretch gives the strips equal heights. setContactJoints() sets it to 0 for hidden
        // rows so that the others take their space.
        m_grid->setRowStretch(row, 1);
    }
    m_ruler = new PixelRuler(this);
    m_ruler->setObjectName(QStringLiteral("ruler"));
    auto* rulerBox = new QVBoxLayout;
    rulerBox->setContentsMargins(0, 0, 0, 0);
    rulerBox->setSpacing(0);
    rulerBox->addStretch();
    rulerBox->addWidget(m_ruler);
    rulerBox->setSizeConstraint(QLayout::SetMinimumSize);
    // Spans columns 0 to 2, which are the strips and the two narrow margins beside them, but not
    // the labels in column 3.
    m_grid->addLayout(rulerBox, kCeRulerRow, 0, 1, 3);
    m_grid->setRowStretch(kCeRulerRow, 0);
    const int stretches[4] = {0, 1, 0, 0};
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, stretches[c]);
    // Keeps the strips' columns in line with the ruler's scale, which starts half a marker in.
    const int half = m_ruler->markerWidth() / 2;
    // With a marker 11 wide, for example, half is 5, and the strips begin 5 pixels after the
    // ruler's left edge and end 5 pixels before its right edge.
    m_grid->setColumnMinimumWidth(0, half);
    m_grid->setColumnMinimumWidth(2, half);
    retranslateUi();
}

// Joins one strip to the editor. The lambdas capture the joint code by value, so the same slots
// serve all rows.
void ContactEdit::connectStrip(int row)
{
    PixelSlider* s = m_rows[row].strip;
    const int joint = kCeRows[row].joint;
    connect(s, &PixelSlider::valueChanged, this, &ContactEdit::setValue);
    connect(s, &PixelSlider::valueChanged, this, &ContactEdit::setPlayPosition);
    connect(s, &PixelSlider::valueChanged2, this, &ContactEdit::setValue2);
    connect(s, &PixelSlider::menuAboutToHide, this, &ContactEdit::restorePlayingState);
    // The second argument is the edit mode: 0 sets contact, 1 sets no contact, and -1 drops the
    // user's edit and returns to the solver's default.
    connect(s, &PixelSlider::contactActionClicked, this, [this, joint](long b, long e) { editRange(joint, 0, b, e); });
    connect(
        s, &PixelSlider::uncontactActionClicked, this, [this, joint](long b, long e) { editRange(joint, 1, b, e); });
    connect(s, &PixelSlider::defaultActionClicked, this, [this, joint](long b, long e) { editRange(joint, -1, b, e); });
    // The frame count is read when the action is clicked, since another recording may have been
    // opened after the connection was made.
    connect(s, &PixelSlider::recalcAllActionClicked, this,
        [this] { recalculate(0, long(PlayController::instance().totalFrames()) - 1); });
    connect(s, &PixelSlider::recalcCurrentToEndActionClicked, this,
        [this](long current) { recalculate(current, long(PlayController::instance().totalFrames()) - 1); });
    connect(s, &PixelSlider::recalcSelectedActionClicked, this, [this](long b, long e) { recalculate(b, e); });
}

PixelSlider* ContactEdit::strip(int row) const
{
    return row >= 0 && row < kRows ? m_rows[row].strip : nullptr;
}

QLabel* ContactEdit::label(int row) const
{
    return row >= 0 && row < kRows ? m_rows[row].label : nullptr;
}

// A row outside 0 to 4 gives Hips, whereas strip() and label() give null for it.
ContactEdit::EContactJoint ContactEdit::jointOfRow(int row)
{
    return EContactJoint(row >= 0 && row < kRows ? kCeRows[row].joint : ContactEditor::Hips);
}

// Qt sets WA_ForceDisabled when setEnabled(false) is called on this widget itself, not when it is
// merely disabled along with its parent. onFileClosed() sets it and onFileOpened() clears it.
bool ContactEdit::editorEnabled() const
{
    // Its own state: the panel around it may be disabled for a moment while it changes.
    return !testAttribute(Qt::WA_ForceDisabled);
}

ContactEdit::Actor* ContactEdit::editableActor() const
{
    return m_rawOpen.load() ? ActorsManager::instance().currentActor() : nullptr;
}

// ---- notifications from the solver layer ----------------------------------------------------

void ContactEdit::fileOpened(const std::string&, int rawMode, PlayController*)
{
    if (rawMode != 1)
        return;
    // Set before the signal, because the slots behind it call editableActor(), which returns null
    // while the flag is false.
    m_rawOpen.store(true);
    emit fileOpened();
}

void ContactEdit::fileClosed(int, PlayController*)
{
    // The close of a recording that was not announced as raw is ignored, as the editor was never
    // filled for it.
    if (!m_rawOpen.load())
        return;
    m_rawOpen.store(false);
    emit fileClosed();
}

void ContactEdit::playRangeChanged(int first, int last)
{
    if (m_rawOpen.load())
        emit playingRangeChanged(first, last);
}

void ContactEdit::playing(int frame, int, PlayController*)
{
    // The player's thread, inside the play controller's lock: only a queued signal.
    if (m_rawOpen.load())
        emit playingPositionChanged(frame);
}

void ContactEdit::currentActorChanged(Actor* now, Actor*, zucore::solver::ActorsManagerBase*)
{
    // A change to no actor is dropped, so the strips keep their last content until a new actor
    // arrives or the recording closes.
    if (m_rawOpen.load() && now)
        emit actorChanged(now);
}

void ContactEdit::smoothFilterEnabled(bool on, Actor* actor)
{
    if (m_rawOpen.load())
        emit sigEnableSmoothFilter(on, actor);
}

void ContactEdit::framesCalculationFinished(int first, int last, Actor* actor)
{
    if (m_rawOpen.load())
        emit sigActorRecalculated(first, last, actor);
}

void ContactEdit::contactOptionChanged(int option, bool on, Actor* actor)
{
    if (m_rawOpen.load())
        emit sigContactPointChanged(EContactPoint(option), on, actor);
}

// ---- slots -------------------------------------------------------------------------------

void ContactEdit::setValue(long value)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!editorEnabled())
        return;
    for (Row& r : m_rows)
        r.strip->setValuePrivate(value);
    m_ruler->setValuePrivate(int(value));
}

void ContactEdit::setPlayPosition(long value)
{
    PlayController::instance().setPlayingPosition(int(value));
}

// Follows a range selection: the head goes to the moving end and the player seeks there. The first
// call saves the play state and pauses a running player; restorePlayingState() undoes this when
// the menu hides.
void ContactEdit::setValue2(long begin, long end)
{
    (void)begin;
    if (!editorEnabled())
        return;
    PlayController& pc = PlayController::instance();
    // Taken once per selection. A second save would find the player already paused by the first
    // call, and playback would not resume afterwards.
    if (!m_restorePending) {
        m_savedPlayState = pc.state();
        if (m_savedPlayState == PlayController::Playing || m_savedPlayState == PlayController::ReversePlaying)
            pc.pause(true);
        m_restorePending = true;
    }
    for (Row& r : m_rows)
        r.strip->setValuePrivate(end);
    m_ruler->setValuePrivate(int(end));
    pc.setPlayingPosition(int(end));
}

void ContactEdit::restorePlayingState(long begin, long end)
{
    // The menu may also close when no selection came before it; then there is no saved state, and
    // the player is left alone.
    if (!m_restorePending)
        return;
    m_restorePending = false;
    PlayController& pc = PlayController::instance();
    switch (m_savedPlayState) {
    case PlayController::Paused:
    case PlayController::Stopped:
        pc.setPlayingPosition(int(begin));
        break;
    case PlayController::Playing:
        // Playback resumes at the edge from which it runs through the selection. With begin 40 and
        // end 10, forward play starts at 10 and reverse play at 40.
        pc.setPlayingPosition(int(std::min(begin, end)));
        pc.play(true);
        break;
    case PlayController::ReversePlaying:
        pc.setPlayingPosition(int(std::max(begin, end)));
        pc.reversePlay(true);
        break;
    default:
        break;
    }
}

void ContactEdit::setBound(long minBound, long maxBound)
{
    // The window stays inside the recording's frames.
    const long total = PlayController::instance().totalFrames();
    // With 100 frames, a range of 20 to 150 becomes 20 to 99. Without a frame count the upper
    // bound is taken as given.
    if (total > 0)
        maxBound = std::min(maxBound, total - 1);
    // A range that is empty or lies wholly beyond the last frame leaves the present bounds as they
    // are.
    if (minBound > maxBound)
        return;
    for (Row& r : m_rows)
        r.strip->setMinMaxBoundPrivate(minBound, maxBound);
    m_ruler->setMinMaxBoundPrivate(int(minBound), int(maxBound));
}

// Rebuilds all strips from the solver for every frame of the recording: contacts, edit marks,
// value range and bounds. refreshFrames() is the cheaper way when only a few frames changed.
void ContactEdit::setJointsPixmap()
{
    Actor* actor = editableActor();
    if (!actor)
        return;
    PlayController& pc = PlayController::instance();
    const int total = pc.totalFrames();
    if (total <= 0) {
        // Nothing to show or ask for.
        for (Row& r : m_rows) {
            r.frames.clear();
            r.strip->clearPixmap();
        }
        return;
    }
    ContactEditor& solver = ContactEditor::instance();
    for (int row : kCeRefreshOrder) {
        Row& r = m_rows[row];
        // The strip lets go of its copy first, so the buffer is refilled where it is.
        r.strip->setPixmap(QVector<bool>());
        r.frames.resize(total);
        bool* out = r.frames.data();
        const int joint = kCeRows[row].joint;
        // The solver's status is true for a frame without contact, the strip's value is true for
        // one with contact, hence the negation.
        for (int i = 0; i < total; ++i)
            out[i] = !solver.getContactStatus(joint, i, actor);
        r.strip->setPixmap(r.frames);
        QVector<bool>& edited = editedRow(row);
        // Fits the marks to the recording: added frames count as unedited, and marks beyond the
        // end are dropped.
        edited.resize(total);
        r.strip->setEditedFrames(edited);
    }
    auto [first, last] = pc.playRange();
    // With 50 frames, a play range of 10 to 80 is cut to 10 to 49. A range of 60 to 80 becomes 60
    // to 49, which the test below replaces by 0 to 49.
    last = std::min(last, total - 1);
    // A range left over from another recording gives the whole recording.
    if (first < 0 || first > last) {
        first = 0;
        last = total - 1;
    }
    for (Row& r : m_rows) {
        r.strip->setMinMaxValuePrivate(0, total - 1);
        r.strip->setMinMaxBoundPrivate(first, last);
    }
    m_ruler->setMinMaxBoundPrivate(first, last);
    for (Row& r : m_rows)
        r.strip->setUsed(true);
    for (Row& r : m_rows)
        r.strip->update();
}

// Shows just the rows whose contact option is on. This applies in sensor combination mode 2; in
// other modes all rows stay visible whatever the options say.
void ContactEdit::setContactJoints()
{
    Actor* actor = editableActor();
    if (!actor)
        return;
    ActorSolver& solver = ActorSolver::instance();
    if (solver.sensorCombinationMode(actor) != 2) {
        showAllRows();
        return;
    }
    for (const CeGroupRows& g : kCeGroups) {
        const bool on = solver.contactOption(g.group, actor);
        for (int i = 0; i < g.count; ++i) {
            const int row = g.rows[i];
            m_rows[row].strip->setVisible(on);
            m_rows[row].label->setVisible(on);
            m_grid->setRowStretch(row, on ? 1 : 0);
        }
    }
    m_grid->setRowStretch(kCeRulerRow, 0);
}

void ContactEdit::showAllRows()
{
    for (int row = 0; row < kRows; ++row) {
        m_rows[row].strip->setVisible(true);
        m_rows[row].label->setVisible(true);
        m_grid->setRowStretch(row, 1);
    }
    m_grid->setRowStretch(kCeRulerRow, 0);
}

// Allows editing in the strips only in sensor combination mode 2.
void ContactEdit::setJointsGroup()
{
    Actor* actor = editableActor();
    if (!actor)
        return;
    const bool fullBody = ActorSolver::instance().sensorCombinationMode(actor) == 2;
    for (Row& r : m_rows)
        r.strip->setEditable(fullBody);
}

void ContactEdit::setJointsSmooth()
{
    Actor* actor = editableActor();
    if (!actor)
        return;
    const bool smooth = ActorSolver::instance().isSmoothFilterEnabled(actor);
    for (Row& r : m_rows)
        r.strip->setSmoothFactorEnabled(smooth);
}

// Returns the current actor's edit marks for one row, creating them on first use. Callers check
// for an actor beforehand, otherwise the entry would be filed under null. The reference holds only
// until m_edited changes.
QVector<bool>& ContactEdit::editedRow(int row)
{
    QVector<QVector<bool>>& rows = m_edited[editableActor()];
    if (rows.size() != kRows)
        rows.resize(kRows);
    return rows[row];
}

void ContactEdit::markEdited(int joint, int first, int last, bool edited)
{
    const int total = PlayController::instance().totalFrames();
    for (int row = 0; row < kRows; ++row) {
        if (kCeRows[row].joint != joint)
            continue;
        QVector<bool>& e = editedRow(row);
        if (e.size() != total)
            e.resize(total);
        // Clamped at both ends, so a range reaching outside the recording marks only the frames
        // that exist.
        for (int f = std::max(first, 0); f <= std::min(last, total - 1); ++f)
            e[f] = edited;
    }
}

void ContactEdit::refreshFrames(int first, int last)
{
    Actor* actor = editableActor();
    const int total = PlayController::instance().totalFrames();
    if (!actor || total <= 0)
        return;
    first = std::max(first, 0);
    last = std::min(last, total - 1);
    ContactEditor& solver = ContactEditor::instance();
    for (int row : kCeRefreshOrder) {
        Row& r = m_rows[row];
        // A row of another length cannot be patched in part, since the frames outside the range
        // would be missing or stale.
        if (r.frames.size() != total) {
            setJointsPixmap();  // the rows do not match the recording: all of it once
            return;
        }
        // Releasing the strip's share first keeps data() from copying the whole row. The values
        // outside first to last stay in r.frames and are not asked for again.
        r.strip->setPixmap(QVector<bool>());
        bool* out = r.frames.data();
        const int joint = kCeRows[row].joint;
        for (int i = first; i <= last; ++i)
            out[i] = !solver.getContactStatus(joint, i, actor);
        r.strip->setPixmap(r.frames);
        QVector<bool>& edited = editedRow(row);
        edited.resize(total);
        r.strip->setEditedFrames(edited);
        r.strip->update();
    }
}

// Applies one menu action to a range of frames. The order matters: the solver is changed first,
// then the marks, and refreshFrames() reads both.
void ContactEdit::editRange(int joint, int mode, long begin, long end)
{
    Actor* actor = editableActor();
    if (!actor)
        return;
    const long total = PlayController::instance().totalFrames();
    // The ends may come in either order. Begin 12 and end 8 become first 8 and count 5, as both
    // ends belong to the range.
    if (begin > end)
        std::swap(begin, end);
    begin = std::max(begin, 0L);
    end = std::min(end, total - 1);
    if (begin > end)
        return;
    ContactEditor& solver = ContactEditor::instance();
    const int first = int(begin), count = int(end - begin + 1);
    if (mode == 0 || mode == 1) {
        if (count == 1)
            solver.editContact(joint, mode, first, actor);
        else
            solver.batchEditContact(joint, mode, first, count, actor);
    } else if (count == 1) {
        solver.resetContactEditStatus(joint, first, actor);
    } else {
        solver.batchResetContactEditStatus(joint, first, count, actor);
    }
    // Modes 0 and 1 mark the frames as edited; a reset clears their marks.
    markEdited(joint, first, first + count - 1, mode == 0 || mode == 1);
    refreshFrames(first, first + count - 1);
}

// Has the solver compute the frames again, with the range cut to the recording. With no frames,
// last becomes -1 and nothing is started.
void ContactEdit::recalculate(long first, long last)
{
    Actor* actor = editableActor();
    if (!actor)
        return;
    const long total = PlayController::instance().totalFrames();
    first = std::max(first, 0L);
    last = std::min(last, total - 1);
    if (first > last)
        return;
    // The solver hands its work to this callback, which runs it through busyrun with the top-level
    // window.
    ActorSolver::instance().calculateFrames(
        int(first), int(last), actor, [this](const std::function<void()>& solve) { busyrun::run(window(), solve); });
    // The strips are refreshed once, by the solver's notice of the finished frames.
}

int ContactEdit::editableCurrentFrame(Actor** actor) const
{
    *actor = editableActor();
    if (!*actor)
        return -1;
    PlayController& pc = PlayController::instance();
    const int frame = pc.playingPosition();
    // A position at or past the frame count gives -1. A negative position passes through
    // unchanged, which is why callers test for less than 0.
    return frame < pc.totalFrames() ? frame : -1;
}

void ContactEdit::toggleCurrentFrame(EContactJoint eCj)
{
    Actor* actor = nullptr;
    const int frame = editableCurrentFrame(&actor);
    if (frame < 0)
        return;
    ContactEditor& solver = ContactEditor::instance();
    const bool free = solver.getContactStatus(eCj, frame, actor);
    // A true status means no contact, so mode 0 sets the contact; otherwise mode 1 removes it.
    solver.editContact(eCj, free ? 0 : 1, frame, actor);
    markEdited(eCj, frame, frame, true);
    refreshFrames(frame, frame);
}

// Drops the user's edit at the play head, so the strip shows the solver's own result there and the
// edit mark goes away.
void ContactEdit::resetCurrentFrame(EContactJoint eCj)
{
    Actor* actor = nullptr;
    const int frame = editableCurrentFrame(&actor);
    if (frame < 0)
        return;
    ContactEditor::instance().resetContactEditStatus(eCj, frame, actor);
    markEdited(eCj, frame, frame, false);
    refreshFrames(frame, frame);
}

void ContactEdit::retranslateUi()
{
    for (int row = 0; row < kRows; ++row)
        m_rows[row].label->setText(tr(kCeRows[row].text));
    for (Row& r : m_rows)
        r.strip->retranslateUi();
}

// ---- state -------------------------------------------------------------------------------

void ContactEdit::onFileOpened()
{
    // The marks belong to the previous recording's frames and actors, so they go before anything
    // is drawn.
    m_edited.clear();
    if (!ActorsManager::instance().currentActor()) {
        // Nothing to edit: stays as closed.
        onFileClosed();
        return;
    }
    setEnabled(true);
    setJointsSmooth();
    setContactJoints();
    setJointsGroup();
    setJointsPixmap();
}

void ContactEdit::onFileClosed()
{
    setEnabled(false);
    m_edited.clear();
    // Forgets a pending restore, so a menu that closes later does not seek or start the player.
    m_restorePending = false;
    for (Row& r : m_rows) {
        r.strip->clearPixmap();
        r.frames.clear();
    }
    m_ruler->resetBounds();
    // setContactJoints() could not do this, because it returns early when there is no editable
    // actor.
    showAllRows();
}

// Reads everything for the new actor. Edit marks are kept per actor, so going back to an earlier
// actor in the same recording shows its marks again.
void ContactEdit::onActorChanged(Actor* pNewCurrentActor)
{
    if (!pNewCurrentActor)
        return;
    setJointsSmooth();
    setContactJoints();
    setJointsGroup();
    setJointsPixmap();
}

// Reads all frames of the current actor again and ignores the reported range. The edit marks
// survive a recalculation.
void ContactEdit::slotActorRecalculated(int, int, Actor*)
{
    setJointsPixmap();
}
