// The update window and its controller with the scripted device: the cycle of queries, the
// decisions, the runs' reports, the choice window, closing and the mended faults.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableView>

#include "app/shell/feedback/ytstatusbar.h"
#include "app/tools/firmware/devicemodel.h"
#include "app/tools/firmware/mydialog.h"
#include "app/tools/firmware/tablewidget.h"
#include "app/tools/firmware/updateoper.h"
#include "app/tools/firmware/updatewidget.h"
#include "app/tools/firmware/ytsensormap.h"
#include "tests/app/tools/firmware/firmware_env.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

using devicekit::ScriptedDevice;
using devicekit::sensorInfo;
using devicekit::version;
using zucore::comm::kova::HWCP_VERSION;

namespace updatewindowtest {

// The tests compare the three texts below whole, so a change of wording in the window has to be
// made here too. This one is the state message expected when a sensor run ends with code 4.
const QString kSensorRunFailed = QStringLiteral(
    "Some sensor upgrade error... The sensors marked Failed did not take their firmware: run the update again.");
// Expected when a hub run ends with code 3 and no sensor run is queued behind it. The sensor
// message must not appear in its place.
const QString kHubRunFailed = QStringLiteral(
    "The hub stopped answering during its own firmware update. Reconnect the hub and run the update again.");
// Expected in two places after one loss: as the text of a message and as what the status bar still
// shows afterwards.
const QString kLostMidUpdate = QStringLiteral("The hub was disconnected during the update: the images marked Failed "
                                              "did not finish. Reconnect the hub and run the update again.");

// Whether a state cell of a table row shows the failed mark.
bool failedMark(TableWidget* table, int row, int column)
{
    // Reads through the view's model, so the answer is what the table would draw. The tests use
    // column 3 for the bootloader's state and column 4 for the application's.
    QAbstractItemModel* m = table->tableView()->model();
    return m->data(m->index(row, column), DeviceModel::FailedRole).toBool();
}

// An observer that only counts, to see who observes what.
struct CountingObserver : zucore::EquipmentExt::IDelegate, zucore::EquipmentsManagerExt::IEquipmentsDelegate {
    int onResult(zucore::comm::RequireResult*, zucore::EquipmentExt*) override
    {
        ++results;
        return 0;
    }
    void onEquipmentLost(zucore::EquipmentExt*) override { ++losses; }
    int results = 0;
    int losses = 0;
};

// One window with its controller on a scripted device, with counting observers in place and the
// controller's signals recorded. The member order matters: env is built first and destroyed last,
// and the window is built in the constructor's body, once the observers are set.
struct Rig {
    Rig()
    {
        // The observers go in before the window exists, because the controller later takes their
        // place and must find the old ones to save and give back. The manager returns the observer
        // it displaces, which is kept for the destructor.
        dev.facade.setDelegate(&formObserver);
        previousManager = zucore::EquipmentsManagerExt::instance()->setDelegate(&managerObserver);
        c = fwbundle::fixtureContents();
        window = std::make_unique<UpdateWidget>();
        // The lambdas have no context object, so they run directly in the emitting thread and stay
        // connected as long as the controller lives. They write into this Rig, which is why the
        // destructor ends the window first.
        QObject::connect(
            window->controller(), &UpdateOper::sig_stateMsg, [this](QString t, bool, bool) { states << t; });
        QObject::connect(window->controller(), &UpdateOper::sig_updateSuccess, [this] { ++successes; });
    }
    ~Rig()
    {
        // By member order states and successes would be destroyed before the window. Resetting it
        // by hand keeps them alive for a late signal. The manager is one shared instance, so its
        // former observer must go back before managerObserver dies with this Rig.
        window.reset();
        zucore::EquipmentsManagerExt::instance()->setDelegate(previousManager);
    }
    // The chooser road onto the scripted device.
    void open()
    {
        // The scripted chooser has to know its pick before the window asks for a device. A failed
        // ASSERT in here leaves only this function; the test that called it goes on.
        env.host.pick = &dev.facade;
        ASSERT_TRUE(window->loadFirmwareBundle());
        window->openWithChosenDevice();
        ASSERT_TRUE(window->isVisible());
    }
    HWCP_VERSION hubBoot() const { return fwtest::v(c.versions[fwbundle::HubBoot]); }
    HWCP_VERSION hubApp() const { return fwtest::v(c.versions[fwbundle::HubApp]); }
    HWCP_VERSION sensorBoot() const { return fwtest::v(c.versions[fwbundle::SensorBoot]); }
    HWCP_VERSION sensorApp() const { return fwtest::v(c.versions[fwbundle::SensorApp]); }
    // Sends progress or an end from a worker thread through the last run's face, as a device
    // does, and lets it reach the window.
    void progress(uint8_t id, int code, int done, int total,
        zucore::comm::KovaHelper::IAsyncUpdateFirmwareProgress* face = nullptr)
    {
        // Without a face the report goes to the run started last. When one click starts a hub run
        // and a sensor run, that is the sensor run, so reports for the hub must pass the hub's
        // face.
        auto* p = face ? face : dev.kova().lastProgress();
        ASSERT_NE(p, nullptr);
        // onProgress() is called off the test's thread, and r exists only during that call. The
        // drain() afterwards lets a test check the window on its very next line.
        ScriptedDevice::fromWorker([&] {
            zucore::comm::kova::HWCP_UPDATE_PROGRESS r;
            r.target = id;
            r.state = uint32_t(code);
            p->onProgress(&r, done, total);
        });
        fwtest::drain();
    }
    void end(int code, zucore::comm::KovaHelper::IAsyncUpdateFirmwareProgress* face = nullptr)
    {
        // An end carries a bare code and no target, so the face it arrives on is what tells which
        // run has ended.
        auto* p = face ? face : dev.kova().lastProgress();
        ScriptedDevice::fromWorker([&] { p->onEnd(code); });
        fwtest::drain();
    }

