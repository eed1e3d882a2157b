/*
 * Adapts one observer interface to another: it listens to the play controller as its delegate and
 * acts as the source that the shell's delegates subscribe to. File mode, close reason and
 * controller pointer are dropped on the way.
 */
#pragma once
#include "app/shell/feedback/solvernotices.h"
#include "zucore/solver/playcontroller.h"

#include <mutex>
#include <vector>

// The play controller's notices as the shell's feedback classes take them.
class PlayControllerPlayback : public PlaybackSource, public zucore::solver::PlayController::IDelegate
{
public:
    PlayControllerPlayback();
    ~PlayControllerPlayback() override;
    void addDelegate(PlaybackDelegate* delegate) override;
    void removeDelegate(PlaybackDelegate* delegate) override;

    void openFailed(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void preCalculationStarted(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void preCalculationFinished(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void loadingProgress(float fraction) override;
    void fileOpened(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void fileClosed(int reason, zucore::solver::PlayController* c) override;
    void fileChangedOnDisk(zucore::solver::PlayController* c) override;

private:
    // Returns a snapshot of the list, so a delegate added during a notice first hears the next
    // one.
    std::vector<PlaybackDelegate*> copy();
    std::mutex mutex_;
    // Not owned: the pointers are never deleted here, so a delegate has to be removed before it is
    // destroyed.
    std::vector<PlaybackDelegate*> delegates_;
};
