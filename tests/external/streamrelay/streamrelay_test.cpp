// StreamRelay's pipes against raw TCP clients on loopback: request framing, malformed
// requests, client limits, slow data clients and the pipes' life cycle.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "external/streamrelay/streamrelay.h"
#include "external/streamrelay/streamrelay_ext.h"

namespace {

// Drives the relay's command and data pipes through real loopback sockets and checks bytes,
// closures and counters. The fixture opens both pipes on free ports, with Echo answering commands,
// and closes them after each test. A test connects, sends 20-byte requests or hands frames to the
// data pipe, then reads the sockets within time limits. The relay works on its own time, so
// waitUntil polls its counters before a test relies on a client having been taken in or closed.
// Limits, timeouts and callbacks are shared by the whole process, so SetUp sets them again each
// time.
bool waitUntil(const std::function<bool()>& done, int ms = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // The condition is tested before the clock, so it is checked at least once even with a
        // wait of 0.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Each call takes a new snapshot, so values that must fit together have to come from one call.
BDSCounters counters()
{
    BDSCounters c;
    BDSGetCounters(&c);
    return c;
}

// Returns a socket the caller must close, or -1. Success only means that the system completed the
// TCP handshake; the relay may not have counted the client yet and may still close it.
int connectTo(const char* ip, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void sendBytes(int fd, const std::string& bytes)
{
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test program. A failed ASSERT leaves only this helper, and the calling test
    // goes on.
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
}

// Reads exactly n bytes; fewer when the peer closes or 5 s pass.
std::string readBytes(int fd, size_t n, int ms = 5000)
{
    std::string out;
    char buf[65536];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew on each round, so ms limits the whole read and not each
        // piece.
        const int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        // Asking for no more than is missing leaves later bytes in the socket for the next read,
        // which keeps consecutive answers apart.
        const ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0)
            break;
        out.append(buf, size_t(r));
    }
    return out;
}

// True when the peer closed the connection (EOF or reset) within the wait.
bool closedByPeer(int fd, int ms = 5000)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0)
        return false;
    char b;
    // A byte that arrives counts as still open and is consumed, so this also fails when the relay
    // answers before it closes.
    return recv(fd, &b, 1, MSG_DONTWAIT) <= 0;
}

// True when the peer closed the connection within the wait, after whatever it had sent.
bool closedAfterItsBytes(int fd, int ms = 5000)
{
    char buf[65536];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Short waits of 100 ms let the loop look at its deadline again while the peer is silent.
        if (poll(&p, 1, 100) < 0)
            return false;
        const ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // 0 is an orderly close. Of the errors, the three listed ones only mean nothing to read
        // yet, and any other, such as a reset, counts as closed.
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return true;
    }
    return false;
}

// Low byte first: 1003 is 0x03EB and goes out as EB 03.
void le16(std::string& s, uint16_t v)
{
    s.push_back(char(v & 0xff));
    s.push_back(char(v >> 8));
}
void le32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xff));
}
// Walks from the highest byte down to the one at at, so FE FF FF FF gives 0xFFFFFFFE. The cast to
// uint8_t keeps a negative char from spreading its sign over the upper bits. The string must hold
// at least at + 4 bytes.
uint32_t rd32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

// Lays out 20 bytes: magic at 0, command at 4, length at 6, six zero bytes at 10 and the value at
// 16. length is only what the header claims; 4 payload bytes follow whatever it says, which is how
// the malformed cases are made.
std::string request(uint16_t command, int32_t value, uint32_t length = 4, const char* magic = "BDSC")
{
    std::string s(magic, 4);
    le16(s, command);
    le32(s, length);
    s.append(6, '\0');
    le32(s, uint32_t(value));
    return s;
}

// The test's command callback: echoes the request value back, 4 bytes, result 1, and
// keeps what each call saw.
struct Echo {
    // Guards records and peers, which the callback fills while the relay is serving clients.
    std::mutex lock;
    std::vector<std::string> records;  // first 20 bytes of each record
    std::vector<BDSPeer> peers;
    uint32_t forcedLength = 0;  // when set, written as the reply length

