// The device facade's actor road over simulated hubs in virtual time: start and stop
// answers, the single-wire tool sensor, restarts, observers, frequencies, legacy ranges,
// Kova accelerometer ranges, and facades detached and deleted while frames stream.
#include <gtest/gtest.h>

#include "tests/external/kvlib/kv_test_util.h"
#include "tests/zucore/equipmentext/facade_fixture.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/binding/callbacks.h"

using namespace facadetest;
using solvertest::countOf;
using solvertest::takeTrace;

namespace facade_test {

// Forwards motion frames and notes the last sequence number that passed.
struct SeqSpy : zucore::comm::Equipment::IAsyncDelegate {
    // The next receiver is not owned, so it has to outlive the spy.
    explicit SeqSpy(zucore::comm::Equipment::IAsyncDelegate* next) : next(next) {}
    void onMotionData(const uint8_t* frame, int len) override {
        // Byte 2 carries the sequence number. A shorter frame leaves the last number as it was,
        // but is still counted and forwarded.
        if (len > 2)
            lastSeq = frame[2];
        // Counted after the sequence number is stored, so whoever sees a count above zero can
        // already read the number that belongs to it.
        ++frames;
        next->onMotionData(frame, len);
    }
    zucore::comm::Equipment::IAsyncDelegate* next;
    std::atomic<int> lastSeq{0};
    std::atomic<int> frames{0};
};

// Counts the start and the end of each binding separately, whichever actor it is for, so a restart
// that binds again shows up as a second pair.
struct BindLog : ActorsManagerBase::IDelegate {
    int binding = 0, bound = 0;
    void actorSensorsBinding(Actor*, ActorsManagerBase*) override { ++binding; }
    void actorSensorsBound(Actor*, ActorsManagerBase*) override { ++bound; }
};

TEST_F(FacadeTest, KovaStartStreamAndStop) {
    ActorsManager& list = ActorsManager::instance();
    ActorSolver& s = ActorSolver::instance();
    // Counters and trace are cleared before the device exists, so the totals compared at the end
    // belong to this run alone.
    KVTestResetCounters();
    KVTestEnableTrace(1);
    takeTrace();
    // Subscribed before any frame can be built; otherwise the final comparison with the number of
    // built frames would come up short.
    BvhSink sink;
    FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", kovaBody()));
    UiLog ui;
    zucore::EquipmentExt ext;
    ASSERT_TRUE(attach(d, ext, &ui));

    ASSERT_TRUE(d.kova()->startCapture(0));
    // Result 1 is the start answer and result 3, further down, the stop answer. The actor is
    // already in the list when the observer sees the start answer.
    ASSERT_TRUE(ui.waitFor(1));
    ASSERT_EQ(list.actorCount(), 1);
    Actor* a = list.actorAt(0);
    EXPECT_EQ(a->name(), "Char00");
    EXPECT_EQ(a->kind(), Actor::DeviceKind);
    EXPECT_EQ(a->sensorType(), 1);
    ASSERT_EQ(ext.actors().size(), 1u);
    EXPECT_EQ(static_cast<Actor*>(ext.actors()[0]), a);
    EXPECT_EQ(ext.actors()[0]->equipmentExt(), &ext);
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeLive);
    EXPECT_EQ(s.getSensorId(0, a), 0x01);
    // Sensors go to joints by the map, not by their place in the list: 0x5A is 90, the ninth id of
    // kovaBody(), yet it belongs to joint 15.
    EXPECT_EQ(s.getSensorId(15, a), 0x5A);
    EXPECT_EQ(s.getDataAcquisitionFrequency(a), 120);
    EXPECT_EQ(s.sensorCombinationMode(a), 2);
    // Taking the trace here also empties it, so the one read after the stop shows only what was
    // called since.
    const auto trace = takeTrace();
    EXPECT_EQ(countOf(trace, "KVSetSensorSuitType"), 1u);
    EXPECT_EQ(countOf(trace, "KVCreateAvatar"), 1u);

    ASSERT_TRUE(devicekit::processUntil([&] { return sink.count(0) >= 60; }));
    // The loop runs over a copy taken under the sink's lock, so frames that arrive meanwhile
    // cannot disturb it.
    for (const auto& f : sink.all()) {
        EXPECT_EQ(f.first, 180);
        EXPECT_EQ(f.second, 0);
    }

