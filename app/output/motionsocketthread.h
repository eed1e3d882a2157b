#pragma once
// The one thread on which all live broadcasting happens: it owns every pipe and encoder.
// The broadcaster reaches it only through its signals, all queued: no other thread ever
// waits for it, except for its end at the quit.
#include <QByteArray>
#include <QPointer>
#include <QThread>
#include <memory>

#include "app/output/advbvhsocketpipe.h"
#include "app/output/broadcasttypes.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

class MotionSocketThread;

namespace broadcast {

// What the socket thread needs of the actor list and the solver. Called on the GUI
// thread only (the socket thread never reads the list nor calls the solver itself).
class IActorService
{
public:
    virtual ~IActorService() = default;
    virtual ActorTagMap actorList() = 0;
    // A new record the caller owns; null when there is no such actor (or no current one).
    virtual zucore::solver::ActorSkeletonInfo* skeletonOf(bool hasTag, unsigned int tag) = 0;
    virtual void zeroOut(bool hasTag, unsigned int tag) = 0;
    // Registers / unregisters the thread as actor-list and solving-factors observer.
    virtual void attach(MotionSocketThread* thread) = 0;
    virtual void detach(MotionSocketThread* thread) = 0;
};

// The service over the program's actor list and actor solver.
class SolverActorService : public IActorService
{
public:
    ActorTagMap actorList() override;
    zucore::solver::ActorSkeletonInfo* skeletonOf(bool hasTag, unsigned int tag) override;
    void zeroOut(bool hasTag, unsigned int tag) override;
    void attach(MotionSocketThread* thread) override;
    void detach(MotionSocketThread* thread) override;
    static ActorTagMap mapOf(zucore::solver::ActorsManagerBase* list, zucore::solver::Actor* without);
};

}  // namespace broadcast

class MotionSocketThread : public QThread,
                           public zucore::solver::ActorsManager::IDelegate,
                           public zucore::solver::ActorSolver::ISolvingFactorsListener
{
    Q_OBJECT
public:
    using ActorTagMapName = ActorTagMap;
    using BvhHierarchy = zucore::solver::ActorSkeletonInfo;

    // Created on the GUI thread; the service stays the caller's and must outlive the thread.
    explicit MotionSocketThread(broadcast::IActorService* service);
    ~MotionSocketThread() override;

    // Stops the actor-list and solving-factors notifications; before the quit request.
    void detachObservers();

    // Socket thread only (tests reach them through a blocking call).
    YTBvhSocketPipe* bvhPipe() const { return m_bvh; }
    YTQvxSocketPipe* calcPipe() const { return m_calc; }
    YTAdvBvhSocketPipe* advBvhPipe() const { return m_adv; }
    YTMotionSocketPipe* actionPipe() const { return m_action; }
    IMotionSocketEncoder* binaryEncoder() const { return m_binary.get(); }
    IMotionSocketEncoder* textEncoder() const { return m_text.get(); }
    int bvhReceiverCount() const { return m_bvhReceivers.size(); }

    // ActorsManager::IDelegate, on the thread that changes the list.
    void actorAdded(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void actorRemoving(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void actorsReloaded(zucore::solver::ActorsManagerBase* list) override;
    void actorsClearing(zucore::solver::ActorsManagerBase* list) override;
    void actorNameChanged(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    // ActorSolver::ISolvingFactorsListener.
    void boneDimensionsChanged(zucore::solver::Actor* actor) override;

signals:
    void sigToPostBvhSettingsInfo(SettingsParam param);
    void sigToPostCalcSettingsInfo(SettingsParam param);
    void sigToPostActionSettingsInfo(SettingsParam param);
    void sigToPostAdvBvhSettingsInfo(SettingsParam param);
    void sigToPostBvhData(QByteArray frame, unsigned int actorId);
    void sigToPostCalcData(QByteArray frame);
    void sigToPostActionData(QByteArray text);
    void sigToPostActorListChanged(ActorTagMap* actors);
    void sigToPostDimensionsChanged(zucore::solver::ActorSkeletonInfo* info);
    void sigToPostBeginRestart();
    void sigToBvhIsNeedClosed();
    void sigToAdvBvhIsNeedClosed();
    void sigToActionIsNeedClosed();
    void sigToCalcIsNeedClosed();
    void sigToQuitThread();

private slots:
    void slotOnPostBvhSettingsInfo(SettingsParam param);
    void slotOnPostCalcSettingsInfo(SettingsParam param);
    void slotOnPostActionSettingsInfo(SettingsParam param);
    void slotOnPostAdvBvhSettingsInfo(SettingsParam param);
    void slotOnPostBvhData(QByteArray frame, unsigned int actorId);
    void slotOnPostCalcData(QByteArray frame);
    void slotOnPostActionData(QByteArray text);
    void slotOnPostActorListChanged(ActorTagMap* actors);
    void slotOnPostDimensionsChanged(zucore::solver::ActorSkeletonInfo* info);
    void slotOnPostBeginRestart();
    void slotOnBvhIsNeedClosed();
    void slotOnAdvBvhIsNeedClosed();
    void slotOnActionIsNeedClosed();
    void slotOnCalcIsNeedClosed();
    void slotOnThreadFinished();
    void slotOnThreadStarted() {}

private:
    IMotionSocketEncoder* encoderFor(int blockType);
    void applyPipe(YTMotionSocketPipe* pipe, const SettingsParam& p);
    void postActorList(const ActorTagMap& map);
    // Runs a header query or a zero-out on the GUI thread, then ends it here.
    void forwardRequest(const broadcast::ActorRequest& r);
    void endRequest(const broadcast::ActorRequest& r, std::shared_ptr<zucore::solver::ActorSkeletonInfo> info);

    broadcast::IActorService* m_service;
    QObject* m_guiBridge;                 // GUI thread: runs the service calls
    bool m_attached = false;
    std::unique_ptr<IMotionSocketEncoder> m_binary;
    std::unique_ptr<IMotionSocketEncoder> m_text;
    YTQvxSocketPipe* m_calc = nullptr;
    YTBvhSocketPipe* m_bvh = nullptr;
    YTAdvBvhSocketPipe* m_adv = nullptr;
    YTMotionSocketPipe* m_action = nullptr;
    QList<broadcast::IBvhDelegate*> m_bvhReceivers;
    QList<broadcast::IQvxDelegate*> m_calcReceivers;
    ActorTagMap m_actors;                 // socket thread's own id -> name list
    bool m_allowRemote = false;
};

Q_DECLARE_METATYPE(ActorTagMap*)
Q_DECLARE_METATYPE(zucore::solver::ActorSkeletonInfo*)
