// The candidate sensor map on the solver layer's CoreSolver and Kova joint-sensor map,
// with a recording stand-in for the actor services.
#include "app/actorsetup/sensormap/kovacandidate.h"
#include "tests/app/actorsetup/sensormap/sensormap_test_util.h"
#include "zucore/solver/coresolver.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>

namespace candidatetest {

using Actor = zucore::solver::Actor;

using zucore::solver::CoreSolver;

// Keeps bindings per actor and records every call that changes them.
class FakeActors : public KovaCandidateActors
{
public:
    // An unbound bone reads as sensor 0, which the tests treat as no sensor.
    int sensorId(int bone, Actor* actor) override { return bindings[actor].value(bone, 0); }
    void bindSensor(int bone, int sensor, Actor* actor) override
    {
        // The bone is written in decimal and the sensor in lower-case hex, so bone 4 with 0xA3 is
        // logged as "bind 4 a3".
        calls << QString("bind %1 %2").arg(bone).arg(sensor, 0, 16);
        bindings[actor][bone] = sensor;
    }
    void removeSensor(int bone, Actor* actor) override
    {
        calls << QString("remove %1").arg(bone);
        bindings[actor].remove(bone);
    }
    // Mode changes are kept out of calls, so a test for an untouched actor has to look at modes
    // too.
    void setSensorCombinationMode(int mode, Actor* actor) override { modes[actor] = mode; }
    bool hasActor(Actor* actor) const override { return listed.contains(actor); }

    QMap<Actor*, QMap<int, int>> bindings;
    QMap<Actor*, int> modes;
    QList<Actor*> listed;
    QStringList calls;
};

// The mode the solver layer gives for the actor's bound joints of the Kova map.
int expectedMode(const QMap<int, int>& bindings)
{
    // Collects the joints of the built-in Kova map that have a nonzero sensor and lets the solver
    // classify them, so the tests follow the solver's own rule. Bones outside that map do not
    // count.
    std::vector<int> joints;
    const zucore::solver::JoinSensorMap kova = CoreSolver::builtInKovaMap();
    for (const auto& entry : kova.jointMap())
        if (bindings.value(entry.first, 0) != 0)
            joints.push_back(entry.first);
    return CoreSolver::combinationModeOf(joints);
}

// Both ways of building the widget must behave alike.
enum class Form { WithActor, SetActorLater };

class CandidateMap : public ::testing::TestWithParam<Form>
{
protected:
    void SetUp() override
    {
        sensormaptest::ensureApp();
        // The fake must be in place before make() builds a widget that looks for the actor
        // services.
        KovaCandidateActors::setInstance(&solver_);
        // CoreSolver is shared by all tests and one of them replaces this map, so each test starts
        // from the built-in one.
        CoreSolver::instance().setKovaJoinSensorMap(CoreSolver::builtInKovaMap());
        // No real Actor exists here: the address of an int serves as a unique key, and the fake
        // never dereferences it.
        actor_ = reinterpret_cast<Actor*>(&actorStorage_);
        solver_.listed << actor_;
    }
    void TearDown() override
    {
        // The widget goes first, while the actor services are still registered.
        widget_.reset();
        KovaCandidateActors::setInstance(nullptr);
    }
    KovaCandidateSensorMapWiget* make()
    {
        if (GetParam() == Form::WithActor) {
            widget_.reset(new KovaCandidateSensorMapWiget(actor_));
        } else {
            widget_.reset(new KovaCandidateSensorMapWiget);
            widget_->setActor(actor_);
        }
        // drop() converts scene positions into viewport pixels, so the view needs a real size.
        widget_->resize(900, 700);
        widget_->show();
        return widget_.get();
    }
    // Valid only after make(), since widget_ is null until then.
    KovaCandidateSensorView* view() const { return widget_->view(); }
    KovaCandidateNode* node(int id) const { return dynamic_cast<KovaCandidateNode*>(view()->boneNode(id)); }
    QList<int> visibleIds() const
    {
        QList<int> ids;
        for (BoneNode* n : view()->boneNodes())
            if (n->isVisible())
                ids << n->boneId();
        return ids;
    }
    // Plays a drag without a mouse. The source node travels as decimal text in the mime data, so
    // it need not exist, while the target must, because its centre gives the drop position. The
    // enter event goes first, as in a real drag, and both go to the viewport, where a scroll area
    // receives them.
    void drop(int sourceId, int targetId)
    {
        QMimeData mime;
        mime.setText(QString::number(sourceId));
        const QPoint at = view()->mapFromScene(view()->boneNode(targetId)->sceneBoundingRect().center());
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view()->viewport(), &enter);
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view()->viewport(), &dropped);
    }

    FakeActors solver_;
    int actorStorage_ = 0;
    Actor* actor_ = nullptr;
    std::unique_ptr<KovaCandidateSensorMapWiget> widget_;
};