    ASSERT_TRUE(d.kova()->stopCapture());
    ASSERT_TRUE(ui.waitFor(3));
    EXPECT_EQ(list.actorCount(), 0);
    EXPECT_TRUE(ext.actors().empty());
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeNone);
    EXPECT_EQ(countOf(takeTrace(), "KVRemoveAvatar"), 1u);
    // A snapshot from right after the stop answer. It is compared again after more virtual time
    // has passed, which would reveal a frame pushed late.
    const KVTestCounters c = counters();
    EXPECT_GT(c.framesAccepted, 0u);
    EXPECT_EQ(c.pushes, c.framesAccepted) << "one frame per push, each whole";
    EXPECT_EQ(c.framesSkipped, 0u);
    EXPECT_EQ(sink.all().size(), c.bvhFramesBuilt) << "every built frame reached the subscriber";
    devicekit::processFor(200);
    EXPECT_EQ(counters().pushes, c.pushes) << "nothing pushed after the stop answer";
    ext.detach();
}

// The actor's hub name, which names its parameter and calibration files, is the hub's
// identity (the start exchange learns it); the port stands in while it is unknown.
TEST_F(FacadeTest, KovaActorTakesItsHubsIdentityAsName) {
    FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", kovaBody()));
    UiLog ui;
    zucore::EquipmentExt ext;
    ASSERT_TRUE(attach(d, ext, &ui));
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(ui.waitFor(1));
    ASSERT_EQ(ext.actors().size(), 1u);
    zucore::DeviceActor* actor = ext.actors()[0];
    // Covers both cases: the start may or may not have learnt the identity yet. If not, the port
    // name stands in until the hub has answered the query.
    if (d.kova()->hubName().empty()) {
        EXPECT_EQ(actor->hubName(), "fakehub");
        ASSERT_TRUE(d.kova()->requireHubPid());
        ASSERT_TRUE(devicekit::processUntil([&] { return !d.kova()->hubName().empty(); }));
    }
    // This is the actor obtained before the query, so its hub name has to follow the identity
    // without a new start.
    EXPECT_EQ(actor->hubName(), "KVHUB000123");
    ASSERT_TRUE(d.kova()->stopCapture());
    ASSERT_TRUE(ui.waitFor(3));
}

// A hub that reconnects (stopped, unplugged and plugged in again: a new device and facade)
// gets its actor's name back, also when another actor came meanwhile.
TEST_F(FacadeTest, AReconnectedHubKeepsItsActorsName)
{
    ActorsManager& list = ActorsManager::instance();
    {
        // The inner scope destroys the first device and facade completely, so the name can only
        // survive in what the session remembers.
        FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", kovaBody()));
        UiLog ui;
        zucore::EquipmentExt ext;
        ASSERT_TRUE(attach(d, ext, &ui));
        // The identity is fetched before the start, because names are remembered by it and the
        // actor is made on the start answer.
        ASSERT_TRUE(d.kova()->requireHubPid());
        ASSERT_TRUE(devicekit::processUntil([&] { return !d.kova()->hubName().empty(); }));
        ASSERT_TRUE(d.kova()->startCapture(0));
        ASSERT_TRUE(ui.waitFor(1));
        ASSERT_EQ(ext.actors().size(), 1u);
        ext.actors()[0]->setName("Dancer");
        // Detached without a stop: this alone must remove the actor, and the name must still be
        // remembered.
        ext.detach();
        EXPECT_EQ(list.actorCount(), 0);
    }
    FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", kovaBody()));
    UiLog ui;
    zucore::EquipmentExt ext;
    ASSERT_TRUE(attach(d, ext, &ui));
    ASSERT_TRUE(d.kova()->requireHubPid());
    ASSERT_TRUE(devicekit::processUntil([&] { return !d.kova()->hubName().empty(); }));
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(ui.waitFor(1));
    ASSERT_EQ(ext.actors().size(), 1u);
    // SetUp forgets all names, so "Dancer" can only come from the first block. A new actor with
    // nothing remembered would be called Char00, as in the first test.
    EXPECT_EQ(ext.actors()[0]->name(), "Dancer");
    ASSERT_TRUE(d.kova()->stopCapture());
    ASSERT_TRUE(ui.waitFor(3));
    ext.detach();
}

