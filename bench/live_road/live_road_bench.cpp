// Live road latency at the working load: N simulated Kova hubs x 21 sensors at 120 Hz, each
// on a pseudo-terminal in real time, opened as serial devices, behind their facades, one
// actor each, solved by the solver library; one BVH subscriber on the output pipe.
//
// Latency of a time step: from the moment the simulator wrote the hub's frames of that step
// to the pseudo-terminal to the subscriber's callback for the step's second sample, told
// frame by frame from the sequence number the frame carries. The simulator's own lateness
// (from the instant the step was due to its write) is no part of the road: its thread
// shares the pinned CPUs and is reported on its own.
// Reported: p50, p99, max (ms), each hub's median and p99, how many hubs are in the
// figures and the spread of their medians, the simulator's lateness, the p99 counted from
// the due instant as well, and a histogram in 0.5 ms bins on stderr, with the share of
// steps near 5 ms (an IO wait that sleeps instead of waking on data shows there).
//
// BM_LiveRoadToSocket runs the same road on through the broadcaster: the BVH channel sends
// binary frames over TCP to a peer on loopback, and the step ends when the peer has read it.
//
// VS_LIVE_ROAD_SECONDS sets the measured time (default 5).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <atomic>
#include <thread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "app/output/broadcasterex.h"
#include "app/shell/shellcontext.h"
#include "tests/support/sdkhost/testhost.h"
#include "zusdk/zuapplication.h"
#include "tests/support/devices/devicekit.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/serialportequipment.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/outputframe.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputsettings.h"

namespace {

using namespace zucore::solver;

// 17 body sensors and four finger sensors of the Kova map.
const char* kSensors = "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129,97,98,132,133";

double steadyMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void startServices() {
    static bool started = false;
    if (started) return;
    started = true;
    devicekit::app();
    static QTemporaryDir data;
    CoreSolver::instance().initialize();
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();
    OutputPipe::instance().initialize();
    OutputSettings::instance().setBvhDataFormat(false, 1);
    const std::string folder = data.path().toStdString();
    CoreSolver::instance().setDataFolders(folder.c_str(), folder.c_str());
}

// Callback times per avatar, with the instant each frame came from (header bytes 0-1: the
// hub frames' 8-bit sequence number and the sample within them), kept without allocation
// on the solver's threads.
struct Arrival {
    double t;
    uint8_t seq;
    uint8_t sample;
};

struct StepLog {
    static constexpr size_t kCap = 1 << 16;
    std::mutex m;
    std::vector<std::vector<Arrival>> times;
    std::vector<size_t> counts;
    explicit StepLog(int avatars)
        : times(size_t(avatars), std::vector<Arrival>(kCap))
        , counts(size_t(avatars), 0)
    {}
    void add(int avatar, double t, const uint8_t* header)
    {
        if (avatar < 0 || size_t(avatar) >= times.size()) return;
        std::lock_guard<std::mutex> lk(m);
        size_t& n = counts[size_t(avatar)];
        if (n < kCap)
            times[size_t(avatar)][n++] = Arrival{t, header[0], header[1]};
    }
};

// A TCP peer of the BVH channel (binary blocks) that stamps every frame it has read whole.
class SocketPeer {
public:
    SocketPeer(StepLog& log, quint16 port) : log_(log) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (int i = 0; i < 500; ++i) {
            if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                connected_ = true;
                break;
            }
            devicekit::processFor(10);
        }
        const timeval tv{0, 100000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        thread_ = std::thread([this] { run(); });
    }
    ~SocketPeer() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool connected() const { return connected_; }

private:
    void run() {
        std::vector<uint8_t> buf;
        uint8_t chunk[65536];
        while (!stop_) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) continue;
            const double now = steadyMs();
            buf.insert(buf.end(), chunk, chunk + n);
            size_t at = 0;
            while (buf.size() - at >= 64) {
                OutputFrameHeader h;
                readOutputFrameHeader(buf.data() + at, 64, h);
                const size_t len = 64 + 4 * size_t(std::max<int64_t>(0, h.count));
                if (buf.size() - at < len) break;
                log_.add(h.avatarIndex, now, buf.data() + at);
                at += len;
            }
            buf.erase(buf.begin(), buf.begin() + long(at));
        }
    }
    StepLog& log_;
    int fd_ = -1;
    bool connected_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct Hub {
    std::unique_ptr<hubsim::Hub> hub;
    std::unique_ptr<hubsim::PtyLink> link;
    std::unique_ptr<zucore::comm::SerialportEquipment> device;
    std::unique_ptr<zucore::EquipmentExt> ext;
};

// Figures of one hub's frames.
struct HubFigures {
    std::vector<double> road;  // from the simulator's write of the tick to the callback
    std::vector<double> fromDue;  // from the instant the tick was due to the callback
    std::vector<double> simLate;  // from the instant the tick was due to its write
};

