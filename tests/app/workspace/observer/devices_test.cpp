// The capture form's device commands against simulated hubs: Connect, Disconnect and the
// end of live mode.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/shell/feedback/hintsearchingsensors.h"
#include "app/workspace/candidateactorsdlg.h"
#include "app/workspace/capturedevices.h"
#include "app/workspace/cues/cueplayer.h"
#include "app/workspace/modematchhintdlg.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "app/workspace/ytkovacandidatesensormapdlg.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "external/kvlib/include/kvlib_test.h"
#include "tests/app/workspace/observer/observer_fixture.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/actorsolver.h"

namespace {

using namespace observertest;
using zucore::solver::CoreSolver;
using zucore::solver::ActorsManager;

// Commands a hub took since `from` in its log.
std::vector<std::string> commandsSince(const ObservedPtyHub& hub, size_t from)
{
    // The caller takes `from` as the log's size before an action, so the result holds what came
    // after it. With a log of 5 entries and `from` 3, entries 3 and 4 are returned; if nothing was
    // added the result is empty.
    std::vector<std::string> out;
    const auto log = hub.hub.commandLog();
    for (size_t i = from; i < log.size(); ++i) out.push_back(log[i].name);
    return out;
}

// Counts how often the function's name occurs in the trace text. A null trace counts as no calls.
int zeroCalls(const char* trace)
{
    return trace ? QString::fromLatin1(trace).count(QStringLiteral("KVZeroOutPosition")) : 0;
}

// Keeps the cue names; the sound device would load samples on its own threads.
struct CueNames : ICuePlayer {
    QStringList played;
    // Only the part after the last slash is kept, so tests compare plain names such as "go.wav"
    // whatever folder the resource is in.
    void play(const QString& resource) override { played << resource.section('/', -1); }
};

class FormDevices : public Observer
{
protected:
    void SetUp() override
    {
        // The base comes first because settings and ext are used below. The form is built last,
        // when the cue player, the Wi-Fi setting and the dialog runners are already in place.
        Observer::SetUp();
        setCuePlayer(&cues);
        // With Wi-Fi off, Connect starts a single free serial hub directly. With it on, the
        // candidate list opens even for one hub, and connectOnly would wait in that dialog.
        settings->setValue(QStringLiteral("Settings/General/EnableWifi"), false);
        // The sensor map runner does nothing, and the mode question is counted and answered with
        // 1, Continue. A start therefore goes through without a modal dialog unless a test sets
        // other runners.
        EquipmentIDelegateimpl::setDialogRunners([](void*) {}, [this](void*) {
            ++modeHints;
            return 1;
        });
        form.reset(new YTMotionCaptureForm);
        ext->setDelegate(form->equipmentDelegate());
    }
    void TearDown() override
    {
        // The delegate belongs to the form, so it is detached while the form still lives. The
        // static hooks are cleared too, as they would otherwise carry over into the next test with
        // captures of this one. The cue player goes only after the form that may play through it.
        ext->setDelegate(nullptr);
        YTMotionCaptureForm::setDisconnectMenuRunner(nullptr);
        ytCandidateActorList::setSearchControl(nullptr);
        EquipmentIDelegateimpl::setDialogRunners(nullptr, nullptr);
        Observer::TearDown();
        form.reset();
        setCuePlayer(nullptr);
        CoreSolver::instance().setRunningMode(CoreSolver::ModeNone, false);
    }
    // Connect with the one free serial hub; waits for its actor and the end of the hint.
    testing::AssertionResult connectOnly(EquipmentExt* facade)
    {
        // The hint has to be up as soon as trigger() returns; only the actor and the end of the
        // hint are waited for. Other free hubs must be connected or dropped first, because with
        // several of them Connect opens the list instead of starting one.
        if (!facade) return testing::AssertionFailure() << "no facade";
        form->connectAction()->trigger();
        if (!gui.isSearchingHintShown()) return testing::AssertionFailure() << "no searching hint";
        // The actor is awaited before the end of the hint, so a hint that goes without an actor is
        // reported as a missing actor and not taken for success.
        if (!waitFor([&] { return !facade->actors().empty(); }))
            return testing::AssertionFailure() << "no actor for " << facade->equipment()->portName();
        if (!waitFor([&] { return !gui.isSearchingHintShown(); }))
            return testing::AssertionFailure() << "the searching hint stays";
        return testing::AssertionSuccess();
    }
    // The facade's first actor, or null.
    static zucore::solver::Actor* firstActor(EquipmentExt* facade)
    {
        // A null facade is treated like one without actors, so callers get null in both cases and
        // need only one check.
        const std::vector<zucore::DeviceActor*> actors = facade ? facade->actors() : std::vector<zucore::DeviceActor*>();
        return actors.empty() ? nullptr : actors.front();
    }

