#pragma once
// Serves live motion through StreamRelay: every BVH and calculation frame on the data pipe,
// and answers to commands on the command pipe. Pipes open and close in tasks of their own.
#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zucore/solver/outputpipe.h"

class QHostAddress;

class ZuDataServer : public QObject
{
    Q_OBJECT
public:
    enum Command : uint16_t {
        ZeroOutActor = 1001,
        ZeroOutAll = 1002,
        RotationOrder = 1003,
        BoneDimensions = 1004,
        BvhHeader = 1005,
    };
    // How long a command waits for the GUI thread by default.
    static constexpr int kCommandWaitMs = 1000;

    explicit ZuDataServer(QObject* parent = nullptr);
    ~ZuDataServer() override;

    // GUI thread. Both first wait for a pending open task.
    void start(int cmdPort, int dataPort);
    void stop();

    bool running() const { return m_running.load(); }
    int cmdPort() const { return m_cmdPort.load(); }
    int dataPort() const { return m_dataPort.load(); }
    // Waits for the pending open and close tasks.
    void waitForTasks();
    // Commands answered with length 0 because the GUI thread did not answer in time or the
    // server was stopping.
    uint64_t unansweredCommands() const { return m_unanswered.load(); }
    // How long a command waits for the GUI thread (tests on loaded machines widen it).
    void setCommandWaitMs(int ms) { m_commandWaitMs.store(ms); }

    // StreamRelay's command callback. `peer` is a BDSPeer (null: a caller in this process);
    // `record` the request record, answered in place within the capacity at bytes 10-13.
    static int onCommand(void* user, void* peer, void* record);

signals:
    void signalOnBeginOperation(bool);
    void signalOnEndOperation(bool);
    // The port that could not be opened (queued to the GUI thread).
    void signalOpenFailed(int port);

private:
    struct Answer {
        bool touched = false;  // false: the record stays as it is
        int result = 0;
        std::string reply;
    };
    struct Pending;

    void openPipes(int cmdPort, int dataPort);
    void closePipes();
    void releaseWaitingCommands();
    int command(const void* peer, uint8_t* record);
    // GUI thread: the answer to one command.
    Answer answer(uint16_t code, int32_t request, bool local, const QString& peerText);
    static void apply(const Answer& a, uint8_t* record, uint32_t capacity);
    bool peerMayZeroOut(bool local, const QString& peerText);

    zucore::solver::OutputPipe::Handle m_subscriber = nullptr;
    std::atomic<void*> m_cmdHandle{nullptr};
    std::atomic<void*> m_dataHandle{nullptr};
    std::atomic<int> m_cmdPort{0};
    std::atomic<int> m_dataPort{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_accepting{false};  // commands are handed to the GUI thread
    std::atomic<uint64_t> m_unanswered{0};
    std::atomic<int> m_commandWaitMs{kCommandWaitMs};
    std::future<void> m_openTask;
    std::future<void> m_closeTask;

    std::mutex m_waitLock;  // the commands waiting for the GUI thread
    std::condition_variable m_waitCond;
    std::vector<std::shared_ptr<Pending>> m_waiting;
    QSet<QString> m_refusedPeers;  // GUI thread: peers already named in the debug log
};
