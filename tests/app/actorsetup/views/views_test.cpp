// The sensor views of the "Sensor Map" panel over fake actors: which view an actor gets,
// attaching and detaching, the refresh of the reception ratios, the single legacy view's
// placement and its refusals.
#include "app/actorsetup/actorlistwidget.h"
#include "app/actorsetup/modelviewcontainer.h"
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/actorsetup/singlelegacymodelview.h"
#include "app/actorsetup/ytmodelview.h"
#include "app/actorsetup/ytsensorsmanagerpanel.h"
#include "tests/app/actorsetup/support/actorsetupenv.h"
#include "tests/support/prompts/promptresponder.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLibraryInfo>
#include <QMimeData>
#include <QSplitter>
#include <QTranslator>

namespace {

using namespace actorsetuptest;
using Kind = YTSensorsManagerPanel::ViewKind;

class SensorViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.reset(new Env);
        panel.reset(new YTSensorsManagerPanel);
        panel->resize(400, 900);
        panel->show();
    }
    void TearDown() override
    {
        removeAllActors();
        panel.reset();
        drain();
        env.reset();
    }
    YtModelView* shown() const { return panel->currentView(); }
    BoneNode* node(int boneId) const { return shown()->boneNode(boneId); }
    // Sends a drop of `text` onto the node `targetId` of the shown view.
    void drop(const QString& text, int targetId, bool asText = true)
    {
        QMimeData mime;
        if (asText)
            mime.setText(text);
        else
            mime.setData(QStringLiteral("application/x-other"), text.toUtf8());
        const QPoint at = shown()->mapFromScene(node(targetId)->sceneBoundingRect().center());
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown()->viewport(), &enter);
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(shown()->viewport(), &dropped);
    }

    std::unique_ptr<Env> env;
    std::unique_ptr<YTSensorsManagerPanel> panel;
};

TEST_F(SensorViews, WithoutAnActorTheFullBodyShowsEveryNodeDisabled)
{
    EXPECT_EQ(panel->currentKind(), Kind::FullBodyView);
    EXPECT_EQ(shown()->actor(), nullptr);
    EXPECT_EQ(shown()->refreshTimerId(), 0);
    const QList<BoneNode*> nodes = shown()->boneNodes();
    ASSERT_FALSE(nodes.isEmpty());
    ASSERT_NE(shown()->boneNode(161), nullptr) << "the prop node";
    for (BoneNode* n : nodes) {
        EXPECT_FALSE(n->isEnabled()) << n->boneId();
        EXPECT_EQ(BoneNode::levelOf(n->ratio()), 0);
        EXPECT_TRUE(n->toolTip().isEmpty());
        EXPECT_TRUE(n->name().isEmpty());
    }
    // The view above the list, in the container.
    auto* container = qobject_cast<QWidget*>(shown()->parentWidget());
    ASSERT_NE(dynamic_cast<ModelViewContainer*>(container), nullptr);
    EXPECT_EQ(panel->splitter()->widget(0), container);
    EXPECT_EQ(panel->splitter()->widget(1), panel->actorList());
}

TEST_F(SensorViews, TheViewFollowsTheCurrentActor)
{
    struct Case {
        int kind;
        int family;
        int before;  // the view shown before the actor becomes current
        int expected;
    };
    const Case cases[] = {
        {Actor::FileKind, 1, Kind::LegacyMultiView, Kind::FullBodyView},
        {Actor::FileKind, 0, Kind::FullBodyView, Kind::LegacyMultiView},
        {Actor::FileKind, -1, Kind::LegacyMultiView, Kind::FullBodyView},  // decided: never the single view
        {Actor::DeviceKind, 1, Kind::LegacyMultiView, Kind::FullBodyView},
        // A legacy device actor without a reachable device counts no other actor.
        {Actor::DeviceKind, 0, Kind::FullBodyView, Kind::SingleLegacyView},
        {Actor::DeviceKind, -1, Kind::LegacyMultiView, Kind::LegacyMultiView},
        {Actor::DeviceKind, -1, Kind::FullBodyView, Kind::FullBodyView},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " family " << c.family << " before " << c.before);
        panel->showView(c.before);
        Actor* a = addActor(c.kind, c.family);
        ASSERT_EQ(ActorsManager::instance().currentActor(), a);
        EXPECT_EQ(panel->currentKind(), c.expected);
        EXPECT_EQ(shown()->actor(), a);
        EXPECT_NE(shown()->refreshTimerId(), 0);
        for (YtModelView* v : {panel->view(0), panel->view(1), panel->view(2)})
            if (v && v != shown()) {
                EXPECT_EQ(v->actor(), nullptr);
                EXPECT_EQ(v->refreshTimerId(), 0);
                EXPECT_TRUE(v->isHidden());
            }
        removeAllActors();
        EXPECT_EQ(panel->currentKind(), Kind::FullBodyView) << "no actor";
        EXPECT_EQ(shown()->actor(), nullptr);
        EXPECT_EQ(shown()->refreshTimerId(), 0);
    }
}

