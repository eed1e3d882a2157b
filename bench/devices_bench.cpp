// Eight simulated hubs on pseudo-terminals, 21 sensors at 120 Hz each, into eight serial
// devices for 30 s (VS_DEVICES_BENCH_SECONDS to change): frames delivered, the CPU share of
// each IO thread and the latency from the hub's write to the receiver's call.
#include <benchmark/benchmark.h>

#include <time.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/serialportequipment.h"

using namespace zucore::comm;

namespace {

// Runs the whole serial path inside one process and reads the results once it is quiet. Each rig
// chains a simulated hub, its pseudo-terminal link, a device opened on the slave end and a
// receiver that the device calls for motion frames. The benchmark thread only sets up, waits in an
// event loop and tears down, while receivers collect their own figures on the delivering thread.
// Those figures are merged after each device is destroyed and its link stopped.
constexpr int kHubs = 8;
constexpr int kSensors = 21;
constexpr int kRate = 120;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double steadyMs()
{
    using namespace std::chrono;
    return double(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count()) / 1000.0;
}

// Counts frames and measures, on the IO thread, its CPU time and each frame's delay.
class Receiver : public Equipment::IAsyncDelegate {
public:
    explicit Receiver(const hubsim::Hub& hub) : hub_(hub) {}
    void onMotionData(const uint8_t* frame, int) override
    {
        const double now = steadyMs();
        // The baselines are taken in the callback because the CPU clock is per thread: start and
        // end must both be read on the thread that delivers the frames.
        if (frames_ == 0) {
            cpuStart_ = threadCpuMs();
            wallStart_ = now;
            start_ = hub_.streamStartMs();
        }
        ++frames_;
        const int s = frame[3];
        const uint64_t k = ticks_[size_t(s)]++;
        // The due time is computed, not carried in the frame: the k-th frame of a sensor is due k
        // periods after the stream start, cut to whole milliseconds. With a start of 1000 and a
        // period of 8.333, k = 2 gives 1016. This holds only while no frame of that sensor is
        // lost, since k counts arrivals.
        const double due = double(int64_t(start_ + double(k) * hub_.motionPeriodMs()));
        delays_.push_back(now - due);
        cpuEnd_ = threadCpuMs();
        wallEnd_ = now;
    }
    uint64_t frames() const { return frames_; }
    // 300 ms of CPU over 30000 ms gives 0.01. With no frame, or a single one, both wall times are
    // equal and the share is 0.
    double cpuShare() const { return wallEnd_ > wallStart_ ? (cpuEnd_ - cpuStart_) / (wallEnd_ - wallStart_) : 0; }
    std::vector<double>& delays() { return delays_; }

private:
    const hubsim::Hub& hub_;
    uint64_t frames_ = 0;
    // Indexed by one frame byte, so 256 entries cover every possible value.
    uint64_t ticks_[256] = {};
    double start_ = 0, cpuStart_ = 0, cpuEnd_ = 0, wallStart_ = 0, wallEnd_ = 0;
    std::vector<double> delays_;
};

// Members are destroyed in reverse order, so the device goes before the receiver it calls, and the
// receiver and link before the hub they were built on.
struct Rig {
    std::unique_ptr<hubsim::Hub> hub;
    std::unique_ptr<hubsim::PtyLink> link;
    std::unique_ptr<Receiver> receiver;
    std::unique_ptr<SerialportEquipment> device;
};

void BM_EightSerialHubs(benchmark::State& state)
{
    // QCoreApplication keeps references to argc and argv, so they must live as long as the static
    // app.
    static int argc = 1;
    static char name[] = "devices_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const char* env = std::getenv("VS_DEVICES_BENCH_SECONDS");
    // Text that is not a number reads as 0 and is raised to 1 second.
    const int seconds = env ? std::max(1, std::atoi(env)) : 30;
    for (auto _ : state) {
        std::vector<Rig> rigs(kHubs);
        for (int i = 0; i < kHubs; ++i) {
            hubsim::Config cfg;
            cfg.sensors = hubsim::makeSensors("1-21");
            cfg.dataFrequency = kRate;
            hubsim::wire::parseVersion("1.0.2.0", cfg.app);
            Rig& r = rigs[size_t(i)];
            r.hub = std::make_unique<hubsim::Hub>(cfg);
            r.link = std::make_unique<hubsim::PtyLink>(*r.hub);
            if (!r.link->open()) {
                state.SkipWithError("no pseudo-terminal");
                return;
            }
            r.link->start();
            EquipmentInfo info;
            info.family = 1;
            info.devicePath = r.link->slavePath();
            r.receiver = std::make_unique<Receiver>(*r.hub);
            r.device = std::make_unique<SerialportEquipment>(info);
            r.device->initialize();
            // Set before capture starts, so that the first frames are not missed.
            r.device->setAsyncDelegate(r.receiver.get());
            static_cast<KovaHelper*>(r.device->helper())->startCapture(0);
        }
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        for (auto& r : rigs) {
            r.device->setAsyncDelegate(nullptr);
            static_cast<KovaHelper*>(r.device->helper())->stopCapture();
            r.device->stopLink();
        }
        uint64_t sent = 0, delivered = 0;
        double worstCpu = 0;
        std::vector<double> delays;
        for (auto& r : rigs) {
            r.device.reset();
            r.link->stop();
            for (const auto& [id, c] : r.hub->sensorCounts())
                sent += c.sent;
            delivered += r.receiver->frames();
            worstCpu = std::max(worstCpu, r.receiver->cpuShare());
            delays.insert(delays.end(), r.receiver->delays().begin(), r.receiver->delays().end());
        }
        std::sort(delays.begin(), delays.end());
        // The index is rounded down: with 101 sorted delays, p = 0.5 picks index 50.
        const auto pct = [&](double p) { return delays.empty() ? 0.0 : delays[size_t(p * double(delays.size() - 1))]; };
        state.counters["frames_sent"] = double(sent);
        state.counters["frames_delivered"] = double(delivered);
        state.counters["io_thread_cpu_pct_max"] = 100.0 * worstCpu;
        state.counters["latency_p50_ms"] = pct(0.50);
        state.counters["latency_p99_ms"] = pct(0.99);
        state.counters["latency_max_ms"] = delays.empty() ? 0.0 : delays.back();
    }
}

} // namespace

BENCHMARK(BM_EightSerialHubs)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK_MAIN();
