// Fan-out of the broadcaster: 960 frames/s (8 actors at 120 Hz) from a feeder thread into
// BroadcasterEx::onBvhFrame, sent by the socket thread as binary frames to 16 TCP peers on
// loopback. Each peer checks the sequence number carried in the first value and times
// every frame from the callback's entry to its arrival (an upper bound of the time to the
// socket write). With Arg 1 a seventeenth peer connects and never reads: the others' p99
// is compared with the run without it.
//
// VS_FANOUT_SECONDS sets the measured time (default 10, the smoke run; 600 is the full run).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/output/latencypeers.h"

namespace {

constexpr int kActors = 8;
constexpr int kPeers = 16;
constexpr int kValues = 180;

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

void BM_FanOut(benchmark::State& state)
{
    latencypeers::app("fanout_bench");
    const bool stalled = state.range(0) != 0;
    const char* env = std::getenv("VS_FANOUT_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 10.0;
    latencypeers::LatencyResult result;
    size_t sent = 0;
    for (auto _ : state) {
        latencypeers::Broadcaster b(kActors);
        std::vector<int> fds = latencypeers::connectClients(b.port, kPeers, stalled);
        latencypeers::LatencyRun run;
        run.readers.assign(fds.begin(), fds.begin() + kPeers);
        run.seconds = seconds;
        run.total = size_t(seconds * 120.0) * kActors;
        run.perTick = kActors;
        run.frameLength = [](const uint8_t*) { return size_t(64 + 4 * kValues); };
        run.send = [&](uint32_t seq, int a, const std::function<void()>& stamp) {
            const QByteArray f = frameOf(a, seq);
            stamp();
            b.onBvhFrame(reinterpret_cast<const uint8_t*>(f.constData()), f.size());
        };
        result = latencypeers::runLatency(run);
        state.SetIterationTime(seconds);
        sent = run.total;
        for (int fd : fds)
            ::close(fd);
    }
    latencypeers::report(state, result, sent, kPeers, "lost_per_reading_peer");
}

}  // namespace

BENCHMARK(BM_FanOut)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
