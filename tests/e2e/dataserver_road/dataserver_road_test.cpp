// The data server on its fixed default ports, inside a network namespace of the test's own:
// a simulated Kova hub streams a scripted performer through the device and its facade into
// a real actor; the module, started with no stored settings, serves the frames and answers
// the commands of tools/streamclients/dataserver_client.py. A second test asks from the far
// end of a veth pair, where only a widened listen address lets it in.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

#include "app/output/dataservermodule.h"
#include "app/output/dataserversettingspanel.h"
#include "app/output/zudataserver.h"
#include "app/shell/dialogs/ytsettingsdlg.h"
#include "app/shell/shellcontext.h"
#include "external/streamrelay/streamrelay_ext.h"
#include "tests/support/devices/tickgate.h"
#include "tests/support/netns/testnetwork.h"
#include "tests/support/sdkhost/testhost.h"
#include "tests/zucore/equipmentext/facade_fixture.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "tools/performer/performer.h"
#include "zucore/solver/outputsettings.h"
#include "zusdk/zuapplication.h"

using namespace facadetest;

namespace dataserver_road {

struct Progress : ActorSolver::ICalibrationDelegate {
    // Atomic because the solver's callback sets it while the test polls it. It stays true until
    // cleared by hand, so it has to be cleared before each pose.
    std::atomic<bool> done{false};
    void progress(Actor*, double p) override
    {
        if (p >= 1.0)
            done = true;
    }
};

// An output-pipe subscriber beside the server's: every frame's bytes while recording, and
// the root's horizontal position of avatar 0's latest BVH frame.
struct Recorder {
    OutputPipe::Handle handle = nullptr;
    // Guards all the fields below. The pipe callbacks write them and the test reads them through
    // the methods, which take the same lock.
    std::mutex m;
    std::string bytes;
    bool recording = false;
    float x = 0, z = 0;
    uint64_t bvhFrames = 0;
    Recorder()
    {
        OutputPipe& pipe = OutputPipe::instance();
        handle = pipe.createSubscriber(OutputPipe::LiveSubscriber);
        pipe.setBvhCallback(handle, [this](const _tagBVH_PIPE_DATA_FRAME* f, int length) {
            OutputFrameHeader h;
            std::lock_guard<std::mutex> lk(m);
            // The bytes are kept before the header is looked at, so the recording also holds
            // frames of other avatars and frames too short for a position.
            if (recording)
                bytes.append(reinterpret_cast<const char*>(f), size_t(length));
            if (!readOutputFrameHeader(f, size_t(length), h) || h.avatarIndex != 0 || h.valuesAvailable < 3)
                return;
            const float* v = frameValues(f);
            x = v[0];
            z = v[2];
            ++bvhFrames;
        });
        // Calculation frames join the same string under the same lock, so the two kinds stay in
        // the order they arrived. The comparison with the client's file depends on that order.
        pipe.setCalculationCallback(handle, [this](const _tagQVX_PIPE_DATA_FRAME* f, int length) {
            std::lock_guard<std::mutex> lk(m);
            if (recording)
                bytes.append(reinterpret_cast<const char*>(f), size_t(length));
        });
        // Enabled last, when both callbacks are in place, so neither kind of frame is missing from
        // the start of the stream.
        pipe.setSubscriberEnabled(handle, true);
    }
    ~Recorder() { OutputPipe::instance().destroySubscriber(handle); }
    // Starting clears the earlier bytes under the same lock that sets the flag. Stopping keeps
    // them, so recorded() can be read afterwards.
    void record(bool on)
    {
        std::lock_guard<std::mutex> lk(m);
        recording = on;
        if (on)
            bytes.clear();
    }
    std::string recorded()
    {
        std::lock_guard<std::mutex> lk(m);
        return bytes;
    }
    uint64_t count()
    {
        std::lock_guard<std::mutex> lk(m);
        return bvhFrames;
    }
    // Distance from the origin on the ground, without the height: x = 0.3 and z = 0.4 give 0.5.
    double horizontal()
    {
        std::lock_guard<std::mutex> lk(m);
        return std::hypot(double(x), double(z));
    }
};

struct Host : testsupport::TestHost {
    YTShortCutManager* shortcutManager() override { return nullptr; }
    void addSettingsPanel(ISettingsPanel* p) override { YTSettingsDlg::addSettingsPanel(p); }
    void removeSettingsPanel(ISettingsPanel* p) override { YTSettingsDlg::removeSettingsPanel(p); }
};

// Runs the client to its end while the event loop turns; its JSON lines.
QList<QJsonObject> runClient(const QStringList& args, const std::vector<std::string>& prefix = {})
{
    QProcess p;
    QStringList all;
    QString program = QStringLiteral("/usr/bin/python3");
    // With a prefix, its first word becomes the program and the rest come before the interpreter:
    // {"a", "b"} runs a with b, python3, the script and then the arguments.
    if (!prefix.empty()) {
        program = QString::fromStdString(prefix[0]);
        for (size_t i = 1; i < prefix.size(); ++i)
            all << QString::fromStdString(prefix[i]);
        all << QStringLiteral("/usr/bin/python3");
    }
    all << QStringLiteral(VS_SOURCE_DIR "/tools/streamclients/dataserver_client.py") << args;
    p.start(program, all);
    EXPECT_TRUE(p.waitForStarted(30000));
    // Waits by turning the event loop rather than with waitForFinished, since the server needs
    // this thread to answer commands while the client runs.
    EXPECT_TRUE(devicekit::processUntil([&] { return p.state() == QProcess::NotRunning; }, 120000))
        << args.join(' ').toStdString();
    // The streamed text is only evaluated when the check fails, so on success the client's output
    // is still unread for the loop below. On failure it goes into the message and the returned
    // list comes up short.
    EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << "\n"
                               << p.readAllStandardError().toStdString() << p.readAllStandardOutput().toStdString();
    QList<QJsonObject> out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty())
            out << QJsonDocument::fromJson(line).object();
    return out;
}

