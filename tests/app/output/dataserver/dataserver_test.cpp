// The data server over its relay: commands answered from the actor list and the solver,
// frames handed to the data pipe, pipe failures, start and stop, and the "Data Server"
// page inside the settings dialog. Clients are raw TCP sockets on a loopback address of
// this process's own (127.x.y.z), so the fixed default ports never collide with others.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/output/dataservermodule.h"
#include "app/output/dataserversettingspanel.h"
#include "app/output/zudataserver.h"
#include "app/output/remoterefusals.h"
#include "app/shell/dialogs/ytsettingsdlg.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "external/kvlib/include/kvlib_test.h"
#include "external/streamrelay/streamrelay.h"
#include "external/streamrelay/streamrelay_ext.h"
#include "tests/support/sdkhost/testhost.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/actor.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/internal/motreelfactor.h"
#include "zucore/solver/outputpipeprivate.h"
#include "zucore/solver/outputsettings.h"
#include "zusdk/zuapplication.h"

namespace {

using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;

// This process's loopback address: 127.<pid bits>.1.
std::string ownLoopback()
{
    const unsigned pid = unsigned(getpid());
    return "127." + std::to_string((pid >> 8) % 250 + 2) + "." + std::to_string(pid % 250 + 2) + ".1";
}

// Runs the Qt event loop of the calling thread until `done` holds. The condition is asked before
// any event is handled, so one that already holds returns at once. False means that `ms`
// milliseconds passed first; callers that depend on the condition must check the result.
bool processUntil(const std::function<bool()>& done, int ms = 15000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // The short sleep keeps the loop from spinning and gives the server's and the clients'
        // threads time to run.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A snapshot by value: a test compares two of these to see what happened in between, and SetUp
// resets the counters before each test.
BDSCounters counters()
{
    BDSCounters c;
    BDSGetCounters(&c);
    return c;
}

// Binds to port 0, since the address is zero-initialised and sin_port is left alone, so the kernel
// picks a port, which getsockname then reads back. The socket is closed before returning: the
// number is free at that moment but not reserved.
int freePort(const std::string& ip)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// A listening socket that holds a port.
struct PortHolder {
    int fd = -1;
    int port = 0;
    explicit PortHolder(const std::string& ip)
    {
        // SO_REUSEADDR is not set here, so another bind to the same address and port fails for as
        // long as this object lives.
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd, 1);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~PortHolder() { close(fd); }
};

// Returns a blocking socket that the caller must close, or -1. The kernel can complete the connect
// before the server has accepted the client, so tests that push frames first wait until the relay
// counts the client.
int connectTo(const std::string& ip, int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads up to `n` bytes and returns fewer when time runs out, the peer closes or an error occurs,
// so callers judge by the size. It does not take more than `n` bytes off the socket, which lets a
// caller read a 16 byte header first and then exactly the payload length named in it.
std::string readBytes(int fd, size_t n, int ms = 10000)
{
    std::string out;
    char buf[8192];
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        // The time left is worked out anew in each round, so `ms` limits the whole read and not
        // each single wait.
        const int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0 || poll(&p, 1, left) <= 0)
            break;
        const ssize_t r = recv(fd, buf, std::min(sizeof buf, n - out.size()), 0);
        if (r <= 0)
            break;
        out.append(buf, size_t(r));
    }
    return out;
}

// Copies instead of casting because the fields read with it sit at offsets such as 6 and 10, which
// are not aligned for a 32 bit load. The value is taken in host byte order.
uint32_t rd32(const void* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// A request record as the relay hands it: header, request value, `capacity` bytes of room.
std::vector<uint8_t> record(uint16_t command, int32_t request, uint32_t capacity = BDS_REPLY_CAPACITY)
{
    // The room is filled with 0xEE, so bytes that a command did not write stay recognisable.
    // Layout: magic at 0, command at 4, length at 6, capacity at 10, two zero bytes at 14, request
    // value at 16. `capacity` must be at least 4, because the request value is written into that
    // room.
    std::vector<uint8_t> r(16 + capacity, 0xEE);
    std::memcpy(r.data(), "BDSC", 4);
    std::memcpy(r.data() + 4, &command, 2);
    std::memset(r.data() + 6, 0, 4);
    std::memcpy(r.data() + 10, &capacity, 4);
    std::memset(r.data() + 14, 0, 2);
    std::memcpy(r.data() + 16, &request, 4);
    return r;
}

// The same question as a client sends it: 16 header bytes and a 4 byte value, 20 in all. Unlike in
// `record`, the length at offset 6 is already 4, for the value that follows, and no capacity is
// given, as the six bytes after it are zero.
std::string request(uint16_t command, int32_t value)
{
    std::string s("BDSC", 4);
    s.append(reinterpret_cast<const char*>(&command), 2);
    const uint32_t four = 4;
    s.append(reinterpret_cast<const char*>(&four), 4);
    s.append(6, '\0');
    s.append(reinterpret_cast<const char*>(&value), 4);
    return s;
}

// A device-kind actor without a device.
class PlainActor : public Actor
{
public:
    PlainActor()
        : Actor(DeviceKind)
    {}
    void bindSensors() override {}
    void detachFromFeed() override {}
};

// Stands in for the shell. Panels go on to the settings dialog's static list, which is how a
// dialog built in a test comes to show the module's page, and status messages are recorded instead
// of displayed.
struct Host : testsupport::TestHost {
    std::vector<std::pair<QString, int>> status;
    YTShortCutManager* shortcutManager() override { return nullptr; }
    void addSettingsPanel(ISettingsPanel* p) override { YTSettingsDlg::addSettingsPanel(p); }
    void removeSettingsPanel(ISettingsPanel* p) override { YTSettingsDlg::removeSettingsPanel(p); }
    void showStatusMessage(const QString& text, int type, bool, bool autoReset) override
    {
        status.emplace_back(text, type);
        // Kept in step with `status`: entry i here tells whether message i stays until it is
        // replaced.
        statusStays.push_back(!autoReset);
    }
    std::vector<bool> statusStays;
};

// Answers each prompt with Ok at once and keeps its text, so a test can check which boxes appeared
// without anyone having to close them.
struct Boxes : PromptHandler {
    QStringList texts;
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        a.button = QMessageBox::Ok;
        return a;
    }
};

// Collects the relay's port events in the order they happen. The lock is needed because a port may
// be opened or closed on another thread than the one that reads the list.
struct Trace {
    std::mutex lock;
    std::vector<std::pair<std::string, int>> events;
    static void add(void* ctx, const char* event, int port)
    {
        auto* t = static_cast<Trace*>(ctx);
        std::lock_guard<std::mutex> g(t->lock);
        t->events.emplace_back(event, port);
    }
    std::vector<std::pair<std::string, int>> take()
    {
        std::lock_guard<std::mutex> g(lock);
        // Moving the vector out leaves the member empty, so each call returns only the events
        // since the call before.
        return std::move(events);
    }
};

// A frame as the solver hands it: header with the layout version and count, then floats.
std::vector<uint8_t> frame(uint16_t count, uint8_t fill)
{
    // 64 header bytes plus 4 for each float: a count of 354 makes 1480 bytes, 946 makes 3848 and
    // 180 makes 784. The version goes to offset 2 and the count to offset 6, both unaligned, hence
    // memcpy. The other bytes hold `fill`, which tells frames apart in the received stream.
    std::vector<uint8_t> f(64 + 4 * size_t(count), fill);
    const uint32_t version = 0x01000003u;
    std::memcpy(f.data() + 2, &version, 4);
    const uint32_t c = count;
    std::memcpy(f.data() + 6, &c, 4);
    return f;
}

// Enters through the shared output pipe and not through a server object, so a frame reaches a
// client only if a running server has hooked itself up to that pipe.
void pushBvh(const std::vector<uint8_t>& f)
{
    zucore::solver::OutputPipe::instance().pipe()->onBvhFrame(
        reinterpret_cast<const zucore::solver::_tagBVH_PIPE_DATA_FRAME*>(f.data()), int(f.size()));
}

void pushCalculation(const std::vector<uint8_t>& f)
{
    zucore::solver::OutputPipe::instance().pipe()->onCalculationFrame(
        reinterpret_cast<const zucore::solver::_tagQVX_PIPE_DATA_FRAME*>(f.data()), int(f.size()));
}

// Fixture for tests that need the solver. The solver, the actor list, the output settings and the
// relay belong to the whole process, while settings file, host, prompt handler and trace are new
// for each test. SetUp and TearDown therefore have to undo what a test leaves in the shared parts.
class DataServer : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // The suite setup runs again when the tests are repeated in one process, but the solver
        // services are to be started once only.
        static bool started = false;
        if (started)
            return;
        started = true;
        // Static, so that the directory outlives this function and remains for the solver services
        // that were started on it.
        static QTemporaryDir data;
        solvertest::SolverServices::startUp(data.path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }

protected:
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;
    YTGuiManager gui;
    std::unique_ptr<ShellContextScope> scope;
    Host host;
    std::unique_ptr<ZUApplication> sdk;
    Boxes boxes;
    PromptHandler* oldHandler = nullptr;
    Trace trace;
    const std::string ip = ownLoopback();

