/*
 * Takes a group of actors through a list of poses: each pose counts down, runs, and is then
 * accepted, put on a result page with Retry and Skip, or ends the run by time-out. nextPos()
 * starts each pose and also closes the run, saving and reporting per actor. For solver poses the
 * solver's progress decides; the steady pose needs both the devices' correction answers and the
 * solver's verdict on the stance. phase_ tells the handlers which events still count, so it has to
 * change before a step that can trigger them. During the steady check the dialog replaces the
 * devices' own delegates and must give them back before it moves on or ends.
 */
#include "app/workspace/calibration/calibratingdlg.h"

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTimerEvent>
#include <QUrl>

#include <algorithm>

#include "app/actorsetup/sensormap/modeltemplate.h"
#include "app/workspace/calibration/gposemodelview.h"
#include "resources/calibration/calibration_resources.h"
#include "ui_calibratingdlg.h"
#include "zucore/comm/requireresult.h"

// Queued signal arguments are copied through Qt's meta-type system, so this pointer type has to be
// declared here and registered in the constructor.
Q_DECLARE_METATYPE(zucore::solver::Actor*)

namespace {

// Coverage of a set of actors: the lowest rank of their combination modes.
enum Coverage { SingleArm = 0, UpperBody = 1, FullBody = 2 };

// Ranks grow with coverage, so callers can take a minimum. Modes other than 0, 1 and 4, unknown
// ones included, count as full body.
int rankOfMode(int mode)
{
    if (mode == 0 || mode == 4) return SingleArm;
    if (mode == 1) return UpperBody;
    return FullBody;
}

// A pose picture as a pixmap in the raster engine's own format, made once per picture. The
// label would otherwise turn its image into a pixmap on every paint, and Qt converts an
// image of this size on its global thread pool, a path seen to corrupt the GUI thread's
// stack when other threads are busy. The pixels are premultiplied here, one by one, so no
// conversion runs at all.
QPixmap posePixmap(const QString& picture)
{
    // Keyed by file name and kept until the program ends. A picture that fails to load is cached
    // as a null pixmap too, so it is not tried again.
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(picture);
    if (it != cache.end())
        return it.value();
    const QImage source(QStringLiteral(":/pic/resources/pic/") + picture);
    QImage premultiplied(source.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < source.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(premultiplied.scanLine(y));
        // pixel() yields unpremultiplied colour, while the target format stores colour already
        // scaled by alpha: red 255 at alpha 128 becomes 128, and opaque pixels stay as they are.
        for (int x = 0; x < source.width(); ++x)
            line[x] = qPremultiply(source.pixel(x, y));
    }
    return cache.insert(picture, QPixmap::fromImage(premultiplied)).value();
}

}  // namespace

// The comma expression makes the resource initialisation run before the form object is created,
// and so before setupUi() can ask for a picture.
CalibratingDlg::CalibratingDlg(CalibrationServices& services, QWidget* parent)
    : QDialog(parent), services_(services), ui_((initCalibrationResources(), new Ui::CalibratingDlg))
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    ui_->calibrationProgress->hide();
    // Keeps the form's own hint, because rejectionHint() may replace the label's text and
    // showResultPage(false) has to put it back.
    steadyHint_ = ui_->GPosFailedHint->text();
    ui_->GPosFailedHint->setWordWrap(true);

    qRegisterMetaType<zucore::solver::Actor*>("zucore::solver::Actor*");
    qRegisterMetaType<double>("double");
    // The progress signal is explicitly queued: a report is handled later in the dialog's own
    // thread, even if it is raised within a call the dialog itself is making.
    connect(this, &CalibratingDlg::progressChanged, this, &CalibratingDlg::changeProgress);
    connect(this, &CalibratingDlg::S_finishedPos, this, &CalibratingDlg::finishedPos);
    connect(this, &CalibratingDlg::S_OnRequireResult, this, &CalibratingDlg::OnUiRequireResult);
    connect(this, &CalibratingDlg::sigOnCalibrationProgress, this, &CalibratingDlg::slotOnCalibrationProgress,
            Qt::QueuedConnection);

    // Registered only after the form and the connections are in place, so a report that comes at
    // once finds everything it needs.
    services_.addCalibrationDelegate(this);
    services_.addActorsDelegate(this);
    ui_->cancel->setFocus();
}

CalibratingDlg::~CalibratingDlg()
{
    // Marked as finished first, so that any handler still reached during the teardown drops its
    // event.
    phase_ = Phase::Finished;
    stopPoseTimers();
    restoreDeviceDelegates();
    // Returns only when no progress call into this dialog runs any more.
    services_.removeCalibrationDelegate(this);
    services_.removeActorsDelegate(this);
}

