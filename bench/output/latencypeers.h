// What the fan-out benchmarks share: the broadcaster set up on a free port, reading TCP
// clients on loopback (and one that never reads), a feeder at 120 ticks a second, and a
// reader that checks each frame's sequence number (its first value) and times it from
// the hand-off to its arrival.
#ifndef BENCH_OUTPUT_LATENCYPEERS_H
#define BENCH_OUTPUT_LATENCYPEERS_H

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSettings>
#include <QString>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/output/broadcasterex.h"
#include "app/output/motionsocketthread.h"
#include "app/shell/shellcontext.h"
#include "tests/support/sdkhost/testhost.h"
#include "zusdk/zuapplication.h"

namespace latencypeers {

inline double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

inline QCoreApplication& app(const char* name)
{
    static int argc = 1;
    static std::string programName = name;
    static char* argv[] = {&programName[0], nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

// Actor ids 1..count for avatar indices 0..count-1, named Char00, Char01, ...; nothing
// else is asked of it here.
struct Actors : broadcast::IActorService {
    explicit Actors(int count)
        : m_count(count)
    {}
    ActorTagMap actorList() override
    {
        ActorTagMap m;
        for (int i = 0; i < m_count; ++i)
            m.insert(unsigned(i + 1), QStringLiteral("Char%1").arg(i, 2, 10, QChar('0')));
        return m;
    }
    zucore::solver::ActorSkeletonInfo* skeletonOf(bool, unsigned) override { return nullptr; }
    void zeroOut(bool, unsigned) override {}
    void attach(MotionSocketThread*) override {}
    void detach(MotionSocketThread*) override {}

private:
    int m_count;
};

inline int connectTo(int port, bool stalls)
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
        const int small = 4096;  // a stalled client fills up soon
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    return fd;
}

inline int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The broadcaster's binary BVH channel (or its protobuf channel when `adv`) on a free
// port, its settings in a temporary store that reaches the module through the host.
struct Broadcaster {
    QTemporaryDir dir;
    QSettings store{dir.path() + "/s.ini", QSettings::IniFormat};
    std::unique_ptr<ShellContextScope> scope;
    testsupport::TestHost host;
    std::unique_ptr<ZUApplication> sdk;
    Actors actors;
    std::unique_ptr<BroadcasterEx> b;
    int port = 0;

    explicit Broadcaster(int actorCount, bool adv = false)
        : actors(actorCount)
    {
        ShellContext ctx;
        ctx.settings = &store;
        scope.reset(new ShellContextScope(ctx));
        sdk.reset(new ZUApplication(&host));
        port = freePort();
        if (adv) {
            store.setValue("Modules/Settings/Broadcast/AdvBvhOpen", true);
            store.setValue("Modules/Settings/Broadcast/AdvBvhServerPort", QString::number(port));
        } else {
            store.setValue("Modules/Settings/Broadcast/BvhOpen", true);
            store.setValue("Modules/Settings/Broadcast/BvhServerPort", QString::number(port));
            store.setValue("Modules/Settings/Broadcast/BvhBlockType", 0);
        }
        b.reset(new BroadcasterEx(&actors, [](bool) {}));
        b->initialize();
        std::vector<unsigned> ids;
        for (int i = 0; i < actorCount; ++i)
            ids.push_back(unsigned(i + 1));
        b->refreshAvatarIds(ids);
    }
    ~Broadcaster() { b->shutdown(); }

    void onBvhFrame(const uint8_t* frame, int size)
    {
        b->onBvhFrame(reinterpret_cast<const zucore::solver::_tagBVH_PIPE_DATA_FRAME*>(frame), size);
    }
};

// `count` reading clients, then one that never reads when `stalledExtra` (last); waits
// until the server has had time to take them before frames flow.
inline std::vector<int> connectClients(int port, int count, bool stalledExtra)
{
    std::vector<int> fds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < count + (stalledExtra ? 1 : 0); ++i) {
        int fd;
        while ((fd = connectTo(port, i == count)) < 0 && std::chrono::steady_clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        fds.push_back(fd);
    }
    for (int i = 0; i < 50; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return fds;
}

struct LatencyRun {
    std::vector<int> readers;  // the reading clients' sockets
    double seconds = 10.0;
    size_t total = 0;  // frames to send
    int perTick = 1;  // frames per tick, 120 ticks a second
    // The length of the frame whose 64-byte header is given.
    std::function<size_t(const uint8_t*)> frameLength;
    // Or, for other framings: splits the next message off `size` bytes (false when it is
    // not complete yet), giving its length and its sequence number (-1: not a frame).
    std::function<bool(const uint8_t* data, size_t size, size_t* length, int64_t* seq)> split;
    // Makes frame `seq` (the k-th of its tick) and hands it to the server; `stamp` is
    // called just before the hand-off.
    std::function<void(uint32_t seq, int k, const std::function<void()>& stamp)> send;
};

struct LatencyResult {
    std::vector<double> latencies;  // ms, every frame at every reading client
    std::vector<uint32_t> ticks;  // the tick each of those frames was sent in
    uint64_t lost = 0;  // frames missing, summed over the clients
    uint64_t outOfOrder = 0;
    double maxGapMs = 0;  // the longest time between two frames at one client
    long senderFaults = 0;  // page faults taken by the sending thread
};

// Feeds and reads one run; the calling thread serves Qt's events meanwhile.
inline LatencyResult runLatency(const LatencyRun& run)
{
    const size_t clients = run.readers.size();
    const size_t total = run.total;
    std::vector<double> sendAt(total + size_t(run.perTick), 0.0);
    std::atomic<bool> feeding{true};
    LatencyResult result;
    result.latencies.reserve(total * clients);
    result.ticks.reserve(total * clients);
    std::vector<uint64_t> frames(clients, 0), outOfOrder(clients, 0);
    std::thread reader([&] {
        std::vector<pollfd> p;
        for (int fd : run.readers)
            p.push_back({fd, POLLIN, 0});
        std::vector<std::vector<uint8_t>> buf(clients);
        std::vector<int64_t> last(clients, -1);
        std::vector<double> lastAt(clients, 0.0);
        const double end = steadyMs() + run.seconds * 1000.0 + 3000.0;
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
                while (b.size() > at) {
                    size_t len = 0;
                    int64_t seq = -1;
                    if (run.split) {
                        if (!run.split(b.data() + at, b.size() - at, &len, &seq))
                            break;
                        if (seq < 0) {
                            at += len;
                            continue;
                        }
                    } else {
                        if (b.size() - at < 64)
                            break;
                        len = run.frameLength(b.data() + at);
                        if (b.size() - at < len)
                            break;
                        float s;
                        std::memcpy(&s, b.data() + at + 64, 4);
                        seq = int64_t(s);
                    }
                    if (frames[k] > 0)
                        result.maxGapMs = std::max(result.maxGapMs, now - lastAt[k]);
                    lastAt[k] = now;
                    if (seq != last[k] + 1)
                        ++outOfOrder[k];
                    last[k] = seq;
                    ++frames[k];
                    if (seq >= 0 && size_t(seq) < sendAt.size()) {
                        result.latencies.push_back(now - sendAt[size_t(seq)]);
                        result.ticks.push_back(uint32_t(seq / run.perTick));
                    }
                    at += len;
                }
                b.erase(b.begin(), b.begin() + long(at));
            }
        }
    });
    std::thread feeder([&] {
        rusage before{};
        ::getrusage(RUSAGE_THREAD, &before);
        const double period = 1000.0 / 120.0;
        const double start = steadyMs();
        uint32_t seq = 0;
        for (size_t tick = 0; seq < total; ++tick) {
            const auto due =
                std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double, std::milli>(start + double(tick) * period)));
            std::this_thread::sleep_until(due);
            for (int k = 0; k < run.perTick && seq < total; ++k, ++seq) {
                const uint32_t s = seq;
                run.send(s, k, [&sendAt, s] { sendAt[s] = steadyMs(); });
            }
        }
        rusage after{};
        ::getrusage(RUSAGE_THREAD, &after);
        result.senderFaults = after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt;
        feeding = false;
    });
    // The calling thread waits for its events as the program's GUI thread does (a timer
    // wakes it to look at the end): a spinning loop would take a core from the threads
    // measured.
    QTimer wake;
    wake.start(20);
    const double runEnd = steadyMs() + run.seconds * 1000.0 + 3500.0;
    while (feeding && steadyMs() < runEnd)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    feeder.join();
    reader.join();
    for (size_t k = 0; k < clients; ++k) {
        result.lost += total - std::min<uint64_t>(total, frames[k]);
        result.outOfOrder += outOfOrder[k];
    }
    return result;
}

