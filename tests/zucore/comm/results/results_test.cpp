// Command results crossing from IO threads to the GUI thread, and the motion-receiver switch.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "zucore/comm/equipmentimpl.h"

using namespace zucore::comm;
using namespace zucore::comm::internal;

namespace {

// Built on the first call, so that call must come from the thread that is to be the GUI thread.
// argc and argv are static because QCoreApplication keeps referring to them. The object is not
// deleted.
QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "results_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* a = new QCoreApplication(argc, argv);
    return *a;
}

// A copy of what one result held, so the checks do not depend on how long the result object lives.
struct Seen {
    int type, code, id;
    std::thread::id thread;
    std::string text;
};

class Observer : public Equipment::IDelegate {
public:
    int onResult(RequireResult* r, Equipment* e) override
    {
        Seen s{r->Type(), r->ResultCode, r->RequireCode, std::this_thread::get_id(), {}};
        // Each kind of result leaves one value in text: a string or, for lists, the number of
        // entries. A plain RequireResult matches none of the casts and leaves it empty.
        if (auto* h = dynamic_cast<HubPidResult*>(r))
            s.text = h->pid;
        if (auto* h = dynamic_cast<HostAddressResult*>(r))
            s.text = h->address.toString();
        if (auto* w = dynamic_cast<WifiRouterInfoResult*>(r))
            s.text = w->ssid + "/" + w->password;
        if (auto* n = dynamic_cast<NearbyWifiRoutersResult*>(r))
            s.text = std::to_string(n->routers.size());
        if (auto* c = dynamic_cast<SensorsCorrectResult*>(r))
            s.text = std::to_string(c->unpassed.size());
        if (auto* a = dynamic_cast<SensorsAllCorrectResult*>(r))
            s.text = std::to_string(a->values.size());
        if (auto* v = dynamic_cast<HubFirmwareVersionResult*>(r))
            s.text = std::to_string(v->version.application.field[0]);
        if (auto* i = dynamic_cast<SensorsInfoResult*>(r))
            s.text = i->sensors.empty() ? "" : i->sensors.front().serial;
        equipment = e;
        seen.push_back(s);
        // The return value plays no part in these tests.
        return 0;
    }
    std::vector<Seen> seen;
    Equipment* equipment = nullptr;
};

// The least an Equipment needs to be created; it reports a serial link and has no address.
struct Device : Equipment {
    std::string portName() const override { return {}; }
    NetAddress netAddress() const override { return {}; }
    int linkType() const override { return 2; }
};

