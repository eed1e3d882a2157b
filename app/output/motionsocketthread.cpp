/*
 * Runs the broadcast pipes on a thread of their own and connects them to the actors, which are
 * handled on the creating thread. The object moves itself onto its own thread, so its queued
 * signals carry settings, frames and actor news there and the slots run in the order of sending.
 * Settings slots create, reopen or delete a pipe, and data slots hand frames to the receiver
 * lists. Actor news arrives as observer calls, which copy what is needed before posting it.
 * Requests from m_adv travel the other way, through m_guiBridge to the creating thread and back to
 * endRequest.
 */
#include "app/output/motionsocketthread.h"

#include <QDebug>

using zucore::solver::Actor;
using zucore::solver::ActorSkeletonInfo;
using zucore::solver::ActorsManager;
using zucore::solver::ActorsManagerBase;
using zucore::solver::ActorSolver;

namespace broadcast {

// Copies ids and names out of the list, so the result can go to another thread without the actors
// themselves. The actor passed as `without` is skipped, for notices that come before a removal; a
// null list gives an empty map.
ActorTagMap SolverActorService::mapOf(ActorsManagerBase* list, Actor* without)
{
    ActorTagMap map;
    if (!list)
        return map;
    const int n = list->actorCount();
    for (int i = 0; i < n; ++i) {
        Actor* a = list->actorAt(i);
        if (a && a != without)
            map.insert(static_cast<unsigned int>(a->actorId()), QString::fromStdString(a->name()));
    }
    return map;
}

ActorTagMap SolverActorService::actorList()
{
    return mapOf(&ActorsManager::instance(), nullptr);
}

namespace {
// No tag means the current actor. Either lookup may find none, so callers check for null.
Actor* sasFind(bool hasTag, unsigned int tag)
{
    ActorsManager& list = ActorsManager::instance();
    if (!hasTag)
        return list.currentActor();
    return list.actorById(static_cast<int>(tag));
}
}  // namespace

// The caller owns the result and must free it. It is null when no actor matches, and only a failed
// lookup by tag is logged.
ActorSkeletonInfo* SolverActorService::skeletonOf(bool hasTag, unsigned int tag)
{
    Actor* a = sasFind(hasTag, tag);
    if (!a) {
        if (hasTag)
            qDebug() << "-------------------->NULL ACTOR------------>";
        return nullptr;
    }
    return ActorSolver::instance().createSkeletonInfo(a);
}

void SolverActorService::zeroOut(bool hasTag, unsigned int tag)
{
    if (Actor* a = sasFind(hasTag, tag))
        ActorSolver::instance().zeroOutPosition(a);
}

void SolverActorService::attach(MotionSocketThread* thread)
{
    ActorsManager::instance().addDelegate(thread);
    ActorSolver::instance().addSolvingFactorsListener(thread);
}

// Has to undo both registrations of attach, since either one left behind would keep calling a
// thread object that may be gone.
void SolverActorService::detach(MotionSocketThread* thread)
{
    ActorsManager::instance().removeDelegate(thread);
    ActorSolver::instance().removeSolvingFactorsListener(thread);
}

}  // namespace broadcast