class DataServerRoad : public FacadeTest
{
protected:
    // The order of these members matters, as they are destroyed from the last to the first: the
    // application before the host it points to, and the scope before the settings store it refers
    // to.
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<ShellContextScope> scope;
    Host host;
    std::unique_ptr<ZUApplication> sdk;

    void SetUp() override
    {
        // A new file in a temporary folder, so the module finds no stored values and has to fall
        // back on its defaults. Values written to this store later are there at the next
        // startModule().
        store.reset(new QSettings(dir.path() + "/s.ini", QSettings::IniFormat));
        ShellContext ctx;
        ctx.settings = store.get();
        scope.reset(new ShellContextScope(ctx));
    }
    void TearDown() override
    {
        stopModule();
        scope.reset();
        FacadeTest::TearDown();
    }
    void startModule()
    {
        sdk.reset(new ZUApplication(&host, {{"dataservermodule", &createDataServerModule}}));
        sdk->initialize();
        ASSERT_EQ(sdk->modules().size(), 1);
        // The server's start-up work runs as tasks, so they are waited for before a test asks
        // whether it is running.
        server()->waitForTasks();
        server()->setCommandWaitMs(30000);  // a loaded machine's GUI thread may be slow
        ASSERT_TRUE(devicekit::processUntil([&] { return module()->page()->isEnabled(); }));
    }
    // May be called twice: a test stops the module itself and TearDown does so again, when nothing
    // is left to stop.
    void stopModule()
    {
        if (!sdk)
            return;
        sdk->release();
        sdk.reset();
    }
    dataservermodule* module() { return static_cast<dataservermodule*>(sdk->modules().value(0)); }
    ZuDataServer* server() { return module()->server(); }
};

