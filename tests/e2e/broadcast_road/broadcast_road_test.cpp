// The whole live road on loopback: a simulated Kova hub streams a scripted performer through
// the device and its facade into a real actor; the actor is calibrated with the poses the
// hub holds, walks, and its frames reach the Python peers of tools/streamclients through the
// real broadcaster and socket thread. A peer on 127.0.0.1 zeroes the actor out.
// (The performer does not walk here: after a walk the solver stand-in's root keeps drifting
// while the performer stands, so "about 0" would not hold for a frame.)
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <set>
#include <thread>

#include "app/output/broadcasterex.h"
#include "app/shell/shellcontext.h"
#include "tests/support/devices/tickgate.h"
#include "tests/support/sdkhost/testhost.h"
#include "tests/zucore/equipmentext/facade_fixture.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "tools/performer/performer.h"
#include "zusdk/zuapplication.h"

using namespace facadetest;

namespace broadcast_road {

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

struct Progress : ActorSolver::ICalibrationDelegate {
    std::atomic<bool> done{false};
    void progress(Actor*, double p) override {
        if (p >= 1.0) done = true;
    }
};

// The root's horizontal position (first and third value) of avatar 0's latest frame.
struct RootSink {
    OutputPipe::Handle handle = nullptr;
    std::mutex m;
    float x = 0, z = 0;
    uint64_t frames = 0;
    RootSink() {
        OutputPipe& pipe = OutputPipe::instance();
        handle = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(handle, [this](const _tagBVH_PIPE_DATA_FRAME* f, int) {
            OutputFrameHeader h;
            if (!readOutputFrameHeader(f, 64 + 12, h) || h.avatarIndex != 0 || h.count < 3) return;
            const float* v = frameValues(f);
            std::lock_guard<std::mutex> lk(m);
            x = v[0];
            z = v[2];
            ++frames;
        });
        pipe.setSubscriberEnabled(handle, true);
    }
    ~RootSink() { OutputPipe::instance().destroySubscriber(handle); }
    uint64_t count() {
        std::lock_guard<std::mutex> lk(m);
        return frames;
    }
    double horizontal() {
        std::lock_guard<std::mutex> lk(m);
        return std::hypot(double(x), double(z));
    }
};

// Runs one peer to its end while the event loop turns; its output on failure.
void runPeer(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(VS_SOURCE_DIR "/tools/streamclients/streamclient.py")} + args);
    ASSERT_TRUE(p.waitForStarted(30000));
    ASSERT_TRUE(devicekit::processUntil([&] { return p.state() == QProcess::NotRunning; }, 120000))
        << args.join(' ').toStdString();
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << "\n" << p.readAll().toStdString();
}

class BroadcastRoad : public FacadeTest {};

TEST_F(BroadcastRoad, HubToPeersThroughRealActorsAndZeroOut)
{
    QTemporaryDir dir;
    QSettings store(dir.path() + "/s.ini", QSettings::IniFormat);
    ShellContext ctx;
    ctx.settings = &store;
    ShellContextScope scope(ctx);
    testsupport::TestHost host;  // the module settings reach the store through the host
    ZUApplication app(&host);
    const quint16 bvhPort = freePort(), plugPort = freePort();
    store.setValue("Modules/Settings/Broadcast/BvhOpen", true);
    store.setValue("Modules/Settings/Broadcast/BvhServerPort", QString::number(bvhPort));
    store.setValue("Modules/Settings/Broadcast/BvhBlockType", 1);  // text
    store.setValue("Modules/Settings/Broadcast/AdvBvhOpen", true);
    store.setValue("Modules/Settings/Broadcast/AdvBvhServerPort", QString::number(plugPort));
    BroadcasterEx broadcaster;
    broadcaster.initialize();

    performer::Config pc;
    pc.hz = 120;  // the hub's 120 samples per second: 60 device frames of two samples
    pc.seed = 9;
    auto perf = std::make_shared<performer::Performer>(pc);
    perf->add({performer::Phase::Hold, 0.5, 0, 0});
    perf->add({performer::Phase::Hold, 1.0, 0, 0});
    perf->add({performer::Phase::Hold, 1.0, 1, 0});
    perf->add({performer::Phase::Hold, 1.0, 2, 0});
    perf->add({performer::Phase::ArmRaise, 2.0, 0, 0});
    perf->add({performer::Phase::Stand, 0.5, 0, 0});
    auto tickOf = [](double s) { return static_cast<uint64_t>(std::lround(s * 60)); };
    const uint64_t poseTick[3] = {tickOf(perf->startOf(1) + 0.1), tickOf(perf->startOf(2) + 0.1),
                                  tickOf(perf->startOf(3) + 0.1)};
    devicekit::TickGate control({poseTick[0], poseTick[1], poseTick[2]}, tickOf(perf->startOf(6)));
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", kovaBody());
    cfg.performer = perf;
    cfg.onMotionTick = [&control](uint64_t t) { control.onTick(t); };

    Progress progress;
    ActorSolver& solver = ActorSolver::instance();
    solver.addCalibrationDelegate(&progress);
    RootSink root;
    {
        FakeLinkEquipment d(cfg);
        struct Release {
            devicekit::TickGate& c;
            ~Release() { c.releaseAll(); }
        } release{control};
        UiLog ui;
        zucore::EquipmentExt ext;
        ASSERT_TRUE(attach(d, ext, &ui));
        ASSERT_TRUE(d.kova()->startCapture(0));
        ASSERT_TRUE(ui.waitFor(1)) << ui.dump();
        ASSERT_EQ(ActorsManager::instance().actorCount(), 1);
        Actor* actor = ActorsManager::instance().actorAt(0);
        for (int pose = 0; pose < 3; ++pose) {
            ASSERT_TRUE(devicekit::processUntil([&] { return control.heldAt(poseTick[pose]); })) << pose;
            progress.done = false;
            if (pose == 0) solver.resetCalibrationSteps(actor);
            solver.calibrateAvatar(pose, actor);
            control.release(poseTick[pose]);
            ASSERT_TRUE(devicekit::processUntil([&] { return progress.done.load(); }, 8000)) << "pose " << pose;
        }
        // The performer has raised the arms and stands.
        const uint64_t standing = tickOf(perf->startOf(5) + 0.25);
        ASSERT_TRUE(devicekit::processUntil([&] { return control.lastTick() > standing; }, 60000));
        KVTestEnableTrace(1);
        solvertest::takeTrace();

        const QString tag = QString::number(actor->actorId());
        runPeer({"bvhtext", QString::number(bvhPort), "--values", "180"});
        runPeer({"plug", QString::number(plugPort), "--actor", tag, "--pb", VS_BINARY_DIR "/python/broadcastex"});
        // The zero-out came from 127.0.0.1 and reached the library through the GUI thread.
        EXPECT_EQ(solvertest::countOf(solvertest::takeTrace(), "KVZeroOutPosition"), 1u);
        const uint64_t seen = root.count();
        ASSERT_TRUE(devicekit::processUntil([&] { return root.count() > seen + 10; }));
        EXPECT_LT(root.horizontal(), 1.0);

        ASSERT_TRUE(d.kova()->stopCapture());
        control.releaseAll();
        ASSERT_TRUE(ui.waitFor(3)) << ui.dump();
        ext.detach();
        d.shutdown();
    }
    solver.removeCalibrationDelegate(&progress);
    broadcaster.shutdown();
    EXPECT_EQ(broadcaster.droppedFrames(), 0u);
}

}  // namespace broadcast_road
