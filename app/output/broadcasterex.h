#pragma once
// The spine of live broadcasting: the four channels' settings and their shared transport,
// the output-pipe subscriptions, and the socket thread that owns every socket.
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "app/output/broadcasttypes.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/outputpipe.h"
#include "zusdk/zuapplication.h"

class MotionSocketThread;
namespace broadcast {
class IActorService;
}

// The records the settings page binds its rows to.
class SettingsWidgetItem_ISettingsDelegate
{
public:
    virtual int kind() const = 0;   // 1 channel, 2 transport, 4 UDP targets, 9 BVH channel
    virtual ~SettingsWidgetItem_ISettingsDelegate() = default;
};

class DataSettingsDelegate : public SettingsWidgetItem_ISettingsDelegate
{
public:
    virtual void load(bool* open, int* format, QString* serverPort, QString* clientPort) = 0;
    virtual void save(bool open, int format, const QString& serverPort, const QString& clientPort) = 0;
};

class BvhSettingsDelegate : public DataSettingsDelegate
{
public:
    virtual void loadUseOldHeader(bool* on) = 0;
    virtual void saveUseOldHeader(bool on) = 0;
};

class ProtocolSettingsDelegate : public SettingsWidgetItem_ISettingsDelegate
{
public:
    virtual int load(int* protocol) = 0;
    virtual void save(int protocol) = 0;
};

class UdpIpsSettingsDelegate : public SettingsWidgetItem_ISettingsDelegate
{
public:
    virtual QStringList load(QStringList* list) = 0;
    virtual void save(const QStringList& list) = 0;
};

class DataSettingsInfo : public DataSettingsDelegate
{
public:
    DataSettingsInfo(const QString& prefix, int format, const QString& serverPort, const QString& clientPort)
        : prefix(prefix), format(format), serverPort(serverPort), clientPort(clientPort) {}
    int kind() const override { return 1; }
    void load(bool* open, int* format, QString* serverPort, QString* clientPort) override;
    // Marks the channel changed when the enable flag, a port or the format differs.
    void save(bool open, int format, const QString& serverPort, const QString& clientPort) override;

    QString prefix;
    bool open = false;
    bool changed = true;
    int format;
    QString serverPort;
    QString clientPort;
};

class BvhSettingsInfo : public BvhSettingsDelegate
{
public:
    // `headerSwitch` passes the header layout on to the solver.
    BvhSettingsInfo(std::function<void(bool)> headerSwitch);
    int kind() const override { return 9; }
    void load(bool* open, int* format, QString* serverPort, QString* clientPort) override
    {
        inner.load(open, format, serverPort, clientPort);
    }
    void save(bool open, int format, const QString& serverPort, const QString& clientPort) override
    {
        inner.save(open, format, serverPort, clientPort);
    }
    void loadUseOldHeader(bool* on) override;
    void saveUseOldHeader(bool on) override;

    DataSettingsInfo inner;
    QString prefix;
    std::function<void(bool)> headerSwitch;
};

class Tcp_UdpSettingsInfo : public ProtocolSettingsDelegate
{
public:
    int kind() const override { return 2; }
    int load(int* protocol) override;
    void save(int protocol) override;
    int protocol = 0;
    bool changed = false;
};

class UdpIpsSettingsInfo : public UdpIpsSettingsDelegate
{
public:
    UdpIpsSettingsInfo() : list{QStringLiteral("255.255.255.255")} {}
    int kind() const override { return 4; }
    QStringList load(QStringList* out) override;
    void save(const QStringList& list) override;
    QStringList list;
    bool changed = false;
};

class DataTransmissionChannel : public QObject
{
    Q_OBJECT
public:
    DataTransmissionChannel(int users) : users(users) {}
    zucore::solver::OutputPipe::Handle subscriber = nullptr;
    int users;
    int countdown = 0;
};

class BroadcasterEx : public QObject, public ZUApplication::IDelegate, public zucore::solver::ActorsManager::IDelegate
{
    Q_OBJECT
public:
    static constexpr qint64 kDefaultClientBacklog = 4 * 1024 * 1024;