// Returns 0 without opening the dialog when nextPos() has no pose to start; an empty pose list
// goes straight to its closing branch. The first pose is prepared before exec(), but its countdown
// only advances once the event loop runs.
int CalibratingDlg::execForPoses(const QList<Actor*>& actors, const QList<int>& poses)
{
    for (Actor* a : actors) progress_[a] = 0.0;
    poses_ = poses;
    showResultPage(false);
    if (!nextPos()) return 0;
    return exec();
}

// Gives -1 when the index lies outside the list, which matches none of the poses the callers
// compare with.
int CalibratingDlg::currentPose() const { return poses_.value(currentIndex_.load(), -1); }

// Touches no member and only posts the report; the lookup of the actor and all state changes
// happen in slotOnCalibrationProgress().
void CalibratingDlg::progress(Actor* actor, double fraction)
{
    emit sigOnCalibrationProgress(actor, fraction);
}

// An empty group answers false, so the special cases for this sensor type are not taken when no
// actor is left.
bool CalibratingDlg::allActorsKova()
{
    if (progress_.isEmpty()) return false;
    for (Actor* a : progress_.keys())
        if (services_.sensorType(a) != 1) return false;
    return true;
}

// The least covered actor decides for the group: modes 2 and 1 rank as FullBody and UpperBody, so
// the result is UpperBody. With no actors it stays FullBody.
int CalibratingDlg::coverage()
{
    int rank = FullBody;
    for (Actor* a : progress_.keys()) rank = std::min(rank, rankOfMode(services_.combinationMode(a)));
    return rank;
}

// Zero stands for "not running", so stopping a timer twice does no harm. Resetting the id also
// keeps timerEvent() from matching a stopped timer.
void CalibratingDlg::stopTimer(int& id)
{
    if (id) killTimer(id);
    id = 0;
}

void CalibratingDlg::stopPoseTimers()
{
    stopTimer(countdownTimer_);
    stopTimer(beepTimer_);
    stopTimer(timeoutTimer_);
    stopTimer(steadyTimer_);
}

// Closing a visible dialog leads to reject(), which repeats these steps. That is harmless, since
// the timer ids are already zero and the saved delegates already cleared.
void CalibratingDlg::endRun()
{
    phase_ = Phase::Finished;
    stopPoseTimers();
    restoreDeviceDelegates();
    if (isVisible()) close();
}

void CalibratingDlg::reject()
{
    phase_ = Phase::Finished;
    stopPoseTimers();
    restoreDeviceDelegates();
    QDialog::reject();
}

// Returns true when a pose was started and false when the run is over. Once phase_ is Finished it
// refuses to go on, so callers coming from the result page set Idle first.
bool CalibratingDlg::nextPos()
{
    if (phase_ == Phase::Finished) return false;
    stopPoseTimers();
    if (nextIndex_ >= poses_.size()) {
        phase_ = Phase::Finished;
        restoreDeviceDelegates();
        if (isVisible()) close();
        const bool heldSteady = poses_.contains(SteadyPose);
        const QList<Actor*> actors = progress_.keys();
        QStringList results;
        bool allSaved = true;
        const bool anySolverPose = poses_.contains(TPose) || poses_.contains(APose) || poses_.contains(SPose);
        for (Actor* a : actors) {
            // posed_ collects actors accepted in at least one solver pose and is not cleared
            // between poses. An actor who passed the T-Pose but was rejected in a skipped S-Pose
            // is therefore still saved. A list holding only the steady pose bypasses this test.
            if (anySolverPose && !posed_.contains(a)) {
                // every solver pose was rejected and skipped: nothing to save
                results << tr("%1: not calibrated: every pose was rejected.").arg(services_.actorName(a));
                allSaved = false;
                continue;
            }
            const bool saved = services_.saveCalibrationData(a);
            if (heldSteady && saved && !services_.isCalibrated(a)) services_.setCalibrated(a);
            allSaved = allSaved && saved;
            results << (saved ? tr("%1: calibrated and saved.")
                              : tr("%1: calibrated, but the calibration could not be saved."))
                           .arg(services_.actorName(a));
        }
        // The finger positions are zeroed in a second pass, after the saving of all actors is
        // done.
        for (Actor* a : actors)
            if (services_.hasFingerSensors(a)) services_.zeroOutPosition(a);
        // the user learns how it ended for each actor, in the order of their names
        std::sort(results.begin(), results.end());
        if (!results.isEmpty())
            services_.messageBox(results.join(QLatin1Char('\n')), allSaved ? 0 : 2);
        return false;
    }

    // These records belong to one attempt at one pose; left over, they would make a retry fail on
    // the previous attempt's rejections.
    rejected_.clear();
    sameStance_.clear();
    stanceAwaited_.clear();
    ui_->calibrationProgress->hide();
    ui_->readyState->show();
    const int pose = poses_.at(nextIndex_);
    showPose(pose);
    // From here until the increment at the end both indexes are equal, so nextIndex_ - 1 means the
    // previous pose in the countdown choice below. Afterwards nextIndex_ is one ahead, which Retry
    // relies on.
    currentIndex_ = nextIndex_;
    for (auto it = progress_.begin(); it != progress_.end(); ++it) it.value() = 0.0;
    if (pose == SteadyPose && resultViews_.isEmpty()) createResultViews();

    // With sensor type 1 for all actors and gyro type 1, the list T, A, S counts down from 3, 5
    // and 5: the A-Pose is not the first, and the S-Pose follows an A-Pose.
    if (pose == APose && nextIndex_ != 0 && allActorsKova())
        countdown_ = 5;
    else if (nextIndex_ != 0 && poses_.at(nextIndex_ - 1) == APose && services_.gyroType() == 1)
        countdown_ = 5;
    else
        countdown_ = 3;

    ui_->calibrationProgress->setValue(0);
    ui_->readyNum->clear();
    lastProgress_ = 0;
    phase_ = Phase::Countdown;
    countdownTimer_ = startTimer(services_.timings.countdownMs, Qt::CoarseTimer);
    ++nextIndex_;
    return true;
}