TEST_F(FacadeTest, SingleWireToolSensor) {
    struct Row {
        const char* sensors;
        // Whether the hub counts as a lone tool sensor. Sensor 161 does so only by itself; beside
        // sensor 1 the start goes the normal way and makes an actor.
        bool single;
    } rows[] = {{"161", true}, {"1,161", false}};
    for (const Row& row : rows) {
        FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", row.sensors));
        UiLog ui;
        zucore::EquipmentExt ext;
        ASSERT_TRUE(attach(d, ext, &ui));
        ASSERT_TRUE(d.kova()->startCapture(0));
        // Waits for any result, not for id 1, because in the single-wire case the start answer
        // never reaches the observer.
        ASSERT_TRUE(devicekit::processUntil([&] { return !ui.seen.empty(); }));
        if (row.single) {
            EXPECT_EQ(ui.seen[0].type, 7);
            EXPECT_EQ(ui.seen[0].code, 0);
            EXPECT_EQ(ui.count(1), 0u) << "the start answer is not passed on";
            EXPECT_EQ(ActorsManager::instance().actorCount(), 0);
            ASSERT_TRUE(ui.waitFor(3)) << ui.dump();  // the stop the facade sent
            // The test never asks for a stop in this case, so the one command the hub received was
            // sent by the facade.
            EXPECT_EQ(d.received("stop-transmission"), 1u);
        } else {
            EXPECT_EQ(ui.seen[0].type, 1);
            EXPECT_EQ(ui.seen[0].id, 1);
            EXPECT_EQ(ActorsManager::instance().actorCount(), 1);
        }
        ext.detach();
        EXPECT_EQ(ActorsManager::instance().actorCount(), 0);
    }
}

TEST_F(FacadeTest, RestartKeepsActorsAndRefusedStopStillRemoves) {
    ActorsManager& list = ActorsManager::instance();
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", kovaBody());
    // The refusal concerns only the stop command, so both starts below run normally.
    cfg.failures.push_back(devicekit::failure("ack-refuse@stop-transmission"));
    FakeLinkEquipment d(cfg);
    UiLog ui;
    zucore::EquipmentExt ext;
    ASSERT_TRUE(attach(d, ext, &ui));
    BindLog binds;
    list.addDelegate(&binds);
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(ui.waitFor(1));
    Actor* a = list.actorAt(0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(binds.bound, 1);
    // 60 differs from the device's 120, so reading 120 after the restart proves that the second
    // start set the frequency again.
    ActorSolver::instance().setDataAcquisitionFrequency(60, a);
    ASSERT_TRUE(d.kova()->startCapture(0));
    // Waits for a count of two, since waitFor(1) would return at once on the first start's answer.
    ASSERT_TRUE(devicekit::processUntil([&] { return ui.count(1) == 2; }));
    EXPECT_EQ(list.actorCount(), 1);
    // The same pointer as before: a restart binds the existing actor again instead of replacing
    // it.
    EXPECT_EQ(list.actorAt(0), a);
    EXPECT_EQ(binds.binding, 2);
    EXPECT_EQ(binds.bound, 2);
    EXPECT_EQ(ActorSolver::instance().getDataAcquisitionFrequency(a), 120);
    ASSERT_TRUE(d.kova()->stopCapture());
    ASSERT_TRUE(ui.waitFor(3));
    // The last result is the refused stop. Its code is passed on as an error, and the actors are
    // removed regardless.
    EXPECT_NE(ui.seen.back().code, 0) << ui.dump();
    EXPECT_EQ(list.actorCount(), 0);
    // The list holds a raw pointer to this local, so it is taken out before the scope ends.
    list.removeDelegate(&binds);
    ext.detach();
}

// Whatever the stop answer's code (refused, timed out, link gone), the actors go, the solver
// leaves live mode and no frame is pushed after it.
TEST_F(FacadeTest, EveryFailedStopAnswerStillRemovesTheActors) {
    ActorsManager& list = ActorsManager::instance();
    // A refusal has its own code for each stage, acknowledgement or answer, while silence at
    // either stage ends in the same timeout code.
    struct Row {
        const char* failure;
        int code;
    } rows[] = {
        {"ack-refuse@stop-transmission", zucore::comm::kResultAckRefused},
        {"answer-refuse@stop-transmission", zucore::comm::kResultAnswerRefused},
        {"no-ack@stop-transmission", zucore::comm::kResultTimedOut},
        {"no-answer@stop-transmission", zucore::comm::kResultTimedOut},
    };
    for (const Row& row : rows) {
        hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", kovaBody());
        cfg.failures.push_back(devicekit::failure(row.failure));
        FakeLinkEquipment d(cfg);
        UiLog ui;
        zucore::EquipmentExt ext;
        ASSERT_TRUE(attach(d, ext, &ui));
        ASSERT_TRUE(d.kova()->startCapture(0));
        ASSERT_TRUE(ui.waitFor(1)) << row.failure;
        ASSERT_EQ(list.actorCount(), 1) << row.failure;
        // Reset for each row, so the wait below needs more than 20 pushes from this hub and the
        // stop is sure to meet a running stream.
        KVTestResetCounters();
        ASSERT_TRUE(devicekit::processUntil([&] { return counters().pushes > 20; }));
        ASSERT_TRUE(d.kova()->stopCapture());
        ASSERT_TRUE(ui.waitFor(3)) << row.failure << ui.dump();
        EXPECT_EQ(ui.seen.back().code, row.code) << row.failure << ui.dump();
        EXPECT_EQ(list.actorCount(), 0) << row.failure;
        EXPECT_TRUE(ext.actors().empty()) << row.failure;
        EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeNone) << row.failure;
        // The baseline is read once the stop answer is in. A single frame pushed during the time
        // that follows would break the equality.
        const uint64_t pushes = counters().pushes;
        devicekit::processFor(100);
        EXPECT_EQ(counters().pushes, pushes) << row.failure << ": nothing pushed after the stop answer";
        ext.detach();
    }
}

