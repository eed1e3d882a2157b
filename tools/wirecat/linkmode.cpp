// wirecat --link PATH --kova-start [--seconds N] [--gyro M]: opens a serial link (a port
// or a pseudo-terminal), starts a Kova hub's streaming on the link's IO thread and prints
// the start results and the per-sensor rates.
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <QtGlobal>

#include "zucore/comm/iothread.h"
#include "zucore/comm/kovaprotocol.h"
#include "zucore/comm/serialportdevice.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

// Covers 0 to 6; other values, such as the -1 that stands for a result not yet stored, give
// "unknown".
const char* resultText(int r)
{
    static const char* const texts[] = {"success", "acknowledgement refused", "answer refused", "time-out",
                                        "link failure", "event notice instead", "no items"};
    return r >= 0 && r <= 6 ? texts[r] : "unknown";
}

std::string versionText(const kova::HWCP_VERSION& v)
{
    return std::to_string(v.field[0]) + "." + std::to_string(v.field[1]) + "." + std::to_string(v.field[2]) +
           "." + std::to_string(v.field[3]);
}

// The link's worker: opens the port on the IO thread, polls it every 5 ms, counts motion.
class LinkWorker : public IOThread::IDelegate, public Protocol::IMotionDataDelegate {
public:
    explicit LinkWorker(std::string path) : path_(std::move(path)) {}

    // Reports through opened, which runLinkMode watches from the main thread: 0 while undecided, 1
    // once the port is open, -1 on failure. The -1 ends the main thread's wait early instead of
    // letting it run to its 60 second limit.
    bool onStart() override
    {
        if (!device_.open(QString::fromStdString(path_))) {
            std::fprintf(stderr, "wirecat: cannot open %s\n", path_.c_str());
            opened = -1;
            thread.requestStop();
            return false;
        }
        protocol_ = std::make_unique<KovaProtocol>(&device_);
        protocol_->setMotionDataDelegate(this);
        opened = 1;
        return true;
    }
    // The protocol holds a pointer to the device, so it goes first and the device is closed after
    // it.
    void onStop() override
    {
        protocol_.reset();
        device_.close();
    }
    void poll() override
    {
        // Blocks for at most about 5 ms when the line is quiet, then returns without dispatching.
        if (device_.waitForReadyRead(5))
            protocol_->readAndDispatch();
    }
    void onMotionData(MsgCodec* codec, const uint8_t* frame, size_t len) override
    {
        // Frames of other lengths count neither as received here nor in the codec's loss tracking.
        if (len != 37)
            return;
        codec->countMotionFrame();
        // The sensor id is one byte, so it cannot run past the 256 counters. Relaxed order is
        // enough because the counter publishes no other data.
        received[frame[3]].fetch_add(1, std::memory_order_relaxed);
    }
    // Gives 0 once onStop has dropped the protocol, so the loss counts have to be collected while
    // the link is still open. The stop task does this on the IO thread.
    uint32_t lost(int id)
    {
        return protocol_ ? protocol_->codec().lostCount(id) : 0;
    }
    KovaProtocol* protocol() { return protocol_.get(); }

    IOThread thread;
    std::atomic<int> opened{0};
    std::atomic<uint64_t> received[256] = {};

private:
    std::string path_;
    // Declared before protocol_, so it is destroyed after the object that points to it.
    SerialPortDevice device_;
    std::unique_ptr<KovaProtocol> protocol_;
};

// The serial port runs on a plain thread without an event loop and waits by blocking, so
// Qt's note that its socket notifiers cannot be used there is expected; anything else passes.
QtMessageHandler gPreviousHandler = nullptr;
// A Qt message handler is a plain function with no user data, which is why the previous handler is
// kept in a global.
void linkMessages(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (msg.startsWith(QLatin1String("QSocketNotifier: Can only be used with threads started with QThread")))
        return;
    if (gPreviousHandler)
        gPreviousHandler(type, ctx, msg);
}

} // namespace

