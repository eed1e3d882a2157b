// Codec throughput: scan and decode of motion frames, scan only, decode only, command
// build. Items per second are sensor records (or frames built). Compare them in one run:
//   taskset -c N codec_bench --benchmark_filter='Scan|Decode' --benchmark_repetitions=10
//                            --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "bench_stream.h"
#include "zucore/comm/internal/crc8.h"
#include "zucore/comm/internal/msgids.h"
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

// The bound of the decoder: the library's own start-byte search and the decoder's own frame
// check over the same bytes, frame by frame, with nothing queued or decoded: a motion frame's
// CRC-8 over its fixed length as the decoder runs it (crc8Fixed), any other frame's over the
// length its header gives. Returns the frames that passed.
__attribute__((noinline)) size_t searchAndCheck(const uint8_t* b, size_t n)
{
    using zucore::comm::kMotionFrameBytes;
    size_t frames = 0;
    size_t pos = 0;
    while (n - pos > zucore::comm::kMinFrameBytes) {
        const void* next = std::memchr(b + pos, zucore::comm::kFrameStart, n - pos - zucore::comm::kMinFrameBytes);
        if (!next)
            break;
        pos = static_cast<size_t>(static_cast<const uint8_t*>(next) - b);
        const uint8_t* f = b + pos;
        if (f[1] == 9 && n - pos >= kMotionFrameBytes) {
            if (f[kMotionFrameBytes - 1] == zucore::comm::kFrameEnd &&
                zucore::comm::crc8Fixed<kMotionFrameBytes - 2>(f) == f[kMotionFrameBytes - 2]) {
                ++frames;
                pos += kMotionFrameBytes;
            } else {
                pos += 1;
            }
            continue;
        }
        const size_t len = zucore::comm::expectedFrameLength(f);
        if (len >= zucore::comm::kMinFrameBytes && len <= n - pos && f[len - 1] == zucore::comm::kFrameEnd &&
            zucore::comm::crc8(f, len - 2) == f[len - 2]) {
            ++frames;
            pos += len;
        } else {
            pos += 1;
        }
    }
    return frames;
}

// The decode loop (motion frames decoded as the scan finds them, any other message
// through the queue) and its bound, timed in turn in the same
// process over the same bytes (goal: the decoder at 0.5 of the bound or more). Run it
// pinned to one CPU: taskset -c N codec_bench --benchmark_filter=AgainstItsBound
void BM_DecodeAgainstItsBound(benchmark::State& state)
{
    const auto& s = stream();
    using Clock = std::chrono::steady_clock;
    std::vector<double> ratios, decodeRates, boundRates;
    uint8_t record[128];
    // room for every motion frame of a piece
    std::vector<zucore::comm::HWCP_MOTIONRECORD> run(kPiece / 37 + 1);
    for (auto _ : state) {
        MsgCodec codec;
        codec.create(MsgCodec::Kova);
        size_t records = 0, frames = 0;
        auto t0 = Clock::now();
        for (size_t at = 0; at < s.bytes.size(); at += kPiece) {
            records +=
                codec.feedMotion(s.bytes.data() + at, std::min(kPiece, s.bytes.size() - at), run.data(), run.size());
            uint32_t id = 0;
            while (codec.currentMessageId(&id)) {
                codec.countMotionFrame();
                records += codec.decodeCurrent(zucore::comm::kMsgMotionRecord, record, sizeof record, true) != 0;
            }
        }
        const double decode = std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(record);
        benchmark::DoNotOptimize(run.data());
        t0 = Clock::now();
        for (size_t at = 0; at < s.bytes.size(); at += kPiece)
            frames += searchAndCheck(s.bytes.data() + at, std::min(kPiece, s.bytes.size() - at));
        const double bound = std::chrono::duration<double>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(frames);
        decodeRates.push_back(records / decode);
        boundRates.push_back(frames / bound);
        ratios.push_back(decodeRates.back() / boundRates.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["decode_Mrecords_s"] = median(decodeRates) / 1e6;
    state.counters["bound_Mframes_s"] = median(boundRates) / 1e6;
    state.counters["ratio_goal_0.5"] = median(ratios);
}
BENCHMARK(BM_DecodeAgainstItsBound)->Iterations(15)->Unit(benchmark::kMillisecond);

// N motion frames fed in one call and popped only afterwards, as a caller that hands a
// whole recording over at once does: the queue grows to N entries. The time per frame
// stays flat in N when the queue grows geometrically.
void BM_FeedAllInOneCall(benchmark::State& state)
{
    static const hubsim::wire::Stream s = vsbench::motionStream(400000, 77);
    const size_t frames = static_cast<size_t>(state.range(0));
    const size_t bytes = frames < s.frames.size() ? static_cast<size_t>(s.frames[frames].offset) : s.bytes.size();
    size_t popped = 0;
    for (auto _ : state) {
        MsgCodec codec;
        codec.create(MsgCodec::Kova);
        codec.feed(s.bytes.data(), bytes);
        while (codec.popMessage())
            ++popped;
    }
    state.SetItemsProcessed(static_cast<int64_t>(popped));
    state.counters["ns_per_frame"] =
        benchmark::Counter(static_cast<double>(popped), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FeedAllInOneCall)->Arg(50000)->Arg(100000)->Arg(200000)->Arg(400000)->Unit(benchmark::kMillisecond);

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
