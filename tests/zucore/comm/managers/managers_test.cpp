// The device managers: which sides list devices and in what order, the error codes, and
// the facades kept for the user interface.
#include "tests/support/wait/waitfor.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <functional>

#include "platform/ports/portsource.h"
#include "tests/support/netns/testnetwork.h"
#include "tests/support/netns/udppeer.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/serialportmanager.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

using namespace zucore;
using namespace zucore::comm;

namespace {

using vstest::waitFor;

// A simulated hub behind a pseudo terminal, which the serial side can open and probe like a real
// port. It answers from construction until destruction.
struct PtyHub {
    PtyHub() : hub(config()), link(hub)
    {
        EXPECT_TRUE(link.open());
        link.start();
    }
    ~PtyHub() { link.stop(); }
    static hubsim::Config config()
    {
        hubsim::Config c;
        c.family = hubsim::Family::Kova;
        c.sensors = hubsim::makeSensors("1-3");
        c.dataFrequency = 0;
        hubsim::wire::parseVersion("1.0.0.0", c.boot);
        hubsim::wire::parseVersion("1.0.2.0", c.app);
        return c;
    }
    // The name is free to choose, while the path leads to this hub's terminal. A test can so
    // present the same hub under whatever port name it needs.
    platform::PortInfo port(const char* name) const
    {
        platform::PortInfo p;
        p.name = name;
        p.path = QString::fromStdString(link.slavePath());
        return p;
    }
    // Declared before the link, which is built on a reference to it and so must be destroyed
    // first.
    hubsim::Hub hub;
    hubsim::PtyLink link;
};

// Records the calls of both delegate interfaces. The device pointers are not owned, and a release
// of the manager makes them stale.
struct DevicesObserver : EquipmentsManager::IEquipmentsDelegate, EquipmentsManager::IDelegate {
    std::vector<Equipment*> found;
    std::vector<Equipment*> lost;
    std::vector<int> codes;
    void onNewEquipment(Equipment* e) override { found.push_back(e); }
    void onEquipmentLost(Equipment* e) override { lost.push_back(e); }
    void onError(int code) override { codes.push_back(code); }
};

struct UiObserver : EquipmentsManagerExt::IEquipmentsDelegate {
    std::vector<EquipmentExt*> found;
    int lostCalls = 0;
    bool lostFacadeWorked = false;
    void onNewEquipment(EquipmentExt* e) override { found.push_back(e); }
    void onEquipmentLost(EquipmentExt* e) override
    {
        // The facade has to be tried inside this call, because one made just for it is deleted
        // right afterwards. The port name is fixed, so the flag has a meaning only for the test
        // that uses ttyUSB7.
        ++lostCalls;
        lostFacadeWorked = e->equipment() != nullptr && e->equipment()->portName() == "ttyUSB7";
    }
};

// A 13-byte datagram that makes the network side list its sender as a device.
std::vector<uint8_t> answerRecord()
{
    const uint8_t r[13] = {'O', 'K', 1, 2, 3, 4, 'V', 'X', 'H', 'V', 'K', '\r', '\n'};
    return std::vector<uint8_t>(r, r + 13);
}

class Managers : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager = EquipmentsManager::instance();
        ASSERT_NE(manager, nullptr);
        // Ports and observers are in place before a test calls initialize, so no early call gets
        // lost.
        manager->setPortSource(&ports);
        manager->setEquipmentsDelegate(&devices);
        manager->setDelegate(&devices);
    }
    void TearDown() override
    {
        // Pool jobs finish first, and the events they posted are then delivered while the
        // observers still exist.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        // Facades refer to the manager's devices, so they go before the manager releases those.
        EquipmentsManagerExt::instance()->release();
        EquipmentsManagerExt::instance()->setDelegate(nullptr);
        manager->release();
        manager->setEquipmentsDelegate(nullptr);
        manager->setDelegate(nullptr);
        // The device manager outlives the test; the port source does not.
        manager->setPortSource(nullptr);
    }

    EquipmentsManager* manager = nullptr;
    platform::ScriptedPortSource ports;
    DevicesObserver devices;
};