    void SetUp() override
    {
        store.reset(new QSettings(dir.path() + "/s.ini", QSettings::IniFormat));
        // The address is set twice on purpose: the stored value is for servers started by the
        // module, the BDSSetListenAddress call below for servers that a test creates itself.
        store->setValue("Modules/dataservermodule/listenAddress", QString::fromStdString(ip));
        ShellContext ctx;
        ctx.settings = store.get();
        ctx.guiManager = &gui;
        scope.reset(new ShellContextScope(ctx));
        oldHandler = Prompts::setHandler(&boxes);
        BDSSetListenAddress(ip.c_str());
        BDSResetCounters();
        BDSSetTraceCallback(&Trace::add, &trace);
        KVTestEnableTrace(2);
        // The result is dropped: the call only clears what was traced before the test began.
        KVTestTakeTrace();
    }
    void TearDown() override
    {
        // The application goes first, while the settings, the shell context, the prompt handler
        // and the trace callback that its module may use are still in place.
        if (sdk) {
            sdk->release();
            sdk.reset();
        }
        // The relay holds a plain pointer to `trace`, a member of this fixture, so it must be
        // unhooked before the fixture is destroyed. The same goes for `boxes` and the prompt
        // handler below.
        BDSSetTraceCallback(nullptr, nullptr);
        KVTestEnableTrace(0);
        ActorsManager& list = ActorsManager::instance();
        // The actor list outlives the test. An actor left in it would break CommandTable, which
        // begins with the answers given when there is no actor.
        while (list.actorCount() > 0)
            list.removeActor(list.actorAt(list.actorCount() - 1), false);
        Prompts::setHandler(oldHandler);
        scope.reset();
    }
    // Starts an application whose only module is the data server and returns when its first start
    // is settled. The settings a test wants must be stored before this call. A failed ASSERT
    // leaves only this function, not the test that called it.
    void startModule()
    {
        sdk.reset(new ZUApplication(&host, {{"dataservermodule", &createDataServerModule}}));
        sdk->initialize();
        ASSERT_EQ(sdk->modules().size(), 1);
        // Waiting for the tasks is not enough: their outcome is handled on this thread, so events
        // must run until the page is enabled again.
        module()->server()->waitForTasks();
        processUntil([&] { return module()->page()->isEnabled(); });
    }
    // Valid only after startModule and until `sdk` is reset; with an empty module list the result
    // is null.
    dataservermodule* module() { return static_cast<dataservermodule*>(sdk->modules().value(0)); }
    Actor* addActor() { return ActorsManager::instance().addActor(new PlainActor, false); }
    static int zeroOuts(const std::string& trace)
    {
        int n = 0;
        // Advancing by one character after a hit is enough to move past it, since the name cannot
        // overlap itself.
        for (size_t at = 0; (at = trace.find("KVZeroOutPosition", at)) != std::string::npos; ++at)
            ++n;
        return n;
    }
};