QString CalibratingDlg::poseName(int pose)
{
    switch (pose) {
    case TPose:
        return tr("T-Pose");
    case APose:
        return tr("A-Pose");
    case SPose:
        return tr("S-Pose");
    case SteadyPose:
        return tr("Steady-Pose");
    default:
        return QString();
    }
}

// Names only the actors below 1.0. The small addend stops truncation from losing a point: 0.29 *
// 100 falls just under 29 in floating point but is shown as 29. The heading is added after sorting
// so that it stays on top.
QString CalibratingDlg::timeoutText() const
{
    QStringList lines;
    const QString pose = poseName(currentPose());
    for (auto it = progress_.begin(); it != progress_.end(); ++it)
        if (it.value() < 1.0)
            lines << tr("%1: the %2 was rejected (%3 % reached in time).")
                         .arg(services_.actorName(it.key()), pose)
                         .arg(int(it.value() * 100.0 + 1e-9));
    std::sort(lines.begin(), lines.end());
    lines.prepend(tr("Calibration timeout!"));
    return lines.join(QLatin1Char('\n'));
}

// Goes through actors rather than devices, so actors who share a failed device each get their own
// line.
QString CalibratingDlg::checkFailedText() const
{
    QStringList lines;
    const QString pose = poseName(SteadyPose);
    for (auto it = checkedDeviceOf_.begin(); it != checkedDeviceOf_.end(); ++it)
        if (answers_.value(it.value()) == Answer::Failed)
            lines << tr("%1: the %2 was rejected (the sensor check failed).").arg(services_.actorName(it.key()), pose);
    std::sort(lines.begin(), lines.end());
    lines.prepend(tr("Calibration failed."));
    return lines.join(QLatin1Char('\n'));
}

// Chooses the picture by the group's coverage: the T-Pose has one for each rank, the A-Pose shares
// one between single arm and upper body. An unknown pose returns early and leaves the previous
// picture and title standing.
void CalibratingDlg::showPose(int pose)
{
    const int cov = coverage();
    QString picture;
    QString caption;
    QString title;
    switch (pose) {
    case TPose:
        picture = cov == SingleArm ? QStringLiteral("singleArmT-Pos.png")
                  : cov == UpperBody ? QStringLiteral("upbodyT-Pos.png")
                                     : QStringLiteral("T-Pos.png");
        caption = title = poseName(pose);
        break;
    case APose:
        picture = cov == FullBody ? QStringLiteral("A-Pos.png") : QStringLiteral("upbodyA-Pos.png");
        caption = title = poseName(pose);
        break;
    case SPose:
        picture = QStringLiteral("S-Pos.png");
        caption = title = poseName(pose);
        break;
    case SteadyPose:
        picture = QStringLiteral("Steady-pos.png");
        caption = tr("Steady - Pose");
        title = poseName(pose);
        break;
    default:
        return;
    }
    const QString text = QStringLiteral("<img src=\"qrc:/pic/resources/pic/%1\" /><hr/><br/>%2").arg(picture, caption);
    ui_->posPicture->setText(text);
    // A label's rich text loads no "qrc:" image by itself: its document gets the picture,
    // and the text is laid out again.
    if (auto* doc = ui_->posPicture->findChild<QTextDocument*>()) {
        doc->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("qrc:/pic/resources/pic/") + picture),
            posePixmap(picture));
        doc->markContentsDirty(0, doc->characterCount());
        // The value stays the same; the call is made because setting the indent causes the label
        // to compute its layout again.
        ui_->posPicture->setIndent(ui_->posPicture->indent());
    }
    setWindowTitle(title);

    if (pose == TPose && allActorsKova()) {
        ui_->HandPoseLabel->move(cov == FullBody ? QPoint(80, 140) : QPoint(20, 140));
        ui_->HandPoseLabel->show();
    } else {
        ui_->HandPoseLabel->hide();
    }
}

