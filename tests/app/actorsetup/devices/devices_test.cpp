// The "Sensor Map" dock over device actors: simulated hubs on pseudo-terminals, started
// through the device API, feed the real facades and solver layer; the module stands on a
// test main window. Reception levels, the single legacy view's placement and drops, the
// view per device layout, and the row's device commands as the hub receives them.
#include "app/actorsetup/actoritem.h"
#include "app/actorsetup/actorlistwidget.h"
#include "app/actorsetup/actorsetupmodules.h"
#include "app/actorsetup/sensormanagermodule.h"
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/singlelegacymodelview.h"
#include "app/actorsetup/ytmodelview.h"
#include "app/actorsetup/ytsensorsmanagerpanel.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "tests/app/actorsetup/support/actorsetupenv.h"
#include "tests/support/devices/devicekit.h"
#include "tests/support/prompts/promptresponder.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/legacyhelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/comm/serialportequipment.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"

#include <QAction>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTranslator>

namespace {

using namespace actorsetuptest;
using Kind = YTSensorsManagerPanel::ViewKind;

// The Kova map's ids of a 17-sensor full body (joints 0-15 and 18).
const char* kKovaBody = "1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129";

// The facade's observer: the ids and codes of the results.
struct Results : zucore::EquipmentExt::IDelegate {
    std::vector<std::pair<int, int>> seen;  // (id, code)
    int onResult(zucore::comm::RequireResult* r, zucore::EquipmentExt*) override
    {
        seen.emplace_back(r->RequireCode, r->ResultCode);
        return 0;
    }
    // Searches everything seen so far, so a result that came before the call counts too; clear
    // seen first to wait for a new one. The id alone is compared, and a result with an error code
    // matches as well.
    bool waitFor(int id, int timeoutMs = 60000)
    {
        return devicekit::processUntil(
            [&] {
                for (const auto& s : seen)
                    if (s.first == id)
                        return true;
                return false;
            },
            timeoutMs);
    }
};

// A simulated hub on a pseudo-terminal, opened as a serial device behind its facade.
class PtyHub
{
public:
    explicit PtyHub(hubsim::Config config)
        : hub(std::move(config))
        , link(hub)
    {}
    // Takes things down from the top: the facade lets go and drops its actors while the device
    // still exists, then the device stops its link, and the simulated side stops last. The
    // pointers may be null when open failed early.
    ~PtyHub()
    {
        if (ext) {
            ext->detach();
            ext->removeActors();
        }
        if (device)
            device->stopLink();
        ext.reset();
        device.reset();
        link.stop();
    }
    // The tests pass family 0 for a legacy hub and 1 for a Kova one. A failing step returns false
    // and leaves the earlier ones for the destructor to undo.
    bool open(int family)
    {
        if (!link.open())
            return false;
        link.start();
        zucore::comm::EquipmentInfo info;
        info.family = family;
        info.portName = "pts";
        info.devicePath = link.slavePath();
        device.reset(new zucore::comm::SerialportEquipment(info));
        if (!device->initialize())
            return false;
        ext.reset(new zucore::EquipmentExt);
        if (!ext->init(device.get()))
            return false;
        // Set after init, so results delivered while opening are not in the list.
        ext->setDelegate(&results);
        return true;
    }
    // Starts capture and waits for the device's actors.
    bool start(size_t actors)
    {
        ActorsManager& list = ActorsManager::instance();
        if (auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(device->helper())) {
            if (!kova->startCapture(2))
                return false;
        } else if (auto* legacy = dynamic_cast<zucore::comm::LegacyHelper*>(device->helper())) {
            // A legacy hub needs two requests: streaming is asked for only after a result with id
            // 1 has arrived.
            if (!legacy->startCapture() || !results.waitFor(1) || !legacy->startStreaming())
                return false;
        }
        // The actors have to be in the manager's list as well as in the facade. The list may hold
        // more, from other hubs, hence the >=.
        return devicekit::processUntil([&] { return ext->actors().size() == actors; }, 60000) &&
            size_t(list.actorCount()) >= actors;
    }
    // A command that has not come in yet has no entry and counts as 0, so callers can compare
    // before and after.
    uint64_t received(const std::string& command) const
    {
        const auto counts = hub.commandCounts();
        const auto it = counts.find(command);
        return it == counts.end() ? 0 : it->second.received;
    }