    static int call(void* user, void* peer, void* record)
    {
        auto* self = static_cast<Echo*>(user);
        auto* r = static_cast<uint8_t*>(record);
        std::lock_guard<std::mutex> g(self->lock);
        // Copied before the reply length is written below, so the record shows what the relay
        // handed over.
        self->records.emplace_back(reinterpret_cast<char*>(r), 20);
        self->peers.push_back(*static_cast<BDSPeer*>(peer));
        const uint32_t len = self->forcedLength ? self->forcedLength : 4;
        // The length goes low byte first into bytes 6 to 9, as in a request: 60000 becomes 60 EA
        // 00 00. The payload from byte 16 on is left alone, and that is what echoes the value.
        r[6] = uint8_t(len), r[7] = uint8_t(len >> 8), r[8] = uint8_t(len >> 16), r[9] = uint8_t(len >> 24);
        return 1;
    }
};

class StreamRelay : public ::testing::Test
{
protected:
    Echo echo;
    std::vector<std::pair<std::string, int>> events;
    std::mutex eventLock;
    void* cmd = nullptr;
    void* data = nullptr;
    int cmdPort = 0;
    int dataPort = 0;

    // Static because the relay takes a plain function pointer; ctx brings the fixture back.
    static void onTrace(void* ctx, const char* event, int port)
    {
        auto* self = static_cast<StreamRelay*>(ctx);
        std::lock_guard<std::mutex> g(self->eventLock);
        self->events.emplace_back(event, port);
    }
    void SetUp() override
    {
        BDSSetListenAddress("127.0.0.1");
        BDSSetSendCap(BDS_DEFAULT_SEND_CAP);
        BDSSetClientLimit(BDS_DEFAULT_CLIENT_LIMIT);
        BDSSetTimeouts(0, 0, 0);
        BDSResetCounters();
        // Both callbacks are set before the pipes are created, so the trace holds their open
        // events too.
        BDSSetTraceCallback(&StreamRelay::onTrace, this);
        BDSRegisterCmdCallback(&echo, &Echo::call);
        // Port 0 lets the system choose a free port, so tests do not collide with other programs.
        // BDSPipePort then tells which one it was.
        cmd = BDSCreateCmdPipe(0);
        data = BDSCreateDataPipe(0, this);
        ASSERT_NE(cmd, nullptr);
        ASSERT_NE(data, nullptr);
        cmdPort = BDSPipePort(cmd);
        dataPort = BDSPipePort(data);
    }
    void TearDown() override
    {
        // The pipes close while echo and the fixture are still registered and alive; only then are
        // the pointers to them withdrawn. The counters must show that closing removed the clients
        // a test left connected.
        BDSClosePipeAll();
        BDSRegisterCmdCallback(nullptr, nullptr);
        BDSSetTraceCallback(nullptr, nullptr);
        EXPECT_EQ(counters().cmdClients, 0u);
        EXPECT_EQ(counters().dataClients, 0u);
    }
};

