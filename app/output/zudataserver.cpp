#include "app/output/zudataserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <cstring>

#include "app/output/advbvhsocketpipe.h"
#include "app/output/motionsocketpipe.h"
#include "external/streamrelay/streamrelay.h"
#include "external/streamrelay/streamrelay_ext.h"
#include "zucore/solver/actorrecords.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/outputsettings.h"
#include "zusdk/zusettings.h"
#include "app/output/remoterefusals.h"

namespace dataserver_wire {

const char kServerAllowRemoteKey[] = "Settings/Broadcast/AllowRemoteControl";

uint16_t get16(const uint8_t* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

bool onGuiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// The last actor of the list whose avatar index is `index`.
zucore::solver::Actor* actorWithIndex(int32_t index)
{
    zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    zucore::solver::Actor* found = nullptr;
    for (int i = 0, n = list.actorCount(); i < n; ++i) {
        zucore::solver::Actor* a = list.actorAt(i);
        if (a && a->avatarIndex() == index)
            found = a;
    }
    return found;
}

}  // namespace dataserver_wire

using namespace dataserver_wire;

struct ZuDataServer::Pending {
    uint16_t code = 0;
    int32_t request = 0;
    bool local = false;
    QString peerText;
    Answer answer;
    bool done = false;
    bool abandoned = false;
};

ZuDataServer::ZuDataServer(QObject* parent)
    : QObject(parent)
{
    zucore::solver::OutputPipe& pipe = zucore::solver::OutputPipe::instance();
    m_subscriber = pipe.createSubscriber(zucore::solver::OutputPipe::LiveSubscriber);
    BDSRegisterCmdCallback(this, &ZuDataServer::onCommand);
    if (m_subscriber) {
        pipe.setSubscriberPaused(m_subscriber, true);
        // Runs only while the subscriber is attached, which is after the handle is stored.
        pipe.setBvhCallback(m_subscriber, [this](const zucore::solver::_tagBVH_PIPE_DATA_FRAME* f, int length) {
            BDSSendData(m_dataHandle.load(std::memory_order_acquire), f, length);
        });
        pipe.setCalculationCallback(m_subscriber, [this](const zucore::solver::_tagQVX_PIPE_DATA_FRAME* f, int length) {
            BDSSendData(m_dataHandle.load(std::memory_order_acquire), f, length);
        });
    }
}

ZuDataServer::~ZuDataServer()
{
    releaseWaitingCommands();
    if (m_openTask.valid())
        m_openTask.wait();
    if (m_running.load() || (m_subscriber && zucore::solver::OutputPipe::instance().isSubscriberEnabled(m_subscriber)))
        stop();
    waitForTasks();
    BDSRegisterCmdCallback(nullptr, nullptr);
    zucore::solver::OutputPipe::instance().destroySubscriber(m_subscriber);
    m_subscriber = nullptr;
}

void ZuDataServer::waitForTasks()
{
    if (m_openTask.valid())
        m_openTask.wait();
    if (m_closeTask.valid())
        m_closeTask.wait();
}

void ZuDataServer::start(int cmdPort, int dataPort)
{
    if (m_openTask.valid())
        m_openTask.wait();
    if (m_running.load())
        stop();
    waitForTasks();
    m_openTask = std::async(std::launch::async, [this, cmdPort, dataPort] { openPipes(cmdPort, dataPort); });
}

void ZuDataServer::stop()
{
    releaseWaitingCommands();
    if (m_openTask.valid())
        m_openTask.wait();
    if (m_subscriber)
        zucore::solver::OutputPipe::instance().setSubscriberPaused(m_subscriber, true);
    if (m_closeTask.valid())
        m_closeTask.wait();
    m_closeTask = std::async(std::launch::async, [this] { closePipes(); });
    m_cmdHandle.store(nullptr);
    m_dataHandle.store(nullptr);
    m_cmdPort.store(0);
    m_dataPort.store(0);
    m_running.store(false);
}

void ZuDataServer::openPipes(int cmdPort, int dataPort)
{
    emit signalOnBeginOperation(true);
    void* cmd = BDSCreateCmdPipe(cmdPort);
    void* data = cmd ? BDSCreateDataPipe(dataPort, this) : nullptr;
    if (!cmd || !data) {
        BDSClosePipeAll();
        emit signalOpenFailed(cmd ? dataPort : cmdPort);
        emit signalOnEndOperation(true);
        return;
    }
    m_cmdHandle.store(cmd);
    m_dataHandle.store(data, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(m_waitLock);
        m_accepting = true;
    }
    if (m_subscriber)
        zucore::solver::OutputPipe::instance().setSubscriberEnabled(m_subscriber, true);
    m_cmdPort.store(cmdPort);
    m_dataPort.store(dataPort);
    m_running.store(true);
    emit signalOnEndOperation(true);
}

void ZuDataServer::closePipes()
{
    emit signalOnBeginOperation(true);
    BDSClosePipeAll();
    emit signalOnEndOperation(true);
}

void ZuDataServer::releaseWaitingCommands()
{
    std::lock_guard<std::mutex> lock(m_waitLock);
    m_accepting = false;
    for (const std::shared_ptr<Pending>& p : m_waiting)
        p->abandoned = true;
    m_waitCond.notify_all();
}

int ZuDataServer::onCommand(void* user, void* peer, void* record)
{
    if (!user || !record)
        return 0;
    return static_cast<ZuDataServer*>(user)->command(peer, static_cast<uint8_t*>(record));
}

int ZuDataServer::command(const void* peer, uint8_t* record)
{
    const uint16_t code = get16(record + 4);
    const uint32_t capacity = get32(record + 10);
    const int32_t request = int32_t(get32(record + 16));
    bool local = true;
    QString peerText;
    if (peer) {
        const auto* p = static_cast<const BDSPeer*>(peer);
        char text[sizeof p->address + 1] = {};
        std::memcpy(text, p->address, sizeof p->address);
        const QHostAddress address(QString::fromLatin1(text));
        local = broadcast::isLoopbackPeer(address);
        // An address that does not parse is named as it came.
        peerText = address.isNull() ? QString::fromLatin1(text) : broadcast::peerName(address);
    }
    if (code < ZeroOutActor || code > BvhHeader)
        return 0;
    if (onGuiThread()) {
        Answer a = answer(code, request, local, peerText);
        apply(a, record, capacity);
        return a.touched && a.reply.size() > capacity ? 0 : a.result;
    }

    auto pending = std::make_shared<Pending>();
    pending->code = code;
    pending->request = request;
    pending->local = local;
    pending->peerText = peerText;
    bool queued = false;
    {
        std::lock_guard<std::mutex> lock(m_waitLock);
        if (m_accepting) {
            m_waiting.push_back(pending);
            queued = true;
        } else {
            pending->abandoned = true;
        }
    }
    if (queued) {
        QMetaObject::invokeMethod(
            this,
            [this, pending] {
                {
                    std::lock_guard<std::mutex> lock(m_waitLock);
                    if (pending->abandoned)
                        return;
                }
                Answer a = answer(pending->code, pending->request, pending->local, pending->peerText);
                std::lock_guard<std::mutex> lock(m_waitLock);
                pending->answer = std::move(a);
                pending->done = true;
                m_waitCond.notify_all();
            },
            Qt::QueuedConnection);
    }
    std::unique_lock<std::mutex> lock(m_waitLock);
    m_waitCond.wait_for(
        lock, std::chrono::milliseconds(m_commandWaitMs.load()), [&] { return pending->done || pending->abandoned; });
    if (!pending->done)
        pending->abandoned = true;
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it)
        if (*it == pending) {
            m_waiting.erase(it);
            break;
        }
    if (!pending->done) {
        lock.unlock();
        ++m_unanswered;
        put32(record + 6, 0);
        return 0;
    }
    const Answer a = std::move(pending->answer);
    lock.unlock();
    apply(a, record, capacity);
    return a.touched && a.reply.size() > capacity ? 0 : a.result;
}

