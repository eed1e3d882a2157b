/*
 * Routes datagrams between network hubs and in-process local sockets, with the work split over two
 * threads. The GUI side owns the devices and the host address; the dispatcher thread owns the UDP
 * socket, the routes and the recogniser, and signals carry requests and results between them. A
 * datagram from a linked hub goes straight to its local socket, while one from an unlinked peer
 * goes to the recogniser, and a new hub makes the GUI side create a device. A local link that
 * introduces itself with a hub's address becomes that hub's route. The host address and the
 * counter snapshot are shared under mutexes.
 */
#include "zucore/comm/udpdispatcher.h"

#include <QDebug>
#include <QUdpSocket>
#include <algorithm>
#include <list>
#include <memory>
#include <string>
#include <new>

#include "zucore/comm/basehelper.h"
#include "zucore/comm/internal/factory.h"
#include "zucore/comm/localsocket.h"
#include "zucore/comm/udpequipmentmonitor.h"
#include "zucore/comm/udpsocketequipment.h"

namespace zucore::comm::internal {

// The callbacks have empty bodies, so a delegate overrides just those it needs. The device passed
// to onEquipmentLost() is deleted right after the call, so the delegate must drop its pointer
// there.
UdpDispatcher::IDelegate::~IDelegate() = default;
void UdpDispatcher::IDelegate::onEquipmentLinked(Equipment*) {}
void UdpDispatcher::IDelegate::onEquipmentLost(Equipment*) {}
void UdpDispatcher::IDelegate::onError(unsigned int) {}
void UdpDispatcher::IDelegate::onReserved1() {}
void UdpDispatcher::IDelegate::onReserved2() {}

// ---- UdpDispatcher (GUI thread) ----

UdpDispatcher::UdpDispatcher()
{
    // NetAddress travels in queued signals between the two threads, and Qt can queue only argument
    // types it knows.
    registerNetAddressMetaTypes();
}

UdpDispatcher::~UdpDispatcher() = default;

// Returns a copy made under the lock, because the dispatcher thread reads the address too, in
// started_handle() and handleRaw().
NetAddress UdpDispatcher::hostAddress() const
{
    std::lock_guard<std::mutex> lock(hostMutex_);
    return hostAddress_;
}

void UdpDispatcher::setHost(const NetAddress& address)
{
    std::lock_guard<std::mutex> lock(hostMutex_);
    hostAddress_ = address;
}

// Returns false when already running. The signals are connected before the thread starts, so its
// first Error, sent from started_handle(), is not missed.
bool UdpDispatcher::start(IDelegate* delegate)
{
    if (thread_)
        return false;
    delegate_ = delegate;
    thread_ = new (std::nothrow) UDPDispatcherThread(this);
    if (!thread_)
        return false;
    connect(thread_, &UDPDispatcherThread::NewEquipments, this, &UdpDispatcher::AllocMocapEquipment);
    connect(thread_, &UDPDispatcherThread::EquipmentLocalSocketLinked, this,
            &UdpDispatcher::EquipmentLocalSocketLinked);
    connect(thread_, &UDPDispatcherThread::Error, this, &UdpDispatcher::HandleError);
    // A hub that timed out is reported lost also when the search stopped before the
    // report came.
    lostConnection_ = connect(thread_, &UDPDispatcherThread::EquipmentLost, this,
        &UdpDispatcher::EquipmentLocalSocketLost, Qt::QueuedConnection);
    thread_->start();
    return true;
}

// The order matters: the address timer stops first, then the thread is told to leave its event
// loop, every link is stopped before any device is deleted, and the thread object is deleted only
// after wait() has let finished_handle() complete. The delegate gets no onEquipmentLost() for
// devices dropped here.
void UdpDispatcher::stop()
{
    if (addressWatch_)
        addressWatch_->stop();
    searchWanted_ = false;
    if (thread_)
        thread_->exit(0);
    for (UDPSocketEquipment* e : equipments_)
        e->stopLink();
    for (UDPSocketEquipment* e : equipments_)
        delete e;
    equipments_.clear();
    // Loss and link reports still queued from the thread find no entry after this and are ignored.
    table_.clear();
    linked_.clear();
    if (thread_) {
        thread_->wait();
        delete thread_;
        thread_ = nullptr;
    }
}

// Makes the host address one that this machine has, and returns whether there is one. The code is
// 0 when the stored address is local and kept, 1 when another local address replaced it, 2 when
// none was set and the first local one was taken, and 3 when there is none. It runs on the GUI
// thread and, from started_handle(), on the dispatcher thread.
bool UdpDispatcher::validateHostAddress(NetAddress& address, int* code, bool notify)
{
    std::list<std::string> texts;
    const bool haveCandidate = localIpv4AddressTexts(texts, interfaces_) && !texts.empty();
    NetAddress host = hostAddress();
    bool ok = false;
    int c = 0;
    bool changed = false;
    if (host.isNull()) {
        if (!haveCandidate) {
            c = 3;
        } else {
            host.ip = texts.front();
            // A port already set is kept even though the address had none; only port 0 gets the
            // default.
            if (host.port() == 0)
                host = NetAddress(host.ip, kDefaultPort);
            changed = true;
            address = host;
            c = 2;
            ok = true;
        }
    } else if (host.isLocalAddress(interfaces_)) {
        address = host;
        c = 0;
        ok = true;
    } else if (!haveCandidate) {
        // Just the IP is dropped; the configured port stays for the address that appears later.
        host.ip.clear();
        changed = true;
        address = host;
        c = 3;
    } else {
        host.ip = texts.front();
        changed = true;
        address = host;
        c = 1;
        ok = true;
    }
    if (changed)
        setHost(host);
    if (code)
        *code = c;
    // started_handle() passes notify as false because it binds the socket itself right after; a
    // signal as well would bind it twice.
    if (notify && changed && thread_)
        emit thread_->UpdateSocket(host);
    return ok;
}

// A new address that is local is stored and bound with code 1. One that is not local is stored and
// then replaced by validateHostAddress(), so `address` may come back changed. Setting the current
// non-null address again returns code 0 without checking that it is still local or rebinding.
bool UdpDispatcher::setHostAddress(NetAddress& address, int* code)
{
    const NetAddress current = hostAddress();
    if (address != current) {
        setHost(address);
        if (!address.isNull() && address.isLocalAddress(interfaces_)) {
            if (thread_)
                emit thread_->UpdateSocket(address);
            if (code)
                *code = 1;
            return true;
        }
    } else if (!current.isNull()) {
        if (code)
            *code = 0;
        return true;
    }
    return validateHostAddress(address, code, true);
}

// Returns 0 when the stored address can be used as it is, otherwise the code of
// validateHostAddress(), or 3 when the dispatcher is not running. On 3 with the thread running,
// the request stays in searchWanted_ and lookForAddress() sends it once an address appears.
int UdpDispatcher::startSearch()
{
    if (!thread_)
        return 3;
    searchWanted_ = true;
    const NetAddress host = hostAddress();
    int code = 0;
    NetAddress out;
    if ((!host.isNull() && host.isLocalAddress(interfaces_)) || validateHostAddress(out, &code, true)) {
        auto known = std::make_shared<std::vector<NetAddress>>();
        for (UDPSocketEquipment* e : equipments_)
            known->push_back(e->netAddress());
        // If validateHostAddress() changed the address, its UpdateSocket is already queued. Queued
        // calls to one receiver keep their order, so the new socket is in place before
        // onStartSearch(), which does nothing without one.
        emit thread_->StartSearchEquipment(known);
    } else if (code == 3) {
        watchForAddress();
    }
    return code;
}

void UdpDispatcher::stopSearch()
{
    searchWanted_ = false;
    if (!thread_)
        return;
    emit thread_->StopSerarchEquipment();
}

// Appends to `out` without clearing it. The devices stay owned by the dispatcher and are deleted
// when lost, replaced or stopped.
void UdpDispatcher::equipments(std::vector<Equipment*>& out) const
{
    for (UDPSocketEquipment* e : equipments_)
        out.push_back(e);
}

// Runs on the GUI thread for each NewEquipments signal. Returns the device now held for the
// address, or null when creating or initialising one fails.
UDPSocketEquipment* UdpDispatcher::AllocMocapEquipment(NetAddress address)
{
    auto known = table_.find(address.toPacked());
    if (known != table_.end()) {
        // Recognised again: a device whose link is still connecting is kept; one whose link
        // was connected and is gone (the hub timed out, its loss not reported, as when the
        // search stopped meanwhile) or whose stop was asked for is replaced by a fresh one,
        // and the old one is reported lost first.
        UDPSocketEquipment* old = known->second;
        const bool wasLinked = linked_.count(address.toPacked()) != 0;
        // A device with no helper is replaced as well, since nothing shows that its link is still
        // connecting.
        if (old->helper() && !old->helper()->isStopRequested() && !wasLinked)
            return old;
        old->stopLink();
        if (delegate_)
            delegate_->onEquipmentLost(old);
        table_.erase(address.toPacked());
        linked_.erase(address.toPacked());
        equipments_.erase(std::remove(equipments_.begin(), equipments_.end(), old), equipments_.end());
        delete old;
    }
    auto* e = new (std::nothrow) UDPSocketEquipment(address, clock_);
    if (!e)
        return nullptr;
    // A device enters equipments_ and table_ only after it has initialised, so both hold the same,
    // usable set.
    if (!e->initialize()) {
        delete e;
        return nullptr;
    }
    equipments_.push_back(e);
    table_[address.toPacked()] = e;
    return e;
}

bool UdpDispatcher::waitingForAddress() const
{
    return addressWatch_ && addressWatch_->isActive();
}

// Creates the timer on first use and starts it only when idle, so repeated code 3 reports neither
// restart the interval nor log again.
void UdpDispatcher::watchForAddress()
{
    if (!thread_)
        return;
    if (!addressWatch_) {
        addressWatch_ = new QTimer(this);
        addressWatch_->setInterval(kAddressWatchMs);
        connect(addressWatch_, &QTimer::timeout, this, &UdpDispatcher::lookForAddress);
    }
    if (!addressWatch_->isActive()) {
        qDebug() << "No network address: network hubs are looked for once one appears";
        addressWatch_->start();
    }
}

// Timer tick while there is no address. It returns with the timer still running until the stored
// address is local again or another can be taken.
void UdpDispatcher::lookForAddress()
{
    if (!thread_) {
        if (addressWatch_)
            addressWatch_->stop();
        return;
    }
    std::list<std::string> texts;
    if (!localIpv4AddressTexts(texts, interfaces_))
        return;
    NetAddress address = hostAddress();
    int code = 0;
    if (!address.isNull() && address.isLocalAddress(interfaces_))
        emit thread_->UpdateSocket(address);  // the configured address is back
    else if (!validateHostAddress(address, &code, true))  // rebinds to the address taken
        return;
    addressWatch_->stop();
    qDebug().noquote() << "Network address found:" << QString::fromStdString(address.toString());
    // A search asked for without an address was not sent, or found no socket, so it is sent now,
    // behind the UpdateSocket queued above.
    if (searchWanted_) {
        auto known = std::make_shared<std::vector<NetAddress>>();
        for (UDPSocketEquipment* e : equipments_)
            known->push_back(e->netAddress());
        emit thread_->StartSearchEquipment(known);
    }
    // This is a notice of success through onError(): 0 when the stored address is back, 1 or 2
    // when another was taken.
    if (delegate_)
        delegate_->onError(unsigned(code));
}

// Code 3 also starts the address timer. Other codes are just passed on, including 0 to 2 from a
// successful start and 4 from a failed bind.
void UdpDispatcher::HandleError(unsigned int code)
{
    if (code == 3)
        watchForAddress();
    if (delegate_)
        delegate_->onError(code);
}

void UdpDispatcher::EquipmentLocalSocketLinked(NetAddress address)
{
    auto it = table_.find(address.toPacked());
    if (it == table_.end())
        return;
    // Marks that the link was connected once. AllocMocapEquipment() uses this to tell a device
    // still connecting from one whose link is gone.
    linked_.insert(address.toPacked());
    if (delegate_)
        delegate_->onEquipmentLinked(it->second);
}

void UdpDispatcher::EquipmentLocalSocketLost(NetAddress address)
{
    auto it = table_.find(address.toPacked());
    if (it == table_.end())
        return;
    UDPSocketEquipment* e = it->second;
    // The link is stopped before the delegate hears of the loss, and the device is deleted last,
    // so the delegate still gets a valid pointer.
    e->stopLink();
    if (delegate_)
        delegate_->onEquipmentLost(e);
    table_.erase(it);
    linked_.erase(address.toPacked());
    for (auto i = equipments_.begin(); i != equipments_.end(); ++i)
        if (*i == e) {
            equipments_.erase(i);
            break;
        }
    delete e;
}

// ---- UDPDispatcherThread (dispatcher thread) ----

UDPDispatcherThread::UDPDispatcherThread(UdpDispatcher* owner)
    : owner_(owner), recognizer_(owner ? owner->clock() : nullptr)
{
    registerNetAddressMetaTypes();
    setObjectName(QStringLiteral("vs-udp"));
    // A QThread object belongs to the thread that created it. Moving it makes its slots, when
    // signalled from the GUI thread, run queued on the dispatcher thread, which is why the socket
    // and routes need no lock.
    moveToThread(this);
    connect(this, &QThread::started, this, &UDPDispatcherThread::started_handle);
    // QThread emits finished on the ending thread itself, so the handler can delete the sockets on
    // the thread that used them.
    connect(this, &QThread::finished, this, &UDPDispatcherThread::finished_handle);
    connect(this, &UDPDispatcherThread::StartSearchEquipment, this, &UDPDispatcherThread::onStartSearch);
    connect(this, &UDPDispatcherThread::StopSerarchEquipment, this, &UDPDispatcherThread::onStopSearch);
    connect(this, &UDPDispatcherThread::UpdateSocket, this, &UDPDispatcherThread::UpdateSocket_Internal);
}

UDPDispatcherThread::~UDPDispatcherThread()
{
    // Normally finished_handle has cleaned up on the thread itself.
    delete monitor_;
    for (auto& [socket, address] : links_) {
        delete socket;
        delete address;
    }
}

// Compares the address as text and the port as a number; both must match, since another program on
// this machine may send from the same address.
bool UDPDispatcherThread::isOwnDatagram(const NetAddress& sender, const QHostAddress& localAddress, quint16 localPort)
{
    return sender.ip == localAddress.toString().toStdString() && sender.port() == localPort;
}

// Returns the copy made by the last publishCounters(), so it may lag behind by the burst being
// read. The live counters are changed without a lock and must not be read from other threads.
DiscoveryCounters UDPDispatcherThread::countersSnapshot() const
{
    std::lock_guard<std::mutex> lock(countersMutex_);
    return snapshot_;
}

void UDPDispatcherThread::publishCounters()
{
    std::lock_guard<std::mutex> lock(countersMutex_);
    snapshot_ = recognizer_.counters();
}

void UDPDispatcherThread::started_handle()
{
    NetAddress host = owner_->hostAddress();
    int code = 0;
    bool attempted = false, bound = false;
    if (!host.isNull() && host.isLocalAddress(owner_->interfaceSource())) {
        attempted = true;
        bound = UpdateSocket_Internal(host);
    } else if (owner_->validateHostAddress(host, &code, false)) {
        attempted = true;
        bound = UpdateSocket_Internal(host);
    } else {
        code = 3;
    }
    // A failed bind has already sent Error(4), so nothing more is sent then. A successful bind
    // reports 0, 1 or 2 here, and no address reports 3.
    if (!(attempted && !bound))
        emit Error(unsigned(code));
    server_ = LLocalServer::instance();
    connect(server_, &LLocalServer::newConnection, this, &UDPDispatcherThread::NewLocalSocketConnection,
            Qt::QueuedConnection);
}

// Runs on the ending thread. The monitor goes first because it uses the socket, and the socket
// goes last because the stop broadcast still needs it.
void UDPDispatcherThread::finished_handle()
{
    delete monitor_;
    monitor_ = nullptr;
    if (socket_)
        BroadcastStopTransmission();
    CleanEquipments();
    if (server_) {
        LLocalServer::clearInstance();
        delete server_;
        server_ = nullptr;
    }
    delete socket_;
    socket_ = nullptr;
    buffer_.clear();
    buffer_.shrink_to_fit();
    publishCounters();
}

// Replaces the UDP socket and returns whether the new one is bound; on failure socket_ stays null.
// The old socket is deleted first, so the same address and port can be bound again. Each way out
// gives a running monitor the new socket or null, because it still holds the deleted one.
bool UDPDispatcherThread::UpdateSocket_Internal(NetAddress address)
{
    if (socket_) {
        disconnect(socket_, nullptr, this, nullptr);
        delete socket_;
        socket_ = nullptr;
    }
    if (address.isNull()) {
        if (monitor_)
            monitor_->setSocket(nullptr);
        return false;
    }
    auto* s = new QUdpSocket(this);
    qDebug().noquote() << "Bind host address" << QString::fromStdString(address.toString());
    if (!s->bind(QHostAddress(QString::fromStdString(address.ip)), address.port())) {
        qDebug().noquote() << "Socket Error:" << s->errorString();
        qDebug() << "The IP address is unusable";
        delete s;
        if (monitor_)
            monitor_->setSocket(nullptr);
        emit Error(4);
        return false;
    }
    socket_ = s;
    bool v4 = false;
    // The bound address is kept as a number so that handleRaw() can spot the socket's own
    // datagrams without building text for each one.
    localIpv4_ = s->localAddress().toIPv4Address(&v4);
    if (!v4)
        localIpv4_ = 0;
    // Read back from the socket, because binding to port 0 lets the system choose the port.
    localPort_ = s->localPort();
    if (searching_)
        connect(socket_, &QUdpSocket::readyRead, this, &UDPDispatcherThread::onReadyReadSearching);
    else
        connect(socket_, &QUdpSocket::readyRead, this, &UDPDispatcherThread::onReadyRead);
    if (buffer_.empty())
        buffer_.resize(kMaxDatagram);
    // The running monitor follows the new socket with its watched set and tick count.
    if (monitor_)
        monitor_->setSocket(socket_);
    return true;
}

// Returns the size, which may be 0 for an empty datagram, or -1 on a read error. A sender without
// an IPv4 form gives ipv4 0.
int UDPDispatcherThread::readDatagram(quint32& ipv4, quint16& port)
{
    // the buffer holds the largest datagram: no size query first
    QHostAddress from;
    const qint64 n = socket_->readDatagram(buffer_.data(), qint64(buffer_.size()), &from, &port);
    if (n < 0)
        return -1;
    bool ok = false;
    ipv4 = from.toIPv4Address(&ok);
    if (!ok)
        ipv4 = 0;
    return int(n);
}

void UDPDispatcherThread::readAll(bool searching)
{
    (void)searching;
    quint32 ipv4 = 0;
    quint16 port = 0;
    // a hub's datagrams of one burst are handed over together: its reader is woken once
    // per burst, not once per datagram
    batching_ = true;
    while (socket_ && socket_->hasPendingDatagrams()) {
        const int n = readDatagram(ipv4, port);
        if (n < 0)
            break;
        handleRaw(buffer_.data(), n, ipv4, port);
    }
    batching_ = false;
    // Each route written to in the burst is in toNotify_ once and is woken here. The sockets must
    // stay alive until this loop ends, so nothing called while batching may delete a route.
    for (LLocalSocket* route : toNotify_)
        route->notifyPeer();
    toNotify_.clear();
    publishCounters();
}

void UDPDispatcherThread::onReadyRead()
{
    readAll(false);
}

void UDPDispatcherThread::onReadyReadSearching()
{
    readAll(true);
}

// Takes a sender given as text and feeds it through the same path as a received datagram. It also
// works without a socket, as handleRaw() then uses the configured port.
void UDPDispatcherThread::handleDatagram(const char* data, int size, const NetAddress& sender)
{
    bool ok = false;
    const quint32 ipv4 = QHostAddress(QString::fromStdString(sender.ip)).toIPv4Address(&ok);
    handleRaw(data, size, ok ? ipv4 : 0, sender.port());
}

// Sorts one datagram in a fixed order: own ones are dropped, linked hubs are forwarded, others
// from a foreign port are dropped, and the rest go to the recogniser.
void UDPDispatcherThread::handleRaw(const char* data, int size, quint32 ipv4, quint16 port)
{
    const quint16 localPort = socket_ ? localPort_ : owner_->hostAddress().port();
    ++recognizer_.counters().received;
    // The socket's own: the sender is its address and port (isOwnDatagram, by number).
    if (socket_ && ipv4 == localIpv4_ && port == localPort_) {
        ++recognizer_.counters().own;
        return;
    }
    // The key must equal NetAddress::toPacked(), which fills routes_. The address is in the upper
    // 32 bits and the port in the lower: address 2 and port 5 give 0x0000000200000005.
    const uint64_t key = (uint64_t(ipv4) << 32) | port;
    auto route = routes_.find(key);
    if (route != routes_.end()) {
        // Outside a burst the write wakes the reader at once; within one, readAll() does so at the
        // end. A short or failed write counts as unrouted.
        if (route->second->writeDatagram(data, size, !batching_) != size)
            ++recognizer_.counters().unrouted;
        else if (batching_ && std::find(toNotify_.begin(), toNotify_.end(), route->second) == toNotify_.end())
            toNotify_.push_back(route->second);
        // The hub counts as seen even when its link did not take the datagram, since the datagram
        // itself shows that it is alive.
        if (monitor_)
            monitor_->seenKey(key);
        return;
    }
    // An unlinked peer must send from the same port number this side uses. Linked hubs were
    // matched above and are not held to this.
    if (port != localPort) {
        ++recognizer_.counters().foreignPort;
        return;
    }
    handleUnlinkedPeer(data, size, NetAddress(QHostAddress(ipv4).toString().toStdString(), port));
}

void UDPDispatcherThread::handleUnlinkedPeer(const char* data, int size, const NetAddress& sender)
{
    if (recognizer_.handleUnlinkedPeer(data, size, sender, routes_.size()) == HubRecognizer::Outcome::NewHub)
        emit NewEquipments(sender);
}

LLocalSocket* UDPDispatcherThread::localSocketOf(const NetAddress& address) const
{
    auto it = routes_.find(address.toPacked());
    return it == routes_.end() ? nullptr : it->second;
}

// Takes all waiting links. The first datagram of each must be the hub's address as text; a link
// that sends none within 50 ms, or an unreadable address, is deleted. The wait blocks the
// dispatcher thread, so it must stay short.
void UDPDispatcherThread::NewLocalSocketConnection()
{
    if (!server_)
        return;
    while (LLocalSocket* s = server_->nextPendingConnection()) {
        if (!s->waitForReadyRead(50)) {
            // Never introduced itself: closed and dropped, so that nothing points at it.
            delete s;
            continue;
        }
        qDebug().noquote() << "SelfIntroduction:" << s->nextDatagramSize();
        const QByteArray intro = s->takeDatagram();
        NetAddress address(QString::fromLocal8Bit(intro).toStdString());
        if (address.isNull()) {
            delete s;
            continue;
        }
        // The old link leaves both maps before it is deleted, so neither keeps a dangling pointer.
        if (LLocalSocket* old = localSocketOf(address)) {
            // A second link for the same hub replaces the first.
            RemoveNetAddress2LocalSocketItem(address);
            delete old;
        }
        connect(s, &LLocalSocket::readyRead, this, &UDPDispatcherThread::localSocketReadyRead, Qt::QueuedConnection);
        // links_ finds the hub for a socket and routes_ the socket for a hub. They must change
        // together, and routeCount_ must follow the size of routes_.
        links_[s] = new NetAddress(address);
        routes_[address.toPacked()] = s;
        routeCount_ = routes_.size();
        QByteArray pending;
        // A datagram the recogniser held for this hub is handed over first, before the link is
        // watched and reported.
        if (recognizer_.takePending(address, pending))
            s->writeDatagram(pending.constData(), pending.size());
        if (monitor_)
            monitor_->watch(address);
        emit EquipmentLocalSocketLinked(address);
    }
}

void UDPDispatcherThread::localSocketReadyRead()
{
    if (!socket_)
        return;
    auto* s = static_cast<LLocalSocket*>(sender());
    // The call is queued, so the link may have been dropped meanwhile. The pointer is only looked
    // up here and not used until it is found in links_.
    auto it = links_.find(s);
    if (it == links_.end())
        return;
    const QByteArray d = s->takeDatagram();
    if (d.isEmpty())
        return;
    const NetAddress& to = *it->second;
    socket_->writeDatagram(d, QHostAddress(QString::fromStdString(to.ip)), to.port());
    socket_->flush();
}

// Forgets the hub in the monitor, both maps and the recogniser, but does not delete the local
// socket; the caller does. `address` must not refer to the copy owned by links_, as that is
// deleted before the last use here.
void UDPDispatcherThread::RemoveNetAddress2LocalSocketItem(const NetAddress& address)
{
    if (monitor_)
        monitor_->unwatch(address);
    auto route = routes_.find(address.toPacked());
    if (route != routes_.end()) {
        auto link = links_.find(route->second);
        if (link != links_.end()) {
            delete link->second;
            links_.erase(link);
        }
        routes_.erase(route);
        routeCount_ = routes_.size();
    }
    recognizer_.remove(address);
}

void UDPDispatcherThread::CleanEquipments()
{
    // Both maps point at the same sockets, so they are deleted through links_ alone and routes_ is
    // just cleared.
    for (auto& [socket, address] : links_) {
        socket->close();
        delete socket;
        delete address;
    }
    links_.clear();
    routes_.clear();
    routeCount_ = 0;
}

// Sends one frame three times to the broadcast address, on the port the socket itself is bound to.
// UDP confirms nothing, so a lost copy can be made up for by another. The first failed send ends
// it.
void UDPDispatcherThread::BroadcastStopTransmission()
{
    auto gen = createGenerator(1);
    if (!gen || !socket_)
        return;
    size_t len = 0;
    const uint8_t* f = gen->build(18, nullptr, 0, 0, &len);
    if (!f)
        return;
    const QByteArray frame(reinterpret_cast<const char*>(f), int(len));
    for (int i = 0; i < 3; ++i) {
        const qint64 n = socket_->writeDatagram(frame, QHostAddress(QHostAddress::Broadcast), socket_->localPort());
        bool ok = n == frame.size();
        if (ok && socket_->bytesToWrite() > 0)
            ok = socket_->waitForBytesWritten(3000);
        while (ok && socket_->bytesToWrite() > 0)
            ok = socket_->flush();
        if (!ok) {
            qDebug().noquote() << "Socket Error:" << socket_->errorString();
            return;
        }
    }
}

// Starts a search or restarts a running one with a fresh monitor that begins from the addresses
// given.
void UDPDispatcherThread::onStartSearch(NetAddressesPtr addresses)
{
    if (!socket_)
        return;
    disconnect(socket_, &QUdpSocket::readyRead, this, &UDPDispatcherThread::onReadyRead);
    // Connected only on the change to searching; a second connection would call the slot twice for
    // each signal.
    if (!searching_)
        connect(socket_, &QUdpSocket::readyRead, this, &UDPDispatcherThread::onReadyReadSearching);
    searching_ = true;
    delete monitor_;
    monitor_ = new UdpEquipmentMonitor(socket_);
    monitor_->setLostCallback([this](const NetAddress& a) { onHubTimedOut(a); });
    monitor_->start(addresses, owner_->monitorTimer());
}

// Without a monitor no hub times out until the next search, but existing routes stay and keep
// forwarding.
void UDPDispatcherThread::onStopSearch()
{
    delete monitor_;
    monitor_ = nullptr;
    if (socket_ && searching_) {
        disconnect(socket_, &QUdpSocket::readyRead, this, &UDPDispatcherThread::onReadyReadSearching);
        connect(socket_, &QUdpSocket::readyRead, this, &UDPDispatcherThread::onReadyRead);
    }
    searching_ = false;
}

void UDPDispatcherThread::onHubTimedOut(const NetAddress& address)
{
    // Looked up before the removal, which drops the route and with it the way to the socket.
    LLocalSocket* s = localSocketOf(address);
    RemoveNetAddress2LocalSocketItem(address);
    if (s) {
        s->close();
        delete s;
    }
    // Sent even when there was no local socket, so that the GUI side can drop a device whose link
    // never arrived.
    emit EquipmentLost(address);
}

} // namespace zucore::comm::internal
