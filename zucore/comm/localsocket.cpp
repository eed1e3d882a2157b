/*
 * Passes datagrams between threads of one process through pairs of linked in-memory sockets. A
 * connecting client creates both ends, moves the far one to the server's thread, queues its name
 * as the first datagram and then puts the far end on the server's pending list. Each socket owns
 * the queue it reads from, and its peer's writes fill it. Locks are taken in the order server,
 * link, queue. Closing either end clears both pointers in the shared link, after which writes
 * return 0.
 */
#include "zucore/comm/localsocket.h"

#include <QThread>
#include <chrono>
#include <cstring>

namespace zucore::comm::internal {

namespace {
std::mutex& serverMutex()
{
    static std::mutex m;
    return m;
}
// Read and written only under serverMutex.
LLocalServer* gServer = nullptr;
} // namespace

// ---- LLocalSocket ----

LLocalSocket::LLocalSocket(QObject* parent) : QIODevice(parent) {}

LLocalSocket::~LLocalSocket()
{
    // Unlinks first, so the peer can no longer queue into this object.
    close();
}

// link_ and side_ are set without a lock, so this must run before another thread can reach either
// socket.
void LLocalSocket::link(LLocalSocket& a, LLocalSocket& b)
{
    auto shared = std::make_shared<LocalLink>();
    shared->ends[0] = &a;
    shared->ends[1] = &b;
    a.link_ = shared;
    a.side_ = 0;
    b.link_ = shared;
    b.side_ = 1;
    for (LLocalSocket* s : {&a, &b}) {
        std::lock_guard<std::mutex> lock(s->queueMutex_);
        s->linked_ = true;
    }
}

bool LLocalSocket::connectToServer()
{
    // close leaves link_ set, so a socket that was once linked cannot connect again.
    if (link_)
        return false;
    QThread* serverThread = nullptr;
    {
        std::lock_guard<std::mutex> lock(serverMutex());
        if (!gServer)
            return false;
        serverThread = gServer->thread();
    }
    auto* serverSide = new LLocalSocket;
    // The server side belongs to the dispatcher thread, where it is read and deleted.
    serverSide->moveToThread(serverThread);
    link(*this, *serverSide);
    // The self-introduction is queued before the dispatcher can look at the new link, so
    // that its short wait for it never depends on how this thread is scheduled.
    emit connected();
    // The lock was free while connected() ran, so the server may have been cleared or replaced and
    // is looked up again. Holding the lock to the end keeps clearInstance from stepping in before
    // the new socket is handed over.
    std::lock_guard<std::mutex> lock(serverMutex());
    LLocalServer* server = gServer;
    if (!server || server->thread() != serverThread) {
        close();
        delete serverSide;
        return false;
    }
    server->addPendingConnection(serverSide);
    emit server->newConnection();
    return true;
}

// Returns len once the datagram is queued and 0 if the link is closed. With notify false the peer
// is not woken, so a batch can be queued and announced once by notifyPeer.
int64_t LLocalSocket::writeDatagram(const char* data, int64_t len, bool notify)
{
    if (len < 0 || !link_)
        return 0;
    QByteArray copy(data, int(len));
    // Held while the peer is used: close needs the same mutex, so the peer cannot be unlinked and
    // deleted meanwhile. readyRead is emitted under it too, so a directly connected slot must not
    // write to or close this link.
    std::lock_guard<std::mutex> lock(link_->mutex);
    LLocalSocket* peer = link_->ends[1 - side_];
    if (!peer || !link_->ends[side_])
        return 0;
    peer->enqueue(std::move(copy), notify);
    if (notify)
        emit peer->readyRead();
    return len;
}

void LLocalSocket::notifyPeer()
{
    if (!link_)
        return;
    std::lock_guard<std::mutex> lock(link_->mutex);
    LLocalSocket* peer = link_->ends[1 - side_];
    if (!peer || !link_->ends[side_])
        return;
    peer->queueCond_.notify_all();
    emit peer->readyRead();
}

void LLocalSocket::enqueue(QByteArray datagram, bool notify)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        const int64_t size = datagram.size();
        // A full queue loses its oldest datagrams, and the drop counters record them. A datagram
        // larger than the whole cap empties the queue and is still stored.
        while (!queue_.empty() && queuedBytes_ + size > kQueueCapBytes) {
            queuedBytes_ -= queue_.front().size();
            droppedBytes_ += uint64_t(queue_.front().size());
            ++droppedDatagrams_;
            queue_.pop_front();
        }
        queuedBytes_ += size;
        queue_.push_back(std::move(datagram));
    }
    if (notify)
        queueCond_.notify_all();
}