// Calls the command handler directly with hand-made records, so no port is opened and the server
// is never started. The answer is written over the request: the length at offset 6 and the payload
// from offset 16, while the return value tells whether the command was answered.
TEST_F(DataServer, CommandTable)
{
    ZuDataServer server;
    struct Result {
        int ret;
        uint32_t length;
        std::vector<uint8_t> rec;
    };
    auto ask = [&](uint16_t command, int32_t value, const void* peer = nullptr) {
        // The record is part of the result, so the bytes after the header can be examined once the
        // handler has returned. A null `peer` means that no client address is given; zeroing out
        // is carried out in that case.
        Result r{0, 0, record(command, value)};
        r.ret = ZuDataServer::onCommand(&server, const_cast<void*>(peer), r.rec.data());
        r.length = rd32(r.rec.data() + 6);
        return r;
    };

    // no actor
    zucore::solver::OutputSettings::instance().setBvhDataFormat(false, 4);
    Result r = ask(1003, 0);
    EXPECT_EQ(r.ret, 1);
    ASSERT_EQ(r.length, 4u);
    EXPECT_EQ(rd32(r.rec.data() + 16), 4u);
    // The output settings are shared by the tests in this process, and the wire form client test
    // expects command 1003 to answer 1, so the 4 set above must not remain.
    zucore::solver::OutputSettings::instance().setBvhDataFormat(false, 1);
    const struct {
        uint16_t command;
        uint32_t length;
    } none[] = {{1001, 1}, {1002, 1}, {1004, 0}, {1005, 0}};
    // Return value and length are separate answers. Without an actor 1001 and 1002 return 0 but
    // still carry one payload byte, a zero, while 1004 and 1005 return 0 with no payload.
    for (const auto& c : none) {
        SCOPED_TRACE(c.command);
        r = ask(c.command, 0);
        EXPECT_EQ(r.ret, 0);
        EXPECT_EQ(r.length, c.length);
        if (c.length == 1) {
            EXPECT_EQ(r.rec[16], 0);
        }
    }
    // an unknown command leaves the record as it was
    const std::vector<uint8_t> before = record(1006, 0);
    r = ask(1006, 0);
    EXPECT_EQ(r.ret, 0);
    EXPECT_TRUE(r.rec == before);

    // two actors
    Actor* first = addActor();
    Actor* second = addActor();
    ASSERT_TRUE(first && second);
    // Drops what adding the actors may have traced, so that the count below covers the command
    // alone.
    KVTestTakeTrace();
    r = ask(1002, 0);
    EXPECT_EQ(r.ret, 1);
    EXPECT_EQ(r.length, 1u);
    EXPECT_EQ(r.rec[16], 1);
    // Command 1002 zeroes out every actor, hence one call for each of the two, whereas 1001 below
    // acts only on the avatar index in the request.
    EXPECT_EQ(zeroOuts(KVTestTakeTrace()), 2);
    r = ask(1001, second->avatarIndex());
    EXPECT_EQ(r.ret, 1);
    EXPECT_EQ(r.rec[16], 1);
    EXPECT_NE(std::string(KVTestTakeTrace()).find("KVZeroOutPosition " + std::to_string(second->avatarIndex())),
        std::string::npos);
    // No actor has index 99: the payload byte is 0 and the motion library is not called at all.
    r = ask(1001, 99);
    EXPECT_EQ(r.rec[16], 0);
    EXPECT_EQ(zeroOuts(KVTestTakeTrace()), 0);

    r = ask(1004, first->avatarIndex());
    EXPECT_EQ(r.ret, 1);
    ASSERT_EQ(r.length, 48u);
    const zucore::solver::BoneDimensions dims = ActorSolver::instance().boneDimensions(first);
    EXPECT_EQ(std::memcmp(r.rec.data() + 16, dims.values, 48), 0);
    r = ask(1004, 99);
    EXPECT_EQ(r.ret, 0);
    EXPECT_EQ(r.length, 0u);

    const std::string header = ActorSolver::instance().bvhHeader(first);
    // Makes sure that there is a real header to compare with; two empty strings would match as
    // well.
    ASSERT_EQ(header.compare(0, 9, "HIERARCHY"), 0);
    r = ask(1005, first->avatarIndex());
    EXPECT_EQ(r.ret, 1);
    ASSERT_EQ(r.length, header.size());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r.rec.data() + 16), header.size()), header);

    // an empty header answers nothing but counts as answered
    zucore::solver::internal::MotreelFactor* factor = zucore::solver::CoreSolver::instance().motreelFactor();
    // Replaces the header kept for this avatar index, which is what command 1005 reads, without
    // touching the actor itself.
    factor->buildHierarchy("", second->avatarIndex());
    r = ask(1005, second->avatarIndex());
    EXPECT_EQ(r.ret, 1);
    EXPECT_EQ(r.length, 0u);

    // a header larger than the room: nothing written past the record (ASan), length 0
    const std::string big = "HIERARCHY\n" + std::string(70 * 1024, 'x');
    factor->buildHierarchy(big.c_str(), second->avatarIndex());
    // The text above has 10 + 71680 = 71690 bytes. The record is allocated at exactly its own
    // size, so a single byte written too far leaves the heap block and is caught.
    auto* exact = new uint8_t[16 + BDS_REPLY_CAPACITY];
    const std::vector<uint8_t> rec = record(1005, second->avatarIndex());
    std::memcpy(exact, rec.data(), rec.size());
    EXPECT_EQ(ZuDataServer::onCommand(&server, nullptr, exact), 0);
    EXPECT_EQ(rd32(exact + 6), 0u);
    delete[] exact;
    // the same header fits a capacity that holds it
    std::vector<uint8_t> roomy = record(1005, second->avatarIndex(), uint32_t(big.size()));
    // The room equals the text to the byte, 71690 each. Length equal to capacity must be accepted,
    // and no room is needed for a terminating zero.
    EXPECT_EQ(ZuDataServer::onCommand(&server, nullptr, roomy.data()), 1);
    EXPECT_EQ(rd32(roomy.data() + 6), big.size());
}

