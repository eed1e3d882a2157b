#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <string>

class QLocalServer;
#include <QLocalSocket>
class QProcess;

// Receiver of the messages of one connection.
class AppCommMsgHandler
{
public:
    virtual ~AppCommMsgHandler() = default;
    virtual void OnDisconnected() = 0;
    virtual void OnMessage(const char* payload, int length) = 0;
};

// One peer: its socket (null once the peer has gone), the bytes not yet framed and the
// handler messages go to (null: they are dropped).
class AppCommConnection : public QObject
{
    Q_OBJECT
public:
    explicit AppCommConnection(QLocalSocket* socket, QObject* parent = nullptr);
    ~AppCommConnection() override;
    QLocalSocket* socket() const { return socket_; }
    AppCommMsgHandler* handler() const { return handler_; }
    void setHandler(AppCommMsgHandler* handler) { handler_ = handler; }
    const QByteArray& buffer() const { return buffer_; }
    // Writes bytes and flushes; false when there is no socket or the write failed.
    bool write(const QByteArray& bytes);
    // Runs the frame extraction over `bytes` as if they had just been read (tests).
    void receive(const QByteArray& bytes);
    // Frames handed to the handler since the count was last reset.
    int dispatchedFrames() const { return dispatched_; }
    void resetDispatchedFrames() { dispatched_ = 0; }
    // Reads what the socket holds now and dispatches it.
    void readNow() { onReadyRead(); }

private slots:
    void onReadyRead();
    void onDisconnected();

private:
    QPointer<QLocalSocket> socket_;
    QByteArray buffer_;
    AppCommMsgHandler* handler_ = nullptr;
    int dispatched_ = 0;
};


// The local-socket transport between the capture program and the programs it starts.
// The parent listens on a fresh, user-only server name that it hands to the child in the
// environment variable "LocalServerName"; the child connects back to it. Both directions
// carry frames of "AAAA", a little-endian length and one serialised AppCommMsg.
class AppCommChannel
{
public:
    using MsgHandler = AppCommMsgHandler;

    using Connection = AppCommConnection;

    AppCommChannel();
    ~AppCommChannel();
    AppCommChannel(const AppCommChannel&) = delete;
    AppCommChannel& operator=(const AppCommChannel&) = delete;

    // Stores the channel's name; with "LocalServerName" in the environment connects to that
    // server (20000 ms at most) and returns whether it did; without it returns
    // `resultWithoutParent`. The connection is kept only when the server end runs as this
    // user and is this process's parent.
    bool connectToParent(const std::string& serverName, bool resultWithoutParent);
    // Takes an already connected socket as the connection to the parent, unchecked (tests
    // that play the parent in their own process).
    Connection* attachParent(QLocalSocket* socket);
    // On the connection to the parent: waits (at most `milliseconds` per wait) until at least
    // one complete frame has been dispatched; false when a wait ends without data.
    bool waitForMessage(int milliseconds);
    // Starts `program` (by name, from the application's folder) and waits for it to connect
    // back. Null when it does not start or does not connect in time.
    Connection* startChild(const std::string& program, const QStringList& arguments = QStringList());

    // Waits up to `ms` for the program started with `connection` to end; true when it has
    // ended (or is unknown to this channel).
    bool waitForChildFinished(Connection* connection, int ms);
    // The process of the program started with `connection`; null when unknown or gone.
    QProcess* processOf(Connection* connection) const;

    std::string serverName() const { return name_; }
    Connection* childConnection() const { return child_; }
    QList<Connection*> parentConnections() const { return parents_; }

    static void sendFrame(Connection* connection, const char* payload, int length);

    // Waits, in milliseconds (tests shorten them).
    int startTimeoutMs = 30000;
    int connectTimeoutMs = 20000;
    // How long a child waits for the answer to its language query.
    int languageWaitMs = 30000;

private:
    std::string name_;
    Connection* child_ = nullptr;
    QList<Connection*> parents_;
    QHash<Connection*, QPointer<QProcess>> processes_;
    QObject* owner_ = nullptr;
    QLocalServer* server_ = nullptr;
};
