/*
 * Turns the play controller's delegate calls into Qt signals. An instance sits in both delegate
 * lists from construction to destruction, and a callback emits its signal on the calling thread,
 * passing on frame numbers but not the controller pointer, path or reason.
 */
#include "app/recording/playcontrollercallback.h"

using zucore::solver::PlayController;

PlayControllerCallBack::PlayControllerCallBack(QObject* parent)
    : QObject(parent)
{
    PlayController::instance().addDelegate(this);
    PlayController::instance().addPlayingDelegate(this);
}

PlayControllerCallBack::~PlayControllerCallBack()
{
    PlayController::instance().removeDelegate(this);
    PlayController::instance().removePlayingDelegate(this);
}

void PlayControllerCallBack::fileOpened(const std::string&, int, PlayController* c)
{
    // A null controller is reported as a file of 0 frames.
    emit sigFileOpen(c ? c->totalFrames() : 0);
}

void PlayControllerCallBack::fileClosed(int, PlayController*)
{
    emit sigFileClose();
}

void PlayControllerCallBack::playing(PlayController*)
{
    emit sigPlay();
}

void PlayControllerCallBack::reversePlaying(PlayController*)
{
    emit sigReversePlay();
}

void PlayControllerCallBack::paused(PlayController*)
{
    emit sigPause();
}

void PlayControllerCallBack::stopped(PlayController*)
{
    emit sigStop();
}

void PlayControllerCallBack::playing(int frame, int total, PlayController*)
{
    emit sigPlaying(frame, total);
}
