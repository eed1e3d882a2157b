#pragma once
// The Advanced BVH pipe: protobuf frames to every peer, the actor list to each new TCP
// client and to all peers on every change, and the answers to peers' requests.
#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

#include "app/output/advbvhencoders.h"
#include "app/output/motionsocketpipe.h"

namespace zucore::solver {
struct ActorSkeletonInfo;
}

// Where an answer goes.
class YTSocketStream
{
public:
    virtual ~YTSocketStream() = default;
    virtual qint64 write(const char* data, qint64 size) = 0;
    virtual qint64 read(char* data, qint64 size) = 0;
};

class YTTcpSocketStream : public YTSocketStream
{
public:
    explicit YTTcpSocketStream(QTcpSocket* socket) : m_socket(socket) {}
    qint64 write(const char* data, qint64 size) override;
    qint64 read(char* data, qint64 size) override;

private:
    QTcpSocket* m_socket;
};

class YTUdpSocketStream : public YTSocketStream
{
public:
    // Takes one pending datagram from the socket.
    explicit YTUdpSocketStream(QUdpSocket* socket);
    qint64 write(const char* data, qint64 size) override;
    qint64 read(char* data, qint64 size) override;
    const QHostAddress& peerAddress() const { return m_peer; }
    quint16 peerPort() const { return m_port; }
    const QByteArray& datagram() const { return m_data; }

private:
    QUdpSocket* m_socket;
    QHostAddress m_peer;
    quint16 m_port = 0;
    QByteArray m_data;
    QBuffer m_buffer;
};

namespace broadcast {
// Whether a peer may zero actors out without the user's leave: 127.0.0.0/8, ::1 and the
// IPv4-mapped loopback.
bool isLoopbackPeer(const QHostAddress& address);
// Whether a zero-out request of that peer is carried out.
inline bool mayZeroOut(const QHostAddress& peer, bool allowRemoteControl)
{
    return allowRemoteControl || isLoopbackPeer(peer);
}

// A request that needs the actor list or the solver, handled on the GUI thread.
struct ActorRequest {
    enum Kind { Header, ZeroOut } kind = Header;
    bool hasTag = false;
    unsigned int tag = 0;
    quint64 token = 0;   // names the asker for the answer
};
}  // namespace broadcast

class YTAdvBvhSocketPipe : public YTBvhSocketPipe
{
    Q_OBJECT
public:
    using ActorTagMapName = ActorTagMap;
    using RequestSink = std::function<void(const broadcast::ActorRequest&)>;

    explicit YTAdvBvhSocketPipe(bool compressed);
    ~YTAdvBvhSocketPipe() override;

    void setCompressed(bool on);
    bool isCompressed() const { return m_compressed; }
    // The thread's own id -> name list: seeds greetings and list answers.
    void setActorList(const ActorTagMapName& actors) { m_actors = actors; }
    const ActorTagMapName& actorList() const { return m_actors; }
    void setAllowRemoteControl(bool on) { m_allowRemote = on; }
    void setRequestSink(RequestSink sink) { m_sink = std::move(sink); }

    // Stores the list and sends it to every peer.
    void actorListChanged(const ActorTagMapName& actors);
    // The actor's header to every peer; frees the record.
    void headerChanged(zucore::solver::ActorSkeletonInfo* info);
    // The answer to a header query: to the asking TCP client if still connected, or to the
    // asking UDP address. The record stays the caller's.
    void deliverHeader(quint64 token, const zucore::solver::ActorSkeletonInfo* info);

    quint64 brokenStreams() const { return m_broken; }
    quint64 refusedRequests() const { return m_refused; }
    quint64 limitedRequests() const { return m_limited; }
    // UDP answers allowed per sender address and second.
    static constexpr int kUdpAnswersPerSecond = 20;

protected:
    void onNewTcpClient(QTcpSocket* client) override;
    void onTcpClientReadyRead(QTcpSocket* client) override;
    void onTcpClientDisconnected(QTcpSocket* client) override;
    void onUdpReadyRead(QUdpSocket* socket) override;

private:
    struct Asker {
        QPointer<QTcpSocket> client;
        QHostAddress address;
        quint16 port = 0;
    };
    QByteArray frameOf(const VexoPlugs::VEXO_PLUGIN_MESSAGE& msg) const;
    // Acts on one request; answers go to `asker`.
    void handle(const VexoPlugs::VEXO_PLUGIN_MESSAGE& msg, const Asker& asker, YTSocketStream& stream);
    bool udpAllowed(const QHostAddress& address, quint16 port);

    bool m_compressed;
    std::unique_ptr<IMotionSocketEncoder> m_frameEncoder;
    ActorTagMapName m_actors;
    bool m_allowRemote = false;
    RequestSink m_sink;
    QHash<QTcpSocket*, advbvh::RequestReader> m_readers;
    QHash<quint64, Asker> m_waiting;
    quint64 m_nextToken = 1;
    struct Window {
        qint64 start = 0;
        int count = 0;
    };
    QHash<QString, Window> m_udpWindows;
    QElapsedTimer m_clock;
    QSet<QString> m_refusedPeers;
    quint64 m_broken = 0;
    quint64 m_refused = 0;
    quint64 m_limited = 0;
};
