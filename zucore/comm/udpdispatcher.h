#pragma once
// Network hubs: one thread owns the UDP socket on the host address, recognises hubs,
// routes each hub's datagrams through its in-process link, and runs the liveness monitor
// during a search. The dispatcher object lives on the GUI thread and owns the devices.
#include <QHostAddress>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "zucore/comm/clock.h"
#include "zucore/comm/hubrecognizer.h"
#include "zucore/comm/netaddress.h"

class QUdpSocket;

namespace platform {
class NetInterfaceSource;
}

namespace zucore::comm {
class Equipment;
class UDPSocketEquipment;
}

namespace zucore::comm::internal {

class LLocalServer;
class LLocalSocket;
class UdpEquipmentMonitor;
class UDPDispatcherThread;

class UdpDispatcher : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 7009;

    class IDelegate {
    public:
        virtual ~IDelegate();
        virtual void onEquipmentLinked(Equipment* equipment);
        // The device is deleted right after the call.
        virtual void onEquipmentLost(Equipment* equipment);
        virtual void onError(unsigned int code);
        virtual void onReserved1();
        virtual void onReserved2();
    };

    UdpDispatcher();
    // The owner calls stop first.
    ~UdpDispatcher() override;

    bool start(IDelegate* delegate);
    void stop();
    bool setHostAddress(NetAddress& address, int* code);
    NetAddress hostAddress() const;
    int startSearch();
    void stopSearch();
    void equipments(std::vector<Equipment*>& out) const;
    bool isRunning() const { return thread_ != nullptr; }

    // Interfaces an address is checked against (null: the system's). Set before start.
    void setInterfaceSource(const platform::NetInterfaceSource* source) { interfaces_ = source; }
    const platform::NetInterfaceSource* interfaceSource() const { return interfaces_; }
    // Time line of the devices' workers and of the pending entries (null: steady clock).
    void setClock(const Clock* clock) { clock_ = clock; }
    const Clock* clock() const { return clock_; }
    // Runs the monitor's timer (tests that drive ticks themselves switch it off).
    void setMonitorTimer(bool on) { monitorTimer_ = on; }
    bool monitorTimer() const { return monitorTimer_; }
    UDPDispatcherThread* thread() const { return thread_; }

    bool validateHostAddress(NetAddress& address, int* code, bool notify);

    // Without a usable address (code 3) the dispatcher looks for one every
    // kAddressWatchMs and takes the first that appears: the socket is bound, a search
    // asked for meanwhile starts, and the observer gets code 2.
    static constexpr int kAddressWatchMs = 2000;
    bool waitingForAddress() const;
    // One look for an address now (what the watch's timer does).
    void lookForAddress();

private slots:
    UDPSocketEquipment* AllocMocapEquipment(NetAddress address);
    void HandleError(unsigned int code);
    void EquipmentLocalSocketLinked(NetAddress address);
    void EquipmentLocalSocketLost(NetAddress address);

private:
    friend class UDPDispatcherThread;
    void setHost(const NetAddress& address);
    void watchForAddress();

    std::vector<UDPSocketEquipment*> equipments_;
    std::map<uint64_t, UDPSocketEquipment*> table_;
    std::set<uint64_t> linked_;  // devices whose link connected once
    UDPDispatcherThread* thread_ = nullptr;
    IDelegate* delegate_ = nullptr;
    mutable std::mutex hostMutex_; // the host address is read by the dispatcher thread at its start
    NetAddress hostAddress_{std::string(), kDefaultPort};
    const platform::NetInterfaceSource* interfaces_ = nullptr;
    const Clock* clock_ = nullptr;
    bool monitorTimer_ = true;
    QMetaObject::Connection lostConnection_;
    QTimer* addressWatch_ = nullptr;
    bool searchWanted_ = false;
};

class UDPDispatcherThread : public QThread {
    Q_OBJECT
public:
    explicit UDPDispatcherThread(UdpDispatcher* owner);
    ~UDPDispatcherThread() override;

    // True when the sender is the socket itself (its address and port).
    static bool isOwnDatagram(const NetAddress& sender, const QHostAddress& localAddress, quint16 localPort);

    // Read on the dispatcher thread only, or after it ended; the counters also through
    // countersSnapshot from any thread.
    HubRecognizer& recognizer() { return recognizer_; }
    DiscoveryCounters countersSnapshot() const;
    size_t routeCount() const { return routeCount_.load(); }
    UdpEquipmentMonitor* monitor() const { return monitor_; }
    QUdpSocket* socket() const { return socket_; }
    // Dispatcher thread: handles one datagram as if the socket had read it.
    void handleDatagram(const char* data, int size, const NetAddress& sender);

signals:
    void UpdateSocket(NetAddress address);
    void StartSearchEquipment(NetAddressesPtr addresses);
    void StopSerarchEquipment();
    void NewEquipments(NetAddress address);
    void EquipmentLost(NetAddress address);
    void EquipmentLocalSocketLinked(NetAddress address);
    void Error(unsigned int code);

public slots:
    void onStartSearch(NetAddressesPtr addresses);
    void onStopSearch();

private slots:
    void started_handle();
    void finished_handle();
    bool UpdateSocket_Internal(NetAddress address);
    void NewLocalSocketConnection();
    void localSocketReadyRead();
    void onReadyRead();
    void onReadyReadSearching();

private:
    int readDatagram(quint32& ipv4, quint16& port);
    // One datagram by the sender's IPv4 address and port: the routing needs no text.
    void handleRaw(const char* data, int size, quint32 ipv4, quint16 port);
    void readAll(bool searching);
    void handleUnlinkedPeer(const char* data, int size, const NetAddress& sender);
    LLocalSocket* localSocketOf(const NetAddress& address) const;
    void RemoveNetAddress2LocalSocketItem(const NetAddress& address);
    void CleanEquipments();
    void BroadcastStopTransmission();
    void onHubTimedOut(const NetAddress& address);
    void publishCounters();

    UdpDispatcher* owner_;
    UdpEquipmentMonitor* monitor_ = nullptr;
    QUdpSocket* socket_ = nullptr;
    LLocalServer* server_ = nullptr;
    std::map<LLocalSocket*, NetAddress*> links_;
    std::map<uint64_t, LLocalSocket*> routes_;
    HubRecognizer recognizer_;
    static constexpr size_t kMaxDatagram = 65536;
    std::vector<char> buffer_;
    bool batching_ = false;  // inside readAll: wake the links afterwards
    std::vector<LLocalSocket*> toNotify_;  // links written to in this pass
    std::atomic<size_t> routeCount_{0};
    mutable std::mutex countersMutex_;
    DiscoveryCounters snapshot_;
    bool searching_ = false;
    quint32 localIpv4_ = 0;
    quint16 localPort_ = 0;
};

} // namespace zucore::comm::internal
