/*
 * Passes the library's skeleton and motion calls to the render provider and drops them while none
 * is set. buildHierarchy() stores the text before it tests for pause, provider and held actors, so
 * the text can be fetched later even if it was not shown. The provider pointer is atomic and
 * loaded once per call, so a change from another thread cannot fall between test and use.
 */
#include "zucore/solver/internal/motreelfactor.h"

namespace zucore::solver::internal {

void MotreelFactor::requireActorsCount(int count) {
    if (AbstractRenderProviderEx* p = provider_.load()) p->RequireActorsCount(count);
}

bool MotreelFactor::buildHierarchy(const char* text, int avatarIndex) {
    {
        // The lock ends with this block because isHeld() takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lk(mutex_);
        texts_[avatarIndex] = text ? text : "";
    }
    // A paused view reports success; a missing provider or a held actor reports false.
    if (paused_.load()) return true;
    AbstractRenderProviderEx* p = provider_.load();
    if (!p) return false;
    if (isHeld(avatarIndex)) return false;
    return p->BuildBvhHierarchy(text, avatarIndex);
}

void MotreelFactor::flushFrame(const BVH_FRAME* frame, int avatarIndex) {
    if (AbstractRenderProviderEx* p = provider_.load()) p->FlushFrame(frame, avatarIndex);
}

void MotreelFactor::lightenJoint(const int* joints, unsigned count, int avatarIndex) {
    if (AbstractRenderProviderEx* p = provider_.load()) p->LightenJoint(joints, count, avatarIndex);
}

void MotreelFactor::putGravity(const float* xyz, int avatarIndex) {
    if (AbstractRenderProviderEx* p = provider_.load()) p->PutGravity(xyz, avatarIndex);
}

void MotreelFactor::stickContact(const BVH_STICKCONTACT* contacts, unsigned count, int avatarIndex) {
    if (AbstractRenderProviderEx* p = provider_.load()) p->StickContact(contacts, count, avatarIndex);
}

void MotreelFactor::addHeld(const void* actor, std::function<int()> indexOf) {
    std::lock_guard<std::mutex> lk(mutex_);
    held_.push_back(Held{actor, std::move(indexOf)});
}

void MotreelFactor::removeHeldActor(const void* actor) {
    // Locals are destroyed in reverse order, so this must be declared before the guard.
    std::function<int()> gone;  // freed outside the lock
    std::lock_guard<std::mutex> lk(mutex_);
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (it->actor == actor) {
            gone = std::move(it->indexOf);
            held_.erase(it);
            return;
        }
    }
}

// indexOf() runs under the lock and reads the actor, so it must not call back into this class, and
// a held actor has to be removed before it is destroyed.
bool MotreelFactor::isHeld(int avatarIndex) {
    std::lock_guard<std::mutex> lk(mutex_);
    for (const Held& h : held_)
        if (h.indexOf() == avatarIndex) return true;
    return false;
}

void MotreelFactor::hierarchyTextOf(int avatarIndex, std::string& out) {
    std::lock_guard<std::mutex> lk(mutex_);
    out = texts_[avatarIndex];
}

}  // namespace zucore::solver::internal