    CueNames cues;
    std::unique_ptr<YTMotionCaptureForm> form;
    // Counts the mode questions answered by the runner from SetUp. Tests with their own runners
    // reuse it and reset it for each row.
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
    ASSERT_TRUE(connectOnly(kova));
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeLive);
    // Becoming current is waited for on its own, since connectOnly only proves that an actor
    // exists and that the hint is gone. The first actor is looked up anew on each try and may
    // still be null.
    ASSERT_TRUE(waitFor([&] {
        zucore::solver::Actor* first = firstActor(kova);
        return first && zucore::solver::ActorsManager::instance().currentActor() == first;
    }));
    EXPECT_EQ(kova->delegate(), form->equipmentDelegate());
}

TEST_F(FormDevices, DisconnectSleepsKovaHubsWithoutAMenu)
{
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB8", &hub);
    ASSERT_NE(kova, nullptr);
    ASSERT_TRUE(connectOnly(kova));
    int menus = 0;
    // The runner takes the place of the menu, so a menu offered by mistake shows up as a count of
    // 1 and does not block the test in a popup.
    YTMotionCaptureForm::setDisconnectMenuRunner([&](YTMotionCaptureForm*) { ++menus; });
    // The connect has already put commands in the log, so only growth beyond this size shows that
    // Disconnect reached the hub.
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
    ASSERT_TRUE(connectOnly(kova));
    // The two checks that follow do not wait, so the devices' actors must be gone by the time the
    // mode change returns.
    CoreSolver::instance().setRunningMode(CoreSolver::ModeRaw, true);
    EXPECT_TRUE(kova->actors().empty());
    EXPECT_EQ(zucore::solver::ActorsManager::instance().actorCount(), 0);
}

TEST_F(FormDevices, AHubLostWhileRecordingEndsTheRecordingWithTheFileInPlace)
{
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB10");
    ASSERT_NE(kova, nullptr);
    ASSERT_TRUE(connectOnly(kova));
    zucore::solver::Actor* actor = firstActor(kova);
    ASSERT_NE(actor, nullptr);
    zucore::solver::ActorSolver::instance().settingsOf(actor)->combinationMode = 2;
    QTemporaryDir takes;
    const QString path = takes.path() + "/Lost.raw";
    BoxLog boxes;
    // Every box in this test is answered with Yes, so that a question asked while recording starts
    // does not keep the take from beginning.
    boxes.button = QMessageBox::Yes;
    ASSERT_TRUE(form->BeginRecord(path));
    logFrom = bar->htmlLog().size();
    // Taking the port out of the simulated list is how the hub gets lost. The form learns of it
    // only while events run, hence the wait for the recording to end.
    ports.remove(QStringLiteral("ttyUSB10"));
    ASSERT_TRUE(waitFor([&] { return !form->isRecording(); }));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(takes.path() + "/Lost.xml"));
    EXPECT_TRUE(logged("Recording stopped due to device disconnection."));
    // One start cue and one end cue, in that order: a take ended by a lost hub sounds the same end
    // as any other, and only once.
    EXPECT_EQ(cues.played, QStringList({"go.wav", "over.wav"}));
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
    // The callback left the delegate null, so this holds only if the form sets its own delegate
    // again after the calibration has returned. Without that, later hub results would not reach
    // the form.
    EXPECT_EQ(kova->delegate(), form->equipmentDelegate());
}