// An event whose timer has been stopped meanwhile matches no stored id and falls through to the
// base class.
void CalibratingDlg::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == 0) return;
    if (id == countdownTimer_)
        countdownTick();
    else if (id == beepTimer_)
        services_.playCue(CalibrationCue::Start);
    else if (id == timeoutTimer_)
        poseTimedOut();
    else if (id == steadyTimer_)
        steadyTick();
    else
        QDialog::timerEvent(event);
}

// Starting from 3, the ticks show 3, 2 and 1, and the fourth starts the pose, so the wait is four
// intervals rather than three.
void CalibratingDlg::countdownTick()
{
    if (phase_ != Phase::Countdown) {
        stopTimer(countdownTimer_);
        return;
    }
    if (countdown_ == 0) {
        stopTimer(countdownTimer_);
        ui_->readyNum->clear();
        services_.playCue(CalibrationCue::Start);
        lastProgress_ = 0;
        // The phase and both timers are set before the calibration starts: handlers drop reports
        // outside Calibrating, and a steady check that fails at once stops these timers on its way
        // to the result page. Started later, they would run on behind that page.
        phase_ = Phase::Calibrating;
        beepTimer_ = startTimer(services_.timings.beepMs, Qt::CoarseTimer);
        timeoutTimer_ = startTimer(services_.timings.timeoutMs, Qt::CoarseTimer);
        startPoseCalibration();
        --countdown_;
        return;
    }
    services_.playCue(CalibrationCue::Tick);
    ui_->readyNum->setText(QStringLiteral("<h1>%1</h1>").arg(countdown_));
    --countdown_;
}

void CalibratingDlg::startPoseCalibration()
{
    ui_->calibrationProgress->show();
    ui_->readyState->hide();
    const int pose = currentPose();
    if (pose == SteadyPose) {
        startSteadyCheck();
        return;
    }

    const QList<Actor*> actors = progress_.keys();
    // Actors may share a device, so the list of devices already addressed keeps each from getting
    // the A-Pose command twice.
    if (pose == APose && allActorsKova()) {
        QList<zucore::EquipmentExt*> sent;
        for (Actor* a : actors) {
            if (services_.sensorType(a) != 1) continue;
            zucore::EquipmentExt* d = services_.deviceOf(a);
            if (!d || sent.contains(d)) continue;
            sent << d;
            services_.beginAPose(d);
        }
    }
    const int index = currentIndex_;
    // The solver's steps are reset at the first pose it calibrates: index 0 for T, A, S, but index
    // 1 for Steady, T, A. Retrying that pose resets them again.
    const bool firstSolverPose = (index == 0 && poses_.value(0) != SteadyPose) ||
                                 (index == 1 && poses_.value(0) == SteadyPose);
    if (firstSolverPose)
        for (Actor* a : actors) services_.resetCalibrationSteps(a);
    // The loop runs over a copy of the keys, so each actor is looked up again in case it was
    // removed during an earlier call.
    for (Actor* a : actors)
        if (progress_.contains(a)) services_.calibrateAvatar(pose, a);
}

void CalibratingDlg::startSteadyCheck()
{
    answers_.clear();
    checkedDeviceOf_.clear();
    const QList<Actor*> actors = progress_.keys();
    QList<zucore::EquipmentExt*> failedAtOnce;
    for (Actor* a : actors) {
        zucore::EquipmentExt* d = services_.deviceOf(a);
        // Actors without a device, or with one of another family, get no entry here, and
        // allResultsReceived() does not wait for them.
        if (!d || services_.deviceFamily(d) != 1) continue;
        checkedDeviceOf_[a] = d;
        if (answers_.contains(d)) continue;  // one correction per device
        // Saved only at the first takeover; a second save would record this dialog as the device's
        // original delegate.
        if (!savedDelegates_.contains(d)) {
            savedDelegates_[d] = services_.deviceDelegate(d);
            services_.setDeviceDelegate(d, this);
        }
        // Set to Pending before the request goes out, because OnUiRequireResult() accepts a
        // correction answer only for a device that is pending.
        answers_[d] = Answer::Pending;
        if (!services_.correctSensors(d)) failedAtOnce << d;
    }
    for (zucore::EquipmentExt* d : failedAtOnce) answers_[d] = Answer::Failed;
    showFailedDevices(false);
    // The solver watches the stance meanwhile: a performer who moves fails the pose as in
    // the solver's own poses.
    for (Actor* a : actors) {
        if (!progress_.contains(a))
            continue;
        stanceAwaited_ << a;
        services_.calibrateAvatar(kSteadyHoldStep, a);
    }

    steadyTicks_ = services_.timings.steadyTicks;
    steadyTimer_ = startTimer(services_.timings.steadyTickMs, Qt::CoarseTimer);
    // Ends the check here only if nothing is pending. With one device refusing and another still
    // working, the later answer or the time-out ends it.
    if (!failedAtOnce.isEmpty() && allResultsReceived()) {
        const bool advanced = presentCorrectionResults();
        if (!advanced)
            services_.messageBox(checkFailedText(), 2);
    }
}

