// The firmware update tool end to end: a simulated Kova hub ("KVHUB", 123) with sensors 1-3,
// older than the build's good bundle, on a pseudo-terminal, its firmware sink checking every
// image against that bundle; the bundle as "Firmware.fb" in the program's common
// application-data folder; Tools > "Upgrade" picks the hub in "Equipment list" and updates
// the hub and every sensor.
#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/tools/firmware/devicemodel.h"
#include "app/tools/firmware/tablewidget.h"
#include "app/tools/firmware/updateoper.h"
#include "app/tools/firmware/updatewidget.h"
#include "app/tools/firmware/ytsensormap.h"
#include "app/workspace/cues/cueplayer.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/support/capturerun/capturerun.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace fwe2e {

using capturerun::pumpUntil;
using capturerun::timeout;

// Three tests click through the update window while a hubsim process answers on a pseudo-terminal,
// and each result is judged from both ends: the window's tables, map and messages on one side, the
// hub's log lines on the other. The first test spells out its set-up, and the other two share it
// through UpgradeRun. The program starts first, then the hub, whose port path goes into the
// environment; the bundle is in place before Upgrade is triggered. The prompt handler and the cue
// player are global to the process, so each run puts them back on every way out.
const QString kBundle = QStringLiteral(VS_BINARY_DIR "/fixtures/firmware/good.fb");

QString outputFolder()
{
    return capturerun::outputFolder(QStringLiteral("firmware_update_e2e"));
}

// Keeps only what follows the last slash, so "a/b/Windows Information Bar.wav" is logged as
// "Windows Information Bar.wav" and the tests need not know where the resource lies.
struct CueLog : ICuePlayer {
    void play(const QString& resource) override { cues << resource.section(QLatin1Char('/'), -1); }
    QStringList cues;
};

using Answers = capturerun::YesToAll;

// Takes the first update window among the top-level widgets, hidden ones included, so callers
// check isVisible() themselves. Null means no such window exists.
UpdateWidget* updateWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* u = qobject_cast<UpdateWidget*>(w))
            return u;
    return nullptr;
}

// The menu is matched by its object name but the action by its exact text, so renaming the entry,
// or adding a mnemonic "&" to it, makes this return null.
QAction* upgradeAction(MainWindow* window)
{
    for (QAction* top : window->menuBar()->actions())
        if (QMenu* m = top->menu(); m && m->objectName() == QLatin1String("Tools"))
            for (QAction* a : m->actions())
                if (a->text() == QLatin1String("Upgrade"))
                    return a;
    return nullptr;
}

// Queues the press of Connect on the row of `identity` in "Equipment list".
void pickInEquipmentList(const QString& identity, bool* pressed)
{
    // The closure is queued because the caller triggers Upgrade next and reads `pressed` as soon
    // as trigger() returns: the press has to happen while that call is still running. `identity`
    // is copied, but `pressed` is the caller's variable and must still exist when the closure
    // runs.
    capturerun::runSoon([identity, pressed] {
        QDialog* list = nullptr;
        // With no dialog in time, `*pressed` stays false and the caller reports the failure.
        if (!pumpUntil([&] { return (list = capturerun::equipmentList()) != nullptr; }, timeout(20000)))
            return;
        auto* tree = list->findChild<ytCandidateActorList*>();
        PushButtonItem* connect = nullptr;
        const bool shown = tree &&
            pumpUntil(
                [&] {
                    // Rows are scanned afresh on each poll, since the hub may be listed some time
                    // after the dialog opens. Column 1 is compared with the padded identity: the
                    // hub started as "KVHUB:123" is looked for as "KVHUB000123".
                    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                        QTreeWidgetItem* row = tree->topLevelItem(i);
                        PushButtonItem* b = tree->connectButton(row);
                        if (b && b->isVisible() && row->text(1).contains(identity))
                            connect = b;
                    }
                    return connect != nullptr;
                },
                timeout(30000));
        // Closing the list lets the caller go on to its own check of `pressed` instead of staying
        // in the dialog.
        if (!shown) {
            list->reject();
            return;
        }
        QTest::mouseClick(connect, Qt::LeftButton);
        *pressed = true;
    });
}

// Joints count from 0 here and the map's nodes from 1, so joint 2 reads node 3. A missing node
// gives -1, which matches neither of the levels the test expects (1 before the update, 3 after).
int level(YTsensorMap* map, int joint)
{
    BoneNode* n = map->view()->boneNode(joint + 1);
    return n ? BoneNode::levelOf(n->ratio()) : -1;
}

