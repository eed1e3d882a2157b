// Eight streaming network hubs (hubsim in the hubs' namespace): the managers released while
// every hub streams, and a hub lost and returning, a hundred times each. Nothing calls into
// a receiver after its facade was detached, and no thread or descriptor is left behind.
#include "tests/support/wait/waitfor.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "platform/ports/portsource.h"
#include "tests/support/netns/testnetwork.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/comm/udpdispatcher.h"
#include "zucore/comm/udpequipmentmonitor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

using namespace zucore;
using namespace zucore::comm;

namespace {

constexpr int kHubs = 8;
constexpr int kCycles = 100;

using vstest::waitFor;

int entries(const char* dir)
{
    return int(QDir(dir).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// The names of this process's threads.
QStringList threadNames()
{
    QStringList names;
    for (const QString& t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + t + "/comm");
        if (f.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(f.readAll()).trimmed();
    }
    return names;
}

// Threads of the device layer (IO threads, the dispatcher thread); libraries start
// threads of their own once, whenever they are first used. A joined thread may still be
// listed for a moment: the count is given time to come down to `expected`.
int deviceThreads(int expected)
{
    int n = 0;
    waitFor([&] {
        n = int(threadNames().filter(QRegularExpression("^vs-")).size());
        return n <= expected;
    }, 10000);
    return n;
}

class Hubsim {
public:
    Hubsim()
    {
        QStringList args;
        for (const std::string& s : netns::hubExecPrefix())
            args << QString::fromStdString(s);
        args << QStringLiteral(VS_BINARY_DIR "/bin/hubsim") << "--family" << "kova" << "--sensors" << "1-3"
             << "--rate" << "100" << "--quiet";
        for (int i = 0; i < kHubs; ++i)
            args << "--udp" << QString("10.213.0.%1").arg(i + 2);
        const QString program = args.takeFirst();
        p_.start(program, args);
    }
    ~Hubsim()
    {
        p_.terminate();
        if (!p_.waitForFinished(10000))
            p_.kill();
        p_.waitForFinished(10000);
    }
    bool ready()
    {
        return waitFor([&] {
            p_.waitForReadyRead(0);
            out_ += p_.readAllStandardOutput();
            return out_.contains("UDP ready");
        }, 20000);
    }
    void command(const QByteArray& line) { p_.write(line + "\n"); }

private:
    QProcess p_;
    QByteArray out_;
};

// Stands where a facade's motion road will be: counts frames, and fails on a call after
// it was retired.
struct Receiver : Equipment::IAsyncDelegate {
    std::atomic<int> frames{0};
    std::atomic<bool> retired{false};
    std::atomic<int> late{0};
    void onMotionData(const uint8_t*, int) override
    {
        if (retired.load())
            ++late;
        ++frames;
    }
};

using Receivers = std::map<Equipment*, std::unique_ptr<Receiver>>;

// A facade takes the device's motion receiver for its actors whenever a start is answered
// (1, 0). The test's receiver takes it back right after, from the facade's own result call,
// so that no answer arriving later can leave a receiver without frames.
struct StartWatch : EquipmentExt::IDelegate {
    Receivers* receivers = nullptr;
    int onResult(comm::RequireResult* result, EquipmentExt* facade) override
    {
        if (result->RequireCode != 1 || result->ResultCode != 0 || !receivers)
            return 0;
        auto it = receivers->find(facade->equipment());
        if (it != receivers->end())
            facade->equipment()->setAsyncDelegate(it->second.get());
        return 0;
    }
};

struct Ui : EquipmentsManagerExt::IEquipmentsDelegate {
    std::vector<EquipmentExt*> facades;
    int lost = 0;
    std::vector<std::string> lostAddresses;
    void onNewEquipment(EquipmentExt* e) override { facades.push_back(e); }
    void onEquipmentLost(EquipmentExt* e) override
    {
        ++lost;
        lostAddresses.push_back(e->equipment()->netAddress().toString());
        facades.erase(std::remove(facades.begin(), facades.end(), e), facades.end());
    }
};

class Cycles : public ::testing::Test {
protected:
    void SetUp() override
    {
        NETNS_REQUIRE();
        manager = EquipmentsManager::instance();
        manager->setPortSource(&noPorts);
        manager->setHostAddress(NetAddress("10.213.0.1", 7009));
        ext = EquipmentsManagerExt::instance();
    }
    // Managers up, the search running, every hub linked and streaming to a receiver.
    bool bringUp(Ui& ui, Receivers& receivers)
    {
        if (!manager->initialize(0x8) || !ext->initialize(manager)) {
            ADD_FAILURE() << "initialize failed";
            return false;
        }
        ext->setDelegate(&ui);
        if (manager->startSearchEquipment() != 0) {
            ADD_FAILURE() << "the search did not start";
            return false;
        }
        if (!waitFor([&] { return ui.facades.size() == size_t(kHubs); }, 60000)) {
            ADD_FAILURE() << ui.facades.size() << " hubs linked";
            return false;
        }
        for (EquipmentExt* f : ui.facades)
            attach(f, receivers);
        // A start that went astray on a loaded machine is asked for again.
        QElapsedTimer again;
        again.start();
        const bool streaming = waitFor([&] {
            bool all = true;
            for (auto& [e, r] : receivers)
                if (r->frames.load() == 0) {
                    all = false;
                    if (again.elapsed() > 5000)
                        if (auto* kova = dynamic_cast<KovaHelper*>(e->helper()))
                            kova->startCapture(0);
                }
            if (again.elapsed() > 5000)
                again.restart();
            return all;
        }, 60000);
        if (!streaming)
            ADD_FAILURE() << "not every hub streams";
        return streaming;
    }
    // After a failed step: everything down, so that the next test starts afresh.
    void tearDownAll()
    {
        ext->release();
        manager->release();
        ext->setDelegate(nullptr);
    }
    void attach(EquipmentExt* facade, Receivers& receivers)
    {
        Equipment* e = facade->equipment();
        auto r = std::make_unique<Receiver>();
        e->setAsyncDelegate(r.get());
        receivers[e] = std::move(r);
        startWatch.receivers = &receivers;
        facade->setDelegate(&startWatch);
        if (auto* kova = dynamic_cast<KovaHelper*>(e->helper()))
            kova->startCapture(0);
    }

    void TearDown() override
    {
        if (!manager)
            return;
        // Facades detach (switching receivers off) before the receivers go.
        ext->release();
        receivers_.clear();
        manager->release();
        ext->setDelegate(nullptr);
        manager->dispatcher()->setMonitorTimer(true);
        // The device manager outlives the test; the port source does not.
        manager->setPortSource(nullptr);
    }

    EquipmentsManager* manager = nullptr;
    EquipmentsManagerExt* ext = nullptr;
    platform::ScriptedPortSource noPorts;
    Receivers receivers_;
    StartWatch startWatch;
};

TEST_F(Cycles, ReleasedWhileEightHubsStream)
{
    Hubsim hubsim;
    ASSERT_TRUE(hubsim.ready());
    int fdsBefore = 0;
    for (int cycle = 0; cycle <= kCycles; ++cycle) {
        if (cycle == 1) {
            // Counted after a first cycle, once the runtime's own descriptors exist.
            EXPECT_EQ(deviceThreads(0), 0);
            fdsBefore = entries("/proc/self/fd");
        }
        Ui ui;
        Receivers receivers;
        if (!bringUp(ui, receivers)) {
            ext->release();
            receivers.clear();
            tearDownAll();
            FAIL() << "cycle " << cycle;
        }
        // Detaching switches every receiver off before the IO threads are joined: the
        // receivers can go at once.
        ext->release();
        receivers.clear();
        manager->release();
        ext->setDelegate(nullptr);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(deviceThreads(0), 0) << threadNames().join(' ').toStdString();
    EXPECT_LE(entries("/proc/self/fd"), fdsBefore);
}

TEST_F(Cycles, AHubLostAndReturning)
{
    Hubsim hubsim;
    ASSERT_TRUE(hubsim.ready());
    manager->dispatcher()->setMonitorTimer(false); // ticks driven below
    static Ui ui; // outlives the managers' last calls
    auto& receivers = receivers_;
    if (!bringUp(ui, receivers)) {
        ext->release();
        receivers.clear();
        tearDownAll();
        manager->dispatcher()->setMonitorTimer(true);
        FAIL();
    }
    // Eight devices with their IO threads: every cycle must come back to this.
    const int threadsLinked = deviceThreads(kHubs + 1);
    EXPECT_EQ(threadsLinked, kHubs + 1);
    const int fdsLinked = entries("/proc/self/fd");
    auto tick = [&] {
        // What the hubs sent so far is read first, as the socket's own event would have it
        // read before a timer tick comes round.
        QMetaObject::invokeMethod(manager->dispatcher()->thread(), "onReadyReadSearching", Qt::BlockingQueuedConnection);
        QMetaObject::invokeMethod(
            manager->dispatcher()->thread(),
            [&] {
                if (auto* m = manager->dispatcher()->thread()->monitor())
                    m->onTick();
            },
            Qt::BlockingQueuedConnection);
    };
    // A tick only once every streaming hub was heard since the last one, so that only the
    // silenced hub can age, however the machine schedules hubsim.
    const std::string silenced = "10.213.0.2:7009";
    std::map<Equipment*, int> atLastTick;
    auto tickWhenOthersHeard = [&] {
        const bool heard = waitFor([&] {
            for (auto& [e, r] : receivers)
                if (e->netAddress().toString() != silenced && r->frames.load() <= atLastTick[e])
                    return false;
            return true;
        }, 30000);
        EXPECT_TRUE(heard) << "a streaming hub stopped sending";
        tick();
        for (auto& [e, r] : receivers)
            atLastTick[e] = r->frames.load();
    };
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        const int lostBefore = ui.lost;
        hubsim.command("silent 0");
        QThread::msleep(30);
        ASSERT_TRUE(waitFor([&] {
            tickWhenOthersHeard();
            QCoreApplication::processEvents();
            return ui.lost > lostBefore;
        }, 60000)) << "cycle " << cycle;
        ASSERT_EQ(ui.lost, lostBefore + 1);
        ASSERT_EQ(ui.lostAddresses.back(), "10.213.0.2:7009");
        // The device is gone: its receiver can go.
        for (auto it = receivers.begin(); it != receivers.end();) {
            std::vector<Equipment*> list;
            manager->equipments(list);
            if (std::find(list.begin(), list.end(), it->first) == list.end()) {
                it->second->retired = true;
                EXPECT_EQ(it->second->late.load(), 0);
                atLastTick.erase(it->first);
                it = receivers.erase(it);
            } else {
                ++it;
            }
        }
        ASSERT_EQ(receivers.size(), size_t(kHubs - 1));
        hubsim.command("return 0");
        // It answers the next announcement and is a device again.
        ASSERT_TRUE(waitFor([&] {
            tickWhenOthersHeard();
            QCoreApplication::processEvents();
            return ui.facades.size() == size_t(kHubs);
        }, 60000)) << "cycle " << cycle;
        for (EquipmentExt* f : ui.facades)
            if (!receivers.count(f->equipment()))
                attach(f, receivers);
    }
    // Only the silenced hub was ever lost.
    for (const std::string& a : ui.lostAddresses)
        EXPECT_EQ(a, "10.213.0.2:7009");
    EXPECT_EQ(ui.lost, kCycles);
    EXPECT_EQ(deviceThreads(threadsLinked), threadsLinked) << threadNames().join(' ').toStdString();
    EXPECT_LE(entries("/proc/self/fd"), fdsLinked);
    manager->stopSearchEquipment();
}

} // namespace

int main(int argc, char** argv)
{
    std::string reason;
    if (!netns::enter(&reason))
        std::printf("network namespaces unavailable (%s): the cycle tests are skipped\n", reason.c_str());
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
