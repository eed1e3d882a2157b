// The capture form's device observer against simulated hubs on pseudo-terminals: device
// messages, the reactions to each command result, legacy continuation and Kova zeroing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QThread>
#include <QThreadPool>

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
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/equipmentext/singlewireresult.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

namespace {

using zucore::EquipmentExt;
using zucore::EquipmentsManagerExt;
using zucore::comm::EquipmentsManager;
using zucore::comm::RequireResult;

hubsim::Config observedHub(hubsim::Family family)
{
    hubsim::Config c;
    c.family = family;
    c.sensors = hubsim::makeSensors(family == hubsim::Family::Kova ? "1-17" : "1-3");
    c.dataFrequency = 0;
    hubsim::wire::parseVersion("1.0.0.0", c.boot);
    hubsim::wire::parseVersion("1.0.2.0", c.app);
    return c;
}

struct ObservedPtyHub {
    explicit ObservedPtyHub(hubsim::Config config) : hub(std::move(config)), link(hub)
    {
        EXPECT_TRUE(link.open());
        link.start();
    }
    ~ObservedPtyHub() { link.stop(); }
    size_t taken(const std::string& command) const
    {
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
    PromptHandler* previous = Prompts::setHandler(this);
    ~BoxLog() override { Prompts::setHandler(previous); }
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        a.button = r.text.endsWith('?') ? button : QMessageBox::Ok;
        return a;
    }
};

class Observer : public ::testing::Test
{
public:
    static void SetUpTestSuite()
    {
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
        settings->clear();
        ShellContext ctx;
        ctx.settings = settings.get();
        ctx.mainWindow = window.get();
        ctx.statusBar = bar;
        ctx.guiManager = &gui;
        scope.reset(new ShellContextScope(ctx));
        manager = EquipmentsManager::instance();
        manager->setPortSource(&ports);
        ASSERT_TRUE(manager->initialize(EquipmentsManager::kSerial));
        ext = EquipmentsManagerExt::instance();
        ASSERT_TRUE(ext->initialize(manager));
    }
    void TearDown() override
    {
        ext->setDelegate(nullptr);
        auto& actors = zucore::solver::ActorsManager::instance();
        while (actors.actorCount() > 0) actors.removeActor(actors.actorAt(actors.actorCount() - 1), true);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ext->release();
        manager->release();
        hubs.clear();
        scope.reset();
        settings->clear();
        window.reset();
    }
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }
    // A hub on a pseudo-terminal, found by the device manager; its facade.
    EquipmentExt* addHub(hubsim::Family family, const QString& portName, ObservedPtyHub** hubOut = nullptr)
    {
        hubs.push_back(std::make_unique<ObservedPtyHub>(observedHub(family)));
        platform::PortInfo p;
        p.name = portName;
        p.path = QString::fromStdString(hubs.back()->link.slavePath());
        ports.add(p);
        if (hubOut) *hubOut = hubs.back().get();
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
    // Whether a status text was shown since `logFrom`.
    bool logged(const QString& text) const { return bar->htmlLog().mid(logFrom).contains(text.toHtmlEscaped()); }
    int logFrom = 0;

    std::unique_ptr<QMainWindow> window;
    YTStatusBar* bar = nullptr;
    std::unique_ptr<YTSettings> settings;
    YTGuiManager gui;
    std::unique_ptr<ShellContextScope> scope;
    EquipmentsManager* manager = nullptr;
    EquipmentsManagerExt* ext = nullptr;
    platform::ScriptedPortSource ports;
    std::vector<std::unique_ptr<ObservedPtyHub>> hubs;
};

TEST_F(Observer, EachResultGetsItsReaction)
{
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB0");
    EquipmentExt* legacy = addHub(hubsim::Family::Legacy, "ttyUSB1");
    ASSERT_NE(kova, nullptr);
    ASSERT_NE(legacy, nullptr);
    const QString noSensor = "There is no sensor found,Check the Equipment and retry!";
    const QString timeout = "Connect Timeout! Please retry!";
    const QString error = "Connect Error.Please retry!";
    const struct {
        int type;
        int command;
        bool isKova;
        int code;
        QString box;     // expected box text, empty: none
        QString status;  // expected status text, empty: none
        bool hintGone;   // the searching hint is hidden afterwards
    } rows[] = {
        {1, 1, true, 0, "", "", true},
        {1, 1, true, 1, noSensor, "", true},
        {1, 1, true, 10, noSensor, "", true},
        {1, 1, true, 7, "", timeout, true},
        {1, 1, true, 5, "", error, true},
        {1, 1, false, 7, "", timeout, true},
        {1, 1, false, 9, "", error, true},
        {1, 6, true, 7, noSensor, "", true},
        {1, 22, false, 10, noSensor, "", true},
        {1, 23, true, 8, "There is hardware error.", "", true},
        {1, 6, true, 0, "", "", false},
        {1, 45, false, 0, "", "", false},
        {1, 45, false, 7, "", timeout, false},
        {1, 45, false, 3, "", error, false},
        {1, 0, true, 11, "", "", false},  // no actors: nothing to restart
        {1, 3, true, 0, "", "", false},
        {7, 1, true, 0, "Tool Wire! Can't connect.", "", true},
    };
    EquipmentIDelegateimpl observer;
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << " command " << r.command << " kova " << r.isKova
                                        << " code " << r.code);
        logFrom = bar->htmlLog().size();
        gui.showSearchingHint("Searching", nullptr, false, 1);
        BoxLog boxes;
        std::unique_ptr<RequireResult> result(r.type == 7 ? new zucore::SingleWireResult : new RequireResult);
        result->RequireCode = r.command;
        result->ResultCode = r.code;
        observer.onResult(result.get(), r.isKova ? kova : legacy);
        EXPECT_EQ(boxes.texts, r.box.isEmpty() ? QStringList() : QStringList{r.box});
        if (r.status.isEmpty())
            EXPECT_FALSE(logged(timeout) || logged(error));
        else
            EXPECT_TRUE(logged(r.status));
        EXPECT_EQ(gui.isSearchingHintShown(), !r.hintGone);
        gui.hideSearchingHint();
    }
}

