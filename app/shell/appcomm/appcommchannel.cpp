/*
 * Moves framed messages over local sockets between a process and the children it starts.
 * startChild listens, launches the program and keeps the one connection that comes from it;
 * connectToParent is the opposite end, run in the child. Incoming bytes go from the socket into a
 * connection's buffer, are cut into frames there and reach the handler one by one. Sockets belong
 * to their connection, while connections, processes and the server hang on one owner object that
 * the channel deletes last.
 */
#include "app/shell/appcomm/appcommchannel.h"

#include "app/shell/appcomm/appcommframes.h"
#include "platform/process/peercred.h"
#include "platform/process/socketfolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <QEventLoop>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <unistd.h>

// Takes ownership of the socket by becoming its parent. With a null socket the object still works
// for receive, but write returns false.
AppCommConnection::AppCommConnection(QLocalSocket* socket, QObject* parent)
    : QObject(parent)
    , socket_(socket)
{
    if (socket) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, &AppCommConnection::onReadyRead);
        connect(socket, &QLocalSocket::disconnected, this, &AppCommConnection::onDisconnected);
    }
}

AppCommConnection::~AppCommConnection()
{
    if (socket_) {
        // Signals are cut before the deletion, because a socket that closes while being destroyed
        // could otherwise call onDisconnected on a half-destroyed object.
        socket_->disconnect(this);
        delete socket_.data();
    }
}

bool AppCommConnection::write(const QByteArray& bytes)
{
    if (!socket_) return false;
    if (socket_->write(bytes) != bytes.size()) return false;
    // Pushes out what the system takes now, without waiting. True therefore means that the bytes
    // were accepted, not that the peer has read them.
    socket_->flush();
    return true;
}

void AppCommConnection::receive(const QByteArray& bytes)
{
    buffer_.append(bytes);
    // A handler may delete this connection from within OnMessage. The guarded pointer then becomes
    // null, so the lambda ignores further frames and the code after the extraction touches no
    // member.
    QPointer<AppCommConnection> self(this);
    const bool ok = AppCommFrames::extract(buffer_, [this, self](const char* payload, int length) {
        if (!self)
            return;
        // Counted even without a handler, since waitForMessage relies on this number to see that a
        // frame has come.
        ++dispatched_;
        if (handler_)
            handler_->OnMessage(payload, length);
    });
    if (!self) return;
    if (!ok) {
        qDebug() << "AppCommChannel: a frame announced more bytes than allowed; connection dropped";
        buffer_.clear();
        if (socket_) socket_->abort();
    }
}

void AppCommConnection::onReadyRead()
{
    if (!socket_) return;
    receive(socket_->readAll());
}

// The handler is told while socket() still returns the old socket. Afterwards the pointer is null,
// and write and onReadyRead return early.
void AppCommConnection::onDisconnected()
{
    if (handler_) handler_->OnDisconnected();
    if (socket_) {
        socket_->disconnect(this);
        // Deleted later because this slot runs inside a signal of that very socket.
        socket_->deleteLater();
        socket_ = nullptr;
    }
}

// The channel is no QObject itself, so this plain one serves as parent for its connections,
// processes and server.
AppCommChannel::AppCommChannel()
    : owner_(new QObject)
{
}

AppCommChannel::~AppCommChannel()
{
    for (Connection* c : parents_) {
        // The handler is detached first, so that tearing down a connection cannot call into it.
        c->setHandler(nullptr);
        delete c;
    }
    parents_.clear();
    if (child_) {
        child_->setHandler(nullptr);
        delete child_;
        child_ = nullptr;
    }
    // Ends children that still run with their process objects.
    for (QProcess* p : owner_->findChildren<QProcess*>()) {
        if (p->state() != QProcess::NotRunning) {
            // Each running child is killed and given up to 2000 ms to end, one after the other, so
            // three stubborn children can hold up the destructor for about six seconds.
            p->kill();
            p->waitForFinished(2000);
        }
    }
    delete owner_;
}

// Blocks for at most connectTimeoutMs. The name is stored whatever the result, and startChild
// later uses it as the prefix of its server names.
bool AppCommChannel::connectToParent(const std::string& serverName, bool resultWithoutParent)
{
    name_ = serverName;
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("LocalServerName"))) return resultWithoutParent;
    auto* socket = new QLocalSocket;
    socket->connectToServer(env.value(QStringLiteral("LocalServerName")), QIODevice::ReadWrite);
    if (!socket->waitForConnected(connectTimeoutMs)) {
        delete socket;
        return false;
    }
    // Only the parent, running as this user, may take this end.
    const int fd = static_cast<int>(socket->socketDescriptor());
    // Both tests must hold: the user id alone would admit other programs of the same user, and the
    // process id narrows it to the parent.
    if (platform::peerUserId(fd) != static_cast<int64_t>(platform::currentUserId()) ||
        platform::peerProcessId(fd) != platform::parentProcessId()) {
        qDebug() << "AppCommChannel: the server of LocalServerName is not this process's parent; connection closed";
        socket->abort();
        delete socket;
        return false;
    }
    child_ = new Connection(socket, owner_);
    return true;
}

AppCommChannel::Connection* AppCommChannel::attachParent(QLocalSocket* socket)
{
    // When null is returned the socket has not been taken over and stays with the caller.
    if (!socket || child_)
        return nullptr;
    child_ = new Connection(socket, owner_);
    return child_;
}