TEST_F(FormDevices, ConnectWithSeveralFreeSerialHubsListsThemButNotTheConnectedOne)
{
    EquipmentExt* busy = addHub(hubsim::Family::Kova, "ttyUSB12");
    // This hub is connected while it is the only one, because connectOnly needs a single free hub.
    // The other two are added afterwards, which makes the next Connect open the list.
    ASSERT_TRUE(connectOnly(busy));
    ObservedPtyHub* kovaHub = nullptr;
    ObservedPtyHub* legacyHub = nullptr;
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB13", &kovaHub);
    EquipmentExt* legacy = addHub(hubsim::Family::Legacy, "ttyUSB14", &legacyHub);
    ASSERT_TRUE(kova && legacy);
    const size_t kovaLog = kovaHub->hub.commandLog().size();
    const size_t legacyLog = legacyHub->hub.commandLog().size();
    QStringList listed;
    bool opened = false;
    // trigger() stays inside the modal dialog's event loop until the dialog closes. The checks are
    // therefore queued beforehand, run within that loop, and end it with reject(). The locals
    // captured by reference are still alive then.
    QTimer::singleShot(0, form.get(), [&] {
        CandidateActorsDlg* dialog = nullptr;
        opened = waitFor([&] { return (dialog = qobject_cast<CandidateActorsDlg*>(QApplication::activeModalWidget())); });
        if (!dialog) return;
        auto* list = dialog->findChild<ytCandidateActorList*>();
        if (list) {
            // The rows may appear one after the other, so both hubs are awaited before the list is
            // read. Reading it earlier could miss one.
            waitFor([&] { return list->rowOf(kova->equipment()) && list->rowOf(legacy->equipment()); });
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (zucore::comm::Equipment* e = list->equipmentOf(list->topLevelItem(i)))
                    listed << QString::fromStdString(e->portName());
        }
        dialog->reject();
    });
    form->connectAction()->trigger();
    EXPECT_TRUE(opened);
    // The order of the rows is not part of what is tested, so the names are sorted before they are
    // compared.
    listed.sort();
    EXPECT_EQ(listed, QStringList({"ttyUSB13", "ttyUSB14"}));
    // Rejecting the list must not end live mode, as the first hub is still connected.
    EXPECT_EQ(CoreSolver::instance().runningMode(), CoreSolver::ModeLive);
    // Nothing was started behind the user's back.
    for (const std::string& c : commandsSince(*kovaHub, kovaLog)) EXPECT_NE(c, "start");
    for (const std::string& c : commandsSince(*legacyHub, legacyLog)) EXPECT_NE(c, "start");
}

TEST_F(FormDevices, DisconnectWithALegacyDeviceOffersSleepAndPowerOff)
{
    // `entry` is the position in the menu. Entry 0, Sleep, must send "stop" and entry 1, Power
    // off, must send "power-off".
    const struct {
        const char* port;
        int entry;
        const char* command;  // what the legacy hub then takes
    } rows[] = {{"ttyUSB18", 0, "stop"}, {"ttyUSB19", 1, "power-off"}};
    BoxLog boxes;  // the simulated legacy hub lacks sensors: Yes, continue
    boxes.button = QMessageBox::Yes;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.command);
        // The calculation step starts once motion flows.
        hubsim::Config config = observedHub(hubsim::Family::Legacy);
        config.dataFrequency = 30;
        ObservedPtyHub* hub = nullptr;
        EquipmentExt* legacy = addConfiguredHub(std::move(config), r.port, &hub);
        ASSERT_TRUE(connectOnly(legacy));
        QStringList entries;
        QObject* owner = nullptr;
        // The menu runs its own event loop inside trigger(), so the key press is queued first. If
        // no popup comes up the lambda gives up, entries stays empty and the comparison below
        // fails.
        QTimer::singleShot(0, form.get(), [&] {
            QMenu* menu = nullptr;
            waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); });
            if (!menu) return;
            owner = menu->parent();
            for (QAction* a : menu->actions()) entries << a->text();
            // Makes the row's entry active and then presses Return, which picks it and closes the
            // menu as a user at the keyboard would.
            menu->setActiveAction(menu->actions().value(r.entry));
            QTest::keyClick(menu, Qt::Key_Return);
        });
        // The hub may have taken the same command during its start, so the test looks for a rise
        // over this count and not for a first occurrence.
        const size_t before = hub->taken(r.command);
        form->disconnectAction()->trigger();
        EXPECT_EQ(entries, QStringList({"Sleep", "Power off"}));
        EXPECT_EQ(owner, form.get());
        EXPECT_TRUE(waitFor([&] { return hub->taken(r.command) > before; }));
        // The hub has to be gone before the next row, or Connect would find more than the one hub
        // that connectOnly allows for.
        ASSERT_TRUE(dropHub(r.port, legacy));
    }
}

