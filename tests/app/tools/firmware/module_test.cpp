// The firmware tool's module: its menu entry, the recording switch and the roads and refusals
// of "Upgrade".
#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QMenu>
#include <QMenuBar>

#include "app/tools/firmware/updatemodule.h"
#include "app/tools/firmware/updateoper.h"
#include "app/tools/firmware/updatewidget.h"
#include "tests/app/tools/firmware/firmware_env.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/solver/actorsmanager.h"
#include "zusdk/zuuimanager.h"

using devicekit::ScriptedDevice;

namespace moduletest {

// The firmware module, initialised against a fresh Env.
struct ModuleRig {
    ModuleRig()
    {
        module = static_cast<updatemodule*>(createUpdateModule());
        module->initialize(env.sdk.get());
    }
    // Runs before env is destroyed, so the module leaves while the SDK and the main window still
    // exist. The current actor belongs to a process-wide manager and is cleared so that the next
    // test starts without one.
    ~ModuleRig()
    {
        module->shutdown();
        module->release();
        zucore::solver::ActorsManager::instance().setCurrentActor(nullptr, false);
    }
    fwtest::Env env;
    updatemodule* module = nullptr;
};

TEST(FirmwareModule, UpgradeGoesIntoAToolsMenuBeforeHelp)
{
    ModuleRig r;
    QMenuBar* bar = r.env.host.window.menuBar();
    const auto actions = bar->actions();
    // Guards the two indexed reads below.
    ASSERT_GE(actions.size(), 2);
    // Host made only Help, so the Tools menu comes from the module, placed in front of it.
    EXPECT_EQ(actions[0]->menu()->objectName(), QStringLiteral("Tools"));
    EXPECT_EQ(actions[1]->menu()->objectName(), QStringLiteral("Help"));
    ASSERT_EQ(actions[0]->menu()->actions().size(), 1);
    EXPECT_EQ(actions[0]->menu()->actions()[0]->text(), QStringLiteral("Upgrade"));
    // A second tool module finds the same menu.
    auto* second = static_cast<updatemodule*>(createUpdateModule());
    // It adds its own item to the existing Tools menu: the bar keeps its size while the menu goes
    // from one entry to two.
    second->initialize(r.env.sdk.get());
    EXPECT_EQ(bar->actions().size(), actions.size());
    EXPECT_EQ(actions[0]->menu()->actions().size(), 2);
    // The rig ends only its own module, so this one is ended by hand.
    second->shutdown();
    second->release();
}

TEST(FirmwareModule, DisabledWhileRecordingAndRenamedOnALanguageChange)
{
    ModuleRig r;
    QAction* item = r.module->menuItem()->action();
    // The path is just an argument of the notification; the test creates no file there.
    r.env.sdk->notifyBeginRecord(QStringLiteral("/tmp/a.raw"));
    EXPECT_FALSE(item->isEnabled());
    r.env.sdk->notifyEndRecord(QStringLiteral("/tmp/a.raw"));
    EXPECT_TRUE(item->isEnabled());
    // A wrong text first: otherwise the check below would pass even if the notification did
    // nothing.
    item->setText(QStringLiteral("stale"));
    r.env.sdk->notifyLanguageChanged();
    EXPECT_EQ(item->text(), QStringLiteral("Upgrade"));
    EXPECT_EQ(r.module->window()->windowTitle(), QStringLiteral("Upgrade"));
}

// One way of triggering Upgrade that must end without the window, with what the user sees on that
// way.
struct RefusalRow {
    std::string name;
    // Receives the rig and an empty device pointer, which it fills only where the case needs a
    // device. The test owns the device, so it outlives the trigger.
    std::function<void(ModuleRig&, std::unique_ptr<ScriptedDevice>&)> setUp;
    QStringList prompts;  // what the user is told, in order
    bool windowOpen;
    // Shows how far the trigger got: 0 means it was refused, or kept the current actor, before the
    // chooser.
    int pickerRuns;
};

// googletest finds this by the argument's type and prints the case's name instead of the object's
// raw bytes.
void PrintTo(const RefusalRow& r, std::ostream* os)
{
    *os << r.name;
}

class Refusal : public ::testing::TestWithParam<RefusalRow>
{
};

// A device with one actor made current (the facade makes it on a Kova start answer; the
// family the tool then sees is set afterwards).
void currentActorOn(std::unique_ptr<ScriptedDevice>& dev, int family, int linkType)
{
    // The cases use link type 1 for a network link; the actor test that reaches the window uses 2.
    dev = std::make_unique<ScriptedDevice>(1, linkType);
    dev->plain(1, 0);
    dev->equipment.family = family;
    auto actors = dev->facade.actors();
    ASSERT_EQ(actors.size(), 1u);
    // False is passed here and in ModuleRig's clean-up, while the data visualizer test passes
    // true.
    zucore::solver::ActorsManager::instance().setCurrentActor(actors[0], false);
}

TEST_P(Refusal, TellsAndOpensAsItShould)
{
    const RefusalRow& row = GetParam();
    ModuleRig r;
    std::unique_ptr<ScriptedDevice> dev;
    row.setUp(r, dev);
    r.module->onUpgradeTriggered();
    // Lets queued events run, so a window or prompt that comes late is still seen by the checks.
    fwtest::drain();
    // Compares the whole list, so an extra prompt, a missing one or a wrong order fails.
    EXPECT_EQ(r.env.answers.texts, row.prompts);
    EXPECT_EQ(r.module->window()->isVisible(), row.windowOpen);
    EXPECT_EQ(r.env.host.pickerRuns, row.pickerRuns);
    // No case expects an open window, so this runs just after a failed check; the queued Yes
    // answers a question that closing may ask.
    if (r.module->window()->isVisible()) {
        r.env.answers.buttons = {int(QMessageBox::Yes)};
        r.module->window()->close();
    }
}

// The question Calibrate Sensor asks too; No keeps the current actor's hub.
const QString kCheck = QStringLiteral("Do you want to connect other device?");

// The order of the checks can be read from the picker counts: recording and an unusable bundle are
// refused with 0 runs, before a device is asked for, while the link of a picked device is judged
// after 1 run. The last lambda makes the case name part of the test name, so names may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FirmwareModule, Refusal,
    ::testing::Values(RefusalRow{"recording", [](ModuleRig& r, auto&) { r.env.sdk->setRecordState(1); },
                          {QStringLiteral("Recording, you can't update device.")}, false, 0},
        RefusalRow{"missing_bundle",
            [](ModuleRig& r, auto&) { QFile::remove(QDir(r.env.data.path()).filePath("Firmware.fb")); },
            {QStringLiteral("There is no upgrade file.")}, false, 0},
        RefusalRow{"truncated_bundle",
            [](ModuleRig& r, auto&) {
                // Replaces the good bundle that Env wrote; a damaged file gives the same message
                // as a missing one.
                r.env.writeBundle(fwbundle::fixtureContents(), fwbundle::Breakage::TruncatedStream);
            },
            {QStringLiteral("There is no upgrade file.")}, false, 0},
        RefusalRow{"nothing_picked", [](ModuleRig&, auto&) {}, {}, false, 1},
        RefusalRow{"network_device_picked",
            [](ModuleRig& r, std::unique_ptr<ScriptedDevice>& dev) {
                // A local device, alive until the test ends; the rig's host keeps a bare pointer
                // to its facade.
                dev = std::make_unique<ScriptedDevice>(1, 1);
                r.env.host.pick = &dev->facade;
            },
            {QStringLiteral("Please reconnect the Hub to your computer via the USB data cable and then upgrade it.")},
            false, 1},
        RefusalRow{"legacy_device_picked",
            [](ModuleRig& r, std::unique_ptr<ScriptedDevice>& dev) {
                // Turned down without a prompt: the chooser ran, but nothing is said and no window
                // opens.
                dev = std::make_unique<ScriptedDevice>(0, 2);
                r.env.host.pick = &dev->facade;
            },
            {}, false, 1},
        RefusalRow{"actor_on_a_network_link",
            [](ModuleRig& r, std::unique_ptr<ScriptedDevice>& dev) {
                // The No queued below keeps this actor's hub, so the chooser stays unused and the
                // refusal is about the actor's own link.
                currentActorOn(dev, 1, 1);
                r.env.answers.buttons = {int(QMessageBox::No)};
            },
            {kCheck,
                QStringLiteral("Please reconnect the Hub to your computer via the USB data cable and "
                               "then check device information.")},
            false, 0},
        RefusalRow{"legacy_actor_goes_to_the_chooser",
            [](ModuleRig&, std::unique_ptr<ScriptedDevice>& dev) { currentActorOn(dev, 0, 2); }, {}, false, 1}),
    [](const auto& info) { return info.param.name; });