TEST_F(FacadeTest, ObserversFamiliesAndResultKinds) {
    ActorsManager& list = ActorsManager::instance();
    // Family -1: the result is only passed on.
    {
        FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", kovaBody()));
        ASSERT_TRUE(d.initialize());
        d.family = -1;
        zucore::EquipmentExt ext;
        ASSERT_TRUE(ext.init(&d));
        UiLog ui;
        ext.setDelegate(&ui);
        ASSERT_TRUE(d.kova()->startCapture(0));
        // The start answer still reaches the observer, and the empty list shows that no actor was
        // made on the way.
        ASSERT_TRUE(ui.waitFor(1));
        EXPECT_EQ(list.actorCount(), 0);
        d.family = 1;
        ext.detach();
    }
    // No observer: the actors are made all the same.
    {
        FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", kovaBody()));
        ASSERT_TRUE(d.initialize());
        zucore::EquipmentExt ext;
        ASSERT_TRUE(ext.init(&d));
        ASSERT_TRUE(d.kova()->startCapture(0));
        // With no observer there is no result to wait for, so the list itself shows when the start
        // answer has been handled.
        ASSERT_TRUE(devicekit::processUntil([&] { return list.actorCount() == 1; }));
        // A result of another kind is only passed on.
        UiLog ui;
        // Set only after the start has been handled, so the first entry in its log answers the
        // firmware query and not the start.
        ext.setDelegate(&ui);
        ASSERT_TRUE(d.kova()->requireHubFirmwareVersion());
        ASSERT_TRUE(devicekit::processUntil([&] { return !ui.seen.empty(); }));
        EXPECT_NE(ui.seen[0].type, 1);
        EXPECT_EQ(list.actorCount(), 1);
        ext.detach();
        EXPECT_EQ(list.actorCount(), 0);
    }
}

