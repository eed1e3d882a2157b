#pragma once
// The capture program's central 3D view and the render provider of the solver: hands the
// solver's hierarchies, frames, contacts and centre of mass to the player, keyed by each
// actor's render id.
#include "app/workspace/sceneplayer.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/renderprovider.h"

#include <QWidget>

#include <atomic>
#include <string>

class YTMotionSceneWidget : public QWidget, public zucore::solver::AbstractRenderProviderEx
{
    Q_OBJECT
public:
    // `player` null: the player facade. The widget registers itself as the solver's render
    // provider at once.
    explicit YTMotionSceneWidget(QWidget* parent = nullptr, IScenePlayer* player = nullptr);
    ~YTMotionSceneWidget() override;

    // Tests: the player that widgets made without one use from now on (null: the facade).
    static void setDefaultPlayer(IScenePlayer* player);

    bool isInitialised() const { return initialised_.load(); }
    bool cameraTrace() const { return cameraTrace_.load(); }

    // View operations (GUI thread); nothing while not initialised.
    void changeActorName(zucore::solver::Actor* actor);
    void setGroundVisible(bool on);
    void setCenterOfMassVisible(bool on);
    void setShadowVisible(bool on);
    void setOriginMarkerVisible(bool on);
    void setViewLayout(int layout);  // 1 to 4
    void removeActor(zucore::solver::Actor* actor);
    void setCameraTrace(zucore::solver::Actor* actor, bool on);
    // Sends every view's camera to its home position.
    void homeView();

    // Render provider (solver threads; the flush switches on the exporter's thread).
    void RequireActorsCount(int count) override;
    bool BuildBvhHierarchy(const char* bvhHierarchyText, int avatarIndex) override;
    void StickContact(const BVH_STICKCONTACT* contacts, unsigned count, int avatarIndex) override;
    void FlushFrame(const BVH_FRAME* frame, int avatarIndex) override;
    void PutGravity(const float* xyz, int avatarIndex) override;
    void LightenJoint(const int* joints, unsigned count, int avatarIndex) override;
    void EnableRenderAndDataBufferFlush() override;
    void DisableRenderAndDataBufferFlush() override;
    void ChangeContactColor(int contact, int red, int green, int blue) override;

public slots:
    void ExitFullScreenState();

protected:
    bool event(QEvent* e) override;

private:
    // What a provider call needs of the actor behind an avatar index, copied under the
    // actor list's lock; no actor is touched afterwards.
    struct ActorRef {
        bool found = false;
        unsigned id = 0;
        bool current = false;
        std::string name;
    };
    bool resolve(int avatarIndex, bool withName, ActorRef& out) const;
    void applyTrace(bool on, const std::string& idText);
    void buildExistingActors();

    class ListWatch;
    IScenePlayer* player_;
    std::atomic<bool> initialised_{false};
    std::atomic<bool> cameraTrace_{false};
    // Render id of the list's current actor (-1: none), kept from the list's notifications
    // so solver threads never read the list's current-actor pointer.
    std::atomic<long long> currentId_{-1};
    ListWatch* watch_ = nullptr;
};
