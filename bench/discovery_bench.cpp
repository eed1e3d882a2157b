// Network hubs through the dispatcher, in network namespaces of its own (root only):
//  - Stream: 8 hubs x 21 sensors x 120 Hz, one frame per datagram, from test sockets in the
//    hubs' namespace; latency from the send to the receiver's call (p50/p99/max, waits of
//    5 ms or more), the dispatcher thread's and the whole process's CPU.
//  - Idle: 8 linked hubs that send nothing; the process's CPU.
//  - Flood: 300 senders plus a linked hub, 100,000 datagrams/s for 10 s; resident memory
//    growth.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/support/netns/testnetwork.h"
#include "tests/support/netns/udppeer.h"
#include "tests/support/wait/waitfor.h"
#include "tools/hubsim/wire/hubframes.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/udpdispatcher.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

// Drives a real UdpDispatcher over UDP sockets that stand for hubs, with sender and dispatcher in
// one process so that both ends share a steady clock. A rig starts the dispatcher, links the hubs
// by sending one motion frame from each and attaches a receiver to every linked device. Motion
// frames carry their send time in the payload, and the receiver subtracts it on arrival. The
// benchmarks build their rig before the timed loop, so linking stays out of the CPU and memory
// figures. Main must enter the network namespaces first, or the benchmarks skip themselves.
constexpr int kHubs = 8;
constexpr int kSensors = 21;
constexpr int kRate = 120;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

using vstest::waitFor;

// CPU ticks (user + system) of a thread or, with tid 0, of the process.
double cpuSeconds(long tid = 0)
{
    const std::string path = tid ? "/proc/self/task/" + std::to_string(tid) + "/stat" : "/proc/self/stat";
    std::ifstream f(path);
    std::string s;
    std::getline(f, s);
    // The second field is the command name in parentheses, which may itself hold spaces or
    // parentheses, so parsing starts after the last one. An unreadable file leaves the string
    // empty and the result 0.
    const auto close = s.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skipping the parenthesis and the space makes the state, field 3, the first one read, which
    // is why the loop counts from 3 up to fields 14 and 15.
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stoul(field);
        if (i == 15)
            stime = std::stoul(field);
    }
    // At 100 ticks per second, 250 ticks give 2.5 s; shorter spans than one tick do not show.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