QByteArray LLocalSocket::takeDatagram()
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (queue_.empty())
        return QByteArray();
    QByteArray d = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= d.size();
    return d;
}

int64_t LLocalSocket::nextDatagramSize() const
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return queue_.empty() ? 0 : queue_.front().size();
}

int LLocalSocket::queuedCount() const
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return int(queue_.size());
}

bool LLocalSocket::isLinked() const
{
    std::lock_guard<std::mutex> lock(queueMutex_);
    return linked_;
}

// Returns at most one datagram per call. A read of 4 with datagrams of 10 and 6 bytes queued
// returns 4 and leaves a single entry of 12, so after a short read the datagram boundary is gone
// for takeDatagram as well.
qint64 LLocalSocket::readData(char* data, qint64 maxSize)
{
    if (maxSize <= 0)
        return 0;
    std::unique_lock<std::mutex> lock(queueMutex_);
    if (queue_.empty())
        return 0;
    QByteArray d = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= d.size();
    if (d.size() <= maxSize) {
        // The datagram now belongs to this call, so the copy needs no lock and does not hold up
        // the writer.
        lock.unlock();
        std::memcpy(data, d.constData(), size_t(d.size()));
        return d.size();
    }
    // The rest goes back in front, joined with the next datagram, so the reader sees a stream.
    QByteArray rest = d.mid(int(maxSize));
    if (!queue_.empty()) {
        queuedBytes_ -= queue_.front().size();
        rest.append(queue_.front());
        queue_.pop_front();
    }
    queuedBytes_ += rest.size();
    queue_.push_front(std::move(rest));
    lock.unlock();
    std::memcpy(data, d.constData(), size_t(maxSize));
    return maxSize;
}

qint64 LLocalSocket::writeData(const char* data, qint64 len)
{
    return writeDatagram(data, len);
}

// Ends on data, on close or at the time limit; a negative msecs waits without limit. wake does not
// end it, because the condition ignores woken_.
bool LLocalSocket::waitForReadyRead(int msecs)
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    auto ready = [this] { return !queue_.empty() || !linked_; };
    if (msecs < 0)
        queueCond_.wait(lock, ready);
    else
        queueCond_.wait_for(lock, std::chrono::milliseconds(msecs), ready);
    // A closed link with nothing queued will never get anything: no point in waiting on.
    return !queue_.empty();
}

// Unlike waitForReadyRead, this can be ended by wake but not by close, and a negative msecs only
// polls. False can mean a wake as well as a time-out.
bool LLocalSocket::waitForWork(int msecs)
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    queueCond_.wait_for(lock, std::chrono::milliseconds(msecs < 0 ? 0 : msecs),
                        [this] { return !queue_.empty() || woken_; });
    // A wake that came before the wait is remembered and ends just one wait.
    woken_ = false;
    return !queue_.empty();
}

void LLocalSocket::wake()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        woken_ = true;
    }
    queueCond_.notify_all();
}

void LLocalSocket::close()
{
    // The local copy keeps the link and its mutex alive throughout. Datagrams already queued at
    // either end stay readable after the close.
    std::shared_ptr<LocalLink> shared = link_;
    if (!shared)
        return;
    LLocalSocket* peer = nullptr;
    {
        // Waits for a write under way to finish with the peer. When the other end has closed
        // already, peer is null and only this side is updated.
        std::lock_guard<std::mutex> lock(shared->mutex);
        peer = shared->ends[1 - side_];
        if (peer) {
            {
                std::lock_guard<std::mutex> q(peer->queueMutex_);
                peer->linked_ = false;
            }
            peer->queueCond_.notify_all();
        }
        shared->ends[0] = shared->ends[1] = nullptr;
    }
    {
        std::lock_guard<std::mutex> q(queueMutex_);
        linked_ = false;
    }
    queueCond_.notify_all();
}

