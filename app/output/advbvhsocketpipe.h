#pragma once
// The Advanced BVH pipe: protobuf frames to every peer, the actor list to each new TCP
// client and to all peers on every change, and the answers to peers' requests.
#include <QBuffer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVector>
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
    quint64 token = 0;  // names the round trip for its end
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
    void setActorList(const ActorTagMapName& actors);
    const ActorTagMapName& actorList() const { return m_actors; }
    void setAllowRemoteControl(bool on) { m_allowRemote = on; }
    void setRequestSink(RequestSink sink) { m_sink = std::move(sink); }
    // How long a header fetched for one peer answers the same question of others (and of
    // the same peer) without another round trip; 0 fetches for every question.
    void setHeaderReuseMs(int ms) { m_headerReuseMs = ms; }

    // Stores the list and sends it to every peer.
    void actorListChanged(const ActorTagMapName& actors);
    // The actor's header to every peer; frees the record.
    void headerChanged(zucore::solver::ActorSkeletonInfo* info);
    // The end of a header round trip: the answer (none when null) to every peer that asked
    // for it meanwhile, the TCP clients still connected and the UDP addresses. The record
    // stays the caller's.
    void deliverHeader(quint64 token, const zucore::solver::ActorSkeletonInfo* info);
    // The end of a zero-out round trip.
    void zeroOutDone(quint64 token);

    quint64 brokenStreams() const { return m_broken; }
    quint64 refusedRequests() const { return m_refused; }
    // Requests over a peer's budget.
    quint64 limitedRequests() const { return m_limited; }
    // Requests that joined the same question of the same peer still waiting for its answer.
    quint64 mergedRequests() const { return m_merged; }
    // Requests taken from TCP clients' streams.
    quint64 takenRequests() const { return m_taken; }
    // TCP clients left unread until their budget's second ends.
    int heldClients() const { return m_held.size(); }
    // Round trips to the actor side under way.
    int tripsInFlight() const { return m_trips.size(); }
    // Answers allowed per peer (TCP client or UDP sender address) and second.
    static constexpr int kAnswersPerSecond = 20;
    static constexpr int kUdpAnswersPerSecond = kAnswersPerSecond;
    // A client's bytes taken in one turn; more wait for a later turn, so that one client
    // never holds the thread long. Its socket keeps at most kClientReadBuffer unread bytes:
    // past them TCP holds the sender back. A client whose budget of the second is spent is
    // not read until that second ends, so a flood waits in its sender's TCP.
    static constexpr int kTurnBytes = 1024;
    static constexpr qint64 kClientReadBuffer = 64 * 1024;
    // Request work of all clients in one pass of the event loop; the clients left over
    // wait for the next pass, so the frames queued meanwhile never wait long behind them.
    static constexpr qint64 kPassWorkNs = 1000 * 1000;
    // Round trips under way at most; more requests are refused until one ends.
    static constexpr int kMaxTrips = 64;

protected:
    void onNewTcpClient(QTcpSocket* client) override;
    void onTcpClientReadyRead(QTcpSocket* client) override;
    void onTcpClientDisconnected(QTcpSocket* client) override;
    void onUdpReadyRead(QUdpSocket* socket) override;

private:
    struct Window {
        qint64 start = 0;
        int count = 0;
    };
    struct Asker {
        QPointer<QTcpSocket> client;
        QHostAddress address;
        quint16 port = 0;
        bool sameAs(const Asker& other) const;
    };
    struct Peer {
        advbvh::RequestReader reader;
        Window budget;
    };
    struct Trip {
        broadcast::ActorRequest::Kind kind = broadcast::ActorRequest::Header;
        qint64 key = 0;
    };
    struct Cached {
        QByteArray frame;  // empty: no such actor
        qint64 at = 0;
    };
    QByteArray frameOf(const VexoPlugs::VEXO_PLUGIN_MESSAGE& msg) const;
    // Acts on one request; answers go to `asker`.
    void handle(const VexoPlugs::VEXO_PLUGIN_MESSAGE& msg, const Asker& asker, Window& budget);
    // One answer of the peer's budget; false (and counted) when it is spent.
    bool spend(Window& budget);
    bool spent(const Window& budget) const;
    Window& udpBudget(const QHostAddress& address);
    void answer(const Asker& asker, const QByteArray& bytes);
    // Starts a round trip for the key unless one is under way; false when refused.
    bool startTrip(broadcast::ActorRequest::Kind kind, qint64 key, bool hasTag, unsigned int tag);
    bool tripUnderWay(broadcast::ActorRequest::Kind kind, qint64 key) const;
    const QByteArray& actorListFrame();
    void forgetAnswers();
    // A client with bytes left over gets another turn soon.
    void moreLater(QTcpSocket* client);
    void nextTurns();
    // One client's turn: at most kTurnBytes of its stream, timed into the pass's work.
    void takeTurn(QTcpSocket* client);
    void readTurn(QTcpSocket* client);
    // Leaves a client unread until its budget's second ends.
    void hold(QTcpSocket* client, const Window& budget);
    void releaseHeld();

    bool m_compressed;
    std::unique_ptr<IMotionSocketEncoder> m_frameEncoder;
    ActorTagMapName m_actors;
    bool m_allowRemote = false;
    RequestSink m_sink;
    QHash<QTcpSocket*, Peer> m_peers;
    QHash<quint64, Trip> m_trips;
    QHash<qint64, QVector<Asker>> m_headerAskers;  // by key: who waits for that header
    QHash<qint64, Cached> m_headers;
    QByteArray m_listFrame;  // the actor list answer, built once
    int m_headerReuseMs = 250;
    quint64 m_nextToken = 1;
    QHash<QString, Window> m_udpWindows;
    QElapsedTimer m_clock;
    QSet<QString> m_refusedPeers;
    QList<QPointer<QTcpSocket>> m_moreToRead;
    QTimer m_turnTimer;
    qint64 m_passWorkNs = 0;
    QList<QPointer<QTcpSocket>> m_held;
    QTimer m_holdTimer;
    quint64 m_broken = 0;
    quint64 m_refused = 0;
    quint64 m_limited = 0;
    quint64 m_merged = 0;
    quint64 m_taken = 0;
};