// Each failed device's actor views show all their bound sensors. With failPending, every
// device still silent first counts as answered and failed.
void CalibratingDlg::showFailedDevices(bool failPending)
{
    // Used by the time-out, after which no device may remain Pending, or allResultsReceived()
    // would never become true.
    for (auto it = answers_.begin(); it != answers_.end(); ++it)
        if (failPending && it.value() == Answer::Pending) it.value() = Answer::Failed;
    for (auto it = checkedDeviceOf_.begin(); it != checkedDeviceOf_.end(); ++it) {
        if (answers_.value(it.value()) != Answer::Failed) continue;
        if (GPoseModelView* v = resultViews_.value(it.key())) {
            v->showBoundSensors(services_, it.key());
            v->resultReceived = true;
        }
    }
}

// The bar of the steady pose is pure animation: with 4 ticks the actors go to 0.25, 0.5, 0.75 and
// 1.0 together, and the last value ends the pose through updateProgress(). The lower bound of 1
// avoids a division by zero when no ticks are configured.
void CalibratingDlg::steadyTick()
{
    if (phase_ != Phase::Calibrating || currentPose() != SteadyPose) {
        stopTimer(steadyTimer_);
        return;
    }
    --steadyTicks_;
    if (steadyTicks_ <= 0) stopTimer(steadyTimer_);
    const int total = std::max(1, services_.timings.steadyTicks);
    const double f = double(total - std::max(0, steadyTicks_)) / total;
    for (auto it = progress_.begin(); it != progress_.end(); ++it) it.value() = f;
    updateProgress();
}

void CalibratingDlg::slotOnCalibrationProgress(zucore::solver::Actor* pActor, double percent)
{
    // Found by pointer comparison only: the actor may be gone.
    auto it = progress_.find(pActor);
    if (it == progress_.end()) return;
    const bool steady = currentPose() == SteadyPose;
    // For the steady pose a report also counts while results are awaited, since the solver's
    // verdict may come after the animation has ended.
    if (phase_ != Phase::Calibrating && !(steady && phase_ == Phase::WaitingResults))
        return;
    // A negative value means rejection. It is turned into 1.0 so that the pose can still complete
    // for the group; finishedPos() then finds the entry in rejected_. The entry itself marks the
    // rejection, even if its sensor list is empty.
    if (percent < 0) {
        // The solver rejected the pose: the actor's sensors turned while it was held, or the
        // actor kept the stance of an earlier pose.
        rejected_[pActor] = services_.movedSensors(pActor);
        const int earlier = services_.sameStancePose(pActor);
        if (earlier >= 0 && !steady)
            sameStance_[pActor] = earlier;
        percent = 1.0;
    }
    // The steady pose's bar follows its own animation; the solver only says whether it moved.
    if (steady) {
        // remove() succeeds only once per actor, so a repeated final report cannot present the
        // results a second time.
        if (percent < 1.0 || !stanceAwaited_.remove(pActor))
            return;
        if (stanceAwaited_.isEmpty() && allResultsReceived())
            presentCorrectionResults();
        return;
    }
    it.value() = percent;
    updateProgress();
}

// The slowest actor sets the value: 0.42 and 1.0 show 42. The bar moves only in steps of at least
// 2 points, but completion is tested separately, so going from 99 to 100 still ends the pose.
void CalibratingDlg::updateProgress()
{
    if (progress_.isEmpty()) return;
    double low = 1e9;
    for (double v : progress_) low = std::min(low, v);
    const int d = int(low * 100.0 + 1e-9);
    if (d - lastProgress_ >= 2) {
        lastProgress_ = d;
        emit progressChanged(d);
    }
    if (d >= 100) emit S_finishedPos();
}