// Each wait gets the full time again, so a frame arriving in pieces can take longer in total: with
// 1000 ms and a piece every 900 ms, three pieces take 2700 ms.
bool AppCommChannel::waitForMessage(int milliseconds)
{
    if (!child_)
        return false;
    child_->resetDispatchedFrames();
    for (;;) {
        // Fetched anew on each pass, because a disconnect handled during the wait sets it to null.
        QLocalSocket* socket = child_->socket();
        if (!socket)
            return child_->dispatchedFrames() > 0;
        // Bytes that already lie in the socket are read first; waitForReadyRead waits for new data
        // and could time out over a complete frame.
        if (socket->bytesAvailable() > 0)
            child_->readNow();
        if (child_->dispatchedFrames() > 0)
            return true;
        // The wait itself emits readyRead, so frames may have been dispatched inside it. That is
        // why the count, not the return value, decides the result.
        if (!socket->waitForReadyRead(milliseconds))
            return child_->dispatchedFrames() > 0;
        child_->readNow();
        if (child_->dispatchedFrames() > 0)
            return true;
    }
}

void AppCommChannel::sendFrame(Connection* connection, const char* payload, int length)
{
    if (!connection) return;
    connection->write(AppCommFrames::frame(payload, length));
}

AppCommChannel::Connection* AppCommChannel::startChild(const std::string& program, const QStringList& arguments)
{
    // One server object is reused for all starts, listening only while a start is under way. The
    // access option has to be set before listen to take effect.
    if (!server_) {
        server_ = new QLocalServer(owner_);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
    }
    const QString path = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QString::fromStdString(program));
    // A fresh name per start: the channel's name, the user id and a random part.
    QString name = QStringLiteral("%1-%2-%3")
                       .arg(QString::fromStdString(name_.empty() ? std::string("AppCommChannel") : name_))
                       .arg(::getuid())
                       .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    // In the user's own socket folder: under a long $TMPDIR the name would not fit a socket's path.
    std::string why;
    // The length is given in bytes of the local encoding, as socket path limits count bytes.
    // Without a folder the bare name is kept, and Qt then places the socket in the temporary
    // directory.
    const std::string folder = platform::privateSocketFolder("vexo-sorbel", size_t(name.toLocal8Bit().size()), &why);
    if (!folder.empty())
        name = QDir(QString::fromLocal8Bit(folder.c_str())).absoluteFilePath(name);
    else
        qDebug() << "AppCommChannel: no private socket folder:" << QString::fromLocal8Bit(why.c_str());
    auto* process = new QProcess(owner_);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited value, so a child that starts programs of its own does not hand them
    // its parent's server name.
    env.insert(QStringLiteral("LocalServerName"), name);
    process->setProcessEnvironment(env);
    // Listen before the child starts, so that an early connection is not refused.
    QLocalServer::removeServer(name);
    const bool listening = server_->listen(name);
    if (!listening) qDebug() << "AppCommChannel: cannot listen:" << server_->errorString();
    process->start(path, arguments, QIODevice::ReadWrite);
    if (!listening || !process->waitForStarted(startTimeoutMs)) {
        server_->close();
        process->close();
        process->deleteLater();
        return nullptr;
    }
    // Read only after the start has succeeded, as the id is 0 until then; the connections below
    // are compared with it.
    const qint64 childPid = process->processId();
    Connection* result = nullptr;
    // One deadline for the whole wait, so ticks and rejected connections do not prolong it.
    QDeadlineTimer deadline(connectTimeoutMs);
    while (!result && !deadline.hasExpired()) {
        if (!server_->hasPendingConnections()) {
            // The window keeps painting while the child starts: wait in a local loop that
            // takes no user input, until a connection, the child's end or a short tick.
            const int left = static_cast<int>(qMax<qint64>(1, deadline.remainingTime()));
            QEventLoop wait;
            QTimer tick;
            tick.setSingleShot(true);
            QObject::connect(&tick, &QTimer::timeout, &wait, &QEventLoop::quit);
            QObject::connect(server_, &QLocalServer::newConnection, &wait, &QEventLoop::quit);
            QObject::connect(
                process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &wait, &QEventLoop::quit);
            // The tick lasts 200 ms or the time left if that is shorter: with 50 ms left it fires
            // after 50. Without it the local loop could outlast the deadline.
            tick.start(qMin(left, 200));
            if (!server_->hasPendingConnections() && process->state() != QProcess::NotRunning)
                wait.exec(QEventLoop::ExcludeUserInputEvents);
            if (!server_->hasPendingConnections()) {
                // A child that ended without connecting stops the wait at once; after a mere tick
                // the loop goes round again.
                if (process->state() == QProcess::NotRunning) break;
                continue;
            }
        }
        // Empties the whole queue: the first connection from the child is kept, and others,
        // including a second one from the child, are dropped.
        while (server_->hasPendingConnections()) {
            QLocalSocket* socket = server_->nextPendingConnection();
            // Only the child just started may take the connection.
            if (!result && platform::peerProcessId(static_cast<int>(socket->socketDescriptor())) == childPid) {
                result = new Connection(socket, owner_);
            } else {
                socket->abort();
                socket->deleteLater();
            }
        }
    }
    // Ends the listening only. The accepted socket stays open, and it now belongs to its
    // connection instead of the server.
    server_->close();
    if (!result) {
        process->close();
        process->deleteLater();
        return nullptr;
    }
    parents_.append(result);
    // Ties the process to its connection for processOf and waitForChildFinished. The stored
    // pointer turns null by itself if the process object is deleted.
    processes_.insert(result, process);
    return result;
}

QProcess* AppCommChannel::processOf(Connection* connection) const
{
    return processes_.value(connection).data();
}

bool AppCommChannel::waitForChildFinished(Connection* connection, int ms)
{
    QProcess* process = processes_.value(connection).data();
    // An unknown connection, a deleted process object and an ended process all count as finished;
    // only a running one blocks, for up to `ms`.
    if (!process || process->state() == QProcess::NotRunning)
        return true;
    return process->waitForFinished(ms);
}
