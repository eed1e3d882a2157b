// Fan-out of the broadcaster: 960 frames/s (8 actors at 120 Hz) from a feeder thread into
// BroadcasterEx::onBvhFrame, sent by the socket thread as binary frames to 16 TCP peers on
// loopback. Each peer checks the sequence number carried in the first value and times
// every frame from the callback's entry to its arrival (an upper bound of the time to the
// socket write). With Arg 1 a seventeenth peer connects and never reads: the others' p99
// is compared with the run without it.
//
// VS_FANOUT_SECONDS sets the measured time (default 10, the smoke run; 600 is the full run).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "app/output/broadcasterex.h"
#include "app/output/motionsocketthread.h"
#include "app/shell/shellcontext.h"
#include "tests/support/sdkhost/testhost.h"
#include "zusdk/zuapplication.h"

namespace {

constexpr int kActors = 8;
constexpr int kPeers = 16;
constexpr int kValues = 180;

double steadyMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "fanout_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

// Actor ids 1..8 for avatar indices 0..7; nothing else is asked of it here.
struct Actors : broadcast::IActorService {
    ActorTagMap actorList() override
    {
        ActorTagMap m;
        for (int i = 0; i < kActors; ++i) m.insert(unsigned(i + 1), QStringLiteral("Char%1").arg(i, 2, 10, QChar('0')));
        return m;
    }
    zucore::solver::ActorSkeletonInfo* skeletonOf(bool, unsigned) override { return nullptr; }
    void zeroOut(bool, unsigned) override {}
    void attach(MotionSocketThread*) override {}
    void detach(MotionSocketThread*) override {}
};

QByteArray frameOf(int avatar, uint32_t seq)
{
    QByteArray f(64 + 4 * kValues, '\0');
    const uint32_t version = 0x01000003u, count = kValues;
    const int32_t index = avatar;
    std::memcpy(f.data() + 2, &version, 4);
    std::memcpy(f.data() + 6, &count, 4);
    std::memcpy(f.data() + 18, &index, 4);
    std::memcpy(f.data() + 22, "Char00", 6);
    const float s = float(seq);
    std::memcpy(f.data() + 64, &s, 4);
    return f;
}

struct Peer {
    int fd = -1;
    bool reads = true;
    std::vector<uint8_t> buf;
    uint64_t frames = 0, outOfOrder = 0;
    int64_t lastSeq = -1;
};

int connectTo(quint16 port, bool stalls)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    if (stalls) {
        const int small = 4096;  // a stalled peer fills up soon
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    }
    return fd;
}

