/*
 * Forwards avatar creation, naming, removal and counting to the solver library, and fills in the
 * actor methods that read from it, with avatarIndex() as the key on the library's side.
 */
#include "zucore/solver/binding/actorsbinding.h"

#include <cstring>

#include "external/kvlib/include/kvlib.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/playcontroller.h"

namespace zucore::solver {

namespace binding {

int createAvatar() { return KVCreateAvatar(); }
void setAvatarName(int avatar, const char* name) { KVSetAvatarName(avatar, name); }
void removeAvatar(int avatar) { KVRemoveAvatar(avatar); }
int avatarCount() { return KVGetAvatarCount(); }

}  // namespace binding

void BaseActor::setName(const std::string& name) { KVSetAvatarName(avatarIndex(), name.c_str()); }

std::string Actor::name() const {
    char buffer[128];
    std::memset(buffer, 0, sizeof(buffer));
    KVGetAvatarName(avatarIndex(), buffer, sizeof(buffer));
    // Ends the string even when the library filled the whole buffer; a name has at most 127 bytes.
    buffer[sizeof(buffer) - 1] = '\0';
    return buffer;
}

std::string Actor::boneName(int joint) const {
    const char* n = KVGetBoneName(avatarIndex(), joint);
    return n ? n : "";
}

void YTLocalFileActor::sensorStatus(float status[255]) {
    float all[KV_BONE_COUNT > 255 ? KV_BONE_COUNT : 255];
    std::memset(all, 0, sizeof(all));
    int n = KVGetSensorReceivingStatus(avatarIndex(), all);
    if (n < 0) n = 0;
    // Entries past the library's count become zero.
    for (int i = 0; i < 255; ++i) status[i] = i < n ? all[i] : 0.0f;
    const float speed = PlayController::instance().speed();
    // At speed 2 a reading of 100 becomes 50; at speed 0 readings stay undivided.
    if (speed != 0.0f)
        for (int i = 0; i < 255; ++i) status[i] /= speed;
}

}  // namespace zucore::solver