// The service is borrowed and not deleted here. m_guiBridge is never moved, so it stays on the
// creating thread, and calls queued to it run there; forwardRequest depends on that.
MotionSocketThread::MotionSocketThread(broadcast::IActorService* service)
    : m_service(service), m_guiBridge(new QObject)
{
    // Queued connections store copies of their arguments and need these types registered by name
    // to do so.
    qRegisterMetaType<SettingsParam>("SettingsParam");
    qRegisterMetaType<ActorTagMap*>("ActorTagMap*");
    qRegisterMetaType<ActorSkeletonInfo*>("zucore::solver::ActorSkeletonInfo*");
    // A QThread object belongs to the thread that created it, so without this move the queued
    // slots would run there instead of on the socket thread.
    moveToThread(this);
    if (m_service) {
        m_actors = m_service->actorList();   // seed, on the creating (GUI) thread
        m_service->attach(this);
        m_attached = true;
    }
    // Every signal is queued: the GUI thread never waits for the socket thread, which runs
    // them in the order they were sent.
    const auto queued = Qt::QueuedConnection;
    connect(this, &MotionSocketThread::sigToPostBvhSettingsInfo, this, &MotionSocketThread::slotOnPostBvhSettingsInfo,
        queued);
    connect(this, &MotionSocketThread::sigToPostCalcSettingsInfo, this, &MotionSocketThread::slotOnPostCalcSettingsInfo,
        queued);
    connect(this, &MotionSocketThread::sigToPostActionSettingsInfo, this,
        &MotionSocketThread::slotOnPostActionSettingsInfo, queued);
    connect(this, &MotionSocketThread::sigToPostAdvBvhSettingsInfo, this,
        &MotionSocketThread::slotOnPostAdvBvhSettingsInfo, queued);
    connect(this, &MotionSocketThread::sigToPostBvhData, this, &MotionSocketThread::slotOnPostBvhData, queued);
    connect(this, &MotionSocketThread::sigToPostCalcData, this, &MotionSocketThread::slotOnPostCalcData, queued);
    connect(this, &MotionSocketThread::sigToPostActionData, this, &MotionSocketThread::slotOnPostActionData, queued);
    connect(this, &MotionSocketThread::sigToPostActorListChanged, this, &MotionSocketThread::slotOnPostActorListChanged,
        queued);
    connect(this, &MotionSocketThread::sigToPostDimensionsChanged, this,
        &MotionSocketThread::slotOnPostDimensionsChanged, queued);
    connect(
        this, &MotionSocketThread::sigToPostBeginRestart, this, &MotionSocketThread::slotOnPostBeginRestart, queued);
    connect(this, &MotionSocketThread::sigToBvhIsNeedClosed, this, &MotionSocketThread::slotOnBvhIsNeedClosed, queued);
    connect(this, &MotionSocketThread::sigToAdvBvhIsNeedClosed, this, &MotionSocketThread::slotOnAdvBvhIsNeedClosed,
        queued);
    connect(this, &MotionSocketThread::sigToActionIsNeedClosed, this, &MotionSocketThread::slotOnActionIsNeedClosed,
        queued);
    connect(
        this, &MotionSocketThread::sigToCalcIsNeedClosed, this, &MotionSocketThread::slotOnCalcIsNeedClosed, queued);
    connect(this, &MotionSocketThread::sigToQuitThread, this, &MotionSocketThread::slotOnThreadFinished, queued);
    // started is emitted on the new thread before its event loop begins, so a direct call runs
    // there ahead of the queued work.
    connect(this, &QThread::started, this, &MotionSocketThread::slotOnThreadStarted, Qt::DirectConnection);
    // Comes last, when all connections are made and m_actors is seeded; from here on the socket
    // thread works with that map.
    start();
}

MotionSocketThread::~MotionSocketThread()
{
    // Comes first, so that no new actor notices arrive while the object is being torn down.
    detachObservers();
    if (isRunning()) {   // the owner forgot the quit request
        quit();
        wait();
    }
    // The thread has ended by now, so nothing else uses the pipes. After slotOnThreadFinished
    // these pointers are null and the deletes do nothing.
    delete m_adv;
    delete m_bvh;
    delete m_action;
    delete m_calc;
    // Deleting the bridge also discards requests still queued to it.
    delete m_guiBridge;
}

// May be called ahead of the destructor; m_attached turns the second call into a no-op.
void MotionSocketThread::detachObservers()
{
    if (m_attached && m_service)
        m_service->detach(this);
    m_attached = false;
}

// Encoders are made on first use and shared by the BVH and calculation pipes, so they must not
// keep state that belongs to one pipe. Any other block type gives null: the pipe still opens but
// drops its frames.
IMotionSocketEncoder* MotionSocketThread::encoderFor(int blockType)
{
    if (blockType == 0) {
        if (!m_binary)
            m_binary.reset(new YTMotionSocketBinaryEncoder);
        return m_binary.get();
    }
    if (blockType == 1) {
        if (!m_text)
            m_text.reset(new YTMotionSocketTextEncoder);
        return m_text.get();
    }
    return nullptr;
}

void MotionSocketThread::applyPipe(YTMotionSocketPipe* pipe, const SettingsParam& p)
{
    pipe->setClientBacklogLimit(p.clientBacklogLimit);
    pipe->setTargets(p.targets);
    // The result is not needed: a busy TCP port is retried by the pipe itself, and a failure is
    // reported through its error signal.
    pipe->open(p.protocol, p.local);
}

