// The candidate map over the real actor services: the adapter installed at start-up binds
// through ActorSolver, derives the mode anew, and leaves actors alone that the list no
// longer holds.
#include "app/actorsetup/sensormap/kovacandidate.h"
#include "app/actorsetup/sensormap/solvercandidateactors.h"
#include "tests/app/actorsetup/sensormap/sensormap_test_util.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/coresolver.h"

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>

namespace solvercandidatetest {

using namespace zucore::solver;

// A device-kind actor without a device.
class BareActor : public Actor
{
public:
    BareActor() : Actor(DeviceKind) {}
    void bindSensors() override {}
    void detachFromFeed() override {}
};

class SolverCandidate : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The services are started once per process, even if the test framework runs the suite
        // again.
        static bool started = false;
        if (started)
            return;
        started = true;
        sensormaptest::ensureApp();
        // Static so that the data folder outlasts every test that uses the services.
        static QTemporaryDir data;
        solvertest::SolverServices::startUp(data.path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }
    void SetUp() override
    {
        // Needed before every test, because TearDown clears the installed adapter.
        SolverCandidateActors::install();
        // Starts each test from the built-in joint map, whatever map was set before.
        CoreSolver::instance().setKovaJoinSensorMap(CoreSolver::builtInKovaMap());
        actor_ = ActorsManager::instance().addActor(new BareActor, true);
        ASSERT_NE(actor_, nullptr);
    }
    void TearDown() override
    {
        // The widget goes first, as it was made with a pointer to the actor that the loop below
        // removes.
        widget_.reset();
        ActorsManager& list = ActorsManager::instance();
        while (list.actorCount() > 0)
            list.removeActor(list.actorAt(list.actorCount() - 1), false);
        KovaCandidateActors::setInstance(nullptr);
    }
    // A second call destroys the earlier widget, so a view returned before must not be used after
    // it.
    KovaCandidateSensorView* show()
    {
        widget_.reset(new KovaCandidateSensorMapWiget(actor_));
        widget_->resize(900, 700);
        widget_->show();
        return widget_->view();
    }
    // Both arguments are bone node ids, not joint numbers. The source is named only by the mime
    // text, and the enter event must come first for the drop to be delivered.
    void drop(int sourceId, int targetId)
    {
        KovaCandidateSensorView* view = widget_->view();
        QMimeData mime;
        mime.setText(QString::number(sourceId));
        const QPoint at = view->mapFromScene(view->boneNode(targetId)->sceneBoundingRect().center());
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        QDropEvent dropped(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &dropped);
    }
    // The mode the solver layer gives for the actor's bound joints of the Kova map.
    int modeOfBindings()
    {
        std::vector<int> joints;
        const zucore::solver::JoinSensorMap kova = CoreSolver::builtInKovaMap();
        for (const auto& entry : kova.jointMap())
            if (ActorSolver::instance().getSensorId(entry.first, actor_) != 0)
                joints.push_back(entry.first);
        return CoreSolver::combinationModeOf(joints);
    }

    Actor* actor_ = nullptr;
    std::unique_ptr<KovaCandidateSensorMapWiget> widget_;
};

TEST_F(SolverCandidate, StartUpInstallsTheAdapterOverTheActorList)
{
    KovaCandidateActors* adapter = KovaCandidateActors::instance();
    ASSERT_NE(adapter, nullptr);
    EXPECT_TRUE(adapter->hasActor(actor_));
    // Never added to the list, so it is refused even though it is a valid actor.
    BareActor stranger;
    EXPECT_FALSE(adapter->hasActor(&stranger));
    EXPECT_FALSE(adapter->hasActor(nullptr));
    adapter->bindSensor(1, 0xA3, actor_);
    EXPECT_EQ(adapter->sensorId(1, actor_), 0xA3);
    EXPECT_EQ(ActorSolver::instance().getSensorId(1, actor_), 0xA3);
    // An id wider than a byte would bind another sensor: it is not passed on.
    adapter->bindSensor(2, 0x1A4, actor_);
    // 0x1A4 cut to a byte would be 0xA4; joint 2 staying at 0 shows that the id was neither passed
    // on nor cut.
    EXPECT_EQ(ActorSolver::instance().getSensorId(2, actor_), 0);
    adapter->removeSensor(1, actor_);
    EXPECT_EQ(ActorSolver::instance().getSensorId(1, actor_), 0);
    EXPECT_EQ(adapter->sensorId(1, &stranger), 0);
}

TEST_F(SolverCandidate, DragAndApplyBindThroughTheActorSolver)
{
    ActorSolver& solver = ActorSolver::instance();
    solver.bindSensor(0, 0x01, actor_);
    solver.bindSensor(1, 0xA3, actor_);
    KovaCandidateSensorView* view = show();
    // Node ids here are one above the joint numbers: node 2 shows the sensor bound to joint 1.
    auto* thigh = dynamic_cast<KovaCandidateNode*>(view->boneNode(2));
    ASSERT_NE(thigh, nullptr);
    ASSERT_TRUE(thigh->isVisible());
    EXPECT_EQ(thigh->candidateText(), "A3");

    // Moves the sensor from node 2 to node 5, which after apply means from joint 1 to joint 4.
    // Joint 0 is not part of the move and keeps 0x01.
    drop(2, 5);
    EXPECT_EQ(solver.getSensorId(1, actor_), 0xA3) << "nothing reaches the solver before apply";
    widget_->apply();
    EXPECT_EQ(solver.getSensorId(1, actor_), 0);
    EXPECT_EQ(solver.getSensorId(4, actor_), 0xA3);
    EXPECT_EQ(solver.getSensorId(0, actor_), 0x01);
    // The mode has to follow the new bindings, so it is compared with one computed after the move.
    EXPECT_EQ(solver.sensorCombinationMode(actor_), modeOfBindings());
}

TEST_F(SolverCandidate, AnActorGoneFromTheListIsLeftAlone)
{
    ActorSolver::instance().bindSensor(1, 0xA3, actor_);
    show();
    // Leaves a change waiting, so that apply has something it could write for the removed actor.
    drop(2, 5);
    // From here on the test no longer uses actor_, and TearDown goes by the list and not by this
    // pointer.
    ActorsManager::instance().removeActor(actor_, true);
    widget_->apply();  // the pointer is only compared, never used
    EXPECT_EQ(ActorsManager::instance().actorCount(), 0);
}

}  // namespace solvercandidatetest
