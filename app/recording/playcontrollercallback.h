/*
 * Adapter between the play controller's two delegate interfaces and Qt signals: one interface
 * brings file and transport state, the other the frame position during playback. The signals carry
 * plain ints or nothing, so queued delivery needs no metatype registration and receivers are not
 * handed a controller pointer.
 */
#pragma once
// Receives the play controller's notifications on whatever thread sends them and only
// re-emits them as signals; receivers connect with queued connections.
#include <QObject>

#include "zucore/solver/playcontroller.h"

class PlayControllerCallBack : public QObject,
                               public zucore::solver::PlayController::IDelegate,
                               public zucore::solver::PlayController::IPlayingDelegate
{
    Q_OBJECT
public:
    explicit PlayControllerCallBack(QObject* parent = nullptr);
    ~PlayControllerCallBack() override;

    // PlayController::IDelegate
    void fileOpened(const std::string& path, int rawMode, zucore::solver::PlayController* c) override;
    void fileClosed(int reason, zucore::solver::PlayController* c) override;
    // Shares its name with the overload taking frame and total: this one leads to sigPlay, that
    // one to sigPlaying.
    void playing(zucore::solver::PlayController* c) override;
    void reversePlaying(zucore::solver::PlayController* c) override;
    void paused(zucore::solver::PlayController* c) override;
    void stopped(zucore::solver::PlayController* c) override;
    // PlayController::IPlayingDelegate
    void playing(int frame, int total, zucore::solver::PlayController* c) override;

signals:
    void sigFileOpen(int total);
    void sigFileClose();
    void sigPlay();
    void sigReversePlay();
    void sigPause();
    void sigStop();
    void sigPlaying(int frame, int total);
};
