/*
 * Keeps a countdown for each watched hub and broadcasts two prepared messages. start fills the
 * watched set and sends both at once; afterwards onTick, run by the timer or by the owner, repeats
 * them while seen refills a hub's countdown. A countdown that runs out goes to the lost callback.
 */
#include "zucore/comm/udpequipmentmonitor.h"

#include <QTimerEvent>
#include <QUdpSocket>
#include <vector>

#include "zucore/comm/internal/factory.h"

namespace zucore::comm::internal {

UdpEquipmentMonitor::UdpEquipmentMonitor(QUdpSocket* socket) : socket_(socket)
{
    rebuild();
}

UdpEquipmentMonitor::UdpEquipmentMonitor(const NetAddress& local, Sender sender)
    : local_(local), sender_(std::move(sender))
{
    rebuild();
}

UdpEquipmentMonitor::~UdpEquipmentMonitor()
{
    if (timerId_ >= 0)
        killTimer(timerId_);
}

QByteArray UdpEquipmentMonitor::buildAnnouncement(const QString& address, quint16 port)
{
    QByteArray a("OK");
    a.append(address.toLocal8Bit());
    // Passed as a char, the zero byte is appended; passed as the string "\0" it would add nothing.
    a.append('\0');
    a.append(QByteArray::number(port));
    a.append("\r\n");
    return a;
}

QByteArray UdpEquipmentMonitor::buildQuery()
{
    auto gen = createGenerator(1);
    if (!gen)
        return QByteArray();
    size_t len = 0;
    const uint8_t* f = gen->build(0x20000020u, nullptr, 0, 0xC0, &len);
    return f ? QByteArray(reinterpret_cast<const char*>(f), int(len)) : QByteArray();
}

void UdpEquipmentMonitor::rebuild()
{
    if (socket_)
        local_ = NetAddress(socket_->localAddress().toString().toStdString(), socket_->localPort());
    announcement_ = buildAnnouncement(QString::fromStdString(local_.ip), local_.port());
    // The query does not depend on the local address, so it is kept over rebinds; an empty one is
    // tried again at the next rebuild.
    if (query_.isEmpty())
        query_ = buildQuery();
}

void UdpEquipmentMonitor::setSocket(QUdpSocket* socket)
{
    socket_ = socket;
    if (socket_)
        rebuild();
}

void UdpEquipmentMonitor::send(const QByteArray& bytes, quint16 port)
{
    const QHostAddress broadcast(QHostAddress::Broadcast);
    if (sender_)
        sender_(bytes, broadcast, port);
    else if (socket_)
        socket_->writeDatagram(bytes, broadcast, port);
}

void UdpEquipmentMonitor::start(const NetAddressesPtr& known, bool runTimer)
{
    watched_.clear();
    if (known)
        for (const NetAddress& a : *known)
            watched_[a.toPacked()] = Entry{kLife, a};
    send(announcement_, kAnnouncePort);
    send(query_, local_.port());
    if (runTimer && timerId_ < 0)
        timerId_ = startTimer(kTickMs, Qt::CoarseTimer);
}

void UdpEquipmentMonitor::watch(const NetAddress& address)
{
    watched_[address.toPacked()] = Entry{kLife, address};
}

void UdpEquipmentMonitor::unwatch(const NetAddress& address)
{
    watched_.erase(address.toPacked());
}

void UdpEquipmentMonitor::seen(const NetAddress& address)
{
    auto it = watched_.find(address.toPacked());
    if (it != watched_.end())
        it->second.life = kLife;
}

bool UdpEquipmentMonitor::isWatched(const NetAddress& address) const
{
    return watched_.count(address.toPacked()) != 0;
}

void UdpEquipmentMonitor::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId_ && timerId_ >= 0)
        onTick();
}

void UdpEquipmentMonitor::onTick()
{
    send(announcement_, kAnnouncePort);
    // The query and the countdown run on every second tick. A hub entered at tick 0 with life 3
    // and never seen drops to 2, 1 and 0 at ticks 2, 4 and 6, so it is reported after about 3 s.
    if (++ticks_ < 2)
        return;
    ticks_ = 0;
    send(query_, local_.port());
    std::vector<NetAddress> lost;
    for (auto& [key, entry] : watched_) {
        (void)key;
        // An entry at 0 stays in the set and is reported again each round until unwatch removes it
        // or seen refills it.
        if (entry.life == 0 || --entry.life == 0)
            lost.push_back(entry.address);
    }
    // Reported from copies after the loop, so the callback may call unwatch without breaking the
    // iteration.
    for (const NetAddress& a : lost)
        if (lost_)
            lost_(a);
}

} // namespace zucore::comm::internal