TEST_P(CandidateMap, NoCandidatesShowEightGreyNodes)
{
    make();
    ASSERT_EQ(view()->boneNodes().size(), 17);
    EXPECT_EQ(visibleIds(), QList<int>({2, 3, 4, 5, 6, 7, 9, 13}));
    for (int id : visibleIds()) {
        KovaCandidateNode* n = node(id);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->sensorId(), 0);
        EXPECT_EQ(n->currentColor(), QColor(70, 77, 85));
        // A node without a sensor cannot be dragged but stays enabled, and it can still receive a
        // drop.
        EXPECT_FALSE(n->canStartDrag());
        EXPECT_TRUE(n->isEnabled());
        EXPECT_EQ(n->toolTip(), "\nRatio: 0");
        EXPECT_EQ(n->className(), "DraggableBoneNode");
    }
}

TEST_P(CandidateMap, DragMovesTheSensorAndApplyBindsIt)
{
    // Node ids are one higher than bone numbers: bone 1 is shown by node 2, bone 4 by node 5.
    solver_.bindings[actor_][1] = 0xA3;
    make();
    ASSERT_TRUE(node(2)->isVisible());
    EXPECT_EQ(node(2)->candidateText(), "A3");
    EXPECT_TRUE(node(2)->canStartDrag());
    EXPECT_EQ(node(2)->toolTip(), "\nRatio: 100");
    EXPECT_EQ(node(2)->currentColor(), QColor(0, 255, 0));

    // Dropping on an empty node moves the sensor together with its ratio and leaves the source at
    // zero.
    drop(2, 5);
    EXPECT_EQ(node(5)->sensorId(), 0xA3);
    EXPECT_EQ(node(5)->candidateText(), "A3");
    EXPECT_EQ(node(5)->toolTip(), "\nRatio: 100");
    EXPECT_EQ(node(2)->sensorId(), 0);
    EXPECT_EQ(node(2)->ratio(), 0);
    EXPECT_TRUE(solver_.calls.isEmpty());  // nothing reaches the solver before apply

    widget_->apply();
    // A removed bone has no entry left, so value() gives its default of 0.
    EXPECT_EQ(solver_.bindings[actor_].value(1), 0);
    EXPECT_EQ(solver_.bindings[actor_].value(4), 0xA3);
    EXPECT_TRUE(solver_.calls.contains("remove 1"));
    EXPECT_TRUE(solver_.calls.contains("bind 4 a3"));
    EXPECT_EQ(solver_.modes.value(actor_, -1), expectedMode(solver_.bindings[actor_]));
}

TEST_P(CandidateMap, ApplyDerivesTheModeFromEveryBoundJoint)
{
    // Hips, left leg, chest and right arm bound; 0xA4 on the right thigh and 0xA3 on the
    // right foot, where the right shin belongs for a full body.
    QMap<int, int>& b = solver_.bindings[actor_];
    // b refers to the fake's own map, so the checks after apply() read the new bindings through
    // it.
    b = {{0, 0x01}, {4, 0x05}, {5, 0x06}, {18, 0x13}, {9, 0x0A}, {1, 0xA4}, {3, 0xA3}};
    make();
    // Confirms the starting point: with joint 3 bound instead of joint 2 the solver sees an upper
    // body, so the later FullBody must come from the move.
    ASSERT_EQ(expectedMode(b), CoreSolver::UpperBody);
    drop(4, 3);  // 0xA3 from the foot (node 4) to the shin (node 3)
    widget_->apply();
    EXPECT_EQ(b.value(2), 0xA3);
    EXPECT_EQ(b.value(3), 0);
    EXPECT_EQ(solver_.modes.value(actor_, -1), CoreSolver::FullBody);
}

