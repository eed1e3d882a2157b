// The capture form's device commands against simulated hubs: Connect, Disconnect and the
// end of live mode.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/workspace/ytmotioncaptureform.h"
#include "tests/app/workspace/observer/observer_fixture.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/actorsolver.h"

namespace {

using namespace observertest;
using zucore::solver::CoreSolver;

class FormDevices : public Observer
{
protected:
    void SetUp() override
    {
        Observer::SetUp();
        settings->setValue(QStringLiteral("Settings/General/EnableWifi"), false);
        EquipmentIDelegateimpl::setDialogRunners([](void*) {}, [this](void*) {
            ++modeHints;
            return 1;
        });
        form.reset(new YTMotionCaptureForm);
        ext->setDelegate(form->equipmentDelegate());
    }
    void TearDown() override
    {
        ext->setDelegate(nullptr);
        YTMotionCaptureForm::setDisconnectMenuRunner(nullptr);
        EquipmentIDelegateimpl::setDialogRunners(nullptr, nullptr);
        Observer::TearDown();
        form.reset();
        CoreSolver::instance().setRunningMode(CoreSolver::ModeNone, false);
    }
    // Connect with the one free serial hub; waits for its actor.
    void connectOnly(EquipmentExt* facade)
    {
        form->connectAction()->trigger();
        EXPECT_TRUE(gui.isSearchingHintShown());
        ASSERT_TRUE(waitFor([&] { return !facade->actors().empty(); }));
        ASSERT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
    }

    std::unique_ptr<YTMotionCaptureForm> form;
    int modeHints = 0;
};

TEST_F(FormDevices, ConnectWithoutAFreeSerialDeviceSaysSo)
{
    BoxLog boxes;
    form->connectAction()->trigger();
    EXPECT_EQ(boxes.texts, QStringList{"No Device!"});
}

TEST_F(FormDevices, ConnectStartsTheOnlyFreeHubAndItsActorBecomesCurrent)
{
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB7");
    ASSERT_NE(kova, nullptr);
    connectOnly(kova);
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeLive);
    ASSERT_TRUE(waitFor([&] {
        return zucore::solver::ActorsManager::instance().currentActor() ==
               static_cast<zucore::solver::Actor*>(kova->actors().front());
    }));
    EXPECT_EQ(kova->delegate(), form->equipmentDelegate());
}

TEST_F(FormDevices, DisconnectSleepsKovaHubsWithoutAMenu)
{
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB8", &hub);
    ASSERT_NE(kova, nullptr);
    connectOnly(kova);
    int menus = 0;
    YTMotionCaptureForm::setDisconnectMenuRunner([&](YTMotionCaptureForm*) { ++menus; });
    const size_t commands = hub->hub.commandLog().size();
    form->disconnectAction()->trigger();
    EXPECT_EQ(menus, 0);
    EXPECT_TRUE(waitFor([&] { return hub->hub.commandLog().size() > commands; }));
}

TEST_F(FormDevices, DisconnectWithoutDeviceActorSaysSo)
{
    BoxLog boxes;
    form->disconnectAction()->trigger();
    EXPECT_EQ(boxes.texts, QStringList{"There is no device connecting."});
}

TEST_F(FormDevices, LeavingLiveModeStopsTheDevicesAndRemovesTheirActors)
{
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB9");
    ASSERT_NE(kova, nullptr);
    connectOnly(kova);
    CoreSolver::instance().setRunningMode(CoreSolver::ModeRaw, true);
    EXPECT_TRUE(kova->actors().empty());
    EXPECT_EQ(zucore::solver::ActorsManager::instance().actorCount(), 0);
}

TEST_F(FormDevices, AHubLostWhileRecordingEndsTheRecordingWithTheFileInPlace)
{
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB10");
    ASSERT_NE(kova, nullptr);
    connectOnly(kova);
    zucore::solver::Actor* actor = kova->actors().front();
    zucore::solver::ActorSolver::instance().settingsOf(actor)->combinationMode = 2;
    QTemporaryDir takes;
    const QString path = takes.path() + "/Lost.raw";
    BoxLog boxes;
    boxes.button = QMessageBox::Yes;
    ASSERT_TRUE(form->BeginRecord(path));
    logFrom = bar->htmlLog().size();
    ports.remove(QStringLiteral("ttyUSB10"));
    ASSERT_TRUE(waitFor([&] { return !form->isRecording(); }));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(takes.path() + "/Lost.xml"));
    EXPECT_TRUE(logged("Recording stoped due to device disconnection."));
}

TEST_F(FormDevices, CalibrateRunsTheApplicationsCalibrationAndTakesTheDevicesBack)
{
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB11");
    ASSERT_NE(kova, nullptr);
    int runs = 0;
    shellContext().calibrateAllActors = [&] {
        ++runs;
        kova->setDelegate(nullptr);  // a calibration dialog takes the results over
    };
    form->calibrateAction()->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(kova->delegate(), form->equipmentDelegate());
}

}  // namespace
