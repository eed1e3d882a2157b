/*
 * Gives the workspace tests their common ground: running services, an actor list they can empty
 * and fill, and a host that notes what a module asks of it. The services and the actor list are
 * process-wide singletons, so actors outlive the test that added them; tests start the services
 * first and then empty the list.
 */
#pragma once
// The solver and actor services started once per test program, a module host whose
// capture form is a plain widget, and device-kind actors without a device.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QMap>
#include <QShortcut>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zusdk/zuapplication.h"
#include "tests/support/sdkhost/testhost.h"

namespace workspacetest {

using zucore::solver::Actor;
using zucore::solver::ActorsManager;

class BareActor : public Actor
{
public:
    BareActor() : Actor(DeviceKind) {}
};

inline void startSolverServicesOnce()
{
    static bool started = false;
    if (started) return;
    started = true;
    // Static so that the directory lasts to the end of the process; a plain local would delete it
    // on return, under services that were started on its path.
    static QTemporaryDir data;
    solvertest::SolverServices::startUp(data.path().toStdString());
    zucore::solver::ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();
}

inline void emptyActorList()
{
    // Takes the last actor each time, so no index shifts; the loop ends because each removal
    // shortens the list.
    ActorsManager& list = ActorsManager::instance();
    while (list.actorCount() > 0) list.removeActor(list.actorAt(list.actorCount() - 1), true);
}

inline Actor* addBareActor(const std::string& name)
{
    // May hand back null when the manager returns none, so the name is set only on a real actor.
    Actor* a = ActorsManager::instance().addActor(new BareActor, true);
    if (a) a->setName(name);
    return a;
}

// A host with a capture form, full-screen state and nothing else.
struct SceneHost : testsupport::TestHost {
    QWidget form;
    // Must stay declared after form, whose address it takes; the form then owns the layout.
    QVBoxLayout* layout = new QVBoxLayout(&form);
    QList<QToolBar*> bars;
    bool fullScreen = false;
    // Counts calls to setFullScreen, including those that repeat the current state.
    int fullScreenChanges = 0;

    QWidget* captureForm() override { return &form; }
    void setFullScreen(bool on) override
    {
        fullScreen = on;
        ++fullScreenChanges;
    }
    bool isFullScreen() override { return fullScreen; }
    void addToolBar(QToolBar* bar) override { bars << bar; }
    void insertWidget(QWidget* w) override { layout->addWidget(w); }
    YTShortCutManager* shortcutManager() override { return nullptr; }
    QShortcut* createShortcut(QWidget* context, std::function<QString()> title, const QKeySequence& key) override
    {
        auto* s = new QShortcut(key, context);
        // The title is evaluated once, here. A second shortcut with the same title replaces the
        // map entry, while the earlier one lives on as a child of its context.
        shortcuts[title()] = s;
        return s;
    }
    QMap<QString, QShortcut*> shortcuts;
};

}  // namespace workspacetest