long residentKiB()
{
    std::ifstream f("/proc/self/status");
    std::string line;
    // The value after the label is in kB; stol skips the padding before it and stops at the unit.
    while (std::getline(f, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

std::vector<uint8_t> stampedMotion(uint8_t seq, uint8_t sensor)
{
    uint8_t packed[31] = {};
    // Read before the frame is built, so building and sending it count towards the latency.
    const int64_t t = nowNs();
    std::memcpy(packed + 4, &t, sizeof t);
    return hubsim::wire::motionFrame(seq, sensor, packed);
}

// Receives one device's frames and stores the age of each in nanoseconds. Only 37-byte frames are
// read; their stamp sits at byte 8, which is byte 4 of the packed data behind the frame's first
// four bytes. The mutex guards the list between the delivering call and the benchmark, which
// clears and copies it.
struct Latencies : Equipment::IAsyncDelegate {
    std::mutex m;
    std::vector<int64_t> ns;
    void onMotionData(const uint8_t* frame, int len) override
    {
        if (len != 37)
            return;
        int64_t t = 0;
        std::memcpy(&t, frame + 4 + 4, sizeof t);
        const int64_t d = nowNs() - t;
        std::lock_guard<std::mutex> l(m);
        ns.push_back(d);
    }
};

struct Linked : UdpDispatcher::IDelegate {
    std::vector<Equipment*> devices;
    void onEquipmentLinked(Equipment* e) override { devices.push_back(e); }
};

// Holds one running dispatcher with its linked hubs. The destructor body stops the dispatcher
// before any member is destroyed; otherwise it could still call receivers or the link delegate,
// which are destroyed before it.
struct Rig {
    UdpDispatcher d;
    Linked linked;
    std::vector<netns::UdpPeer> hubs;
    // Held by pointer because devices keep the raw address, which must not move when the vector
    // grows.
    std::vector<std::unique_ptr<Latencies>> receivers;
    long dispatcherTid = 0;

    bool up()
    {
        NetAddress host("10.213.0.1", 7009);
        int code = 0;
        d.setHostAddress(host, &code);
        if (!d.start(&linked))
            return false;
        QThread::msleep(100);
        // Runs on the thread that the context object lives in, and blocks so that the id is stored
        // before setup goes on. It is the kernel's thread id, the one that names the entries under
        // /proc/self/task.
        QMetaObject::invokeMethod(d.thread(), [&] { dispatcherTid = long(syscall(SYS_gettid)); },
                                  Qt::BlockingQueuedConnection);
        for (int i = 0; i < kHubs; ++i) {
            hubs.emplace_back(netns::hubUdpSocket("10.213.0." + std::to_string(i + 2), 7009));
            // A first motion frame makes the hub known to the dispatcher. It goes out before a
            // receiver is attached.
            hubs.back().sendTo("10.213.0.1", 7009, stampedMotion(0, 1));
        }
        if (!waitFor([&] { return linked.devices.size() == size_t(kHubs); }))
            return false;
        for (Equipment* e : linked.devices) {
            receivers.push_back(std::make_unique<Latencies>());
            e->setAsyncDelegate(receivers.back().get());
        }
        return true;
    }
    ~Rig() { d.stop(); }
};

void BM_Stream(benchmark::State& state)
{
    if (!netns::available()) {
        state.SkipWithError("network namespaces unavailable (root needed)");
        return;
    }
    Rig rig;
    if (!rig.up()) {
        state.SkipWithError("hubs did not link");
        return;
    }
    for (auto _ : state) {
        // Drops samples left from before this pass.
        for (auto& r : rig.receivers) {
            std::lock_guard<std::mutex> l(r->m);
            r->ns.clear();
        }
        const double cpu0 = cpuSeconds(), disp0 = cpuSeconds(rig.dispatcherTid);
        const auto t0 = std::chrono::steady_clock::now();
        std::atomic<bool> done{false};
        std::thread sender([&] {
            // 120 ticks per second; every tick each hub sends one frame per sensor.
            const auto period = std::chrono::nanoseconds(1000000000 / kRate);
            auto next = std::chrono::steady_clock::now();
            uint8_t seq = 0;
            // 360 ticks make 3 s; with 21 sensors and 8 hubs that is 60480 frames. The sequence
            // byte wraps after 255.
            for (int tick = 0; tick < kRate * 3; ++tick) {
                for (int s = 1; s <= kSensors; ++s)
                    for (auto& h : rig.hubs)
                        h.sendTo("10.213.0.1", 7009, stampedMotion(seq, uint8_t(s)));
                ++seq;
                // The deadline advances by a fixed period instead of being taken from the current
                // time, so time spent sending does not add up to drift. After a late tick the next
                // sleeps are shorter or return at once.
                next += period;
                std::this_thread::sleep_until(next);
            }
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        sender.join();
        // Gives frames still in flight time to arrive before the lists are copied.
        QThread::msleep(50);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::vector<int64_t> all;
        for (auto& r : rig.receivers) {
            std::lock_guard<std::mutex> l(r->m);
            all.insert(all.end(), r->ns.begin(), r->ns.end());
        }
        std::sort(all.begin(), all.end());
        // The percentiles and the maximum below need at least one sample.
        if (all.empty())
            continue;
        state.counters["frames"] = double(all.size());
        state.counters["p50_ms"] = double(all[all.size() / 2]) / 1e6;
        // With 60480 samples the index is 59875, rounded down.
        state.counters["p99_ms"] = double(all[all.size() * 99 / 100]) / 1e6;
        state.counters["max_ms"] = double(all.back()) / 1e6;
        state.counters["waits_5ms"] = double(std::count_if(all.begin(), all.end(), [](int64_t v) { return v >= 5000000; }));
        // Percent of one core; the process figure below can pass 100 when several threads are
        // busy.
        state.counters["dispatcher_cpu_pct"] = 100.0 * (cpuSeconds(rig.dispatcherTid) - disp0) / secs;
        state.counters["process_cpu_pct"] = 100.0 * (cpuSeconds() - cpu0) / secs;
    }
}
BENCHMARK(BM_Stream)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_IdleLinkedHubs(benchmark::State& state)
{
    if (!netns::available()) {
        state.SkipWithError("network namespaces unavailable (root needed)");
        return;
    }
    Rig rig;
    if (!rig.up()) {
        state.SkipWithError("hubs did not link");
        return;
    }
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        QThread::sleep(3); // this thread idles too: only the dispatcher and the IO threads count
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.counters["process_cpu_pct"] = 100.0 * (cpuSeconds() - cpu0) / secs;
    }
}
BENCHMARK(BM_IdleLinkedHubs)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Flood(benchmark::State& state)
{
    if (!netns::available()) {
        state.SkipWithError("network namespaces unavailable (root needed)");
        return;
    }
    // The addresses are added once per process, as the function may be called again. They must
    // exist before the sender sockets are opened on them.
    static bool added = false;
    if (!added) {
        for (int net = 1; net <= 2; ++net)
            for (int i = 1; i <= 150; ++i)
                netns::addHubAddress("10.213." + std::to_string(net) + "." + std::to_string(i) + "/16");
        added = true;
    }
    Rig rig;
    if (!rig.up()) {
        state.SkipWithError("hubs did not link");
        return;
    }
    // The linked hubs' receivers are slow, as an IO thread held in a long exchange.
    std::vector<netns::UdpPeer> senders;
    for (int net = 1; net <= 2; ++net)
        for (int i = 1; i <= 150; ++i)
            senders.emplace_back(netns::hubUdpSocket("10.213." + std::to_string(net) + "." + std::to_string(i), 7009));
    for (auto _ : state) {
        // Taken after the rig and the sender sockets exist, so that only the flood's own growth
        // counts.
        const long rss0 = residentKiB();
        std::atomic<bool> done{false};
        std::thread sender([&] {
            const std::vector<uint8_t> partial = {'z', 'z', 'z', 'z', 'z', 'z', 'O', 'K'};
            const auto t0 = std::chrono::steady_clock::now();
            auto next = t0;
            size_t k = 0;
            while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
                // 1,000 datagrams every 10 ms.
                for (int i = 0; i < 1000; ++i, ++k) {
                    // Every fourth datagram is a motion frame, taken from the linked hubs in turn:
                    // k = 0 uses hub 0, k = 4 hub 1 and k = 32 hub 0 again. That is 250 of each
                    // 1,000.
                    if (k % 4 == 0)
                        rig.hubs[k / 4 % kHubs].sendTo("10.213.0.1", 7009, stampedMotion(uint8_t(k), 1));
                    else
                        senders[k % senders.size()].sendTo("10.213.0.1", 7009, partial);
                }
                // A batch that overruns its 10 ms is made up by shorter sleeps after it.
                next += std::chrono::milliseconds(10);
                std::this_thread::sleep_until(next);
            }
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        sender.join();
        state.counters["rss_growth_MiB"] = double(residentKiB() - rss0) / 1024.0;
        const DiscoveryCounters c = rig.d.thread()->countersSnapshot();
        state.counters["received"] = double(c.received);
        state.counters["partial_dropped"] = double(c.partialDropped);
    }
}
BENCHMARK(BM_Flood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    std::string reason;
    // A network namespace belongs to a thread and is inherited by the threads it starts, so this
    // comes before Qt or the dispatcher can start one. On failure the program goes on and each
    // benchmark reports itself as skipped.
    if (!netns::enter(&reason))
        std::fprintf(stderr, "network namespaces unavailable (%s)\n", reason.c_str());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