TEST_F(Observer, AKovaHubIsSilentUntilItsIdentityAnswers)
{
    EquipmentIDelegateimpl observer;
    ext->setDelegate(&observer);
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB2", &hub);
    ASSERT_NE(kova, nullptr);
    EXPECT_FALSE(logged("is Discovered!"));
    ASSERT_TRUE(waitFor([&] { return logged("Sorbel:(VXHUB100001) is Discovered!"); }));
    EXPECT_EQ(kova->delegate(), &observer);

    EquipmentExt* legacy = addHub(hubsim::Family::Legacy, "ttyUSB3");
    ASSERT_NE(legacy, nullptr);
    EXPECT_TRUE(waitFor([&] { return logged("Legacy:(ttyUSB3) is Discovered!"); }));
    observer.onEquipmentLost(legacy);
    EXPECT_TRUE(logged("Legacy:(ttyUSB3) is Lost!"));
    observer.onEquipmentLost(kova);
    EXPECT_TRUE(logged("Sorbel:(VXHUB100001) is Lost!"));
}

TEST_F(Observer, ALegacyStartMissingSensorsContinuesOnlyOnYes)
{
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* legacy = addHub(hubsim::Family::Legacy, "ttyUSB4", &hub);
    ASSERT_NE(legacy, nullptr);
    EquipmentIDelegateimpl observer;
    const size_t before = hub->taken("start");
    RequireResult missing;
    missing.RequireCode = 1;
    missing.ResultCode = 10;
    {
        BoxLog no;
        no.button = QMessageBox::No;
        observer.onResult(&missing, legacy);
        EXPECT_EQ(no.texts, QStringList{"There are some sensors not found.Continue?"});
    }
    {
        BoxLog yes;
        yes.button = QMessageBox::Yes;
        observer.onResult(&missing, legacy);
    }
    // Commands reach the hub in order: after the one of Yes, nothing from No can follow.
    ASSERT_TRUE(waitFor([&] { return hub->taken("start") > before; }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(hub->taken("start"), before + 1);
}

TEST_F(Observer, TheZeroHintStaysUntilEveryKovaHubAnsweredOrWasLost)
{
    EquipmentExt* a = addHub(hubsim::Family::Kova, "ttyUSB5");
    EquipmentExt* b = addHub(hubsim::Family::Kova, "ttyUSB6");
    ASSERT_TRUE(a && b);
    EquipmentIDelegateimpl observer;
    observer.addPendingZero(a);
    observer.addPendingZero(b);
    gui.showSearchingHint(QString(), nullptr, true, 2);
    RequireResult zeroed;
    zeroed.RequireCode = 17;
    observer.onResult(&zeroed, a);
    EXPECT_TRUE(gui.isSearchingHintShown());
    EXPECT_EQ(observer.pendingZero().size(), 1);
    observer.onEquipmentLost(b);
    EXPECT_FALSE(gui.isSearchingHintShown());
    EXPECT_TRUE(observer.pendingZero().isEmpty());
}

}  // namespace