TEST_F(FacadeTest, SecondDeviceSetsItsFrequencyOnEveryActor) {
    ActorsManager& list = ActorsManager::instance();
    hubsim::Config slow = devicekit::kovaHub("1.0.2.0", kovaBody());
    // Gives the first device a rate of its own, so its actor's frequency can be told from the one
    // the second device brings.
    slow.dataFrequency = 100;
    FakeLinkEquipment d1(slow);
    FakeLinkEquipment d2(devicekit::kovaHub("1.0.2.0", kovaBody()));
    ASSERT_TRUE(d1.initialize());
    ASSERT_TRUE(d2.initialize());
    zucore::EquipmentExt e1, e2;
    ASSERT_TRUE(e1.init(&d1));
    ASSERT_TRUE(e2.init(&d2));
    ASSERT_TRUE(d1.kova()->startCapture(0));
    ASSERT_TRUE(devicekit::processUntil([&] { return list.actorCount() == 1; }));
    EXPECT_EQ(ActorSolver::instance().getDataAcquisitionFrequency(list.actorAt(0)), d1.dataFrequency());
    // A third value, set by neither device. If the first actor later has the second device's rate,
    // the second start must have written it.
    ActorSolver::instance().setDataAcquisitionFrequency(60, list.actorAt(0));
    ASSERT_TRUE(d2.kova()->startCapture(0));
    ASSERT_TRUE(devicekit::processUntil([&] { return list.actorCount() == 2; }));
    ASSERT_GT(d2.dataFrequency(), 0);
    // The first actor belongs to the other device and still takes the new rate: the frequency is
    // set on all actors in the list, not just on those of the starting device.
    EXPECT_EQ(ActorSolver::instance().getDataAcquisitionFrequency(list.actorAt(0)), d2.dataFrequency());
    EXPECT_EQ(ActorSolver::instance().getDataAcquisitionFrequency(list.actorAt(1)), d2.dataFrequency());
    EXPECT_EQ(list.actorAt(1)->name(), "Char01");
    e1.detach();
    e2.detach();
    EXPECT_EQ(list.actorCount(), 0);
}

TEST_F(FacadeTest, KovaAcceleratorRangeFollowsSensorFirmware) {
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "1,2");
    hubsim::wire::parseVersion("1.0.0.35", cfg.sensors[0].app);
    hubsim::wire::parseVersion("1.0.0.36", cfg.sensors[1].app);
    FakeLinkEquipment d(cfg);
    ASSERT_TRUE(d.initialize());
    zucore::EquipmentExt ext;
    ASSERT_TRUE(ext.init(&d));
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(devicekit::processUntil([&] { return ActorsManager::instance().actorCount() == 1; }));
    Actor* a = ActorsManager::instance().actorAt(0);
    EXPECT_EQ(ActorSolver::instance().getSensorAcceleratorType(0, a), 16);
    EXPECT_EQ(ActorSolver::instance().getSensorAcceleratorType(1, a), 8);
    ext.detach();
}

// A legacy motion frame of one sensor, packed on the test side.
std::vector<uint8_t> legacyFrame(uint8_t sensor, uint8_t seq) {
    kvt::WireSample w[2];
    // A frame carries two samples. Both get 1.0 on the third accelerometer axis.
    w[0].acc[2] = w[1].acc[2] = 1.0;
    // The packer writes through a bare pointer and is not told the size, so the buffer has to have
    // the full frame length beforehand.
    std::vector<uint8_t> f(37);
    kvt::packFrame(f.data(), seq, sensor, w);
    return f;
}

