/*
 * Sends bytes to the clients of a TCP server or as UDP datagrams to a list of targets. open
 * creates one of the two, send writes to whichever exists, and close removes it so that the pipe
 * can be opened again. A TCP client stays in m_clients from its accept until it disconnects, falls
 * too far behind or the pipe closes. The delegates at the end encode a frame and pass the result
 * to the same send. Client trouble is counted and logged in sums, so a flood of events cannot
 * flood the log.
 */
#include "app/output/motionsocketpipe.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

using zucore::comm::NetAddress;

namespace broadcast {

QString peerName(const QHostAddress& address)
{
    bool v4 = false;
    const quint32 ip = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip).toString() : address.toString();
}

void reportStatusError(const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [text] {
            // Both managers are looked up when the call runs, not when it was queued, since they
            // may have come or gone in between. The shell's manager is used only when the first
            // route finds none.
            if (ZUApplication* sdk = ZUApplication::instance()) {
                if (ZUUIManager* ui = sdk->uiManager()) {
                    ui->showStatusMessage(text, 2, true, true);
                    return;
                }
            }
            if (YTGuiManager* gui = shellContext().guiManager)
                gui->showStatusMessage(text, 2, true, true);
        },
        Qt::QueuedConnection);
}

bool parseTarget(const QString& text, NetAddress* out)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() == 1) {
        *out = NetAddress(text.toStdString(), 0);
        return true;
    }
    if (parts.size() == 2) {
        bool ok = false;
        const uint port = parts[1].toUInt(&ok, 10);
        *out = NetAddress(parts[0].toStdString(), ok && port <= 65535 ? static_cast<uint16_t>(port) : 0);
        return true;
    }
    return false;
}

}  // namespace broadcast

YTMotionSocketPipe::YTMotionSocketPipe()
{
    connect(this, &YTMotionSocketPipe::SigSocketErrorMsg, this, &YTMotionSocketPipe::SlotSocketErrorMsg);
    m_logTimer = new QTimer(this);
    m_logTimer->setInterval(1000);
    // A tick with nothing new stops the timer, and that is what lets the next event be logged at
    // once again.
    connect(m_logTimer, &QTimer::timeout, this, [this] {
        bool any = false;
        for (const Logged& l : m_log)
            any = any || l.count > 0;
        if (any)
            flushLog();
        else
            m_logTimer->stop();
    });
}

// With events at 0.0, 0.2 and 0.5 seconds, the first is logged immediately and the other two share
// a line with count 2 at 1.0; the tick at 2.0 finds nothing and stops. The timer is shared, so an
// event of another kind within that second waits too.
void YTMotionSocketPipe::noteEvent(LogEvent event, const QString& peer)
{
    Logged& l = m_log[event];
    ++l.count;
    l.last = peer;
    if (!m_logTimer->isActive()) {
        flushLog();  // the first one at once
        m_logTimer->start();
    }
}

void YTMotionSocketPipe::flushLog()
{
    // The texts are indexed by LogEvent and must keep its order.
    static const char* const kWhat[kLogEventCount] = {"client(s) dropped for falling behind",
        "request stream(s) broken, client(s) closed", "header request(s) for an actor id that no actor has"};
    for (int e = 0; e < kLogEventCount; ++e) {
        Logged& l = m_log[e];
        if (!l.count)
            continue;
        if (e == UnknownActor)
            qDebug() << "-------------------->NULL ACTOR------------>";
        qDebug("broadcast: %llu %s (last: %s)", static_cast<unsigned long long>(l.count), kWhat[e], qPrintable(l.last));
        ++m_loggedLines;
        l.count = 0;
    }
}

YTMotionSocketPipe::~YTMotionSocketPipe()
{
    close();
}

