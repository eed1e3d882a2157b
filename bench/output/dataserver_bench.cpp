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
// BM_CommandFlood: 4 readers ask the command pipe one request at a time (1 KiB answers)
// while arg 0 flooding clients send requests as fast as their sockets take them; arg 1
// says whether the flooders read their answers (1) or never do (0, closed once they take
// nothing for the stall time, and back at once). max_gap_ms is the longest time between
// two answers of one reader; the goal is 100 ms.
//
// VS_DATASERVER_SECONDS sets the measured time of BM_Latency (default 10, the smoke run;
// 600 is the full run); VS_DATASERVER_FLOOD_SECONDS that of BM_CommandFlood (default 10).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/output/latencypeers.h"
#include "external/streamrelay/streamrelay.h"
#include "external/streamrelay/streamrelay_ext.h"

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
    latencypeers::Broadcaster b{1};
    BroadcastServer()
    {
        port = b.port;
        calcFrames = false;
        handOff = [this](const std::vector<uint8_t>& f) { b.onBvhFrame(f.data(), int(f.size())); };
    }
};

std::unique_ptr<Server> makeServer(int which)
{
    if (which == 1)
        return std::make_unique<BroadcastServer>();
    auto relay = std::make_unique<RelayServer>();
    relay->calcFrames = which == 0;  // 2: the broadcaster's load, BVH frames only
    return relay;
}

void BM_HandOff(benchmark::State& state)
{
    latencypeers::app("dataserver_bench");
    std::unique_ptr<Server> server = makeServer(int(state.range(0)));
    std::vector<int> fds = latencypeers::connectClients(server->port, kClients, false);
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
    latencypeers::app("dataserver_bench");
    const int which = int(state.range(0));
    const bool stalled = state.range(1) != 0;
    const char* env = std::getenv("VS_DATASERVER_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 10.0;
    latencypeers::LatencyResult result;
    size_t total = 0;
    for (auto _ : state) {
        std::unique_ptr<Server> server = makeServer(which);
        std::vector<int> fds = latencypeers::connectClients(server->port, kClients, stalled);
        latencypeers::LatencyRun run;
        run.readers.assign(fds.begin(), fds.begin() + kClients);
        run.seconds = seconds;
        // 120 ticks a second, 8 BVH and 8 calculation frames each (1920 frames a second)
        run.total = total = size_t(seconds * 1920.0);
        run.perTick = 16;
        run.frameLength = [](const uint8_t* header) {
            uint32_t count32;
            std::memcpy(&count32, header + 6, 4);
            const size_t values = count32 == uint32_t(kCalcValues) ? size_t(kCalcValues) : size_t(count32 & 0xffff);
            return 64 + 4 * values;
        };
        run.send = [&](uint32_t seq, int k, const std::function<void()>& stamp) {
            const bool calc = server->calcFrames && (k & 1);
            const std::vector<uint8_t> f = frameOf(calc ? kCalcValues : kBvhValues, seq);
            stamp();
            server->handOff(f);
        };
        result = latencypeers::runLatency(run);
        state.SetIterationTime(seconds);
        for (int fd : fds)
            ::close(fd);
    }
    latencypeers::report(state, result, total, kClients, "lost_per_client");
}

// The command callback: an answer of 1 KiB, result 1.
int answerKiB(void*, void*, void* record)
{
    auto* r = static_cast<uint8_t*>(record);
    const uint32_t len = 1024;
    std::memcpy(r + 6, &len, 4);
    return 1;
}

std::string commandRequest(uint16_t code, int32_t value)
{
    std::string s("BDSC", 4);
    s.append(reinterpret_cast<const char*>(&code), 2);
    const uint32_t four = 4;
    s.append(reinterpret_cast<const char*>(&four), 4);
    s.append(6, '\0');
    s.append(reinterpret_cast<const char*>(&value), 4);
    return s;
}

int connectCommand(int port)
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
    return fd;
}