void CalibratingDlg::changeProgress(int pos) { ui_->calibrationProgress->setValue(pos); }

// The finish signal can be raised repeatedly, as each further report at 100 raises it again; the
// phase test lets only the first through.
void CalibratingDlg::finishedPos()
{
    if (phase_ != Phase::Calibrating) return;  // a pose ends once
    stopTimer(beepTimer_);
    if (currentPose() != SteadyPose) {
        stopTimer(timeoutTimer_);
        // A single rejected actor sends the whole group to the result page; presentRejectedPose()
        // credits those who were not rejected.
        if (!rejected_.isEmpty()) {
            presentRejectedPose();
            return;
        }
        for (Actor* a : progress_.keys())
            if (!posed_.contains(a))
                posed_ << a;
        nextPos();
        return;
    }
    // The animation is over; the time-out runs on until every device has answered.
    stopTimer(steadyTimer_);
    phase_ = Phase::WaitingResults;
    if (allResultsReceived()) presentCorrectionResults();
}

// For the steady pose, silence counts as failure and leads to the result page; if only the
// solver's verdict was outstanding, the run moves on without a message. In a solver pose the
// time-out ends the entire run.
void CalibratingDlg::poseTimedOut()
{
    stopTimer(timeoutTimer_);
    if (currentPose() == SteadyPose && (phase_ == Phase::Calibrating || phase_ == Phase::WaitingResults)) {
        phase_ = Phase::WaitingResults;
        // a stance the solver never judged (no data came) holds nothing up any more
        stanceAwaited_.clear();
        showFailedDevices(true);
        const bool advanced = presentCorrectionResults();
        if (!advanced)
            services_.messageBox(checkFailedText(), 2);
        return;
    }
    if (phase_ != Phase::Calibrating) return;
    // Set before the message, so that progress arriving from here on can no longer complete the
    // pose.
    phase_ = Phase::Finished;
    stopPoseTimers();
    services_.messageBox(timeoutText(), 2);
    endRun();
}

void CalibratingDlg::on_cancel_clicked() { endRun(); }

// Clears the actor from the per-pose records before anything is evaluated again. The device's
// entry in answers_ may stay, because allResultsReceived() goes by checkedDeviceOf_ and no longer
// asks for it.
void CalibratingDlg::actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase* /*list*/)
{
    auto it = progress_.find(actor);
    if (it == progress_.end()) return;
    progress_.erase(it);
    checkedDeviceOf_.remove(actor);
    stanceAwaited_.remove(actor);
    rejected_.remove(actor);
    sameStance_.remove(actor);
    // removeTab() does not delete the page; the hidden view stays with its Qt parent, which
    // destroys it.
    if (GPoseModelView* v = resultViews_.take(actor)) {
        const int tab = ui_->GPoseResult->indexOf(v);
        if (tab >= 0) ui_->GPoseResult->removeTab(tab);
        v->hide();
    }
    if (progress_.isEmpty()) {
        endRun();
        return;
    }
    // The actors left may complete the pose or the check.
    if (phase_ == Phase::Calibrating && currentPose() != SteadyPose) {
        // With actors at 1.0 and 0.6, removing the second lifts the lowest value to 1.0, and the
        // pose ends here without a further report.
        updateProgress();
    } else if ((phase_ == Phase::Calibrating || phase_ == Phase::WaitingResults) && currentPose() == SteadyPose &&
               allResultsReceived()) {
        presentCorrectionResults();
    }
}

int CalibratingDlg::onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt* equipment)
{
    emit S_OnRequireResult(result, equipment);
    return 0;
}