TEST_F(SensorViews, SensorsBoundReattachesTheCurrentActorOnly)
{
    Actor* other = addActor(Actor::DeviceKind, 1);
    Actor* current = addActor(Actor::DeviceKind, 1);
    ASSERT_EQ(shown()->actor(), current);
    ActorSolver::instance().bindSensor(1, 0x22, current);
    ActorSolver::instance().bindSensor(1, 0x33, other);
    ActorsManager::instance().notifySensorsBinding(other, true);
    EXPECT_EQ(node(2)->sensorId(), 0) << "another actor's binding is not shown";
    EXPECT_EQ(shown()->actor(), current);
    ActorsManager::instance().notifySensorsBinding(current, true);
    EXPECT_EQ(node(2)->sensorId(), 0x22);
    EXPECT_EQ(shown()->actor(), current);
    EXPECT_NE(shown()->refreshTimerId(), 0);
}

TEST_F(SensorViews, NodesTakeTheRatiosOfTheirBonesOrSensorsOnEachTick)
{
    panel->setRefreshInterval(10);
    // A file actor: entries by bone index.
    FakeActor* file = fake(addActor(Actor::FileKind, 1));
    ASSERT_EQ(panel->currentKind(), Kind::FullBodyView);
    file->ratios[0] = 1.0f;  // Hips, node 1
    file->ratios[1] = 0.5f;  // RightUpLeg, node 2
    file->ratios[2] = 0.85f;  // node 3
    const int reads = file->statusReads;
    ASSERT_TRUE(vstest::waitFor([&] { return file->statusReads > reads; }, 20000));
    EXPECT_EQ(BoneNode::levelOf(node(1)->ratio()), 3);
    EXPECT_EQ(BoneNode::levelOf(node(2)->ratio()), 1);
    EXPECT_EQ(BoneNode::levelOf(node(3)->ratio()), 2);
    EXPECT_EQ(BoneNode::levelOf(node(5)->ratio()), 0);
    EXPECT_EQ(node(2)->toolTip(), QStringLiteral("RightUpLeg\nRatio: 50"));
    EXPECT_EQ(node(1)->name(), QStringLiteral("Hips"));

    // The joint names go through the translation of the moment.
    QTranslator zh;
    ASSERT_TRUE(zh.load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm")));
    QCoreApplication::installTranslator(&zh);
    ActorsManager::instance().notifySensorsBinding(file, true);  // re-attaches the view
    QCoreApplication::removeTranslator(&zh);
    EXPECT_TRUE(node(2)->toolTip().startsWith(QString::fromUtf8("右大腿\n"))) << node(2)->toolTip().toStdString();

    // A device actor: entries by sensor id; nodes without a sensor keep what they show.
    Actor* device = addActor(Actor::DeviceKind, 1);
    FakeActor* live = fake(device);
    ActorSolver::instance().bindSensor(0, 7, device);  // node 1 reads sensor 7
    ActorsManager::instance().notifySensorsBinding(device, true);
    node(4)->setRatio(40);  // no sensor on bone 3
    live->ratios[6] = 0.95f;
    const int liveReads = live->statusReads;
    ASSERT_TRUE(vstest::waitFor([&] { return live->statusReads > liveReads + 1; }, 20000));
    EXPECT_EQ(node(1)->sensorId(), 7);
    EXPECT_FLOAT_EQ(node(1)->ratio(), 95.0f);
    EXPECT_DOUBLE_EQ(node(4)->ratio(), 40.0);
    // The prop node reads the Kova map's prop sensor.
    EXPECT_EQ(node(161)->sensorId(), 0xA1);
}

TEST_F(SensorViews, DetachingZeroesWhatATickSetsThenDisablesEveryNode)
{
    // Device view: nodes with a sensor drop to 0; a node without one keeps its ratio.
    Actor* device = addActor(Actor::DeviceKind, 1);
    ActorSolver::instance().bindSensor(0, 7, device);
    ActorsManager::instance().notifySensorsBinding(device, true);
    fake(device)->ratios[6] = 1.0f;
    shown()->refreshRatios();
    node(4)->setRatio(40);
    ASSERT_DOUBLE_EQ(node(1)->ratio(), 100.0);
    shown()->setActor(nullptr);
    EXPECT_DOUBLE_EQ(node(1)->ratio(), 0.0);
    EXPECT_DOUBLE_EQ(node(4)->ratio(), 40.0);
    for (BoneNode* n : shown()->boneNodes())
        EXPECT_FALSE(n->isEnabled());
    EXPECT_EQ(shown()->refreshTimerId(), 0);

    // File view: every node with a positive bone id drops to 0.
    Actor* file = addActor(Actor::FileKind, 1);
    for (float& r : fake(file)->ratios)
        r = 1.0f;
    shown()->refreshRatios();
    ASSERT_DOUBLE_EQ(node(4)->ratio(), 100.0);
    const int reads = fake(file)->statusReads;
    shown()->setActor(nullptr);
    EXPECT_EQ(fake(file)->statusReads, reads) << "detaching reads nothing";
    for (BoneNode* n : shown()->boneNodes()) {
        if (n->boneId() > 0) {
            EXPECT_DOUBLE_EQ(n->ratio(), 0.0) << n->boneId();
        }
        EXPECT_FALSE(n->isEnabled());
        EXPECT_TRUE(n->toolTip().isEmpty());
    }
}

TEST_F(SensorViews, HiddenViewsReadNothing)
{
    panel->setRefreshInterval(5);
    FakeActor* kova = fake(addActor(Actor::FileKind, 1));
    ASSERT_TRUE(vstest::waitFor([&] { return kova->statusReads >= 3; }, 20000));
    FakeActor* legacy = fake(addActor(Actor::FileKind, 0));
    ASSERT_EQ(panel->currentKind(), Kind::LegacyMultiView);
    const int kovaReads = kova->statusReads;
    ASSERT_TRUE(vstest::waitFor([&] { return legacy->statusReads >= 5; }, 20000));
    EXPECT_EQ(kova->statusReads, kovaReads);
    EXPECT_EQ(panel->view(Kind::FullBodyView)->refreshTimerId(), 0);
    EXPECT_TRUE(panel->view(Kind::FullBodyView)->isHidden());
}

TEST_F(SensorViews, ResizingSplitsViewAndListAtTheGoldenRatio)
{
    panel->resize(400, 1000);
    QCoreApplication::processEvents();
    const QList<int> sizes = panel->splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    const int handle = panel->splitter()->handleWidth();
    EXPECT_EQ(sizes[0] + sizes[1] + handle, 1000);
    // 618 : 382 of the height, less the handle shared in that ratio.
    EXPECT_NEAR(sizes[0], 618 - 0.618 * handle, 1.0);
    EXPECT_NEAR(sizes[1], 382 - 0.382 * handle, 1.0);
}

TEST_F(SensorViews, TheSingleLegacyViewShowsTheDefaultPlacement)
{
    panel->showView(Kind::SingleLegacyView);
    auto text = [&](int id) { return dynamic_cast<SingleLegacyBoneNode*>(node(id))->legacyText(); };
    for (int id = 1; id <= 16; ++id)
        EXPECT_EQ(text(id), QString::asprintf("%02X", id)) << id;
    EXPECT_EQ(text(19), QStringLiteral("11"));
    EXPECT_EQ(text(-1), QStringLiteral("12"));
    EXPECT_EQ(text(-2), QStringLiteral("13"));
}

TEST_F(SensorViews, TheSingleLegacyViewWithoutADeviceBindsNothingAndTakesNoDrop)
{
    // A legacy actor of device kind whose device cannot be reached.
    Actor* a = addActor(Actor::DeviceKind, 0);
    ASSERT_EQ(panel->currentKind(), Kind::SingleLegacyView);
    ActorSolver& solver = ActorSolver::instance();
    solver.bindSensor(4, 9, a);
    ActorsManager::instance().notifySensorsBinding(a, true);
    EXPECT_EQ(solver.getSensorId(4, a), 9) << "nothing removed";
    EXPECT_EQ(solver.getSensorId(0, a), 0) << "nothing bound";
    drop(QStringLiteral("-1"), 5);
    EXPECT_EQ(node(5)->sensorId(), 5);
    EXPECT_EQ(node(-1)->sensorId(), 18);
    EXPECT_EQ(solver.getSensorId(4, a), 9);
}

TEST_F(SensorViews, ADropWhileRecordingIsRefusedWithAMessage)
{
    addActor(Actor::DeviceKind, 0);
    env->beginRecord();
    PromptResponder answers;
    answers.expectMessage(QStringLiteral("Recoding, please don't move node!"), QMessageBox::Ok);
    drop(QStringLiteral("-1"), 5);
    answers.verify();
    EXPECT_EQ(node(5)->sensorId(), 5);
    EXPECT_EQ(node(-1)->sensorId(), 18);
    env->endRecord();
}

}  // namespace
