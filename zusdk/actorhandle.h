#pragma once
// A module's handle on one actor, for the device commands of the actor list.
namespace zucore::solver {
class Actor;
}

class ActorHandle
{
public:
    explicit ActorHandle(zucore::solver::Actor* actor = nullptr) : actor_(actor) {}
    zucore::solver::Actor* actor() const { return actor_; }

    // 0 stops a Kova device's capture; 1 powers off and 2 stops (sleeps) a legacy device.
    // A command for the other family, any other value, a file actor or an actor without a
    // device does nothing.
    void sendPowerCommand(int command) const;
    // The capture form restarts / zeroes the actor (its invokable reconnectActor and
    // zeroActor taking a zucore::solver::Actor*); nothing without such a form.
    void reconnect() const;
    void zeroOut() const;

private:
    zucore::solver::Actor* actor_;
};
