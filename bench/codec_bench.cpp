// Codec throughput: scan and decode of motion frames, scan only, decode only, command
// build. Items per second are sensor records (or frames built). Compare them in one run:
//   taskset -c N codec_bench --benchmark_filter='Scan|Decode' --benchmark_repetitions=10
//                            --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_stream.h"
#include "zucore/comm/internal/factory.h"
#include "zucore/comm/msgcodec.h"

namespace {

using zucore::comm::MsgCodec;

constexpr size_t kPiece = 64 * 1024;

const hubsim::wire::Stream& stream()
{
    static const hubsim::wire::Stream s = vsbench::motionStream(200000, 2026);
    return s;
}

void BM_ScanAndDecodeMotion(benchmark::State& state)
{
    const auto& s = stream();
    MsgCodec codec;
    codec.create(MsgCodec::Kova);
    uint8_t record[128];
    size_t records = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < s.bytes.size(); at += kPiece) {
            codec.feed(s.bytes.data() + at, std::min(kPiece, s.bytes.size() - at));
            uint32_t id = 0;
            while (codec.currentMessageId(&id)) {
                codec.countMotionFrame();
                records += codec.decodeCurrent(zucore::comm::kMsgMotionRecord, record,
                                               sizeof record, true) != 0;
            }
        }
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(static_cast<int64_t>(records));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
    state.counters["noise_pct"] = 100.0 * s.junkBytes / s.bytes.size();
}
BENCHMARK(BM_ScanAndDecodeMotion)->Unit(benchmark::kMillisecond);

void BM_ScanOnly(benchmark::State& state)
{
    const auto& s = stream();
    MsgCodec codec;
    codec.create(MsgCodec::Kova);
    size_t frames = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < s.bytes.size(); at += kPiece) {
            codec.feed(s.bytes.data() + at, std::min(kPiece, s.bytes.size() - at));
            while (codec.popMessage())
                ++frames;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);

void BM_DecodeOnly(benchmark::State& state)
{
    const auto& s = stream();
    auto parser = zucore::comm::createParser(MsgCodec::Kova);
    const size_t n = std::min<size_t>(s.frames.size(), 10000);
    uint8_t record[128];
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            const auto& f = s.frames[i].bytes;
            benchmark::DoNotOptimize(parser->decode(zucore::comm::kMsgMotionRecord, f.data(),
                                                    f.size(), record, sizeof record));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_DecodeOnly);

// The decoder alone over every frame of the stream the scan benchmarks read: its rate is
// set beside BM_ScanOnly's (goal: at least half of it).
void BM_DecodeEveryFrame(benchmark::State& state)
{
    const auto& s = stream();
    auto parser = zucore::comm::createParser(MsgCodec::Kova);
    uint8_t record[128];
    for (auto _ : state) {
        for (const auto& frame : s.frames)
            benchmark::DoNotOptimize(parser->decode(
                zucore::comm::kMsgMotionRecord, frame.bytes.data(), frame.bytes.size(), record, sizeof record));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * s.frames.size()));
}
BENCHMARK(BM_DecodeEveryFrame)->Unit(benchmark::kMillisecond);

void BM_CommandBuild(benchmark::State& state)
{
    MsgCodec codec;
    codec.create(MsgCodec::Kova);
    const uint8_t value6 = 6;
    const char text[] = "ssid:password";
    std::vector<uint8_t> block(512, 0x5A);
    size_t frames = 0;
    for (auto _ : state) {
        size_t len = 0;
        benchmark::DoNotOptimize(codec.buildCommand(0, &len));
        benchmark::DoNotOptimize(codec.buildCommand(0x20000026, &len, &value6, 1, 5));
        benchmark::DoNotOptimize(codec.buildCommand(23, &len, text, sizeof text));
        benchmark::DoNotOptimize(codec.buildCommand(0x4000001C, &len, block.data(), block.size()));
        frames += 4;
    }
    state.SetItemsProcessed(static_cast<int64_t>(frames));
}
BENCHMARK(BM_CommandBuild);

} // namespace

BENCHMARK_MAIN();