TEST(FirmwareUpdateEndToEnd, UpgradeFromToolsUpdatesTheHubAndEverySensor)
{
    // Declared before the program so that it is destroyed after it.
    capturerun::Sandbox sandbox;
    ASSERT_TRUE(sandbox.isValid());
    capturerun::Program program;
    QString why;
    CAPTURERUN_REQUIRE_NETWORK();
    ASSERT_TRUE(program.start(&why)) << why.toStdString();
    // Sensor 3 already has the bundle's bootloader and so needs only its application; sensors 1
    // and 2 need both images. With the hub's own two images, that makes 2 + 4 + 1 = 7 installs in
    // the hub's log at the end.
    auto hub = capturerun::Hubsim::serial({"--family", "kova", "--sensors", "1-3", "--rate", "60", "--identity",
        "KVHUB:123", "--sensor-boot-version", "3=1.1.0.3", "--bundle", kBundle});
    ASSERT_TRUE(hub->ready()) << "hubsim did not start";
    qputenv("VEXO_EXTRA_SERIAL_PORTS", hub->ptyPath().toLocal8Bit());
    const QString data = program.app()->commonAppDataPath();
    ASSERT_FALSE(data.isEmpty());
    // QFile::copy never overwrites: a Firmware.fb already there would make the copy fail. Having
    // nothing to remove is fine, so that result is ignored.
    QFile::remove(QDir(data).filePath("Firmware.fb"));
    ASSERT_TRUE(QFile::copy(kBundle, QDir(data).filePath("Firmware.fb")));

    CueLog cues;
    setCuePlayer(&cues);
    Answers answers;
    PromptHandler* previousPrompts = Prompts::setHandler(&answers);
    // A failing ASSERT returns from the test at once, and `cues` and `answers` are locals. This
    // guard is declared after them, so it is destroyed first and no global pointer is left to a
    // dead object.
    struct Restore {
        PromptHandler* prompts;
        ~Restore()
        {
            setCuePlayer(nullptr);
            Prompts::setHandler(prompts);
        }
    } restore{previousPrompts};

    MainWindow* window = program.window();
    QAction* upgrade = upgradeAction(window);
    ASSERT_NE(upgrade, nullptr) << "Tools > Upgrade";
    // Noted before the window opens, to be compared once Finish has closed it.
    auto* observerBefore = capturerun::managerObserver();

    // No actor: "Equipment list" opens in pick mode; Connect on the hub's row gives the window.
    bool pressed = false;
    pickInEquipmentList(QStringLiteral("KVHUB000123"), &pressed);
    upgrade->trigger();
    ASSERT_TRUE(pressed) << "no Connect for the hub";
    UpdateWidget* w = updateWindow();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pumpUntil(
        [&] { return w->isVisible() && w->sensorTable()->devices().size() == 3 && !w->isSearching(); }, timeout(30000)))
        << "the device's versions did not show";
    zucore::EquipmentExt* facade = w->controller()->currentEquipment();
    ASSERT_NE(facade, nullptr);
    // The observer the controller set aside for the device; the facade must have this same one
    // back after Finish.
    auto* facadeObserverBefore = w->controller()->savedDeviceDelegate();

    // The bundle's bootloader version comes first, then the hub application's.
    EXPECT_EQ(w->hubLabel()->text(), QStringLiteral("The latest firmware version of Hub: 1.0.1.2---1.0.3.5"));
    const auto hubRows = w->hubTable()->devices();
    ASSERT_EQ(hubRows.size(), 1);
    EXPECT_EQ(hubRows[0]->name, QStringLiteral("KVHUB000123"));
    EXPECT_TRUE(hubRows[0]->bootNeedsUpdate && hubRows[0]->appNeedsUpdate);
    const auto rows = w->sensorTable()->devices();
    EXPECT_TRUE(rows[0]->bootNeedsUpdate && rows[0]->appNeedsUpdate);
    EXPECT_TRUE(rows[1]->bootNeedsUpdate && rows[1]->appNeedsUpdate);
    EXPECT_FALSE(rows[2]->bootNeedsUpdate) << "sensor 3 holds the bundle's bootloader";
    EXPECT_TRUE(rows[2]->appNeedsUpdate);
    for (int joint : {0, 1, 2})
        EXPECT_EQ(level(w->sensorMap(), joint), 1) << "red before, joint " << joint;

    // Upgrade, the warning answered Yes.
    QStringList states;
    // Connected before the click so that no early message is missed. The window is the context
    // object, so the connection ends with it.
    QObject::connect(w->controller(), &UpdateOper::sig_stateMsg, w, [&](QString t, bool, bool) { states << t; });
    ASSERT_TRUE(w->upgradeButton()->isEnabled());
    QTest::mouseClick(w->upgradeButton(), Qt::LeftButton);
    int highest = 0;
    // The poll also samples the progress bar. `highest` keeps the largest value seen, so the later
    // check does not depend on where the bar stands when the final message arrives.
    ASSERT_TRUE(pumpUntil(
        [&] {
            highest = std::max(highest, w->statusBar()->progressBar()->value());
            return states.contains(QStringLiteral("All device upgraded success..."));
        },
        timeout(120000)))
        << "states: " << states.join(" | ").toStdString() << "\nprompts: " << answers.texts.join(" | ").toStdString()
        << "\nhub: " << [&] {
               // The streamed part of an assertion is evaluated only when it fails, so the hub's
               // log is gathered just for the failure report.
               std::string all;
               for (const std::string& l : hub->lines())
                   all += l + "\n";
               return all;
           }();
    EXPECT_GT(highest, 50) << "the progress bar rose";
    // The versions are read again: nothing needs an update, the map is green, Finish shows.
    ASSERT_TRUE(pumpUntil(
        [&] {
            // The sizes are tested before any row is indexed: while the versions are being read
            // again, a table may not have its rows yet. The sensors' bootloader flags are not
            // waited for here but checked in the loop below.
            const auto s = w->sensorTable()->devices();
            const auto h = w->hubTable()->devices();
            return !w->isSearching() && s.size() == 3 && h.size() == 1 && !h[0]->bootNeedsUpdate &&
                !h[0]->appNeedsUpdate && !s[0]->appNeedsUpdate && !s[1]->appNeedsUpdate && !s[2]->appNeedsUpdate;
        },
        timeout(60000)));
    for (const Device* d : w->sensorTable()->devices())
        EXPECT_FALSE(d->bootNeedsUpdate || d->appNeedsUpdate) << d->name.toStdString();
    for (int joint : {0, 1, 2})
        EXPECT_EQ(level(w->sensorMap(), joint), 3) << "green after, joint " << joint;
    EXPECT_TRUE(w->finishButton()->isVisible());

    // The sink took the four images, each equal to the bundle's.
    EXPECT_EQ(hub->count("firmware installed target=192 kind=boot"), 1);
    EXPECT_EQ(hub->count("firmware installed target=192 kind=app"), 1);
    EXPECT_EQ(
        hub->count("firmware installed target=1 kind=boot") + hub->count("firmware installed target=2 kind=boot"), 2);
    // The hub's log must show no bootloader sent to sensor 3, which started with the right one.
    EXPECT_EQ(hub->count("firmware installed target=3 kind=boot"), 0);
    for (int id : {1, 2, 3})
        EXPECT_EQ(hub->count("firmware installed target=" + std::to_string(id) + " kind=app"), 1) << id;
    EXPECT_EQ(hub->count("firmware refused"), 0);
    EXPECT_EQ(cues.cues.count(QStringLiteral("Windows Information Bar.wav")), 4);

    w->grab().save(outputFolder() + "/update_finished.png");

    // Finish: no question; the observers from before; capture not restarted.
    const int asked = answers.texts.size();
    // Taken before the click, so that a start sent by Finish would show as a difference.
    const int startsBefore = hub->count("recv start ");
    QTest::mouseClick(w->finishButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !w->isVisible(); }, timeout(5000)));
    EXPECT_EQ(answers.texts.size(), asked);
    EXPECT_EQ(capturerun::managerObserver(), observerBefore);
    EXPECT_EQ(facade->delegate(), facadeObserverBefore);
    // A start that must not come cannot be waited for, so a late one gets half a second to reach
    // the hub's log before the count is compared.
    capturerun::pumpFor(500);
    EXPECT_EQ(hub->count("recv start "), startsBefore);
    // Shut down here, while the prompt handler and the cue log it may still call are in place.
    program.shutDown();
}

