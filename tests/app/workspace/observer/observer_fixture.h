/*
 * Lets a test plug simulated hubs into the real device managers and watch what the shell shows.
 * Adding a hub opens a pseudo-terminal, starts the simulator on it, lists its port in a scripted
 * port source and waits for the managers to produce a facade. Message boxes are answered and
 * recorded by a prompt handler, and status lines are searched in the bar's log from a movable
 * offset. The managers are process-wide, so each test points them at its own ports and releases
 * them before its hubs and window go.
 */
#pragma once
// Simulated hubs on pseudo-terminals found by the real device managers, with a main
// window, a status bar, a settings store and the solver's actor services.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <memory>

#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/workspace/equipmentidelegateimpl.h"
#include "platform/ports/portsource.h"
#include "tests/zucore/solver/solver_services.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/requireresult.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/equipmentext/singlewireresult.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

namespace observertest {

using zucore::EquipmentExt;
using zucore::EquipmentsManagerExt;
using zucore::comm::EquipmentsManager;
using zucore::comm::RequireResult;

inline hubsim::Config observedHub(hubsim::Family family)
{
    hubsim::Config c;
    c.family = family;
    // The sensor list follows the family: "1-17" for Kova and "1-3" for the other one. A test that
    // needs missing sensors passes its own list to addHub instead.
    c.sensors = hubsim::makeSensors(family == hubsim::Family::Kova ? "1-17" : "1-3");
    c.dataFrequency = 0;
    hubsim::wire::parseVersion("1.0.0.0", c.boot);
    hubsim::wire::parseVersion("1.0.2.0", c.app);
    return c;
}

struct ObservedPtyHub {
    // The link is built on the hub, so `hub` must stay declared before `link`: it is then
    // constructed first and destroyed last. A failed open is recorded but does not stop the
    // constructor, because a fatal gtest assertion cannot be used in one.
    explicit ObservedPtyHub(hubsim::Config config) : hub(std::move(config)), link(hub)
    {
        EXPECT_TRUE(link.open());
        link.start();
    }
    ~ObservedPtyHub() { link.stop(); }
    size_t taken(const std::string& command) const
    {
        // Adds one for each log entry whose name equals the command exactly. The count covers the
        // hub's whole life, so tests take it before a step and compare it afterwards.
        size_t n = 0;
        for (const auto& r : hub.commandLog()) n += r.name == command;
        return n;
    }
    hubsim::Hub hub;
    hubsim::PtyLink link;
};

// Answers every box with `button` and keeps the texts.
struct BoxLog : PromptHandler {
    QStringList texts;
    int button = QMessageBox::Ok;
    // The initializer installs this object as the handler and keeps the one it replaced. It comes
    // after `texts` and `button`, so both are ready by then. Nested logs must end in reverse
    // order, or the wrong handler is put back.
    PromptHandler* previous = Prompts::setHandler(this);
    ~BoxLog() override { Prompts::setHandler(previous); }
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        // Only a text ending in a question mark gets `button`. With `button` set to No,
        // "Continue?" is answered No, while a plain notice still gets Ok.
        a.button = r.text.endsWith('?') ? button : QMessageBox::Ok;
        return a;
    }
};

class Observer : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
        // The guard keeps the services to one start per process, even if the suite is set up
        // again. The directory is static too, so it lasts until the process ends, as the services
        // do.
        static bool started = false;
        if (started) return;
        started = true;
        static QTemporaryDir data;
        solvertest::SolverServices::startUp(data.path().toStdString());
        zucore::solver::ActorSolver::instance().initialize();
        zucore::solver::ActorsManager::instance().initialize();
    }