    // Declared before link, which is constructed from it.
    hubsim::Hub hub;
    hubsim::PtyLink link;
    std::unique_ptr<zucore::comm::SerialportEquipment> device;
    std::unique_ptr<zucore::EquipmentExt> ext;
    // As the last member this is destroyed first, while ext knows it as its delegate; that is why
    // the destructor resets ext itself.
    Results results;
};

hubsim::Config legacyConfig(const std::string& sensors, const std::vector<std::string>& failures = {})
{
    hubsim::Config c = devicekit::legacyHub(sensors);
    for (const std::string& text : failures) {
        hubsim::Failure f{};
        // A text that does not parse is left out, so a misspelt one gives a hub without that
        // failure.
        if (hubsim::parseFailure(text, f))
            c.failures.push_back(f);
    }
    return c;
}

hubsim::Config kovaConfig(const std::vector<std::string>& failures = {})
{
    hubsim::Config c = devicekit::kovaHub("1.0.2.0", kKovaBody);
    for (const std::string& text : failures) {
        hubsim::Failure f{};
        if (hubsim::parseFailure(text, f))
            c.failures.push_back(f);
    }
    return c;
}

// Every combination mode the solver was given, per actor.
struct ModeLog : ActorSolver::ISolvingFactorsListener {
    // Listens for as long as it lives, so a log made just before an action holds the modes sent
    // from then on.
    ModeLog() { ActorSolver::instance().addSolvingFactorsListener(this); }
    ~ModeLog() override { ActorSolver::instance().removeSolvingFactorsListener(this); }
    void combinationModeChanged(int mode, Actor* a) override { modes.emplace_back(mode, a); }
    std::vector<std::pair<int, Actor*>> modes;
};

class SensorMapDevices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.reset(new Env({{"SensorManagerModule", &createSensorManagerModule}}));
        // Picks the module out by its type. The pointer is borrowed from env and is good until
        // TearDown resets it.
        for (IModule* m : env->sdk->modules())
            if (auto* s = dynamic_cast<SensorManagerModule*>(m))
                module = s;
        ASSERT_NE(module, nullptr);
        env->host.window.resize(1000, 800);
        env->host.window.show();
        panel()->setRefreshInterval(200);
    }
    // The hubs go first, while the actors manager and the module are still there to see their
    // actors leave. The environment goes last, because the panel lives in it.
    void TearDown() override
    {
        hubs.clear();
        removeAllActors();
        drain();
        env.reset();
    }
    YTSensorsManagerPanel* panel() const { return module->panel(); }
    YtModelView* shown() const { return panel()->currentView(); }
    BoneNode* node(int boneId) const { return shown()->boneNode(boneId); }
    // Works only while the single legacy view is shown, as its nodes are the ones the cast
    // expects; elsewhere the cast may give null.
    QString idText(int boneId) const { return dynamic_cast<SingleLegacyBoneNode*>(node(boneId))->legacyText(); }
    // Returns null when opening fails; the hub stays in the list all the same and is taken down
    // with the others.
    PtyHub* openHub(hubsim::Config config, int family)
    {
        hubs.emplace_back(new PtyHub(std::move(config)));
        PtyHub* h = hubs.back().get();
        return h->open(family) ? h : nullptr;
    }
    // Plays a mouse drag onto the shown view: the text is the id of the dragged node, targetId the
    // node it lands on, and 0 means a spot without a node. With asText false the same bytes travel
    // under a foreign type, which leaves the mime data without text.
    void drop(const QString& text, int targetId, bool asText = true)
    {
        QMimeData mime;
        if (asText)
            mime.setText(text);
        else
            mime.setData(QStringLiteral("application/x-other"), text.toUtf8());
        QPoint at(1, 1);  // nothing there
        // The node's centre is given in scene coordinates, whereas the events below need a
        // position in the viewport.
        if (targetId != 0)
            at = shown()->mapFromScene(node(targetId)->sceneBoundingRect().center());
        // The events go to the viewport, not to the view itself, because that is the widget in
        // which a graphics view receives its input.
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown()->viewport(), &enter);
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown()->viewport(), &dropped);
    }

    std::unique_ptr<Env> env;
    SensorManagerModule* module = nullptr;
    std::vector<std::unique_ptr<PtyHub>> hubs;
};

