// Protocol::readAndDispatch of motion frames from an in-memory link into onMotionData,
// against the codec alone on the same bytes; and the CPU an IO thread spends on an idle
// pseudo-terminal link.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <QString>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "tools/hubsim/wire/hubframes.h"
#include "tools/ptyclaim/ptyclaim.h"
#include "tools/hubsim/wire/motion_packer.h"
#include "zucore/comm/iothread.h"
#include "zucore/comm/msgcodec.h"
#include "zucore/comm/protocol.h"
#include "zucore/comm/serialportdevice.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

std::vector<uint8_t> motionStream(size_t frames)
{
    std::vector<uint8_t> out;
    uint8_t packed[hubsim::wire::kPackedMotionBytes] = {};
    for (size_t i = 0; i < frames; ++i) {
        const double v[3] = {double(i % 7), 1, -1};
        const double a = 0.001 * double(i);
        hubsim::wire::packMotion(hubsim::wire::sampleFromQuaternion(std::cos(a), std::sin(a), 0, 0, v, v),
                                 hubsim::wire::sampleFromQuaternion(std::cos(a), 0, std::sin(a), 0, v, v), packed);
        const auto f = hubsim::wire::motionFrame(uint8_t(i / 17), uint8_t(1 + i % 17), packed);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// Hands out a fixed byte stream in pieces of at most 4096 bytes, as a serial port does.
class MemoryLink : public IODevice {
public:
    explicit MemoryLink(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    void rewind() { pos_ = 0; }
    int64_t bytesAvailable() override { return int64_t(std::min<size_t>(4096, bytes_.size() - pos_)); }
    bool hasError() override { return false; }
    bool write(const uint8_t*, int64_t) override { return true; }
    bool waitForReadyRead(int) override { return pos_ < bytes_.size(); }
    int64_t read(uint8_t* buf, int64_t maxLen) override
    {
        const size_t n = std::min<size_t>(size_t(maxLen), size_t(bytesAvailable()));
        std::memcpy(buf, bytes_.data() + pos_, n);
        pos_ += n;
        return int64_t(n);
    }
    std::string name() const override { return "memory"; }
    int linkType() const override { return SerialLink; }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

struct Counter : Protocol::IMotionDataDelegate {
    void onMotionData(MsgCodec*, const uint8_t* frame, size_t) override { sum += frame[3]; ++frames; }
    uint64_t sum = 0, frames = 0;
};

constexpr size_t kFrames = 17 * 120 * 4;

void BM_ProtocolReadAndDispatch(benchmark::State& state)
{
    const auto stream = motionStream(kFrames);
    MemoryLink link(stream);
    Protocol proto(1, &link, "Kova");
    Counter counter;
    proto.setMotionDataDelegate(&counter);
    for (auto _ : state) {
        link.rewind();
        proto.readAndDispatch();
    }
    benchmark::DoNotOptimize(counter.sum);
    state.SetItemsProcessed(int64_t(counter.frames));
}
BENCHMARK(BM_ProtocolReadAndDispatch);

void BM_CodecOnly(benchmark::State& state)
{
    const auto stream = motionStream(kFrames);
    MsgCodec codec;
    codec.create(MsgCodec::Kova);
    uint64_t sum = 0, frames = 0;
    std::vector<uint8_t> buf(8192);
    for (auto _ : state) {
        for (size_t at = 0; at < stream.size(); at += 4096) {
            const size_t n = std::min<size_t>(4096, stream.size() - at);
            std::memcpy(buf.data(), stream.data() + at, n);
            if (!codec.feed(buf.data(), n))
                continue;
            uint32_t id = 0;
            while (codec.currentMessageId(&id)) {
                const uint8_t* f = nullptr;
                size_t len = 0;
                codec.currentFrame(&f, &len);
                sum += f[3];
                ++frames;
                codec.popMessage();
            }
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(frames));
}
BENCHMARK(BM_CodecOnly);

// An IO thread on an idle pseudo-terminal for 5 s after it opened the port: the process's
// CPU time over wall time. Arg 0 waits as
// the device helpers' loop does (on the link until bytes come, a task is queued or the
// 100 ms idle cap passes); Arg 1 polls the port every 5 ms, as the loop did before.
void BM_IdlePtyIoThreadCpu(benchmark::State& state)
{
    const bool poll5ms = state.range(0) != 0;
    for (auto _ : state) {
        int master = -1, slave = -1;
        std::string name;
        if (!ptyclaim::open(&master, &slave, &name)) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        struct Poller : IOThread::IDelegate {
            SerialPortDevice device;
            std::string path;
            bool poll5ms = false;
            bool onStart() override { return device.open(QString::fromStdString(path)); }
            void onStop() override { device.close(); }
            void poll() override
            {
                if (poll5ms)
                    device.waitForReadyRead(5);
                else
                    device.waitForWork(100);
            }
            void wake() override { device.wake(); }
        } poller;
        poller.path = name;
        poller.poll5ms = poll5ms;
        IOThread thread;
        thread.setDelegate(&poller);
        // the scheduler's CPU time of all threads (finer than the tick-sampled rusage)
        auto cpuSeconds = [] {
            timespec ts{};
            clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
            return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
        };
        thread.start();
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the port opened and settled
        const double cpu0 = cpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(5));
        const double cpu = cpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        thread.requestStop();
        thread.join();
        state.counters["cpu_percent_of_core"] = 100.0 * cpu / wall;
        close(master);
        close(slave);
    }
}
BENCHMARK(BM_IdlePtyIoThreadCpu)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
