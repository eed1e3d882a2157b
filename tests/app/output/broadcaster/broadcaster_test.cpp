// The broadcaster's settings flow and frame road, as one table of its cases.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include <QMainWindow>
#include <algorithm>

#include "app/output/broadcasterex.h"
#include "app/output/motionsocketthread.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "tests/app/output/fakeactors.h"
#include "tests/app/output/frames.h"
#include "tests/app/output/waiting.h"
#include "tests/support/sdkhost/testhost.h"
#include "zusdk/zuapplication.h"
#include "zucore/solver/outputpipeprivate.h"

using testactors::FakeActors;
using zucore::solver::OutputPipe;

namespace {

// Checks how a broadcaster turns stored settings into closes, restarts and posts for its channels,
// and how frames pass through it or are dropped. The fixture keeps the settings in an ini file in
// a temporary directory, and a test can fill that store before make() builds the broadcaster. Most
// tests then save records, apply them and compare the names the post observer collected. The frame
// tests push frames in directly and look at the avatar ids and the drop count.
struct Post {
    QString what;
    SettingsParam param;
};

// Members are destroyed in reverse order, so the broadcaster goes before the vectors its callbacks
// write to and the actors it points at, and the store goes before its directory.
struct BroadcasterTest : ::testing::Test {
    QTemporaryDir dir;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<ShellContextScope> scope;
    testsupport::TestHost host;  // the module settings reach the store through the host
    ZUApplication app{&host};
    FakeActors actors;
    std::vector<bool> headerSwitches;
    std::vector<Post> posts;
    std::unique_ptr<BroadcasterEx> b;

    void SetUp() override
    {
        // The output pipe must be up before make(), because the broadcaster attaches its BVH
        // subscription while it is constructed.
        OutputPipe::instance().initialize();
        store.reset(new QSettings(dir.path() + "/store.ini", QSettings::IniFormat));
        ShellContext ctx;
        ctx.settings = store.get();
        scope.reset(new ShellContextScope(ctx));
    }
    // Kept apart from SetUp so that a test can write stored values first. The observer is set
    // after construction, so it records what happens from then on; a post without a parameter is
    // kept with a default one.
    void make()
    {
        b.reset(new BroadcasterEx(&actors, [this](bool on) { headerSwitches.push_back(on); }));
        b->setPostObserver([this](const QString& what, const SettingsParam* p) {
            posts.push_back({what, p ? *p : SettingsParam()});
        });
    }
    void TearDown() override
    {
        // A test may have shut down and dropped the broadcaster itself. Otherwise it goes here,
        // before the settings context and the output pipe are taken away.
        if (b) {
            b->shutdown();
            b.reset();
        }
        scope.reset();
        OutputPipe::instance().release();
    }
    bool enabled(DataTransmissionChannel* c) { return OutputPipe::instance().isSubscriberEnabled(c->subscriber); }
    // The settings page's OK: every row saved, then close and apply.
    void saveAll(int protocol, const QStringList& ips)
    {
        b->transportRecord()->save(protocol);
        b->udpIpsRecord()->save(ips);
        // Saves each record with the values it already holds. Whether that counts as a change is
        // left to the record, which the first case of the settings table relies on.
        for (DataSettingsInfo* r : {&b->bvhRecord()->inner, b->advBvhRecord(), b->actionRecord(), b->calcRecord()})
            r->save(r->open, r->format, r->serverPort, r->clientPort);
    }
    void apply()
    {
        // Cleared first, so that whats() lists just what this round caused. Closing comes before
        // applying, which is why a changed channel shows up as "close:x" followed by "post:x".
        posts.clear();
        b->closeChangedChannels();
        b->applyChannels();
    }
    QStringList whats() const
    {
        QStringList l;
        for (const Post& p : posts) l << p.what;
        return l;
    }
};

}  // namespace

TEST_F(BroadcasterTest, DefaultsPauseAllAndPostEachChannelOnce)
{
    make();
    EXPECT_TRUE(enabled(b->bvhChannel()));   // attached from construction
    b->initialize();
    EXPECT_FALSE(enabled(b->bvhChannel()));
    EXPECT_FALSE(enabled(b->calcChannel()));
    EXPECT_FALSE(enabled(b->actionChannel()));
    // The order is fixed, and later checks index into it: posts[0] is the BVH channel.
    EXPECT_EQ(whats(), QStringList({"post:bvh", "post:calc", "post:action", "post:advbvh"}));
    for (const Post& p : posts) {
        EXPECT_FALSE(p.param.open);
        EXPECT_EQ(p.param.protocol, 0);
        EXPECT_EQ(p.param.local.ip, "0.0.0.0");
    }
    EXPECT_EQ(posts[0].param.local.port(), 7001);
    EXPECT_EQ(posts[0].param.targets, QStringList{"255.255.255.255:7002"});
    EXPECT_EQ(b->udpIpsRecord()->list, QStringList{"255.255.255.255"});
    // The header switch is called once, with false, although nothing was stored for it.
    EXPECT_EQ(headerSwitches, std::vector<bool>{false});
}

