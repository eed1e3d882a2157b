// The application over the actor list: the calibration entry points hand the right actors
// to the registered calibration runner, and closing with a device actor asks first.
#include "tests/app/shell/application/app_test_env.h"

#include "app/shell/calibrationrunner.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "tests/support/prompts/promptresponder.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zusdk/zuapplication.h"

#include <QCloseEvent>
#include <QMessageBox>
#include <gtest/gtest.h>

using apptest::app;
using zucore::solver::Actor;
using zucore::solver::ActorsManager;

namespace {

// A device actor without hardware: the kind comes from the constructor and the hub name is fixed.
class HubActor : public Actor
{
public:
    HubActor() : Actor(DeviceKind) {}
    std::string hubName() const override { return "H01"; }
};

// Notes the calls instead of calibrating. Single and list runs are kept apart, while parents
// collects the widget from both.
struct RecordingRunner : CalibrationRunner
{
    void calibrateActor(Actor* actor, QWidget* parent) override
    {
        single.push_back(actor);
        parents.push_back(parent);
    }
    void calibrateActors(const std::vector<Actor*>& actors, QWidget* parent) override
    {
        lists.push_back(actors);
        parents.push_back(parent);
    }
    std::vector<Actor*> single;
    std::vector<std::vector<Actor*>> lists;
    std::vector<QWidget*> parents;
};

class AppActors : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The runner pointer is shared application state. It is saved here and put back in
        // TearDown, because runner_ dies with the fixture and the context would otherwise point at
        // a destroyed object.
        saved_ = shellContext().calibration;
        shellContext().calibration = &runner_;
    }
    void TearDown() override
    {
        shellContext().calibration = saved_;
        // The actor list is shared by the whole process, so a test must leave it empty for the
        // next one. The selection goes first, then the actors from the last one back until none
        // remain.
        ActorsManager& list = ActorsManager::instance();
        list.clearSelectionSilently();
        while (list.actorCount() > 0) list.removeActor(list.actorAt(list.actorCount() - 1), false);
    }
    static Actor* addDevice() { return ActorsManager::instance().addActor(new HubActor, true); }
    static Actor* addFile() { return ActorsManager::instance().addActor(ActorsManager::instance().createFileActor(), true); }

    RecordingRunner runner_;
    CalibrationRunner* saved_ = nullptr;
};

TEST_F(AppActors, CalibrateAllTakesDeviceActorsSelectedFirstElseAll)
{
    Actor* file = addFile();
    Actor* a = addDevice();
    Actor* b = addDevice();
    ASSERT_TRUE(file && a && b);

    // Nothing is selected yet, so the whole list is taken: file, a, b becomes a, b.
    app()->calibrateAllActors();
    ASSERT_EQ(runner_.lists.size(), 1u);
    EXPECT_EQ(runner_.lists[0], (std::vector<Actor*>{a, b}));  // list order, file actor left out

    // the selection decides, in selection order, still without the file actor
    ActorsManager::instance().selectActor(b, false);
    ActorsManager::instance().selectActor(file, false);
    ActorsManager::instance().selectActor(a, false);
    // A null actor asks for the same run as calibrateAllActors: the selection b, file, a becomes
    // b, a.
    app()->sdk()->calibrate(nullptr);
    ASSERT_EQ(runner_.lists.size(), 2u);
    EXPECT_EQ(runner_.lists[1], (std::vector<Actor*>{b, a}));

    // one actor goes to the single-actor run
    app()->sdk()->calibrate(a);
    EXPECT_EQ(runner_.single, (std::vector<Actor*>{a}));
    for (QWidget* p : runner_.parents) EXPECT_EQ(p, apptest::window());
}

TEST_F(AppActors, CalibrateAllWithOnlyFileActorsSelectedSaysNoDevice)
{
    Actor* file = addFile();
    addDevice();
    // A device is listed, but the selection holds just the file actor. The run must not fall back
    // to the whole list, so it ends in the message and the runner gets nothing.
    ActorsManager::instance().selectActor(file, false);
    PromptResponder prompts;
    prompts.expectMessage("There is no device detected.", QMessageBox::Ok);
    app()->calibrateAllActors();
    prompts.verify();
    EXPECT_TRUE(runner_.lists.empty());
}

TEST_F(AppActors, CloseWithDeviceActorAsksAndNoKeepsTheWindow)
{
    addFile();
    EXPECT_FALSE(MainWindow::hasDeviceActor());
    addDevice();
    EXPECT_TRUE(MainWindow::hasDeviceActor());
    PromptResponder prompts;
    prompts.expectMessage("There are devices connected, close anyway?", QMessageBox::No);
    // A QCloseEvent starts out accepted, so isAccepted being false shows that the window refused
    // it after the No answer. sendEvent delivers it before returning, so the result can be read at
    // once.
    QCloseEvent close;
    QCoreApplication::sendEvent(apptest::window(), &close);
    prompts.verify();
    EXPECT_FALSE(close.isAccepted());
    EXPECT_FALSE(apptest::window()->isClosed());
    EXPECT_TRUE(apptest::window()->isVisible());
}

}  // namespace

namespace {

// Reports whatever family it is given: 1 is counted as a Kova device by the test below, 0 is not.
class FamilyActor : public Actor
{
public:
    FamilyActor(int family) : Actor(DeviceKind), family_(family) {}
    int sensorType() const override { return family_; }

private:
    int family_;
};

TEST_F(AppActors, SolverSettingsRestartOnlyKovaDeviceActors)
{
    ActorsManager& list = ActorsManager::instance();
    Actor* kova1 = list.addActor(new FamilyActor(1), true);
    list.addActor(new FamilyActor(0), true);  // legacy family
    addFile();                               // a recording's actor
    Actor* kova2 = list.addActor(new FamilyActor(1), true);
    // Of the four actors only the two device actors with family 1 remain, in list order.
    EXPECT_EQ(VexoApplication::kovaDeviceActors(), (std::vector<Actor*>{kova1, kova2}));
    // applying the settings with them listed is harmless whatever the form offers
    app()->applySolverSettings();
    EXPECT_EQ(list.actorCount(), 4);
    // Actors without a device have nothing to reconnect: no hint stays up over a disabled window.
    EXPECT_FALSE(shellContext().guiManager->isSearchingHintShown());
    EXPECT_TRUE(apptest::window()->isEnabled());
}

}  // namespace
