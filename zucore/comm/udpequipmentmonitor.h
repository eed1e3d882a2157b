#pragma once
// Runs during a search on the dispatcher thread: announces the host to the hubs, sends the
// query, and reports hubs that have fallen silent.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <functional>
#include <map>

#include "zucore/comm/netaddress.h"

class QUdpSocket;

namespace zucore::comm::internal {

class UdpEquipmentMonitor : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 500;
    static constexpr quint16 kAnnouncePort = 8009;
    static constexpr int kLife = 3;

    using Sender = std::function<void(const QByteArray&, const QHostAddress&, quint16)>;
    using LostCallback = std::function<void(const NetAddress&)>;

    // Sends through the dispatcher thread's socket (not owned).
    explicit UdpEquipmentMonitor(QUdpSocket* socket);
    // Sends through sender as if bound to local (tests).
    UdpEquipmentMonitor(const NetAddress& local, Sender sender);
    ~UdpEquipmentMonitor() override;

    // Enters the known addresses, sends the announcement and the query, and starts the
    // 500 ms timer unless runTimer is false (then the owner calls onTick).
    void start(const NetAddressesPtr& known, bool runTimer = true);
    // After a rebind: sends through the new socket, keeping the watched set and tick count.
    void setSocket(QUdpSocket* socket);
    void watch(const NetAddress& address);
    void unwatch(const NetAddress& address);
    void seen(const NetAddress& address);
    void setLostCallback(LostCallback callback) { lost_ = std::move(callback); }
    void onTick();

    bool isWatched(const NetAddress& address) const;
    int watchedCount() const { return int(watched_.size()); }
    int tickCount() const { return ticks_; }
    int timerId() const { return timerId_; }
    const QByteArray& announcement() const { return announcement_; }
    const QByteArray& query() const { return query_; }

    // The announcement: "OK", the address text, a zero byte, the decimal port, CR, LF.
    static QByteArray buildAnnouncement(const QString& address, quint16 port);
    // The Kova query frame to 0xC0.
    static QByteArray buildQuery();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Entry {
        int life = kLife;
        NetAddress address;
    };
    void send(const QByteArray& bytes, quint16 port);
    void rebuild();

    int timerId_ = -1;
    int ticks_ = 0;
    QUdpSocket* socket_ = nullptr;
    QByteArray announcement_;
    QByteArray query_;
    std::map<uint64_t, Entry> watched_;
    LostCallback lost_;
    NetAddress local_;
    Sender sender_;
};

} // namespace zucore::comm::internal