bool YTMotionSocketPipe::open(int protocol, const NetAddress& local)
{
    if (m_server || m_socket)
        close();   // an open pipe is reopened, never leaked
    if (protocol == 0) {
        m_server = new QTcpServer;
        connect(m_server, &QTcpServer::newConnection, this, &YTMotionSocketPipe::_newTcpClientConnection_);
        if (m_server->listen(QHostAddress::Any, local.port()))
            return true;
        // Port 0 asks the system for a free port, so only a fixed one is worth waiting for. The
        // server object stays in m_server without listening, and the retry works on that same
        // object.
        if (m_server->serverError() == QAbstractSocket::AddressInUseError && local.port() != 0) {
            // The port may stay held a moment after its last close (a process started
            // meanwhile holds the old socket until it runs its program): try again a while.
            listenLater(m_server, local.port(), kListenRetries);
            return false;
        }
        emit SigSocketErrorMsg(m_server->errorString());
        return false;
    }
    if (protocol == 1) {
        m_socket = new QUdpSocket;
        connect(m_socket, &QUdpSocket::readyRead, this, &YTMotionSocketPipe::_udpReadyRead_);
        if (m_socket->bind(QHostAddress(QString::fromStdString(local.ip)), local.port())) {
            // Targets given without a port use the socket's own, which is known for certain only
            // after the bind, above all when local.port() is 0.
            for (NetAddress& t : m_targets)
                if (t.port() == 0)
                    t = NetAddress(t.ip, m_socket->localPort());
            return true;
        }
        emit SigSocketErrorMsg(m_socket->errorString());
        return false;
    }
    return true;
}

void YTMotionSocketPipe::listenLater(QTcpServer* server, quint16 port, int triesLeft)
{
    // The server may be deleted before the timer fires; the guard then reads null. Comparing it
    // with m_server also ends the retries of a server that is no longer the pipe's.
    QPointer<QTcpServer> guard(server);
    QTimer::singleShot(kListenRetryMs, this, [this, guard, port, triesLeft] {
        QTcpServer* s = guard.data();
        if (!s || s != m_server || s->isListening())
            return;  // closed or reopened meanwhile
        if (s->listen(QHostAddress::Any, port))
            return;
        // Starting at 40, the last attempt runs with triesLeft at 1: 40 tries 50 ms apart make two
        // seconds. Any error other than a port in use is reported without further tries.
        if (triesLeft > 1 && s->serverError() == QAbstractSocket::AddressInUseError)
            listenLater(s, port, triesLeft - 1);
        else
            emit SigSocketErrorMsg(s->errorString());
    });
}

void YTMotionSocketPipe::setTargets(const QStringList& targets)
{
    m_targets.clear();
    for (const QString& text : targets) {
        NetAddress a;
        if (!broadcast::parseTarget(text, &a))
            continue;
        // With a socket already bound the port can be filled in now; otherwise it stays 0 until
        // open does it.
        if (a.port() == 0 && m_socket)
            a = NetAddress(a.ip, m_socket->localPort());
        m_targets.append(a);
    }
}

QVector<NetAddress> YTMotionSocketPipe::udpDestinations() const
{
    if (!m_targets.isEmpty())
        return m_targets;
    return {NetAddress("255.255.255.255", m_socket ? m_socket->localPort() : 0)};
}

void YTMotionSocketPipe::close()
{
    if (m_socket) {
        m_socket->close();
        delete m_socket;
        m_socket = nullptr;
    }
    if (m_server) {
        // The list is emptied and the signals are cut first, because closing and deleting the
        // sockets makes them emit disconnected, which would call back into a half-closed pipe. For
        // the same reason onTcpClientDisconnected is not called for these clients.
        const QVector<QTcpSocket*> list = m_clients;
        m_clients.clear();
        for (QTcpSocket* c : list)
            disconnect(c, nullptr, this, nullptr);
        m_server->close();
        delete m_server;   // the accepted sockets are its children
        m_server = nullptr;
    }
}

void YTMotionSocketPipe::send(const QByteArray& bytes)
{
    if (m_socket) {
        for (const NetAddress& t : udpDestinations())
            m_socket->writeDatagram(bytes, QHostAddress(QString::fromStdString(t.ip)), t.port());
    }
    if (m_server) {
        const QVector<QTcpSocket*> list = m_clients;   // a client may be dropped on the way
        for (QTcpSocket* c : list)
            writeToClient(c, bytes);
    }
}