void CalibratingDlg::OnUiRequireResult(zucore::comm::RequireResult* requireResult, zucore::EquipmentExt* equipment)
{
    if (!requireResult) return;
    const int type = requireResult->Type();
    const bool correctionAnswer =
        type == 5 || (type == 1 && requireResult->RequireCode == zucore::comm::kRequireGyroscopeCorrect);
    const bool takenOver = savedDelegates_.contains(equipment);
    // The default Passed makes a device without an entry count as not being checked, so only a
    // device whose answer is still pending gets through.
    const bool checking = currentPose() == SteadyPose &&
                          (phase_ == Phase::Calibrating || phase_ == Phase::WaitingResults) && takenOver &&
                          answers_.value(equipment, Answer::Passed) == Answer::Pending;

    if (type == 5) {
        if (!checking) return;  // late, or outside the check
        auto* r = static_cast<zucore::comm::SensorsCorrectResult*>(requireResult);
        QList<int> failed;
        for (zucore::comm::HWCP_SENSORID id : r->unpassed) failed << int(id);
        // Passed here means that the device answered, even if its list names failed sensors. Those
        // show up as visible nodes in the views, which presentCorrectionResults() examines before
        // it marks an actor as calibrated.
        answers_[equipment] = Answer::Passed;
        // The list holds the device's sensors; each view shows only its own actor's.
        for (auto it = checkedDeviceOf_.begin(); it != checkedDeviceOf_.end(); ++it) {
            if (it.value() != equipment) continue;
            if (GPoseModelView* v = resultViews_.value(it.key())) {
                v->keepFailedSensors(failed);
                v->resultReceived = true;
            }
        }
        if (allResultsReceived()) presentCorrectionResults();
        return;
    }

    // Anything else from a taken-over device fails the check of every device.
    if (checking) {
        // Overwrites answers that had already passed, so the text built below names each actor in
        // the check.
        for (auto it = answers_.begin(); it != answers_.end(); ++it) it.value() = Answer::Failed;
        for (auto it = resultViews_.begin(); it != resultViews_.end(); ++it) {
            it.value()->showBoundSensors(services_, it.key());
            it.value()->resultReceived = true;
        }
        presentCorrectionResults();
        services_.messageBox(checkFailedText(), 2);
    }
    // The device's own observer still hears what is not the correction answer.
    if (!correctionAnswer && takenOver) {
        zucore::EquipmentExt::IDelegate* saved = savedDelegates_.value(equipment);
        // The comparison with this keeps a result from being sent back into the dialog's own
        // onResult() again and again.
        if (saved && saved != this) saved->onResult(requireResult, equipment);
    }
}

// True as well when no device takes part in the check; then only the animation and the solver's
// verdict matter.
bool CalibratingDlg::allResultsReceived() const
{
    for (auto it = checkedDeviceOf_.begin(); it != checkedDeviceOf_.end(); ++it)
        if (answers_.value(it.value(), Answer::Pending) == Answer::Pending) return false;
    return true;
}

// The views are children of the tab widget, which therefore owns them; resultViews_ only refers to
// them. They are made once and reused by later result pages.
void CalibratingDlg::createResultViews()
{
    initModelTemplates();
    const QString path = modelTemplatePath(QStringLiteral("GPoseResultModelWithProp"), services_.languageCode());
    for (Actor* a : progress_.keys()) {
        auto* v = new GPoseModelView(ui_->GPoseResult);
        v->loadTemplate(path);
        v->showBoundSensors(services_, a);
        v->hide();
        resultViews_[a] = v;
    }
}

// Returns false when the result page is up, which some callers take as the cue for the failure
// text. True means either that the run moved on or that it still waits for the solver's verdict,
// in which case the timers keep running.
bool CalibratingDlg::presentCorrectionResults()
{
    if (currentPose() == SteadyPose && rejected_.isEmpty() && !stanceAwaited_.isEmpty()) {
        // The devices passed; the pose passes once the solver found the stance held too.
        bool deviceFailed = false;
        for (GPoseModelView* v : resultViews_)
            deviceFailed = deviceFailed || v->hasVisibleNodes();
        if (!deviceFailed)
            return true;
    }
    stopTimer(steadyTimer_);
    stopTimer(beepTimer_);
    stopTimer(timeoutTimer_);
    if (!rejected_.isEmpty()) {
        // Someone moved during the stance: that is what the page shows, whatever the devices
        // found; Retry checks everything again.
        presentRejectedPose();
        return false;
    }

    QTabWidget* tabs = ui_->GPoseResult;
    while (tabs->count() > 0) tabs->removeTab(0);
    bool any = false;
    for (auto it = resultViews_.begin(); it != resultViews_.end(); ++it) {
        GPoseModelView* v = it.value();
        if (v->hasVisibleNodes()) {
            tabs->addTab(v, services_.actorName(it.key()));
            any = true;
        } else {
            v->hide();
            zucore::EquipmentExt* d = checkedDeviceOf_.value(it.key());
            // An actor is marked as calibrated only if its own device answered and its view shows
            // no sensor; one without a checked device is left alone.
            if (d && answers_.value(d) == Answer::Passed) services_.setCalibrated(it.key());
        }
    }
    if (QTabBar* bar = tabs->findChild<QTabBar*>()) bar->setVisible(resultViews_.size() > 1);
    for (GPoseModelView* v : resultViews_) v->resultReceived = false;

    if (any) {
        phase_ = Phase::ResultPage;
        showResultPage(true);
        return false;
    }
    // The devices get their own delegates back before the next pose starts, and Idle replaces the
    // check's phase so that late answers no longer count.
    restoreDeviceDelegates();
    showResultPage(false);
    phase_ = Phase::Idle;
    nextPos();
    return true;
}

