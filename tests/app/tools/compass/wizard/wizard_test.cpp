// The calibration wizard over the scripted device: finding the device, the failures that
// lead back to the start, the pages, the collection and its write, and closing.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/feedback/ytstatusbar.h"
#include "app/tools/compass/calibrate_ui.h"
#include "app/tools/compass/calibreatemodule.h"
#include "app/tools/compass/clipplayer.h"
#include "app/tools/compass/calibrateoper.h"
#include "app/tools/compass/compassfit.h"
#include "app/tools/compass/countwidget.h"
#include "app/tools/compass/globle.h"
#include "app/tools/compass/tipwidget.h"
#include "app/tools/compass/videowidget.h"
#include "tests/app/tools/compass/wizard/wizard_env.h"
#include "tests/support/devices/devicekit.h"
#include "tests/support/devices/scripteddevice.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/solver/actorsmanager.h"
#include "zusdk/zuuimanager.h"

namespace {

using devicekit::ScriptedDevice;
using wizardtest::waitFor;

// These texts are compared whole with what the prompts show, so a change of wording in the wizard
// has to be made here too.
const QString kInvalid =
    QStringLiteral("The current device was invalid, please change to single tool line module to calibrate sensor.");
const QString kLinkError = QStringLiteral("Error, please check link state or change another single tool line.");
const QString kUsb = QStringLiteral("Please reconnect the target device in USB mode.");
const QString kOther = QStringLiteral("Do you want to connect other device?");
const QString kRestart = QStringLiteral("Do you want to restart capture?");
const QString kFatal =
    QStringLiteral("This operation may cause fatal consequences (e.g. hardware failure). Go on ONLY IF you are sure "
                   "that the Sorbel sensor is magnetized. Go on?");
const QString kKeep = QStringLiteral("Please keep hardware connected during the calibrating process.");

// Lets a test start a clip without the media service; which option counts as playing must then be
// known to the panel itself.
class SilentClipPlayer : public ClipPlayer
{
public:
    void play(const QString&, QAbstractVideoSurface*) override {}
    void stop() override {}
};

// Placed on the facade and the manager before the wizard takes over; the tests compare its address
// to see that the wizard gave the places back.
struct Observer : zucore::EquipmentExt::IDelegate, zucore::EquipmentsManagerExt::IEquipmentsDelegate {
    int onResult(zucore::comm::RequireResult*, zucore::EquipmentExt*) override { return 0; }
};

class Wizard : public ::testing::Test
{
protected:
    Wizard()
    {
        // Both observers go in before the wizard exists, so what it finds and must later restore
        // is known.
        dev->facade.setDelegate(&formObserver);
        previousManager = zucore::EquipmentsManagerExt::instance()->setDelegate(&managerObserver);
        // Not shown: the pages are checked through what would be visible, and the views' GL
        // drawing has tests of its own.
        ui = std::make_unique<Calibrate_UI>(&oper, &env.host.window);
    }
    ~Wizard() override
    {
        // The wizard goes first, while the device, the helper and the environment it points to are
        // alive. The manager and the current actor are process-wide, so both are reset for the
        // next test.
        ui.reset();
        zucore::EquipmentsManagerExt::instance()->setDelegate(previousManager);
        zucore::solver::ActorsManager::instance().setCurrentActor(nullptr, false);
    }