// ---- LLocalServer ----

LLocalServer* LLocalServer::instance()
{
    // The first caller creates the server, and its thread becomes the one that the far ends of new
    // connections are moved to.
    std::lock_guard<std::mutex> lock(serverMutex());
    if (!gServer)
        gServer = new LLocalServer;
    return gServer;
}

LLocalServer* LLocalServer::current()
{
    std::lock_guard<std::mutex> lock(serverMutex());
    return gServer;
}

void LLocalServer::clearInstance()
{
    // Forgets the pointer without deleting the server. Connecting then fails until instance is
    // called again.
    std::lock_guard<std::mutex> lock(serverMutex());
    gServer = nullptr;
}

void LLocalServer::addPendingConnection(LLocalSocket* socket)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(socket);
}

// The caller takes over ownership of the socket; those never fetched are deleted with the server.
LLocalSocket* LLocalServer::nextPendingConnection()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.empty())
        return nullptr;
    LLocalSocket* s = pending_.front();
    pending_.pop_front();
    return s;
}

LLocalServer::~LLocalServer()
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (LLocalSocket* s : pending_)
        delete s;
    pending_.clear();
}

// ---- LocalSocketDevice ----

LocalSocketDevice::Impl::~Impl()
{
    // Deleting the socket unlinks it as well: the dispatcher's end never points at freed memory.
    delete socket;
}

bool LocalSocketDevice::Impl::connectToServer()
{
    socket = new LLocalSocket;
    // Connected before the attempt and called directly, so the name is written while connected()
    // is being emitted, ahead of the server's notice.
    connect(socket, &LLocalSocket::connected, this, &Impl::connectedServer, Qt::DirectConnection);
    return socket->connectToServer();
}

void LocalSocketDevice::Impl::connectedServer()
{
    const QByteArray intro = name_.toLocal8Bit();
    socket->writeDatagram(intro.constData(), intro.size());
}

LocalSocketDevice::~LocalSocketDevice()
{
    delete impl_;
}

bool LocalSocketDevice::open(const QString& name)
{
    if (impl_)
        return false;
    impl_ = new Impl(name);
    // A failed open removes impl_, so open may be tried again. After a success it is refused, even
    // once close was called.
    if (!impl_->connectToServer()) {
        delete impl_;
        impl_ = nullptr;
        return false;
    }
    return true;
}

// Keeps impl_, so the name and the datagrams already received can still be read until the device
// is destroyed.
void LocalSocketDevice::close()
{
    if (impl_ && impl_->socket)
        impl_->socket->close();
}

LLocalSocket* LocalSocketDevice::socket() const
{
    return impl_ ? impl_->socket : nullptr;
}

int64_t LocalSocketDevice::bytesAvailable()
{
    // The size of the next datagram, not of the whole queue, so a reader repeats until it gets 0.
    return impl_ ? impl_->socket->nextDatagramSize() : 0;
}

bool LocalSocketDevice::write(const uint8_t* data, int64_t len)
{
    if (!impl_)
        return false;
    return impl_->socket->writeDatagram(reinterpret_cast<const char*>(data), len) == len;
}

bool LocalSocketDevice::waitForReadyRead(int msecs)
{
    return impl_ && impl_->socket->waitForReadyRead(msecs);
}

bool LocalSocketDevice::waitForWork(int msecs)
{
    return impl_ && impl_->socket->waitForWork(msecs);
}

void LocalSocketDevice::wake()
{
    if (impl_)
        impl_->socket->wake();
}

int64_t LocalSocketDevice::read(uint8_t* buf, int64_t maxLen)
{
    if (!impl_)
        return 0;
    return impl_->socket->readInto(reinterpret_cast<char*>(buf), maxLen);
}

std::string LocalSocketDevice::name() const
{
    return impl_ ? impl_->name_.toUtf8().toStdString() : std::string();
}

} // namespace zucore::comm::internal