// Percentiles of the latencies and the loss counters; `lostName` names the loss per
// reading client. tail_ticks: the ticks the slowest 1% of the frames were sent in; when it
// is about 1% of the ticks, p99 is set by whole ticks held up (a thread woken late), not
// by frames queued behind others.
inline void report(benchmark::State& state, LatencyResult& r, size_t sent, size_t clients, const char* lostName)
{
    std::vector<double>& lat = r.latencies;
    if (lat.empty())
        return;
    {
        std::vector<double> sorted = lat;
        const size_t at = std::min(sorted.size() - 1, size_t(0.99 * double(sorted.size())));
        std::nth_element(sorted.begin(), sorted.begin() + long(at), sorted.end());
        std::vector<uint32_t> tail;
        for (size_t i = 0; i < lat.size(); ++i)
            if (lat[i] >= sorted[at])
                tail.push_back(r.ticks[i]);
        std::sort(tail.begin(), tail.end());
        state.counters["tail_ticks"] = double(std::unique(tail.begin(), tail.end()) - tail.begin());
        state.counters["ticks"] = r.ticks.empty() ? 0.0 : double(*std::max_element(r.ticks.begin(), r.ticks.end()) + 1);
    }
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double p) { return lat[std::min(lat.size() - 1, size_t(p * double(lat.size())))]; };
    state.counters["frames_sent"] = double(sent);
    state.counters[lostName] = double(r.lost) / double(clients);
    state.counters["out_of_order"] = double(r.outOfOrder);
    state.counters["p50_ms"] = pct(0.5);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = lat.back();
    state.counters["max_gap_ms"] = r.maxGapMs;
    state.counters["sender_faults"] = double(r.senderFaults);
}

}  // namespace latencypeers

#endif
