// The capture form's device observer: device messages, the reaction to each command
// result, legacy continuation and Kova zeroing.
#include "tests/app/workspace/observer/observer_fixture.h"

namespace {

using namespace observertest;

// Delivers hand-made results straight to the observer, one per row, and checks four outcomes: the
// boxes shown, the status text, the searching hint and the equipment marked as connecting. Both
// hubs are real to the managers, so the facades passed in are live.
TEST_F(Observer, EachResultGetsItsReaction)
{
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB0");
    EquipmentExt* legacy = addHub(hubsim::Family::Legacy, "ttyUSB1");
    ASSERT_NE(kova, nullptr);
    ASSERT_NE(legacy, nullptr);
    // The legacy hub was added last, so it is at the back of the list.
    ObservedPtyHub* legacyHub = hubs.back().get();
    const QString noSensor = "There is no sensor found,Check the Equipment and retry!";
    const QString timeout = "Connect Timeout! Please retry!";
    const QString error = "Connect Error.Please retry!";
    const struct {
        // 7 makes a single-wire result, anything else a plain one. The last row carries command 1
        // and code 0, which would otherwise be a successful start, so it shows that the kind of
        // result is decided first.
        int type;
        int command;
        bool isKova;
        int code;
        QString box;     // expected box text, empty: none
        QString status;  // expected status text, empty: none
        bool hintGone;   // the searching hint is hidden afterwards
        // Has a default so that rows without a follow-up command can leave it out.
        const char* hubTakes = nullptr;  // a command the hub then receives
    } rows[] = {
        {1, 1, true, 0, "", "", true},
        {1, 1, true, 1, noSensor, "", true},
        {1, 1, true, 10, noSensor, "", true},
        {1, 1, true, 7, "", timeout, true},
        {1, 1, true, 5, "", error, true},
        {1, 1, false, 0, "", "", true, "start"},  // the legacy calculation step follows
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
        // The Kova hub is marked as connecting even in rows answered by the legacy hub. The check
        // below therefore shows that the mark is cleared whichever hub the start answer came from.
        observer.setConnectingEquipment(kova->equipment());
        // A new log per row keeps the boxes of one row out of the next.
        BoxLog boxes;
        // Taken before the result is delivered, because the start may reach the hub at any moment
        // after that.
        const size_t taken = r.hubTakes ? legacyHub->taken(r.hubTakes) : 0;
        std::unique_ptr<RequireResult> result(r.type == 7 ? new zucore::SingleWireResult : new RequireResult);
        result->RequireCode = r.command;
        result->ResultCode = r.code;
        observer.onResult(result.get(), r.isKova ? kova : legacy);
        // The whole list is compared, so a second box fails the row as well as a wrong text.
        EXPECT_EQ(boxes.texts, r.box.isEmpty() ? QStringList() : QStringList{r.box});
        // A row without a status text only rules out the two connection messages; other lines in
        // the log do not matter.
        if (r.status.isEmpty())
            EXPECT_FALSE(logged(timeout) || logged(error));
        else
            EXPECT_TRUE(logged(r.status));
        EXPECT_EQ(gui.isSearchingHintShown(), !r.hintGone);
        // Any first start answer ends the connection in progress.
        EXPECT_EQ(observer.connectingEquipment() == nullptr, r.type == 1 && r.command == 1);
        if (r.hubTakes) {
            // The command travels to the simulated hub over the pseudo-terminal, so its arrival
            // has to be waited for.
            EXPECT_TRUE(waitFor([&] { return legacyHub->taken(r.hubTakes) > taken; }));
        }
        // Rows that leave the hint up must not pass it on to the next one.
        gui.hideSearchingHint();
    }
}

// A start result that was already on its way when the user cancelled (the hub answered in
// that moment), and the cancelled start's own result, end without a word and start nothing;
// the result of a start queued after the cancel is taken as usual.
TEST_F(Observer, TheResultOfAStartGivenUpIsDropped)
{
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* legacy = addHub(hubsim::Family::Legacy, "ttyUSB4", &hub);
    ASSERT_NE(legacy, nullptr);
    EquipmentIDelegateimpl observer;
    BoxLog boxes;
    // Hands a start result (command 1) to the observer on the test's own thread, so the moment of
    // its arrival relative to the cancel is fixed.
    auto deliver = [&](int code) {
        RequireResult result;
        result.RequireCode = 1;
        result.ResultCode = code;
        observer.onResult(&result, legacy);
    };
    // Without the cancel the first three codes would each leave a trace: 0 sends "start" to the
    // legacy hub, 10 asks whether to continue and 7 shows the timeout text. The last one is the
    // code of the cancelled request itself.
    const struct {
        const char* name;
        int code;
    } rows[] = {{"answered", 0}, {"list", 10}, {"timed out", 7}, {"cancelled", zucore::comm::kResultCancelled}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        logFrom = bar->htmlLog().size();
        gui.showSearchingHint("Searching", nullptr, true, 1);
        observer.setConnectingEquipment(legacy->equipment());
        EXPECT_TRUE(gui.isSearchingCancelOffered());
        observer.cancelConnect();
        EXPECT_FALSE(gui.isSearchingHintShown());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_EQ(observer.connectingEquipment(), nullptr);
        EXPECT_FALSE(gui.isSearchingCancelOffered());
        // Counted after the cancel and before the late result, so only a start caused by that
        // result could change it.
        const size_t starts = hub->taken("start");
        deliver(r.code);
        // The condition cannot come true, so this pumps events for about 200 ms. Comparing at once
        // could miss a start that was still on its way.
        waitFor([] { return false; }, 200);
        EXPECT_EQ(hub->taken("start"), starts);
        EXPECT_TRUE(boxes.texts.isEmpty());
        EXPECT_FALSE(logged("Connect Timeout! Please retry!"));
    }
    // Every cancel was counted off by its one result: the next answer goes on to streaming.
    const size_t starts = hub->taken("start");
    // Four cancels and four results have gone by. If one cancel were still waiting for its result,
    // it would swallow this answer and the wait below would time out.
    observer.setConnectingEquipment(legacy->equipment());
    deliver(0);
    EXPECT_TRUE(waitFor([&] { return hub->taken("start") > starts; }));
}

// A Kova hub is announced by the name and number it reports, so its facade can exist before the
// message does. A legacy hub is announced by its port name.
TEST_F(Observer, AKovaHubIsSilentUntilItsIdentityAnswers)
{
    EquipmentIDelegateimpl observer;
    // Set before the hub is added, so that the discovery reaches this observer.
    ext->setDelegate(&observer);
    ObservedPtyHub* hub = nullptr;
    EquipmentExt* kova = addHub(hubsim::Family::Kova, "ttyUSB2", &hub);
    ASSERT_NE(kova, nullptr);
    // Checked as soon as the facade is found; the text is expected only after the wait on the next
    // line.
    EXPECT_FALSE(logged("is Discovered!"));
    ASSERT_TRUE(waitFor([&] { return logged("Sorbel:(VXHUB100001) is Discovered!"); }));
    EXPECT_EQ(kova->delegate(), &observer);

    EquipmentExt* legacy = addHub(hubsim::Family::Legacy, "ttyUSB3");
    ASSERT_NE(legacy, nullptr);
    EXPECT_TRUE(waitFor([&] { return logged("Legacy:(ttyUSB3) is Discovered!"); }));
    // The handler is called directly while both hubs are still plugged in, so the facades can
    // still be asked for their names.
    observer.onEquipmentLost(legacy);
    EXPECT_TRUE(logged("Legacy:(ttyUSB3) is Lost!"));
    observer.onEquipmentLost(kova);
    EXPECT_TRUE(logged("Sorbel:(VXHUB100001) is Lost!"));
}

// A device as the observer sees it when its link is gone: no helper, only its address.
class BareKovaDevice : public zucore::comm::Equipment
{
public:
    // `family` belongs to the base class, so it is set in the body and not in the initializer
    // list. 1 is the value the fixture matches for Kova hubs.
    BareKovaDevice(int link, std::string port) : link_(link), port_(std::move(port)) { family = 1; }
    std::string portName() const override { return port_; }
    // The same address for both links; the test shows when it is used and when the port name is.
    zucore::comm::NetAddress netAddress() const override { return {"192.168.1.20", 7009}; }
    int linkType() const override { return link_; }

private:
    int link_;
    std::string port_;
};

TEST_F(Observer, ANamelessKovaHubIsReportedLostByItsPortOrAddress)
{
    const struct {
        int link;
        const char* port;
        QString message;
    } rows[] = {
        {1, "", "Sorbel:(192.168.1.20:7009) is Lost!"},
        {2, "ttyS7", "Sorbel:(ttyS7) is Lost!"},
    };
    EquipmentIDelegateimpl observer;
    for (const auto& r : rows) {
        BareKovaDevice device(r.link, r.port);
        EquipmentExt facade;
        ASSERT_TRUE(facade.init(&device));
        logFrom = bar->htmlLog().size();
        observer.onEquipmentLost(&facade);
        EXPECT_TRUE(logged(r.message)) << r.message.toStdString() << " in " << bar->htmlLog().mid(logFrom).toStdString();
        // Detached while the device still exists; both are locals of this round and end with it.
        facade.detach();
    }
}

// Result 10 on a legacy start opens a question. No must send nothing and Yes must send exactly one
// "start".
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
        // The block ends this log before the next begins, so the handlers are put back in order.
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
    // Lets the remaining pool tasks end before the exact count, so a second start sent from one of
    // them is not overlooked.
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(hub->taken("start"), before + 1);
}

// Two hubs are waited for. The answer of the first takes the pending set from 2 to 1 and keeps the
// hint; the loss of the second empties it and hides the hint.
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
    // 17 is the command whose answer takes a hub off the pending list. The result code keeps its
    // default.
    zeroed.RequireCode = 17;
    observer.onResult(&zeroed, a);
    EXPECT_TRUE(gui.isSearchingHintShown());
    EXPECT_EQ(observer.pendingZero().size(), 1);
    // Only the handler is called; the hub itself stays plugged in.
    observer.onEquipmentLost(b);
    EXPECT_FALSE(gui.isSearchingHintShown());
    EXPECT_TRUE(observer.pendingZero().isEmpty());
}

}  // namespace