void BM_CommandFlood(benchmark::State& state)
{
    const int flooders = int(state.range(0));
    const bool flooderReads = state.range(1) != 0;
    const char* env = std::getenv("VS_DATASERVER_FLOOD_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 10.0;
    double maxGapMs = 0, meanMs = 0;
    uint64_t answers = 0, floodRequests = 0, reconnects = 0, stalled = 0;
    for (auto _ : state) {
        BDSSetListenAddress("127.0.0.1");
        BDSResetCounters();
        BDSRegisterCmdCallback(nullptr, &answerKiB);
        void* cmd = BDSCreateCmdPipe(0);
        const int port = BDSPipePort(cmd);
        std::atomic<bool> running{true};
        std::thread flood([&] {
            std::string burst;
            for (int k = 0; k < 200; ++k)
                burst += commandRequest(1003, k);
            std::vector<int> fds(size_t(flooders), -1);
            std::vector<char> sink(1 << 16);
            while (running) {
                bool wrote = false;
                for (int& fd : fds) {
                    if (fd < 0) {
                        fd = connectCommand(port);
                        ++reconnects;
                        continue;
                    }
                    const ssize_t n = ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                    if (n > 0) {
                        floodRequests += uint64_t(n) / 20;
                        wrote = true;
                    }
                    ssize_t r = flooderReads ? ::recv(fd, sink.data(), sink.size(), MSG_DONTWAIT) : 1;
                    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || r == 0) {
                        ::close(fd);
                        fd = -1;
                    }
                }
                if (!wrote)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            for (int fd : fds)
                if (fd >= 0)
                    ::close(fd);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the flood is on
        std::vector<std::thread> readers;
        std::vector<double> gaps(kClients, 0.0), sums(kClients, 0.0);
        std::vector<uint64_t> counts(kClients, 0);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (int k = 0; k < kClients; ++k)
            readers.emplace_back([&, k] {
                const int fd = connectCommand(port);
                std::vector<char> buf(16 + 1024);
                auto last = std::chrono::steady_clock::now();
                while (fd >= 0 && std::chrono::steady_clock::now() < end) {
                    const auto asked = std::chrono::steady_clock::now();
                    const std::string req = commandRequest(1003, int32_t(counts[size_t(k)]));
                    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size()))
                        break;
                    size_t got = 0;
                    while (got < buf.size()) {
                        pollfd p{fd, POLLIN, 0};
                        if (::poll(&p, 1, 5000) <= 0)
                            break;
                        const ssize_t r = ::recv(fd, buf.data() + got, buf.size() - got, 0);
                        if (r <= 0)
                            break;
                        got += size_t(r);
                    }
                    const auto now = std::chrono::steady_clock::now();
                    if (got < buf.size()) {
                        gaps[size_t(k)] = 1e9;  // lost its answer
                        break;
                    }
                    gaps[size_t(k)] =
                        std::max(gaps[size_t(k)], std::chrono::duration<double, std::milli>(now - last).count());
                    sums[size_t(k)] += std::chrono::duration<double, std::milli>(now - asked).count();
                    ++counts[size_t(k)];
                    last = now;
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a client at 200 Hz
                }
                if (fd >= 0)
                    ::close(fd);
            });
        for (std::thread& t : readers)
            t.join();
        running = false;
        flood.join();
        BDSCounters c;
        BDSGetCounters(&c);
        stalled = c.stalledClients;
        BDSClosePipeAll();
        BDSRegisterCmdCallback(nullptr, nullptr);
        double sum = 0;
        answers = 0;
        for (int k = 0; k < kClients; ++k) {
            maxGapMs = std::max(maxGapMs, gaps[size_t(k)]);
            sum += sums[size_t(k)];
            answers += counts[size_t(k)];
        }
        meanMs = answers ? sum / double(answers) : 0;
        state.SetIterationTime(seconds);
    }
    state.counters["max_gap_ms"] = maxGapMs;
    state.counters["mean_answer_ms"] = meanMs;
    state.counters["answers"] = double(answers);
    state.counters["flood_requests"] = double(floodRequests);
    state.counters["flood_reconnects"] = double(reconnects);
    state.counters["stalled_closed"] = double(stalled);
}

}  // namespace

BENCHMARK(BM_CommandFlood)
    ->Args({0, 0})
    ->Args({10, 0})
    ->Args({10, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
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