TEST_F(StreamRelay, RequestsInAnySplitAreAnsweredInOrder)
{
    struct Case {
        const char* name;
        std::vector<size_t> pieces;  // sizes of the writes; the rest goes in one
    };
    const std::string two = request(1003, 7) + request(1004, -2);
    // Pieces cut across both header and request borders: five sevens make 35 bytes and the last 5
    // follow in one write. In the whole case the first request goes alone and the second is the
    // rest.
    for (const Case& c : {Case{"one byte", std::vector<size_t>(40, 1)}, Case{"seven bytes", {7, 7, 7, 7, 7}},
             Case{"whole", {20}}, Case{"two in one write", {40}}}) {
        SCOPED_TRACE(c.name);
        const int fd = connectTo("127.0.0.1", cmdPort);
        ASSERT_GE(fd, 0);
        size_t at = 0;
        for (size_t n : c.pieces) {
            if (at >= two.size())
                break;
            n = std::min(n, two.size() - at);
            sendBytes(fd, two.substr(at, n));
            at += n;
            // The pause gives the relay a chance to read each piece by itself, since TCP may join
            // writes that follow closely.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (at < two.size())
            sendBytes(fd, two.substr(at));
        const std::string replies = readBytes(fd, 40);
        ASSERT_EQ(replies.size(), 40u);
        for (int i = 0; i < 2; ++i) {
            const std::string r = replies.substr(size_t(i) * 20, 20);
            EXPECT_EQ(r.substr(0, 4), "BDSC");
            EXPECT_EQ(uint8_t(r[4]) | (uint8_t(r[5]) << 8), i == 0 ? 1003 : 1004);
            EXPECT_EQ(rd32(r, 6), 4u);
            // Bytes 10 to 13 of a reply carry the callback's result, which Echo always sets to 1.
            EXPECT_EQ(rd32(r, 10), 1u);
            EXPECT_EQ(rd32(r, 16), i == 0 ? 7u : uint32_t(-2));
            EXPECT_EQ(r.substr(14, 2), std::string(2, '\0'));
        }
        close(fd);
    }
    std::lock_guard<std::mutex> g(echo.lock);
    // Four ways of splitting with two requests each.
    ASSERT_EQ(echo.records.size(), 8u);
    for (const std::string& r : echo.records) {
        // The requests were sent with length 4 here, so the relay itself must have cleared the
        // field before the call.
        EXPECT_EQ(rd32(r, 6), 0u) << "reply length cleared";
        EXPECT_EQ(rd32(r, 10), uint32_t(BDS_REPLY_CAPACITY)) << "capacity given";
    }
    // The family is given as the plain number 4, not as the value of AF_INET.
    EXPECT_EQ(echo.peers.front().family, 4);
    EXPECT_STREQ(echo.peers.front().address, "127.0.0.1");
    EXPECT_NE(echo.peers.front().port, 0);
}

TEST_F(StreamRelay, MalformedRequestsCloseTheConnection)
{
    std::string reserved = request(1003, 0);
    // Byte 12 lies among the six bytes from 10 to 15 that request leaves zero.
    reserved[12] = 1;
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"bad magic", request(1003, 0, 4, "BDSX")},
        {"payload length 5", request(1003, 0, 5)},
        {"payload length 1 MiB", request(1003, 0, 1u << 20)},
        {"reserved bytes set", reserved},
    };
    uint64_t refused = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = connectTo("127.0.0.1", cmdPort);
        ASSERT_GE(fd, 0);
        sendBytes(fd, c.bytes);
        EXPECT_TRUE(closedByPeer(fd));
        close(fd);
        // Read without waiting, so the relay has to count the refusal before the client can see
        // the close. Each case must add exactly one.
        EXPECT_EQ(counters().refusedRequests, ++refused);
    }
    std::lock_guard<std::mutex> g(echo.lock);
    EXPECT_TRUE(echo.records.empty());
}

TEST_F(StreamRelay, ReplyLongerThanTheCapacityGoesOutEmpty)
{
    // One byte over what the callback was told it may write is the smallest length that must be
    // rejected.
    echo.forcedLength = BDS_REPLY_CAPACITY + 1;
    const int fd = connectTo("127.0.0.1", cmdPort);
    sendBytes(fd, request(1005, 0));
    const std::string r = readBytes(fd, 16);
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(rd32(r, 6), 0u);
    EXPECT_EQ(counters().callbackFaults, 1u);
    // the connection goes on
    echo.forcedLength = 0;
    sendBytes(fd, request(1003, 5));
    // The payload is read right after the 16-byte header of the empty reply. If that reply had
    // carried any payload, the value at byte 16 would be out of place.
    EXPECT_EQ(rd32(readBytes(fd, 20), 16), 5u);
    close(fd);
}