void MotionSocketThread::slotOnPostBvhSettingsInfo(SettingsParam p)
{
    if (p.open) {
        if (!m_bvh) {
            // The pipe joins the receivers only when it is created. New settings for an existing
            // pipe reuse the object, so it is never listed twice and gets each frame once.
            m_bvh = new YTBvhSocketPipe;
            m_bvhReceivers.append(m_bvh);
        }
        m_bvh->setEncoder(encoderFor(p.blockType));
        applyPipe(m_bvh, p);
    } else if (m_bvh) {
        // Leaves the list before the delete, or the next frame would be sent through a dangling
        // pointer.
        m_bvhReceivers.removeOne(m_bvh);
        delete m_bvh;
        m_bvh = nullptr;
    }
}

void MotionSocketThread::slotOnPostCalcSettingsInfo(SettingsParam p)
{
    if (p.open) {
        if (!m_calc) {
            m_calc = new YTQvxSocketPipe;
            m_calcReceivers.append(m_calc);
        }
        m_calc->setEncoder(encoderFor(p.blockType));
        applyPipe(m_calc, p);
    } else if (m_calc) {
        m_calcReceivers.removeOne(m_calc);
        delete m_calc;
        m_calc = nullptr;
    }
}

// This pipe has no encoder and is in no receiver list; slotOnPostActionData sends it text that is
// ready to go out.
void MotionSocketThread::slotOnPostActionSettingsInfo(SettingsParam p)
{
    if (p.open) {
        if (!m_action)
            m_action = new YTMotionSocketPipe;
        applyPipe(m_action, p);
    } else if (m_action) {
        delete m_action;
        m_action = nullptr;
    }
}

void MotionSocketThread::slotOnPostAdvBvhSettingsInfo(SettingsParam p)
{
    if (p.open) {
        if (!m_adv) {
            m_adv = new YTAdvBvhSocketPipe(true);
            // Capturing this is sound because the pipe is owned here and deleted before the thread
            // object is gone.
            m_adv->setRequestSink([this](const broadcast::ActorRequest& r) { forwardRequest(r); });
            m_bvhReceivers.append(m_adv);
        }
        // Handed over before the pipe opens, so that the first client already meets the current
        // actor list.
        m_adv->setActorList(m_actors);
        m_adv->setAllowRemoteControl(p.allowRemoteControl);
        applyPipe(m_adv, p);
    } else if (m_adv) {
        m_bvhReceivers.removeOne(m_adv);
        delete m_adv;
        m_adv = nullptr;
    }
}

void MotionSocketThread::slotOnPostBvhData(QByteArray frame, unsigned int actorId)
{
    for (broadcast::IBvhDelegate* r : m_bvhReceivers)
        r->onBvhFrame(frame.constData(), frame.size(), actorId);
}

void MotionSocketThread::slotOnPostCalcData(QByteArray frame)
{
    for (broadcast::IQvxDelegate* r : m_calcReceivers)
        r->onQvxFrame(frame.constData(), frame.size());
}

void MotionSocketThread::slotOnPostActionData(QByteArray text)
{
    if (m_action)
        m_action->send(text);
}

void MotionSocketThread::slotOnPostActorListChanged(ActorTagMap* actors)
{
    // The map came through the signal as a bare pointer, and this slot owns it: it is freed on
    // every path out.
    std::unique_ptr<ActorTagMap> owned(actors);
    if (!actors)
        return;
    // Kept even while m_adv does not exist, because the settings slot gives this copy to a pipe
    // created later.
    m_actors = *actors;
    if (m_adv)
        m_adv->actorListChanged(*actors);
}

// Takes ownership of info: it goes to the pipe if there is one and is deleted otherwise.
void MotionSocketThread::slotOnPostDimensionsChanged(ActorSkeletonInfo* info)
{
    if (m_adv)
        m_adv->headerChanged(info);   // frees it
    else
        delete info;
}

// Closes the sockets but keeps the pipe objects, their encoders and their places in the receiver
// lists, unlike a settings slot with open false. Later settings open the same objects again.
void MotionSocketThread::slotOnPostBeginRestart()
{
    if (m_bvh)
        m_bvh->close();
    if (m_calc)
        m_calc->close();
    if (m_action)
        m_action->close();
    if (m_adv) {
        m_adv->close();
        m_adv->setCompressed(true);
    }
}

void MotionSocketThread::slotOnBvhIsNeedClosed()
{
    if (m_bvh)
        m_bvh->close();
}

void MotionSocketThread::slotOnAdvBvhIsNeedClosed()
{
    if (m_adv) {
        m_adv->close();
        m_adv->setCompressed(true);
    }
}