// The common set-up of a run: program, prompts answered Yes, cues recorded, the bundle in place.
struct UpgradeRun {
    UpgradeRun()
    {
        previousPrompts = Prompts::setHandler(&answers);
        setCuePlayer(&cues);
    }
    // The body runs before any member is destroyed, so both globals let go of `cues` and `answers`
    // while these still exist.
    ~UpgradeRun()
    {
        setCuePlayer(nullptr);
        Prompts::setHandler(previousPrompts);
    }
    // False covers both a program that did not start and a bundle that was not copied; in the
    // second case nothing is written to `why` here.
    bool start(QString* why)
    {
        if (!program.start(why))
            return false;
        const QString data = program.app()->commonAppDataPath();
        QFile::remove(QDir(data).filePath("Firmware.fb"));
        return QFile::copy(kBundle, QDir(data).filePath("Firmware.fb"));
    }
    std::unique_ptr<capturerun::Hubsim> hub(const QStringList& args)
    {
        // No sensors are set here, so each test passes its own --sensors along with whatever
        // versions or failure it needs.
        auto h = capturerun::Hubsim::serial(
            QStringList{"--family", "kova", "--rate", "60", "--identity", "KVHUB:123", "--bundle", kBundle} + args);
        if (!h->ready())
            return nullptr;
        // Each call replaces the path, so after a hub is restarted the variable names the new
        // pseudo-terminal.
        qputenv("VEXO_EXTRA_SERIAL_PORTS", h->ptyPath().toLocal8Bit());
        return h;
    }
    // Tools > Upgrade through the picker; the window once the device's versions show.
    UpdateWidget* upgradeByPicker(int sensors)
    {
        // Null stands for three failures alike: no Connect pressed, no window, or a window that
        // did not list exactly `sensors` devices in time.
        bool pressed = false;
        pickInEquipmentList(QStringLiteral("KVHUB000123"), &pressed);
        upgradeAction(program.window())->trigger();
        UpdateWidget* w = updateWindow();
        if (!pressed || !w)
            return nullptr;
        if (!pumpUntil(
                [&] { return w->isVisible() && w->sensorTable()->devices().size() == sensors && !w->isSearching(); },
                timeout(30000)))
            return nullptr;
        return w;
    }