TEST_F(Managers, SerialDevicesComeFirstAndEachFlagListsOnlyItsSide)
{
    // Skips the test where no network namespace could be entered; the addresses below exist only
    // there.
    NETNS_REQUIRE();
    PtyHub serialHub;
    ports.setPorts({serialHub.port("ttyUSB0")});
    manager->setHostAddress(NetAddress("10.213.0.1", 7009));
    // Joins the two flags that are tried one by one further down: 0x8 for the network side and 0x2
    // for the serial side.
    ASSERT_TRUE(manager->initialize(0xA));
    ASSERT_TRUE(waitFor([&] { return !devices.codes.empty(); }));
    // onError also reports success, as code 0. The wait above therefore ends for a good start and
    // a failed one alike, and this line tells them apart.
    EXPECT_EQ(devices.codes.front(), 0);
    netns::UdpPeer hub(netns::hubUdpSocket("10.213.0.5", 7009));
    ASSERT_TRUE(hub.valid());
    hub.sendTo("10.213.0.1", 7009, answerRecord());
    std::vector<Equipment*> list;
    manager->equipments(list); // the first listing starts the probe
    // Both devices are found in the background, in either order. The listing must still put the
    // serial one first.
    ASSERT_TRUE(waitFor([&] { return devices.found.size() == 2; }));
    manager->equipments(list);
    ASSERT_EQ(list.size(), 2u);
    // Link type 2 is a serial device, 1 a network device.
    EXPECT_EQ(list[0]->linkType(), 2);
    EXPECT_EQ(list[1]->linkType(), 1);
    manager->release();

    // The recorded pointers went stale with the release, and the counts below start from zero
    // again.
    devices.found.clear();
    ASSERT_TRUE(manager->initialize(0x8));
    // codes is not cleared between the rounds, so the second entry is the one from this start.
    ASSERT_TRUE(waitFor([&] { return devices.codes.size() == 2; }));
    EXPECT_EQ(devices.codes.back(), 0);
    hub.sendTo("10.213.0.1", 7009, answerRecord());
    ASSERT_TRUE(waitFor([&] { return devices.found.size() == 1; }));
    manager->equipments(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->linkType(), 1);
    // The serial port is still in the source, but without flag 0x2 nothing may have begun to probe
    // it.
    EXPECT_EQ(manager->serialManager()->pendingCount(), 0u);
    manager->release();

    devices.found.clear();
    ASSERT_TRUE(manager->initialize(0x2));
    manager->equipments(list);
    // A listing does not wait for the probe it starts, so the first one is empty and the device
    // appears later through the observer.
    EXPECT_TRUE(list.empty());
    ASSERT_TRUE(waitFor([&] { return devices.found.size() == 1; }));
    manager->equipments(list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->linkType(), 2);
}

TEST_F(Managers, WithoutAnObserverNoFacadeExistsUntilTheListIsAskedFor)
{
    PtyHub serialHub;
    // Serial side only, so this test also runs without a network namespace.
    ASSERT_TRUE(manager->initialize(0x2));
    EquipmentsManagerExt* ext = EquipmentsManagerExt::instance();
    ASSERT_TRUE(ext->initialize(manager));
    // A port added after initialize is probed without anybody asking for the list.
    ports.add(serialHub.port("ttyUSB6"));
    ASSERT_TRUE(waitFor([&] { return manager->serialManager()->knownCount() == 1; }));
    EXPECT_EQ(ext->facadeCount(), 0u);
    platform::PortInfo held = serialHub.port("ttyUSB6");
    // The port now counts as busy. A device that is already known must stay in the list all the
    // same.
    held.busy = true;
    ports.setPorts({held});
    std::vector<EquipmentExt*> facades;
    ext->equipments(facades);
    ASSERT_EQ(facades.size(), 1u);
    EXPECT_EQ(ext->facadeCount(), 1u);
    EXPECT_EQ(facades[0]->equipment()->portName(), "ttyUSB6");
    std::vector<EquipmentExt*> again;
    ext->equipments(again);
    // The second call returns the same pointers and creates nothing, so the interface may compare
    // facades by address.
    EXPECT_EQ(again, facades); // one facade per device
}

TEST_F(Managers, ALostDeviceTheInterfaceNeverSawStillGetsAFreshFacadeDeletedRightAfter)
{
    PtyHub serialHub;
    ASSERT_TRUE(manager->initialize(0x2));
    EquipmentsManagerExt* ext = EquipmentsManagerExt::instance();
    ASSERT_TRUE(ext->initialize(manager));
    ports.add(serialHub.port("ttyUSB7"));
    ASSERT_TRUE(waitFor([&] { return manager->serialManager()->knownCount() == 1; }));
    // The observer comes in after the device was found, so it never got onNewEquipment and no
    // facade exists yet.
    UiObserver ui;
    ext->setDelegate(&ui);
    EXPECT_EQ(ext->facadeCount(), 0u);
    ports.remove("ttyUSB7");
    // No waiting here: the loss is reported before remove() returns.
    EXPECT_EQ(ui.lostCalls, 1);
    EXPECT_TRUE(ui.lostFacadeWorked);
    EXPECT_EQ(ext->facadeCount(), 0u);
}

TEST_F(Managers, ReleaseDeletesEveryFacadeWithoutACall)
{
    PtyHub serialHub;
    ASSERT_TRUE(manager->initialize(0x2));
    EquipmentsManagerExt* ext = EquipmentsManagerExt::instance();
    ASSERT_TRUE(ext->initialize(manager));
    UiObserver ui;
    ext->setDelegate(&ui);
    ports.add(serialHub.port("ttyUSB8"));
    // With an observer set, the facade is created for the onNewEquipment call and kept afterwards.
    ASSERT_TRUE(waitFor([&] { return ui.found.size() == 1; }));
    EXPECT_EQ(ext->facadeCount(), 1u);
    ext->release();
    EXPECT_EQ(ext->facadeCount(), 0u);
    // release() drops the facades silently, so an observer has to forget its pointers by itself.
    EXPECT_EQ(ui.lostCalls, 0);
    // The device lost afterwards still yields one call, with a fresh facade.
    ports.remove("ttyUSB8");
    EXPECT_EQ(ui.lostCalls, 1);
    EXPECT_EQ(ext->facadeCount(), 0u);
}

} // namespace

int main(int argc, char** argv)
{
    // A failure here is not fatal; the serial tests still run.
    std::string reason;
    if (!netns::enter(&reason))
        std::printf("network namespaces unavailable (%s): the network tests are skipped\n", reason.c_str());
    // Has to be set before the application object is built, because Qt chooses its event
    // dispatcher at that point.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
