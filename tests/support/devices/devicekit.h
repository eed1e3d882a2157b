#pragma once
// Devices for tests: the real helpers and workers over the simulated hub's fake link in
// virtual time, a result log kept on the GUI thread, and waits that run the event loop.
#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/hublink/fakehublink.h"
#include "tools/hubsim/hub.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelperimpl.h"
#include "zucore/comm/legacyhelperimpl.h"
#include "zucore/comm/requireresult.h"

namespace devicekit {

// The process's Qt application; the calling thread is the GUI thread.
QCoreApplication& app();
// Runs the event loop until done() or timeoutMs of real time passed; done()'s last value.
bool processUntil(const std::function<bool()>& done, int timeoutMs = 60000);
// Runs the event loop for msecs of real time.
void processFor(int msecs);

struct Seen {
    int type = 0;
    int code = 0;
    int id = 0;
    bool onGuiThread = false;
    std::string text;                 // identity, router name, address ...
    std::string password;             // the router result's password
    std::vector<int> ids;             // sensor ids of list results
    std::vector<zucore::comm::SensorInfo> sensors;
    std::vector<uint32_t> values;     // per-sensor values of the correction map
};

class ResultLog : public zucore::comm::Equipment::IDelegate {
public:
    ResultLog();
    int onResult(zucore::comm::RequireResult* result, zucore::comm::Equipment* equipment) override;
    // Waits for the n-th result (1-based); false on time-out.
    bool waitCount(size_t n, int timeoutMs = 60000);
    size_t count(int id, int code) const;
    std::vector<Seen> seen;

private:
    std::thread::id gui_;
};

// Frames that reached a motion receiver, with the thread they came on.
class MotionLog : public zucore::comm::Equipment::IAsyncDelegate {
public:
    void onMotionData(const uint8_t* frame, int len) override;
    size_t count() const;
    std::vector<std::vector<uint8_t>> frames() const;
    bool allOnThread(std::thread::id id) const;
    std::thread::id lastThread() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<uint8_t>> frames_;
    std::vector<std::thread::id> threads_;
};

// A transport that gives the worker the fake link over a simulated hub.
template <typename Impl>
class FakeTransport : public Impl {
public:
    FakeTransport(hubsim::Hub& hub, testlink::VirtualClock& clock, bool failOpen,
        const std::atomic<bool>* holdOpen = nullptr, int linkType = zucore::comm::internal::IODevice::SerialLink)
        : hub_(hub)
        , clock_(clock)
        , failOpen_(failOpen)
        , holdOpen_(holdOpen)
        , linkType_(linkType)
    {
    }
    ~FakeTransport() override { this->waitStopped(); }
    void release() override
    {
        this->waitStopped();
        delete this;
    }
    zucore::comm::internal::IODevice* openDevice() override
    {
        openThread = std::this_thread::get_id();
        while (holdOpen_ && holdOpen_->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (failOpen_)
            return nullptr;
        return new testlink::FakeHubLink(hub_, clock_, linkType_);
    }
    void releaseDevice(zucore::comm::internal::IODevice* device) override
    {
        releaseCount.fetch_add(1);
        delete device;
    }
    std::atomic<int> releaseCount{0};
    std::thread::id openThread;

private:
    hubsim::Hub& hub_;
    testlink::VirtualClock& clock_;
    bool failOpen_;
    const std::atomic<bool>* holdOpen_;
    int linkType_;
};

using FakeKovaHelper = FakeTransport<zucore::comm::internal::KovaHelperImpl>;
using FakeLegacyHelper = FakeTransport<zucore::comm::internal::LegacyHelperImpl>;

// A device over a simulated hub in virtual time (family from the hub's configuration).
class FakeLinkEquipment : public zucore::comm::Equipment {
public:
    explicit FakeLinkEquipment(hubsim::Config cfg, bool failOpen = false);
    ~FakeLinkEquipment() override;

    std::string portName() const override { return "fakehub"; }
    zucore::comm::NetAddress netAddress() const override { return {}; }
    int linkType() const override { return 2; }
    bool initialize() override;

    zucore::comm::internal::KovaHelperImpl* kova() const;
    zucore::comm::internal::LegacyHelperImpl* legacy() const;
    // Stops the IO thread, joins it and deletes the helper.
    void shutdown();

    testlink::VirtualClock clock;
    hubsim::Hub hub;
    ResultLog results;

    uint64_t received(const std::string& command) const;
    // While true, the worker waits before it opens its link.
    std::atomic<bool> holdOpen{false};
    // The type the worker's link reports (IODevice::LinkType), set before initialize().
    int fakeLinkType = zucore::comm::internal::IODevice::SerialLink;

private:
    bool failOpen_;
};

hubsim::Failure failure(const std::string& text);
hubsim::Config kovaHub(const std::string& appVersion = "1.0.2.0", const std::string& sensors = "1-17");
hubsim::Config legacyHub(const std::string& sensors);

// Blocks the IO thread in its first motion call after arm(), until open().
struct GateReceiver : zucore::comm::Equipment::IAsyncDelegate {
    void onMotionData(const uint8_t*, int) override
    {
        std::unique_lock<std::mutex> lock(mutex);
        if (!armed)
            return;
        inside = true;
        cv.notify_all();
        cv.wait(lock, [&] { return opened; });
        armed = false;
    }
    void arm()
    {
        std::lock_guard<std::mutex> lock(mutex);
        armed = true;
    }
    bool waitInside()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(60), [&] { return inside; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        opened = true;
        cv.notify_all();
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool armed = false, inside = false, opened = false;
};

} // namespace devicekit