    // Members are destroyed in reverse order, so the sandbox outlives the program.
    capturerun::Sandbox sandbox;
    capturerun::Program program;
    Answers answers;
    CueLog cues;
    PromptHandler* previousPrompts = nullptr;
};

TEST(FirmwareUpdateEndToEnd, ActorRoadStopsTheStreamAndGivesTheActorItsFramesBack)
{
    UpgradeRun run;
    QString why;
    CAPTURERUN_REQUIRE_NETWORK();
    ASSERT_TRUE(run.start(&why)) << why.toStdString();
    // The hub already holds the bundle's versions.
    auto hub = run.hub({"--sensors", capturerun::fullBodySensors(), "--boot-version", "1.0.1.2", "--hub-version",
        "1.0.3.5", "--sensor-boot-version", "1.1.0.3", "--sensor-app-version", "2.1.0.9"});
    ASSERT_TRUE(hub) << "hubsim did not start";
    MainWindow* window = run.program.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, timeout(5000)));
    QStringList rows;
    ASSERT_TRUE(capturerun::connectFromEquipmentList(window, QStringLiteral("KVHUB"), timeout(30000), &rows))
        << rows.join(", ").toStdString();
    ASSERT_TRUE(pumpUntil([] { return capturerun::actorCount() == 1; }, timeout(20000))) << "no actor";
    auto& actors = zucore::solver::ActorsManager::instance();
    EXPECT_EQ(actors.actorAt(0)->name(), "Char00");
    // With a current actor, Upgrade needs no picker: no press is queued below and the window is
    // expected as soon as trigger() returns.
    actors.setCurrentActor(actors.actorAt(0), false);
    std::vector<zucore::EquipmentExt*> devices;
    zucore::EquipmentsManagerExt::instance()->equipments(devices);
    ASSERT_EQ(devices.size(), 1u);
    zucore::EquipmentExt* facade = devices[0];
    // The window takes the facade over while it is open; this observer must be back in place after
    // Finish.
    auto* formObserver = facade->delegate();
    ASSERT_NE(formObserver, nullptr);

    // Connecting has already left lines in the hub's log, so only differences count: exactly one
    // more stop when the window opens, at least one more start after Finish.
    const int stops = hub->count("recv stop-transmission");
    const int starts = hub->count("recv start ");
    upgradeAction(window)->trigger();
    UpdateWidget* w = updateWindow();
    ASSERT_TRUE(w && w->isVisible());
    // Every version equals the bundle's, so Finish shows without Upgrade being pressed.
    ASSERT_TRUE(pumpUntil([&] { return w->finishButton()->isVisible(); }, timeout(30000))) << "nothing to update";
    EXPECT_EQ(hub->count("recv stop-transmission"), stops + 1);
    EXPECT_EQ(run.answers.texts, QStringList{}) << "device and actor counts agree: no question";

    QTest::mouseClick(w->finishButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !w->isVisible(); }, timeout(5000)));
    EXPECT_EQ(facade->delegate(), formObserver);
    ASSERT_TRUE(pumpUntil([&] { return hub->count("recv start ") > starts; }, timeout(20000))) << "no start";
    // Reset only after the new start was seen, so that frames accepted before the update window
    // opened cannot satisfy the wait below.
    KVTestResetCounters();
    ASSERT_TRUE(pumpUntil(
        [] {
            KVTestCounters c;
            KVTestGetCounters(&c);
            return c.framesAccepted > 100;
        },
        timeout(20000)))
        << "no frames reach the actor again";
    run.program.shutDown();
}

