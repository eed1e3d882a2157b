/*
 * Routes cue sounds to a replaceable player: the one set last answers, and with none set a QSound
 * player made on first use does.
 */
#include "app/workspace/cueplayer.h"

#include <QSound>

namespace {

class DeviceCuePlayer final : public ICuePlayer
{
public:
    void play(const QString& resource) override { QSound::play(resource); }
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