TEST_F(StreamRelay, ClientsPastTheLimitAreClosed)
{
    for (int port : {cmdPort, dataPort}) {
        SCOPED_TRACE(port);
        std::vector<int> fds;
        for (int i = 0; i < BDS_DEFAULT_CLIENT_LIMIT; ++i)
            fds.push_back(connectTo("127.0.0.1", port));
        // A connect succeeds before the relay takes the client in, so the test waits for the count
        // to reach the limit before it tries one more.
        ASSERT_TRUE(waitUntil([&] {
            const BDSCounters c = counters();
            return (port == cmdPort ? c.cmdClients : c.dataClients) == BDS_DEFAULT_CLIENT_LIMIT;
        }));
        const int extra = connectTo("127.0.0.1", port);
        ASSERT_GE(extra, 0);
        EXPECT_TRUE(closedByPeer(extra));
        close(extra);
        if (port == cmdPort) {
            sendBytes(fds.back(), request(1003, 1));
            EXPECT_EQ(readBytes(fds.back(), 20).size(), 20u) << "the others are served";
        }
        for (int fd : fds)
            close(fd);
        // Both pipes must be empty before the next round or the final check.
        ASSERT_TRUE(waitUntil([&] { return counters().cmdClients + counters().dataClients == 0; }));
    }
    // One refused client per pipe.
    EXPECT_EQ(counters().refusedClients, 2u);
}