void MotionSocketThread::slotOnActionIsNeedClosed()
{
    if (m_action)
        m_action->close();
}

void MotionSocketThread::slotOnCalcIsNeedClosed()
{
    if (m_calc)
        m_calc->close();
}

// The pipes are deleted here because their sockets and timers belong to this thread. The receiver
// lists are emptied first, so a frame delivered late reaches nobody, and the encoders go after the
// pipes that borrow them.
void MotionSocketThread::slotOnThreadFinished()
{
    m_bvhReceivers.clear();
    m_calcReceivers.clear();
    delete m_adv;
    m_adv = nullptr;
    delete m_bvh;
    m_bvh = nullptr;
    delete m_action;
    m_action = nullptr;
    delete m_calc;
    m_calc = nullptr;
    m_binary.reset();
    m_text.reset();
    quit();
}

void MotionSocketThread::postActorList(const ActorTagMap& map)
{
    // Already on the socket thread, the change is applied at once instead of waiting in the queue.
    if (QThread::currentThread() == this) {
        slotOnPostActorListChanged(new ActorTagMap(map));
        return;
    }
    // With no thread running, no slot would receive the map and free it, so it is not allocated.
    if (!isRunning())
        return;
    emit sigToPostActorListChanged(new ActorTagMap(map));
}

void MotionSocketThread::actorAdded(Actor*, ActorsManagerBase* list)
{
    postActorList(broadcast::SolverActorService::mapOf(list, nullptr));
}

void MotionSocketThread::actorRemoving(Actor* actor, ActorsManagerBase* list)
{
    // The actor may still be in the list when this notice comes, so it is left out by its pointer.
    postActorList(broadcast::SolverActorService::mapOf(list, actor));
}

void MotionSocketThread::actorsReloaded(ActorsManagerBase* list)
{
    postActorList(broadcast::SolverActorService::mapOf(list, nullptr));
}

void MotionSocketThread::actorsClearing(ActorsManagerBase*)
{
    // Posts an empty map without reading the list, which may still hold the actors about to go.
    postActorList(ActorTagMap());
}

void MotionSocketThread::actorNameChanged(Actor*, ActorsManagerBase* list)
{
    postActorList(broadcast::SolverActorService::mapOf(list, nullptr));
}

void MotionSocketThread::boneDimensionsChanged(Actor* actor)
{
    // Checked before the skeleton is built, since a result that nobody receives would not be
    // freed.
    if (!actor || QThread::currentThread() == this || !isRunning())
        return;
    if (!m_service)
        return;
    // The skeleton is made on the calling thread, so the socket thread need not touch the solver.
    // The receiving slot takes over the pointer.
    emit sigToPostDimensionsChanged(m_service->skeletonOf(true, static_cast<unsigned int>(actor->actorId())));
}

void MotionSocketThread::forwardRequest(const broadcast::ActorRequest& r)
{
    broadcast::IActorService* service = m_service;
    if (!service)
        return;
    // The thread object may be destroyed before the queued call runs; the guard lets the call
    // notice that. The service is captured by itself because it is used before the guard is
    // checked.
    QPointer<MotionSocketThread> self(this);
    QMetaObject::invokeMethod(
        m_guiBridge,
        [service, r, self] {
            // Every round trip ends on the socket thread, an answer or none: the pipe keeps
            // at most one under way per question.
            std::shared_ptr<ActorSkeletonInfo> info;
            // Zeroing out yields no data, so info stays null for it. A skeleton is held by the
            // shared pointer and is freed even if the way back is cut short.
            if (r.kind == broadcast::ActorRequest::ZeroOut)
                service->zeroOut(r.hasTag, r.tag);
            else
                info.reset(service->skeletonOf(r.hasTag, r.tag));
            if (!self)
                return;
            MotionSocketThread* t = self.data();
            // t lives on its own thread, so queuing the call to it brings the answer back to the
            // socket thread, where m_adv may be used.
            QMetaObject::invokeMethod(
                t, [t, r, info] { t->endRequest(r, info); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void MotionSocketThread::endRequest(const broadcast::ActorRequest& r, std::shared_ptr<ActorSkeletonInfo> info)
{
    // The pipe may have been deleted while the request was under way; the answer is then dropped
    // and info frees itself.
    if (!m_adv)
        return;
    if (r.kind == broadcast::ActorRequest::ZeroOut)
        m_adv->zeroOutDone(r.token);
    else
        m_adv->deliverHeader(r.token, info.get());
}