TEST_P(CandidateMap, EmptyJointDirectionIsRebuiltFirst)
{
    zucore::solver::JoinSensorMap onlySensors;
    onlySensors.sensorMap() = CoreSolver::builtInKovaMap().sensorMap();
    // If the built-in map has no sensor entries, two are made up that match the bindings used
    // below.
    if (onlySensors.sensorMap().empty())
        onlySensors.sensorMap() = {{0x01, 0}, {0xA3, 4}};
    onlySensors.jointMap().clear();
    CoreSolver::instance().setKovaJoinSensorMap(onlySensors);
    solver_.bindings[actor_] = {{0, 0x01}, {4, 0xA3}};
    make();
    // Called directly, without apply(), so the joint direction has to be rebuilt by this call or
    // earlier, while the widget was being made.
    widget_->view()->updateCombinationMode(actor_);
    // The rebuilt direction must end up in the shared solver, not just in a temporary copy.
    EXPECT_FALSE(CoreSolver::instance().joinSensorMap(1)->jointMap().empty());
    EXPECT_EQ(solver_.modes.value(actor_, -1), expectedMode(solver_.bindings[actor_]));
}

TEST_P(CandidateMap, DropOnAnotherCandidateSwapsAndStrayDropsAreIgnored)
{
    solver_.bindings[actor_][1] = 0xA3;
    solver_.bindings[actor_][4] = 0xA4;
    make();
    // The target already holds 0xA4, so the two sensors change places and neither is lost.
    drop(2, 5);
    EXPECT_EQ(node(5)->sensorId(), 0xA3);
    EXPECT_EQ(node(2)->sensorId(), 0xA4);
    drop(5, 5);  // onto itself
    EXPECT_EQ(node(5)->sensorId(), 0xA3);
    drop(99, 5);  // names no node
    EXPECT_EQ(node(5)->sensorId(), 0xA3);
    EXPECT_EQ(node(2)->sensorId(), 0xA4);
}

TEST_P(CandidateMap, OtherSensorOnAListedBoneStaysHiddenAndBound)
{
    // 0x09 is not offered as a candidate, so its node 9 disappears from the eight shown by
    // default, while 0xA4 on bone 2 keeps node 3 visible.
    solver_.bindings[actor_][8] = 0x09;
    solver_.bindings[actor_][2] = 0xA4;
    make();
    EXPECT_FALSE(node(9)->isVisible());
    EXPECT_EQ(visibleIds(), QList<int>({2, 3, 4, 5, 6, 7, 13}));
    widget_->apply();
    EXPECT_EQ(solver_.bindings[actor_].value(8), 0x09);
    for (const QString& call : solver_.calls)
        EXPECT_FALSE(call.startsWith("remove 8") || call.startsWith("bind 8")) << call.toStdString();
    // The hidden binding still counts towards the mode, because expectedMode reads all bindings of
    // the actor.
    EXPECT_EQ(solver_.modes.value(actor_, -1), expectedMode(solver_.bindings[actor_]));
}

TEST_P(CandidateMap, RemovedActorIsLeftAlone)
{
    solver_.bindings[actor_][1] = 0xA3;
    make();
    drop(2, 5);
    // The actor vanishes while a moved sensor is still waiting to be applied; apply() must then
    // make no change through the services, or it would act on an actor that is gone.
    solver_.listed.clear();
    widget_->apply();
    EXPECT_TRUE(solver_.calls.isEmpty());
    EXPECT_FALSE(solver_.modes.contains(actor_));
    EXPECT_EQ(solver_.bindings[actor_].value(1), 0xA3);
}

INSTANTIATE_TEST_SUITE_P(Forms, CandidateMap, ::testing::Values(Form::WithActor, Form::SetActorLater),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             // These names become part of the test names, where GoogleTest accepts
                             // letters, digits and underscores.
                             return info.param == Form::WithActor ? "ActorAndParent" : "ParentThenSetActor";
                         });

TEST(CandidateMapWithout, NoActorOrNoSolverShowsAnEmptyMap)
{
    sensormaptest::ensureApp();
    KovaCandidateActors::setInstance(nullptr);
    KovaCandidateSensorMapWiget w;
    // The nodes come from the template and exist without an actor; they are just hidden.
    EXPECT_EQ(w.view()->boneNodes().size(), 17);
    for (BoneNode* n : w.view()->boneNodes())
        EXPECT_FALSE(n->isVisible());
    w.apply();  // nothing to apply to
}

}  // namespace candidatetest
