// Fan-out of the broadcaster: 960 frames/s (8 actors at 120 Hz) from a feeder thread into
// BroadcasterEx::onBvhFrame, sent by the socket thread as binary frames to 16 TCP peers on
// loopback. Each peer checks the sequence number carried in the first value and times
// every frame from the callback's entry to its arrival (an upper bound of the time to the
// socket write). With Arg 1 a seventeenth peer connects and never reads: the others' p99
// is compared with the run without it.
//
// BM_FanOutUnderFlood: the same frames on the protobuf channel (gzip frames) to 4 reading
// peers, while 10 peers (Arg 10) send header and actor-list questions, plain and gzip, as
// fast as the channel takes them and never read; max_gap_ms is the longest time between
// two frames at one reader (frames come every 8.3 ms). Arg 0 is the run without them.
//
// VS_FANOUT_SECONDS sets the measured time (default 10, the smoke run; 600 is the full run).
#include <benchmark/benchmark.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "bench/output/latencypeers.h"
#include "common/broadcastex/VEXO_PLUG_MESSAGE.pb.h"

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
    for (int i = 0; i < 7; ++i)  // the first value whether or not a reference block leads
        std::memcpy(f.data() + 64 + 4 * i, &s, 4);
    return f;
}

// ---- the protobuf channel's peers, with their own framing ------------------------------

std::string gzipOf(const std::string& plain)
{
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(plain.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string gunzipOf(const uint8_t* data, size_t size)
{
    z_stream z{};
    inflateInit2(&z, 16 + MAX_WBITS);
    std::string out;
    char chunk[16384];
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    int r = Z_OK;
    while (r == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        r = inflate(&z, Z_NO_FLUSH);
        out.append(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    return out;
}

std::string framed(const char* marker, const std::string& body)
{
    const std::string b = marker[0] == 'C' ? gzipOf(body) : body;
    const int32_t n = int32_t(b.size());
    std::string out(marker, 4);
    out.append(reinterpret_cast<const char*>(&n), 4);
    return out + b;
}

// COMMAND{CmdType, ActorTag} by hand: Message 0, field 4 the command.
std::string command(int type, int tag = -1)
{
    std::string cmd{char(0x08), char(type)};
    if (tag >= 0)
        cmd += std::string{char(0x10), char(tag)};
    return std::string{char(0x08), char(0x00), char(0x22), char(cmd.size())} + cmd;
}

// One message of the channel: "AAAA"/"CCCC", a 32-bit size, the body; the sequence
// number of a FRAME_DATA message (its first value), -1 for the others.
bool splitMessage(const uint8_t* data, size_t size, size_t* length, int64_t* seq)
{
    if (size < 8)
        return false;
    int32_t n;
    std::memcpy(&n, data + 4, 4);
    if (n < 0 || size - 8 < size_t(n))
        return false;
    *length = 8 + size_t(n);
    const std::string body = data[0] == 'C' ? gunzipOf(data + 8, size_t(n))
                                            : std::string(reinterpret_cast<const char*>(data + 8), size_t(n));
    VexoPlugs::VEXO_PLUGIN_MESSAGE msg;
    *seq = -1;
    if (msg.ParsePartialFromString(body) && msg.message() == VexoPlugs::VEXO_PLUGIN_MESSAGE::FRAME_DATA &&
        msg.frame().motiondata_size() > 0)
        *seq = int64_t(msg.frame().motiondata(0));
    return true;
}

// Peers that send questions as fast as the channel takes them and read nothing.
class Flooders
{
public:
    Flooders(int port, int count)
    {
        const std::string one = framed("AAAA", command(6)) + framed("CCCC", command(6, 7)) +
            framed("AAAA", command(7)) + framed("CCCC", command(7));
        for (int i = 0; i < 2000; ++i)
            m_batch += one;
        for (int i = 0; i < count; ++i) {
            const int fd = latencypeers::connectTo(port, false);
            if (fd >= 0)
                m_fds.push_back(fd);
        }
        if (!m_fds.empty())
            m_thread = std::thread([this] { run(); });
    }
    ~Flooders()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : m_fds)
            ::close(fd);
    }
    uint64_t bytesSent() const { return m_sent; }

private:
    void run()
    {
        std::vector<size_t> at(m_fds.size(), 0);
        std::vector<pollfd> p;
        for (int fd : m_fds)
            p.push_back({fd, POLLOUT, 0});
        while (!m_stop) {
            if (::poll(p.data(), p.size(), 50) <= 0)
                continue;
            for (size_t k = 0; k < p.size(); ++k) {
                if (!(p[k].revents & POLLOUT))
                    continue;
                const ssize_t n =
                    ::send(p[k].fd, m_batch.data() + at[k], m_batch.size() - at[k], MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) {
                    m_sent += uint64_t(n);
                    at[k] = (at[k] + size_t(n)) % m_batch.size();
                }
            }
        }
    }

    std::string m_batch;
    std::vector<int> m_fds;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_sent{0};
};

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

void BM_FanOutUnderFlood(benchmark::State& state)
{
    latencypeers::app("fanout_bench");
    const int flooders = int(state.range(0));
    const char* env = std::getenv("VS_FANOUT_SECONDS");
    const double seconds = env ? std::max(1.0, std::atof(env)) : 10.0;
    constexpr int kReaders = 4;
    latencypeers::LatencyResult result;
    size_t sent = 0;
    uint64_t floodBytes = 0;
    for (auto _ : state) {
        latencypeers::Broadcaster b(kActors, true);
        std::vector<int> fds = latencypeers::connectClients(b.port, kReaders, false);
        Flooders flood(b.port, flooders);
        latencypeers::LatencyRun run;
        run.readers = fds;
        run.seconds = seconds;
        run.total = size_t(seconds * 120.0) * kActors;
        run.perTick = kActors;
        run.split = splitMessage;
        run.send = [&](uint32_t seq, int a, const std::function<void()>& stamp) {
            const QByteArray f = frameOf(a, seq);
            stamp();
            b.onBvhFrame(reinterpret_cast<const uint8_t*>(f.constData()), f.size());
        };
        result = latencypeers::runLatency(run);
        state.SetIterationTime(seconds);
        sent = run.total;
        floodBytes = flood.bytesSent();
        for (int fd : fds)
            ::close(fd);
    }
    latencypeers::report(state, result, sent, kReaders, "lost_per_reading_peer");
    state.counters["flood_MiB"] = double(floodBytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_FanOut)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FanOutUnderFlood)->Arg(0)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
