// The module host with fake modules: loading in table order, a failing module, delegate
// walks, and the UI registration the modules use.
#include "tests/app/shell/application/app_test_env.h"

#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/ytlayoutmanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/application/moduletable.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

#include <algorithm>
#include <QCoreApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QWidget>
#include <gtest/gtest.h>

using apptest::app;
using apptest::window;

namespace {

// Runs ZUApplication hosts over a module list, first with fake modules and then with the program's
// own host and window from the test environment. The fakes and their probes append to one shared
// log, so a test that compares the log clears it first and then checks order as a plain list of
// strings. The later tests work on a window that outlives them, so they take their actions and
// delegates out again before their local objects die.
std::vector<std::string> g_calls;

struct Probe : ZUApplication::IDelegate
{
    explicit Probe(std::string n, ZUApplication* a = nullptr, bool leave = false)
        : name(std::move(n)), app(a), leaveOnEnd(leave)
    {
    }
    void OnEndRecord(const QString&) override
    {
        g_calls.push_back(name + " end");
        // The host's list shrinks here while notifyEndRecord() is still walking it; a walk by
        // plain index would step over the next delegate.
        if (leaveOnEnd && app) app->removeDelegate(this);
    }
    std::string name;
    ZUApplication* app;
    bool leaveOnEnd;
};

// The number and the outcome are part of the type, so create(), which takes no arguments, can
// stand in a table entry for one particular module.
template <int N, bool Fails>
class FakeModule : public IModule
{
public:
    bool initialize(ZUApplication* a) override
    {
        g_calls.push_back(tag() + " initialize");
        // The probe is registered before the result is returned, so a failing module has already
        // left a delegate with the host. The host must drop it, because the probe is a member and
        // dies with the module.
        a->addDelegate(&probe);
        return !Fails;
    }
    void shutdown() override { g_calls.push_back(tag() + " shutdown"); }
    void release() override
    {
        g_calls.push_back(tag() + " release");
        // create() made the module with new, so this ends its life and its probe's; the host may
        // not touch either afterwards.
        delete this;
    }
    static IModule* create() { return new FakeModule; }
    static std::string tag() { return "m" + std::to_string(N); }
    Probe probe{tag()};
};

TEST(ModuleHost, TheTableFollowsTheFifteenNames)
{
    const auto& table = builtModuleTable();
    // The position only moves forward, so the table may leave names out but not reorder them. With
    // names 0, 2 and 1 in the table, the search for 1 would start at 2, run to 15 and fail.
    size_t at = 0;
    for (const zusdk::ModuleEntry& e : table) {
        while (at < 15 && std::string(zusdk::kModuleOrder[at]) != e.name) ++at;
        ASSERT_LT(at, 15u) << e.name << " is out of order or unknown";
    }
    EXPECT_EQ(std::string(zusdk::kModuleOrder[0]), "MR_Module");
    EXPECT_EQ(std::string(zusdk::kModuleOrder[14]), "SDCardModule");
    // The trouble-shooter is the thirteenth name and is built.
    EXPECT_EQ(std::string(zusdk::kModuleOrder[12]), "TroubleShootModule");
    EXPECT_TRUE(std::any_of(table.begin(), table.end(),
        [](const zusdk::ModuleEntry& e) { return std::string(e.name) == "TroubleShootModule"; }));
}

TEST(ModuleHost, FailingModuleIsReleasedOnceAndItsDelegatesGo)
{
    g_calls.clear();
    {
        // The inner block destroys this host before the check that instance() is the program's own
        // host again.
        ZUApplication host(app(), {{"A", &FakeModule<1, false>::create}, {"B", &FakeModule<2, true>::create},
                                   {"C", &FakeModule<3, false>::create}});
        host.initialize();
        // Three entries less the failed B leave two modules, and likewise two probes.
        EXPECT_EQ(host.modules().size(), 2);
        EXPECT_EQ(host.delegates().size(), 2);
        EXPECT_EQ(ZUApplication::instance(), &host);
        host.release();
    }
    EXPECT_EQ(ZUApplication::instance(), app()->sdk());
    // The failed module is released at once, without a shutdown and before the third is
    // initialized. The others are shut down and released one module at a time, in table order.
    const std::vector<std::string> expected = {"m1 initialize", "m2 initialize", "m2 release",  "m3 initialize",
                                               "m1 shutdown",   "m1 release",    "m3 shutdown", "m3 release"};
    EXPECT_EQ(g_calls, expected);
}

TEST(ModuleHost, DelegateLeavingDuringTheWalkDoesNotStopIt)
{
    ZUApplication host(app(), {});
    Probe a("a", &host, true), b("b"), c("c");
    EXPECT_TRUE(host.addDelegate(&a));
    // A second add of the same pointer is refused, so one removal is enough to take a delegate
    // out.
    EXPECT_FALSE(host.addDelegate(&a));
    host.addDelegate(&b);
    host.addDelegate(&c);
    g_calls.clear();
    host.notifyEndRecord("x.raw");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a end", "b end", "c end"}));
    EXPECT_EQ(host.delegates().size(), 2);
    Probe never("never");
    // Removing a delegate that was never added leaves the list as it is.
    host.removeDelegate(&never);
    EXPECT_EQ(host.delegates().size(), 2);
}

TEST(ModuleHost, ModulesShareMenusBeforeHelpAndFindTheWindowsOwn)
{
    // A manager of this test's own over the window: the menus it lists go with it.
    ZUApplication host(app(), {});
    host.initialize();
    ZUUIManager* ui = host.uiManager();
    ASSERT_NE(ui, nullptr);
    // An unknown title gives null; the lookup does not create a menu.
    EXPECT_EQ(ui->menu("Extras"), nullptr);
    auto* tools = new Menu;
    tools->setMenu(new QMenu("Extras"));
    ui->addMenu("Extras", tools);
    Menu* found = ui->menu("Extras");
    EXPECT_EQ(found, tools);
    auto* item = new MenuItem;
    item->setText("Second");
    found->addItem(item);
    QStringList titles;
    for (QAction* a : window()->menuBar()->actions()) titles.append(a->text());
    // Extras must stand directly before Help, for example at 4 and 5. If both titles were missing,
    // this would compare 0 with -1 and still fail.
    EXPECT_EQ(titles.indexOf("Extras") + 1, titles.indexOf("&Help"));
    Menu* file = ui->menu("File");
    ASSERT_NE(file, nullptr);
    // Repeated lookups give the same wrapper, and it holds the window's existing File menu, so
    // modules add to the real menu and not to a copy.
    EXPECT_EQ(ui->menu("File"), file);
    EXPECT_EQ(file->menu(), window()->findChild<QMenu*>("File"));
    // The menu bar belongs to the shared window, so the entry is taken out first. The wrapper is
    // deleted only after release(), so the host never holds a dead pointer while it shuts down.
    window()->menuBar()->removeAction(tools->menu()->menuAction());
    host.release();
    delete tools;
}

TEST(ModuleHost, DockPanelsProgressAndSplits)
{
    ZUUIManager* ui = app()->sdk()->uiManager();
    struct Seen : DockPanel::IDelegate
    {
        void OnDockPanelHidden(DockPanel*) override { ++hidden; }
        int hidden = 0;
    } seen;
    DockPanel panel("TestPanel");
    panel.setWidget(new QWidget);
    // The delegate is declared before the panel and is therefore destroyed after it, so the panel
    // never outlives its listener.
    panel.addDelegate(&seen);
    ui->addDockPanel(&panel, Qt::RightDockWidgetArea);
    EXPECT_EQ(ui->dockPanel("TestPanel"), &panel);
    QMenu* panels = window()->findChild<QMenu*>("dockPanels");
    EXPECT_TRUE(panels->actions().contains(panel.dockWidget()->toggleViewAction()));
    // Both arguments are the same panel; the dock must still show and hide normally afterwards.
    ui->splitDockWidget(&panel, &panel, 0);
    panel.dockWidget()->show();
    QCoreApplication::processEvents();
    // The action toggles, so triggering it hides the dock only if the dock is visible at this
    // point.
    ASSERT_TRUE(panel.dockWidget()->isVisible());
    panel.dockWidget()->toggleViewAction()->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(seen.hidden, 1);
    ProgressBar* first = ui->createProgressBar();
    ProgressBar* bar = ui->createProgressBar();
    EXPECT_NE(bar, nullptr);
    (void)first;  // replaced and deleted by the second
    bar->setValue(37);
    EXPECT_EQ(window()->statusBarWidget()->progressBar()->value(), 37);
    ui->releaseProgressBar();
    panels->removeAction(panel.dockWidget()->toggleViewAction());
}

TEST(ModuleHost, BuiltInLayoutsPlaceTheNamedDocksAndTellHiddenOnes)
{
    struct Seen : DockPanel::IDelegate
    {
        void OnDockPanelHidden(DockPanel*) override { ++hidden; }
        int hidden = 0;
    } seen;
    // The sensor map's dock is the sensor manager module's own: moved away, the layout
    // brings it back.
    ZUUIManager* ui = app()->sdk()->uiManager();
    DockPanel* sensors = ui->dockPanel(QStringLiteral("SensorsManagerPanel"));
    ASSERT_NE(sensors, nullptr);
    // Starting on the left makes the final check mean something: the right area can then only come
    // from the applied layout.
    window()->addDockWidget(Qt::LeftDockWidgetArea, sensors->dockWidget());
    DockPanel preview("VideoRecordPreview");
    preview.setWidget(new QWidget);
    ui->addDockPanel(&preview, Qt::LeftDockWidgetArea);
    preview.dockWidget()->show();
    QCoreApplication::processEvents();
    // Added after the dock is shown and the events are handled, so that only hiding done by the
    // layout is counted.
    preview.addDelegate(&seen);
    LayoutContent full;
    window()->layoutManager()->readUserLayout(0, full);
    ASSERT_FALSE(full.mainWindowStatus.isEmpty());
    window()->applyWindowState(full);
    QCoreApplication::processEvents();
    EXPECT_EQ(window()->dockWidgetArea(sensors->dockWidget()), Qt::RightDockWidgetArea);
    // isHidden() asks about the dock itself, whereas a dock can also be not visible merely because
    // its window is not shown.
    EXPECT_TRUE(preview.dockWidget()->isHidden());
    EXPECT_GE(seen.hidden, 1);
    QMenu* panels = window()->findChild<QMenu*>("dockPanels");
    panels->removeAction(preview.dockWidget()->toggleViewAction());
}

TEST(ModuleHost, FullScreenReachesTheDelegates)
{
    struct Screen : ZUApplication::IDelegate
    {
        void OnFullScreenEntered() override { ++in; }
        void OnFullScreenExited() override { ++out; }
        int in = 0, out = 0;
    } screen;
    app()->sdk()->addDelegate(&screen);
    app()->sdk()->uiManager()->enterFullScreen();
    EXPECT_TRUE(app()->sdk()->uiManager()->isFullScreen());
    app()->sdk()->uiManager()->exitFullScreen();
    // The delegate is a local object and the host lives on, so it must leave the list before the
    // test returns.
    app()->sdk()->removeDelegate(&screen);
    EXPECT_EQ(screen.in, 1);
    EXPECT_EQ(screen.out, 1);
}

}  // namespace
