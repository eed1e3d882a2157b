// The data server's relay against the broadcaster's TCP fan-out, in one run on loopback.
//
// BM_HandOff: the cost of one frame's hand-off on the solver's callback thread with 4
// reading clients: BDSSendData (arg 0) against BroadcasterEx::onBvhFrame (arg 1), and the
// heap allocations made by the calling thread meanwhile (a counting malloc).
//
// BM_Latency: 960 BVH and 960 calculation frames a second to 4 reading clients; each frame
// carries its sequence number in its first value and is timed from the hand-off to its
// arrival at a client. Arg pair (server, stalled): server 0 the relay, 1 the broadcaster
// (its BVH channel, 1920 BVH frames a second), 2 the relay under the broadcaster's load;
// stalled 1 adds a fifth client that never reads.
//
// VS_DATASERVER_SECONDS sets the measured time of BM_Latency (default 10, the smoke run;
// 600 is the full run).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/output/broadcasterex.h"
#include "app/output/motionsocketthread.h"
#include "app/shell/shellcontext.h"
#include "external/streamrelay/streamrelay.h"
#include "external/streamrelay/streamrelay_ext.h"
#include "tests/support/sdkhost/testhost.h"
#include "zusdk/zuapplication.h"

extern "C" void* __libc_malloc(size_t size);

namespace {
thread_local bool t_counting = false;
std::atomic<uint64_t> g_mallocs{0};
}  // namespace

// Counts the allocations of a thread that asked for it.
extern "C" void* malloc(size_t size)
{
    if (t_counting)
        g_mallocs.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}

