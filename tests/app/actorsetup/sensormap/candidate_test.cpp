// The candidate sensor map over a recording stand-in of the solver services it calls.
#include "app/actorsetup/sensormap/kovacandidate.h"
#include "tests/app/actorsetup/sensormap/sensormap_test_util.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>

namespace candidatetest {

using Actor = zucore::solver::Actor;

// Keeps bindings per actor and records every call that changes them.
class FakeSolver : public KovaCandidateSolver
{
public:
    QList<int> autoMapJoints() const override { return {1, 2, 3, 4, 5, 6, 8, 12}; }
    QList<int> autoMapSensorIds() const override { return {0xA3, 0xA4}; }
    QList<int> kovaMapJoints() override
    {
        QList<int> joints;
        for (int j = 0; j <= 20; ++j)
            joints << j;
        return joints << 160 << 161;
    }
    int combinationModeOf(const QList<int>& joints) const override
    {
        modeQueries.append(joints);
        return joints.contains(4) ? 3 : 5;
    }
    int sensorId(int bone, Actor* actor) override { return bindings[actor].value(bone, 0); }
    void bindSensor(int bone, int sensor, Actor* actor) override
    {
        calls << QString("bind %1 %2").arg(bone).arg(sensor, 0, 16);
        bindings[actor][bone] = sensor;
    }
    void removeSensor(int bone, Actor* actor) override
    {
        calls << QString("remove %1").arg(bone);
        bindings[actor].remove(bone);
    }
    void setSensorCombinationMode(int mode, Actor* actor) override { modes[actor] = mode; }
    bool hasActor(Actor* actor) const override { return listed.contains(actor); }

    QMap<Actor*, QMap<int, int>> bindings;
    QMap<Actor*, int> modes;
    QList<Actor*> listed;
    QStringList calls;
    mutable QList<QList<int>> modeQueries;
};

// Both ways of building the widget must behave alike.
enum class Form { WithActor, SetActorLater };

class CandidateMap : public ::testing::TestWithParam<Form>
{
protected:
    void SetUp() override
    {
        sensormaptest::ensureApp();
        KovaCandidateSolver::setInstance(&solver_);
        actor_ = reinterpret_cast<Actor*>(&actorStorage_);
        solver_.listed << actor_;
    }
    void TearDown() override
    {
        widget_.reset();
        KovaCandidateSolver::setInstance(nullptr);
    }
    KovaCandidateSensorMapWiget* make()
    {
        if (GetParam() == Form::WithActor) {
            widget_.reset(new KovaCandidateSensorMapWiget(actor_));
        } else {
            widget_.reset(new KovaCandidateSensorMapWiget);
            widget_->setActor(actor_);
        }
        widget_->resize(900, 700);
        widget_->show();
        return widget_.get();
    }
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

    FakeSolver solver_;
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
        EXPECT_FALSE(n->canStartDrag());
        EXPECT_TRUE(n->isEnabled());
        EXPECT_EQ(n->toolTip(), "\nRatio: 0");
        EXPECT_EQ(n->className(), "DraggableBoneNode");
    }
}

TEST_P(CandidateMap, DragMovesTheSensorAndApplyBindsIt)
{
    solver_.bindings[actor_][1] = 0xA3;
    make();
    ASSERT_TRUE(node(2)->isVisible());
    EXPECT_EQ(node(2)->candidateText(), "A3");
    EXPECT_TRUE(node(2)->canStartDrag());
    EXPECT_EQ(node(2)->toolTip(), "\nRatio: 100");
    EXPECT_EQ(node(2)->currentColor(), QColor(0, 255, 0));

    drop(2, 5);
    EXPECT_EQ(node(5)->sensorId(), 0xA3);
    EXPECT_EQ(node(5)->candidateText(), "A3");
    EXPECT_EQ(node(5)->toolTip(), "\nRatio: 100");
    EXPECT_EQ(node(2)->sensorId(), 0);
    EXPECT_EQ(node(2)->ratio(), 0);
    EXPECT_TRUE(solver_.calls.isEmpty());  // nothing reaches the solver before apply

    widget_->apply();
    EXPECT_EQ(solver_.bindings[actor_].value(1), 0);
    EXPECT_EQ(solver_.bindings[actor_].value(4), 0xA3);
    EXPECT_TRUE(solver_.calls.contains("remove 1"));
    EXPECT_TRUE(solver_.calls.contains("bind 4 a3"));
    ASSERT_FALSE(solver_.modeQueries.isEmpty());
    EXPECT_EQ(solver_.modeQueries.last(), QList<int>({4}));
    EXPECT_EQ(solver_.modes.value(actor_, -1), 3);
}

TEST_P(CandidateMap, DropOnAnotherCandidateSwapsAndStrayDropsAreIgnored)
{
    solver_.bindings[actor_][1] = 0xA3;
    solver_.bindings[actor_][4] = 0xA4;
    make();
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
    solver_.bindings[actor_][8] = 0x09;
    solver_.bindings[actor_][2] = 0xA4;
    make();
    EXPECT_FALSE(node(9)->isVisible());
    EXPECT_EQ(visibleIds(), QList<int>({2, 3, 4, 5, 6, 7, 13}));
    widget_->apply();
    EXPECT_EQ(solver_.bindings[actor_].value(8), 0x09);
    for (const QString& call : solver_.calls)
        EXPECT_FALSE(call.startsWith("remove 8") || call.startsWith("bind 8")) << call.toStdString();
    EXPECT_EQ(solver_.modeQueries.last(), QList<int>({2, 8}));
}

TEST_P(CandidateMap, RemovedActorIsLeftAlone)
{
    solver_.bindings[actor_][1] = 0xA3;
    make();
    drop(2, 5);
    solver_.listed.clear();
    widget_->apply();
    EXPECT_TRUE(solver_.calls.isEmpty());
    EXPECT_FALSE(solver_.modes.contains(actor_));
    EXPECT_EQ(solver_.bindings[actor_].value(1), 0xA3);
}

INSTANTIATE_TEST_SUITE_P(Forms, CandidateMap, ::testing::Values(Form::WithActor, Form::SetActorLater),
                         [](const ::testing::TestParamInfo<Form>& info) {
                             return info.param == Form::WithActor ? "ActorAndParent" : "ParentThenSetActor";
                         });

TEST(CandidateMapWithout, NoActorOrNoSolverShowsAnEmptyMap)
{
    sensormaptest::ensureApp();
    KovaCandidateSolver::setInstance(nullptr);
    KovaCandidateSensorMapWiget w;
    EXPECT_EQ(w.view()->boneNodes().size(), 17);
    for (BoneNode* n : w.view()->boneNodes())
        EXPECT_FALSE(n->isVisible());
    w.apply();  // nothing to apply to
}

}  // namespace candidatetest
