#pragma once
// The network end of a broadcast channel: a TCP server with its clients, or one UDP socket
// with its targets. Lives and is used on the broadcast socket thread only.
#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QVector>

#include "app/output/broadcasttypes.h"
#include "app/output/motionsocketencoder.h"

class QHostAddress;
class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

class YTMotionSocketPipe : public QObject
{
    Q_OBJECT
public:
    YTMotionSocketPipe();
    ~YTMotionSocketPipe() override;

    // 0 TCP server on the any-address, 1 UDP socket bound to the local address; any other
    // protocol opens nothing and succeeds. A failure is reported as an error message; a
    // TCP port still in use is tried again for two seconds first (false meanwhile).
    bool open(int protocol, const zucore::comm::NetAddress& local);
    void setTargets(const QStringList& targets);
    void close();
    virtual void send(const QByteArray& bytes);

    // Unsent bytes a TCP client may hold before it is dropped.
    void setClientBacklogLimit(qint64 bytes) { m_backlogLimit = bytes; }
    qint64 clientBacklogLimit() const { return m_backlogLimit; }
    int clientCount() const { return m_clients.size(); }
    // Clients dropped for falling behind.
    quint64 droppedClients() const { return m_droppedClients; }
    const QVector<zucore::comm::NetAddress>& targets() const { return m_targets; }
    // Where a UDP send goes now: the targets, or the broadcast address at the own port.
    QVector<zucore::comm::NetAddress> udpDestinations() const;
    QTcpServer* tcpServer() const { return m_server; }
    QUdpSocket* udpSocket() const { return m_socket; }

    // Events worth a log line, summed: the first of a kind is logged at once, the rest of
    // that second in one line when it ends.
    enum LogEvent { DroppedClient, BrokenStream, UnknownActor, kLogEventCount };
    quint64 loggedLines() const { return m_loggedLines; }

signals:
    void SigSocketErrorMsg(const QString& text);

protected:
    virtual void onNewTcpClient(QTcpSocket* client) { Q_UNUSED(client); }
    // A plain pipe has nothing to read: the bytes are discarded, so they cannot pile up.
    virtual void onTcpClientReadyRead(QTcpSocket* client);
    virtual void onTcpClientDisconnected(QTcpSocket* client) { Q_UNUSED(client); }
    virtual void onUdpReadyRead(QUdpSocket* socket) { Q_UNUSED(socket); }

    // Queues whole bytes on a client unless that would pass the backlog limit, in which
    // case the client is dropped; false then.
    bool writeToClient(QTcpSocket* client, const QByteArray& bytes);
    // Removes a client from the list and closes it.
    void dropClient(QTcpSocket* client);
    void noteEvent(LogEvent event, const QString& peer);
    const QVector<QTcpSocket*>& clients() const { return m_clients; }

private slots:
    void _newTcpClientConnection_();
    void _tcpClientReadyRead_();
    void _tcpClientDisconnected_();
    void _udpReadyRead_();
    void SlotSocketErrorMsg(const QString& text);

private:
    // A listen refused for a port in use is tried again every kListenRetryMs, at most
    // kListenRetries times; the last refusal is reported.
    static constexpr int kListenRetryMs = 50;
    static constexpr int kListenRetries = 40;
    void listenLater(QTcpServer* server, quint16 port, int triesLeft);
    void forgetClient(QTcpSocket* client);
    void flushLog();

    QTcpServer* m_server = nullptr;
    QUdpSocket* m_socket = nullptr;
    QVector<QTcpSocket*> m_clients;
    QVector<zucore::comm::NetAddress> m_targets;
    qint64 m_backlogLimit = 4 * 1024 * 1024;
    quint64 m_droppedClients = 0;
    struct Logged {
        quint64 count = 0;
        QString last;
    };
    Logged m_log[kLogEventCount];
    QTimer* m_logTimer = nullptr;
    quint64 m_loggedLines = 0;
};

// Encodes each BVH frame with the encoder set by the socket thread, then sends it.
class YTBvhSocketPipe : public YTMotionSocketPipe, public broadcast::IBvhDelegate
{
    Q_OBJECT
public:
    void setEncoder(IMotionSocketEncoder* encoder) { m_encoder = encoder; }
    IMotionSocketEncoder* encoder() const { return m_encoder; }
    void onBvhFrame(const char* frame, int length, unsigned int actorId) override;

protected:
    IMotionSocketEncoder* m_encoder = nullptr;
};

class YTQvxSocketPipe : public YTMotionSocketPipe, public broadcast::IQvxDelegate
{
    Q_OBJECT
public:
    void setEncoder(IMotionSocketEncoder* encoder) { m_encoder = encoder; }
    IMotionSocketEncoder* encoder() const { return m_encoder; }
    void onQvxFrame(const char* frame, int length) override;

private:
    IMotionSocketEncoder* m_encoder = nullptr;
};

namespace broadcast {
// Shows an error text on the status bar; safe from any thread (queued to the GUI thread).
void reportStatusError(const QString& text);
// Parses a target text: "address" (port 0), "address:port" (letters give 0); false for
// any other number of colons.
bool parseTarget(const QString& text, zucore::comm::NetAddress* out);
// A peer's address as the user knows it: an IPv4 peer of a socket that listens on both
// families without its IPv4-mapped prefix ("10.77.0.2", not "::ffff:10.77.0.2").
QString peerName(const QHostAddress& address);
}