namespace {

constexpr int kClients = 4;
constexpr int kBvhValues = 354;
constexpr int kCalcValues = 946;

double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "dataserver_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

struct Actors : broadcast::IActorService {
    ActorTagMap actorList() override
    {
        ActorTagMap m;
        m.insert(1u, QStringLiteral("Char00"));
        return m;
    }
    zucore::solver::ActorSkeletonInfo* skeletonOf(bool, unsigned) override { return nullptr; }
    void zeroOut(bool, unsigned) override {}
    void attach(MotionSocketThread*) override {}
    void detach(MotionSocketThread*) override {}
};

std::vector<uint8_t> frameOf(int values, uint32_t seq)
{
    std::vector<uint8_t> f(64 + 4 * size_t(values), 0);
    const uint32_t version = 0x01000003u, count = uint32_t(values);
    std::memcpy(f.data() + 2, &version, 4);
    std::memcpy(f.data() + 6, &count, 4);
    std::memcpy(f.data() + 22, "Char00", 6);
    const float s = float(seq);
    std::memcpy(f.data() + 64, &s, 4);
    return f;
}

int connectTo(int port, bool stalls)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    if (stalls) {
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    return fd;
}

int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One of the two servers under test: a hand-off function and the port clients connect to.
struct Server {
    std::function<void(const std::vector<uint8_t>&)> handOff;
    int port = 0;
    bool calcFrames = true;  // the relay gets calculation frames; the broadcaster's BVH channel not
    virtual ~Server() = default;
};

struct RelayServer : Server {
    void* cmd = nullptr;
    void* data = nullptr;
    RelayServer()
    {
        BDSSetListenAddress("127.0.0.1");
        cmd = BDSCreateCmdPipe(0);
        data = BDSCreateDataPipe(0, nullptr);
        port = BDSPipePort(data);
        handOff = [this](const std::vector<uint8_t>& f) { BDSSendData(data, f.data(), int(f.size())); };
    }
    ~RelayServer() override { BDSClosePipeAll(); }
};

struct BroadcastServer : Server {
    QTemporaryDir dir;
    QSettings store{dir.path() + "/s.ini", QSettings::IniFormat};
    std::unique_ptr<ShellContextScope> scope;
    testsupport::TestHost host;
    std::unique_ptr<ZUApplication> sdk;
    Actors actors;
    std::unique_ptr<BroadcasterEx> b;
    BroadcastServer()
    {
        ShellContext ctx;
        ctx.settings = &store;
        scope.reset(new ShellContextScope(ctx));
        sdk.reset(new ZUApplication(&host));
        port = freePort();
        store.setValue("Modules/Settings/Broadcast/BvhOpen", true);
        store.setValue("Modules/Settings/Broadcast/BvhServerPort", QString::number(port));
        store.setValue("Modules/Settings/Broadcast/BvhBlockType", 0);
        b.reset(new BroadcasterEx(&actors, [](bool) {}));
        b->initialize();
        b->refreshAvatarIds({1u});
        calcFrames = false;
        handOff = [this](const std::vector<uint8_t>& f) {
            b->onBvhFrame(reinterpret_cast<const zucore::solver::_tagBVH_PIPE_DATA_FRAME*>(f.data()), int(f.size()));
        };
    }
    ~BroadcastServer() override { b->shutdown(); }
};

std::unique_ptr<Server> makeServer(int which)
{
    if (which == 1)
        return std::make_unique<BroadcastServer>();
    auto relay = std::make_unique<RelayServer>();
    relay->calcFrames = which == 0;  // 2: the broadcaster's load, BVH frames only
    return relay;
}

std::vector<int> connectClients(int port, int count, bool stalledExtra)
{
    std::vector<int> fds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < count + (stalledExtra ? 1 : 0); ++i) {
        int fd;
        while ((fd = connectTo(port, i == count)) < 0 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        fds.push_back(fd);
    }
    for (int i = 0; i < 50; ++i) {  // the servers take the connections before frames flow
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return fds;
}

void BM_HandOff(benchmark::State& state)
{
    app();
    std::unique_ptr<Server> server = makeServer(int(state.range(0)));
    std::vector<int> fds = connectClients(server->port, kClients, false);
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        std::vector<pollfd> p;
        for (int fd : fds)
            p.push_back({fd, POLLIN, 0});
        uint8_t chunk[65536];
        while (reading) {
            if (::poll(p.data(), p.size(), 20) <= 0)
                continue;
            for (pollfd& x : p)
                if (x.revents & POLLIN)
                    (void)::recv(x.fd, chunk, sizeof chunk, 0);
        }
    });
    std::vector<std::vector<uint8_t>> frames;
    for (uint32_t i = 0; i < 64; ++i)
        frames.push_back(frameOf(kBvhValues, i));
    g_mallocs = 0;
    size_t i = 0;
    for (auto _ : state) {
        t_counting = true;
        server->handOff(frames[i++ & 63]);
        t_counting = false;
        // at the rate frames come, not faster than the clients can read
        if ((i & 15) == 0) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["mallocs_per_call"] = double(g_mallocs.load()) / double(std::max<size_t>(1, i));
    reading = false;
    reader.join();
    for (int fd : fds)
        ::close(fd);
}

void BM_Latency(benchmark::State& state)
{
    app();
    const int which = int(state.range(0));
    const bool stalled = state.range(1) != 0;
    const char* env = std::getenv("VS_DATASERVER_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 10.0;
    std::vector<double> lat;
    uint64_t lost = 0, disorder = 0, total = 0;
    for (auto _ : state) {
        std::unique_ptr<Server> server = makeServer(which);
        std::vector<int> fds = connectClients(server->port, kClients, stalled);
        total = uint64_t(seconds * 1920.0);
        std::vector<double> sendAt(total + 2, 0.0);
        std::atomic<bool> feeding{true};
        std::vector<double> got;
        got.reserve(total * kClients);
        std::vector<uint64_t> frames(kClients, 0), outOfOrder(kClients, 0);
        std::thread reader([&] {
            std::vector<pollfd> p;
            for (int k = 0; k < kClients; ++k)
                p.push_back({fds[size_t(k)], POLLIN, 0});
            std::vector<std::vector<uint8_t>> buf(kClients);
            std::vector<int64_t> last(kClients, -1);
            const double end = steadyMs() + seconds * 1000.0 + 3000.0;
            uint8_t chunk[65536];
            while (steadyMs() < end) {
                if (::poll(p.data(), p.size(), 20) <= 0) {
                    if (!feeding && std::all_of(frames.begin(), frames.end(), [&](uint64_t f) { return f >= total; }))
                        break;
                    continue;
                }
                for (size_t k = 0; k < p.size(); ++k) {
                    if (!(p[k].revents & POLLIN))
                        continue;
                    const ssize_t n = ::recv(p[k].fd, chunk, sizeof chunk, 0);
                    if (n <= 0)
                        continue;
                    const double now = steadyMs();
                    std::vector<uint8_t>& b = buf[k];
                    b.insert(b.end(), chunk, chunk + n);
                    size_t at = 0;
                    while (b.size() - at >= 64) {
                        uint32_t count32;
                        std::memcpy(&count32, b.data() + at + 6, 4);
                        const size_t values =
                            count32 == uint32_t(kCalcValues) ? size_t(kCalcValues) : size_t(count32 & 0xffff);
                        const size_t len = 64 + 4 * values;
                        if (b.size() - at < len)
                            break;
                        float s;
                        std::memcpy(&s, b.data() + at + 64, 4);
                        const int64_t seq = int64_t(s);
                        if (seq != last[k] + 1)
                            ++outOfOrder[k];
                        last[k] = seq;
                        ++frames[k];
                        if (seq >= 0 && size_t(seq) < sendAt.size())
                            got.push_back(now - sendAt[size_t(seq)]);
                        at += len;
                    }
                    b.erase(b.begin(), b.begin() + long(at));
                }
            }
        });
        std::thread feeder([&] {
            // 120 ticks a second, 8 BVH and 8 calculation frames each (1920 frames a second)
            const double period = 1000.0 / 120.0;
            const double start = steadyMs();
            uint32_t seq = 0;
            for (size_t tick = 0; seq < total; ++tick) {
                const double due = start + double(tick) * period;
                while (steadyMs() < due)
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                for (int k = 0; k < 16 && seq < total; ++k, ++seq) {
                    const bool calc = server->calcFrames && (k & 1);
                    const std::vector<uint8_t> f = frameOf(calc ? kCalcValues : kBvhValues, seq);
                    sendAt[seq] = steadyMs();
                    server->handOff(f);
                }
            }
            feeding = false;
        });
        while (feeding)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        feeder.join();
        reader.join();
        state.SetIterationTime(seconds);
        for (int k = 0; k < kClients; ++k) {
            lost += total - std::min<uint64_t>(total, frames[size_t(k)]);
            disorder += outOfOrder[size_t(k)];
        }
        for (int fd : fds)
            ::close(fd);
        lat.swap(got);
    }
    if (lat.empty())
        return;
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double p) { return lat[std::min(lat.size() - 1, size_t(p * double(lat.size())))]; };
    state.counters["frames_sent"] = double(total);
    state.counters["lost_per_client"] = double(lost) / kClients;
    state.counters["out_of_order"] = double(disorder);
    state.counters["p50_ms"] = pct(0.5);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = lat.back();
}

}  // namespace

BENCHMARK(BM_HandOff)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Latency)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
