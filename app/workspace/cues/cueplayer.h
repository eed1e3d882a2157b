#pragma once
// Where the workspace's cue sounds go (recording and calibration): the sound device by
// default, a recorder in tests.
#include <QString>

class ICuePlayer
{
public:
    virtual ~ICuePlayer() = default;
    virtual void play(const QString& resource) = 0;
};

// The player in use; set null to go back to the sound device. Not owned.
ICuePlayer* cuePlayer();
void setCuePlayer(ICuePlayer* player);