int runLinkMode(int argc, char** argv)
{
    std::string path;
    bool kovaStart = false;
    double seconds = 3;
    int gyro = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--link" && i + 1 < argc)
            path = argv[++i];
        else if (a == "--kova-start")
            kovaStart = true;
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::strtod(argv[++i], nullptr);
        else if (a == "--gyro" && i + 1 < argc)
            gyro = std::atoi(argv[++i]);
        else {
            std::fprintf(stderr, "usage: wirecat --link PATH --kova-start [--seconds N] [--gyro M]\n");
            return 2;
        }
    }
    // Both options are required: a path without --kova-start is refused too.
    if (path.empty() || !kovaStart) {
        std::fprintf(stderr, "usage: wirecat --link PATH --kova-start [--seconds N] [--gyro M]\n");
        return 2;
    }

    // Installed before the IO thread starts, so messages from opening the port already pass
    // through the filter.
    gPreviousHandler = qInstallMessageHandler(linkMessages);
    LinkWorker worker(path);
    std::atomic<int> startResult{-1};
    std::mutex printMutex;
    // Runs on the IO thread, where the protocol is used, and relies on onStart having created it.
    // The captured locals stay valid because each path joins the thread before returning.
    worker.thread.addTask([&] {
        KovaStartInfo info;
        const int r = worker.protocol()->startStreaming(gyro, info);
        // Taken only after startStreaming has returned, so the lock is not held while the hub is
        // answering.
        std::lock_guard<std::mutex> lock(printMutex);
        std::printf("start: %d (%s)\n", r, resultText(r));
        if (r == 0) {
            kova::HWCP_FIRMWARE_VERSION hv;
            std::memcpy(&hv, info.hubVersions + 1, sizeof hv);
            uint32_t number = 0;
            // The identity holds five letters at indexes 1 to 5 and a four-byte number from index
            // 6. memcpy reads it without needing alignment, in the machine's own byte order.
            std::memcpy(&number, info.hubIdentity + 6, 4);
            std::printf("data frequency: %u Hz\n", info.dataFrequency);
            std::printf("hub versions: bootloader %s, application %s\n", versionText(hv.bootloader).c_str(),
                        versionText(hv.application).c_str());
            std::printf("hub identity: %.5s %u\n", reinterpret_cast<const char*>(info.hubIdentity + 1), number);
            std::printf("sensors: %zu serials, %zu versions\n", info.serials.size(), info.versions.size());
            for (const auto& s : info.serials) {
                const uint32_t n = s.number;
                // The precision bounds the letters to five, so no terminating zero is needed, and
                // pads the number to six digits: 42 prints as 000042.
                std::printf("  sensor %3u serial %.5s%.6u\n", unsigned(s.sensorId), s.letters, n);
            }
        }
        std::fflush(stdout);
        // Stored last, after the report is printed, because it releases the main thread to print
        // the per-second lines.
        startResult = r;
    });
    worker.thread.setDelegate(&worker);
    worker.thread.start();

    const auto t0 = std::chrono::steady_clock::now();
    // Ends on a result, a failed open or after 60 seconds. In the last two cases the result is
    // still -1, so rc becomes 1.
    while (startResult.load() < 0 && worker.opened.load() >= 0 &&
           std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int rc = startResult.load() == 0 ? 0 : 1;
    if (rc == 0) {
        uint64_t last[256] = {};
        // Whole seconds only: 2.9 gives two reports, and a value below 1 gives none.
        const int whole = int(seconds);
        for (int s = 1; s <= whole; ++s) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            std::string line;
            uint64_t total = 0;
            int sensors = 0;
            for (int id = 1; id < 256; ++id) {
                const uint64_t now = worker.received[id].load();
                // Tests the running total, so a sensor heard once stays listed and shows :0 in a
                // silent second. The rate is the difference from the last total: 1200 then 1320
                // gives 120.
                if (now == 0)
                    continue;
                ++sensors;
                total += now - last[id];
                line += " " + std::to_string(id) + ":" + std::to_string(now - last[id]);
                last[id] = now;
            }
            std::lock_guard<std::mutex> lock(printMutex);
            std::printf("second %d: %d sensors, %" PRIu64 " frames/s; per sensor%s\n", s, sensors, total,
                        line.c_str());
            std::fflush(stdout);
        }
        // Stop the hub's transmission before the link closes.
        std::atomic<int> stopResult{-1};
        // Plain integers are enough: the task fills them on the IO thread and the main thread
        // reads them only after join.
        uint32_t lost[256] = {};
        worker.thread.addTask(
            [&] {
                stopResult = worker.protocol()->sendFixedCommand(47);
                // Takes in what the hub sent before it stopped, then reads the loss counts.
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
                // This task occupies the IO thread, so it has to poll the link itself to take in
                // the remaining frames.
                while (std::chrono::steady_clock::now() < end)
                    worker.poll();
                for (int id = 1; id < 256; ++id)
                    lost[id] = worker.lost(id);
            },
            1);
        worker.thread.requestStop();
        worker.thread.join();
        std::printf("stop: %d (%s)\n", stopResult.load(), resultText(stopResult.load()));
        uint64_t total = 0, totalLost = 0;
        for (int id = 1; id < 256; ++id) {
            const uint64_t got = worker.received[id].load();
            // A sensor with losses but no received frames is still listed.
            if (got == 0 && lost[id] == 0)
                continue;
            total += got;
            totalLost += lost[id];
            std::printf("sensor %3d received %" PRIu64 " lost %u\n", id, got, lost[id]);
        }
        std::printf("received %" PRIu64 " motion frames, %" PRIu64 " lost\n", total, totalLost);
    } else {
        worker.thread.requestStop();
        worker.thread.join();
    }
    return rc;
}