TEST_F(FormDevices, ASelectionLimitsSleepPowerOffAndZero)
{
    const struct {
        const char* label;
        QAction* action;
        // This is a lower bound: Power off must bring at least two more stop commands and the
        // other two actions at least one. With 1 taken before, Power off is met from 3 on.
        size_t stops;  // stop commands the selected actor's hub takes
    } rows[] = {
        {"Sleep", form->disconnectAction(), 1},
        {"Power off", form->powerOffAction(), 2},
        {"Zero", form->zeroAction(), 1},
    };
    // Each row uses two new port names: ttyUSB30 and 31 for Sleep, 32 and 33 for Power off, 34 and
    // 35 for Zero.
    int port = 30;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ObservedPtyHub* hubA = nullptr;
        ObservedPtyHub* hubB = nullptr;
        const QString portA = QStringLiteral("ttyUSB%1").arg(port++);
        const QString portB = QStringLiteral("ttyUSB%1").arg(port++);
        // Hub A is fully connected before hub B is added, so that each connectOnly call finds
        // exactly one free hub.
        EquipmentExt* a = addHub(hubsim::Family::Kova, portA, &hubA);
        ASSERT_TRUE(connectOnly(a));
        EquipmentExt* b = addHub(hubsim::Family::Kova, portB, &hubB);
        ASSERT_TRUE(connectOnly(b));
        ASSERT_NE(firstActor(a), nullptr);
        // Only A's actor is selected. B stays connected but unselected, and it is the hub that
        // must be left alone.
        ActorsManager::instance().selectActor(firstActor(a), true);
        const size_t stopsA = hubA->taken("stop-transmission");
        const size_t logB = hubB->hub.commandLog().size();
        r.action->trigger();
        EXPECT_TRUE(waitFor([&] { return hubA->taken("stop-transmission") >= stopsA + r.stops; }));
        // The other hub's commands run in order: once this query arrives, nothing else came first.
        capturedevices::kovaOf(b->equipment())->requireHubPid();
        ASSERT_TRUE(waitFor([&] { return hubB->hub.commandLog().size() > logB; }));
        for (const std::string& c : commandsSince(*hubB, logB)) EXPECT_NE(c, "stop-transmission");
        if (r.action == form->zeroAction()) {
            // Zero sends its stop to the selected hub alone, so A is the only one the delegate is
            // waiting for.
            EXPECT_EQ(form->equipmentDelegate()->pendingZero(), QList<EquipmentExt*>{a});
            EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
            // Without a selection, Zero reaches every hub.
            ActorsManager::instance().deselectActor(firstActor(a), true);
            form->zeroAction()->trigger();
            EXPECT_EQ(form->equipmentDelegate()->pendingZero().size(), 2);
            EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
        }
        // The selection and both hubs are cleared away so that the next row starts without a
        // selection and with no connected hub.
        ActorsManager::instance().clearSelectionSilently();
        ASSERT_TRUE(dropHub(portA, a));
        ASSERT_TRUE(dropHub(portB, b));
    }
}

TEST_F(FormDevices, ZeroTreatsFileActorsAtOnceAndWaitsForKovaHubsUnderTheSteadyHint)
{
    const struct {
        const char* label;
        bool withKova;
    } rows[] = {{"file actor only", false}, {"file and Kova actors", true}};
    ActorsManager& list = ActorsManager::instance();
    // Added once, ahead of the loop, so the same file actor is present in both rows and each Zero
    // must treat it again.
    ASSERT_NE(list.addActor(list.createFileActor(), false), nullptr);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EquipmentExt* kova = nullptr;
        if (r.withKova) {
            kova = addHub(hubsim::Family::Kova, "ttyUSB17");
            ASSERT_TRUE(connectOnly(kova));
        }
        KVTestEnableTrace(1);
        // Taking the trace also empties it. This first call throws away what is already there, so
        // the counts below cover only this row's Zero.
        KVTestTakeTrace();
        form->zeroAction()->trigger();
        // Read straight after trigger() without waiting: the file actor needs no hub, so its call
        // is already in the trace while a Kova actor's is still to come.
        EXPECT_EQ(zeroCalls(KVTestTakeTrace()), 1);  // the file actor
        // With only a file actor nothing is left to wait for, so no hint may appear.
        EXPECT_EQ(gui.isSearchingHintShown(), r.withKova);
        if (r.withKova) {
            ASSERT_NE(gui.searchingHint(), nullptr);
            EXPECT_EQ(gui.searchingHint()->backgroundPath(), HintSearchingSensors::backgroundPathFor(2, "en"));
            EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
            // The earlier take emptied the trace, so this counts the Kova actor's call alone; the
            // file actor must not be zeroed a second time.
            EXPECT_EQ(zeroCalls(KVTestTakeTrace()), 1);  // the Kova actor, on the hub's answer
        }
        KVTestEnableTrace(0);
    }
}

