/*
 * Runs real Kova and Legacy helpers inside a test process. FakeLinkEquipment::initialize() sets
 * the result log as the device's delegate, then opens the helper for the hub's family; shutdown()
 * stops and deletes it. ResultLog flattens each result into a Seen record, and the wait functions
 * turn the event loop until a condition, such as a number of records, holds. Motion frames go to
 * MotionLog, which guards its lists with a mutex because frames may arrive on a different thread
 * from the reader's.
 */
#include "tests/support/devices/devicekit.h"

#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

#include "zucore/comm/equipmentimpl.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace devicekit {

QCoreApplication& app()
{
    // QCoreApplication keeps references to argc and argv for its whole life, so they must be
    // static.
    static int argc = 1;
    static char name[] = "device_tests";
    static char* argv[] = {name, nullptr};
    // A test program with widgets makes its own application first.
    static QCoreApplication* a =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return *a;
}

bool processUntil(const std::function<bool()>& done, int timeoutMs)
{
    app();
    QElapsedTimer t;
    t.start();
    while (!done()) {
        // The condition is read once more at the deadline, so a change made by the last turn still
        // counts as success.
        if (t.elapsed() >= timeoutMs)
            return done();
        app().processEvents(QEventLoop::AllEvents, 5);
        // processEvents() returns at once when nothing is pending; the sleep keeps the loop from
        // spinning and lets worker threads run.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void processFor(int msecs)
{
    QElapsedTimer t;
    t.start();
    // The extra second makes the condition end the wait, not the time-out: for 200 ms the limit is
    // 1200.
    processUntil([&] { return t.elapsed() >= msecs; }, msecs + 1000);
}

// Remembers the constructing thread as the GUI thread, so make the log there or onGuiThread comes
// out wrong.
ResultLog::ResultLog() : gui_(std::this_thread::get_id()) {}

int ResultLog::onResult(RequireResult* r, Equipment*)
{
    Seen s;
    s.type = r->Type();
    s.code = r->ResultCode;
    s.id = r->RequireCode;
    s.onGuiThread = std::this_thread::get_id() == gui_;
    if (auto* h = dynamic_cast<HubPidResult*>(r))
        s.text = h->pid;
    if (auto* h = dynamic_cast<HostAddressResult*>(r))
        s.text = h->address.toString();
    if (auto* w = dynamic_cast<WifiRouterInfoResult*>(r)) {
        s.text = w->ssid;
        s.password = w->password;
    }
    // Each name gets a trailing semicolon: routers A and B give "A;B;".
    if (auto* n = dynamic_cast<NearbyWifiRoutersResult*>(r))
        for (const auto& w : n->routers)
            s.text += w.name + ";";
    if (auto* c = dynamic_cast<SensorsCorrectResult*>(r))
        for (auto id : c->unpassed)
            s.ids.push_back(id);
    if (auto* a = dynamic_cast<SensorsAllCorrectResult*>(r))
        for (const auto& [id, v] : a->values) {
            // Pushed in pairs, so ids[i] and values[i] belong to the same sensor.
            s.ids.push_back(id);
            s.values.push_back(v);
        }
    if (auto* v = dynamic_cast<HubFirmwareVersionResult*>(r)) {
        char buf[64];
        const auto& a = v->version.application.field;
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", a[0], a[1], a[2], a[3]);
        s.text = buf;
    }
    if (auto* i = dynamic_cast<SensorsInfoResult*>(r))
        s.sensors.assign(i->sensors.begin(), i->sensors.end());
    seen.push_back(std::move(s));
    return 0;
}

// Counts from the log's beginning, not from this call: with three results already seen,
// waitCount(3) returns at once.
bool ResultLog::waitCount(size_t n, int timeoutMs)
{
    return processUntil([&] { return seen.size() >= n; }, timeoutMs);
}

size_t ResultLog::count(int id, int code) const
{
    size_t n = 0;
    for (const auto& s : seen)
        if (s.id == id && s.code == code)
            ++n;
    return n;
}

void MotionLog::onMotionData(const uint8_t* frame, int len)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The bytes are copied, and the thread id is added under the same lock, so equal indexes in
    // both lists describe one frame.
    frames_.emplace_back(frame, frame + len);
    threads_.push_back(std::this_thread::get_id());
}

size_t MotionLog::count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_.size();
}

