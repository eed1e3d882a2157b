// End to end on loopback: the real broadcaster and socket thread fed through the output
// pipe's fan-out by a feeder thread, every channel read by the Python peers of
// tools/streamclients (their own decoders; the plug-in peer uses the generated module).
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <atomic>
#include <thread>

#include "app/output/broadcasterex.h"
#include "app/output/motionsocketthread.h"
#include "app/shell/shellcontext.h"
#include "tests/app/output/fakeactors.h"
#include "tests/app/output/frames.h"
#include "tests/app/output/waiting.h"
#include "tests/support/sdkhost/testhost.h"
#include "zusdk/zuapplication.h"
#include "zucore/solver/outputpipeprivate.h"

using zucore::solver::OutputPipe;

namespace {

// Binding to port 0 makes the system pick an unused port. The socket closes when s goes out of
// scope, which leaves the number free for the program under test to bind.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::Any, 0);
    return s.serverPort();
}

// 59 joints under "Hips": a chain, as the skeleton's shape does not matter to the peers.
struct Actors : testactors::FakeActors {
    // May stay null, which zeroOut checks for. The fixture points it at its own atomic, read by
    // the feeder thread.
    std::atomic<bool>* zeroed = nullptr;
    zucore::solver::ActorSkeletonInfo* skeletonOf(bool hasTag, unsigned tag) override
    {
        auto* info = testactors::FakeActors::skeletonOf(hasTag, tag);
        if (!info) return nullptr;
        zucore::solver::SkeletonNode* at = info->root.get();
        // The base class has already made Hips, so the loop starts at 1 and adds J1 to J58. Six
        // channels on the root and three on each of the others make 6 + 58 * 3 = 180, the length
        // of a frame without displacement.
        for (int i = 1; i < 59; ++i) {
            auto child = std::make_unique<zucore::solver::SkeletonNode>();
            child->name = "J" + std::to_string(i);
            child->offset = {0, 1, 0};
            child->channels = {5, 3, 4};
            at->children.push_back(std::move(child));
            // child is empty after the move, so the next parent is taken from the vector, which
            // now owns the node.
            at = at->children.back().get();
        }
        return info;
    }
    void zeroOut(bool hasTag, unsigned tag) override
    {
        testactors::FakeActors::zeroOut(hasTag, tag);
        if (zeroed) zeroed->store(true);
    }
};