TEST(FirmwareUpdateEndToEnd, ALinkCutMidUpdateMarksWhatDidNotFinishAndASecondUpgradeFinishes)
{
    UpgradeRun run;
    QString why;
    CAPTURERUN_REQUIRE_NETWORK();
    ASSERT_TRUE(run.start(&why)) << why.toStdString();
    // The cut falls while the sensors' applications are being sent. By then the hub's two images
    // and the sensors' bootloaders are installed, and the checks below and the second hub's
    // versions rest on that.
    auto hub = run.hub({"--sensors", "1-3", "--fail", "fw-cut=50@sensor-app"});
    ASSERT_TRUE(hub) << "hubsim did not start";
    UpdateWidget* w = run.upgradeByPicker(3);
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w->upgradeButton(), Qt::LeftButton);
    // Compared as a whole with both the prompt and the status bar, so a change of wording in the
    // program has to be made here too.
    const QString lost = QStringLiteral("The hub was disconnected during the update: the images marked Failed did "
                                        "not finish. Reconnect the hub and run the update again.");
    ASSERT_TRUE(pumpUntil([&] { return run.answers.texts.contains(lost); }, timeout(120000)))
        << "prompts: " << run.answers.texts.join(" | ").toStdString();
    // The window stays with the sensors' rows marked failed, then Finish closes it.
    EXPECT_TRUE(w->isVisible());
    // A hub lost during an update is reported by the message above alone, not by the ordinary
    // removal prompt as well.
    EXPECT_EQ(run.answers.texts.count(QStringLiteral("Device was removed.")), 0);
    EXPECT_EQ(w->sensorTable()->devices().size(), 3);
    // All three count as failed although their bootloaders went in: an unfinished application is
    // enough.
    EXPECT_EQ(w->failedSensors().size(), 3);
    EXPECT_EQ(w->statusBar()->currentText(), lost);
    const QString shots = capturerun::outputFolder(QStringLiteral("firmware_update_e2e"));
    w->grab().save(shots + QStringLiteral("/cut_update.png"));
    QTest::mouseClick(w->finishButton(), Qt::LeftButton);
    ASSERT_TRUE(pumpUntil([&] { return !w->isVisible(); }, timeout(5000)));
    EXPECT_EQ(run.answers.texts.filter(QStringLiteral("Are you sure")).size(), 0) << "no question on the way out";
    EXPECT_EQ(hub->count("firmware installed target=192"), 2);
    // Takes the hub's own lines away from all application lines, so a line for any sensor would
    // leave a remainder.
    EXPECT_EQ(hub->count("kind=app") - hub->count("target=192 kind=app"), 0) << "no sensor took an application";

    // The hub comes back on a new pseudo-terminal with what it took before the cut.
    hub.reset();
    // The new process knows nothing of the first, so the versions it would have kept are passed
    // in. No sensor application version is given, which leaves the three applications as the only
    // images still to send.
    auto again = run.hub({"--sensors", "1-3", "--boot-version", "1.0.1.2", "--hub-version", "1.0.3.5",
        "--sensor-boot-version", "1.1.0.3"});
    ASSERT_TRUE(again) << "hubsim did not start";
    w = run.upgradeByPicker(3);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->hubNeedsUpdate());
    for (const Device* d : w->sensorTable()->devices()) {
        EXPECT_FALSE(d->bootNeedsUpdate) << d->name.toStdString();
        EXPECT_TRUE(d->appNeedsUpdate) << d->name.toStdString();
    }
    QStringList states;
    // Connected again because the window was opened anew, and to a fresh list, so the success
    // message can only come from this second run.
    QObject::connect(w->controller(), &UpdateOper::sig_stateMsg, w, [&](QString t, bool, bool) { states << t; });
    QTest::mouseClick(w->upgradeButton(), Qt::LeftButton);
    ASSERT_TRUE(
        pumpUntil([&] { return states.contains(QStringLiteral("All device upgraded success...")); }, timeout(120000)))
        << states.join(" | ").toStdString();
    EXPECT_EQ(again->count("firmware installed target=192"), 0) << "the hub was left alone";
    EXPECT_EQ(again->count("kind=boot"), 0);
    // Without this call the hub, declared after `run`, would be destroyed first and the program
    // would lose it while still running.
    run.program.shutDown();
}

}  // namespace fwe2e
