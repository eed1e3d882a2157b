#pragma once
// What the actor setup's widgets need around them in a test: a module host with a main
// window, the shell context (settings, message boxes, a calibration double), the SDK facade
// with its body-size profiles, the solver and actor services over the stand-in library, and
// actors of either kind whose reception the test sets.
#include "tests/support/home/redirecthome.h"
#include <QApplication>
#include <QDir>
#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/calibrationrunner.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "platform/folders/standardfolders.h"
#include "tests/support/sdkhost/testhost.h"
#include "tests/support/wait/waitfor.h"
#include "tests/zucore/solver/solver_services.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zusdk/bodydimension.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuuimanager.h"

namespace actorsetuptest {

using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;

// An actor of either kind and family whose reception ratios the test sets; it counts the
// reads.
class FakeActor : public Actor
{
public:
    FakeActor(int kind, int family)
        : Actor(kind)
        , family_(family)
    {
        ratios.assign(255, 0.0f);
    }
    int sensorType() const override { return family_; }
    std::string hubName() const override { return hub; }
    void sensorStatus(float status[255]) override
    {
        ++statusReads;
        for (int i = 0; i < 255; ++i)
            status[i] = ratios[i];
    }
    std::vector<float> ratios;
    int statusReads = 0;
    std::string hub;  // a device actor's hub, naming its parameter file

private:
    int family_;
};

inline Actor* addActor(int kind, int family, bool notify = true)
{
    return ActorsManager::instance().addActor(new FakeActor(kind, family), notify);
}

inline FakeActor* fake(Actor* a)
{
    return dynamic_cast<FakeActor*>(a);
}

inline void removeAllActors()
{
    ActorsManager& list = ActorsManager::instance();
    while (list.actorCount() > 0)
        list.removeActor(list.actorAt(list.actorCount() - 1), true);
    list.setCurrentActor(nullptr, true);
}

// The calibration dialogs' seam, recording each call.
struct CalibrationLog : CalibrationRunner {
    std::vector<Actor*> actors;
    void calibrateActor(Actor* actor, QWidget*) override { actors.push_back(actor); }
    void calibrateActors(const std::vector<Actor*>& list, QWidget*) override
    {
        actors.insert(actors.end(), list.begin(), list.end());
    }
};

// A host with a main window; calibration goes to the shell context's runner as the
// program's host sends it; the capture form is the test's choice.
class Host : public testsupport::TestHost
{
public:
    QMainWindow window;
    QWidget* form = nullptr;
    QString language = QStringLiteral("en");

    QWidget* mainWindow() override { return &window; }
    QWidget* captureForm() override { return form; }
    QString currentLanguageCode() override { return language; }
    void calibrate(void* actor) override
    {
        if (CalibrationRunner* runner = shellContext().calibration)
            if (actor)
                runner->calibrateActor(static_cast<Actor*>(actor), &window);
    }
};

// Answers every prompt with Ok (Yes for questions), keeping the texts; `checked` is the
// answer's check box.
class Boxes : public PromptHandler
{
public:
    Boxes()
        : previous_(Prompts::setHandler(this))
    {}
    ~Boxes() override { Prompts::setHandler(previous_); }
    QStringList texts;
    bool checked = false;
    PromptAnswer answer(const PromptRequest& r) override
    {
        texts << r.text;
        PromptAnswer a;
        a.button = r.buttons.testFlag(QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
        a.checked = checked;
        return a;
    }

private:
    PromptHandler* previous_;
};

// The host, the shell context and the SDK facade of one test.
class Env
{
public:
    // `userDataFolder`: the user data folder a test keeps across two Envs (a second start on the
    // same files); by default one of this Env's own.
    explicit Env(std::vector<zusdk::ModuleEntry> modules = {}, const QString& userDataFolder = QString())
    {
        // A user data folder of each test's own: what the actors remember (their body size,
        // their calibration) is not the next test's.
        platform::setStandardFolder(
            platform::UserDataFolder, userDataFolder.isEmpty() ? userData.path() : userDataFolder);
        settings.reset(new YTSettings);
        ShellContext ctx;
        ctx.settings = settings.get();
        ctx.guiManager = &gui;
        ctx.mainWindow = &host.window;
        ctx.calibration = &calibrations;
        scope.reset(new ShellContextScope(ctx));
        sdk.reset(new ZUApplication(&host, std::move(modules)));
        sdk->initialize();
    }
    ~Env()
    {
        removeAllActors();
        const QString folder = bodies() ? bodies()->folder() : QString();
        sdk->release();
        sdk.reset();
        scope.reset();
        settings->clear();
        settings->sync();
        // The profiles written at release are not the next test's.
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        platform::setStandardFolder(platform::UserDataFolder, QString());
    }

    BodyDimensionManager* bodies() const { return sdk->bodyDimensionManager(); }
    // A profile with every length scaled from the defaults by `factor`.
    BodyDimension* addProfile(const QString& name, double factor = 1.0)
    {
        BodySegmentLengths l;
        for (int i = 0; i < BodySegmentLengths::kCount; ++i)
            l.at(i) *= factor;
        BodyDimension p(l);
        p.setName(name);
        return bodies()->addBodyDimension(p);
    }
    void beginRecord()
    {
        sdk->setRecordState(1);
        sdk->notifyBeginRecord(QStringLiteral("/tmp/take.raw"));
    }
    void endRecord()
    {
        sdk->setRecordState(0);
        sdk->notifyEndRecord(QStringLiteral("/tmp/take.raw"));
    }

    QTemporaryDir userData;
    Host host;
    YTGuiManager gui;
    CalibrationLog calibrations;
    std::unique_ptr<YTSettings> settings;
    std::unique_ptr<ShellContextScope> scope;
    std::unique_ptr<ZUApplication> sdk;
};

// Lets posted events (deleteLater among them) run.
inline void drain()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// main() of the test programs: a private home, the offscreen platform, the solver and
// actor services.
inline int runMain(int argc, char** argv)
{
    const bool listing = vstest::listingOnly(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (listing)
        return RUN_ALL_TESTS();
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    vstest::redirectHome(root.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform frees its screen objects only in part, so the application
    // object lives until the process ends.
    static QApplication* app = new QApplication(argc, argv);
    app->setOrganizationName(QStringLiteral("Tavrel"));
    app->setApplicationName(QStringLiteral("Vexo Sorbel"));
    solvertest::SolverServices::startUp((root.path() + "/data").toStdString());
    ActorSolver::instance().initialize();
    ActorsManager::instance().initialize();
    const int rc = RUN_ALL_TESTS();
    removeAllActors();
    solvertest::SolverServices::shutDown();
    return rc;
}

}  // namespace actorsetuptest
