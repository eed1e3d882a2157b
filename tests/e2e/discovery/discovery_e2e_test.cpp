// Discovery end to end in network namespaces: the device managers on the host end, three
// simulated hubs (the hubsim program) on the other, found by a motion frame, a split
// answer record and an answer to the query; capture, a hub falling silent, and release.
#include "tests/support/wait/waitfor.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "platform/ports/portsource.h"
#include "tests/support/netns/testnetwork.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/comm/udpdispatcher.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

using namespace zucore;
using namespace zucore::comm;

namespace {

using vstest::waitFor;

// The hubsim program in the hubs' namespace; its log lines are kept.
class HubsimProcess {
public:
    explicit HubsimProcess(const QStringList& args)
    {
        QStringList all;
        for (const std::string& s : netns::hubExecPrefix())
            all << QString::fromStdString(s);
        all << QStringLiteral(VS_BINARY_DIR "/bin/hubsim") << args;
        const QString program = all.takeFirst();
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(program, all);
    }
    ~HubsimProcess()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }
    bool ready() { return waitFor([&] { return count("UDP ready") > 0; }, 20000); }
    void command(const std::string& line) { process_.write((line + "\n").c_str()); }
    int count(const std::string& needle)
    {
        pull();
        int n = 0;
        for (const std::string& l : lines_)
            if (l.find(needle) != std::string::npos)
                ++n;
        return n;
    }
    std::vector<std::string> lines()
    {
        pull();
        return lines_;
    }

private:
    void pull()
    {
        process_.waitForReadyRead(0);
        partial_ += process_.readAllStandardOutput().toStdString();
        for (size_t nl; (nl = partial_.find('\n')) != std::string::npos; partial_.erase(0, nl + 1))
            lines_.push_back(partial_.substr(0, nl));
    }
    QProcess process_;
    std::string partial_;
    std::vector<std::string> lines_;
};

struct ResultSeen {
    int require;
    int code;
};

// The user interface's observers: the facades it is given and the results of each.
struct UiDouble : EquipmentsManagerExt::IEquipmentsDelegate, EquipmentExt::IDelegate {
    std::vector<EquipmentExt*> facades;
    std::vector<std::string> lost;
    std::map<EquipmentExt*, std::vector<ResultSeen>> results;
    void onNewEquipment(EquipmentExt* e) override
    {
        facades.push_back(e);
        e->setDelegate(this);
    }
    void onEquipmentLost(EquipmentExt* e) override
    {
        lost.push_back(e->equipment()->netAddress().toString());
        facades.erase(std::remove(facades.begin(), facades.end(), e), facades.end());
    }
    int onResult(RequireResult* r, EquipmentExt* e) override
    {
        results[e].push_back({r->RequireCode, r->ResultCode});
        return 0;
    }
};

struct MotionCount : Equipment::IAsyncDelegate {
    std::atomic<int> frames{0};
    void onMotionData(const uint8_t*, int len) override
    {
        if (len == 37)
            ++frames;
    }
};