// The BVH and protobuf channels share one subscription to the output pipe, which is on while
// either record is open. The records are opened with server port "0" here, and the subscription
// still comes on.
TEST_F(BroadcasterTest, SubscriptionFollowsItsOpenRecords)
{
    make();
    b->initialize();
    saveAll(0, {"255.255.255.255"});
    b->advBvhRecord()->save(true, -1, "0", "7004");
    apply();
    EXPECT_TRUE(enabled(b->bvhChannel()));
    EXPECT_FALSE(enabled(b->calcChannel()));
    // Only the changed channel is closed and posted; the other three are left alone.
    EXPECT_EQ(whats(), QStringList({"close:advbvh", "post:advbvh"}));
    // BVH opened and closed again: the protobuf channel keeps the subscription.
    b->bvhRecord()->save(true, 0, "0", "7002");
    apply();
    b->bvhRecord()->save(false, 0, "0", "7002");
    apply();
    EXPECT_TRUE(enabled(b->bvhChannel()));
    b->advBvhRecord()->save(false, -1, "0", "7004");
    apply();
    EXPECT_FALSE(enabled(b->bvhChannel()));
}

TEST_F(BroadcasterTest, SettingsFlowTable)
{
    make();
    b->initialize();
    saveAll(0, {"255.255.255.255"});

    // Nothing changed: nothing closed or posted.
    saveAll(0, {"255.255.255.255"});
    apply();
    EXPECT_TRUE(posts.empty());

    // A changed list under TCP is stored only.
    saveAll(0, {"127.0.0.1"});
    apply();
    EXPECT_TRUE(posts.empty());
    // The list is written to the store even though nothing was posted, so a later switch to UDP
    // finds it.
    EXPECT_EQ(store->value("Modules/Settings/Broadcasting/udpIps2").toStringList(), QStringList{"127.0.0.1"});

    // TCP -> UDP: one restart, four posts with "addr:clientport".
    saveAll(1, {"127.0.0.1"});
    apply();
    EXPECT_EQ(whats(), QStringList({"restart", "post:bvh", "post:calc", "post:action", "post:advbvh"}));
    // Each address is joined with the channel's client port, in posting order: BVH 7002, calc
    // 7006, action 7008, protobuf 7004.
    const QStringList expected[] = {{"127.0.0.1:7002"}, {"127.0.0.1:7006"}, {"127.0.0.1:7008"}, {"127.0.0.1:7004"}};
    // Entry 0 is the restart, so channel i is found at i + 1.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(posts[size_t(i + 1)].param.targets, expected[i]);
        EXPECT_EQ(posts[size_t(i + 1)].param.protocol, 1);
    }

    // Two lists of one length differing in the first entry: a restart under UDP.
    saveAll(1, {"127.0.0.2"});
    apply();
    // value(0) gives an empty string if nothing was posted, so the check fails without reading
    // past the end.
    EXPECT_EQ(whats().value(0), QString("restart"));

    // A format-only change closes and posts that channel with the new block type.
    saveAll(1, {"127.0.0.2"});
    b->calcRecord()->save(false, 1, "7003", "7006");
    apply();
    EXPECT_EQ(whats(), QStringList({"close:calc", "post:calc"}));
    // The format saved in the record arrives as the block type of the post.
    EXPECT_EQ(posts[1].param.blockType, 1);
}