struct E2E : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<ShellContextScope> scope;
    testsupport::TestHost host;  // the module settings reach the store through the host
    ZUApplication app{&host};
    Actors actors;
    // Atomic because the feeder reads them while other code sets them: the broadcaster's callback
    // sets oldHeader, the test displacement, zeroOut zeroed, and TearDown stop.
    std::atomic<bool> oldHeader{false}, displacement{true}, zeroed{false}, stop{false};
    std::unique_ptr<BroadcasterEx> b;
    std::thread feeder;
    quint16 ports[4];   // bvh, calc, advbvh, action

    void SetUp() override
    {
        // The pipe has to exist before the feeder starts, since feed() fetches its pointer once
        // and keeps it.
        OutputPipe::instance().initialize();
        store.reset(new QSettings(dir.path() + "/s.ini", QSettings::IniFormat));
        ShellContext ctx;
        ctx.settings = store.get();
        scope.reset(new ShellContextScope(ctx));
        actors.list = {{5u, QStringLiteral("Char00")}};
        actors.zeroed = &zeroed;
        actors.hasCurrent = true;   // header queries without a tag name the current actor
        actors.current = 5;
        for (quint16& p : ports) p = freePort();
        const char* prefixes[] = {"Bvh", "Calc", "AdvBvh", "Action"};
        for (int i = 0; i < 4; ++i) {
            // Stored before the broadcaster is built, so the keys are there when it reads its
            // settings. For i = 2 they are AdvBvhOpen and AdvBvhServerPort, the latter holding
            // ports[2] as a string.
            store->setValue(QStringLiteral("Modules/Settings/Broadcast/%1Open").arg(prefixes[i]), true);
            store->setValue(QStringLiteral("Modules/Settings/Broadcast/%1ServerPort").arg(prefixes[i]), QString::number(ports[i]));
        }
        // This callback closes the loop for the header option: the broadcaster reports the choice
        // and the feeder builds its next BVH frames in that layout.
        b.reset(new BroadcasterEx(&actors, [this](bool on) { oldHeader = on; }));
        b->initialize();
        b->refreshAvatarIds({5u});
        feeder = std::thread([this] { feed(); });
    }
    // The order matters. The feeder is joined first, so no frame enters the pipe while the
    // broadcaster goes down, and because destroying a joinable std::thread ends the process. The
    // settings scope and the pipe go after the broadcaster that used them.
    void TearDown() override
    {
        stop = true;
        feeder.join();
        b->shutdown();
        b.reset();
        scope.reset();
        OutputPipe::instance().release();
    }
    void feed()
    {
        auto* pipe = OutputPipe::instance().pipe();
        for (int n = 0; !stop; ++n) {
            // Read once per turn: the value count and the flag in the header both come from this
            // copy, so they agree even if the test switches displacement in between.
            const bool disp = displacement;
            std::vector<float> v(size_t(disp ? 354 : 180));
            for (size_t i = 0; i < v.size(); ++i) v[i] = float(i % 7) * 0.25f - 0.5f;
            // Slots 0 and 2 are non-zero until a zero-out request has reached the actors, so its
            // effect can be seen in the stream.
            v[0] = zeroed ? 0.f : 1.5f;
            v[2] = zeroed ? 0.f : -2.f;
            const QByteArray f = testframes::frame(oldHeader ? 0x01010000u : 0x01000003u, 0, "Char00", v, false, disp);
            // The pipe gets a raw pointer into f, which lives only until the end of this turn.
            pipe->onBvhFrame(reinterpret_cast<const zucore::solver::_tagBVH_PIPE_DATA_FRAME*>(f.constData()), f.size());
            // Calculation frames keep the current layout whatever oldHeader says, which is why the
            // binary peer on that channel expects 01000003 in both passes.
            const QByteArray c = testframes::frame(0x01000003u, 0, "Char00", std::vector<float>(946, 0.125f));
            pipe->onCalculationFrame(reinterpret_cast<const zucore::solver::_tagQVX_PIPE_DATA_FRAME*>(c.constData()), c.size());
            // 12 is the length of the text without its terminating NUL.
            pipe->onActionRecognitionText(0, "AID0-walk ||", 12);
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
    }
    void apply()
    {
        b->closeChangedChannels();
        b->applyChannels();
        // The socket thread applies them in its own time; a peer started before that could
        // meet the channel on its way out. The test (not the program) waits for it.
        MotionSocketThread* t = b->socketThread();
        // Events posted to one thread run in order, so the empty call returns only once the work
        // queued to t before it is done. Calling this from t's own thread would deadlock.
        QMetaObject::invokeMethod(
            t, [] {}, Qt::BlockingQueuedConnection);
    }
    // Runs one peer to its end; its output on failure.
    void client(const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // A child forked from this many-threaded process under TSan can hang before it
        // runs the peer; such a start is ended and made again, at most three times.
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            p.start(QStringLiteral("/usr/bin/python3"),
                QStringList{QStringLiteral(VS_SOURCE_DIR "/tools/streamclients/streamclient.py")} + args);
            started = p.waitForStarted(30000);
            if (!started) {
                // QProcess refuses to start while a process is still running, so the stuck one is
                // killed and waited for before the next attempt.
                p.kill();
                p.waitForFinished(5000);
            }
        }
        // A failed ASSERT leaves only this helper; the calling test goes on to its next peer.
        ASSERT_TRUE(started) << args.join(' ').toStdString();
        // QProcess notices the exit while this thread handles events, and the actor calls that
        // land on the GUI thread need those events too.
        ASSERT_TRUE(testwait::until([&] { return p.state() == QProcess::NotRunning; }, 120000)) << args.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 0) << args.join(' ').toStdString() << "\n" << p.readAll().toStdString();
    }
    // The arguments are the formats of the BVH and calculation channels, 1 for text and 0 for
    // binary. Ports, protocol and address list are saved back as they stand; apply() then makes
    // the new formats take effect before a peer connects.
    void setBlocks(int bvh, int calc)
    {
        auto* r = &b->bvhRecord()->inner;
        r->save(r->open, bvh, r->serverPort, r->clientPort);
        b->calcRecord()->save(true, calc, b->calcRecord()->serverPort, b->calcRecord()->clientPort);
        b->advBvhRecord()->save(true, -1, b->advBvhRecord()->serverPort, b->advBvhRecord()->clientPort);
        b->actionRecord()->save(true, -1, b->actionRecord()->serverPort, b->actionRecord()->clientPort);
        b->transportRecord()->save(b->transportRecord()->protocol);
        b->udpIpsRecord()->save(b->udpIpsRecord()->list);
        apply();
    }
};

}  // namespace