TEST_F(SensorMapDevices, TheDockStandsOnTheRightWithTheFullBody)
{
    QDockWidget* dock = module->dock()->dockWidget();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->objectName(), QStringLiteral("SensorsManagerPanel"));
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Sensor Map"));
    EXPECT_EQ(env->host.window.dockWidgetArea(dock), Qt::RightDockWidgetArea);
    EXPECT_EQ(env->sdk->uiManager()->dockPanel(QStringLiteral("SensorsManagerPanel")), module->dock());
    EXPECT_EQ(panel()->currentKind(), Kind::FullBodyView);

    // Translates a single text, so a changed title shows that the dock looked it up again. The
    // object name must not follow the language, as the panel is found by it.
    struct Marks : QTranslator {
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            return QByteArray(context) == "QObject" && QByteArray(source) == "Sensor Map" ? QStringLiteral("Map!")
                                                                                          : QString();
        }
        // A translator that has loaded no file reports itself as empty, and Qt announces no
        // language change for an empty one.
        bool isEmpty() const override { return false; }
    } marks;
    QCoreApplication::installTranslator(&marks);
    env->sdk->notifyLanguageChanged();
    QCoreApplication::removeTranslator(&marks);
    EXPECT_EQ(dock->windowTitle(), QStringLiteral("Map!"));
    EXPECT_EQ(dock->objectName(), QStringLiteral("SensorsManagerPanel"));
}

TEST_F(SensorMapDevices, TheViewFitsTheDeviceLayout)
{
    struct Case {
        const char* family;
        const char* sensors;
        size_t actors;
        int kind;
    };
    // Seventeen sensors make one body: 34 give two actors and 51 give three, while 1-19 is one
    // body with two sensors to spare.
    const Case cases[] = {
        {"kova", kKovaBody, 1, Kind::FullBodyView},
        {"legacy", "1-19", 1, Kind::SingleLegacyView},
        {"legacy", "1-34", 2, Kind::LegacyMultiView},
        {"legacy", "1-51", 3, Kind::LegacyMultiView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " " << c.sensors);
        const bool kova = std::string(c.family) == "kova";
        PtyHub* hub = openHub(kova ? kovaConfig() : legacyConfig(c.sensors), kova ? 1 : 0);
        ASSERT_NE(hub, nullptr);
        ASSERT_TRUE(hub->start(c.actors));
        // Each actor of the hub is made current in turn, so the second and third must bring up the
        // same kind of view as the first.
        for (zucore::DeviceActor* a : hub->ext->actors()) {
            ActorsManager::instance().setCurrentActor(a, true);
            EXPECT_EQ(panel()->currentKind(), c.kind);
            EXPECT_EQ(shown()->actor(), a);
            EXPECT_NE(shown()->refreshTimerId(), 0);
        }
        // Closing the hub takes its actors away, and with none left the panel has to fall back to
        // the full body without an actor. This also clears the ground for the next case.
        hubs.clear();
        EXPECT_EQ(ActorsManager::instance().actorCount(), 0);
        EXPECT_EQ(panel()->currentKind(), Kind::FullBodyView);
        EXPECT_EQ(shown()->actor(), nullptr);
    }
}

