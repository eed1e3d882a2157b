// A 59-joint frame of 354 values: the channel's plain and gzip encoders and its request
// reader, each beside the protobuf library's own call on the same message; and the gzip
// channel at W's live pace (960 frames/s) beside its peer, the plain encoder plus one
// deflate of the same bytes by zlib, in CPU time per frame.
#include <benchmark/benchmark.h>

#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <time.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/output/advbvhencoders.h"

namespace {

// Returns 1480 bytes: a 64-byte header, zero where nothing is written, then the values from offset
// 64. The header fields sit at unaligned offsets such as 2 and 6, hence memcpy rather than a cast.
// The count 354 appears in the size, the header and the loop, and the three must agree.
QByteArray benchFrame()
{
    QByteArray f(64 + 4 * 354, '\0');
    const uint32_t version = 0x01000003u, count = 354;
    std::memcpy(f.data() + 2, &version, 4);
    std::memcpy(f.data() + 6, &count, 4);
    // Six characters without a terminator; the zero fill behind them ends the name.
    std::memcpy(f.data() + 22, "Char00", 6);
    for (int i = 0; i < 354; ++i) {
        const float v = 0.001f * float(i);
        std::memcpy(f.data() + 64 + 4 * i, &v, 4);
    }
    return f;
}

void BM_PlainEncoder(benchmark::State& s)
{
    const QByteArray f = benchFrame();
    // The encoder and the output array outlive the iterations, so whatever storage they keep is
    // paid for once, not per message.
    YTAdvBvhMessageEncoder e;
    QByteArray out;
    for (auto _ : s) {
        e.encodeBvh(f.constData(), f.size(), out, 5);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainEncoder);

void BM_PlainPeer_SerializeToArray(benchmark::State& s)
{
    const QByteArray f = benchFrame();
    VexoPlugs::VEXO_PLUGIN_MESSAGE m;
    // SerializeToArray below is told the message size, not the size of this buffer, so 8192 bytes
    // must hold the whole message.
    std::vector<char> buf(8192);
    for (auto _ : s) {
        advbvh::buildFrameMessage(f.constData(), f.size(), 5, m);   // the same message, built alike
        const int n = int(m.ByteSizeLong());
        m.SerializeToArray(buf.data(), n);
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_PlainPeer_SerializeToArray);

void BM_GzipEncoder(benchmark::State& s)
{
    const QByteArray f = benchFrame();
    YTAdvBvhCompressedMessage e;
    QByteArray out;
    for (auto _ : s) {
        e.encodeBvh(f.constData(), f.size(), out, 5);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GzipEncoder);

void BM_GzipPeer_GzipOutputStream(benchmark::State& s)
{
    const QByteArray f = benchFrame();
    VexoPlugs::VEXO_PLUGIN_MESSAGE m;
    for (auto _ : s) {
        advbvh::buildFrameMessage(f.constData(), f.size(), 5, m);
        // The string and the gzip stream with its deflate state are made anew in each iteration,
        // so their set-up counts in the measured time.
        std::string out;
        google::protobuf::io::StringOutputStream raw(&out);
        google::protobuf::io::GzipOutputStream::Options o;
        o.format = google::protobuf::io::GzipOutputStream::GZIP;
        google::protobuf::io::GzipOutputStream gz(&raw, o);
        m.SerializeToZeroCopyStream(&gz);
        // Close ends the deflate stream and writes the gzip trailer; before it the string does not
        // hold a complete gzip member.
        gz.Close();
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_GzipPeer_GzipOutputStream);

// CPU time of the process in microseconds.
double cpuMicros()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e6 + double(ts.tv_nsec) / 1e3;
}

// Runs `encode` for 8 frames every 1/120 s for the given seconds; CPU microseconds per frame.
template <class Encode> double atLivePace(double seconds, Encode&& encode)
{
    using clock = std::chrono::steady_clock;
    // 3 seconds give 360 ticks and 2880 calls. Less than 1/120 s would give 0 ticks and a division
    // by zero at the end; paceSeconds stays at 0.5 or more.
    const int ticks = int(seconds * 120.0);
    const auto start = clock::now();
    const double cpu0 = cpuMicros();
    for (int t = 0; t < ticks; ++t) {
        // Each due time is counted from the start, so a late wake-up does not shift later ticks,
        // and an overdue tick runs at once. Multiplying before dividing keeps the rounding under a
        // microsecond: ticks 1, 2, 3 fall at 8333, 16666 and 25000. The 64-bit product is needed
        // because a 32-bit one overflows from tick 2148, about 18 seconds in.
        std::this_thread::sleep_until(start + std::chrono::microseconds(int64_t(t) * 1000000 / 120));
        for (int a = 0; a < 8; ++a)
            encode(a);
    }
    return (cpuMicros() - cpu0) / double(ticks * 8);
}

double paceSeconds()
{
    const char* env = std::getenv("VS_PACE_SECONDS");
    // Unset gives 3 seconds; text that is no number reads as 0 and is raised to 0.5, which is 60
    // ticks.
    return env ? std::max(0.5, std::atof(env)) : 3.0;
}

void BM_GzipChannelAt960(benchmark::State& s)
{
    const QByteArray f = benchFrame();
    YTAdvBvhCompressedMessage e;
    QByteArray out;
    double perFrame = 0;
    for (auto _ : s) {
        perFrame = atLivePace(paceSeconds(), [&](int a) {
            e.encodeBvh(f.constData(), f.size(), out, unsigned(a + 1));
            benchmark::DoNotOptimize(out.data());
        });
    }
    s.counters["cpu_us_per_frame"] = perFrame;
}
// One iteration is a whole paced run, mostly sleep, so the reported time follows the pace; the
// result to compare is cpu_us_per_frame.
BENCHMARK(BM_GzipChannelAt960)->Iterations(1)->Unit(benchmark::kMillisecond);

// The peer: the plain encoder, then one deflate of its message bytes by a zlib stream kept
// and reset, as a program that compressed the plain channel would.
void BM_GzipPeerAt960_PlainPlusDeflate(benchmark::State& s)
{
    const QByteArray f = benchFrame();
    YTAdvBvhMessageEncoder e;
    QByteArray out;
    z_stream z{};
    // 15 is the largest window, and adding 16 asks zlib for a gzip wrapper instead of its own.
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Must take a whole compressed message, since deflate is called just once per frame.
    std::vector<Bytef> packed(1 << 16);
    double perFrame = 0;
    for (auto _ : s) {
        perFrame = atLivePace(paceSeconds(), [&](int a) {
            e.encodeBvh(f.constData(), f.size(), out, unsigned(a + 1));
            // After Z_FINISH the stream takes no new input until it is reset; the reset keeps its
            // memory and settings.
            deflateReset(&z);
            // Skips the 8 bytes of marker and size in front of the body, so only the protobuf
            // bytes are compressed.
            z.next_in = reinterpret_cast<Bytef*>(out.data() + 8);
            z.avail_in = uInt(out.size() - 8);
            z.next_out = packed.data();
            z.avail_out = uInt(packed.size());
            deflate(&z, Z_FINISH);
            benchmark::DoNotOptimize(packed.data());
        });
    }
    deflateEnd(&z);
    s.counters["cpu_us_per_frame"] = perFrame;
}
BENCHMARK(BM_GzipPeerAt960_PlainPlusDeflate)->Iterations(1)->Unit(benchmark::kMillisecond);

// How the channel encoded before it kept its stream: a gzip stream of the protocol
// library made for every frame.
void BM_GzipFreshStreamAt960(benchmark::State& s)
{
    const QByteArray f = benchFrame();
    VexoPlugs::VEXO_PLUGIN_MESSAGE m;
    double perFrame = 0;
    for (auto _ : s) {
        perFrame = atLivePace(paceSeconds(), [&](int a) {
            advbvh::buildFrameMessage(f.constData(), f.size(), unsigned(a + 1), m);
            std::string out;
            google::protobuf::io::StringOutputStream raw(&out);
            google::protobuf::io::GzipOutputStream::Options o;
            o.format = google::protobuf::io::GzipOutputStream::GZIP;
            o.buffer_size = 64 * 1024;
            google::protobuf::io::GzipOutputStream gz(&raw, o);
            // The partial form skips the check for required fields, which
            // SerializeToZeroCopyStream makes first.
            m.SerializePartialToZeroCopyStream(&gz);
            gz.Close();
            benchmark::DoNotOptimize(out.data());
        });
    }
    s.counters["cpu_us_per_frame"] = perFrame;
}
BENCHMARK(BM_GzipFreshStreamAt960)->Iterations(1)->Unit(benchmark::kMillisecond);

// Even entries ask for a header with a tag, odd ones for the actor list without one, so body
// lengths differ and a reader has to follow each size.
std::vector<std::string> requestBodies()
{
    std::vector<std::string> r;
    for (int i = 0; i < 1000; ++i) {
        VexoPlugs::VEXO_PLUGIN_MESSAGE m;
        m.set_message(VexoPlugs::VEXO_PLUGIN_MESSAGE::COMMAND);
        m.mutable_command()->set_cmdtype(i % 2 ? VexoPlugs::COMMAND::Command_Query_ActorList
                                               : VexoPlugs::COMMAND::Command_Query_BVH_Header);
        if (i % 2 == 0) m.mutable_command()->set_actortag(uint32_t(i));
        r.push_back(m.SerializeAsString());
    }
    return r;
}

void BM_RequestReader(benchmark::State& s)
{
    // Built before the timed loop: 1000 messages back to back, each a marker, a 4-byte size in
    // host byte order and the body.
    QByteArray stream;
    for (const std::string& b : requestBodies()) {
        stream += "AAAA";
        const int32_t n = int32_t(b.size());
        stream.append(reinterpret_cast<const char*>(&n), 4);
        stream.append(b.data(), int(b.size()));
    }
    for (auto _ : s) {
        // A new reader for each pass, so nothing left from the last one carries over. One
        // iteration covers 1000 requests fed in a single call; divide by 1000 for the cost of one.
        advbvh::RequestReader reader;
        std::vector<advbvh::Request> out;
        out.reserve(1000);
        reader.feed(stream.constData(), stream.size(), out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RequestReader);

void BM_RequestPeer_ParseFromArray(benchmark::State& s)
{
    const std::vector<std::string> bodies = requestBodies();
    for (auto _ : s) {
        // Making and destroying the 1000 messages is timed too, as the output vector is in
        // BM_RequestReader; here the bodies come already split, without markers or sizes.
        std::vector<VexoPlugs::VEXO_PLUGIN_MESSAGE> out(1000);
        for (size_t i = 0; i < bodies.size(); ++i) out[i].ParseFromArray(bodies[i].data(), int(bodies[i].size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_RequestPeer_ParseFromArray);

}  // namespace

BENCHMARK_MAIN();
