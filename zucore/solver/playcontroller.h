#pragma once
// The process-wide play controller: picks the player by suffix, opens and closes
// recordings, keeps the play state, range, loop flag and speed, and turns the player's
// progress into per-frame notifications, stopping, looping or turning back at the range's
// ends. Observer notifications reach the panels on the GUI thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "zucore/solver/binding/playcontrollerbase.h"
#include "zucore/solver/coresolver.h"

class QObject;

namespace zucore::solver {

class PlayController : public CoreSolver::IDelegate, public IPlayControllerBase::IDelegate {
public:
    class IDelegate {
    public:
        virtual void fileOpening(const std::string& path, int rawMode, PlayController* c) { (void)path, (void)rawMode, (void)c; }
        virtual void openFailed(const std::string& path, int rawMode, PlayController* c) { (void)path, (void)rawMode, (void)c; }
        virtual void preCalculationStarted(const std::string& path, int rawMode, PlayController* c) { (void)path, (void)rawMode, (void)c; }
        virtual void preCalculationFinished(const std::string& path, int rawMode, PlayController* c) { (void)path, (void)rawMode, (void)c; }
        virtual void loadingProgress(float fraction) { (void)fraction; }
        virtual void positionChanged(int frame) { (void)frame; }
        virtual void playRangeChanged(int first, int last) { (void)first, (void)last; }
        virtual void fileOpened(const std::string& path, int rawMode, PlayController* c) { (void)path, (void)rawMode, (void)c; }
        virtual void fileClosing(int reason, PlayController* c) { (void)reason, (void)c; }
        virtual void fileClosed(int reason, PlayController* c) { (void)reason, (void)c; }
        virtual void playing(PlayController* c) { (void)c; }
        virtual void reversePlaying(PlayController* c) { (void)c; }
        virtual void paused(PlayController* c) { (void)c; }
        virtual void stopped(PlayController* c) { (void)c; }
        // The open recording's file changed on disk while it played (told once; playing
        // pauses). The player's thread.
        virtual void fileChangedOnDisk(PlayController* c) { (void)c; }
        virtual ~IDelegate() = default;
    };

    class IPlayingDelegate {
    public:
        // Called on the player's thread (or the caller's, for seeks while paused or stopped).
        virtual void playing(int frame, int total, PlayController* c) = 0;
        virtual ~IPlayingDelegate() = default;
    };

    enum State { NoFile = -1, Paused = 0, Playing = 1, ReversePlaying = 2, Stopped = 3 };
    enum CloseReason { CloseForOpen = 0, CloseToLive = 1 };

    static PlayController& instance();

    // Registers with the core solver and registers the raw player under "raw".
    void initialize();
    // Stops a playing player, forgets every player. No notification.
    void shutdown();
    // Registers a player under a suffix (lower case); the controller receives its progress.
    void registerPlayer(const std::string& suffix, IPlayControllerBase* player);

    void addDelegate(IDelegate* d);
    void removeDelegate(IDelegate* d);
    void addPlayingDelegate(IPlayingDelegate* d);
    void removePlayingDelegate(IPlayingDelegate* d);

    bool isFileSupported(const std::string& suffix);
    bool openFile(const std::string& path, bool notify);
    void closeFile(int reason);

    void play(bool notify);
    void reversePlay(bool notify);
    void pause(bool notify);
    void stop(bool notify);
    void setPlayingPosition(int frame);
    void setToNext();
    void setToPrev();
    int totalFrames();
    // The player's current frame (0 without a recording).
    int playingPosition();
    void setSpeed(float speed);
    float speed() const { return speed_; }
    std::string filePath() const { return path_; }
    // The parts of the open recording its player refused, one line each; empty when none.
    std::string refusedParts();
    // The program is ending: an opening under way (on any thread) ends soon and fails, and so
    // does every later one. One atomic store: safe in a signal handler.
    static void stopOpenings();
    // Later openings run again after stopOpenings (the user gave up an opening).
    static void resumeOpenings();
    std::pair<int, int> playRange();
    void setPlayRange(int first, int last);
    bool isLoop();
    void setLoop(bool on);
    int state();
    int rawMode() const { return rawMode_; }
    IPlayControllerBase* currentPlayer();

    // CoreSolver::IDelegate
    void runningModeChanging(int newMode, int oldMode) override;
    void runningModeChanged(int newMode, int oldMode) override;
    void rawFileLoadingProgress(int current, int total) override;
    // IPlayControllerBase::IDelegate (the player's thread)
    void progress(int frame, int total, IPlayControllerBase* player) override;
    void onPlayingProgress(int frame, int total, IPlayControllerBase* player);

    ~PlayController() override;

private:
    using Note = std::function<void(IDelegate*)>;
    PlayController();

    std::vector<IDelegate*> delegatesSnapshot();
    void notifyNow(const Note& note);                 // GUI thread, no lock held
    void postToGui(std::vector<Note>&& notes, uint64_t epoch);  // no lock held
    uint64_t currentEpoch();
    // The current player for a GUI command; with notify the new state is taken at once.
    IPlayControllerBase* commandPlayer(bool notify, int newState, int* before = nullptr);
    bool onGuiThread() const;
    // A step made while paused or stopped is told to the playing delegates at once.
    void tellPlayingWhileHeld(IPlayControllerBase* p, int frame);

    // Progress-thread forms: the mutex is held, notifications are collected.
    void pauseLocked(IPlayControllerBase* p, std::vector<Note>& out);
    void playLocked(IPlayControllerBase* p, std::vector<Note>& out);
    void reversePlayLocked(IPlayControllerBase* p, std::vector<Note>& out);
    void seekLocked(IPlayControllerBase* p, int frame, std::vector<Note>& out);

    // GUI thread only
    std::string path_;
    int rawMode_ = 0;
    float speed_ = 1.0f;
    std::map<std::string, IPlayControllerBase*> players_;
    bool initialized_ = false;
    std::unique_ptr<QObject> gui_;

    // Under the mutex
    std::mutex mutex_;
    int state_ = NoFile;
    IPlayControllerBase* current_ = nullptr;
    int first_ = 0;
    int last_ = 0;
    bool loop_ = false;
    bool changedTold_ = false;  // the file's change on disk was told (mutex_)
    uint64_t epoch_ = 0;  // bumped by every GUI command that supersedes posted notifications
    std::vector<IDelegate*> delegates_;
    std::vector<IPlayingDelegate*> playingDelegates_;
};

}  // namespace zucore::solver