TEST_F(BroadcasterTest, StoredValuesAndHeaderLayout)
{
    store->setValue("Modules/Settings/Broadcasting/udpIps2", QStringList());
    store->setValue("Modules/Settings/Broadcast/BvhUseOldHeader", true);
    store->setValue("Modules/Settings/Broadcast/BvhOpen", true);
    store->setValue("Modules/Settings/Broadcast/BvhServerPort", "0");
    store->setValue("Modules/Settings/Broadcast/CalcBlockType", "abc");
    make();
    b->initialize();
    EXPECT_TRUE(b->udpIpsRecord()->list.isEmpty());
    EXPECT_EQ(posts[0].param.targets, QStringList());
    EXPECT_FALSE(posts[0].param.open);  // port 0 is no port: the channel stays closed
    EXPECT_EQ(b->calcRecord()->format, 0);   // not a number: the held value
    EXPECT_EQ(headerSwitches, std::vector<bool>{true});
    b->OnSettingsReset();
    // The reset calls the switch twice more, both times with false, after the stored true.
    EXPECT_EQ(headerSwitches, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(b->udpIpsRecord()->list, QStringList{"255.255.255.255"});
    EXPECT_FALSE(b->bvhRecord()->inner.open);
}

TEST_F(BroadcasterTest, AnUnusablePortKeepsTheChannelClosedAndSaysSo)
{
    // A port the system would replace by one of its own choice on every interface.
    QMainWindow window;
    // The window is the bar's Qt parent and deletes it.
    auto* bar = new YTStatusBar(&window);
    YTGuiManager gui;
    ShellContext ctx;
    ctx.settings = store.get();
    ctx.statusBar = bar;
    ctx.guiManager = &gui;
    // Puts a context with a status bar and GUI manager in place for this test, on the same store.
    ShellContextScope withBar(ctx);
    // Zero, a number above 65535, a word, an empty string and a negative number: five ways in
    // which a port can be unusable.
    for (const char* port : {"0", "70000", "abc", "", "-5"}) {
        SCOPED_TRACE(port);
        store->setValue("Modules/Settings/Broadcast/AdvBvhOpen", true);
        store->setValue("Modules/Settings/Broadcast/AdvBvhServerPort", QString::fromLatin1(port));
        posts.clear();
        make();
        b->initialize();
        const auto post =
            std::find_if(posts.begin(), posts.end(), [](const Post& p) { return p.what == "post:advbvh"; });
        ASSERT_NE(post, posts.end());
        EXPECT_FALSE(post->param.open);
        MotionSocketThread* t = b->socketThread();
        bool listening = true;
        // Reads the pipe on the socket thread, where it is in use, and blocks until that is done,
        // so the local can be captured by reference. Starting at true, it fails the test if the
        // call does not run.
        QMetaObject::invokeMethod(
            t, [&] { listening = t->advBvhPipe() && t->advBvhPipe()->tcpServer(); }, Qt::BlockingQueuedConnection);
        EXPECT_FALSE(listening);
        EXPECT_TRUE(testwait::until([&] {
            return bar->htmlLog().contains("Advanced BVH&#x27;s port is invalid. The channel stays closed.") ||
                bar->htmlLog().contains("Advanced BVH's port is invalid. The channel stays closed.");
        })) << bar->htmlLog().toStdString();
        // Ends this broadcaster before the next pass builds a new one on the same store.
        b->shutdown();
        b.reset();
    }
}

TEST_F(BroadcasterTest, AvatarIndexFromEitherLayoutAndUnknownDropped)
{
    make();
    b->initialize();
    saveAll(0, {});
    b->bvhRecord()->save(true, 0, "0", "7002");
    apply();
    std::vector<unsigned> ids;
    std::vector<QByteArray> frames;
    // Connected without a receiver object, so the lambda runs directly at the emit and the vectors
    // are filled when the frame calls return.
    QObject::connect(b->socketThread(), &MotionSocketThread::sigToPostBvhData,
                     [&](QByteArray f, unsigned id) { frames.push_back(f); ids.push_back(id); });
    // The index in a frame picks the id by position: 1 gives 22 and 2 gives 33. Index 3 is past
    // the end, so that frame is dropped and counted.
    b->refreshAvatarIds({11, 22, 33});
    auto* pipe = OutputPipe::instance().pipe();
    const QByteArray oldLayout = testframes::frame(0x01010000u, 1, "Char01", {1.f});
    const QByteArray current = testframes::frame(0x01000003u, 2, "Char02", {1.f, 2.f});
    const QByteArray unknown = testframes::frame(0x01000003u, 3, "Char03", {1.f});
    for (const QByteArray& f : {oldLayout, current, unknown})
        pipe->onBvhFrame(reinterpret_cast<const zucore::solver::_tagBVH_PIPE_DATA_FRAME*>(f.constData()), f.size());
    EXPECT_EQ(ids, (std::vector<unsigned>{22, 33}));
    ASSERT_EQ(frames.size(), 2u);
    // The old-layout frame is passed on byte for byte; reading its index does not convert its
    // header.
    EXPECT_EQ(frames[0], oldLayout);
    EXPECT_EQ(b->droppedFrames(), 1u);
}

TEST_F(BroadcasterTest, FramesBeforeInitializeAreDropped)
{
    make();
    const QByteArray f = testframes::frame(0x01000003u, 0, "Char00", {1.f});
    b->onBvhFrame(reinterpret_cast<const zucore::solver::_tagBVH_PIPE_DATA_FRAME*>(f.constData()), f.size());
    b->onActionRecognitionText(0, "walk", 4);
    // The frame and the recognition text each count as one drop.
    EXPECT_EQ(b->droppedFrames(), 2u);
}
