#pragma once
// In-process datagram links between the dispatcher thread and the IO threads of network
// hubs: a pair of sockets per hub, one queue per end, no operating-system socket.
#include <QIODevice>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "zucore/comm/iodevice.h"

namespace zucore::comm::internal {

class LLocalSocket;

// The shared state of one link: both ends, under one mutex, so that closing either end
// (or both at once, or destroying one) never races with a write from the other.
struct LocalLink {
    std::mutex mutex;
    LLocalSocket* ends[2] = {nullptr, nullptr};
};

class LLocalSocket : public QIODevice {
    Q_OBJECT
public:
    // Cap of one receive queue; the oldest datagrams make room for a new one.
    static constexpr int64_t kQueueCapBytes = 8 * 1024 * 1024;

    explicit LLocalSocket(QObject* parent = nullptr);
    // Unlinks this end; the other end's queue stays readable.
    ~LLocalSocket() override;

    // Links to a new server-side socket queued in the process-wide server; false when no
    // server exists.
    bool connectToServer();
    // Bytes accepted: len when a peer is linked (the copy lands in its queue), else 0.
    // Without notify the peer's reader is not woken: notifyPeer() does that for a batch.
    int64_t writeDatagram(const char* data, int64_t len, bool notify = true);
    void notifyPeer();
    void enqueue(QByteArray datagram, bool notify = true);
    QByteArray takeDatagram();
    int64_t nextDatagramSize() const;
    int queuedCount() const;
    bool isLinked() const;
    // Reads at most one datagram (a longer one is split, its rest joined with the next).
    int64_t readInto(char* data, int64_t maxSize) { return readData(data, maxSize); }

    bool waitForReadyRead(int msecs) override;
    // Waits up to msecs for a datagram; ends early once wake() was called since the last
    // such wait (only this wait sees the wake-up). A closed link just waits: its reader
    // stops by a wake-up.
    bool waitForWork(int msecs);
    // From any thread.
    void wake();
    void close() override;

    // Datagrams and bytes this end's queue dropped to stay within its cap.
    uint64_t droppedDatagrams() const { return droppedDatagrams_.load(); }
    uint64_t droppedBytes() const { return droppedBytes_.load(); }

signals:
    void connected();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 len) override;

private:
    friend class LLocalServer;
    static void link(LLocalSocket& a, LLocalSocket& b);

    mutable std::mutex queueMutex_;
    std::condition_variable queueCond_;
    std::deque<QByteArray> queue_;
    int64_t queuedBytes_ = 0;
    std::shared_ptr<LocalLink> link_; // set once by link(), under the process-wide mutex
    int side_ = 0;
    bool linked_ = false; // guarded by queueMutex_
    bool woken_ = false;  // guarded by queueMutex_
    std::atomic<uint64_t> droppedDatagrams_{0};
    std::atomic<uint64_t> droppedBytes_{0};
};

class LLocalServer : public QObject {
    Q_OBJECT
public:
    // The process-wide server, created on the first call.
    static LLocalServer* instance();
    // The process-wide server or null.
    static LLocalServer* current();
    // Forgets the process-wide server; the caller deletes it.
    static void clearInstance();

    void addPendingConnection(LLocalSocket* socket);
    LLocalSocket* nextPendingConnection();
    // Deletes the server-side sockets nobody took.
    ~LLocalServer() override;

signals:
    void newConnection();

private:
    friend class LLocalSocket;
    LLocalServer() = default;

    std::mutex mutex_;
    std::deque<LLocalSocket*> pending_;
};

// The device side of a hub's link, used on the hub's IO thread.
class LocalSocketDevice : public IODevice {
public:
    class Impl;

    LocalSocketDevice() = default;
    ~LocalSocketDevice() override;
    LocalSocketDevice(const LocalSocketDevice&) = delete;
    LocalSocketDevice& operator=(const LocalSocketDevice&) = delete;

    // Links to the dispatcher and introduces itself with the name (the hub's address
    // text); false when no dispatcher runs.
    bool open(const QString& name);
    void close();

    int64_t bytesAvailable() override;
    bool hasError() override { return false; }
    bool write(const uint8_t* data, int64_t len) override;
    bool waitForReadyRead(int msecs) override;
    bool waitForWork(int msecs) override;
    void wake() override;
    int64_t read(uint8_t* buf, int64_t maxLen) override;
    std::string name() const override;
    int linkType() const override { return NetworkLink; }

    LLocalSocket* socket() const;

private:
    Impl* impl_ = nullptr;
};

class LocalSocketDevice::Impl : public QObject {
    Q_OBJECT
public:
    explicit Impl(const QString& name) : name_(name) {}
    ~Impl() override;
    bool connectToServer();

    LLocalSocket* socket = nullptr;
    QString name_;

private slots:
    void connectedServer();
};

} // namespace zucore::comm::internal