TEST(DiscoveryEndToEnd, ThreeHubsFoundStreamingLostAndReleased)
{
    NETNS_REQUIRE();
    HubsimProcess hubsim({"--family", "kova", "--sensors", "1-3", "--rate", "50", "--host", "10.213.0.1:7009",
                          "--udp", "10.213.0.2", "--streaming",         // A: streams before the host is up
                          "--udp", "10.213.0.3", "--fail", "record-split", // B: the record in two datagrams
                          "--udp", "10.213.0.4", "--fail", "no-record"});  // C: only answers the query
    ASSERT_TRUE(hubsim.ready());

    platform::ScriptedPortSource noPorts;
    EquipmentsManager* manager = EquipmentsManager::instance();
    ASSERT_NE(manager, nullptr);
    manager->setPortSource(&noPorts);
    EXPECT_EQ(manager->setHostAddress(NetAddress("10.213.0.1", 7009)), 1);
    struct Errors : EquipmentsManager::IDelegate {
        std::vector<int> codes;
        void onError(int code) override { codes.push_back(code); }
    } errors;
    ASSERT_TRUE(manager->initialize(0xFFFF));
    manager->setDelegate(&errors);
    EquipmentsManagerExt* ext = EquipmentsManagerExt::instance();
    ASSERT_TRUE(ext->initialize(manager));
    UiDouble ui;
    ext->setDelegate(&ui);
    ASSERT_TRUE(waitFor([&] { return !errors.codes.empty(); }));
    EXPECT_EQ(errors.codes.front(), 0);
    // A streams already: it is found by its frames before any search.
    auto recognised = [&](const char* ip) {
        bool known = false;
        QMetaObject::invokeMethod(
            manager->dispatcher()->thread(),
            [&] {
                comm::internal::RecognisedBy h;
                known = manager->dispatcher()->thread()->recognizer().recognisedBy(NetAddress(ip, 7009), h);
            },
            Qt::BlockingQueuedConnection);
        return known;
    };
    ASSERT_TRUE(waitFor([&] { return recognised("10.213.0.2"); }));
    EXPECT_EQ(manager->startSearchEquipment(), 0);

    ASSERT_TRUE(waitFor([&] { return ui.facades.size() == 3; }, 30000));
    std::map<std::string, EquipmentExt*> byAddress;
    for (EquipmentExt* f : ui.facades)
        byAddress[f->equipment()->netAddress().toString()] = f;
    ASSERT_EQ(byAddress.size(), 3u);
    for (const char* a : {"10.213.0.2:7009", "10.213.0.3:7009", "10.213.0.4:7009"})
        ASSERT_TRUE(byAddress.count(a)) << a;

    // A by its motion frame, B by the record split 8 + 5 (the first part dropped), C by
    // its answer to the query.
    std::map<std::string, comm::internal::RecognisedBy> how;
    comm::internal::DiscoveryCounters counters;
    QMetaObject::invokeMethod(
        manager->dispatcher()->thread(),
        [&] {
            auto& r = manager->dispatcher()->thread()->recognizer();
            for (const char* a : {"10.213.0.2", "10.213.0.3", "10.213.0.4"}) {
                comm::internal::RecognisedBy h;
                if (r.recognisedBy(NetAddress(a, 7009), h))
                    how[a] = h;
            }
            counters = r.counters();
        },
        Qt::BlockingQueuedConnection);
    EXPECT_EQ(how["10.213.0.2"], comm::internal::RecognisedBy::MotionFrame);
    EXPECT_EQ(how["10.213.0.3"], comm::internal::RecognisedBy::AnswerRecord);
    EXPECT_EQ(how["10.213.0.4"], comm::internal::RecognisedBy::FrameToHost);
    EXPECT_EQ(how.size(), 3u);
    EXPECT_EQ(counters.partialDropped, 1u);
    EXPECT_EQ(counters.own, 0u);

    // The announcement and the query reached the hubs, again and again.
    ASSERT_TRUE(waitFor([&] { return hubsim.count("* announce len=19 host=10.213.0.1:7009") >= 3; }));
    EXPECT_GE(hubsim.count("* broadcast from 10.213.0.1:7009 len=13 fd01"), 1);

    // Capture on every device: the start answer (1, 0), then motion at a test receiver (set
    // after the answer, which makes the facade its device's motion receiver).
    std::map<EquipmentExt*, std::unique_ptr<MotionCount>> motion;
    for (EquipmentExt* f : ui.facades) {
        motion[f] = std::make_unique<MotionCount>();
        auto* kova = dynamic_cast<KovaHelper*>(f->equipment()->helper());
        ASSERT_NE(kova, nullptr);
        EXPECT_TRUE(kova->startCapture(0));
    }
    ASSERT_TRUE(waitFor([&] {
        for (EquipmentExt* f : ui.facades) {
            bool started = false;
            for (const ResultSeen& r : ui.results[f])
                started = started || (r.require == 1 && r.code == 0);
            if (!started)
                return false;
        }
        return true;
    }, 60000));
    for (EquipmentExt* f : ui.facades)
        f->equipment()->setAsyncDelegate(motion[f].get());
    ASSERT_TRUE(waitFor([&] {
        for (EquipmentExt* f : ui.facades)
            if (motion[f]->frames.load() < 10)
                return false;
        return true;
    }, 60000));

    // B falls silent: lost once, its device deleted; A and C stay.
    EquipmentExt* b = byAddress["10.213.0.3:7009"];
    b->equipment()->setAsyncDelegate(nullptr);
    hubsim.command("silent 1");
    ASSERT_TRUE(waitFor([&] { return !ui.lost.empty(); }, 20000));
    EXPECT_EQ(ui.lost, std::vector<std::string>{"10.213.0.3:7009"});
    waitFor([] { return false; }, 4000);
    EXPECT_EQ(ui.lost.size(), 1u);
    std::vector<Equipment*> devices;
    manager->equipments(devices);
    EXPECT_EQ(devices.size(), 2u);

    // After the search a silent hub is never lost.
    manager->stopSearchEquipment();
    for (EquipmentExt* f : ui.facades)
        f->equipment()->setAsyncDelegate(nullptr);
    hubsim.command("silent 2");
    waitFor([] { return false; }, 4500);
    EXPECT_EQ(ui.lost.size(), 1u);

    // Release: every hub hears the stop-transmission frame three times.
    const int before = hubsim.count("recv stop-transmission");
    ext->release();
    EXPECT_EQ(ext->facadeCount(), 0u);
    manager->release();
    ASSERT_TRUE(waitFor([&] { return hubsim.count("recv stop-transmission") - before >= 9; }, 10000));
    for (const char* a : {"10.213.0.2 recv stop-transmission", "10.213.0.3 recv stop-transmission",
                          "10.213.0.4 recv stop-transmission"})
        EXPECT_EQ(hubsim.count(a), 3) << a;
}

} // namespace

int main(int argc, char** argv)
{
    std::string reason;
    if (!netns::enter(&reason))
        std::printf("network namespaces unavailable (%s): the end-to-end tests are skipped\n", reason.c_str());
    // Qt's own event dispatcher: glib's wake-up descriptor, shared between threads without
    // instrumentation, reads as a race to ThreadSanitizer.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