TEST_F(FormDevices, AKovaHubAskingForARestartIsStartedAgainWhileItFeedsActors)
{
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB20", &hub);
    ASSERT_TRUE(connectOnly(kova));
    // The connect has already brought one start, so the restart shows only as a count above this
    // one.
    const size_t starts = hub->taken("start");
    // The restart request is built by hand, with RequireCode 0 and ResultCode 11, and given
    // straight to the delegate, so the simulated hub does not have to produce it.
    RequireResult restart;
    restart.RequireCode = 0;
    restart.ResultCode = 11;
    form->equipmentDelegate()->onResult(&restart, kova);
    EXPECT_TRUE(gui.isSearchingHintShown());
    EXPECT_TRUE(waitFor([&] { return hub->taken("start") > starts; }));
    EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
}

// An ambiguous sensor map first asks for the map; a set that fits no combination then asks
// the mode question, unless the actor went while the map was shown.
TEST_F(FormDevices, AnActorRemovedWhileTheSensorMapIsShownSkipsTheModeQuestion)
{
    CoreSolver::instance().setKovaJoinSensorMap(CoreSolver::builtInKovaMap());
    const struct {
        const char* port;
        bool removeActor;
    } rows[] = {{"ttyUSB21", false}, {"ttyUSB22", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.removeActor ? "actor removed" : "actor kept");
        EquipmentExt* kova = addHub(hubsim::Family::Kova, r.port, nullptr, "1,163");
        ASSERT_NE(kova, nullptr);
        int maps = 0;
        modeHints = 0;
        // These runners replace the ones from SetUp and refer to this row's locals, so they are
        // set again for each row and cleared in TearDown.
        EquipmentIDelegateimpl::setDialogRunners(
            [&](void*) {
                ++maps;
                // Removing the actors inside the runner puts the loss at the exact moment the map
                // is shown. When the runner returns, the start has to notice that its actor is
                // gone.
                if (r.removeActor) kova->removeActors();
            },
            [&](void*) {
                ++modeHints;
                return 1;
            });
        form->connectAction()->trigger();
        ASSERT_TRUE(waitFor([&] { return maps == 1; }));
        EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
        // An actor that is kept gets the mode question once. For one removed meanwhile there is
        // nothing left to ask about, and the hint must still go.
        EXPECT_EQ(modeHints, r.removeActor ? 0 : 1);
        EXPECT_EQ(ActorsManager::instance().currentActor() != nullptr, !r.removeActor);
        ASSERT_TRUE(dropHub(r.port, kova));
    }
}