    // `service`: the actor side for the socket thread (the solver's when null). `headerSwitch`:
    // applies the BVH header layout (the solver's output settings when empty).
    explicit BroadcasterEx(broadcast::IActorService* service = nullptr,
                           std::function<void(bool)> headerSwitch = {});
    ~BroadcasterEx() override;

    void initialize();
    void closeChangedChannels();
    void applyChannels();
    void OnSettingsReset() override;
    void shutdown();

    // Output-pipe callbacks (solver threads).
    void onBvhFrame(const zucore::solver::_tagBVH_PIPE_DATA_FRAME* frame, int length);
    void onCalculationFrame(const zucore::solver::_tagQVX_PIPE_DATA_FRAME* frame, int length);
    void onActionRecognitionText(int index, const char* text, int length);

    // Avatar index -> actor id, refreshed by every actor-list notification.
    void refreshAvatarIds(const std::vector<unsigned int>& ids);
    quint64 droppedFrames() const { return m_dropped.load(); }

    Tcp_UdpSettingsInfo* transportRecord() { return &m_transport; }
    UdpIpsSettingsInfo* udpIpsRecord() { return &m_udpIps; }
    BvhSettingsInfo* bvhRecord() { return &m_bvh; }
    DataSettingsInfo* calcRecord() { return &m_calc; }
    DataSettingsInfo* advBvhRecord() { return &m_advBvh; }
    DataSettingsInfo* actionRecord() { return &m_action; }
    DataTransmissionChannel* bvhChannel() { return &m_bvhChannel; }
    DataTransmissionChannel* calcChannel() { return &m_calcChannel; }
    DataTransmissionChannel* actionChannel() { return &m_actionChannel; }
    MotionSocketThread* socketThread() const { return m_thread; }

    SettingsParam makeSettingsParam(const DataSettingsInfo& record) const;
    // A server port text the channel can listen on: a number from 1 to 65535.
    static bool isUsablePort(const QString& text);

    // Sees every request posted to the socket thread, on the posting thread: "restart",
    // "close:<channel>", "post:<channel>" (with its settings), "quit".
    using PostObserver = std::function<void(const QString& what, const SettingsParam* param)>;
    void setPostObserver(PostObserver observer) { m_observer = std::move(observer); }

    // ActorsManager::IDelegate.
    void actorAdded(zucore::solver::Actor*, zucore::solver::ActorsManagerBase* list) override;
    void actorRemoving(zucore::solver::Actor* actor, zucore::solver::ActorsManagerBase* list) override;
    void actorsReloaded(zucore::solver::ActorsManagerBase* list) override;
    void actorsClearing(zucore::solver::ActorsManagerBase* list) override;

private:
    bool transportChanged() const;
    void observe(const QString& what, const SettingsParam* p = nullptr)
    {
        if (m_observer)
            m_observer(what, p);
    }
    void postChangedSettings();
    // The channel's settings, closed (and the user told) when its server port is unusable.
    SettingsParam usableSettingsParam(const DataSettingsInfo& record, const char* title) const;
    void refreshFrom(zucore::solver::ActorsManagerBase* list, zucore::solver::Actor* without);

    std::unique_ptr<broadcast::IActorService> m_ownService;
    broadcast::IActorService* m_service;
    Tcp_UdpSettingsInfo m_transport;
    UdpIpsSettingsInfo m_udpIps;
    BvhSettingsInfo m_bvh;
    DataSettingsInfo m_calc;
    DataSettingsInfo m_advBvh;
    DataSettingsInfo m_action;
    DataTransmissionChannel m_bvhChannel{2};
    DataTransmissionChannel m_calcChannel{1};
    DataTransmissionChannel m_actionChannel{1};
    MotionSocketThread* m_thread = nullptr;
    std::atomic<MotionSocketThread*> m_live{nullptr};   // read by the callbacks
    bool m_listening = false;
    ZUApplication* m_app = nullptr;   // where the broadcaster is registered for notifications
    std::mutex m_idsLock;
    std::vector<unsigned int> m_avatarIds;
    std::atomic<quint64> m_dropped{0};
    PostObserver m_observer;
};
