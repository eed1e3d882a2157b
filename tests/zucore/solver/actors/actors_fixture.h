#pragma once
// The solver services with the actor services, started once per test program; every test
// starts from an empty actor list.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "external/kvlib/include/kvlib_test.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

namespace actorstest {

using namespace zucore::solver;

// A device-kind actor without a device: binds nothing.
class PlainActor : public Actor {
public:
    PlainActor() : Actor(DeviceKind) {}
    int bindCount = 0;
    int detachCount = 0;
    void bindSensors() override { ++bindCount; }
    void detachFromFeed() override { ++detachCount; }
};

struct ListLog : ActorsManagerBase::IDelegate {
    std::vector<std::string> events;
    void currentActorChanging(Actor* n, Actor*, ActorsManagerBase*) override { events.push_back("changing:" + nm(n)); }
    void currentActorChanged(Actor* n, Actor*, ActorsManagerBase*) override { events.push_back("changed:" + nm(n)); }
    void actorSelected(Actor* a, ActorsManagerBase*) override { events.push_back("selected:" + nm(a)); }
    void actorDeselected(Actor* a, ActorsManagerBase*) override { events.push_back("deselected:" + nm(a)); }
    void actorAdded(Actor* a, ActorsManagerBase*) override { events.push_back("added:" + nm(a)); }
    void actorRemoving(Actor* a, ActorsManagerBase*) override { events.push_back("removing:" + nm(a)); }
    void actorsReloaded(ActorsManagerBase*) override { events.push_back("reloaded"); }
    void actorsClearing(ActorsManagerBase*) override { events.push_back("clearing"); }
    void actorNameChanged(Actor* a, ActorsManagerBase*) override { events.push_back("renamed:" + nm(a)); }
    void actorsLoaded(ActorsManagerBase*) override { events.push_back("loaded"); }
    size_t count(const std::string& e) const {
        size_t n = 0;
        for (const auto& x : events) n += x == e;
        return n;
    }
    static std::string nm(Actor* a) { return a ? a->name() : "null"; }
};

class ActorsTest : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        solvertest::ensureApp();
        static QTemporaryDir data;
        solvertest::SolverServices::startUp(data.path().toStdString());
        ActorSolver::instance().initialize();
        ActorsManager::instance().initialize();
    }

protected:
    void SetUp() override {
        emptyList();
        // Each test starts with the library in live mode, as a fresh one is: a recording
        // opened by an earlier test leaves it replaying, where pushes are not taken.
        KVSetRunningMode(0);
    }
    void TearDown() override {
        ActorsManager::instance().removeDelegate(&log);
        emptyList();
        KVTestEnableTrace(0);
    }
    static void emptyList() {
        ActorsManager& list = ActorsManager::instance();
        while (list.actorCount() > 0) list.removeActor(list.actorAt(list.actorCount() - 1), false);
    }
    PlainActor* add() { return static_cast<PlainActor*>(ActorsManager::instance().addActor(new PlainActor, true)); }

    ListLog log;
};

}  // namespace actorstest