// The start questions run nested event loops; the hub may go meanwhile.
TEST_F(FormDevices, AHubLostWhileAStartQuestionIsOpenEndsItSafely)
{
    CoreSolver::instance().setKovaJoinSensorMap(CoreSolver::builtInKovaMap());
    // Null runners bring back the real dialogs. The test needs them, since it is their nested
    // event loops that the hub is lost in.
    EquipmentIDelegateimpl::setDialogRunners(nullptr, nullptr);
    const struct {
        const char* label;
        const char* port;
        const char* sensors;
        const char* dialogClass;
    } rows[] = {
        {"sensor map", "ttyUSB23", "1,163", "YTKovaCandidateSensorMapDlg"},
        {"mode hint", "ttyUSB24", "1", "ModeMatchHintDlg"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        ObservedPtyHub* hub = nullptr;
        EquipmentExt* kova = addHub(hubsim::Family::Kova, r.port, &hub, r.sensors);
        ASSERT_NE(kova, nullptr);
        QString seen;
        bool answered = false;
        // A repeating timer also fires inside the dialog's nested event loop, so it can act on the
        // dialog while the code that opened it is still waiting.
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || answered || !modal->inherits(r.dialogClass)) return;
            // The first tick that sees the expected dialog notes its class and removes the port.
            // Later ticks do nothing until the hub is no longer listed, so the question is
            // answered only after the loss is complete.
            if (seen.isEmpty()) {
                seen = QString::fromLatin1(modal->metaObject()->className());
                ports.remove(QString::fromLatin1(r.port));
                return;
            }
            if (capturedevices::isListed(kova)) return;
            // The hub is gone: the mode question is answered with Reconnect; the map closes itself.
            answered = true;
            if (auto* hint = qobject_cast<ModeMatchHintDlg*>(modal))
                hint->findChild<QPushButton*>(QStringLiteral("bthReconnect"))->click();
        });
        poll.start();
        const size_t starts = hub->taken("start");
        form->connectAction()->trigger();
        // All three are needed: the dialog was seen, the hub is no longer listed, and no modal
        // window is left. Checking for the missing window alone would also pass before the dialog
        // opens.
        ASSERT_TRUE(waitFor([&] {
            return !seen.isEmpty() && !capturedevices::isListed(kova) && !QApplication::activeModalWidget();
        })) << "dialog " << seen.toStdString() << ", listed " << capturedevices::isListed(kova) << ", open "
            << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none");
        poll.stop();
        EXPECT_EQ(seen, QString::fromLatin1(r.dialogClass));
        EXPECT_FALSE(gui.isSearchingHintShown());
        EXPECT_EQ(hub->taken("start"), starts + 1);  // no restart of a lost hub
        EXPECT_EQ(ActorsManager::instance().actorCount(), 0);
    }
}

TEST_F(FormDevices, AHubLostBeforeItsStartAnswerEndsTheSearchingHint)
{
    hubsim::Config config = observedHub(hubsim::Family::Kova);
    hubsim::Failure mute;
    // The text names a failure and, after the @, the command it applies to: here the hub takes
    // "start" but does not acknowledge it, which leaves the hint up.
    ASSERT_TRUE(hubsim::parseFailure("no-ack@start", mute));
    config.failures.push_back(mute);
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* kova = addConfiguredHub(std::move(config), "ttyUSB25", &hub);
    ASSERT_NE(kova, nullptr);
    form->connectAction()->trigger();
    ASSERT_TRUE(gui.isSearchingHintShown());
    // The hub is dropped only once it has taken the command, so that the loss falls between the
    // start and its answer.
    ASSERT_TRUE(waitFor([&] { return hub->taken("start") > 0; }));
    ASSERT_TRUE(dropHub("ttyUSB25", kova));
    EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
}

TEST_F(FormDevices, AFailedConnectNamesItsHub)
{
    // Each hub refuses its start on every attempt: the connect gives up and says which hub
    // failed (a Kova hub by its name).
    const struct {
        hubsim::Family family;
        const char* port;
        const char* failure;
        const char* text;
    } rows[] = {
        {hubsim::Family::Legacy, "ttyUSB30", "answer-refuse@query", "Legacy:(ttyUSB30) Connect Timeout! Please retry!"},
        {hubsim::Family::Kova, "ttyUSB31", "ack-refuse@start", "Sorbel:(VXHUB100001) Connect Error.Please retry!"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.port);
        hubsim::Config config = observedHub(r.family);
        hubsim::Failure refuse;
        ASSERT_TRUE(hubsim::parseFailure(r.failure, refuse));
        config.failures.push_back(refuse);
        EquipmentExt* hub = addConfiguredHub(std::move(config), r.port);
        ASSERT_NE(hub, nullptr);
        // Marks where this row's part of the log begins, so that an earlier row's message is not
        // taken for this one's.
        logFrom = bar->htmlLog().size();
        form->connectAction()->trigger();
        EXPECT_TRUE(waitFor([&] { return logged(r.text); })) << bar->htmlLog().mid(logFrom).toStdString();
        EXPECT_FALSE(gui.isSearchingHintShown());
        // The refused hub is still free, and if it stayed, the next row's Connect would find two
        // hubs and open the list.
        ASSERT_TRUE(dropHub(r.port, hub));
    }
}