// Delivers queued calls until done() holds or 60 seconds are over. It doesn't tell which, so the
// caller has to check the condition again.
void processUntil(const std::function<bool()>& done)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 60000)
        app().processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(DeviceObject, ResultsArriveOnTheGuiThreadInOrder)
{
    app();
    Device device;
    EquipmentImpl impl(&device);
    Observer obs;
    impl.setDelegate(&obs);
    const auto gui = std::this_thread::get_id();

    std::thread io([&] {
        // The first argument is the request's number and the second its result code: here id 0
        // with code 11.
        emit impl.RecvResult(0, 11);
        // The code travels unsigned, and the observer must see -1 again.
        emit impl.RecvResult(12, uint(-1));
        emit impl.RecvSorbelHubPid(QStringLiteral("VXHUB100001"));
        emit impl.RecvHostAddress(NetAddress("192.168.1.5", 7009));
        emit impl.RecvWifiRouterWifiInfo("Studio", "s3cret");
        emit impl.RecvNearbyWifiRouters(std::list<WifiInfo>{WifiInfo{"a", 1, -50, 1}, WifiInfo{"b", 2, -90, 0}});
        emit impl.RecvSensorsCorrectResult(std::list<HWCP_SENSORID>{3, 4, 5});
        emit impl.RecvSensorsAllCorrectResult(std::map<HWCP_SENSORID, WDWORD>{{1, 7}, {2, 9}});
        kova::HWCP_FIRMWARE_VERSION v{};
        v.application.field[0] = 3;
        emit impl.RecvHubFirmwareVersion(v);
        SensorInfo info;
        info.serial = "KVSAB200001";
        emit impl.RecvSensorsInfo(std::list<SensorInfo>{info});
        for (uint i = 0; i < 100; ++i)
            emit impl.RecvResult(i, 0);
    });
    // The signals are all emitted before the first event is processed, so the results have to wait
    // in the event queue with their own copies of the arguments.
    io.join();
    // Ten results of different kinds and then the hundred numbered ones.
    processUntil([&] { return obs.seen.size() == 110; });
    ASSERT_EQ(obs.seen.size(), 110u);
    EXPECT_EQ(obs.equipment, &device);
    for (const auto& s : obs.seen)
        EXPECT_EQ(s.thread, gui);

    struct Want {
        int type, code, id;
        const char* text;
    };
    // In the order type, code, id, text. The first two rows take their id from the signal; in the
    // others it is fixed by the kind of result, such as 5 for the hub's name.
    const Want want[] = {
        {1, 11, 0, ""},        {1, -1, 12, ""},     {0, 0, 5, "VXHUB100001"}, {2, 0, 8, "192.168.1.5:7009"},
        {3, 0, 9, "Studio/s3cret"}, {4, 0, 10, "2"}, {5, 0, 20, "3"},          {8, 0, 11, "2"},
        {6, 0, 6, "3"},        {9, 0, 24, "KVSAB200001"},
    };
    for (size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(obs.seen[i].type, want[i].type);
        EXPECT_EQ(obs.seen[i].code, want[i].code);
        EXPECT_EQ(obs.seen[i].id, want[i].id);
        EXPECT_EQ(obs.seen[i].text, want[i].text);
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(obs.seen[size_t(10 + i)].id, i);
}

TEST(DeviceObject, WithoutObserverNothingIsCalled)
{
    app();
    Device device;
    EquipmentImpl impl(&device);
    Observer obs;
    // One result comes from the GUI thread and one from another thread, as the two may take
    // different ways to the observer.
    emit impl.RecvSensorsInfo(std::list<SensorInfo>{SensorInfo{}});
    std::thread io([&] { emit impl.RecvSensorsInfo(std::list<SensorInfo>{SensorInfo{}}); });
    io.join();
    app().processEvents();
    // setDelegate returns the observer it replaces, here none. Results from before this call are
    // dropped, not kept for the new observer.
    EXPECT_EQ(impl.setDelegate(&obs), nullptr);
    app().processEvents();
    EXPECT_TRUE(obs.seen.empty());
    EXPECT_EQ(impl.setDelegate(nullptr), &obs);
}

TEST(DeviceObject, ResultCodesFromProtocolResults)
{
    // The index is the protocol's result: 0 stays 0, and 1 to 6 become 5 to 10. Values outside the
    // table, negative ones included, give -1.
    const int want[] = {0, 5, 6, 7, 8, 9, 10};
    for (int r = 0; r <= 6; ++r)
        EXPECT_EQ(resultCodeFromProtocol(r), want[r]);
    EXPECT_EQ(resultCodeFromProtocol(7), -1);
    EXPECT_EQ(resultCodeFromProtocol(-3), -1);
    RequireResult base;
    EXPECT_EQ(base.Type(), 1);
    EXPECT_EQ(base.ResultCode, 0);
}

namespace {
// A receiver whose state dies with it: a call after its deletion shows under the sanitizers.
class CountingReceiver : public Equipment::IAsyncDelegate {
public:
    void onMotionData(const uint8_t* frame, int len) override
    {
        ASSERT_EQ(len, 37);
        // Goes through heap memory that the destructor frees, so even a single late call is an
        // invalid access.
        bytes->push_back(frame[2]);
        // Keeps the vector small, as frames arrive as fast as the thread can send them.
        if (bytes->size() > 64)
            bytes->clear();
        calls.fetch_add(1, std::memory_order_relaxed);
    }
    ~CountingReceiver() override { delete bytes; }
    std::vector<uint8_t>* bytes = new std::vector<uint8_t>;
    std::atomic<int> calls{0};
};
} // namespace

// The rule under test: once setAsyncDelegate returns, no call into the old receiver is running or
// will start, so the caller may delete it at once.
TEST(DeviceObject, ReceiverClearedAndDeletedWhileFramesStream)
{
    app();
    Device device;
    EquipmentImpl impl(&device);
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> delivered{0};
    std::thread io([&] {
        uint8_t frame[37] = {0xFD, 0x09};
        while (!stop.load()) {
            ++frame[2];
            // Returns false while no receiver is set, which happens between two rounds, so not
            // every frame counts.
            if (impl.deliverMotion(frame, 37))
                delivered.fetch_add(1, std::memory_order_relaxed);
        }
    });
    int called = 0;
    for (int i = 0; i < 1000; ++i) {
        auto* r = new CountingReceiver;
        ASSERT_TRUE(impl.setAsyncDelegate(r));
        // Waits for the first call, so that the receiver is taken away while frames are really
        // coming in.
        while (r->calls.load() == 0)
            std::this_thread::yield();
        // Has to wait for a call that is still running in the IO thread. If it only swapped the
        // pointer, the delete below could hit a receiver in use.
        ASSERT_TRUE(impl.setAsyncDelegate(nullptr));
        // Every call made through r has returned: its count is final.
        const int calls = r->calls.load();
        // Gives the IO thread a chance to make a late call before the count is compared again.
        std::this_thread::yield();
        EXPECT_EQ(r->calls.load(), calls);
        called += calls > 0;
        delete r;
    }
    stop = true;
    io.join();
    EXPECT_EQ(called, 1000);
    EXPECT_FALSE(impl.hasAsyncDelegate());
}

#ifdef NDEBUG
// The switch waits for running calls to end, so from inside one it would wait for itself. With
// NDEBUG it returns false instead.
TEST(DeviceObject, SwitchFromInsideAReceiverCallIsRefused)
{
    app();
    Device device;
    EquipmentImpl impl(&device);
    struct Switcher : Equipment::IAsyncDelegate {
        EquipmentImpl* impl = nullptr;
        bool result = true;
        void onMotionData(const uint8_t*, int) override { result = impl->setAsyncDelegate(nullptr); }
    } s;
    s.impl = &impl;
    impl.setAsyncDelegate(&s);
    uint8_t frame[37] = {0xFD, 0x09};
    // The refused switch does not spoil the delivery: the frame still counts as handed over.
    EXPECT_TRUE(impl.deliverMotion(frame, 37));
    EXPECT_FALSE(s.result);
}
#else
namespace {
// Executed in the child process of the death test, so the abort does not end the test program.
void switchInsideReceiverCall()
{
    Device device;
    EquipmentImpl impl(&device);
    struct Switcher : Equipment::IAsyncDelegate {
        EquipmentImpl* impl = nullptr;
        void onMotionData(const uint8_t*, int) override { impl->setAsyncDelegate(nullptr); }
    } s;
    s.impl = &impl;
    impl.setAsyncDelegate(&s);
    uint8_t frame[37] = {0xFD, 0x09};
    impl.deliverMotion(frame, 37);
}
} // namespace

TEST(DeviceObject, SwitchFromInsideAReceiverCallIsAsserted)
{
    app();
    // The threadsafe style starts the test program afresh for the child instead of just forking,
    // which matters in a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The text is a pattern looked for in the child's error output, so it has to match the
    // assertion's message.
    EXPECT_DEATH(switchInsideReceiverCall(), "inside a receiver call");
}
#endif