    fwtest::Env env;
    ScriptedDevice dev;
    CountingObserver formObserver, managerObserver;
    zucore::EquipmentsManagerExt::IEquipmentsDelegate* previousManager = nullptr;
    fwbundle::Contents c;
    std::unique_ptr<UpdateWidget> window;
    QStringList states;
    int successes = 0;
};

TEST(UpdateWindow, ChooserRoadShowsTheBundleAndQueriesTheHub)
{
    Rig r;
    r.open();
    EXPECT_EQ(r.env.host.pickerRuns, 1);
    EXPECT_EQ(r.window->hubLabel()->text(), QStringLiteral("The latest firmware version of Hub: 1.0.1.2---1.0.3.5"));
    EXPECT_EQ(r.dev.kova().count("requireHubFirmwareVersion"), 1u);
    EXPECT_TRUE(r.window->isSearching());
    // The controller now observes the device and has kept the observer it found, which it needs
    // again when the window closes.
    EXPECT_EQ(r.dev.facade.delegate(), r.window->controller());
    EXPECT_EQ(r.window->controller()->savedDeviceDelegate(), &r.formObserver);

    // The queries are chained: the sensors are asked for once the hub has answered, and the search
    // ends with the sensors' answer.
    r.dev.hubVersions(version(1, 0, 0, 0), version(1, 0, 2, 0));
    EXPECT_EQ(r.dev.kova().count("requireSensorsInfo"), 1u);
    const auto hubRows = r.window->hubTable()->devices();
    ASSERT_EQ(hubRows.size(), 1);
    EXPECT_EQ(hubRows[0]->name, QStringLiteral("KVHUB000123"));
    EXPECT_TRUE(hubRows[0]->bootNeedsUpdate && hubRows[0]->appNeedsUpdate);
    EXPECT_TRUE(r.window->hubNeedsUpdate());

    // Sensor 3 only in its application; a sensor without versions gets no row.
    zucore::comm::SensorInfo noVersions;
    noVersions.sensorId = 4;
    r.dev.sensors({sensorInfo(1, version(1, 0, 0, 0), version(2, 0, 1, 1), "KVSAB200001"),
        sensorInfo(2, version(1, 0, 0, 0), version(2, 0, 2, 2), "KVSAC200002"),
        sensorInfo(3, r.sensorBoot(), version(2, 0, 3, 3), "KVSAD200003"), noVersions});
    EXPECT_FALSE(r.window->isSearching());
    const auto rows = r.window->sensorTable()->devices();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_FALSE(rows[2]->bootNeedsUpdate);
    EXPECT_TRUE(rows[2]->appNeedsUpdate);
    // The value is a sum of 1 for the bootloader and 2 for the application. Sensors 1 and 2 are
    // behind in both, giving 3; sensor 3 already has the bundle's bootloader, giving 2; sensor 4
    // has no versions and so no entry.
    const auto& pending = r.window->controller()->pendingSensors();
    EXPECT_EQ(pending, (std::map<uint8_t, int>{{1, 3}, {2, 3}, {3, 2}}));
    EXPECT_TRUE(r.window->upgradeButton()->isEnabled());
    EXPECT_TRUE(r.window->sensorMap()->view()->states().value(3));
}

struct DecisionRow {
    const char* name;
    HWCP_VERSION hubBoot, hubApp;  // what the hub reports (empty: the bundle's)
    bool useBundleBoot, useBundleApp;
    const char* expectedHubCall;  // empty: no hub update
};

TEST(UpdateWindow, HubDecisionsFollowTheNewerImageOnly)
{
    struct Row {
        const char* name;
        int bootDelta, appDelta;  // -1 older than the bundle, 0 equal, 1 newer
        // The number in the call is the same sum of images: 1 bootloader, 2 application, 3 both.
        // An empty text means that no update is due, and the row ends before the click.
        std::string call;
    };
    const Row rows[] = {
        {"boot_newer_app_equal", -1, 0, "updateHubFirmware 1"},
        {"app_only", 0, -1, "updateHubFirmware 2"},
        {"both", -1, -1, "updateHubFirmware 3"},
        {"hub_newer_than_bundle", 1, 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built anew for each row and destroyed at the end of the pass, also on the continue
        // below, so no row sees the window or the calls of the one before.
        Rig r;
        r.open();
        auto shift = [](HWCP_VERSION v, int d) {
            v.field[3] = uint16_t(int(v.field[3]) + d);
            return v;
        };
        r.dev.hubVersions(shift(r.hubBoot(), row.bootDelta), shift(r.hubApp(), row.appDelta));
        // The sensor already has the bundle's versions, so no sensor run may follow and the hub's
        // call has to be the last one.
        r.dev.sensors({sensorInfo(1, r.sensorBoot(), r.sensorApp(), "KVSAB200001")});
        EXPECT_EQ(r.window->hubNeedsUpdate(), !row.call.empty());
        // A hub newer than the bundle is not taken back to the older version: nothing is due and
        // Finish is offered.
        if (row.call.empty()) {
            EXPECT_TRUE(r.window->finishButton()->isVisibleTo(r.window.get()));
            continue;
        }
        r.env.answers.buttons = {int(QMessageBox::Yes)};
        r.window->on_btnUpdate_clicked();
        const auto calls = r.dev.kova().calls();
        EXPECT_EQ(calls.back(), row.call);
        EXPECT_EQ(r.dev.kova().count("updateSensorsFirmware"), 0u);
    }
}

TEST(UpdateWindow, HubAndSensorsFinishInOrder)
{
    Rig r;
    r.open();
    r.dev.hubVersions(version(1, 0, 0, 0), version(1, 0, 2, 0));
    r.dev.sensors({sensorInfo(1, version(1, 0, 0, 0), version(2, 0, 1, 1), "KVSAB200001"),
        sensorInfo(2, r.sensorBoot(), version(2, 0, 2, 2), "KVSAC200002")});
    // One click hands over both runs, the hub's first. The sensor run is requested without waiting
    // for the hub's end.
    r.window->on_btnUpdate_clicked();
    const auto calls = r.dev.kova().calls();
    // Stops the test when fewer than two calls came, since size() - 2 is unsigned and would wrap
    // to a huge index.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "updateHubFirmware 3");
    EXPECT_EQ(calls.back(), "updateSensorsFirmware 1:3,2:2");
    EXPECT_TRUE(r.window->isUpdating());
    // The sensor run was requested last, so its face is the device's last one, while the hub's
    // relay stands at the front of the live list. Both are taken now, before a report can end a
    // run and remove its relay.
    auto* sensorFace = r.dev.kova().lastProgress();
    auto* hubFace = r.window->controller()->liveRelays().front();

    // 1 of 3 is 33 percent.
    r.progress(192, 3, 1, 3, hubFace);
    EXPECT_EQ(r.window->statusBar()->progressBar()->value(), 33);
    // The hub's end: its row done, no message, no success.
    r.progress(192, 7, 3, 3, hubFace);
    // With the sensors still running the hub's own message is held back. Success is told once, at
    // the end of the sensor run.
    EXPECT_FALSE(r.states.contains(QStringLiteral("Hub upgrade successfully...")));
    EXPECT_EQ(r.successes, 0);
    EXPECT_FALSE(r.window->hubTable()->devices()[0]->appNeedsUpdate);
    EXPECT_FALSE(r.window->hubTable()->devices()[0]->bootNeedsUpdate);

    // Sensor 2 takes only its application: code 8 for it changes nothing pending.
    r.progress(2, 8, 4, 20, sensorFace);
    EXPECT_EQ(r.window->controller()->pendingSensors().count(2), 1u);
    r.progress(2, 9, 5, 20, sensorFace);
    EXPECT_EQ(r.window->controller()->pendingSensors().count(2), 0u);
    // Counted before the report, since the new query goes out while the report is handled. The 7
    // ends the whole run although sensor 1 never reported on its own.
    const size_t queriesBefore = r.dev.kova().count("requireHubFirmwareVersion");
    r.progress(2, 7, 20, 20, sensorFace);
    EXPECT_TRUE(r.states.contains(QStringLiteral("All device upgraded success...")));
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(r.dev.kova().count("requireHubFirmwareVersion"), queriesBefore + 1) << "then a new query";
}

TEST(UpdateWindow, HubOnlyEndsWithItsMessageAndNoQuery)
{
    Rig r;
    r.open();
    r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
    r.dev.sensors({sensorInfo(1, r.sensorBoot(), r.sensorApp(), "KVSAB200001")});
    r.window->on_btnUpdate_clicked();
    // Taken between the click and the end. A hub-only run closes with its message and Finish, and
    // must not send the query that follows a successful sensor run.
    const size_t queries = r.dev.kova().count("requireHubFirmwareVersion");
    r.progress(192, 7, 9, 9);
    EXPECT_TRUE(r.states.contains(QStringLiteral("Hub upgrade successfully...")));
    EXPECT_EQ(r.successes, 1);
    EXPECT_EQ(r.dev.kova().count("requireHubFirmwareVersion"), queries);
    EXPECT_FALSE(r.window->isUpdating());
    EXPECT_TRUE(r.window->finishButton()->isVisibleTo(r.window.get()));
}

TEST(UpdateWindow, FailedSensorQueriesOfferTheChoiceOnceAndSingleWireOnlyQueries)
{
    Rig r;
    r.open();
    r.dev.hubVersions(r.hubBoot(), r.hubApp());
    // The hub has answered and is current, so what fails is the sensor query. Replies 22 and 23
    // with result 7 both count as such a failure.
    r.dev.plain(22, 7);
    EXPECT_TRUE(r.window->choiceDialog()->isVisible());
    EXPECT_FALSE(r.window->choiceDialog()->hubOption()->isEnabled()) << "the hub needs nothing";
    r.window->choiceDialog()->close();
    r.dev.plain(23, 7);
    EXPECT_FALSE(r.window->choiceDialog()->isVisible()) << "once per query cycle";

    // Single-wire: no question, then only the query.
    r.window->onSlotChoiceDialog(MyDialog::SafeUpdate);
    // 161 is the single-wire target and 2 its application image. Its 7 below is not announced as a
    // success; it leads to one new query.
    EXPECT_EQ(r.dev.kova().calls().back(), "updateSensorsFirmware 161:2");
    const size_t queries = r.dev.kova().count("requireHubFirmwareVersion");
    r.progress(161, 7, 10, 10);
    EXPECT_EQ(r.successes, 0);
    EXPECT_EQ(r.dev.kova().count("requireHubFirmwareVersion"), queries + 1);
}

TEST(UpdateWindow, AFailedHubQueryOffersTheChoiceAndSearchAgainQueriesAnew)
{
    Rig r;
    r.open();
    r.dev.plain(6, 7);
    EXPECT_FALSE(r.window->isSearching()) << "the searching indicator goes";
    EXPECT_TRUE(r.window->choiceDialog()->isVisible());
    r.dev.plain(6, 7);
    r.window->choiceDialog()->searchAgainOption()->click();
    // The slot is called by name through the meta-object, as if the button had been pressed. After
    // a rename this would still compile, but the call would find no slot and the checks below
    // would fail.
    QMetaObject::invokeMethod(r.window->choiceDialog(), "on_pushButton_clicked");
    // Two in all: one from opening the window and one from searching again. The repeated failure
    // before it sent none.
    EXPECT_EQ(r.dev.kova().count("requireHubFirmwareVersion"), 2u);
    EXPECT_TRUE(r.window->isSearching());
    // A new cycle: the choice comes again.
    r.dev.plain(6, 7);
    EXPECT_TRUE(r.window->choiceDialog()->isVisible());
}

TEST(UpdateWindow, NextWithNothingCheckedAsksForAChoice)
{
    Rig r;
    r.open();
    r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
    r.dev.plain(22, 7);
    ASSERT_TRUE(r.window->choiceDialog()->isVisible());
    EXPECT_TRUE(r.window->choiceDialog()->hubOption()->isEnabled()) << "the hub needs an update";
    r.window->choiceDialog()->searchAgainOption()->setChecked(false);
    QMetaObject::invokeMethod(r.window->choiceDialog(), "on_pushButton_clicked");
    EXPECT_EQ(r.env.answers.count(QStringLiteral("Please select a operate!")), 1);
    EXPECT_TRUE(r.window->choiceDialog()->isVisible());

    // Hub only: the remembered warning, remembered from then on.
    r.env.answers.checkRemember = true;
    r.window->choiceDialog()->hubOption()->click();
    QMetaObject::invokeMethod(r.window->choiceDialog(), "on_pushButton_clicked");
    EXPECT_EQ(r.dev.kova().calls().back(), "updateHubFirmware 1");
    // The prompts so far, the hub-only warning included. A failed run, a new cycle and a second
    // hub-only update follow, and the count must not grow.
    const int asked = r.env.answers.texts.size();
    // The error ends the hub run and starts a new cycle, in which the choice can be offered again.
    r.end(5);
    r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
    r.dev.plain(22, 7);
    r.window->choiceDialog()->hubOption()->click();
    QMetaObject::invokeMethod(r.window->choiceDialog(), "on_pushButton_clicked");
    EXPECT_EQ(r.env.answers.texts.size(), asked) << "no warning asks any more";
}

TEST(UpdateWindow, AnErrorThenAHubOnlyUpdateEndsInSuccess)
{
    Rig r;
    r.open();
    r.dev.hubVersions(r.hubBoot(), r.hubApp());
    r.dev.sensors({sensorInfo(1, version(1, 0, 0, 0), r.sensorApp(), "KVSAB200001")});
    r.window->on_btnUpdate_clicked();
    r.end(4);
    EXPECT_TRUE(r.states.contains(kSensorRunFailed));
    // The failure must clear this. A hub run with a sensor run behind it keeps its success message
    // back, and the hub-only update below has to give that message.
    EXPECT_FALSE(r.window->controller()->sensorsStarted());
    // The sensor's row stays, marked failed, until the device answers again.
    EXPECT_EQ(r.window->failedSensors(), QSet<QString>{QStringLiteral("KVSAB200001")});
    EXPECT_TRUE(failedMark(r.window->sensorTable(), 0, 3));
    EXPECT_TRUE(r.window->isSearching()) << "the device is queried again";
    // Answers the query sent after the failure, now with an old bootloader, so that a hub-only
    // update has something to do.
    r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
    r.dev.plain(22, 7);
    r.window->onSlotChoiceDialog(MyDialog::OnlyHub);
    r.progress(192, 7, 9, 9);
    EXPECT_TRUE(r.states.contains(QStringLiteral("Hub upgrade successfully...")));
    EXPECT_EQ(r.successes, 1);
    EXPECT_FALSE(r.window->isUpdating());
}

TEST(UpdateWindow, AHubRunErrorKeepsTheSensorRunQueuedBehindIt)
{
    Rig r;
    r.open();
    r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
    r.dev.sensors({sensorInfo(1, version(1, 0, 0, 0), r.sensorApp(), "KVSAB200001")});
    r.window->on_btnUpdate_clicked();
    auto* sensorFace = r.dev.kova().lastProgress();
    auto* hubFace = r.window->controller()->liveRelays().front();
    // Ends the hub's run alone: its relay goes, the sensors' relay stays, and the sensor run can
    // still reach its own success.
    r.end(3, hubFace);
    EXPECT_EQ(r.window->controller()->liveRelays().size(), 1) << "the sensor run still reports";
    r.progress(1, 7, 12, 12, sensorFace);
    EXPECT_TRUE(r.states.contains(QStringLiteral("All device upgraded success...")));
}

TEST(UpdateWindow, LossMidRunWithTheBundleResetDropsLateReports)
{
    Rig r;
    r.open();
    r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
    r.dev.sensors({sensorInfo(1, version(1, 0, 0, 0), r.sensorApp(), "KVSAB200001")});
    r.window->on_btnUpdate_clicked();
    // The face and the images are taken before the loss: one to send late reports through, the
    // other to show that the run holds its images after the window has let the bundle go.
    auto* face = r.dev.kova().lastProgress();
    const auto images = r.dev.kova().lastImages();
    r.window->controller()->onEquipmentLost(&r.dev.facade);
    fwtest::drain();
    // Gone mid-run: the window stays with what did not finish marked, and says what to do.
    EXPECT_EQ(r.env.answers.count(kLostMidUpdate), 1);
    EXPECT_EQ(r.env.answers.count(QStringLiteral("Device was removed.")), 0);
    EXPECT_TRUE(r.window->isVisible());
    EXPECT_EQ(r.window->statusBar()->currentText(), kLostMidUpdate);
    EXPECT_TRUE(r.window->hubFailed());
    EXPECT_TRUE(failedMark(r.window->hubTable(), 0, 3));
    EXPECT_TRUE(failedMark(r.window->sensorTable(), 0, 3));
    EXPECT_FALSE(r.window->isUpdating());
    EXPECT_TRUE(r.window->finishButton()->isVisibleTo(r.window.get()));
    EXPECT_FALSE(r.window->controller()->hasBundle()) << "the window released its bundle";
    EXPECT_EQ(images->imageSize('S', 1), r.c.images[fwbundle::SensorApp].size()) << "the run keeps its images";
    const int before = r.successes;
    const QStringList statesBefore = r.states;
    // Late reports of several kinds: codes 3 and 9 in turn, then a 7 for success and an end with 4
    // for an error. None of them may add a success or a state message.
    for (int i = 0; i < 20; ++i)
        r.progress(1, i % 2 ? 9 : 3, i, 20, face);
    r.progress(1, 7, 20, 20, face);
    r.end(4, face);
    EXPECT_EQ(r.successes, before);
    EXPECT_EQ(r.states, statesBefore);
    EXPECT_EQ(r.managerObserver.losses, 1) << "the observer from before hears of the loss";
    // setDelegate() returns the observer it replaces, so putting the same one in reads who is
    // there without changing it.
    EXPECT_EQ(zucore::EquipmentsManagerExt::instance()->setDelegate(&r.managerObserver), &r.managerObserver);
    r.window->finishButton()->click();
    EXPECT_FALSE(r.window->isVisible()) << "Finish closes without a question";
}

TEST(UpdateWindow, AHubSilentDuringItsOwnImageIsReportedAsTheHubsFailure)
{
    Rig r;
    r.open();
    r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
    // The sensors are current, so the hub's run is the only one and end() without a face reaches
    // it.
    r.dev.sensors({sensorInfo(1, r.sensorBoot(), r.sensorApp(), "KVSAB200001")});
    r.window->on_btnUpdate_clicked();
    r.end(3);  // the hub stopped answering in its bootloader's transfer
    EXPECT_TRUE(r.states.contains(kHubRunFailed)) << r.states.join(" | ").toStdString();
    EXPECT_FALSE(r.states.contains(kSensorRunFailed));
    EXPECT_TRUE(r.window->hubFailed());
    // The query that follows keeps the mark on the hub's row while it still needs its image.
    r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
    EXPECT_TRUE(failedMark(r.window->hubTable(), 0, 3));
    EXPECT_FALSE(failedMark(r.window->hubTable(), 0, 4)) << "the application needed nothing";
}

TEST(UpdateWindow, ClosingGuardsAndObserversComeBack)
{
    {
        // The hub still needs an update: No keeps the window, Yes closes it.
        Rig r;
        r.open();
        r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
        r.dev.sensors({sensorInfo(1, r.sensorBoot(), r.sensorApp(), "KVSAB200001")});
        r.env.answers.buttons = {int(QMessageBox::No)};
        // close() returns false when the window refuses to close, so the refusal is checked as
        // well as the window staying visible.
        EXPECT_FALSE(r.window->close());
        EXPECT_TRUE(r.window->isVisible());
        const QString question =
            QStringLiteral("We are strongly suggesting you to upgrade device first, Are you sure to give up upgrade?");
        EXPECT_EQ(r.env.answers.count(question), 1);
        r.env.answers.buttons = {int(QMessageBox::Yes)};
        EXPECT_TRUE(r.window->close());
        EXPECT_EQ(r.dev.facade.delegate(), &r.formObserver);
        EXPECT_EQ(zucore::EquipmentsManagerExt::instance()->setDelegate(&r.managerObserver), &r.managerObserver);
        EXPECT_EQ(r.dev.kova().count("startCapture"), 0u) << "the chooser road restarts nothing";
    }
    {
        // During an update the window stays.
        Rig r;
        r.open();
        r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
        r.dev.sensors({sensorInfo(1, r.sensorBoot(), r.sensorApp(), "KVSAB200001")});
        r.window->on_btnUpdate_clicked();
        EXPECT_FALSE(r.window->close());
        EXPECT_EQ(r.env.answers.count(QStringLiteral("Upgrading...")), 1);
        // An error, then Finish after a successful run: observers back.
        r.end(3);
        // Answers the query that followed the error with the bundle's own versions. Nothing is due
        // any more, so Finish is offered.
        r.dev.hubVersions(r.hubBoot(), r.hubApp());
        r.dev.sensors({sensorInfo(1, r.sensorBoot(), r.sensorApp(), "KVSAB200001")});
        EXPECT_TRUE(r.window->finishButton()->isVisibleTo(r.window.get()));
        r.window->finishButton()->click();
        EXPECT_FALSE(r.window->isVisible());
        EXPECT_EQ(r.dev.facade.delegate(), &r.formObserver);
    }
}

TEST(UpdateWindow, RemovalDuringAQueryClosesWithoutQuestionOrRestart)
{
    Rig r;
    r.window->setRestartCaptureOnClose(true);
    r.open();
    // Set on both sides of open(), so the flag is on whatever the chooser road does with it. The
    // missing restart at the end then comes from the removal and not from a flag cleared on
    // opening.
    r.window->setRestartCaptureOnClose(true);
    // The hub has answered and the sensors have not, so the loss falls into a query, with no run
    // to mark as failed. The hub is due an update, yet the question about giving up is not asked.
    r.dev.hubVersions(version(1, 0, 0, 0), r.hubApp());
    r.window->controller()->onEquipmentLost(&r.dev.facade);
    fwtest::drain();
    EXPECT_FALSE(r.window->isVisible());
    EXPECT_EQ(r.env.answers.texts, QStringList{QStringLiteral("Device was removed.")});
    EXPECT_EQ(r.dev.kova().count("startCapture"), 0u);
}

}  // namespace updatewindowtest
