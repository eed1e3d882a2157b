#include "app/workspace/cues/cueplayer.h"

#include <QAudioDeviceInfo>
#include <QDebug>
#include <QSound>

namespace {

// Without an audio output device (as on a build machine) every cue is silent, and that is
// said once as a debug line.
class DeviceCuePlayer final : public ICuePlayer
{
public:
    void play(const QString& resource) override
    {
        if (!checked_) {
            checked_ = true;
            audio_ = !QAudioDeviceInfo::defaultOutputDevice().isNull();
            if (!audio_) qDebug() << "cue player: no audio output device, cues are silent";
        }
        if (audio_) QSound::play(resource);
    }

private:
    bool checked_ = false;
    bool audio_ = false;
};

ICuePlayer* g_cuePlayer = nullptr;

}  // namespace

ICuePlayer* cuePlayer()
{
    static DeviceCuePlayer device;
    return g_cuePlayer ? g_cuePlayer : &device;
}

void setCuePlayer(ICuePlayer* player)
{
    g_cuePlayer = player;
}
