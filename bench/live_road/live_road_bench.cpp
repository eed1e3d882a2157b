// Live road latency at the working load: N simulated Kova hubs x 21 sensors at 120 Hz, each
// on a pseudo-terminal in real time, opened as serial devices, behind their facades, one
// actor each, solved by the solver library; one BVH subscriber on the output pipe.
//
// Latency of a time step: from the moment the hub's frames of that step are due (the
// simulator writes them then, or a little later) to the subscriber's callback for the
// step's second sample. Reported: p50, p99, max (ms) and a histogram in 0.5 ms bins on
// stderr, with the share of steps near 5 ms (an IO wait that sleeps instead of waking on
// data shows there).
//
// VS_LIVE_ROAD_SECONDS sets the measured time (default 5).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/support/devices/devicekit.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/serialportequipment.h"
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

// Callback times per avatar, kept without allocation on the solver's threads.
struct StepLog {
    static constexpr size_t kCap = 1 << 16;
    std::mutex m;
    std::vector<std::vector<double>> times;
    std::vector<size_t> counts;
    explicit StepLog(int avatars) : times(size_t(avatars), std::vector<double>(kCap)), counts(size_t(avatars), 0) {}
    void add(int avatar, double t) {
        if (avatar < 0 || size_t(avatar) >= times.size()) return;
        std::lock_guard<std::mutex> lk(m);
        size_t& n = counts[size_t(avatar)];
        if (n < kCap) times[size_t(avatar)][n++] = t;
    }
};

struct Hub {
    std::unique_ptr<hubsim::Hub> hub;
    std::unique_ptr<hubsim::PtyLink> link;
    std::unique_ptr<zucore::comm::SerialportEquipment> device;
    std::unique_ptr<zucore::EquipmentExt> ext;
};

// Latencies of one avatar's frames: frame j is sample j + offset of the stream, sample s
// belongs to tick s / 2, due at the hub's stream start + tick x period (whole ms, as the
// hub plans it). The offset (frames sent before the actor existed) is the largest that
// leaves every latency non-negative.
void latencies(const std::vector<double>& t, size_t n, double startMs, double periodMs, double fromMs,
               std::vector<double>& out) {
    auto due = [&](size_t sample) { return std::floor(startMs + double(sample / 2) * periodMs); };
    long best = -1;
    for (long off = 800; off >= 0 && best < 0; --off) {
        bool ok = true;
        for (size_t j = 0; j < n && ok; ++j) ok = t[j] - due(j + size_t(off)) >= -0.05;
        if (ok) best = off;
    }
    if (best < 0) return;
    for (size_t j = 1; j < n; ++j) {
        const size_t s = j + size_t(best);
        if (s % 2 == 1 && t[j] >= fromMs) out.push_back(t[j] - due(s));
    }
}

void BM_LiveRoad(benchmark::State& state) {
    startServices();
    const int hubs = int(state.range(0));
    const char* env = std::getenv("VS_LIVE_ROAD_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 5.0;
    std::vector<double> all;
    for (auto _ : state) {
        StepLog log(hubs);
        OutputPipe& pipe = OutputPipe::instance();
        OutputPipe::Handle sub = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(sub, [&log](const _tagBVH_PIPE_DATA_FRAME* f, int) {
            const double now = steadyMs();
            OutputFrameHeader h;
            readOutputFrameHeader(f, 64, h);
            log.add(h.avatarIndex, now);
        });
        pipe.setSubscriberEnabled(sub, true);

        std::vector<Hub> rig(static_cast<size_t>(hubs));
        bool ok = true;
        for (int i = 0; i < hubs && ok; ++i) {
            Hub& h = rig[size_t(i)];
            hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", kSensors);
            cfg.identityNumber = uint32_t(200001 + i);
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
        std::lock_guard<std::mutex> lk(log.m);
        for (int i = 0; i < hubs; ++i) {
            // Avatar indices follow the order the actors were added, as are the hubs' starts.
            const Hub& h = rig[size_t(i)];
            latencies(log.times[size_t(i)], log.counts[size_t(i)], h.hub->streamStartMs(),
                      1000.0 / 120.0, from, all);
        }
        for (Hub& h : rig) {
            h.ext->detach();
            h.device->stopLink();
            h.ext.reset();
            h.device.reset();
            h.link->stop();
        }
    }
    if (all.empty()) return;
    std::sort(all.begin(), all.end());
    auto pct = [&](double p) { return all[std::min(all.size() - 1, size_t(p * double(all.size())))]; };
    state.counters["steps"] = double(all.size());
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = all.back();
    std::vector<size_t> bins(40, 0);
    size_t near5 = 0;
    for (double l : all) {
        ++bins[std::min(bins.size() - 1, size_t(l / 0.5))];
        near5 += (l >= 4.5 && l < 5.5);
    }
    state.counters["near_5ms_share"] = double(near5) / double(all.size());
    std::fprintf(stderr, "live road, %d hubs: latency histogram (0.5 ms bins, steps)\n", hubs);
    for (size_t b = 0; b < bins.size(); ++b)
        if (bins[b]) std::fprintf(stderr, "  %5.1f-%5.1f ms %8zu\n", double(b) * 0.5, double(b + 1) * 0.5, bins[b]);
}

}  // namespace

BENCHMARK(BM_LiveRoad)->Arg(1)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