TEST_F(FormDevices, TheModeQuestionRestartsTheHubOrKeepsTheActor)
{
    CoreSolver::instance().setKovaJoinSensorMap(CoreSolver::builtInKovaMap());
    const struct {
        const char* port;
        int answer;  // 0 Reconnect, 1 Continue
    } rows[] = {{"ttyUSB26", 0}, {"ttyUSB27", 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.answer);
        // One sensor fits no combination; slow start answers leave time to see the restart's hint.
        hubsim::Config config = observedHub(hubsim::Family::Kova);
        config.sensors = hubsim::makeSensors("1");
        hubsim::Failure slow;
        ASSERT_TRUE(hubsim::parseFailure("delay=300@start", slow));
        config.failures.push_back(slow);
        ObservedPtyHub* hub = nullptr;
        EquipmentExt* kova = addConfiguredHub(std::move(config), r.port, &hub);
        ASSERT_NE(kova, nullptr);
        // The runner below tells the first question from the second by this count, so it must
        // begin at 0 in each row.
        modeHints = 0;
        bool hintDuringRestart = false;
        EquipmentIDelegateimpl::setDialogRunners([](void*) {}, [&](void*) {
            // The second start of a restarted hub is answered with Continue.
            return ++modeHints == 1 ? r.answer : 1;
        });
        form->connectAction()->trigger();
        // The delayed start answer keeps the count at 1 for a while. Without the delay a restarted
        // hub could ask again before this exact value is seen, and the hint could not be checked
        // in between.
        ASSERT_TRUE(waitFor([&] { return modeHints == 1; }));
        if (r.answer == 0) {
            hintDuringRestart = gui.isSearchingHintShown();
            // With Reconnect the first question returns 0, the hub takes a second "start", and the
            // second question returns 1. That gives two starts and two questions, and the actor is
            // kept.
            EXPECT_TRUE(waitFor([&] { return hub->taken("start") == 2 && modeHints == 2; }));
        }
        EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
        EXPECT_EQ(hintDuringRestart, r.answer == 0);
        zucore::solver::Actor* actor = firstActor(kova);
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(ActorsManager::instance().currentActor(), actor);
        ASSERT_TRUE(dropHub(r.port, kova));
    }
}