TEST(FirmwareModule, ActorRoadStopsTheStreamAndClosingRestartsItAfterTheObserverIsBack)
{
    ModuleRig r;
    std::unique_ptr<ScriptedDevice> dev;
    currentActorOn(dev, 1, 2);
    // Takes the place of whatever observed the device before the window opened, so that the test
    // can see it put back.
    struct Form : zucore::EquipmentExt::IDelegate {
        int onResult(zucore::comm::RequireResult*, zucore::EquipmentExt*) override { return 0; }
    } form;
    dev->facade.setDelegate(&form);
    r.env.answers.buttons = {int(QMessageBox::No)};  // keep the current actor's hub
    r.module->onUpgradeTriggered();
    UpdateWidget* w = r.module->window();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(r.env.answers.texts, QStringList{kCheck}) << "one device unknown to the manager, one actor";
    // The stream is stopped before anything else is asked of the hub.
    EXPECT_EQ(dev->kova().calls().front(), "stopTransmission");
    EXPECT_EQ(dev->kova().count("requireHubFirmwareVersion"), 1u);
    EXPECT_TRUE(w->restartCaptureOnClose());
    const auto c = fwbundle::fixtureContents();
    // The hub and the sensor report exactly the bundle's versions, so nothing needs an update and
    // the window can offer Finish.
    dev->hubVersions(fwtest::v(c.versions[fwbundle::HubBoot]), fwtest::v(c.versions[fwbundle::HubApp]));
    dev->sensors({devicekit::sensorInfo(
        1, fwtest::v(c.versions[fwbundle::SensorBoot]), fwtest::v(c.versions[fwbundle::SensorApp]), "KVSAB200001")});
    // Asks whether the button would show within its window.
    EXPECT_TRUE(w->finishButton()->isVisibleTo(w));
    w->finishButton()->click();
    EXPECT_FALSE(w->isVisible());
    // The window had put itself in as the observer; closing gives the place back.
    EXPECT_EQ(dev->facade.delegate(), &form);
    // The 1 is what Host::gyroType returns, and being the last call it shows that nothing followed
    // the restart.
    EXPECT_EQ(dev->kova().calls().back(), "startCapture 1") << "with the host's gyro type";
    r.env.gui.hideSearchingHint();
}

}  // namespace moduletest
