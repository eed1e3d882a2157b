// The live motion road end to end: a simulated Kova hub on a pseudo-terminal, opened through
// SerialportEquipment, behind its facade; the start answer makes actor "Char00", its frames
// go from the device's IO thread into the solver, BVH frames reach every output-pipe
// subscriber, and the stop answer removes the actor.
#include <gtest/gtest.h>

#include <memory>

#include "tests/zucore/equipmentext/facade_fixture.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/serialportequipment.h"

using namespace facadetest;

namespace actor_road_test {

TEST_F(FacadeTest, KovaHubOnAPseudoTerminalToBvhSubscribers) {
    ActorsManager& list = ActorsManager::instance();
    ActorSolver& solver = ActorSolver::instance();
    hubsim::Hub hub(devicekit::kovaHub("1.0.2.0", kovaBody()));
    hubsim::PtyLink link(hub);
    ASSERT_TRUE(link.open());
    link.start();
    zucore::comm::EquipmentInfo info;
    info.family = 1;
    info.portName = "pts";
    info.devicePath = link.slavePath();
    auto device = std::make_unique<zucore::comm::SerialportEquipment>(info);
    ASSERT_TRUE(device->initialize());

    zucore::EquipmentExt ext;
    ASSERT_TRUE(ext.init(device.get()));
    UiLog ui;
    ext.setDelegate(&ui);
    BvhSink first, second;
    KVTestResetCounters();

    auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(device->helper());
    ASSERT_NE(kova, nullptr);
    ASSERT_TRUE(kova->startCapture(0));
    ASSERT_TRUE(ui.waitFor(1));
    ASSERT_EQ(ui.seen[0].code, 0);
    ASSERT_EQ(list.actorCount(), 1);
    Actor* actor = list.actorAt(0);
    EXPECT_EQ(actor->name(), "Char00");
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeLive);
    EXPECT_EQ(solver.getSensorId(0, actor), 0x01);
    EXPECT_EQ(solver.getSensorId(15, actor), 0x5A);
    EXPECT_EQ(solver.getDataAcquisitionFrequency(actor), 120);

    // A second of device time reaches both subscribers.
    ASSERT_TRUE(devicekit::processUntil([&] { return first.count(0) >= 240 && second.count(0) >= 240; }));
    for (const auto& f : first.all()) {
        ASSERT_EQ(f.first, 180);
        ASSERT_EQ(f.second, 0);
    }

    ASSERT_TRUE(kova->stopCapture());
    ASSERT_TRUE(ui.waitFor(3));
    EXPECT_EQ(list.actorCount(), 0);
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeNone);
    const KVTestCounters c = counters();
    EXPECT_EQ(c.pushes, c.framesAccepted) << "each push one whole frame";
    // Every solved step gave a frame to both subscribers: two steps per sampling instant.
    EXPECT_EQ(first.all().size(), c.bvhFramesBuilt);
    EXPECT_EQ(second.all().size(), c.bvhFramesBuilt);
    EXPECT_GE(c.stepsSolved + 4, 2 * (c.framesAccepted / 17));
    devicekit::processFor(200);
    EXPECT_EQ(counters().pushes, c.pushes) << "nothing pushed after the stop answer";

    ext.detach();
    device->stopLink();
    device.reset();
    link.stop();
}

}  // namespace actor_road_test