// A legacy hub that acknowledges the sensor query and never answers it would keep the hint
// up for four 20 s answer waits. Cancel on the hint gives the start up: the hint goes, the
// window is usable, nothing is reported, the hub stays unconnected and is free at once for
// the next Connect, which connects it once it answers.
TEST_F(FormDevices, CancelOnTheHintGivesUpASilentLegacyHubsConnect)
{
    BoxLog boxes;  // the simulated legacy hub lacks sensors: Yes, continue
    boxes.button = QMessageBox::Yes;
    hubsim::Config config = observedHub(hubsim::Family::Legacy);
    config.dataFrequency = 30;  // the calculation step starts once motion flows
    hubsim::Failure mute;
    ASSERT_TRUE(hubsim::parseFailure("no-answer@query", mute));
    config.failures.push_back(mute);
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* legacy = addConfiguredHub(std::move(config), "ttyUSB32", &hub);
    ASSERT_NE(legacy, nullptr);
    logFrom = bar->htmlLog().size();
    form->connectAction()->trigger();
    ASSERT_TRUE(gui.isSearchingHintShown());
    HintSearchingSensors* hint = gui.searchingHint();
    ASSERT_NE(hint->cancelButton(), nullptr);
    EXPECT_TRUE(hint->cancelButton()->isVisibleTo(hint));
    EXPECT_FALSE(window->isEnabled());
    // Cancel is pressed only after the hub has taken the query, so the start being given up is one
    // that already waits for an answer.
    ASSERT_TRUE(waitFor([&] { return hub->taken("query") > 0; }));
    QTest::mouseClick(hint->cancelButton(), Qt::LeftButton);
    // The limit of 2000 ms is far below one 20 s answer wait, so a hint that merely timed out
    // cannot pass for a cancelled one.
    EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }, 2000));
    EXPECT_TRUE(window->isEnabled());
    // The start's own end comes and goes without a word.
    waitFor([] { return false; }, 500);
    // The wait above has a condition that is never true. It only lets events run for its whole
    // time, so that a late message from the given-up start would be seen here.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_FALSE(logged(QStringLiteral("Connect Timeout! Please retry!")));
    EXPECT_FALSE(logged(QStringLiteral("Connect Error.Please retry!")));
    EXPECT_TRUE(legacy->actors().empty());
    EXPECT_EQ(hub->taken("query"), 1u) << "a given-up query is not written again";

    // The hub answers now. Its start is not queued behind the given-up one's waits.
    hub->hub.removeAllFailures();
    form->connectAction()->trigger();
    ASSERT_TRUE(gui.isSearchingHintShown());
    // Ten seconds is less than a single 20 s answer wait, so a start still queued behind the old
    // one would fail here.
    EXPECT_TRUE(waitFor([&] { return !legacy->actors().empty(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
    // One query came from the given-up start and one from this Connect; a repeat of the old query
    // would make it three.
    EXPECT_EQ(hub->taken("query"), 2u);
    // The box log covers the whole test, so this single question comes from the second connect and
    // the cancelled one added nothing.
    EXPECT_EQ(boxes.texts, QStringList{"There are some sensors not found.Continue?"});
    ASSERT_TRUE(dropHub("ttyUSB32", legacy));
}

// A Kova hub's start offers no Cancel: only a legacy hub's start can be given up.
TEST_F(FormDevices, OnlyALegacyHubsConnectOffersCancel)
{
    hubsim::Config config = observedHub(hubsim::Family::Kova);
    hubsim::Failure slow;
    // The delayed answer keeps the hint up long enough for the Cancel checks to be made on it.
    ASSERT_TRUE(hubsim::parseFailure("delay=300@start", slow));
    config.failures.push_back(slow);
    EquipmentExt* kova = addConfiguredHub(std::move(config), "ttyUSB33");
    ASSERT_NE(kova, nullptr);
    form->connectAction()->trigger();
    ASSERT_TRUE(gui.isSearchingHintShown());
    EXPECT_FALSE(gui.searchingHint()->isCancelOffered());
    EXPECT_FALSE(gui.isSearchingCancelOffered());
    EXPECT_TRUE(waitFor([&] { return !kova->actors().empty(); }));
    EXPECT_TRUE(waitFor([&] { return !gui.isSearchingHintShown(); }));
    ASSERT_TRUE(dropHub("ttyUSB33", kova));
}

// The network search as the list would run it; nothing leaves the machine.
struct NoSearch : ytCandidateActorList::SearchControl {
    // Counts how often the list asks for a search. start() returns 0 without searching, so a test
    // can check the request itself.
    int starts = 0;
    int start() override
    {
        ++starts;
        return 0;
    }
    void stop() override {}
};

TEST_F(FormDevices, ConnectWithWifiOnAlwaysOpensTheListAndStartsNothing)
{
    settings->setValue(QStringLiteral("Settings/General/EnableWifi"), true);
    NoSearch search;
    // Set before Connect is triggered, so the list uses this control from the moment it opens.
    ytCandidateActorList::setSearchControl(&search);
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB28", &hub);
    ASSERT_NE(kova, nullptr);
    bool listed = false;
    bool opened = false;
    QTimer::singleShot(0, form.get(), [&] {
        CandidateActorsDlg* dialog = nullptr;
        opened = waitFor([&] { return (dialog = qobject_cast<CandidateActorsDlg*>(QApplication::activeModalWidget())); });
        if (!dialog) return;
        if (auto* list = dialog->findChild<ytCandidateActorList*>())
            listed = waitFor([&] { return list->rowOf(kova->equipment()) != nullptr; });
        // trigger() returns only when the dialog closes. Rejecting it picks nothing, so a "start"
        // in the hub's log could only have come from Connect itself.
        dialog->reject();
    });
    form->connectAction()->trigger();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(listed);
    // Opening the list starts exactly one search, even though a serial hub is already there to
    // choose.
    EXPECT_EQ(search.starts, 1);
    EXPECT_FALSE(gui.isSearchingHintShown());
    // The same single free hub would be started at once with Wi-Fi off. Here the choice is left to
    // the user, so it must have taken no start.
    EXPECT_EQ(hub->taken("start"), 0u);
}

}  // namespace