void BM_FanOut(benchmark::State& state)
{
    app();
    const bool stalled = state.range(0) != 0;
    const char* env = std::getenv("VS_FANOUT_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 10.0;
    std::vector<double> lat;
    uint64_t lost = 0, disorder = 0, sent = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        QSettings store(dir.path() + "/s.ini", QSettings::IniFormat);
        ShellContext ctx;
        ctx.settings = &store;
        ShellContextScope scope(ctx);
        testsupport::TestHost host;  // the module settings reach the store through the host
        ZUApplication app(&host);
        quint16 port;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        store.setValue("Modules/Settings/Broadcast/BvhOpen", true);
        store.setValue("Modules/Settings/Broadcast/BvhServerPort", QString::number(port));
        store.setValue("Modules/Settings/Broadcast/BvhBlockType", 0);
        Actors actors;
        BroadcasterEx b(&actors, [](bool) {});
        b.initialize();
        std::vector<unsigned> ids;
        for (int i = 0; i < kActors; ++i) ids.push_back(unsigned(i + 1));
        b.refreshAvatarIds(ids);

        std::vector<Peer> peers(kPeers + (stalled ? 1 : 0));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (size_t i = 0; i < peers.size(); ++i) {
            peers[i].reads = i < size_t(kPeers);
            while ((peers[i].fd = connectTo(port, !peers[i].reads)) < 0 && std::chrono::steady_clock::now() < deadline) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            }
        }
        // Let the socket thread take every connection before frames flow.
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }

        const size_t total = size_t(seconds * 120.0) * kActors;
        std::vector<double> sendAt(total + kActors, 0.0);
        std::atomic<bool> feeding{true};
        std::atomic<uint64_t> fed{0};
        std::vector<double> got;
        got.reserve(total * kPeers);
        std::thread reader([&] {
            std::vector<pollfd> fds;
            for (Peer& p : peers)
                if (p.reads) fds.push_back({p.fd, POLLIN, 0});
            const double end = steadyMs() + seconds * 1000.0 + 3000.0;
            uint8_t chunk[65536];
            while (steadyMs() < end) {
                if (::poll(fds.data(), fds.size(), 20) <= 0) {
                    if (!feeding && fed.load() == total) {
                        bool all = true;
                        for (Peer& p : peers)
                            if (p.reads && p.frames < total) all = false;
                        if (all) break;
                    }
                    continue;
                }
                for (size_t k = 0; k < fds.size(); ++k) {
                    if (!(fds[k].revents & POLLIN)) continue;
                    Peer& p = peers[k];
                    const ssize_t n = ::recv(p.fd, chunk, sizeof chunk, 0);
                    if (n <= 0) continue;
                    const double now = steadyMs();
                    p.buf.insert(p.buf.end(), chunk, chunk + n);
                    size_t at = 0;
                    const size_t len = 64 + 4 * kValues;
                    while (p.buf.size() - at >= len) {
                        float s;
                        std::memcpy(&s, p.buf.data() + at + 64, 4);
                        const int64_t seq = int64_t(s);
                        if (seq != p.lastSeq + 1) ++p.outOfOrder;
                        p.lastSeq = seq;
                        ++p.frames;
                        if (seq >= 0 && size_t(seq) < sendAt.size()) got.push_back(now - sendAt[size_t(seq)]);
                        at += len;
                    }
                    p.buf.erase(p.buf.begin(), p.buf.begin() + long(at));
                }
            }
        });
        std::thread feeder([&] {
            const double period = 1000.0 / 120.0;
            const double start = steadyMs();
            uint32_t seq = 0;
            for (size_t tick = 0; seq < total; ++tick) {
                const double due = start + double(tick) * period;
                while (steadyMs() < due) std::this_thread::sleep_for(std::chrono::microseconds(200));
                for (int a = 0; a < kActors && seq < total; ++a, ++seq) {
                    const QByteArray f = frameOf(a, seq);
                    sendAt[seq] = steadyMs();
                    b.onBvhFrame(reinterpret_cast<const zucore::solver::_tagBVH_PIPE_DATA_FRAME*>(f.constData()),
                                 f.size());
                    fed.fetch_add(1);
                }
            }
            feeding = false;
        });
        const double runEnd = steadyMs() + seconds * 1000.0 + 3500.0;
        while (steadyMs() < runEnd && (feeding || reader.joinable())) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!feeding) break;
        }
        feeder.join();
        reader.join();
        state.SetIterationTime(seconds);
        sent = total;
        for (Peer& p : peers) {
            if (p.reads) {
                lost += total - std::min<uint64_t>(total, p.frames);
                disorder += p.outOfOrder;
            }
            ::close(p.fd);
        }
        lat.swap(got);
        b.shutdown();
    }
    if (lat.empty()) return;
    std::sort(lat.begin(), lat.end());
    auto pct = [&](double p) { return lat[std::min(lat.size() - 1, size_t(p * double(lat.size())))]; };
    state.counters["frames_sent"] = double(sent);
    state.counters["lost_per_reading_peer"] = double(lost) / double(kPeers);
    state.counters["out_of_order"] = double(disorder);
    state.counters["p50_ms"] = pct(0.5);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = lat.back();
}

}  // namespace

BENCHMARK(BM_FanOut)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