bool YTMotionSocketPipe::writeToClient(QTcpSocket* client, const QByteArray& bytes)
{
    // A client with nothing queued is given the message whatever its size, so one large message
    // alone drops nobody. At the default limit of 4194304, 4194000 bytes queued plus 1000 new ones
    // is too much, and the client goes instead of receiving a stream with a gap.
    const qint64 queued = client->bytesToWrite();
    if (queued > 0 && queued + bytes.size() > m_backlogLimit) {
        ++m_droppedClients;
        // Has to precede the drop, since an aborted socket no longer knows its peer.
        noteEvent(DroppedClient,
            QStringLiteral("%1:%2, %3 bytes unsent")
                .arg(broadcast::peerName(client->peerAddress()))
                .arg(client->peerPort())
                .arg(queued));
        dropClient(client);
        return false;
    }
    client->write(bytes);
    return true;
}

void YTMotionSocketPipe::dropClient(QTcpSocket* client)
{
    if (!m_clients.contains(client))
        return;
    // abort emits disconnected at once, so the client leaves the list and loses its connections to
    // the pipe before that.
    forgetClient(client);
    client->abort();
    // Deletion is deferred because the call may come from inside one of this socket's own signals.
    client->deleteLater();
}

void YTMotionSocketPipe::forgetClient(QTcpSocket* client)
{
    disconnect(client, nullptr, this, nullptr);
    m_clients.removeOne(client);
    // Called after the removal, so the hook sees clients() without this one. The socket object
    // still exists during the call.
    onTcpClientDisconnected(client);
}

void YTMotionSocketPipe::_newTcpClientConnection_()
{
    if (!m_server || !m_server->hasPendingConnections())
        return;
    QTcpSocket* c = m_server->nextPendingConnection();
    // Live frames leave at once: no waiting for the peer's acknowledgement to batch them.
    c->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(c, &QTcpSocket::readyRead, this, &YTMotionSocketPipe::_tcpClientReadyRead_);
    connect(c, &QTcpSocket::disconnected, this, &YTMotionSocketPipe::_tcpClientDisconnected_);
    // Listed before the hook runs, so that the hook may already drop the client; dropClient
    // ignores a socket that is not in the list.
    m_clients.append(c);
    onNewTcpClient(c);
}

void YTMotionSocketPipe::_tcpClientReadyRead_()
{
    if (QTcpSocket* c = qobject_cast<QTcpSocket*>(sender()))
        onTcpClientReadyRead(c);
}

void YTMotionSocketPipe::_tcpClientDisconnected_()
{
    QTcpSocket* c = qobject_cast<QTcpSocket*>(sender());
    if (!c)
        return;
    if (!m_clients.contains(c)) {
        disconnect(c, nullptr, this, nullptr);
        return;
    }
    forgetClient(c);
    c->deleteLater();   // a closed connection is not kept until the server closes
}

void YTMotionSocketPipe::onTcpClientReadyRead(QTcpSocket* client)
{
    client->readAll();
}

void YTMotionSocketPipe::_udpReadyRead_()
{
    if (m_socket)
        onUdpReadyRead(m_socket);
}

void YTMotionSocketPipe::SlotSocketErrorMsg(const QString& text)
{
    broadcast::reportStatusError(text);
}

void YTBvhSocketPipe::onBvhFrame(const char* frame, int length, unsigned int actorId)
{
    // The encoder is borrowed, and without one the frame is silently dropped even though the pipe
    // is open.
    if (!m_encoder)
        return;
    QByteArray out;
    m_encoder->encodeBvh(frame, length, out, actorId);
    send(out);
}

void YTQvxSocketPipe::onQvxFrame(const char* frame, int length)
{
    if (!m_encoder)
        return;
    QByteArray out;
    m_encoder->encodeCalc(frame, length, out);
    send(out);
}