    void sensors(const std::vector<uint8_t>& ids)
    {
        std::list<zucore::comm::SensorInfo> list;
        for (uint8_t id : ids)
            list.push_back(devicekit::sensorInfo(id, devicekit::version(1, 1, 0, 3), devicekit::version(2, 1, 0, 9)));
        dev->sensors(list);
    }
    // Page 0 to page 2 through the picker with the tool sensor alone on the cable.
    void toPageTwo()
    {
        // Needs the wizard on page 0. The assertion at the end only leaves this helper, not the
        // test that called it, so a failure here can bring further ones after it.
        env.host.pick = &dev->facade;
        ui->nextButton()->click();
        dev->hubVersions(devicekit::version(1, 0, 1, 2), devicekit::version(1, 0, 3, 5));
        sensors({161});
        ASSERT_EQ(ui->pageIndex(), 2);
    }
    // Page 2 to page 5: the correction ends, the warning is read and both boxes answered.
    void toVideos()
    {
        next();
        zucore::comm::SensorsCorrectResult done;
        dev->deliver(done);
        // The first click leads from page 3 to the warning, the second opens the two boxes. With
        // no buttons queued both get Yes.
        next(2);
        ASSERT_EQ(ui->pageIndex(), 5);
    }
    // click() does nothing on a disabled button, so a locked wizard stays where it is.
    void next(int times = 1)
    {
        for (int i = 0; i < times; ++i)
            ui->nextButton()->click();
    }
    void expectObserversBack()
    {
        EXPECT_EQ(dev->facade.delegate(), &formObserver);
        // setDelegate returns the observer it replaces, so setting the expected one again reads
        // the place without changing it when all is well.
        EXPECT_EQ(zucore::EquipmentsManagerExt::instance()->setDelegate(&managerObserver), &managerObserver);
        EXPECT_EQ(oper.currentEquipment(), nullptr);
    }
    // From page 5 on to the collection; the count-down ends and the compass stream starts.
    void toCollection()
    {
        next();
        ASSERT_EQ(ui->pageIndex(), 6);
        // The stream's receiver exists only once the count-down has run out, and samples() needs
        // it.
        ASSERT_TRUE(waitFor([&] { return dev->kova().compassDelegate() != nullptr; }));
    }
    // n distinct samples on a sphere of radius 500 around (120, -80, 40), from the device thread.
    void samples(int n, int first = 0)
    {
        // Call toCollection() first: the receiver is used without a check. After a restart of the
        // collection call samples() again rather than keeping the old receiver.
        auto* sink = dev->kova().compassDelegate();
        ScriptedDevice::fromWorker([&] {
            // The index goes on from first, so a second call can add samples that differ from
            // those of the first. first + n must stay within 1600: index 1600 would give z below
            // -1 and the square root of a negative number.
            for (int i = first; i < first + n; ++i) {
                const double z = 1 - 2 * (i + 0.5) / 1600.0;
                const double r = std::sqrt(1 - z * z);
                const double phi = i * 2.399963;
                // Negative readings travel as their 16-bit pattern: -80 is sent as 65456 and has
                // to be read back as signed.
                sink->onCompassData(161, uint16_t(int16_t(std::lround(120 + 500 * r * std::cos(phi)))),
                    uint16_t(int16_t(std::lround(-80 + 500 * r * std::sin(phi)))),
                    uint16_t(int16_t(std::lround(40 + 500 * z))));
            }
        });
    }