// A client with a small receive buffer.
int connectSmall(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    // Set before connect, because the receive window offered in the handshake depends on it. This
    // keeps the amount the system takes in for a client that does not read small.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

TEST_F(StreamRelay, ClientsThatNeverReadTheirAnswersHoldNoOneElse)
{
    BDSSetTimeouts(0, 60000, 0);  // they stay connected all through
    echo.forcedLength = 60000;  // a few answers fill their sockets
    std::vector<int> sinks;
    for (int i = 0; i < 15; ++i) {
        sinks.push_back(connectSmall(cmdPort));
        ASSERT_GE(sinks.back(), 0);
        std::string many;
        // 200 requests are only 4,000 bytes to send, but each answer is 16 + 60,000 bytes, so
        // 12,003,200 bytes are owed to each client.
        for (int k = 0; k < 200; ++k)  // 12 MB of answers: more than the sockets hold
            many += request(1003, k);
        sendBytes(sinks.back(), many);
    }
    const int reader = connectTo("127.0.0.1", cmdPort);
    // 15 clients that do not read and the one reader.
    ASSERT_TRUE(waitUntil([] { return counters().cmdClients == 16; }));
    for (int k = 0; k < 5; ++k) {
        sendBytes(reader, request(1003, 100 + k));
        const std::string got = readBytes(reader, 16 + 60000);
        ASSERT_EQ(got.size(), 16u + 60000u) << "answer " << k;
        EXPECT_EQ(rd32(got, 10), 1u);
    }
    // With the stall time at 60 s none of the others may have been closed, so the reader's answers
    // cannot have come from places or threads they gave up.
    EXPECT_EQ(counters().cmdClients, 16u) << "answered while those that do not read are still there";
    EXPECT_EQ(counters().stalledClients, 0u);
    // once they have taken nothing for the stall time they are closed
    BDSSetTimeouts(0, 200, 0);
    // Only the reader is left. It is owed nothing, so the short stall time does not apply to it
    // although it is silent.
    EXPECT_TRUE(waitUntil([] { return counters().cmdClients == 1; }));
    EXPECT_EQ(counters().stalledClients, 15u);
    // What the sockets already held can still be read, but a closed client must not get all its
    // answers.
    for (int fd : sinks)
        EXPECT_LT(readBytes(fd, 200u * 60016u, 3000).size(), 200u * 60016u);
    sendBytes(reader, request(1003, 7));
    EXPECT_EQ(readBytes(reader, 16 + 60000).size(), 16u + 60000u);
    for (int fd : sinks)
        close(fd);
    close(reader);
}

TEST_F(StreamRelay, IdleCommandClientsTimeOutAndBusyOnesStay)
{
    // The first value is the idle time of command clients, here one second.
    BDSSetTimeouts(1000, 0, 0);
    const int idle = connectTo("127.0.0.1", cmdPort);
    const int busy = connectTo("127.0.0.1", cmdPort);
    ASSERT_TRUE(waitUntil([] { return counters().cmdClients == 2; }));
    // the busy one asks far more often than the idle time until the idle one has been closed
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop runs until the relay has closed the idle client, with 60 s as the limit should that
    // never happen. One question about every 20 ms keeps the busy client well inside the idle
    // second.
    for (int k = 0; counters().idleClients == 0 && std::chrono::steady_clock::now() < bound; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sendBytes(busy, request(1003, k));
        ASSERT_EQ(readBytes(busy, 20).size(), 20u) << k;
    }
    EXPECT_TRUE(closedByPeer(idle));
    EXPECT_EQ(counters().idleClients, 1u);
    EXPECT_TRUE(waitUntil([] { return counters().cmdClients == 1; })) << "the busy one stays";
    sendBytes(busy, request(1003, 1));
    EXPECT_EQ(readBytes(busy, 20).size(), 20u) << "and is still answered";
    close(idle);
    close(busy);
}

TEST_F(StreamRelay, QuietClientsMakeRoomAtTheLimit)
{
    // The third value is how long a client must be quiet before it can be made to leave for a
    // newcomer.
    BDSSetTimeouts(0, 0, 200);
    // command pipe: clients that ask nothing
    std::vector<int> quiet;
    for (int i = 0; i < BDS_DEFAULT_CLIENT_LIMIT; ++i) {
        quiet.push_back(connectTo("127.0.0.1", cmdPort));
        // The gap gives the clients different quiet times, so the first one connected is clearly
        // the oldest.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(waitUntil([] { return counters().cmdClients == BDS_DEFAULT_CLIENT_LIMIT; }));
    // 300 ms is past the quiet time of 200 ms, so any of the clients could now give up its place.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int newcomer = connectTo("127.0.0.1", cmdPort);
    ASSERT_GE(newcomer, 0);
    sendBytes(newcomer, request(1003, 5));
    EXPECT_EQ(readBytes(newcomer, 20).size(), 20u);
    EXPECT_TRUE(closedByPeer(quiet.front())) << "the one quiet longest left";
    EXPECT_EQ(counters().evictedClients, 1u);
    EXPECT_EQ(counters().refusedClients, 0u);
    for (int fd : quiet)
        close(fd);
    close(newcomer);
    ASSERT_TRUE(waitUntil([] { return counters().cmdClients == 0; }));

    // data pipe: a client owed a frame that takes none of it; the others are owed nothing
    BDSResetCounters();
    // The cap must exceed the 12 MiB frame, or the client would be dropped for its backlog and not
    // for being quiet.
    BDSSetSendCap(16u * 1024u * 1024u);
    const int laggard = connectSmall(dataPort);
    ASSERT_TRUE(waitUntil([] { return counters().dataClients == 1; }));
    const std::string big(12u * 1024u * 1024u, 'x');  // more than its sockets hold
    // Sent while the laggard is the only client, so no one else is owed any of it.
    ASSERT_EQ(BDSSendData(data, big.data(), int(big.size())), 1);
    std::vector<int> keeping;
    // Starts at 1 because the laggard holds one of the places.
    for (int i = 1; i < BDS_DEFAULT_CLIENT_LIMIT; ++i)
        keeping.push_back(connectTo("127.0.0.1", dataPort));
    ASSERT_TRUE(waitUntil([] { return counters().dataClients == BDS_DEFAULT_CLIENT_LIMIT; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    newcomer = connectTo("127.0.0.1", dataPort);
    ASSERT_GE(newcomer, 0);
    // The quiet one leaves first and the newcomer is then taken in: only then is it owed the
    // frames sent.
    ASSERT_TRUE(
        waitUntil([] { return counters().evictedClients == 1 && counters().dataClients == BDS_DEFAULT_CLIENT_LIMIT; }));
    // Part of the big frame may still be in the socket, so the close only shows after those bytes
    // are read.
    EXPECT_TRUE(closedAfterItsBytes(laggard)) << "the one that took none of its frame left";
    ASSERT_GE(BDSSendData(data, "frame", 5), 1);
    EXPECT_EQ(readBytes(newcomer, 5), "frame");
    // Those who joined after the big frame get nothing of it: their first bytes are this frame.
    for (int fd : keeping)
        EXPECT_EQ(readBytes(fd, 5), "frame");
    EXPECT_EQ(counters().refusedClients, 0u);
    for (int fd : keeping)
        close(fd);
    close(laggard);
    close(newcomer);
    ASSERT_TRUE(waitUntil([] { return counters().dataClients == 0; }));
}

// A command client that asks at least once every 10 s, and a data client that takes its
// frames (none at all while nothing is sent), keep their places: a newcomer at the limit
// is closed at once and counted.
TEST_F(StreamRelay, ClientsAtWorkKeepTheirPlaces)
{
    // With one place per pipe, a single client at work is enough to fill it.
    BDSSetClientLimit(1);
    const int asker = connectTo("127.0.0.1", cmdPort);
    const int reader = connectTo("127.0.0.1", dataPort);
    ASSERT_TRUE(waitUntil([] { return counters().cmdClients == 1 && counters().dataClients == 1; }));
    sendBytes(asker, request(1003, 1));
    ASSERT_EQ(readBytes(asker, 20).size(), 20u);
    // longer than a second, far less than ten
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int port : {cmdPort, dataPort}) {
        SCOPED_TRACE(port);
        const int newcomer = connectTo("127.0.0.1", port);
        ASSERT_GE(newcomer, 0);
        EXPECT_TRUE(closedByPeer(newcomer, 2000)) << "refused at once";
        close(newcomer);
    }
    // Two newcomers, one on each pipe; the count is waited for because it may follow the close.
    EXPECT_TRUE(waitUntil([] { return counters().refusedClients == 2; }));
    EXPECT_EQ(counters().evictedClients, 0u);
    sendBytes(asker, request(1003, 2));
    EXPECT_EQ(rd32(readBytes(asker, 20), 16), 2u) << "the asker is still served";
    ASSERT_EQ(BDSSendData(data, "frame", 5), 1);
    EXPECT_EQ(readBytes(reader, 5), "frame") << "the reader still gets its frames";

    // frames flowing: a reader that takes them is never quiet, however long it stays
    BDSSetTimeouts(0, 0, 200);
    // Ten rounds of 50 ms last at least 500 ms, more than twice the quiet time of 200 ms. Only
    // taking its frames can keep the reader from being evicted when the next client comes.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(BDSSendData(data, "frame", 5), 1);
        ASSERT_EQ(readBytes(reader, 5), "frame");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const int late = connectTo("127.0.0.1", dataPort);
    ASSERT_GE(late, 0);
    EXPECT_TRUE(closedByPeer(late, 2000));
    close(late);
    EXPECT_TRUE(waitUntil([] { return counters().refusedClients == 3; }));
    EXPECT_EQ(counters().evictedClients, 0u);
    close(asker);
    close(reader);
}

TEST_F(StreamRelay, DataClientThatTakesNothingIsDroppedBeforeItsCap)
{
    // The second value is the stall time: how long a client that is owed bytes may take none of
    // them.
    BDSSetTimeouts(0, 300, 0);
    const uint32_t cap = 64u * 1024u * 1024u;
    BDSSetSendCap(cap);
    const int stalled = connectSmall(dataPort);
    const int reader = connectTo("127.0.0.1", dataPort);
    ASSERT_TRUE(waitUntil([] { return counters().dataClients == 2; }));
    std::vector<char> frame(3848, 'x');
    std::string got;
    size_t sent = 0;
    // a paced stream: more than the stalled client's sockets hold, far less than its cap
    for (int i = 0; sent < cap / 2 && counters().dataClients == 2; ++i) {
        // At least one, because the stalled client may leave at any point of the loop while the
        // reader stays.
        ASSERT_GE(BDSSendData(data, frame.data(), int(frame.size())), 1);
        sent += frame.size();
        // The reader takes everything sent so far in each round, so it never has a backlog of its
        // own.
        got += readBytes(reader, sent - got.size());
        // Half the cap is about 8,720 frames, so a full run would sleep some 1,090 times for 1 ms.
        // That is well over the stall time of 300 ms, so the client should be gone before the loop
        // runs out.
        if (i % 8 == 7)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(waitUntil([] { return counters().dataClients == 1; }));
    EXPECT_LT(sent, cap / 2);
    // A client closed for taking nothing is counted as stalled, one closed for reaching the cap as
    // dropped. Together the two checks tell which rule acted.
    EXPECT_EQ(counters().stalledClients, 1u);
    EXPECT_EQ(counters().droppedClients, 0u);
    EXPECT_EQ(got.size(), sent);
    close(stalled);
    close(reader);
}

TEST_F(StreamRelay, StalledDataClientIsDroppedWhileAReaderGetsEveryFrame)
{
    BDSClosePipeAll();
    // A cap of 64 KiB makes the backlog rule act within a few frames once the sockets are full.
    BDSSetSendCap(64 * 1024);
    data = BDSCreateDataPipe(0, nullptr);
    ASSERT_NE(data, nullptr);
    dataPort = BDSPipePort(data);
    const int reader = connectTo("127.0.0.1", dataPort);
    const int stalled = connectTo("127.0.0.1", dataPort);
    int small = 4096;
    setsockopt(stalled, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    ASSERT_TRUE(waitUntil([] { return counters().dataClients == 2; }));

    // frames of 3,848 bytes, each numbered, read back in order
    const int frames = 2000;
    std::string expected;
    std::string got;
    std::vector<char> frame(3848);
    for (int i = 0; i < frames; ++i) {
        // The fill byte changes with each frame and the first four bytes hold its number, so a
        // lost, repeated or shifted frame shows in the comparison.
        std::memset(frame.data(), i & 0xff, frame.size());
        std::memcpy(frame.data(), &i, sizeof i);
        ASSERT_GE(BDSSendData(data, frame.data(), int(frame.size())), 1);
        expected.append(frame.data(), frame.size());
        // Eight frames are 30,784 bytes, less than half the cap of 65,536, so the reader is never
        // dropped for its own backlog.
        if (i % 8 == 7)
            got += readBytes(reader, expected.size() - got.size());
    }
    got += readBytes(reader, expected.size() - got.size());
    // Compared as a plain bool, so a failure prints the two sizes and not millions of bytes.
    EXPECT_TRUE(got == expected) << "reader got " << got.size() << " of " << expected.size() << " bytes";
    EXPECT_EQ(counters().droppedClients, 1u);
    ASSERT_TRUE(waitUntil([] { return counters().dataClients == 1; }));
    close(reader);
    close(stalled);
}

TEST_F(StreamRelay, ClientThatPausesGetsEveryByteInOrderOnceItReadsAgain)
{
    // the first pause leaves three quarters of the cap unread, far more than the sockets
    // hold (a few MiB); half of it is read, and nine sixteenths of the cap more wrap the
    // ring (mid-frame) behind the rest
    const uint32_t cap = 4 * BDS_DEFAULT_SEND_CAP;
    BDSSetSendCap(cap);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(dataPort));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_TRUE(waitUntil([] { return counters().dataClients == 1; }));

    std::string expected;
    std::string got;
    std::vector<char> frame(3848);
    int n = 0;
    // In sixteenths of the cap, 12 are sent and 6 read, which leaves 6; 9 more make 15. The
    // backlog stays under the cap, so the client must not be dropped. Larger batches would break
    // that.
    const size_t batches[] = {cap / 4 * 3, cap / 16 * 9};
    for (int pause = 0; pause < 2; ++pause) {
        for (size_t sent = 0; sent < batches[pause]; sent += frame.size(), ++n) {
            std::memset(frame.data(), n & 0xff, frame.size());
            std::memcpy(frame.data(), &n, sizeof n);
            ASSERT_EQ(BDSSendData(data, frame.data(), int(frame.size())), 1);
            expected.append(frame.data(), frame.size());
        }
        // The first round reads only half of what was sent, so the second batch queues up behind
        // unread bytes. The second round reads all the rest.
        const size_t want = pause == 0 ? expected.size() / 2 : expected.size();
        got += readBytes(fd, want - got.size(), 30000);
        ASSERT_EQ(got.size(), want) << "after pause " << pause;
    }
    EXPECT_TRUE(got == expected);
    EXPECT_EQ(counters().droppedClients, 0u);
    close(fd);
}

TEST_F(StreamRelay, LifeCycleTraceAndStaleHandles)
{
    // a second pipe of a kind, or a port taken, gives null
    EXPECT_EQ(BDSCreateCmdPipe(0), nullptr);
    BDSClosePipeAll();
    EXPECT_EQ(BDSSendData(data, "x", 1), -1) << "a closed pipe's handle is refused";
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    // The port is still 0 here, so the system picks one and getsockname reads it back. Listening
    // on it makes it a port that is surely taken.
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t len = sizeof a;
    getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    const int taken = ntohs(a.sin_port);
    EXPECT_EQ(BDSCreateCmdPipe(taken), nullptr);
    // 70000 does not fit the 16 bits of a TCP port, and must be refused rather than cut down to
    // another number.
    EXPECT_EQ(BDSCreateDataPipe(70000, nullptr), nullptr);
    EXPECT_EQ(BDSSetListenAddress("localhost"), -1) << "names are not resolved";
    close(holder);
    std::lock_guard<std::mutex> g(eventLock);
    // The order is part of the check: the command pipe closes before the data pipe although one
    // call closes both. A refused pipe is traced with the port asked for, hence the 0 of the first
    // one. The failed send and the rejected address leave no event.
    const std::vector<std::pair<std::string, int>> want = {{"open command", cmdPort}, {"open data", dataPort},
        {"refused command", 0}, {"close command", cmdPort}, {"close data", dataPort}, {"refused command", taken},
        {"refused data", 70000}};
    EXPECT_EQ(events, want);
}

TEST_F(StreamRelay, ListensOnIpv6)
{
    // The IPv4 pipes have to go first, as a second command pipe would be refused while one is
    // open.
    BDSClosePipeAll();
    ASSERT_EQ(BDSSetListenAddress("::1"), 0);
    cmd = BDSCreateCmdPipe(0);
    // Null here is taken to mean that the machine has no IPv6 loopback, so the test is skipped and
    // does not fail.
    if (!cmd)
        GTEST_SKIP() << "no IPv6 loopback here";
    const int fd = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(uint16_t(BDSPipePort(cmd)));
    inet_pton(AF_INET6, "::1", &a.sin6_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    sendBytes(fd, request(1003, 3));
    EXPECT_EQ(readBytes(fd, 20).size(), 20u);
    close(fd);
    std::lock_guard<std::mutex> g(echo.lock);
    ASSERT_EQ(echo.peers.size(), 1u);
    // As with IPv4, the family is the plain number 6.
    EXPECT_EQ(echo.peers[0].family, 6);
    EXPECT_STREQ(echo.peers[0].address, "::1");
}

TEST_F(StreamRelay, ManyConnectsLeaveNoClientBehind)
{
    for (int i = 0; i < 1000; ++i) {
        const int a = connectTo("127.0.0.1", cmdPort);
        const int b = connectTo("127.0.0.1", dataPort);
        ASSERT_GE(a, 0);
        ASSERT_GE(b, 0);
        // Every hundredth command client, ten in all, asks something and closes without reading
        // the answer, so the relay also meets clients that leave in the middle of a request.
        if (i % 100 == 0)
            sendBytes(a, request(1003, i));
        close(a);
        close(b);
    }
    // Closed clients are noticed some time after close returns, so the counts are waited for. One
    // connection that is never released would keep a count above zero and fail the test.
    EXPECT_TRUE(waitUntil([] { return counters().cmdClients == 0 && counters().dataClients == 0; }));
}

}  // namespace