TEST_F(FacadeTest, LegacyRangesRouteFramesByActor) {
    ActorsManager& list = ActorsManager::instance();
    ActorSolver& s = ActorSolver::instance();
    // Complete ranges decide the actors: 1-17 gives one, 18-34 a second, and 1-10 with 52 gives
    // none. A frame outside the ranges can end in two ways: with one actor, id 30 is pushed but
    // not accepted; with two, id 52 is not pushed at all.
    struct Row {
        const char* sensors;
        int actors;
        std::vector<std::pair<uint8_t, int>> frames;  // sensor id, expected: 1 taken, 0 skipped, -1 not pushed
    } rows[] = {
        {"1-34", 2, {{20, 1}, {3, 1}, {52, -1}}},
        {"1-17", 1, {{5, 1}, {30, 0}}},
        {"1-10,52", 0, {{5, -1}, {52, -1}}},
    };
    for (const Row& row : rows) {
        hubsim::Config cfg = devicekit::legacyHub(row.sensors);
        cfg.recordMotion = true;
        FakeLinkEquipment d(cfg);
        UiLog ui;
        zucore::EquipmentExt ext;
        ASSERT_TRUE(attach(d, ext, &ui));
        ASSERT_TRUE(d.legacy()->startCapture());
        ASSERT_TRUE(ui.waitFor(1)) << row.sensors << ui.dump();
        // The legacy start has two steps with separate answers, 1 for the capture and 45 for the
        // streaming, and frames are needed for the spy below.
        ASSERT_TRUE(d.legacy()->startStreaming());
        ASSERT_TRUE(ui.waitFor(45)) << row.sensors << ui.dump();
        ASSERT_EQ(list.actorCount(), row.actors) << row.sensors;
        // The hub's own frames stop here; the test hands the facade frames of its own. A spy in
        // front of the facade notes the last sequence number that reached it.
        SeqSpy spy(ext.motionReceiver());
        // The spy takes the facade's place as the device's receiver and forwards to it, so the
        // stream goes on unchanged.
        d.setAsyncDelegate(&spy);
        ASSERT_TRUE(devicekit::processUntil([&] { return spy.frames.load() > 0; }, 60000)) << row.sensors;
        // Cuts the hub off from the facade. From here the counters move only through the test's
        // own calls, and the device no longer points at the local spy.
        d.setAsyncDelegate(nullptr);
        if (row.actors == 2) {
            auto* a0 = ext.actors()[0];
            auto* a1 = ext.actors()[1];
            EXPECT_EQ(a0->legacyFirstSensor(), 1);
            // The second range starts at 18, so its ids lie 17 above the map's: 18 - 17 = 1 and 34
            // - 17 = 17, which are the entries checked below.
            EXPECT_EQ(a1->legacyFirstSensor(), 18);
            EXPECT_EQ(s.getSensorId(0, a0), 1);
            EXPECT_EQ(s.getSensorId(0, a1), 18);   // id 18 through the map's entry for id 1
            EXPECT_EQ(s.getSensorId(18, a1), 34);  // id 34 through the entry for id 17
        }
        // Sequence numbers go on from the last frame the facade got, so the solver takes them as new
        // (the hub plans frames ahead of delivery, so its own record can be far past that).
        uint8_t seq = static_cast<uint8_t>(spy.lastSeq.load() + 1);
        for (const auto& [id, expect] : row.frames) {
            const KVTestCounters before = counters();
            // The number is eight bits wide and wraps from 255 to 0, both here and when the first
            // one is derived.
            std::vector<uint8_t> f = legacyFrame(id, seq++);
            // Called directly on the test thread, with the counters read right before and after,
            // so the difference is the effect of this one frame.
            ext.motionReceiver()->onMotionData(f.data(), static_cast<int>(f.size()));
            const KVTestCounters after = counters();
            if (expect < 0) {
                EXPECT_EQ(after.pushes, before.pushes) << row.sensors << " id " << int(id);
            } else {
                EXPECT_EQ(after.pushes, before.pushes + 1) << row.sensors << " id " << int(id);
                // An accepted and a skipped frame both count as one push; only the accepted count
                // tells them apart.
                EXPECT_EQ(after.framesAccepted - before.framesAccepted, expect == 1 ? 1u : 0u)
                    << row.sensors << " id " << int(id);
            }
        }
        ext.detach();
        EXPECT_EQ(list.actorCount(), 0);
    }
}