TEST_F(DataServer, ZeroOutOnlyForLoopbackPeersUnlessRemoteControlIsAllowed)
{
    sdk.reset(new ZUApplication(&host, {}));  // the settings are read through the host
    sdk->initialize();
    ZuDataServer server;
    Actor* actor = addActor();
    ASSERT_NE(actor, nullptr);
    const struct {
        int family;
        const char* address;
        bool allowRemote;
        bool zeroed;
    } cases[] = {
        {4, "127.0.0.1", false, true},
        {4, "127.9.8.7", false, true},
        {6, "::1", false, true},
        {6, "::ffff:127.0.0.1", false, true},
        {4, "10.213.0.2", false, false},
        {6, "fe80::1", false, false},
        {6, "::ffff:10.0.0.1", false, false},
        {4, "10.213.0.2", true, true},
        {6, "2001:db8::1", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // Changed between commands on the same server object: the permission is read when a
        // command arrives, so a new setting applies without a restart.
        store->setValue("Modules/Settings/Broadcast/AllowRemoteControl", c.allowRemote);
        BDSPeer peer{};
        peer.family = c.family;
        // Copies at most size - 1 bytes into a zeroed struct, so the address always ends in a
        // zero.
        std::strncpy(peer.address, c.address, sizeof peer.address - 1);
        KVTestTakeTrace();
        for (uint16_t command : {1001, 1002}) {
            std::vector<uint8_t> rec = record(command, actor->avatarIndex());
            EXPECT_EQ(ZuDataServer::onCommand(&server, &peer, rec.data()), c.zeroed ? 1 : 0);
            // A refusal has the same form as the answer given without an actor: return value 0,
            // length 1 and a zero byte. The client is thus not left waiting for a payload.
            EXPECT_EQ(rd32(rec.data() + 6), 1u);
            EXPECT_EQ(rec[16], c.zeroed ? 1 : 0);
        }
        // Two when allowed because there is one actor and each of the two commands zeroes it out
        // once.
        EXPECT_EQ(zeroOuts(KVTestTakeTrace()), c.zeroed ? 2 : 0);
        // questions are answered to anyone
        std::vector<uint8_t> rec = record(1004, actor->avatarIndex());
        EXPECT_EQ(ZuDataServer::onCommand(&server, &peer, rec.data()), 1);
    }
}

// A refused remote command is counted in one status message that names the last peer, not
// announced once per command.
TEST_F(DataServer, RefusedRemoteCommandsAreCountedInOneStatusMessage)
{
    sdk.reset(new ZUApplication(&host, {}));
    sdk->initialize();
    ZuDataServer server;
    Actor* actor = addActor();
    ASSERT_NE(actor, nullptr);
    store->setValue("Modules/Settings/Broadcast/AllowRemoteControl", false);
    // The count belongs to the process, not to a server. The test before this one refuses three
    // peers two commands each, and those 6 would otherwise be added to the 25 expected here.
    broadcast::resetRefusedRemote();
    host.status.clear();
    BDSPeer peer{};
    peer.family = 4;
    std::strncpy(peer.address, "10.213.0.2", sizeof peer.address - 1);
    // No events run during this loop, so the message is shown only afterwards and already carries
    // the full count of 25.
    for (int i = 0; i < 25; ++i) {
        std::vector<uint8_t> rec = record(1001, actor->avatarIndex());
        EXPECT_EQ(ZuDataServer::onCommand(&server, &peer, rec.data()), 0);
    }
    EXPECT_EQ(broadcast::refusedRemoteCount(), 25);
    ASSERT_TRUE(processUntil([&] { return !host.status.empty(); }));
    // Gives a second message the chance to arrive before the size is checked; without this pass a
    // surplus one could go unnoticed.
    QCoreApplication::processEvents();
    ASSERT_EQ(host.status.size(), 1u);
    EXPECT_EQ(host.status[0].first, broadcast::refusedRemoteText(25, "10.213.0.2"));
    EXPECT_TRUE(host.status[0].first.contains("25 command(s)")) << host.status[0].first.toStdString();
    EXPECT_TRUE(host.statusStays.back());
    // the count goes on in the same message
    std::vector<uint8_t> rec = record(1001, actor->avatarIndex());
    ZuDataServer::onCommand(&server, &peer, rec.data());
    ASSERT_TRUE(processUntil([&] { return host.status.size() == 2; }));
    EXPECT_EQ(host.status[1].first, broadcast::refusedRemoteText(26, "10.213.0.2"));
    // An IPv4 peer of a server that listens on both families is named by its IPv4 address.
    peer.family = 6;
    std::strncpy(peer.address, "::ffff:10.77.0.2", sizeof peer.address - 1);
    rec = record(1001, actor->avatarIndex());
    EXPECT_EQ(ZuDataServer::onCommand(&server, &peer, rec.data()), 0);
    ASSERT_TRUE(processUntil([&] { return host.status.size() == 3; }));
    EXPECT_EQ(host.status[2].first, broadcast::refusedRemoteText(27, "10.77.0.2"));
    EXPECT_EQ(broadcast::lastRefusedPeer(), QStringLiteral("10.77.0.2"));
}

// Takes a started server through its whole life with real sockets: frames to a data client,
// commands from another thread, then stop. start() only begins the opening, and running() turns
// true while this thread handles events.
TEST_F(DataServer, ClientsGetFramesAndAnswersWhileRunning)
{
    ZuDataServer server;
    // A generous limit, so that a slow machine does not turn a late answer into an unanswered
    // command.
    server.setCommandWaitMs(30000);
    Actor* actor = addActor();
    ASSERT_NE(actor, nullptr);
    const int cmdPort = freePort(ip), dataPort = freePort(ip);
    server.start(cmdPort, dataPort);
    ASSERT_TRUE(processUntil([&] { return server.running(); }));
    EXPECT_EQ(server.cmdPort(), cmdPort);
    EXPECT_EQ(server.dataPort(), dataPort);

    const int data = connectTo(ip, dataPort);
    ASSERT_GE(data, 0);
    // A frame goes to the clients known at that moment. If it were pushed before the relay had
    // counted this one, the read below would wait for bytes that were never sent to it.
    ASSERT_TRUE(processUntil([] { return counters().dataClients == 1; }));
    const std::vector<uint8_t> bvh = frame(354, 0x11), calc = frame(946, 0x22);
    pushBvh(bvh);
    pushCalculation(calc);
    // One read over both frames, 1480 + 3848 = 5328 bytes, shows that they arrive in the order
    // pushed and with nothing added between them.
    const std::string got = readBytes(data, bvh.size() + calc.size());
    EXPECT_TRUE(got == std::string(bvh.begin(), bvh.end()) + std::string(calc.begin(), calc.end()));

    // commands from a client thread are answered on this (the GUI) thread
    auto replies = std::async(std::launch::async, [&] {
        const int fd = connectTo(ip, cmdPort);
        std::string out;
        for (uint16_t command : {1003, 1004, 1001}) {
            const std::string q = request(command, actor->avatarIndex());
            send(fd, q.data(), q.size(), MSG_NOSIGNAL);
            std::string head = readBytes(fd, 16);
            out += head;
            if (head.size() == 16)
                out += readBytes(fd, rd32(head.data() + 6));
        }
        close(fd);
        return out;
    });
    // Polls the future and handles events in between. Blocking in get() here would keep this
    // thread from answering the very commands that the client is waiting for.
    ASSERT_TRUE(processUntil([&] { return replies.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const std::string r = replies.get();
    // Three replies, each a 16 byte header and its payload: 20 bytes for 1003, 64 for 1004 and 17
    // for 1001, 101 in all. The second therefore starts at 20 and the third at 84, with its
    // payload byte at 100. In a reply offset 10 holds the result, where the handler's record has
    // the capacity.
    ASSERT_EQ(r.size(), size_t(16 + 4 + 16 + 48 + 16 + 1));
    EXPECT_EQ(rd32(r.data() + 16), uint32_t(zucore::solver::OutputSettings::instance().rotationOrder()));
    EXPECT_EQ(rd32(r.data() + 20 + 10), 1u);
    EXPECT_EQ(r[20 + 16 + 48 + 16], 1) << "zeroed out";

    server.stop();
    // Read straight after stop() without waiting for its tasks: frames must no longer be sent from
    // the moment stop() returns, even if the ports are still being closed.
    const uint64_t sends = counters().sends;
    pushBvh(bvh);
    EXPECT_EQ(counters().sends, sends);
    server.waitForTasks();
    EXPECT_FALSE(server.running());
    close(data);
}

TEST_F(DataServer, CommandsWaitingForABusyGuiThreadAreReleasedByStop)
{
    ZuDataServer server;
    server.setCommandWaitMs(60000);  // only the stop can release it
    const int cmdPort = freePort(ip), dataPort = freePort(ip);
    server.start(cmdPort, dataPort);
    ASSERT_TRUE(processUntil([&] { return server.running(); }));
    // the GUI thread does not turn to events: the command waits, then stop releases it
    auto reply = std::async(std::launch::async, [&] {
        const int fd = connectTo(ip, cmdPort);
        const std::string q = request(1003, 0);
        send(fd, q.data(), q.size(), MSG_NOSIGNAL);
        std::string out = readBytes(fd, 16);
        close(fd);
        return out;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Sleeps instead of using processUntil, because handling events would answer the command. The
    // request counter shows that the relay has received it, so stop() meets a command that is
    // really waiting.
    while (counters().requests == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    server.stop();
    const std::string r = reply.get();
    // The released client still receives a complete header, with length and result both 0, rather
    // than a connection that just ends.
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(rd32(r.data() + 6), 0u);
    EXPECT_EQ(rd32(r.data() + 10), 0u);
    EXPECT_EQ(server.unansweredCommands(), 1u);
    server.waitForTasks();
}

// The client written from the relay's README: frames byte-equal to what the pipe handed
// over, and the answers to every command.
TEST_F(DataServer, TheWireFormClientReadsFramesAndAsksCommands)
{
    ZuDataServer server;
    server.setCommandWaitMs(30000);
    Actor* actor = addActor();
    ASSERT_NE(actor, nullptr);
    const int cmdPort = freePort(ip), dataPort = freePort(ip);
    server.start(cmdPort, dataPort);
    ASSERT_TRUE(processUntil([&] { return server.running(); }));
    const QString script = QStringLiteral(VS_SOURCE_DIR "/tools/streamclients/dataserver_client.py");
    const QString host = QString::fromStdString(ip);

    QProcess frames;
    frames.start("/usr/bin/python3",
        {script, "frames", QString::number(dataPort), "--host", host, "--count", "3", "--out",
            dir.path() + "/frames.bin"});
    // Waits for the script to connect before anything is pushed, as a frame sent earlier would not
    // be among the three it has been told to count.
    ASSERT_TRUE(processUntil([] { return counters().dataClients == 1; }));
    const std::vector<uint8_t> bvh = frame(354, 0x44), bvhSmall = frame(180, 0x45), calc = frame(946, 0x46);
    pushBvh(bvh);
    pushCalculation(calc);
    pushBvh(bvhSmall);
    // QProcess learns of the exit through the event loop, so events have to be handled here.
    ASSERT_TRUE(processUntil([&] { return frames.state() == QProcess::NotRunning; }));
    // The text after << is evaluated only if the check fails; otherwise readAll would use up the
    // output that the next line parses.
    EXPECT_EQ(frames.exitCode(), 0) << frames.readAll().toStdString();
    const QList<QByteArray> lines = frames.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const char* kinds[] = {"bvh", "calc", "bvh"};
    const int lengths[] = {64 + 4 * 354, 3848, 64 + 4 * 180};
    for (int i = 0; i < 3; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        EXPECT_EQ(o["kind"].toString(), kinds[i]);
        EXPECT_EQ(o["length"].toInt(), lengths[i]);
    }
    QFile out(dir.path() + "/frames.bin");
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The script writes the frames as it received them, so the file must equal the three frames
    // joined in the order they were pushed, 1480 + 3848 + 784 = 6112 bytes.
    std::vector<uint8_t> all = bvh;
    all.insert(all.end(), calc.begin(), calc.end());
    all.insert(all.end(), bvhSmall.begin(), bvhSmall.end());
    const QByteArray got = out.readAll();
    EXPECT_TRUE(got == QByteArray(reinterpret_cast<const char*>(all.data()), int(all.size())));

    const QString index = QString::number(actor->avatarIndex());
    QProcess commands;
    commands.start("/usr/bin/python3",
        {script, "command", QString::number(cmdPort), "--host", host, "1003", "1004:" + index, "1005:" + index,
            "1005:77", "1001:" + index, "1006"});
    ASSERT_TRUE(processUntil([&] { return commands.state() == QProcess::NotRunning; }));
    EXPECT_EQ(commands.exitCode(), 0) << commands.readAll().toStdString();
    const QList<QByteArray> replies = commands.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(replies.size(), 6);
    const zucore::solver::BoneDimensions dims = ActorSolver::instance().boneDimensions(actor);
    const std::string header = ActorSolver::instance().bvhHeader(actor);
    // In the order of the arguments above. The fourth asks for avatar 77, which does not exist,
    // and the last is an unknown command; both come back with result 0 and no payload. 01000000 is
    // the rotation order 1 as four little-endian bytes.
    const struct {
        int result;
        int length;
        QByteArray payload;
    } want[] = {
        {1, 4, QByteArray::fromHex("01000000")},
        {1, 48, QByteArray(reinterpret_cast<const char*>(dims.values), 48)},
        {1, int(header.size()), QByteArray::fromStdString(header)},
        {0, 0, {}},
        {1, 1, QByteArray::fromHex("01")},
        {0, 0, {}},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const QJsonObject o = QJsonDocument::fromJson(replies[i]).object();
        EXPECT_EQ(o["result"].toInt(), want[i].result);
        EXPECT_EQ(o["length"].toInt(), want[i].length);
        EXPECT_TRUE(QByteArray::fromHex(o["payload"].toString().toLatin1()) == want[i].payload);
    }
    server.stop();
    server.waitForTasks();
}

// Starts and stops the server 20 times while another thread pushes frames without a pause, so
// stop() also meets frames that are on their way at that moment.
TEST_F(DataServer, StartAndStopBackToBackSendNothingAfterStop)
{
    ZuDataServer server;
    const int cmdPort = freePort(ip), dataPort = freePort(ip);
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        const std::vector<uint8_t> f = frame(180, 0x33);
        while (feeding)
            pushBvh(f);
    });
    for (int i = 0; i < 20; ++i) {
        server.start(cmdPort, dataPort);
        // Odd rounds let the opening finish first; even rounds call stop() while it may still be
        // under way.
        if (i % 2)
            server.waitForTasks();  // also with the open task finished
        server.stop();
        // Taken after stop() has returned. The feeder goes on for the 2 ms that follow, and the
        // number of sends must not move in that time.
        const uint64_t sends = counters().sends;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // EXPECT and not ASSERT: leaving the test here would destroy `feeder` while it is still
        // joinable, which ends the whole process.
        EXPECT_EQ(counters().sends, sends) << "round " << i;
    }
    feeding = false;
    // The thread has to be joined before `server` and `feeding` go out of scope, since it uses the
    // flag and its frames go through the shared pipe.
    feeder.join();
    server.waitForTasks();
    EXPECT_FALSE(server.running());
}

// Runs twice, first with the command port held by another socket and then with the data port. In
// both cases neither port may remain open, the user is told which port was refused, and the page
// can be used again.
TEST_F(DataServer, APortThatCannotBeOpenedIsReportedAndNothingIsSent)
{
    for (bool cmdTaken : {true, false}) {
        SCOPED_TRACE(cmdTaken);
        PortHolder taken(ip);
        const int free = freePort(ip);
        store->setValue("Modules/dataservermodule/cmdport", cmdTaken ? taken.port : free);
        store->setValue("Modules/dataservermodule/dataport", cmdTaken ? free : taken.port);
        host.status.clear();
        trace.take();
        BDSResetCounters();
        startModule();
        EXPECT_FALSE(module()->server()->running());
        EXPECT_TRUE(module()->page()->isEnabled());
        ASSERT_TRUE(processUntil([&] { return !host.status.empty(); }));
        ASSERT_EQ(host.status.size(), 1u);
        EXPECT_EQ(host.status[0].first, QString("Data server: port %1 could not be opened.").arg(taken.port));
        EXPECT_EQ(host.status[0].second, 2);
        // The message stays: in the status bar until replaced, and on the page.
        EXPECT_TRUE(host.statusStays.back());
        EXPECT_FALSE(module()->page()->openErrorLabel()->isHidden());
        EXPECT_TRUE(module()->page()->openErrorLabel()->text().contains(QString::number(taken.port)));
        EXPECT_TRUE(module()->page()->openErrorLabel()->text().contains("not running"));
        const auto events = trace.take();
        // The command port is opened first. If it is refused the data port is not tried; if the
        // data port is refused, the command port already open is closed again.
        if (cmdTaken) {
            EXPECT_EQ(events, (std::vector<std::pair<std::string, int>>{{"refused command", taken.port}}));
        } else {
            EXPECT_EQ(events,
                (std::vector<std::pair<std::string, int>>{
                    {"open command", free}, {"refused data", taken.port}, {"close command", free}}));
        }
        pushBvh(frame(180, 0));
        EXPECT_EQ(counters().sends, 0u);
        // Done by hand before the next round, because startModule creates the new application
        // before reset() destroys the one still held.
        sdk->release();
        sdk.reset();
    }
}

TEST_F(DataServer, NewcomersRefusedWhileEveryClientIsAtWorkAreCountedOnThePage)
{
    const int cmdPort = freePort(ip), dataPort = freePort(ip);
    store->setValue("Modules/dataservermodule/cmdport", cmdPort);
    store->setValue("Modules/dataservermodule/dataport", dataPort);
    startModule();
    ASSERT_TRUE(module()->server()->running());
    DataServerSettingsPanel* page = module()->page();
    page->show();
    // The condition never holds, so this simply handles events for 50 ms and gives the page time
    // to read the counters at least while it is being shown.
    processUntil([] { return false; }, 50);
    EXPECT_TRUE(page->refusedLabel()->isHidden()) << "nothing refused yet";
    // The limit belongs to the relay and not to this server, which is why the default is put back
    // further down. With a limit of 1 the reader takes the only place.
    BDSSetClientLimit(1);
    const int reader = connectTo(ip, dataPort);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(processUntil([] { return counters().dataClients == 1; }));
    for (int i = 0; i < 2; ++i) {
        // The connect itself succeeds even for a refused client, as the relay closes the
        // connection only afterwards. The refusal therefore shows in the read and in the counter,
        // not here.
        const int newcomer = connectTo(ip, dataPort);
        ASSERT_GE(newcomer, 0);
        EXPECT_EQ(readBytes(newcomer, 1, 3000), std::string()) << "closed at once";
        close(newcomer);
    }
    ASSERT_TRUE(processUntil([] { return counters().refusedClients == 2; }));
    // the page reads the count again while it is shown
    EXPECT_TRUE(processUntil([&] { return page->refusedLabel()->isVisible(); }));
    EXPECT_TRUE(page->refusedLabel()->text().endsWith(": 2")) << page->refusedLabel()->text().toStdString();
    BDSSetClientLimit(BDS_DEFAULT_CLIENT_LIMIT);
    close(reader);
    page->hide();
}

// One long run through the settings page in which each step builds on the state left by the one
// before. The trace is taken after each step, so it lists just the port events of that step. Each
// dialog lives in its own block; the page belongs to the module and is used again after the dialog
// is gone.
TEST_F(DataServer, PageStartsRestartsAndStopsTheServer)
{
    // no stored ports: the defaults, not the form's
    startModule();
    ASSERT_TRUE(YTSettingsDlg::settingsPanels().contains(module()));
    EXPECT_EQ(module()->title(), QString("Data Server"));
    ZuDataServer* server = module()->server();
    EXPECT_TRUE(server->running());
    // Only the ports are defaults here; the address is this process's own, stored in SetUp, so the
    // fixed numbers do not meet those of another test process.
    EXPECT_EQ(server->cmdPort(), 8013);
    EXPECT_EQ(server->dataPort(), 8012);
    EXPECT_EQ(trace.take(), (std::vector<std::pair<std::string, int>>{{"open command", 8013}, {"open data", 8012}}));
    {
        YTSettingsDlg dlg;
        DataServerSettingsPanel* page = module()->page();
        EXPECT_TRUE(page->enableBox()->isChecked());
        EXPECT_EQ(page->cmdPortEdit()->text(), "8013");
        EXPECT_EQ(page->dataPortEdit()->text(), "8012");

        // refused values keep the dialog open, one box each
        const struct {
            const char* cmd;
            const char* data;
            const char* box;
        } refused[] = {
            {"12a", "8012", "Command port is invalid."},
            {"", "8012", "Command port is invalid."},
            {"0", "8012", "Command port is invalid."},
            {"8013", "70000", "Data stream port is invalid."},
            {"8013", "8013", "Duplicated port numbers!"},
        };
        // also with Enable unticked: a bad port is never stored
        for (bool enabled : {true, false}) {
            page->enableBox()->setChecked(enabled);
            for (const auto& c : refused) {
                SCOPED_TRACE(c.box);
                boxes.texts.clear();
                page->cmdPortEdit()->setText(c.cmd);
                page->dataPortEdit()->setText(c.data);
                dlg.accept();
                // Exactly one box although both ports are looked at: the check ends at the first
                // problem. 12a is not a number, 0 and 70000 lie outside 1 to 65535, and two equal
                // ports are refused even though each is valid alone.
                EXPECT_EQ(boxes.texts, QStringList{c.box});
                EXPECT_NE(dlg.result(), QDialog::Accepted);
                EXPECT_FALSE(store->contains("Modules/dataservermodule/cmdport")) << enabled;
            }
        }
        page->enableBox()->setChecked(true);
        // an address set by hand in the settings is kept as a third choice
        EXPECT_EQ(page->listenAddress(), store->value("Modules/dataservermodule/listenAddress").toString());
        // This computer, all interfaces, and the 127.x.y.z address from the settings file. Without
        // such an address there are only two entries.
        EXPECT_EQ(page->listenBox()->count(), 3);
        // nothing changed while running: neither stopped nor started
        page->cmdPortEdit()->setText("8013");
        page->dataPortEdit()->setText("8012");
        boxes.texts.clear();
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    server->waitForTasks();
    // Accepting unchanged values must leave clients connected, so no port event at all may appear
    // here.
    EXPECT_TRUE(trace.take().empty());
    EXPECT_TRUE(server->running());

    // all interfaces: stored, and the server starts again on the new address
    {
        YTSettingsDlg dlg;
        // Entry 1 stands for all interfaces and entry 0 for this computer only. The ports stay the
        // same, so both must be closed before they can be opened on the new address, which is the
        // order checked below.
        module()->page()->listenBox()->setCurrentIndex(1);
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    server->waitForTasks();
    ASSERT_TRUE(processUntil([&] { return module()->page()->isEnabled(); }));
    EXPECT_EQ(store->value("Modules/dataservermodule/listenAddress").toString(), QString("0.0.0.0"));
    EXPECT_EQ(trace.take(),
        (std::vector<std::pair<std::string, int>>{
            {"close command", 8013}, {"close data", 8012}, {"open command", 8013}, {"open data", 8012}}));
    {
        YTSettingsDlg dlg;
        module()->page()->listenBox()->setCurrentIndex(0);
        dlg.accept();
    }
    server->waitForTasks();
    ASSERT_TRUE(processUntil([&] { return module()->page()->isEnabled(); }));
    EXPECT_EQ(store->value("Modules/dataservermodule/listenAddress").toString(), QString("127.0.0.1"));
    // Drops the events of the change back to this computer, so the next check sees only those of
    // the port change.
    trace.take();

    // a new data port: closed, then opened on the new port
    const int newPort = freePort(ip);
    {
        YTSettingsDlg dlg;
        module()->page()->dataPortEdit()->setText(QString::number(newPort));
        dlg.accept();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    server->waitForTasks();
    ASSERT_TRUE(processUntil([&] { return module()->page()->isEnabled(); }));
    // Changing one port restarts both: the command port is closed and opened again on 8013
    // although only the data port moved.
    EXPECT_EQ(trace.take(),
        (std::vector<std::pair<std::string, int>>{
            {"close command", 8013}, {"close data", 8012}, {"open command", 8013}, {"open data", newPort}}));
    EXPECT_EQ(server->dataPort(), newPort);
    EXPECT_EQ(store->value("Modules/dataservermodule/dataport").toInt(), newPort);

    // unticked: stopped, and stays stopped at the next start of the module
    {
        YTSettingsDlg dlg;
        module()->page()->enableBox()->setChecked(false);
        // The port fields follow the tick box at once, before the dialog is accepted.
        EXPECT_FALSE(module()->page()->cmdPortEdit()->isEnabled());
        dlg.accept();
    }
    server->waitForTasks();
    EXPECT_FALSE(server->running());
    EXPECT_EQ(
        trace.take(), (std::vector<std::pair<std::string, int>>{{"close command", 8013}, {"close data", newPort}}));
    sdk->release();
    sdk.reset();
    // A new application reads the same settings file, so the server stays off only if the unticked
    // box was really stored.
    startModule();
    EXPECT_FALSE(module()->server()->running());
    EXPECT_FALSE(module()->page()->enableBox()->isChecked());
    EXPECT_TRUE(trace.take().empty());
}

// Without a stored address the page offers this computer or all interfaces, and listens on
// this computer only.
TEST(DataServerPage, ListensOnThisComputerOnlyUnlessChosenOtherwise)
{
    DataServerSettingsPanel page;
    page.retranslate();
    EXPECT_EQ(page.listenAddress(), QString("127.0.0.1"));
    ASSERT_EQ(page.listenBox()->count(), 2);
    EXPECT_EQ(page.listenBox()->itemText(0), QString("This computer only (127.0.0.1)"));
    EXPECT_EQ(page.listenBox()->itemText(1), QString("All network interfaces"));
    page.setListenAddress("0.0.0.0");
    EXPECT_EQ(page.listenAddress(), QString("0.0.0.0"));
    // An empty address counts as none given and leads back to this computer, not to all
    // interfaces.
    page.setListenAddress("");
    EXPECT_EQ(page.listenAddress(), QString("127.0.0.1"));
    EXPECT_TRUE(page.openErrorLabel()->isHidden());
}

// Neither value is a usable port: abc is not a number and 70000 is above 65535. Each falls back to
// its own default. The server is stored as disabled, so the test reads the defaults from the page
// without opening those ports.
TEST_F(DataServer, StoredPortsOutOfRangeReadAsTheDefaults)
{
    store->setValue("Modules/dataservermodule/enable", false);
    store->setValue("Modules/dataservermodule/cmdport", "abc");
    store->setValue("Modules/dataservermodule/dataport", 70000);
    startModule();
    EXPECT_EQ(module()->page()->cmdPort(), 8013);
    EXPECT_EQ(module()->page()->dataPort(), 8012);
    EXPECT_FALSE(module()->server()->running());
}

}  // namespace