TEST_F(SensorMapDevices, AKovaSensorThatLosesHalfItsFramesShowsALowerLevel)
{
    PtyHub* hub = openHub(kovaConfig({"loss=50:2"}), 1);  // sensor 2 sits on RightUpLeg (node 2)
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(hub->start(1));
    ASSERT_EQ(panel()->currentKind(), Kind::FullBodyView);
    const std::set<int> worn = {1, 2, 3, 4, 36, 37, 38, 72, 90, 91, 92, 93, 94, 126, 127, 128, 129};
    // Of the 17 worn sensors, the 16 without loss must reach the top level 3, while node 2 stays
    // below it but above zero, so it is weak and not silent. Nodes whose sensor is not worn, such
    // as the prop's, are left out of the count.
    auto settled = [&] {
        int full = 0;
        for (BoneNode* n : shown()->boneNodes()) {
            if (!worn.count(n->sensorId()) || n->boneId() == 2)
                continue;
            if (BoneNode::levelOf(n->ratio()) == 3)
                ++full;
        }
        return full == 16 && BoneNode::levelOf(node(2)->ratio()) < 3 && node(2)->ratio() > 0;
    };
    // Generous: a loaded machine may fall behind for a tick or two.
    ASSERT_TRUE(vstest::waitFor(settled, 60000)) << node(2)->toolTip().toStdString();
    EXPECT_TRUE(node(2)->toolTip().startsWith(QStringLiteral("RightUpLeg\nRatio: ")))
        << node(2)->toolTip().toStdString();
    // 0xA1 is 161, so here node id and sensor id are the same number.
    EXPECT_EQ(node(161)->sensorId(), 0xA1) << "the prop node reads the prop sensor";

    QTranslator zh;
    ASSERT_TRUE(zh.load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm")));
    QCoreApplication::installTranslator(&zh);
    // The binding notice makes the view write its tooltips again, so the translator has to be
    // installed just around this call.
    ActorsManager::instance().notifySensorsBinding(ActorsManager::instance().currentActor(), true);
    QCoreApplication::removeTranslator(&zh);
    EXPECT_TRUE(node(2)->toolTip().startsWith(QString::fromUtf8("右大腿\n"))) << node(2)->toolTip().toStdString();
}

TEST_F(SensorMapDevices, TheSingleLegacyViewPlacesAndMovesSensors)
{
    PtyHub* hub = openHub(legacyConfig("1-19"), 0);
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(hub->start(1));
    ASSERT_EQ(panel()->currentKind(), Kind::SingleLegacyView);
    Actor* actor = hub->ext->actors().front();
    ActorSolver& solver = ActorSolver::instance();
    // The nodes show sensor ids as two hex digits, so sensor 10 reads 0A. Sensors 17, 18 and 19
    // read 11, 12 and 13 and start on node 19 and the two spares, -1 and -2.
    for (int id = 1; id <= 16; ++id)
        EXPECT_EQ(idText(id), QString::asprintf("%02X", id));
    EXPECT_EQ(idText(19), QStringLiteral("11"));
    EXPECT_EQ(idText(-1), QStringLiteral("12"));
    EXPECT_EQ(idText(-2), QStringLiteral("13"));
    // The solver counts bones from 0 and the nodes from 1, so node 19 is bone 18. The bound
    // columns below are shifted in the same way: node 5 is bone 4.
    EXPECT_EQ(solver.getSensorId(18, actor), 17);

    struct Row {
        const char* what;
        std::function<void()> act;
        std::vector<std::pair<int, const char*>> shown;  // node, text
        std::vector<std::pair<int, int>> bound;  // bone index, sensor id
        int modes;  // modes sent (each full body)
    };
    // The rows build on each other, so their order matters: the first leaves sensor 18 on node 5,
    // and the foreign-data row still expects 12 there. A drop swaps the sensors of the two nodes,
    // so 3 onto 6 leaves bone 5 with sensor 3 and bone 2 with sensor 6. A drop onto itself changes
    // nothing but still sends a mode; a refused drop sends none.
    const std::vector<Row> rows = {
        {"spare -1 onto node 5", [&] { drop("-1", 5); }, {{5, "12"}, {-1, "05"}}, {{4, 18}}, 1},
        {"bone onto bone", [&] { drop("3", 6); }, {{6, "03"}, {3, "06"}}, {{5, 3}, {2, 6}}, 1},
        {"bone onto a spare", [&] { drop("7", -2); }, {{-2, "07"}, {7, "13"}}, {{6, 19}}, 1},
        {"a node onto itself", [&] { drop("10", 10); }, {{10, "0A"}}, {{9, 10}}, 1},
        {"unknown text", [&] { drop("abc", 4); }, {{4, "04"}}, {{3, 4}}, 0},
        {"foreign data", [&] { drop("4", 5, false); }, {{5, "12"}}, {{4, 18}}, 0},
        {"no node under the drop", [&] { drop("4", 0); }, {{4, "04"}}, {{3, 4}}, 0},
        {"while recording",
            [&] {
                env->beginRecord();
                // The answer is set up before the drop because the message appears while the drop
                // is being handled.
                PromptResponder answers;
                answers.expectMessage(QStringLiteral("Recoding, please don't move node!"), QMessageBox::Ok);
                drop("4", 11);
                env->endRecord();
            },
            {{4, "04"}, {11, "0B"}}, {{3, 4}, {10, 11}}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new log for each row, so modes sent by earlier drops are not counted again.
        ModeLog log;
        r.act();
        for (const auto& s : r.shown)
            EXPECT_EQ(idText(s.first), QString::fromLatin1(s.second)) << "node " << s.first;
        for (const auto& b : r.bound)
            EXPECT_EQ(solver.getSensorId(b.first, actor), b.second) << "bone " << b.first;
        ASSERT_EQ(int(log.modes.size()), r.modes);
        for (const auto& m : log.modes) {
            EXPECT_EQ(m.first, 2);
            EXPECT_EQ(m.second, actor);
        }
    }
    // The placement stays with the view and is applied again on the next attach.
    ActorsManager::instance().notifySensorsBinding(actor, true);
    // Sensors 18 and 19 came to these bones with the first and third drop. Finding them after the
    // notice shows that the moved placement was bound, not the default one, which would give 5 and
    // 7.
    EXPECT_EQ(solver.getSensorId(4, actor), 18);
    EXPECT_EQ(solver.getSensorId(6, actor), 19);
}

TEST_F(SensorMapDevices, ALegacyDeviceReportingNoSensorLeavesEveryBoneFree)
{
    PtyHub* hub = openHub(legacyConfig("1-19"), 0);
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(hub->start(1));
    Actor* actor = hub->ext->actors().front();
    // A new start on which no sensor streams: the device now reports none, the actor stays.
    hubsim::Failure silence{};
    ASSERT_TRUE(hubsim::parseFailure("loss=100", silence));
    // Added to the running hub after the first start, which needed streaming sensors to create the
    // actor.
    hub->hub.addFailure(silence);
    auto* legacy = dynamic_cast<zucore::comm::LegacyHelper*>(hub->device->helper());
    // The first start already left a result with id 1, and waitFor would take that for the answer
    // to the new one.
    hub->results.seen.clear();
    ASSERT_TRUE(legacy->startCapture());
    ASSERT_TRUE(hub->results.waitFor(1));
    ASSERT_TRUE(legacy->startStreaming());
    ASSERT_TRUE(hub->results.waitFor(45));
    // Checks the setting before the real test: no sensors reported, yet the actor still there.
    ASSERT_TRUE(hub->device->sensorIds().empty());
    ASSERT_EQ(hub->ext->actors().size(), 1u);
    ASSERT_EQ(panel()->currentKind(), Kind::SingleLegacyView);
    ActorSolver& solver = ActorSolver::instance();
    // Binds sensors 1, 5 and 19 by hand so that the notice has something to clear; with bones
    // already free, the loop below would prove nothing.
    for (int bone : {0, 4, 18})
        solver.bindSensor(bone, uint8_t(bone + 1), actor);
    ActorsManager::instance().notifySensorsBinding(actor, true);
    // 0 stands for a bone without a sensor. The whole range is checked, not just the three bones
    // bound above.
    for (int bone = 0; bone < 167; ++bone)
        EXPECT_EQ(solver.getSensorId(bone, actor), 0) << bone;
    EXPECT_EQ(idText(5), QStringLiteral("05")) << "the placement is kept";
}

TEST_F(SensorMapDevices, TwoLegacyActorsShareTheMultiView)
{
    PtyHub* hub = openHub(legacyConfig("1-34"), 0);
    ASSERT_NE(hub, nullptr);
    ASSERT_TRUE(hub->start(2));
    Actor* first = hub->ext->actors()[0];
    Actor* second = hub->ext->actors()[1];
    // Kept so that the checks below can show one view object serving both actors, not merely two
    // views of the same kind.
    YtModelView* view = panel()->view(Kind::LegacyMultiView);
    ActorsManager::instance().setCurrentActor(first, true);
    ASSERT_EQ(shown(), view);
    EXPECT_EQ(view->actor(), first);
    ActorsManager::instance().setCurrentActor(second, true);
    EXPECT_EQ(shown(), view);
    EXPECT_EQ(view->actor(), second);
    EXPECT_NE(view->refreshTimerId(), 0);
    // The second actor's sensors 18-34 stand on the first actor's bones.
    EXPECT_EQ(node(1)->sensorId(), 18);
}

TEST_F(SensorMapDevices, TheRowsCommandsReachTheHub)
{
    // The capture form restarts a device for the row's Reconnect.
    YTRecentRecorder recent;
    shellContext().recentRecorder = &recent;
    YTMotionCaptureForm form;
    env->host.form = &form;

    struct Case {
        int family;
        ActorItem::Entry entry;
        const char* command;
        bool removesActors;
    };
    // Each row gives the hub family, the menu entry, the name under which the hub counts the
    // command, and whether the actor leaves. Reconnect is the one that keeps its actor.
    const Case cases[] = {
        {0, ActorItem::SleepEntry, "stop", true},
        {0, ActorItem::PowerOffEntry, "power-off", true},
        {1, ActorItem::DisconnectEntry, "stop-transmission", true},
        {1, ActorItem::ReconnectEntry, "start", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        PtyHub* hub = openHub(c.family == 1 ? kovaConfig() : legacyConfig("1-19"), c.family);
        ASSERT_NE(hub, nullptr);
        ASSERT_TRUE(hub->start(1));
        Actor* actor = hub->ext->actors().front();
        ActorItem* row = panel()->actorList()->rowOf(actor);
        ASSERT_NE(row, nullptr);
        // Taken before the trigger because the hub may already have counted the command:
        // hub->start has itself started the capture before Reconnect asks for another start.
        const uint64_t before = hub->received(c.command);
        row->entry(c.entry)->trigger();
        // The entry works through the device link, so the command reaches the hub some time after
        // trigger returns.
        ASSERT_TRUE(vstest::waitFor([&] { return hub->received(c.command) > before; }, 60000));
        if (c.removesActors) {
            ASSERT_TRUE(vstest::waitFor([&] { return ActorsManager::instance().actorCount() == 0; }, 60000));
            EXPECT_EQ(panel()->actorList()->count(), 0);
        } else {
            // The restarted device keeps its actor and binds it again.
            ASSERT_TRUE(hub->results.waitFor(1));
            // The same row object must still stand for the actor: a restart may not remove the row
            // and add a new one.
            EXPECT_EQ(panel()->actorList()->rowOf(actor), row);
        }
        hubs.clear();
        drain();
    }
    // Both pointers refer to locals of this test and must not be left for the next one.
    env->host.form = nullptr;
    shellContext().recentRecorder = nullptr;
}

}  // namespace