void ZuDataServer::apply(const Answer& a, uint8_t* record, uint32_t capacity)
{
    if (!a.touched)
        return;
    if (a.reply.size() > capacity) {
        put32(record + 6, 0);
        return;
    }
    if (!a.reply.empty())
        std::memcpy(record + 16, a.reply.data(), a.reply.size());
    put32(record + 6, uint32_t(a.reply.size()));
}

bool ZuDataServer::peerMayZeroOut(bool local, const QString& peerText)
{
    bool allowRemote = false;
    ZUSettings().getBool(kServerAllowRemoteKey, &allowRemote);
    if (local || allowRemote)
        return true;
    broadcast::noteRefusedRemote(peerText);
    if (!m_refusedPeers.contains(peerText)) {
        m_refusedPeers.insert(peerText);
        qDebug() << "data server: zero-out refused for remote peer" << peerText;
    }
    return false;
}

ZuDataServer::Answer ZuDataServer::answer(uint16_t code, int32_t request, bool local, const QString& peerText)
{
    using namespace zucore::solver;
    Answer a;
    a.touched = true;
    switch (code) {
    case ZeroOutActor: {
        Actor* actor = peerMayZeroOut(local, peerText) ? actorWithIndex(request) : nullptr;
        if (actor)
            ActorSolver::instance().zeroOutPosition(actor);
        a.result = actor ? 1 : 0;
        a.reply.assign(1, char(a.result));
        break;
    }
    case ZeroOutAll: {
        ActorsManager& list = ActorsManager::instance();
        const int n = peerMayZeroOut(local, peerText) ? list.actorCount() : 0;
        for (int i = 0; i < n; ++i)
            if (Actor* actor = list.actorAt(i))
                ActorSolver::instance().zeroOutPosition(actor);
        a.result = n > 0 ? 1 : 0;
        a.reply.assign(1, char(a.result));
        break;
    }
    case RotationOrder: {
        const int32_t order = OutputSettings::instance().rotationOrder();
        uint8_t bytes[4];
        put32(bytes, uint32_t(order));
        a.reply.assign(reinterpret_cast<const char*>(bytes), 4);
        a.result = 1;
        break;
    }
    case BoneDimensions: {
        if (Actor* actor = actorWithIndex(request)) {
            const zucore::solver::BoneDimensions dims = ActorSolver::instance().boneDimensions(actor);
            a.reply.assign(reinterpret_cast<const char*>(dims.values), sizeof dims.values);
            a.result = 1;
        }
        break;
    }
    case BvhHeader: {
        if (Actor* actor = actorWithIndex(request)) {
            a.reply = ActorSolver::instance().bvhHeader(actor);
            a.result = 1;
        }
        break;
    }
    default:
        a.touched = false;
        break;
    }
    return a;
}