TEST_F(DataServerRoad, HubToClientThroughRealActorsAndCommands)
{
    NETNS_REQUIRE();
    startModule();
    ASSERT_TRUE(server()->running());
    EXPECT_EQ(server()->cmdPort(), 8013);
    EXPECT_EQ(server()->dataPort(), 8012);
    {
        YTSettingsDlg dlg;
        EXPECT_EQ(module()->page()->cmdPortEdit()->text(), "8013");
        EXPECT_EQ(module()->page()->dataPortEdit()->text(), "8012");
    }

    performer::Config pc;
    pc.hz = 240;
    pc.seed = 11;
    auto perf = std::make_shared<performer::Performer>(pc);
    // Phases 1 to 3 hold the poses 0 to 2 that are calibrated below. Phase 0 is a lead-in, and
    // index 6, one past the last phase, stands for the end of the script.
    perf->add({performer::Phase::Hold, 0.5, 0, 0});
    perf->add({performer::Phase::Hold, 1.0, 0, 0});
    perf->add({performer::Phase::Hold, 1.0, 1, 0});
    perf->add({performer::Phase::Hold, 1.0, 2, 0});
    perf->add({performer::Phase::ArmRaise, 2.0, 0, 0});
    perf->add({performer::Phase::Stand, 0.5, 0, 0});
    // Rounds to the nearest of 120 ticks per second, since cutting off could land one tick early.
    // A pose phase starting at 0.5 s is sampled at 0.6 s, which is tick 72.
    auto tickOf = [](double s) { return static_cast<uint64_t>(std::lround(s * 120)); };
    const uint64_t poseTick[3] = {
        tickOf(perf->startOf(1) + 0.1), tickOf(perf->startOf(2) + 0.1), tickOf(perf->startOf(3) + 0.1)};
    devicekit::TickGate control({poseTick[0], poseTick[1], poseTick[2]}, tickOf(perf->startOf(6)));
    hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", kovaBody());
    cfg.performer = perf;
    // The hub's callback holds a reference to the gate, so the gate is declared outside the block
    // in which the device lives.
    cfg.onMotionTick = [&control](uint64_t t) { control.onTick(t); };

    Progress progress;
    ActorSolver& solver = ActorSolver::instance();
    solver.addCalibrationDelegate(&progress);
    Recorder recorder;
    {
        FakeLinkEquipment d(cfg);
        struct Release {
            devicekit::TickGate& c;
            // Declared after the device and so destroyed before it. When an ASSERT leaves the
            // block early, the held tick is let go first and the device is not torn down while its
            // stream is still stopped at the gate.
            ~Release() { c.releaseAll(); }
        } release{control};
        UiLog ui;
        zucore::EquipmentExt ext;
        ASSERT_TRUE(attach(d, ext, &ui));
        ASSERT_TRUE(d.kova()->startCapture(0));
        ASSERT_TRUE(ui.waitFor(1)) << ui.dump();
        ASSERT_EQ(ActorsManager::instance().actorCount(), 1);
        Actor* actor = ActorsManager::instance().actorAt(0);
        // The stream stands still at a tick inside the pose while calibration is requested, and
        // moves on only afterwards. However slow the machine is, the solver therefore starts on
        // frames of the right pose.
        for (int pose = 0; pose < 3; ++pose) {
            ASSERT_TRUE(devicekit::processUntil([&] { return control.heldAt(poseTick[pose]); })) << pose;
            // Must come before the request: the value left from the previous pose would end the
            // wait below at once.
            progress.done = false;
            if (pose == 0)
                solver.resetCalibrationSteps(actor);
            solver.calibrateAvatar(pose, actor);
            control.release(poseTick[pose]);
            ASSERT_TRUE(devicekit::processUntil([&] { return progress.done.load(); }, 8000)) << "pose " << pose;
        }
        // A moment in the middle of the half-second Stand phase, so the frames checked below come
        // from a performer who has finished the arm raise.
        const uint64_t standing = tickOf(perf->startOf(5) + 0.25);
        ASSERT_TRUE(devicekit::processUntil([&] { return control.lastTick() > standing; }, 60000));

        // frames, byte-equal to what the subscriber beside the server saw, in both formats
        for (bool displacement : {false, true}) {
            SCOPED_TRACE(displacement);
            zucore::solver::OutputSettings::instance().setBvhDataFormat(displacement, 1);
            // Gives frames already under way in the previous format time to pass before recording
            // starts.
            devicekit::processFor(100);
            // Recording begins before the client connects and ends after it has exited, so it
            // covers more than the client saw. The check below therefore looks for the client's
            // bytes inside the recording, not for equality.
            recorder.record(true);
            const QString out = dir.path() + "/frames.bin";
            const QList<QJsonObject> frames = runClient({"frames", "8012", "--count", "40", "--out", out});
            recorder.record(false);
            ASSERT_EQ(frames.size(), 40);
            int bvh = 0, calc = 0;
            for (const QJsonObject& f : frames) {
                if (f["kind"].toString() == "calc") {
                    ++calc;
                    EXPECT_EQ(f["length"].toInt(), 3848);
                } else {
                    ++bvh;
                    // 64 bytes and then 4 for each value: 784 bytes without displacement and 1480
                    // with it.
                    EXPECT_EQ(f["length"].toInt(), 64 + 4 * (displacement ? 354 : 180));
                }
            }
            EXPECT_GT(bvh, 0);
            EXPECT_GT(calc, 0);
            QFile file(out);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray got = file.readAll();
            EXPECT_NE(recorder.recorded().find(got.toStdString()), std::string::npos)
                << "the client's " << got.size() << " bytes are a run of the pipe's frames";
        }

        // commands
        KVTestEnableTrace(1);
        solvertest::takeTrace();
        const QString index = QString::number(actor->avatarIndex());
        const QList<QJsonObject> replies = runClient({"command", "8013", "1003", "1004:" + index, "1005:" + index});
        ASSERT_EQ(replies.size(), 3);
        EXPECT_EQ(replies[0]["length"].toInt(), 4);
        // Hexadecimal for four bytes that read as 1 in little-endian order.
        EXPECT_EQ(replies[0]["payload"].toString(), "01000000");
        const zucore::solver::BoneDimensions dims = solver.boneDimensions(actor);
        // Compared as raw bytes, with no tolerance: the reply must carry the solver's 48 bytes
        // unchanged.
        EXPECT_EQ(QByteArray::fromHex(replies[1]["payload"].toString().toLatin1()),
            QByteArray(reinterpret_cast<const char*>(dims.values), 48));
        const QByteArray header = QByteArray::fromHex(replies[2]["payload"].toString().toLatin1());
        EXPECT_TRUE(header.startsWith("HIERARCHY"));
        // A BVH hierarchy names its first joint with ROOT and the others with JOINT, so the two
        // counts together give the number of joints. End sites use neither word.
        EXPECT_EQ(header.count("ROOT ") + header.count("JOINT "), 59);

        const QList<QJsonObject> zero = runClient({"command", "8013", "1001:" + index});
        ASSERT_EQ(zero.size(), 1);
        EXPECT_EQ(zero[0]["payload"].toString(), "01");
        EXPECT_EQ(solvertest::countOf(solvertest::takeTrace(), "KVZeroOutPosition"), 1u);
        // The recorder may still hold a position from before the command, so more than ten further
        // frames are awaited before the distance is read.
        const uint64_t seen = recorder.count();
        ASSERT_TRUE(devicekit::processUntil([&] { return recorder.count() > seen + 10; }));
        EXPECT_LT(recorder.horizontal(), 1.0);

        ASSERT_TRUE(d.kova()->stopCapture());
        // Capture has been stopped, but a tick may still be waiting at the gate. It is released
        // before the wait for the closing messages, and the facade is detached before the device
        // shuts down.
        control.releaseAll();
        ASSERT_TRUE(ui.waitFor(3)) << ui.dump();
        ext.detach();
        d.shutdown();
    }
    // The solver outlives this test while the delegate is a local object, so it has to be taken
    // off the list here.
    solver.removeCalibrationDelegate(&progress);
    // The output settings are shared by the whole process, so the format is put back for whatever
    // test runs next.
    zucore::solver::OutputSettings::instance().setBvhDataFormat(false, 1);
}