// Latencies of one avatar's frames, each on its own: the frame of the second sample of hub
// tick k carries k's low 8 bits; tick k is due at the hub's stream start + k x period and
// was written at written[k] (0: not stamped). Of the ticks with those bits, the frame
// belongs to the last one due by its arrival (give or take a millisecond): latencies up to
// 255 periods are told apart, and a lost or skipped tick moves no other frame's latency (a
// fit of one offset per hub did: a tick missing early in a run put every frame before it
// one period late, and a hub for which no offset fitted dropped out of the figures).
void latencies(const std::vector<Arrival>& frames, size_t n, double startMs, double periodMs,
    const std::vector<double>& written, double fromMs, HubFigures& out)
{
    for (size_t j = 0; j < n; ++j) {
        const Arrival& a = frames[j];
        if (a.sample != 1 || a.t < fromMs)
            continue;
        int64_t tick = int64_t(std::floor((a.t + 1.0 - startMs) / periodMs));
        tick -= ((tick - a.seq) % 256 + 256) % 256;  // the last tick with these low bits
        if (tick < 0 || size_t(tick) >= written.size() || written[size_t(tick)] <= 0 || a.t < written[size_t(tick)])
            continue;
        const double due = startMs + double(tick) * periodMs;
        out.road.push_back(a.t - written[size_t(tick)]);
        out.fromDue.push_back(a.t - due);
        out.simLate.push_back(written[size_t(tick)] - due);
    }
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void runLiveRoad(benchmark::State& state, bool toSocket) {
    startServices();
    const int hubs = int(state.range(0));
    const char* env = std::getenv("VS_LIVE_ROAD_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 5.0;
    std::vector<double> all, allFromDue, allSimLate;
    std::vector<HubFigures> perHub;
    std::vector<int> avatarsSeen;
    for (auto _ : state) {
        StepLog log(hubs), peerLog(hubs);
        QTemporaryDir dir;
        QSettings store(dir.path() + "/s.ini", QSettings::IniFormat);
        ShellContext ctx;
        ctx.settings = &store;
        ShellContextScope scope(ctx);
        testsupport::TestHost host;  // the module settings reach the store through the host
        ZUApplication app(&host);
        std::unique_ptr<BroadcasterEx> broadcaster;
        std::unique_ptr<SocketPeer> peer;
        if (toSocket) {
            quint16 port;
            {
                QTcpServer probe;
                probe.listen(QHostAddress::LocalHost, 0);
                port = probe.serverPort();
            }
            store.setValue("Modules/Settings/Broadcast/BvhOpen", true);
            store.setValue("Modules/Settings/Broadcast/BvhServerPort", QString::number(port));
            store.setValue("Modules/Settings/Broadcast/BvhBlockType", 0);
            broadcaster = std::make_unique<BroadcasterEx>();
            broadcaster->initialize();
            peer = std::make_unique<SocketPeer>(peerLog, port);
            if (!peer->connected()) {
                state.SkipWithError("the peer could not connect");
                break;
            }
        }
        OutputPipe& pipe = OutputPipe::instance();
        OutputPipe::Handle sub = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(sub, [&log](const _tagBVH_PIPE_DATA_FRAME* f, int) {
            const double now = steadyMs();
            OutputFrameHeader h;
            readOutputFrameHeader(f, 64, h);
            log.add(h.avatarIndex, now, f->header);
        });
        pipe.setSubscriberEnabled(sub, true);

        // when each hub's ticks were written: set on the hub's thread, read once it stopped
        std::vector<std::vector<double>> written(static_cast<size_t>(hubs));
        std::vector<Hub> rig(static_cast<size_t>(hubs));
        bool ok = true;
        for (int i = 0; i < hubs && ok; ++i) {
            Hub& h = rig[size_t(i)];
            hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", kSensors);
            cfg.identityNumber = uint32_t(200001 + i);
            // the set-up, the settling and the measured time, with room to spare
            written[size_t(i)].assign(size_t((seconds + 60) * cfg.dataFrequency / 2), 0.0);
            cfg.onMotionTick = [stamps = &written[size_t(i)]](uint64_t tick) {
                if (tick < stamps->size())
                    (*stamps)[tick] = steadyMs();  // the tick's frames are written right after
            };
            h.hub = std::make_unique<hubsim::Hub>(cfg);
            h.link = std::make_unique<hubsim::PtyLink>(*h.hub);
            ok = h.link->open();
            if (!ok) break;
            h.link->start();
            zucore::comm::EquipmentInfo info;
            info.family = 1;
            info.portName = "pts" + std::to_string(i);
            info.devicePath = h.link->slavePath();
            h.device = std::make_unique<zucore::comm::SerialportEquipment>(info);
            ok = h.device->initialize();
            h.ext = std::make_unique<zucore::EquipmentExt>();
            ok = ok && h.ext->init(h.device.get());
            auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(h.device->helper());
            ok = ok && kova && kova->startCapture(0);
        }
        ok = ok && devicekit::processUntil([&] { return ActorsManager::instance().actorCount() == hubs; }, 30000);
        if (!ok) {
            state.SkipWithError("the hubs did not start");
            break;
        }
        // each hub's avatar, from its facade's actor (the actors come up in any order)
        std::vector<int> avatarOf(size_t(hubs), -1);
        for (int i = 0; i < hubs; ++i) {
            const auto actors = rig[size_t(i)].ext->actors();
            if (!actors.empty())
                avatarOf[size_t(i)] = actors.front()->avatarIndex();
        }
        avatarsSeen = avatarOf;
        const double from = steadyMs() + 500;  // settle
        const auto t0 = std::chrono::steady_clock::now();
        devicekit::processFor(int(500 + seconds * 1000));
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(elapsed);
        pipe.setSubscriberEnabled(sub, false);

        for (Hub& h : rig) {
            if (auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(h.device->helper())) kova->stopCapture();
        }
        devicekit::processUntil([&] { return ActorsManager::instance().actorCount() == 0; }, 10000);
        pipe.destroySubscriber(sub);
        peer.reset();
        if (broadcaster) broadcaster->shutdown();
        for (Hub& h : rig) {
            h.ext->detach();
            h.device->stopLink();
            h.ext.reset();
            h.device.reset();
            h.link->stop();
        }
        StepLog& used = toSocket ? peerLog : log;
        std::lock_guard<std::mutex> lk(used.m);
        for (int i = 0; i < hubs; ++i) {
            const Hub& h = rig[size_t(i)];
            const int avatar = avatarOf[size_t(i)];
            HubFigures mine;
            if (avatar >= 0 && avatar < hubs)
                latencies(used.times[size_t(avatar)], used.counts[size_t(avatar)], h.hub->streamStartMs(),
                    h.hub->motionPeriodMs(), written[size_t(i)], from, mine);
            all.insert(all.end(), mine.road.begin(), mine.road.end());
            allFromDue.insert(allFromDue.end(), mine.fromDue.begin(), mine.fromDue.end());
            allSimLate.insert(allSimLate.end(), mine.simLate.begin(), mine.simLate.end());
            perHub.push_back(std::move(mine));
        }
    }
    if (all.empty()) return;
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) { return all[std::min(all.size() - 1, size_t(p * double(all.size())))]; };
    state.counters["steps"] = double(all.size());
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = all.back();
    state.counters["from_due_p99_ms"] = percentile(allFromDue, 0.99);
    state.counters["sim_late_p50_ms"] = percentile(allSimLate, 0.50);
    state.counters["sim_late_p99_ms"] = percentile(allSimLate, 0.99);
    std::vector<size_t> bins(40, 0);
    size_t near5 = 0;
    for (double l : all) {
        ++bins[std::min(bins.size() - 1, size_t(l / 0.5))];
        near5 += (l >= 4.5 && l < 5.5);
    }
    state.counters["near_5ms_share"] = double(near5) / double(all.size());
    // every hub on its own: present, and none lagging the others
    double worstMedian = 0, bestMedian = 1e9, worstP99 = 0;
    int present = 0;
    std::fprintf(stderr, "live road%s, %d hubs: per hub (steps, median ms, p99 ms; simulator late median ms)\n",
        toSocket ? " to the socket peer" : "", hubs);
    for (size_t i = 0; i < perHub.size(); ++i) {
        const std::vector<double>& road = perHub[i].road;
        const double med = percentile(road, 0.5), p99 = percentile(road, 0.99);
        std::fprintf(stderr, "  hub %zu (avatar %d): %6zu %7.2f %7.2f; %5.2f\n", i, avatarsSeen[i], road.size(), med,
            p99, percentile(perHub[i].simLate, 0.5));
        if (road.empty())
            continue;
        ++present;
        worstMedian = std::max(worstMedian, med);
        bestMedian = std::min(bestMedian, med);
        worstP99 = std::max(worstP99, p99);
    }
    state.counters["hubs_present"] = present;
    state.counters["hub_median_spread_ms"] = present ? worstMedian - bestMedian : -1;
    state.counters["worst_hub_p99_ms"] = worstP99;
    std::fprintf(stderr, "live road%s, %d hubs: latency histogram (0.5 ms bins, steps)\n",
                 toSocket ? " to the socket peer" : "", hubs);
    for (size_t b = 0; b < bins.size(); ++b)
        if (bins[b]) std::fprintf(stderr, "  %5.1f-%5.1f ms %8zu\n", double(b) * 0.5, double(b + 1) * 0.5, bins[b]);
}

void BM_LiveRoad(benchmark::State& state) { runLiveRoad(state, false); }
void BM_LiveRoadToSocket(benchmark::State& state) { runLiveRoad(state, true); }

}  // namespace

BENCHMARK(BM_LiveRoadToSocket)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveRoad)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