// Serves solver poses and the steady pose alike. Actors who were not rejected are added to posed_
// here, so a later Skip does not cost them their calibration; the steady pose gives no such
// credit.
void CalibratingDlg::presentRejectedPose()
{
    stopTimer(beepTimer_);
    stopTimer(timeoutTimer_);
    if (resultViews_.isEmpty())
        createResultViews();
    QTabWidget* tabs = ui_->GPoseResult;
    while (tabs->count() > 0)
        tabs->removeTab(0);
    for (auto it = resultViews_.begin(); it != resultViews_.end(); ++it) {
        GPoseModelView* v = it.value();
        // All sensors are shown first because the view may still be narrowed down from an earlier
        // page; the list of moved sensors then reduces it again.
        v->showBoundSensors(services_, it.key());
        if (!rejected_.contains(it.key())) {
            v->hide();
            if (currentPose() != SteadyPose && !posed_.contains(it.key()))
                posed_ << it.key();
            continue;
        }
        // The sensors that turned; all of the actor's when none of them is bound.
        const QList<int>& moved = rejected_.value(it.key());
        if (!moved.isEmpty())
            v->keepFailedSensors(moved);
        tabs->addTab(v, services_.actorName(it.key()));
    }
    // With several actors the tab names whose performer moved, even when only one did.
    if (QTabBar* bar = tabs->findChild<QTabBar*>())
        bar->setVisible(resultViews_.size() > 1);
    ui_->GPosFailedHint->setText(rejectionHint());
    phase_ = Phase::ResultPage;
    showResultPage(true);
}

// Groups by the earlier pose, so two actors who both kept their T-Pose stance share one line
// instead of getting one each.
QString CalibratingDlg::rejectionHint() const
{
    // Actors who kept the stance of an earlier pose are named with the two poses; those who
    // moved get the form's hint.
    QMap<int, QStringList> byEarlier;
    for (auto it = sameStance_.begin(); it != sameStance_.end(); ++it)
        byEarlier[it.value()] << services_.actorName(it.key());
    QStringList lines;
    for (auto it = byEarlier.begin(); it != byEarlier.end(); ++it) {
        QStringList names = it.value();
        std::sort(names.begin(), names.end());
        lines << tr("%1: the %2 was taken in the same stance as the %3; the sensors shown did not turn between "
                    "the two.")
                     .arg(names.join(QStringLiteral(", ")), poseName(currentPose()), poseName(it.key()));
    }
    if (lines.isEmpty())
        return steadyHint_;
    // Each entry in sameStance_ has one in rejected_, so a surplus means that others simply moved:
    // 3 rejected with 1 in the same stance adds the general hint for the other two.
    if (rejected_.size() > sameStance_.size())
        lines << steadyHint_.trimmed();
    return lines.join(QLatin1Char('\n'));
}

// Switches between the pose view and the result page. HandPoseLabel is only ever hidden here;
// showPose() decides whether the next pose shows it.
void CalibratingDlg::showResultPage(bool result)
{
    ui_->calibrationProgress->hide();
    ui_->readyState->setVisible(!result);
    ui_->posPicture->setVisible(!result);
    if (result) ui_->HandPoseLabel->hide();
    if (!result)
        ui_->GPosFailedHint->setText(steadyHint_);
    ui_->GPosFailedHint->setVisible(result);
    ui_->retryBtn->setVisible(result);
    ui_->skipBtn->setVisible(result);
    ui_->GPoseResult->setVisible(result);
}

// Works on a copy and empties the member first, so a repeated call finds nothing to restore.
// Devices that no longer exist are skipped, since their pointers must not be used.
void CalibratingDlg::restoreDeviceDelegates()
{
    const auto saved = savedDelegates_;
    savedDelegates_.clear();
    for (auto it = saved.begin(); it != saved.end(); ++it)
        if (services_.deviceExists(it.key())) services_.setDeviceDelegate(it.key(), it.value());
}

void CalibratingDlg::on_retryBtn_clicked()
{
    if (phase_ != Phase::ResultPage) return;
    restoreDeviceDelegates();
    showResultPage(false);
    phase_ = Phase::Idle;
    // While the pose at index 1 is on the result page, nextIndex_ is 2; stepping back to 1 makes
    // nextPos() repeat it from the countdown.
    nextIndex_ = std::max(0, nextIndex_ - 1);
    nextPos();
}

// nextIndex_ already points past the current pose, so nothing is adjusted; after the last pose
// nextPos() closes the run and saves. The phase test ignores clicks that arrive when no result
// page is up.
void CalibratingDlg::on_skipBtn_clicked()
{
    if (phase_ != Phase::ResultPage) return;
    restoreDeviceDelegates();
    showResultPage(false);
    phase_ = Phase::Idle;
    nextPos();
}
