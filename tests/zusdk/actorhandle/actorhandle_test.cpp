// ActorHandle::sendPowerCommand reaches the device of a Kova actor only with the Kova
// command; legacy commands, unknown values and actors without a device do nothing.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "tests/support/devices/devicekit.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zusdk/actorhandle.h"

namespace {

using zucore::solver::Actor;
using zucore::solver::ActorsManager;

const char* const kBody = "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129";

// Shares one start of the services among its tests, because they are singletons of the process.
// The actor list is emptied after each test.
class ActorHandleTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        devicekit::app();
        // Static, so the folder outlives the tests, as the services keep running on it.
        static QTemporaryDir data;
        solvertest::SolverServices::startUp(data.path().toStdString());
        zucore::solver::ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }

protected:
    void TearDown() override {
        ActorsManager& list = ActorsManager::instance();
        while (list.actorCount() > 0) list.removeActor(list.actorAt(list.actorCount() - 1), false);
    }
};

TEST_F(ActorHandleTest, OnlyTheKovaCommandStopsAKovaDevice) {
    ActorsManager& list = ActorsManager::instance();
    // Set-up runs in a fixed order: the device is initialized, then attached to the extension, and
    // only then does the capture start. The actor appears once the device's answer has been
    // processed.
    devicekit::FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", kBody));
    ASSERT_TRUE(d.initialize());
    zucore::EquipmentExt ext;
    ASSERT_TRUE(ext.init(&d));
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(devicekit::processUntil([&] { return list.actorCount() == 1; }));
    const ActorHandle handle(list.actorAt(0));

    // the legacy commands and values outside the table leave the capture running
    for (int command : {1, 2, 3, -1, 255}) {
        SCOPED_TRACE(command);
        handle.sendPowerCommand(command);
        // A stop would show only after its answer came through the event loop. Without this wait
        // the count would be 1 even if the command had wrongly been sent.
        devicekit::processFor(100);
        EXPECT_EQ(list.actorCount(), 1);
    }
    // 0 stops it: the stop answer removes the actor
    handle.sendPowerCommand(0);
    EXPECT_TRUE(devicekit::processUntil([&] { return list.actorCount() == 0; }));
    // Lets go of the device while both objects still exist.
    ext.detach();
}

TEST_F(ActorHandleTest, ActorsWithoutADeviceIgnoreEveryCommand) {
    // A file actor has no device behind it, and a handle may also hold no actor at all. Both must
    // take all calls below without effect.
    Actor* file = ActorsManager::instance().addActor(ActorsManager::instance().createFileActor(), false);
    ASSERT_NE(file, nullptr);
    for (int command : {0, 1, 2, 3}) {
        ActorHandle(file).sendPowerCommand(command);
        ActorHandle(nullptr).sendPowerCommand(command);
    }
    ActorHandle(file).reconnect();
    ActorHandle(file).zeroOut();
    // The actor must still be listed, even after command 0, which removes a device's actor in the
    // test above.
    EXPECT_EQ(ActorsManager::instance().actorCount(), 1);
}

}  // namespace