std::vector<std::vector<uint8_t>> MotionLog::frames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return frames_;
}

// True as well when no frame has arrived, so check count() beside it.
bool MotionLog::allOnThread(std::thread::id id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto t : threads_)
        if (t != id)
            return false;
    return true;
}

std::thread::id MotionLog::lastThread() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_.empty() ? std::thread::id() : threads_.back();
}

FakeLinkEquipment::FakeLinkEquipment(hubsim::Config cfg, bool failOpen)
    : hub(cfg), failOpen_(failOpen)
{
    family = cfg.family == hubsim::Family::Kova ? 1 : 0;
    app();
}

// Runs while the hub and the clock still exist; the helper holds references to both.
FakeLinkEquipment::~FakeLinkEquipment()
{
    shutdown();
}

bool FakeLinkEquipment::initialize()
{
    if (!Equipment::initialize())
        return false;
    // Set before the helper opens, so that no early result finds the log missing.
    setDelegate(&results);
    if (family == 1) {
        auto* h = new FakeKovaHelper(hub, clock, failOpen_, &holdOpen, fakeLinkType);
        if (!h->open(impl_, &clock)) {
            // helper_ has not been set yet, so a failed open leaves shutdown() nothing to release.
            delete h;
            return false;
        }
        helper_ = h;
    } else {
        auto* h = new FakeLegacyHelper(hub, clock, failOpen_, &holdOpen, fakeLinkType);
        if (!h->open(impl_, &clock)) {
            delete h;
            return false;
        }
        helper_ = h;
    }
    return true;
}

KovaHelperImpl* FakeLinkEquipment::kova() const
{
    return dynamic_cast<KovaHelperImpl*>(helper_);
}

LegacyHelperImpl* FakeLinkEquipment::legacy() const
{
    return dynamic_cast<LegacyHelperImpl*>(helper_);
}

void FakeLinkEquipment::shutdown()
{
    if (!helper_)
        return;
    // release() waits for the worker to stop, so the request must come first. A test that set
    // holdOpen must clear it before this, as the wait in openDevice() does not look at the stop
    // request.
    if (!helper_->isStopRequested())
        helper_->requestStop();
    if (auto* k = kova())
        k->release();
    else if (auto* l = legacy())
        l->release();
    // release() deleted the helper; clearing the pointer makes a second shutdown() harmless.
    helper_ = nullptr;
}

uint64_t FakeLinkEquipment::received(const std::string& command) const
{
    const auto counts = hub.commandCounts();
    auto it = counts.find(command);
    // A command the hub has no entry for counts as zero.
    return it == counts.end() ? 0 : it->second.received;
}

hubsim::Failure failure(const std::string& text)
{
    hubsim::Failure f{};
    if (!hubsim::parseFailure(text, f)) {
        // A mistyped failure ends the test program instead of letting the test run without its
        // failure.
        std::fprintf(stderr, "bad failure text %s\n", text.c_str());
        std::abort();
    }
    return f;
}

hubsim::Config kovaHub(const std::string& appVersion, const std::string& sensors)
{
    hubsim::Config c;
    c.family = hubsim::Family::Kova;
    c.sensors = hubsim::makeSensors(sensors);
    hubsim::wire::parseVersion("1.0.0.0", c.boot);
    hubsim::wire::parseVersion(appVersion, c.app);
    c.identity[0] = 'K';
    c.identity[1] = 'V';
    c.identity[2] = 'H';
    c.identity[3] = 'U';
    c.identity[4] = 'B';
    c.identityNumber = 123;
    c.routers = {{"VexoLab", 6, -48, 1}, {"Guest", 1, -88, 0}};
    c.routerPassword = "hub-secret";
    return c;
}

hubsim::Config legacyHub(const std::string& sensors)
{
    hubsim::Config c;
    c.family = hubsim::Family::Legacy;
    c.sensors = hubsim::makeSensors(sensors);
    c.dataFrequency = 96;
    return c;
}

} // namespace devicekit
