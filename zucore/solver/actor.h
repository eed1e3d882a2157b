#pragma once
// Actors: one solver avatar each. Device actors come from a streaming device (built beside
// the device facade), file actors from an opened raw recording.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zucore::solver {

class ActorsManagerBase;
class ActorSolver;
struct ActorSettings;

class BaseActor {
public:
    BaseActor() = default;
    BaseActor(const BaseActor&) = delete;
    BaseActor& operator=(const BaseActor&) = delete;
    virtual ~BaseActor();
    // Names the avatar in the solver library.
    virtual void setName(const std::string& name);

    // -1 while the actor has no avatar. Read on device and library threads.
    int avatarIndex() const { return avatarIndex_.load(std::memory_order_acquire); }
    void setAvatarIndex(int index) { avatarIndex_.store(index, std::memory_order_release); }
    ActorsManagerBase* owner() const { return owner_; }
    void setOwner(ActorsManagerBase* owner) { owner_ = owner; }
    // Created on first use by the actor solver; freed with the actor.
    ActorSettings* settings() const { return settings_; }
    void setSettings(ActorSettings* settings);

private:
    std::atomic<int> avatarIndex_{-1};
    ActorsManagerBase* owner_ = nullptr;
    ActorSettings* settings_ = nullptr;
};

class Actor : public BaseActor {
public:
    enum Kind { DeviceKind = 0, FileKind = 1 };

    explicit Actor(int kind, ActorSolver* solver = nullptr) : kind_(kind), solver_(solver) {}
    ~Actor() override;

    void setName(const std::string& name) override;
    // 0 legacy, 1 Kova, -1 any other family.
    virtual int sensorType() const { return 1; }
    // Refreshes what the actor shows of its device; nothing in the actor classes here.
    virtual void refresh() {}
    // Per-sensor reception rates, indexed by sensor id - 1.
    virtual void sensorStatus(float status[255]) { for (int i = 0; i < 255; ++i) status[i] = 0; }
    virtual void bindSensors() {}
    // GUI thread, no lock held: the actor is about to leave the list. A feeder that holds
    // the actor drops it here, so no feeding thread reaches it afterwards.
    virtual void detachFromFeed() {}
    // The feeding hub's name ("" for a file actor).
    virtual std::string hubName() const { return {}; }

    // The avatar name kept by the solver library.
    std::string name() const;
    std::string boneName(int joint) const;

    int kind() const { return kind_; }
    ActorSolver* solver() const { return solver_; }
    void setSolver(ActorSolver* solver) { solver_ = solver; }
    const std::string& body() const { return body_; }
    void setBody(const std::string& body) { body_ = body; }
    bool isSelected() const { return selected_; }
    void setSelected(bool on) { selected_ = on; }
    bool hasFingerSensors() const { return fingerSensors_; }
    void setFingerSensors(bool on) { fingerSensors_ = on; }
    // Read on library threads: the id is given after the actor is in the list.
    int actorId() const { return actorId_.load(std::memory_order_acquire); }
    void setActorId(int id) { actorId_.store(id, std::memory_order_release); }
    float stepConstraint() const { return stepConstraint_; }
    void setStepConstraintValue(float v) { stepConstraint_ = v; }
    std::vector<int>& propIds() { return propIds_; }
    const std::vector<int>& propIds() const { return propIds_; }
    std::map<int, uint8_t>& propSensors() { return propSensors_; }
    const std::map<int, uint8_t>& propSensors() const { return propSensors_; }

private:
    int kind_;
    ActorSolver* solver_;
    std::string nameText_;  // unused: the library keeps the name
    std::string body_ = "Male170";
    bool selected_ = false;
    bool fingerSensors_ = false;
    std::atomic<int> actorId_{0};
    float stepConstraint_ = -1.0f;
    std::vector<int> propIds_;
    std::map<int, uint8_t> propSensors_;
};

// An avatar of an opened raw recording.
class YTLocalFileActor : public Actor {
public:
    explicit YTLocalFileActor(ActorSolver* solver = nullptr) : Actor(FileKind, solver) {}
    int sensorType() const override { return sensorType_; }
    void setSensorType(int type) { sensorType_ = type; }
    void sensorStatus(float status[255]) override;
    void bindSensors() override;

private:
    int sensorType_ = -1;
};

}  // namespace zucore::solver
