/*
 * Passes the play controller's notices on to the shell's own delegates. The object registers
 * itself with the single PlayController for as long as it lives; each notice then takes a copy of
 * the delegate list under the lock and calls the delegates with the lock released.
 */
#include "app/shell/application/playbackadapter.h"

#include <algorithm>

using zucore::solver::PlayController;

PlayControllerPlayback::PlayControllerPlayback()
{
    // Registered in the body, when the mutex and the list already exist, so a notice can use them
    // at once.
    PlayController::instance().addDelegate(this);
}

PlayControllerPlayback::~PlayControllerPlayback()
{
    // This runs before the members are destroyed, while the list and its mutex can still serve a
    // notice.
    PlayController::instance().removeDelegate(this);
}

void PlayControllerPlayback::addDelegate(PlaybackDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Null and already listed delegates are ignored, so adding one twice still brings it each
    // notice once.
    if (delegate && std::find(delegates_.begin(), delegates_.end(), delegate) == delegates_.end())
        delegates_.push_back(delegate);
}

void PlayControllerPlayback::removeDelegate(PlaybackDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(mutex_);
    delegates_.erase(std::remove(delegates_.begin(), delegates_.end(), delegate), delegates_.end());
}

std::vector<PlaybackDelegate*> PlayControllerPlayback::copy()
{
    // The mutex is not recursive: calling delegates while holding it would deadlock as soon as one
    // added or removed a delegate from within its notice.
    std::lock_guard<std::mutex> lock(mutex_);
    return delegates_;
}

void PlayControllerPlayback::openFailed(const std::string&, int, PlayController*)
{
    for (PlaybackDelegate* d : copy()) d->openFailed();
}

void PlayControllerPlayback::preCalculationStarted(const std::string&, int, PlayController*)
{
    for (PlaybackDelegate* d : copy()) d->preCalculationStarted();
}

void PlayControllerPlayback::preCalculationFinished(const std::string&, int, PlayController*)
{
    for (PlaybackDelegate* d : copy()) d->preCalculationFinished();
}

void PlayControllerPlayback::loadingProgress(float fraction)
{
    for (PlaybackDelegate* d : copy()) d->loadingProgress(fraction);
}

void PlayControllerPlayback::fileOpened(const std::string& path, int, PlayController*)
{
    for (PlaybackDelegate* d : copy()) d->fileOpened(path);
}

void PlayControllerPlayback::fileClosed(int, PlayController*)
{
    for (PlaybackDelegate* d : copy()) d->fileClosed();
}

void PlayControllerPlayback::fileChangedOnDisk(PlayController*)
{
    for (PlaybackDelegate* d : copy()) d->fileChangedOnDisk();
}