TEST_F(E2E, EveryPeerOnEveryChannelItCanRead)
{
    const QString bvh = QString::number(ports[0]), calc = QString::number(ports[1]);
    for (bool old : {false, true}) {
        SCOPED_TRACE(old);
        // Saved before setBlocks, whose apply() puts it into effect along with the formats.
        b->bvhRecord()->saveUseOldHeader(old);
        for (bool disp : {true, false}) {
            displacement = disp;
            const QString values = disp ? "354" : "180";
            setBlocks(1, 1);   // text
            client({"bvhtext", bvh, "--values", values});
            client({"calctext", calc, "--values", "946"});
            setBlocks(0, 0);   // binary
            client({"binary", bvh, "--values", values, "--layout", old ? "01010000" : "01000003"});
            client({"binary", calc, "--values", "946", "--layout", "01000003"});
        }
    }
    // The loops end with the old header and no displacement, so the last two peers run while the
    // feeder sends 180-value BVH frames in the old layout.
    client({"action", QString::number(ports[3]), "--text", "AID0-walk ||"});
    client({"plug", QString::number(ports[2]), "--actor", "5", "--pb", VS_BINARY_DIR "/python/broadcastex"});
    // Proves that a zero-out request travelled from a peer to the actor service.
    EXPECT_FALSE(actors.zeroOuts.empty());
}

TEST_F(E2E, UdpSwitchRestartsAndClosingPausesEverything)
{
    const quint16 clientPort = freePort();
    b->transportRecord()->save(1);
    b->udpIpsRecord()->save({"127.0.0.1"});
    auto* r = &b->bvhRecord()->inner;
    // Over UDP the peer listens on the client port, so that port goes into the record and to the
    // peer. Format 0 is binary, as in setBlocks.
    r->save(true, 0, r->serverPort, QString::number(clientPort));
    apply();
    client({"udpbinary", QString::number(clientPort), "--values", "354", "--layout", "01000003"});
    // Only the open flag changes; format and ports are written back as they were.
    for (DataSettingsInfo* x : {&b->bvhRecord()->inner, b->calcRecord(), b->advBvhRecord(), b->actionRecord()})
        x->save(false, x->format, x->serverPort, x->clientPort);
    apply();
    // The pipe itself is asked, by the subscriber each channel holds, so this checks the fan-out
    // and not just the saved records.
    for (DataTransmissionChannel* c : {b->bvhChannel(), b->calcChannel(), b->actionChannel()})
        EXPECT_FALSE(OutputPipe::instance().isSubscriberEnabled(c->subscriber));
}
