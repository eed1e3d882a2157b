/*
 * Drives one current player on behalf of the GUI and follows its progress on the player's own
 * thread. Commands change the state under the mutex, release it, call the player and then notify
 * the observers. Progress handling changes the state under the same mutex but collects its
 * notifications and posts them to the GUI thread. Each batch carries the epoch it was made in, and
 * a later command raises the epoch, so outdated notifications are dropped on delivery. A file must
 * be opened before play commands have a player to act on.
 */
#include "zucore/solver/playcontroller.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <algorithm>

#include "zucore/solver/rawplaycontroller.h"

namespace zucore::solver {

namespace {

std::string pcLowerSuffix(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    // A dot before the last separator belongs to a folder: "/a.b/take" has no suffix, while
    // "C:\x\Take.RAW" gives "raw".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string s = path.substr(dot + 1);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

PlayController& PlayController::instance() {
    static PlayController controller;
    return controller;
}

PlayController::PlayController() = default;
PlayController::~PlayController() = default;

void PlayController::initialize() {
    // Without an application object gui_ stays null, and postToGui then delivers on the calling
    // thread. A later call tries again.
    if (!gui_) {
        if (QCoreApplication* app = QCoreApplication::instance()) {
            gui_ = std::make_unique<QObject>();
            gui_->moveToThread(app->thread());
        }
    }
    if (!initialized_) {
        initialized_ = true;
        CoreSolver::instance().addDelegate(this);
        registerPlayer("raw", &RawPlayController::instance());
        return;
    }
    // Started again after a shutdown (which forgot every player) and a library release.
    RawPlayController::instance().registerProgressCallback();
    registerPlayer("raw", &RawPlayController::instance());
}

void PlayController::registerPlayer(const std::string& suffix, IPlayControllerBase* player) {
    if (!player) return;
    // The map does not own the player, so it must outlive its registration. A second player under
    // the same suffix takes the entry.
    players_[suffix] = player;
    player->setDelegate(this);
}

void PlayController::shutdown() {
    IPlayControllerBase* p;
    int st;
    {
        std::lock_guard<std::mutex> lk(mutex_);
        p = current_;
        st = state_;
    }
    // Called after the lock is released: the player's thread may be waiting for the mutex in
    // onPlayingProgress while stop() runs.
    if (p && (st == Playing || st == ReversePlaying)) p->stop();
    for (auto& [suffix, player] : players_) player->setDelegate(nullptr);
    players_.clear();
}

// ---- observers ------------------------------------------------------------------------

void PlayController::addDelegate(IDelegate* d) {
    std::lock_guard<std::mutex> lk(mutex_);
    delegates_.push_back(d);
}

void PlayController::removeDelegate(IDelegate* d) {
    std::lock_guard<std::mutex> lk(mutex_);
    const auto it = std::find(delegates_.begin(), delegates_.end(), d);
    // Removes one entry only; a delegate added twice is still told once per notification after
    // this.
    if (it != delegates_.end()) delegates_.erase(it);
}

void PlayController::addPlayingDelegate(IPlayingDelegate* d) {
    std::lock_guard<std::mutex> lk(mutex_);
    playingDelegates_.push_back(d);
}

void PlayController::removePlayingDelegate(IPlayingDelegate* d) {
    std::lock_guard<std::mutex> lk(mutex_);
    const auto it = std::find(playingDelegates_.begin(), playingDelegates_.end(), d);
    if (it != playingDelegates_.end()) playingDelegates_.erase(it);
}

std::vector<PlayController::IDelegate*> PlayController::delegatesSnapshot() {
    std::lock_guard<std::mutex> lk(mutex_);
    // The copy lets observers add or remove delegates, or call methods that lock the mutex, while
    // being notified. Such changes count from the next notification on.
    return delegates_;
}

void PlayController::notifyNow(const Note& note) {
    for (IDelegate* d : delegatesSnapshot()) note(d);
}

bool PlayController::onGuiThread() const {
    return gui_ && QThread::currentThread() == gui_->thread();
}

void PlayController::postToGui(std::vector<Note>&& notes, uint64_t epoch) {
    if (notes.empty()) return;
    if (!gui_) {  // no event loop: deliver here, in order
        for (const Note& n : notes) notifyNow(n);
        return;
    }
    // One queued call per notification keeps their order among other posted events;
    // the delegate list is read when each is delivered, so removed delegates are skipped.
    // A play command given on the GUI thread after they were posted supersedes them.
    for (Note& n : notes)
        QMetaObject::invokeMethod(
            gui_.get(),
            [this, epoch, n = std::move(n)] {
                // Example: the range end posts "paused" with epoch 7, then the user presses play
                // and the epoch becomes 8. The late "paused" no longer matches and is dropped, so
                // the panels do not show a pause that is over.
                if (currentEpoch() == epoch) notifyNow(n);
            },
            Qt::QueuedConnection);
}

uint64_t PlayController::currentEpoch() {
    std::lock_guard<std::mutex> lk(mutex_);
    return epoch_;
}

// ---- files ----------------------------------------------------------------------------

bool PlayController::isFileSupported(const std::string& suffix) {
    // Asks the players themselves; the suffix each was registered under plays no part.
    for (auto& [s, player] : players_)
        if (player->acceptsSuffix(suffix)) return true;
    return false;
}

bool PlayController::openFile(const std::string& path, bool notify) {
    // Opening the file that is already open succeeds at once, without notifications and without
    // moving the position.
    if (!path_.empty() && path == path_) return true;
    const std::string suffix = pcLowerSuffix(path);
    int candidateRaw = rawMode_;
    // CloseForOpen keeps current_ and rawMode_, so the next recording can go to the same player.
    // With nothing open this does nothing.
    closeFile(CloseForOpen);
    path_ = path;
    IPlayControllerBase* player = currentPlayer();
    // The current player is kept if it accepts the suffix; otherwise only "raw" leads to another
    // player. A refusal here gives no openFailed, unlike a failure in open() below.
    if (!player || !player->acceptsSuffix(suffix)) {
        const auto it = players_.find("raw");
        if (suffix == "raw" && it != players_.end()) {
            player = it->second;
            candidateRaw = 1;
            std::lock_guard<std::mutex> lk(mutex_);
            current_ = player;
        } else {
            path_.clear();
            return false;
        }
    }
    // The solver is switched only when raw mode is not already on; rawMode_ itself changes only
    // after the opening has succeeded.
    if (candidateRaw == 1 && candidateRaw != rawMode_) CoreSolver::instance().setRunningMode(CoreSolver::ModeRaw, true);
    if (notify) notifyNow([&](IDelegate* d) { d->fileOpening(path, candidateRaw, this); });
    if (!player->open(path)) {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            current_ = nullptr;
        }
        rawMode_ = 0;
        notifyNow([&](IDelegate* d) { d->openFailed(path, candidateRaw, this); });
        // Cleared after openFailed, so observers can still ask filePath() for the file concerned.
        path_.clear();
        return false;
    }
    if (candidateRaw == 1) {
        notifyNow([&](IDelegate* d) { d->preCalculationStarted(path, 1, this); });
        CoreSolver::instance().preCalculateRawFile(true);
        notifyNow([&](IDelegate* d) { d->preCalculationFinished(path, 1, this); });
        // a change met while opening is among the refused parts the opening tells
        auto* raw = dynamic_cast<RawPlayControllerBase*>(player);
        if (raw && raw->changedOnDisk()) {
            std::lock_guard<std::mutex> lk(mutex_);
            // Marks the change as told, so onPlayingProgress does not pause and report it again.
            changedTold_ = true;
        }
    }
    // The speed belongs to the controller and carries over from one recording to the next.
    player->setSpeed(speed_);
    {
        std::lock_guard<std::mutex> lk(mutex_);
        state_ = Stopped;
    }
    notifyNow([&](IDelegate* d) { d->stopped(this); });
    // Set before fileOpened but after the earlier notifications; until here observers learn the
    // mode from their argument, not from rawMode().
    rawMode_ = candidateRaw;
    if (notify) notifyNow([&](IDelegate* d) { d->fileOpened(path, rawMode_, this); });
    // The state is Stopped by now, so the playing delegates receive frame 0 as well. This also
    // raises the epoch.
    setPlayingPosition(0);
    return true;
}

void PlayController::closeFile(int reason) {
    IPlayControllerBase* player = currentPlayer();
    if (!player || path_.empty()) return;
    {
        std::lock_guard<std::mutex> lk(mutex_);
        // Notifications still queued for the recording being closed become outdated here.
        ++epoch_;
        changedTold_ = false;
    }
    notifyNow([&](IDelegate* d) { d->fileClosing(reason, this); });
    player->close();
    notifyNow([&](IDelegate* d) { d->fileClosed(reason, this); });
    // Kept until both closing notifications are out, so that observers can still read the path.
    path_.clear();
    if (reason == CloseToLive) {
        std::lock_guard<std::mutex> lk(mutex_);
        // Going live drops the player, so play commands do nothing until a file is opened again.
        current_ = nullptr;
    }
    if (reason == CloseToLive) rawMode_ = 0;
    {
        std::lock_guard<std::mutex> lk(mutex_);
        state_ = Stopped;
    }
    notifyNow([&](IDelegate* d) { d->stopped(this); });
}

// ---- playing (GUI thread) ---------------------------------------------------------------

IPlayControllerBase* PlayController::currentPlayer() {
    std::lock_guard<std::mutex> lk(mutex_);
    return current_;
}

std::string PlayController::refusedParts()
{
    // Without a player the cast gets null and gives null, so the result is an empty text.
    auto* raw = dynamic_cast<RawPlayControllerBase*>(currentPlayer());
    return raw && !filePath().empty() ? raw->refusedParts() : std::string();
}

void PlayController::stopOpenings()
{
    RawPlayControllerBase::stopWalks();
}

void PlayController::resumeOpenings()
{
    RawPlayControllerBase::resumeWalks();
}

int PlayController::state() {
    std::lock_guard<std::mutex> lk(mutex_);
    return state_;
}

// With notify false the player starts but state_ stays as it was. If that was Paused or Stopped,
// frames are still reported, but the range end neither pauses nor loops.
void PlayController::play(bool notify) {
    IPlayControllerBase* p = commandPlayer(notify, Playing);
    if (!p) return;
    // The direction is set before the start, so playing does not begin the wrong way after a
    // reverse play.
    p->setReverse(false);
    p->start();
    if (notify) notifyNow([this](IDelegate* d) { d->playing(this); });
}

void PlayController::reversePlay(bool notify) {
    int before = NoFile;
    IPlayControllerBase* p = commandPlayer(notify, ReversePlaying, &before);
    if (!p) return;
    p->setReverse(true);
    // A player already running forward only has its direction turned; from any other state it must
    // be started.
    if (before != Playing) p->start();
    if (notify) notifyNow([this](IDelegate* d) { d->reversePlaying(this); });
}

void PlayController::pause(bool notify) {
    IPlayControllerBase* p = commandPlayer(notify, Paused);
    if (!p) return;
    p->pause();
    if (notify) notifyNow([this](IDelegate* d) { d->paused(this); });
}

void PlayController::stop(bool notify) {
    IPlayControllerBase* p = commandPlayer(notify, Stopped);
    if (!p) return;
    p->stop();
    if (notify) notifyNow([this](IDelegate* d) { d->stopped(this); });
}

IPlayControllerBase* PlayController::commandPlayer(bool notify, int newState, int* before) {
    std::lock_guard<std::mutex> lk(mutex_);
    // Read under the same lock that sets the new state, so the caller gets exactly the state its
    // command replaced, even if the player's thread has just changed it.
    if (before) *before = state_;
    if (!current_) return nullptr;
    if (notify) {
        // Set before the player is told, so a range end handled meanwhile on the player's
        // thread sees the user's command; notifications it posted earlier are dropped.
        state_ = newState;
        ++epoch_;
    }
    return current_;
}

void PlayController::setPlayingPosition(int frame) {
    IPlayControllerBase* p;
    {
        std::lock_guard<std::mutex> lk(mutex_);
        p = current_;
        // Raised before the seek, so a positionChanged still queued from a loop cannot arrive
        // later and undo the new position in the panels.
        ++epoch_;
    }
    if (!p) return;
    p->setPosition(frame);
    notifyNow([frame](IDelegate* d) { d->positionChanged(frame); });
    tellPlayingWhileHeld(p, frame);
}

void PlayController::tellPlayingWhileHeld(IPlayControllerBase* p, int frame)
{
    std::vector<IPlayingDelegate*> receivers;
    {
        std::lock_guard<std::mutex> lk(mutex_);
        // While playing, the player's own progress reports the frames; held, nothing else would
        // show the new one.
        if (state_ != Paused && state_ != Stopped) return;
        // Copied so that the receivers run without the lock and may call the controller.
        receivers = playingDelegates_;
    }
    const int total = p->totalFrames();
    for (IPlayingDelegate* d : receivers) d->playing(frame, total, this);
}

void PlayController::setToNext() {
    IPlayControllerBase* p = currentPlayer();
    if (!p) return;
    // A single step tells only the playing delegates; it sends no positionChanged and leaves the
    // epoch alone.
    p->next();
    tellPlayingWhileHeld(p, p->position());
}

void PlayController::setToPrev() {
    IPlayControllerBase* p = currentPlayer();
    if (!p) return;
    p->prev();
    tellPlayingWhileHeld(p, p->position());
}

int PlayController::totalFrames() {
    IPlayControllerBase* p = currentPlayer();
    return p ? p->totalFrames() : 0;
}

int PlayController::playingPosition() {
    IPlayControllerBase* p = currentPlayer();
    return p ? p->position() : 0;
}

void PlayController::setSpeed(float speed) {
    // Remembered even without a player; openFile passes it on.
    speed_ = speed;
    if (IPlayControllerBase* p = currentPlayer()) p->setSpeed(speed);
}

std::pair<int, int> PlayController::playRange() {
    std::lock_guard<std::mutex> lk(mutex_);
    return {first_, last_};
}

void PlayController::setPlayRange(int first, int last) {
    {
        std::lock_guard<std::mutex> lk(mutex_);
        // Both ends change under one lock, so the player's thread never sees a new start with an
        // old end. Both are inclusive, and they are neither ordered nor clamped here.
        first_ = first;
        last_ = last;
    }
    notifyNow([first, last](IDelegate* d) { d->playRangeChanged(first, last); });
}

bool PlayController::isLoop() {
    std::lock_guard<std::mutex> lk(mutex_);
    return loop_;
}

void PlayController::setLoop(bool on) {
    std::lock_guard<std::mutex> lk(mutex_);
    loop_ = on;
}

// ---- solver events --------------------------------------------------------------------

void PlayController::runningModeChanging(int newMode, int) {
    // Only the change to live closes the recording; the switch to raw mode made by openFile passes
    // through.
    if (newMode == CoreSolver::ModeLive && state() != NoFile) closeFile(CloseToLive);
}

void PlayController::runningModeChanged(int, int) {}

void PlayController::rawFileLoadingProgress(int current, int total) {
    // 25 of 200 gives 0.125; a total of zero gives 0 instead of a division by zero.
    const float fraction = total > 0 ? static_cast<float>(current) / static_cast<float>(total) : 0.0f;
    Note note = [fraction](IDelegate* d) { d->loadingProgress(fraction); };
    // On the GUI thread a queued call would wait until openFile returns, and the epoch raised at
    // its end would then drop it. Direct delivery shows the progress while the opening runs.
    if (!gui_ || onGuiThread()) notifyNow(note);
    else postToGui({std::move(note)}, currentEpoch());
}

// ---- progress (the player's thread) -----------------------------------------------------

void PlayController::progress(int frame, int total, IPlayControllerBase* player) {
    onPlayingProgress(frame, total, player);
}

void PlayController::pauseLocked(IPlayControllerBase* p, std::vector<Note>& out) {
    // In these locked forms the player is called with the mutex held, so it must not report
    // progress from inside the call: the mutex is not recursive.
    p->pause();
    state_ = Paused;
    out.push_back([this](IDelegate* d) { d->paused(this); });
}

void PlayController::playLocked(IPlayControllerBase* p, std::vector<Note>& out) {
    p->setReverse(false);
    p->start();
    state_ = Playing;
    out.push_back([this](IDelegate* d) { d->playing(this); });
}

void PlayController::reversePlayLocked(IPlayControllerBase* p, std::vector<Note>& out) {
    p->setReverse(true);
    // When looping, pauseLocked has just set Paused, so the player is started again here.
    if (state_ != Playing) p->start();
    state_ = ReversePlaying;
    out.push_back([this](IDelegate* d) { d->reversePlaying(this); });
}

void PlayController::seekLocked(IPlayControllerBase* p, int frame, std::vector<Note>& out) {
    p->setPosition(frame);
    out.push_back([frame](IDelegate* d) { d->positionChanged(frame); });
    if (state_ != Paused && state_ != Stopped) return;
    const int total = p->totalFrames();
    // Called with the mutex held, so a playing delegate must not call back into controller methods
    // that lock it.
    for (IPlayingDelegate* d : playingDelegates_) d->playing(frame, total, this);
}

void PlayController::onPlayingProgress(int frame, int total, IPlayControllerBase* player) {
    std::vector<Note> notes;
    uint64_t epoch;
    // asked before the lock: the library takes its own
    auto* raw = dynamic_cast<RawPlayControllerBase*>(player);
    const bool changed = raw && raw->changedOnDisk();
    {
        std::lock_guard<std::mutex> lk(mutex_);
        // Drops late progress from a player that is no longer current, and frames outside the
        // range. Until setPlayRange is called the range is 0 to 0, so only frame 0 passes.
        if (!player || player != current_ || frame < first_ || frame > last_) return;
        for (IPlayingDelegate* d : playingDelegates_) d->playing(frame, total, this);
        // Tested before the range ends, so a change noticed on the last frame pauses without
        // looping. Once told, a further play runs as usual.
        if (changed && !changedTold_ && (state_ == Playing || state_ == ReversePlaying)) {
            changedTold_ = true;  // once for the file open
            pauseLocked(player, notes);
            notes.push_back([this](IDelegate* d) { d->fileChangedOnDisk(this); });
        } else if (state_ == Playing) {
            // With range 10 to 50 and loop on, frame 50 is reported, the player pauses, seeks to
            // 10, reports 10 and starts again. The panels get paused, positionChanged(10) and
            // playing, in that order. Without loop it stays paused at 50.
            if (frame >= last_) {
                pauseLocked(player, notes);
                if (loop_) {
                    seekLocked(player, first_, notes);
                    playLocked(player, notes);
                }
            }
        } else if (state_ == ReversePlaying) {
            // The mirror case: reaching the first frame in reverse jumps to the last one and goes
            // on backwards.
            if (frame <= first_) {
                pauseLocked(player, notes);
                if (loop_) {
                    seekLocked(player, last_, notes);
                    reversePlayLocked(player, notes);
                }
            }
        }
        // Read under the lock that covered the state changes. Read later, it could already include
        // a newer command, and the outdated notifications would pass as current.
        epoch = epoch_;
    }
    // Posted after the lock is released, since direct delivery takes the mutex to copy the
    // delegates.
    postToGui(std::move(notes), epoch);
}

}  // namespace zucore::solver
