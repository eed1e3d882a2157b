#pragma once
// The player factory the solver library drives for the 3D view: forwards the render road
// to the render provider and keeps each avatar's last hierarchy text.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "external/kvlib/include/motreel_factory.h"
#include "zucore/solver/renderprovider.h"

namespace zucore::solver::internal {

class MotreelFactor : public motreel::IMotreelFactory {
public:
    MotreelFactor() = default;
    ~MotreelFactor() override = default;

    // ---- called by the solver library, on its threads ----
    bool isReady() override { return true; }
    void idle() override {}
    void requireActorsCount(int count) override;
    bool buildHierarchy(const char* bvhHierarchyText, int avatarIndex) override;
    void flushFrame(const BVH_FRAME* frame, int avatarIndex) override;
    void lightenJoint(const int* joints, unsigned count, int avatarIndex) override;
    void putGravity(const float* xyz, int avatarIndex) override;
    bool isPaused() override { return paused_.load(); }
    void stickContact(const BVH_STICKCONTACT* contacts, unsigned count, int avatarIndex) override;

    // ---- called by the program ----
    void setRenderProvider(AbstractRenderProviderEx* provider) { provider_.store(provider); }
    AbstractRenderProviderEx* renderProvider() const { return provider_.load(); }
    void pauseRendering() { paused_.store(true); }
    void resumeRendering() { paused_.store(false); }

    // Held actors: their skeleton is recorded but not shown until released. An actor is
    // matched through its current avatar index (`actor->avatarIndex()`) at the time of the test.
    template <class Actor>
    void addHeldActor(const Actor* actor) {
        if (actor) addHeld(actor, [actor] { return actor->avatarIndex(); });
    }
    // Removes the first entry of the actor; nothing when it is not held.
    void removeHeldActor(const void* actor);

    // The text last announced for the actor's current avatar index ("" when none).
    template <class Actor>
    void hierarchyText(const Actor* actor, std::string& out) {
        hierarchyTextOf(actor ? actor->avatarIndex() : -1, out);
    }
    void hierarchyTextOf(int avatarIndex, std::string& out);

private:
    void addHeld(const void* actor, std::function<int()> indexOf);
    bool isHeld(int avatarIndex);

    std::atomic<AbstractRenderProviderEx*> provider_{nullptr};
    std::atomic<bool> paused_{false};
    std::mutex mutex_;  // hierarchy texts and the held list
    std::map<int, std::string> texts_;
    struct Held {
        const void* actor;
        std::function<int()> indexOf;
    };
    std::vector<Held> held_;
};

}  // namespace zucore::solver::internal