    // Members are destroyed from the last to the first, so the environment outlasts everything
    // built on it.
    wizardtest::Env env;
    // Held by pointer so that a test can destroy the device while the wizard is still there.
    std::unique_ptr<ScriptedDevice> dev = std::make_unique<ScriptedDevice>();
    Observer formObserver, managerObserver;
    zucore::EquipmentsManagerExt::IEquipmentsDelegate* previousManager = nullptr;
    CalibrateOper oper;
    std::unique_ptr<Calibrate_UI> ui;
};

TEST_F(Wizard, OpensOnTheCablePictureAndFindsTheToolSensorThroughThePicker)
{
    EXPECT_EQ(ui->windowTitle(), QStringLiteral("Calibrate sensor"));
    EXPECT_EQ(ui->size(), QSize(690, 400));
    EXPECT_EQ(ui->pageIndex(), 0);
    EXPECT_FALSE(ui->backButton()->isEnabled());
    // The wizard is not shown, so isVisible() would be false for each page; isVisibleTo() asks
    // whether the panel would show with its window.
    EXPECT_TRUE(ui->tipPanel()->isVisibleTo(ui.get()));
    EXPECT_FALSE(ui->tipPanel()->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_TRUE(ui->tipPanel()->textLabel()->text().startsWith(QStringLiteral("Please connect the tool cable")));

    env.host.pick = &dev->facade;
    next();
    EXPECT_EQ(env.host.pickerRuns, 1);
    // After the pick the wizard waits for the device: it is locked, and the helper has taken the
    // facade's observer place to receive the answers.
    EXPECT_TRUE(ui->busyHint());
    EXPECT_FALSE(ui->isEnabled());
    EXPECT_EQ(dev->facade.delegate(), &oper);
    dev->hubVersions(devicekit::version(1, 0, 1, 2), devicekit::version(1, 0, 3, 5));
    sensors({161});
    EXPECT_EQ(ui->pageIndex(), 2);
    EXPECT_FALSE(ui->busyHint());
    EXPECT_TRUE(ui->isEnabled());
    EXPECT_TRUE(ui->backButton()->isEnabled());
    // Without a current actor there is no question about using another device.
    EXPECT_TRUE(env.answers.texts.isEmpty());
}

// act plays the device's answer while the wizard is waiting for it, and box is the one text that
// must follow. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores and must be unique.
struct RefusalCase {
    const char* name;
    std::function<void(Wizard&, ScriptedDevice&)> act;
    QString box;
};

// Makes two protected members of the fixture public, so that the functions in the case table can
// reach them.
class Refusal : public Wizard, public ::testing::WithParamInterface<RefusalCase>
{
public:
    friend struct RefusalCase;
    using Wizard::dev;
    using Wizard::sensors;
};

TEST_P(Refusal, TellsAndStartsOverWithTheObserversBack)
{
    env.host.pick = &dev->facade;
    next();
    GetParam().act(*this, *dev);
    // The whole list is compared, so a second box for the same failure fails too.
    EXPECT_EQ(env.answers.texts, QStringList{GetParam().box});
    EXPECT_EQ(ui->pageIndex(), 0);
    EXPECT_FALSE(ui->busyHint());
    EXPECT_TRUE(ui->isEnabled());
    expectObserversBack();
}

void hubAnswers(ScriptedDevice& d)
{
    d.hubVersions(devicekit::version(1, 0, 1, 2), devicekit::version(1, 0, 3, 5));
}

INSTANTIATE_TEST_SUITE_P(Devices, Refusal,
    ::testing::Values(RefusalCase{"two_sensors",
                          [](Wizard& w, ScriptedDevice& d) {
                              hubAnswers(d);
                              // Only the derived class makes sensors() public. The cast holds
                              // because the table is used by Refusal tests alone.
                              static_cast<Refusal&>(w).sensors({161, 5});
                          },
                          kInvalid},
        RefusalCase{"another_sensor",
            [](Wizard& w, ScriptedDevice& d) {
                // A single sensor is not enough; it must also be 161.
                hubAnswers(d);
                static_cast<Refusal&>(w).sensors({7});
            },
            kInvalid},
        RefusalCase{"sensors_query_22", [](Wizard&, ScriptedDevice& d) { d.plain(22, 7); }, kLinkError},
        RefusalCase{"sensors_query_23", [](Wizard&, ScriptedDevice& d) { d.plain(23, 7); }, kLinkError},
        RefusalCase{"hub_query", [](Wizard&, ScriptedDevice& d) { d.plain(6, 7); }, kLinkError},
        RefusalCase{"correction_no_sensor", [](Wizard&, ScriptedDevice& d) { d.plain(20, 10); }, kLinkError},
        RefusalCase{"correction_failed", [](Wizard&, ScriptedDevice& d) { d.plain(20, 7); }, kLinkError},
        RefusalCase{"stop_capture", [](Wizard&, ScriptedDevice& d) { d.plain(3, 0); }, kLinkError},
        RefusalCase{"posture_start", [](Wizard&, ScriptedDevice& d) { d.plain(4, 5); }, kLinkError},
        RefusalCase{"compass_start", [](Wizard&, ScriptedDevice& d) { d.plain(25, 7); }, kLinkError},
        RefusalCase{"compass_mode_start", [](Wizard&, ScriptedDevice& d) { d.plain(47, 7); }, kLinkError}),
    [](const ::testing::TestParamInfo<RefusalCase>& i) { return std::string(i.param.name); });

TEST_F(Wizard, RefusesALegacyDeviceAndANetworkLink)
{
    ScriptedDevice legacy(2, 2);
    env.host.pick = &legacy.facade;
    next();
    EXPECT_EQ(env.answers.texts, QStringList{kInvalid});
    EXPECT_EQ(ui->pageIndex(), 0);
    // An empty call list shows that the refusal comes before any command is sent to the device.
    EXPECT_TRUE(legacy.kova().calls().empty());

    ScriptedDevice wifi(1, 1);
    env.host.pick = &wifi.facade;
    // Leaves only the second refusal in the record.
    env.answers.texts.clear();
    next();
    EXPECT_EQ(env.answers.texts, QStringList{kUsb});
    EXPECT_EQ(ui->pageIndex(), 0);
    EXPECT_FALSE(ui->busyHint());
    EXPECT_TRUE(wifi.kova().calls().empty());
}

TEST_F(Wizard, BackFromTheSensorStepOpensThePickerAndCancellingStartsOver)
{
    toPageTwo();
    // The picker now returns nothing, as when the user cancels. The count of 2 below is one run on
    // the way to page 2 and one for Back.
    env.host.pick = nullptr;
    ui->backButton()->click();
    EXPECT_EQ(env.host.pickerRuns, 2);
    EXPECT_EQ(ui->pageIndex(), 0);
    expectObserversBack();
}

TEST_F(Wizard, GyroscopeStepShowsTheCubeUnderTheBusyHintUntilTheCorrectionEnds)
{
    toPageTwo();
    next();
    EXPECT_EQ(ui->pageIndex(), 3);
    EXPECT_TRUE(ui->busyHint());
    EXPECT_EQ(dev->kova().count("correctGyroscope"), 1u);
    // A default result counts as a correction that went well.
    zucore::comm::SensorsCorrectResult done;
    dev->deliver(done);
    EXPECT_FALSE(ui->busyHint());
    // The cube needs the posture stream, which starts when the correction is over and must stop
    // again when the page is left.
    EXPECT_TRUE(oper.postureStreaming());
    next();
    EXPECT_EQ(ui->pageIndex(), 4);
    EXPECT_FALSE(oper.postureStreaming());
    EXPECT_EQ(ui->tipPanel()->picturePath(), QStringLiteral(":/wizard/resources/wizard/firstpage1_2.png"));
    EXPECT_TRUE(ui->tipPanel()->textLabel()->text().startsWith(
        QStringLiteral("Vexo Sorbel should not be used in an environment with strong magnetic interference.")));
}

TEST_F(Wizard, TheWarningPictureFollowsTheLanguage)
{
    // The wizard of the fixture was already built in English, so its first page keeps that
    // picture. The later pages pick up the new language, and a second wizard is built below to
    // check the first page.
    env.host.language = QStringLiteral("zh_cn");
    toPageTwo();
    toVideos();
    // toVideos() passes the warning page without stopping, so Back returns to it.
    ui->backButton()->click();
    ASSERT_EQ(ui->pageIndex(), 4);
    EXPECT_EQ(ui->tipPanel()->picturePath(), QStringLiteral(":/wizard/resources/wizard/firstpage1_2_zh_cn.png"));
    EXPECT_FALSE(ui->tipPanel()->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
    // The first page's picture too: its labels are drawn in Chinese.
    Calibrate_UI chinese(&oper, &env.host.window);
    EXPECT_EQ(chinese.tipPanel()->picturePath(), QStringLiteral(":/wizard/resources/wizard/firstpage1_1_zh_cn.png"));
    EXPECT_FALSE(chinese.tipPanel()->pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
}

TEST_F(Wizard, TheVideoPageAsksTwiceGoingForwardOnlyAndLossDuringABoxStops)
{
    toPageTwo();
    toVideos();
    ASSERT_EQ(ui->pageIndex(), 5);
    EXPECT_EQ(env.answers.texts, (QStringList{kFatal, kKeep}));
    // The warning asks: Yes goes on, No goes back to the warning page.
    EXPECT_EQ(env.answers.offered.value(0), int(QMessageBox::Yes | QMessageBox::No));
    EXPECT_TRUE(ui->videoPanel()->isVisibleTo(ui.get()));
    ui->backButton()->click();
    ASSERT_EQ(ui->pageIndex(), 4);
    env.answers.texts.clear();
    // One queued No answers the first box; the second must then not be asked at all.
    env.answers.buttons << QMessageBox::No;
    next();
    EXPECT_EQ(env.answers.texts, QStringList{kFatal});
    EXPECT_EQ(ui->pageIndex(), 4);
    EXPECT_FALSE(ui->videoPanel()->isVisibleTo(ui.get()));
    env.answers.texts.clear();
    next();
    ASSERT_EQ(ui->pageIndex(), 5);
    EXPECT_EQ(env.answers.texts, (QStringList{kFatal, kKeep}));
    next();
    // Stopped so that the collection does not start by itself during the next steps.
    ui->countDown()->stop();
    // Back is locked on this page until the collection has its samples. Setting the progress to
    // 100 unlocks it, otherwise the click would do nothing.
    ui->onsetProgressValue(100);
    ui->backButton()->click();
    EXPECT_EQ(ui->pageIndex(), 5);
    // Still the two texts from going forward: coming back to the page asks nothing.
    EXPECT_EQ(env.answers.texts.size(), 2);
    EXPECT_TRUE(ui->videoPanel()->isVisibleTo(ui.get()));

    // The hub goes while the first box is open: nothing more is asked or shown.
    ui->backButton()->click();
    env.answers.texts.clear();
    bool lost = false;
    // Reports the loss from inside the prompt, so the wizard is back on page 0 before the box
    // returns its Yes. It must notice this and not go on to the second box. The flag keeps a
    // second prompt from reporting the loss again.
    env.answers.onPrompt = [&] {
        if (!lost)
            oper.onEquipmentLost(&dev->facade);
        lost = true;
    };
    next();
    EXPECT_EQ(env.answers.texts, QStringList{kFatal});
    EXPECT_EQ(ui->pageIndex(), 0);
    EXPECT_FALSE(ui->videoPanel()->isVisibleTo(ui.get()));
    EXPECT_EQ(ui->statusBar()->currentText(), QStringLiteral("Lost connection to the Hub..."));
    expectObserversBack();
}

TEST_F(Wizard, CollectionCountsDownLocksTheButtonsAndWritesTheFitOnce)
{
    toPageTwo();
    toVideos();
    // Must be in place before the count-down starts, or its signal could be missed.
    QSignalSpy started(ui->countDown(), &CountWidget::sig_startCollectData);
    toCollection();
    EXPECT_EQ(started.count(), 1);
    EXPECT_FALSE(ui->backButton()->isEnabled());
    EXPECT_FALSE(ui->nextButton()->isEnabled());
    EXPECT_EQ(ui->statusBar()->currentText(), QStringLiteral("Rotate your sensor..."));

    // Reaching the limit unlocks the buttons but writes nothing yet; the fit and the write need
    // samples beyond it.
    samples(CalcWork::kMaxPoints);
    ASSERT_TRUE(waitFor([&] { return ui->nextButton()->isEnabled(); }));
    EXPECT_TRUE(ui->backButton()->isEnabled());
    EXPECT_EQ(dev->kova().count("setCompassParameters"), 0u);
    // Starts at the index where the first batch ended, so these are new points and not repeats.
    samples(20, CalcWork::kMaxPoints);
    // The samples come from another thread, so the event loop has to run before their effect can
    // be seen.
    ASSERT_TRUE(waitFor([&] { return dev->kova().count("setCompassParameters") == 1; }));
    EXPECT_EQ(dev->kova().count("stopCompassData"), 1u);
    // The device's answer to the write; the text and the stopped timer depend on it.
    dev->plain(14, 0);
    EXPECT_EQ(ui->statusBar()->currentText(), QStringLiteral("Calibration data written."));
    EXPECT_FALSE(ui->sensorLifeTimer()->isActive());
    // Leaves time for a second write that the surplus samples might set off; the count must still
    // be 1.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(dev->kova().count("setCompassParameters"), 1u);

    next();
    EXPECT_EQ(ui->pageIndex(), 7);
    EXPECT_EQ(ui->nextButton()->text(), QStringLiteral("Next Sensor >"));
    EXPECT_TRUE(oper.postureStreaming());
    next();
    EXPECT_EQ(ui->pageIndex(), 2);
    // The next sensor goes on the same device, so the picker's only run is the one at the start.
    EXPECT_EQ(env.host.pickerRuns, 1);
    EXPECT_FALSE(oper.postureStreaming());
}

TEST_F(Wizard, AFailedFitOrWriteTellsAndCollectsAgain)
{
    // Every fit fails from here until the fitter is put back, which happens before the second
    // collection.
    compasstool::setFitter([](const std::vector<int16_t>&) { return compasstool::CompassFit{}; });
    toPageTwo();
    toVideos();
    toCollection();
    samples(CalcWork::kMaxPoints + 1);
    // Two texts are from the boxes before the videos; the third reports the failed fit.
    ASSERT_TRUE(waitFor([&] { return env.answers.texts.size() == 3; }));
    compasstool::setFitter({});
    EXPECT_EQ(env.answers.texts.last(),
        QStringLiteral("Calibration failed. Please rotate the sensor in all directions and try again."));
    EXPECT_EQ(dev->kova().count("setCompassParameters"), 0u);
    EXPECT_EQ(dev->kova().count("stopCompassData"), 1u);
    EXPECT_EQ(ui->pageIndex(), 6);
    // The second start comes without a click: the wizard stays on page 6 and collects anew by
    // itself.
    ASSERT_TRUE(waitFor([&] { return dev->kova().count("startCompassData") == 2; }));

    samples(CalcWork::kMaxPoints + 1);
    ASSERT_TRUE(waitFor([&] { return dev->kova().count("setCompassParameters") == 1; }));
    // This time the fit is good and the write is refused, which must give its own text and leave
    // the page as it is.
    dev->plain(14, 3);
    EXPECT_EQ(env.answers.texts.last(), QStringLiteral("The calibration data could not be written to the sensor."));
    EXPECT_EQ(ui->pageIndex(), 6);
}

TEST_F(Wizard, SilenceWarnsUntilSamplesComeAndLossStopsTheCollection)
{
    toPageTwo();
    toVideos();
    toCollection();
    const QString silent = QStringLiteral("Please check sensor and Hub connect state...");
    ASSERT_TRUE(waitFor([&] { return ui->statusBar()->currentText() == silent; }));
    // Writes over the warning, so the next wait can end only when the silence is reported anew.
    ui->statusBar()->message(QStringLiteral("-"), false, false);
    ASSERT_TRUE(waitFor([&] { return ui->statusBar()->currentText() == silent; }));

    oper.onEquipmentLost(&dev->facade);
    EXPECT_EQ(ui->pageIndex(), 0);
    EXPECT_EQ(ui->statusBar()->currentText(), QStringLiteral("Lost connection to the Hub..."));
    EXPECT_FALSE(ui->sensorLifeTimer()->isActive());
    EXPECT_FALSE(ui->pointCloudHost()->collecting());
    EXPECT_FALSE(ui->backButton()->isEnabled());
    EXPECT_TRUE(ui->nextButton()->isEnabled());
    expectObserversBack();
}

// The simulated hub goes on each page, again and again: the real helper over hubsim in
// virtual time, found and lost on the device manager's road. Every time the wizard starts
// over with the loss's text, the observers back and nothing left running.
class Churn : public ::testing::TestWithParam<int>
{
protected:
    // Receives the facade that the device manager's side makes for a new device, and keeps it for
    // connectHub().
    struct Manager : zucore::EquipmentsManagerExt::IEquipmentsDelegate {
        void onNewEquipment(zucore::EquipmentExt* equipment) override { found = equipment; }
        zucore::EquipmentExt* found = nullptr;
    };

    Churn()
    {
        previousManager = zucore::EquipmentsManagerExt::instance()->setDelegate(&manager);
        // The facades' side of the device manager: where it reports devices found and lost.
        auto* devices = zucore::comm::EquipmentsManager::instance();
        // The setter returns the old value, so null goes in for a moment to read it and the
        // original follows at once.
        road = devices->setEquipmentsDelegate(nullptr);
        devices->setEquipmentsDelegate(road);
        ui = std::make_unique<Calibrate_UI>(&oper, &env.host.window);
        // Set before any page is opened, so no clip needs the media service in these many rounds.
        ui->videoPanel()->setPlayer(&clips);
        // The facade is gone once the loss has been handled, so its observer has to be read while
        // the signal is sent.
        QObject::connect(&oper, &CalibrateOper::sig_EquipmentLost, [this] {
            if (facade)
                facadeObserverAtLoss = facade->delegate();
        });
    }
    ~Churn() override
    {
        // A round that failed early leaves its device connected; it goes the normal way while the
        // wizard still exists.
        if (device)
            loseHub();
        ui.reset();
        zucore::EquipmentsManagerExt::instance()->setDelegate(previousManager);
    }

    void connectHub()
    {
        hubsim::Config cfg = devicekit::kovaHub("1.0.2.0", "161");
        // The collection on page 7 must end in a real fit, so the sensor turns through the
        // directions and its readings have an offset to be found.
        cfg.tumble = true;
        cfg.compass.offset = {120, -80, 40};
        cfg.compass.field = 600;
        cfg.compass.noise = 1;
        cfg.compass.rate = 400;
        device = std::make_unique<devicekit::FakeLinkEquipment>(cfg);
        ASSERT_TRUE(device->initialize());
        // Cleared so that the check below sees the facade of this device and not the one from the
        // round before.
        manager.found = nullptr;
        road->onNewEquipment(device.get());
        facade = manager.found;
        ASSERT_NE(facade, nullptr);
        facade->setDelegate(&formObserver);
    }
    // hubsim's "disconnect", then the manager's road for a port that went: the link stops, the
    // loss is told, the facade and the device go.
    void loseHub()
    {
        std::string error;
        ASSERT_TRUE(hubsim::applyControl(device->hub, "disconnect", &error)) << error;
        // The helper is told to stop before the loss is announced; there may be none, so it is
        // checked.
        if (auto* helper = device->kova())
            helper->requestStop();
        // A value from an earlier round would otherwise pass the check when the signal did not
        // come.
        facadeObserverAtLoss = nullptr;
        road->onEquipmentLost(device.get());
        // Cleared only after the loss was told, because the handler for the signal reads the
        // facade through this pointer.
        facade = nullptr;
        device.reset();
    }
    void next() { ui->nextButton()->click(); }
    bool statusIs(const char* text) { return ui->statusBar()->currentText() == QLatin1String(text); }

    wizardtest::Env env;
    SilentClipPlayer clips;
    Manager manager;
    Observer formObserver;
    zucore::EquipmentsManagerExt::IEquipmentsDelegate* previousManager = nullptr;
    zucore::comm::EquipmentsManager::IEquipmentsDelegate* road = nullptr;
    std::unique_ptr<devicekit::FakeLinkEquipment> device;
    zucore::EquipmentExt* facade = nullptr;
    zucore::EquipmentExt::IDelegate* facadeObserverAtLoss = nullptr;
    CalibrateOper oper;
    std::unique_ptr<Calibrate_UI> ui;
};

TEST_P(Churn, HubsimDisconnectOnThePageStartsOverEveryTime)
{
    const int page = GetParam();
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        connectHub();
        // An assertion in connectHub() leaves only that function, so the round has to ask whether
        // it failed.
        if (HasFatalFailure())
            return;
        env.host.pick = facade;
        next();
        ASSERT_TRUE(waitFor([&] { return ui->pageIndex() == 2 && !ui->busyHint(); }))
            << "page " << ui->pageIndex() << ", prompts: " << env.answers.texts.join(" | ").toStdString();
        // The steps add up: for page 5 the clicks lead from 2 to 3, 4 and 5, and the loss then
        // comes there. The longer routes pass through the same steps.
        if (page >= 3)
            next();
        if (page >= 4) {
            ASSERT_TRUE(waitFor([&] { return !ui->busyHint(); })) << "the correction did not end";
            next();
        }
        if (page >= 5) {
            next();
            // A clip is left playing, in turn the first and the second, so the loss or the next
            // page has to stop it.
            ui->videoPanel()->toggleOption(round % 2);
        }
        if (page >= 6)
            next();
        // For page 6 the rounds alternate: even ones lose the hub during the count-down, odd ones
        // in the middle of the collection.
        if (page == 7 || (page == 6 && round % 2 == 1)) {  // past the count-down
            ASSERT_TRUE(waitFor([&] { return ui->pointCloudHost()->collecting(); }));
        }
        if (page == 7) {
            ASSERT_TRUE(waitFor([&] { return statusIs("Calibration data written."); }, 60000))
                << "prompts: " << env.answers.texts.join(" | ").toStdString();
            next();
        }
        // Makes sure that the loss really happens on the page under test.
        ASSERT_EQ(ui->pageIndex(), page);

        loseHub();
        EXPECT_EQ(ui->pageIndex(), 0);
        EXPECT_TRUE(statusIs("Lost connection to the Hub..."));
        EXPECT_FALSE(ui->busyHint());
        EXPECT_FALSE(ui->countDown()->running());
        EXPECT_FALSE(ui->pointCloudHost()->collecting());
        EXPECT_FALSE(ui->sensorLifeTimer()->isActive());
        EXPECT_EQ(ui->videoPanel()->playingOption(), -1);
        EXPECT_EQ(facadeObserverAtLoss, &formObserver) << "the facade's observer is back";
        // Reads the observer by setting the expected one again, as the manager offers it only as
        // the return value.
        EXPECT_EQ(zucore::EquipmentsManagerExt::instance()->setDelegate(&manager), &manager)
            << "the manager's observer is back";
        EXPECT_EQ(oper.currentEquipment(), nullptr);
        // Stops at the first bad round. HasFailure() also counts failed EXPECT checks, which
        // HasFatalFailure() above does not.
        if (HasFailure())
            return;
    }
}

// Each page gets a fixture of its own with 20 losses on the same wizard, 120 in all.
INSTANTIATE_TEST_SUITE_P(Pages, Churn, ::testing::Values(2, 3, 4, 5, 6, 7));

// The current actor on the scripted device: the wizard asks whether to use another one, and
// takes this one on No.
class CurrentActor : public Wizard
{
protected:
    CurrentActor()
    {
        // The observer is taken away while the actor is made, so the form's observer is not told
        // of it, and is set again afterwards for the checks.
        dev->facade.setDelegate(nullptr);
        dev->plain(1, 0);
        auto actors = dev->facade.actors();
        // An ASSERT cannot be used in a constructor, so the count is only expected and the access
        // below is guarded separately.
        EXPECT_EQ(actors.size(), 1u);
        if (!actors.empty())
            zucore::solver::ActorsManager::instance().setCurrentActor(actors[0], false);
        dev->facade.setDelegate(&formObserver);
    }
};

TEST_F(CurrentActor, ClosingAfterATakeoverAsksToRestartTheCapture)
{
    for (int yes : {1, 0}) {
        SCOPED_TRACE(yes);
        // The device keeps its calls through both rounds, so each round compares with the counts
        // taken at its start.
        const size_t starts = dev->kova().count("startCapture 1");
        const size_t stops = dev->kova().count("stopCapture");
        env.answers.texts.clear();
        // No means keep the present device, so the picker stays closed and the wizard takes over
        // the actor's own device.
        env.answers.buttons = {int(QMessageBox::No)};
        next();
        EXPECT_EQ(env.answers.texts, QStringList{kOther});
        EXPECT_EQ(env.host.pickerRuns, 0);
        EXPECT_TRUE(ui->tookOver());
        EXPECT_EQ(oper.currentEquipment(), &dev->facade);
        env.answers.buttons = {yes ? int(QMessageBox::Yes) : int(QMessageBox::No)};
        ui->close();
        EXPECT_EQ(env.answers.texts.last(), kRestart);
        // Yes starts the capture again and sends no stop; No sends one stop and no start.
        EXPECT_EQ(dev->kova().count("startCapture 1") - starts, yes ? 1u : 0u);
        EXPECT_EQ(dev->kova().count("stopCapture") - stops, yes ? 0u : 1u);
        expectObserversBack();
        // The closed wizard is done with, so the second round needs a new one. It is built before
        // the old one is deleted, and both use the same helper.
        ui = std::make_unique<Calibrate_UI>(&oper, &env.host.window);
    }
}

TEST_F(CurrentActor, ClosingAfterAPickerChoiceRestartsTheActorsDeviceWithoutAsking)
{
    ScriptedDevice other;
    env.host.pick = &other.facade;
    // Nothing is queued, so the question gets Yes and the picker supplies the other device.
    next();
    EXPECT_EQ(env.answers.texts, QStringList{kOther});
    EXPECT_EQ(oper.currentEquipment(), &other.facade);
    ui->close();
    // Only the first question is on record: the restart after a picker choice is not asked for.
    EXPECT_EQ(env.answers.texts.size(), 1);
    // The capture restarts on the actor's device, which the wizard had not used, and not on the
    // one picked.
    EXPECT_EQ(dev->kova().count("startCapture 1"), 1u);
    EXPECT_EQ(other.kova().count("startCapture 1"), 0u);
    EXPECT_EQ(dev->facade.delegate(), &formObserver);
    EXPECT_EQ(oper.currentEquipment(), nullptr);
}

TEST_F(CurrentActor, TheActorsDeviceLostMeanwhileIsNotRestartedOnClose)
{
    ScriptedDevice other;
    env.host.pick = &other.facade;
    next();
    ASSERT_EQ(oper.currentEquipment(), &other.facade);
    // The lost device is not the one in use, so the wizard must keep working with the other.
    oper.onEquipmentLost(&dev->facade);
    EXPECT_EQ(oper.currentEquipment(), &other.facade);
    // The current actor belongs to the device that is destroyed next, so the process-wide pointer
    // has to be cleared first.
    zucore::solver::ActorsManager::instance().setCurrentActor(nullptr, false);
    dev.reset();
    // The actor's device no longer exists, so closing must not reach for it; the device in use is
    // stopped instead.
    ui->close();
    EXPECT_EQ(other.kova().count("stopCapture"), 1u);
    EXPECT_EQ(oper.currentEquipment(), nullptr);
}

TEST_F(CurrentActor, ANetworkActorIsRefusedWithTheUsbMessage)
{
    ScriptedDevice wifi(1, 1);
    wifi.plain(1, 0);
    // Replaces the actor set by the fixture, so answering No leads to the network device.
    zucore::solver::ActorsManager::instance().setCurrentActor(wifi.facade.actors().at(0), false);
    env.answers.buttons = {int(QMessageBox::No)};
    next();
    EXPECT_EQ(env.answers.texts, (QStringList{kOther, kUsb}));
    EXPECT_EQ(ui->pageIndex(), 0);
    // As with a picked network device, the refusal comes before any command.
    EXPECT_TRUE(wifi.kova().calls().empty());
}

TEST(CalibrateModule, AddsItsItemToTheToolsMenuSwitchedOffWhileRecording)
{
    wizardtest::Env env;
    auto* module = static_cast<CalibreateModule*>(createCalibreateModule());
    ASSERT_TRUE(module->initialize(env.sdk.get()));
    QMenuBar* bar = env.host.window.menuBar();
    ASSERT_FALSE(bar->actions().isEmpty());
    QMenu* tools = bar->actions()[0]->menu();
    EXPECT_EQ(tools->objectName(), QStringLiteral("Tools"));
    ASSERT_EQ(tools->actions().size(), 1);
    QAction* item = tools->actions()[0];
    EXPECT_EQ(item->text(), QStringLiteral("Calibrate Sensor"));
    // The path is only passed on with the notice; the test creates no such file.
    env.sdk->notifyBeginRecord(QStringLiteral("/tmp/a.raw"));
    EXPECT_FALSE(item->isEnabled());
    env.sdk->notifyEndRecord(QStringLiteral("/tmp/a.raw"));
    EXPECT_TRUE(item->isEnabled());
    // A wrong text is put in first, because the right one was already there and would hide a
    // missing update.
    item->setText(QStringLiteral("stale"));
    env.sdk->notifyLanguageChanged();
    EXPECT_EQ(item->text(), QStringLiteral("Calibrate Sensor"));
    // Shut down before it is released, and both while the SDK it was given still runs.
    module->shutdown();
    module->release();
}

}  // namespace