TEST_F(DataServerRoad, PeersOnTheNetworkNeedAWiderListenAddress)
{
    NETNS_REQUIRE();
    // No hub is needed here. An actor made for a file is enough to give the zeroing command an
    // avatar index to name.
    Actor* actor = ActorsManager::instance().addActor(ActorsManager::instance().createFileActor(), false);
    ASSERT_NE(actor, nullptr);
    const QString index = QString::number(actor->avatarIndex());
    const std::vector<std::string> far = netns::hubExecPrefix();
    const std::string host = netns::kHostAddress;

    // by default only this machine reaches the pipes
    startModule();
    ASSERT_TRUE(server()->running());
    const int fd = netns::hubTcpConnect(host, 8013);
    EXPECT_LT(fd, 0) << "a peer on the network connected";
    // Reached when the connection was wrongly accepted; the socket is closed so the failed check
    // does not leave it open.
    if (fd >= 0)
        ::close(fd);
    stopModule();

    // Written while the module is stopped, so that the next start finds it. The same goes for the
    // remote control setting inside the loop.
    store->setValue("Modules/dataservermodule/listenAddress", "0.0.0.0");
    for (bool allowRemote : {false, true}) {
        SCOPED_TRACE(allowRemote);
        store->setValue("Modules/Settings/Broadcast/AllowRemoteControl", allowRemote);
        startModule();
        ASSERT_TRUE(server()->running());
        KVTestEnableTrace(1);
        solvertest::takeTrace();
        const QList<QJsonObject> replies =
            runClient({"command", "8013", "--host", QString::fromStdString(host), "1003", "1001:" + index}, far);
        ASSERT_EQ(replies.size(), 2);
        EXPECT_EQ(replies[0]["result"].toInt(), 1);
        EXPECT_EQ(replies[0]["length"].toInt(), 4);
        // Widening the address lets a peer ask, not change: 1003 is answered in both rounds, while
        // 1001 is refused with 00 and never reaches the solver unless remote control is allowed.
        EXPECT_EQ(replies[1]["payload"].toString(), allowRemote ? "01" : "00");
        EXPECT_EQ(solvertest::countOf(solvertest::takeTrace(), "KVZeroOutPosition"), allowRemote ? 1u : 0u);
        stopModule();
    }
    // The address is set in the relay library rather than in this fixture, so it is narrowed to
    // the local machine again before another test starts a server.
    BDSSetListenAddress("127.0.0.1");
}

}  // namespace dataserver_road