// Stop answers, detach and deletion of facades while frames stream.
TEST_F(FacadeTest, StopDetachAndDeleteWhileStreaming) {
    ActorsManager& list = ActorsManager::instance();
    FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", kovaBody()));
    ASSERT_TRUE(d.initialize());
    // Without a facade: the device's own log takes the stop answer.
    auto stopQuietly = [&] {
        d.setDelegate(&d.results);
        const size_t n = d.results.seen.size();
        ASSERT_TRUE(d.kova()->stopCapture());
        ASSERT_TRUE(d.results.waitCount(n + 1));
    };
    // All cycles share one device, so each way of ending has to leave it stopped and ready for the
    // next start. Cycle 0 ends by the stop answer, 1 by a detach, 2 by removing the actor first,
    // and 3 begins again.
    for (int cycle = 0; cycle < 200; ++cycle) {
        // Allocated by hand so that each case can choose the exact moment of deletion.
        auto* ext = new zucore::EquipmentExt;
        ASSERT_TRUE(ext->init(&d));
        UiLog ui;
        ext->setDelegate(&ui);
        const uint64_t pushed = counters().pushes;
        ASSERT_TRUE(d.kova()->startCapture(0));
        ASSERT_TRUE(ui.waitFor(1)) << cycle;
        // At least 18 further pushes prove that frames are really flowing when the facade is taken
        // down.
        ASSERT_TRUE(devicekit::processUntil([&] { return counters().pushes > pushed + 17; })) << cycle;
        switch (cycle % 3) {
            case 0:  // the stop answer
                ASSERT_TRUE(d.kova()->stopCapture());
                ASSERT_TRUE(ui.waitFor(3)) << cycle;
                EXPECT_EQ(list.actorCount(), 0) << cycle << ui.dump();
                ext->detach();
                delete ext;
                // The facade that received the results has been deleted, so the device gets its
                // own log back.
                d.setDelegate(&d.results);
                break;
            case 1:  // detached and deleted at once while streaming
                ext->detach();
                delete ext;
                EXPECT_EQ(list.actorCount(), 0);
                // Detaching removed the actor but did not stop the hub, which has to be stopped
                // before the next cycle starts it again.
                stopQuietly();
                break;
            default:  // the actor removed by someone else first, then the facade goes
                list.removeActor(list.actorAt(0), true);
                // The facade has to drop the actor when the list removes it, or the detach that
                // follows would work on a stale pointer.
                EXPECT_TRUE(ext->actors().empty());
                ext->detach();
                delete ext;
                stopQuietly();
                break;
        }
    }
}

}  // namespace facade_test

namespace facade_race_test {

// A device actor that binds nothing, for the list churn beside a streaming device.
class ChurnActor : public Actor {
public:
    ChurnActor() : Actor(DeviceKind) {}
};

// The counter is atomic because the progress calls come from the looker thread, not from the
// test's.
struct CountingDelegate : ActorSolver::ICalibrationDelegate {
    std::atomic<int> calls{0};
    void progress(Actor*, double) override { calls.fetch_add(1); }
};

// A device streams while the GUI thread adds and removes actors and library threads look
// actors up by position.
TEST_F(FacadeTest, StreamingWhileActorsComeAndGoAndCallbacksLookUp) {
    ActorsManager& list = ActorsManager::instance();
    FakeLinkEquipment d(devicekit::kovaHub("1.0.2.0", kovaBody()));
    ASSERT_TRUE(d.initialize());
    zucore::EquipmentExt ext;
    ASSERT_TRUE(ext.init(&d));
    ASSERT_TRUE(d.kova()->startCapture(0));
    ASSERT_TRUE(devicekit::processUntil([&] { return list.actorCount() == 1; }));
    // The streaming actor is the first in the list and has to keep position 0 however the others
    // come and go.
    Actor* device = list.actorAt(0);
    CountingDelegate cal;
    ActorSolver::instance().addCalibrationDelegate(&cal);
    std::atomic<bool> stop{false};
    std::thread looker([&] {
        int i = 0;
        while (!stop.load()) {
            // Asks for positions 0 to 3 while the list holds one to three actors: 0 is always
            // there, 1 and 2 come and go, and 3 never exists, so lookups that find nothing are
            // covered too.
            zucore::solver::binding::calibrationProgressCallback(&ActorSolver::instance(), i % 4, 0.5f);
            ++i;
        }
    });
    for (int round = 0; round < 100; ++round) {
        Actor* a = list.addActor(new ChurnActor, true);
        Actor* b = list.addActor(new ChurnActor, true);
        ASSERT_TRUE(a && b);
        // Lets the device run on for a moment while both extra actors are in the list.
        devicekit::processFor(1);
        // The order alternates. Odd rounds remove a first, from the middle, so b moves from
        // position 2 to 1; even rounds remove b from the end first.
        list.removeActor(round % 2 ? a : b, true);
        list.removeActor(round % 2 ? b : a, true);
        ASSERT_EQ(list.actorAt(0), device);
    }
    stop.store(true);
    // Joined before the delegate is taken out, so no progress call can still be under way when the
    // local goes out of scope.
    looker.join();
    ActorSolver::instance().removeCalibrationDelegate(&cal);
    const uint64_t pushed = counters().pushes;
    // The stream has to be still alive after the churn: at least one more push must come.
    ASSERT_TRUE(devicekit::processUntil([&] { return counters().pushes > pushed; }));
    ext.detach();
    EXPECT_EQ(list.actorCount(), 0);
}

}  // namespace facade_race_test