protected:
    void SetUp() override
    {
        window.reset(new QMainWindow);
        window->setCentralWidget(new QWidget);
        bar = new YTStatusBar(window.get());
        window->setStatusBar(bar);
        settings.reset(new YTSettings);
        // Cleared here and again in TearDown, so no test sees values another one stored.
        settings->clear();
        ShellContext ctx;
        ctx.settings = settings.get();
        ctx.mainWindow = window.get();
        ctx.statusBar = bar;
        ctx.guiManager = &gui;
        scope.reset(new ShellContextScope(ctx));
        manager = EquipmentsManager::instance();
        // The scripted source goes in before initialize, so the manager starts out on the
        // simulated ports.
        manager->setPortSource(&ports);
        ASSERT_TRUE(manager->initialize(EquipmentsManager::kSerial));
        ext = EquipmentsManagerExt::instance();
        ASSERT_TRUE(ext->initialize(manager));
    }
    void TearDown() override
    {
        // An observer is a local of the test body and is already destroyed here, so the delegate
        // pointer must go before anything below can report to it.
        ext->setDelegate(nullptr);
        auto& actors = zucore::solver::ActorsManager::instance();
        while (actors.actorCount() > 0) actors.removeActor(actors.actorAt(actors.actorCount() - 1), true);
        // Pool tasks finish first, then the events they posted are delivered, while the managers
        // and the window still exist.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ext->release();
        manager->release();
        // The device manager outlives the test; the port source does not.
        manager->setPortSource(nullptr);
        hubs.clear();
        // The context holds plain pointers to the settings, the window and the bar, so its scope
        // ends before the window is deleted, which also deletes the bar.
        scope.reset();
        settings->clear();
        window.reset();
    }
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        // Polls the condition and handles events between polls, so queued calls to this thread can
        // arrive. The condition is tested before the clock, so one that comes true in the last
        // round still counts. A condition that is always false turns this into a timed event pump.
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }
    // A hub on a pseudo-terminal, found by the device manager; its facade. `sensors` in the
    // simulator's list form replaces the family's full set.
    EquipmentExt* addHub(hubsim::Family family, const QString& portName, ObservedPtyHub** hubOut = nullptr,
                         const char* sensors = nullptr)
    {
        hubsim::Config config = observedHub(family);
        if (sensors) config.sensors = hubsim::makeSensors(sensors);
        return addConfiguredHub(std::move(config), portName, hubOut);
    }
    EquipmentExt* addConfiguredHub(hubsim::Config config, const QString& portName, ObservedPtyHub** hubOut = nullptr)
    {
        // Copied now because `config` is moved from on the next line, and the family is compared
        // later.
        const hubsim::Family family = config.family;
        hubs.push_back(std::make_unique<ObservedPtyHub>(std::move(config)));
        platform::PortInfo p;
        p.name = portName;
        p.path = QString::fromStdString(hubs.back()->link.slavePath());
        ports.add(p);
        // Set before the wait, so the caller has the hub even when no facade appears. The pointer
        // stays good when more hubs are added, since the vector holds owning pointers, and ends
        // with TearDown.
        if (hubOut) *hubOut = hubs.back().get();
        // Stays null if no facade matches both port name and family within the 20 seconds, so
        // callers assert on the result.
        EquipmentExt* found = nullptr;
        waitFor([&] {
            std::vector<EquipmentExt*> all;
            ext->equipments(all);
            for (EquipmentExt* f : all)
                if (f->equipment() && f->equipment()->portName() == portName.toStdString() &&
                    f->equipment()->family == (family == hubsim::Family::Kova ? 1 : 0))
                    found = f;
            return found != nullptr;
        });
        return found;
    }
    // Unplugs a hub and waits until its facade is gone.
    bool dropHub(const QString& portName, EquipmentExt* facade)
    {
        ports.remove(portName);
        // The facade is compared by address only and not read, as it may already be deleted.
        return waitFor([&] {
            std::vector<EquipmentExt*> all;
            ext->equipments(all);
            return std::find(all.begin(), all.end(), facade) == all.end();
        });
    }
    // Whether a status text was shown since `logFrom`.
    bool logged(const QString& text) const { return bar->htmlLog().mid(logFrom).contains(text.toHtmlEscaped()); }
    // Character offset into the HTML log where logged() begins. Setting it to the log's current
    // size before a step hides earlier lines; 0 searches the whole log.
    int logFrom = 0;

    std::unique_ptr<QMainWindow> window;
    // Owned by the window, which takes over its status bar.
    YTStatusBar* bar = nullptr;
    std::unique_ptr<YTSettings> settings;
    YTGuiManager gui;
    std::unique_ptr<ShellContextScope> scope;
    EquipmentsManager* manager = nullptr;
    EquipmentsManagerExt* ext = nullptr;
    platform::ScriptedPortSource ports;
    std::vector<std::unique_ptr<ObservedPtyHub>> hubs;
};

}  // namespace observertest
