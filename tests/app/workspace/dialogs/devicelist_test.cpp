// The candidate device list and the "Equipment list" dialog over the real device
// managers, with simulated hubs on pseudo-terminals.
#include "tests/app/workspace/dialogs/dialogs_fixture.h"

#include "app/actorsetup/sensormap/mapnodes.h"
#include "app/workspace/candidateactorsdlg.h"
#include "app/workspace/candidatewizard.h"
#include "app/workspace/labelfit.h"
#include "app/workspace/modematchhintdlg.h"
#include "app/workspace/routerpair.h"
#include "app/workspace/ssidconfirmdialog.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "platform/netif/netif.h"
#include "platform/ports/portsource.h"
#include "tests/support/prompts/modaldriver.h"
#include "tools/hubsim/hub.h"
#include "tools/hubsim/ptylink.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/hostaddresssource.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/requireresult.h"
#include "zucore/comm/serialportmanager.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/solver/actorsmanager.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMovie>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTranslator>
#include <QToolTip>

#include <algorithm>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QThreadPool>
#include <QTimer>

#include <memory>
#include <random>

// Lets a QVariant hold this pointer type, which the connect case needs to read the argument of
// `connectingEquipment` back from its QSignalSpy with value<Equipment*>(). The macro specialises a
// Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(zucore::comm::Equipment*)

namespace {

using dialogstest::DialogsFixture;
using zucore::EquipmentExt;
using zucore::EquipmentsManagerExt;
using zucore::comm::Equipment;
using zucore::comm::EquipmentsManager;

// The same value as Qt's QMessageBox::Ok. It goes in as the second argument of `expectMessage`,
// where the scan failure case passes QMessageBox::Retry and Cancel: the button a scripted prompt
// is answered with.
constexpr int kOkPressed = 0x400;

// The base for the cases' Kova hubs; a case takes the copy and changes the fields it is about,
// such as identity, sensors, routers or failures. The identity is left at the simulator's default,
// which the rows and lost messages show as VXHUB100001, so a change of that default breaks those
// expectations.
hubsim::Config kovaConfig()
{
    hubsim::Config c;
    c.family = hubsim::Family::Kova;
    c.sensors = hubsim::makeSensors("1-17");
    c.dataFrequency = 0;
    hubsim::wire::parseVersion("1.0.0.0", c.boot);
    hubsim::wire::parseVersion("1.0.2.0", c.app);
    return c;
}

// A hub of the other family, reported as family 0. Its rows are named by port, as "Legacy:COM3",
// and carry a Connect button but no Setup button, so the cases use it as the contrast to a Kova
// hub.
hubsim::Config legacyConfig()
{
    hubsim::Config c;
    c.family = hubsim::Family::Legacy;
    c.sensors = hubsim::makeSensors("1-3");
    c.dataFrequency = 0;
    return c;
}

// A simulated hub together with the pseudo-terminal it answers on, running from construction to
// destruction. The manager learns of it when the result of `port` is added to the port source, so
// a hub can run before it is "plugged in".
struct PtyHub {
    explicit PtyHub(hubsim::Config config) : hub(std::move(config)), link(hub)
    {
        // A plain EXPECT, since the ASSERT macros return from the function and cannot be used in a
        // constructor. After a failed open the case goes on and fails again where it waits for the
        // device.
        EXPECT_TRUE(link.open());
        link.start();
    }
    ~PtyHub() { link.stop(); }
    // The name is what rows and messages show and may be anything, so "COM3" works here on a
    // pseudo-terminal; the path is the slave end that is really opened.
    platform::PortInfo port(const QString& name) const
    {
        platform::PortInfo p;
        p.name = name;
        p.path = QString::fromStdString(link.slavePath());
        return p;
    }
    // Counts how often the hub took a command by going through its whole log; each comparison adds
    // 0 or 1. The log runs from the hub's start, so cases compare totals, for example 2 scans
    // after going back and forth in the wizard.
    size_t taken(const std::string& command) const
    {
        size_t n = 0;
        for (const auto& r : hub.commandLog())
            n += r.name == command;
        return n;
    }
    // Declared before `link`, which is built from it: members are made in this order and destroyed
    // in reverse, so the link goes first and does not outlast its hub.
    hubsim::Hub hub;
    hubsim::PtyLink link;
};

// A bare observer of the device manager. Cases install it before a dialog opens to learn the
// facade of a hub, and afterwards check that the dialog has put it back.
struct Observer : EquipmentsManagerExt::IEquipmentsDelegate {
    std::vector<EquipmentExt*> found;
    int lost = 0;
    void onNewEquipment(EquipmentExt* e) override { found.push_back(e); }
    void onEquipmentLost(EquipmentExt*) override { ++lost; }
};

// Runs the process-wide device managers over a scripted port source. A case adds a hub, waits in
// the event loop until the managers have found it, then looks at a list that is either the
// managers' delegate or inside a dialog. Nothing is found at once, so checks that depend on
// discovery go through `waitFor`.
class DeviceList : public DialogsFixture
{
public:
    // Runs once before the first case of a suite. The fixtures derived from this one inherit it,
    // so it also runs for each of their suites in the same process.
    static void SetUpTestSuite() { dialogstest::startSolverServices(); }

protected:
    void SetUp() override
    {
        DialogsFixture::SetUp();
        // Network search is switched off before the managers start, so lists shown by a case look
        // at serial devices alone; the cases about network rows or the search turn it on for
        // themselves.
        settings->setValue(QStringLiteral("Settings/General/EnableWifi"), false);
        manager = EquipmentsManager::instance();
        // Installed before `initialize`, so the manager starts on the ports a case adds and not on
        // those of the machine that runs the tests.
        manager->setPortSource(&ports);
        ASSERT_TRUE(manager->initialize(EquipmentsManager::kSerial));
        ext = EquipmentsManagerExt::instance();
        ASSERT_TRUE(ext->initialize(manager));
    }
    void TearDown() override
    {
        // The order of this teardown matters. The observer goes first so that nothing below calls
        // into a list, then the actors, then work still running, then the facades, and then the
        // devices they wrap.
        ext->setDelegate(nullptr);
        zucore::solver::ActorsManager& actors = zucore::solver::ActorsManager::instance();
        // Takes the last actor until none is left, so no index shifts under the loop and the next
        // case starts without actors.
        while (actors.actorCount() > 0)
            actors.removeActor(actors.actorAt(actors.actorCount() - 1), true);
        // Tasks on the shared thread pool may still use a device and may post events when they
        // end. Waiting for them and then delivering what they posted has to come before the
        // facades and devices are released.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        ext->release();
        manager->release();
        // The device manager outlives the test; the port source does not.
        manager->setPortSource(nullptr);
        // The hubs stop after the manager has let go of its devices, so no device is left reading
        // from a pseudo-terminal that has been closed under it.
        hubs.clear();
        DialogsFixture::TearDown();
    }
    // Starts the hub first and announces its port second, so the manager finds something that
    // answers. The reference stays valid when more hubs are added, because the vector holds
    // pointers and the hubs themselves do not move.
    PtyHub& addHub(hubsim::Config config, const QString& portName)
    {
        hubs.push_back(std::make_unique<PtyHub>(std::move(config)));
        ports.add(hubs.back()->port(portName));
        return *hubs.back();
    }
    // Finds a row by the device's port and not by its text, which changes once an identity
    // arrives. Returns null while the device has no row, so callers can poll with it or use it to
    // show that a row is gone.
    static QTreeWidgetItem* rowByPort(ytCandidateActorList& list, const std::string& port)
    {
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list.topLevelItem(i);
            if (Equipment* e = list.equipmentOf(row))
                if (e->portName() == port)
                    return row;
        }
        return nullptr;
    }
    // Column 1 holds the text a user reads for the device. A missing row gives an empty string,
    // which lets `waitFor` compare the text before the row exists.
    static QString textOf(ytCandidateActorList& list, const std::string& port)
    {
        QTreeWidgetItem* row = rowByPort(list, port);
        return row ? row->text(1) : QString();
    }
    // Asks the manager for its current facades on every call, so the answer is not a stale pointer
    // from an earlier discovery. A facade without a device is passed over before its port is read.
    EquipmentExt* facadeByPort(const std::string& port)
    {
        std::vector<EquipmentExt*> all;
        ext->equipments(all);
        for (EquipmentExt* f : all)
            if (f->equipment() && f->equipment()->portName() == port)
                return f;
        return nullptr;
    }

    EquipmentsManager* manager = nullptr;
    EquipmentsManagerExt* ext = nullptr;
    platform::ScriptedPortSource ports;
    std::vector<std::unique_ptr<PtyHub>> hubs;
};

TEST_F(DeviceList, ThePicturesItNamesResolve)
{
    CandidateActorsDlg dialog(nullptr, {});
    struct Case {
        const char* path;
        QSize size;
    } cases[] = {{":/pic/resources/pic/connect.png", {68, 23}},
                 {":/pic/resources/pic/setup.png", {68, 23}},
                 {":/icon/resources/icon/net_port_highlight.png", {16, 16}},
                 {":/icon/resources/icon/serial_port_highlight.png", {16, 16}}};
    // A resource that cannot be found loads as a null pixmap of size 0x0, so comparing sizes
    // catches a wrong path as well as a picture of the wrong shape.
    for (const Case& c : cases)
        EXPECT_EQ(QPixmap(QLatin1String(c.path)).size(), c.size) << c.path;
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_TRUE(label && label->movie());
    EXPECT_EQ(label->movie()->fileName(), ":/movie/resources/movie/search.gif");
    // A valid movie with more than one frame shows that the file decodes and is an animation; the
    // running state shows that the dialog has started it.
    EXPECT_TRUE(label->movie()->isValid());
    EXPECT_GT(label->movie()->frameCount(), 1);
    EXPECT_EQ(label->movie()->state(), QMovie::Running);
}

// The caller's map goes from family to a number in which 1 admits the network link and 2 the
// serial one, so 3 admits both. With Wi-Fi off, {1,3} refuses family 1 on link 1 and still takes
// link 2, while {0,3} takes family 0 on link 1. A family missing from the map is refused.
TEST_F(DeviceList, FilterFollowsTheWifiSwitchTheFamilyTheLinkAndTheCaller)
{
    struct Case {
        bool wifi;
        std::map<int, int> callerFilter;  // empty: the default
        int family, link;
        bool listed;
    } cases[] = {
        {true, {}, 1, 1, true},   {true, {}, 1, 2, true},   {true, {}, 0, 2, true},   {true, {}, 0, 1, false},
        {false, {}, 1, 1, false}, {false, {}, 1, 2, true},  {false, {}, 0, 2, true},  {false, {}, 0, 1, false},
        {true, {{1, 1}}, 1, 1, true},  {true, {{1, 1}}, 1, 2, false}, {true, {{1, 1}}, 0, 2, false},
        {false, {{1, 3}}, 1, 1, false}, {false, {{1, 3}}, 1, 2, true}, {false, {{0, 3}}, 0, 1, true},
        {true, {{0, 2}}, 1, 2, false}, {true, {{-1, 3}}, -1, 2, true},
    };
    for (const Case& c : cases) {
        // Set before the list is built, and a new list is built for each case, so no case sees the
        // switch or the filter of the one before.
        settings->setValue(QStringLiteral("Settings/General/EnableWifi"), c.wifi);
        ytCandidateActorList list;
        if (!c.callerFilter.empty())
            list.setFilter(c.callerFilter);
        EXPECT_EQ(list.accepts(c.family, c.link), c.listed)
            << "wifi " << c.wifi << " family " << c.family << " link " << c.link << " caller filter entries "
            << c.callerFilter.size();
    }
}

TEST_F(DeviceList, SerialRowsShowIdentityOrPortAndFollowTheDevices)
{
    // The limit is 19 characters. "Legacy:" is 7 and "ttyUSB_longe" is 12, which just fits;
    // "ttyUSB_longer" makes 20, so the first 19 are kept and three dots follow.
    EXPECT_EQ(ytCandidateActorList::shortened(QStringLiteral("Legacy:ttyUSB_longe")), "Legacy:ttyUSB_longe");
    EXPECT_EQ(ytCandidateActorList::shortened(QStringLiteral("Legacy:ttyUSB_longer")), "Legacy:ttyUSB_longe...");

    ytCandidateActorList list;
    ext->setDelegate(&list);
    list.rebuild(false);
    addHub(kovaConfig(), QStringLiteral("ttyUSB0"));
    addHub(legacyConfig(), QStringLiteral("COM3"));
    addHub(legacyConfig(), QStringLiteral("ttyUSB_longer"));
    // Waiting for the row count alone is not enough: a serial Kova row shows its port until the
    // hub has answered the identity query, and the checks below need the identity.
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 3 && textOf(list, "ttyUSB0") == "VXHUB100001"; }))
        << list.rowCount() << " " << textOf(list, "ttyUSB0").toStdString();
    EXPECT_EQ(textOf(list, "COM3"), "Legacy:COM3");
    EXPECT_EQ(textOf(list, "ttyUSB_longer"), "Legacy:ttyUSB_longe...");

    QTreeWidgetItem* kova = rowByPort(list, "ttyUSB0");
    QTreeWidgetItem* legacy = rowByPort(list, "COM3");
    ASSERT_TRUE(list.connectButton(kova) && list.setupButton(kova));
    EXPECT_EQ(list.connectButton(kova)->text(), "Connect");
    EXPECT_EQ(list.setupButton(kova)->text(), "Setup");
    EXPECT_TRUE(list.connectButton(legacy));
    EXPECT_EQ(list.setupButton(legacy), nullptr);
    EXPECT_EQ(list.facadeOf(kova), facadeByPort("ttyUSB0"));
    // With an identity the tool tip is the identity followed by the port in brackets. A device
    // that has none leaves the front empty, so everything stands in the brackets.
    EXPECT_EQ(list.toolTipOf(kova), "VXHUB100001(ttyUSB0)");
    EXPECT_EQ(list.toolTipOf(legacy), "(Legacy:COM3)");

    ports.remove(QStringLiteral("COM3"));
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 2; }));
    // Searched for again, since the pointer `legacy` must not be used once its row has gone. The
    // lost messages name the device the same way as its row: by port for this one, by identity for
    // the Kova hub further down.
    EXPECT_EQ(rowByPort(list, "COM3"), nullptr);
    EXPECT_EQ(bar->currentText(), "Legacy:(COM3) is Lost!");
    ports.remove(QStringLiteral("ttyUSB0"));
    ASSERT_TRUE(waitFor([&] { return list.rowCount() == 1; }));
    EXPECT_EQ(bar->currentText(), "Sorbel(VXHUB100001) is Lost!");

    // A rebuild lists what the manager knows now.
    list.rebuild(false);
    // Both the list's own count and the tree's are checked, so a row left behind in one of them by
    // the rebuild would show.
    EXPECT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.topLevelItemCount(), 1);
}

// The five bytes replace the start of the default identity: "VXHUB100001" becomes "<i>&<100001",
// which is both markup and a bare ampersand if it is taken for HTML.
TEST_F(DeviceList, AHubIdentityWithMarkupIsShownLiterally)
{
    hubsim::Config config = kovaConfig();
    const char identity[5] = {'<', 'i', '>', '&', '<'};
    std::copy(identity, identity + 5, config.identity);
    ytCandidateActorList list;
    ext->setDelegate(&list);
    list.rebuild(false);
    list.resize(400, 100);
    list.show();
    addHub(config, QStringLiteral("ttyUSB6"));
    const QString shown = QStringLiteral("<i>&<100001");
    ASSERT_TRUE(waitFor([&] { return textOf(list, "ttyUSB6") == shown; })) << textOf(list, "ttyUSB6").toStdString();
    QTreeWidgetItem* row = rowByPort(list, "ttyUSB6");
    // The list needs a size and must be shown before this, or the row has no rectangle to point
    // at. The hand-made mouse move then goes to the viewport, which is the widget that receives
    // mouse events in an item view.
    const QPoint at = list.visualItemRect(row).center();
    QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    // The tool tip may hold escaped text, so it is turned from HTML to plain text before
    // comparing. Escaped brackets come back as typed, while a raw "<i>" would be swallowed as a
    // tag and the strings would differ.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), shown + QStringLiteral("(ttyUSB6)"));
    QToolTip::hideText();
}

// The filter {1,2} takes family 1 on the serial link, so a legacy hub, family 0, gets no row. The
// case waits until the device's family is known before pulling the port, since the message is
// worded by family.
TEST_F(DeviceList, ALostDeviceWithoutARowStillPostsItsMessage)
{
    ytCandidateActorList list;
    list.setFilter({{1, 2}});
    ext->setDelegate(&list);
    list.rebuild(false);
    Observer seen;
    addHub(legacyConfig(), QStringLiteral("COM4"));
    ASSERT_TRUE(waitFor([&] { return facadeByPort("COM4") && facadeByPort("COM4")->equipment()->family == 0; }));
    EXPECT_EQ(list.rowCount(), 0);
    ports.remove(QStringLiteral("COM4"));
    ASSERT_TRUE(waitFor([&] { return bar->currentText() == "Legacy:(COM4) is Lost!"; }));
}

TEST_F(DeviceList, ConnectStartsTheHubAndADeviceWithActorsIsNeverListed)
{
    ytCandidateActorList list;
    ext->setDelegate(&list);
    list.rebuild(false);
    PtyHub& hub = addHub(kovaConfig(), QStringLiteral("ttyUSB1"));
    ASSERT_TRUE(waitFor([&] { return list.connectButton(rowByPort(list, "ttyUSB1")) != nullptr; }));
    // The spies start after the row is ready, so each count below belongs to the one click. The
    // `true` in `changeDelegate` is the mark of a connection; showing and hiding a list emits the
    // same signal with `false`.
    QSignalSpy delegates(&list, &ytCandidateActorList::changeDelegate);
    QSignalSpy connecting(&list, &ytCandidateActorList::connectingEquipment);
    EquipmentExt* facade = facadeByPort("ttyUSB1");
    list.connectButton(rowByPort(list, "ttyUSB1"))->click();
    ASSERT_EQ(delegates.size(), 1);
    EXPECT_TRUE(delegates.at(0).at(0).toBool());
    ASSERT_EQ(connecting.size(), 1);
    EXPECT_EQ(connecting.at(0).at(0).value<Equipment*>(), facade->equipment());
    ASSERT_TRUE(waitFor([&] { return !facade->actors().empty(); }));
    EXPECT_GE(hub.taken("start"), 1u);

    // There are two ways into the list, a rebuild and the manager's report of a new device, and a
    // device that has actors has to be kept out on both, so each is tried.
    list.rebuild(false);
    EXPECT_EQ(rowByPort(list, "ttyUSB1"), nullptr);
    list.onNewEquipment(facade);
    EXPECT_EQ(rowByPort(list, "ttyUSB1"), nullptr);
}

// Counts the failed identity answers that reach the list.
class CountingList : public ytCandidateActorList
{
public:
    int onResult(zucore::comm::RequireResult* result, EquipmentExt* facade) override
    {
        if (result->Type() == 1 && result->RequireCode == 5)
            ++identityFailures;
        // The result goes on to the real handler after it was counted, so the retry behaviour
        // under test is unchanged.
        return ytCandidateActorList::onResult(result, facade);
    }
    int identityFailures = 0;
};

// Every identity query is refused, so the first one and its three repeats make 4 failures. The
// interval is cut to 50 ms so that the repeats come quickly and the quiet second afterwards spans
// 20 intervals.
TEST_F(DeviceList, AFailingIdentityIsAskedAgainAtMostThreeTimes)
{
    hubsim::Config config = kovaConfig();
    config.failures.push_back({hubsim::Failure::AckRefuse, 0, "identity"});
    CountingList list;
    list.setIdentityRetryInterval(50);
    list.show();
    ext->setDelegate(&list);
    list.rebuild(false);
    PtyHub& hub = addHub(config, QStringLiteral("ttyUSB2"));
    ASSERT_TRUE(waitFor([&] { return list.identityFailures >= 4; })) << list.identityFailures;
    // What the hub has taken so far is kept and compared again after the wait. A `waitFor` whose
    // condition is always false just runs the event loop for the given time, which would let a
    // further query go out if one were planned.
    const size_t sent = hub.taken("identity");
    // Well past three more intervals: no fifth query.
    waitFor([] { return false; }, 1000);
    EXPECT_EQ(list.identityFailures, 4);
    EXPECT_EQ(hub.taken("identity"), sent);
    QTreeWidgetItem* row = rowByPort(list, "ttyUSB2");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1), "ttyUSB2");
}

// A network device as the list sees it: no link, an address and the Kova family.
class NetworkDevice : public Equipment
{
public:
    // Family 1 on link 1 is the pair the default filter admits when Wi-Fi is on. The empty port
    // name leaves the address as the thing the row can show.
    NetworkDevice() { family = 1; }
    std::string portName() const override { return {}; }
    zucore::comm::NetAddress netAddress() const override { return {"192.168.1.20", 7009}; }
    int linkType() const override { return 1; }
};

TEST_F(DeviceList, ANetworkRowGetsItsConnectButtonOnlyWithAnIdentityOrHostAddress)
{
    settings->setValue(QStringLiteral("Settings/General/EnableWifi"), true);
    struct Case {
        const char* label;
        std::function<std::unique_ptr<zucore::comm::RequireResult>()> answer;
        QString text;
    } cases[] = {
        {"identity",
         [] {
             auto r = std::make_unique<zucore::comm::HubPidResult>();
             r->pid = "<b>X</b>100002";
             return std::unique_ptr<zucore::comm::RequireResult>(std::move(r));
         },
         "<b>X</b>100002"},
        {"host address",
         [] {
             auto r = std::make_unique<zucore::comm::HostAddressResult>();
             r->address = zucore::comm::NetAddress("192.168.1.20", 7010);
             return std::unique_ptr<zucore::comm::RequireResult>(std::move(r));
         },
         "192.168.1.20:7010"},
    };
    for (const Case& c : cases) {
        // Turned on again for every case because the tool tip part below switches it off.
        settings->setValue(QStringLiteral("Settings/General/EnableWifi"), true);
        // The device, its facade and the list are made in this order and so destroyed in reverse,
        // the list first and the device last.
        NetworkDevice device;
        EquipmentExt facade;
        ASSERT_TRUE(facade.init(&device));
        ytCandidateActorList list;
        list.onNewEquipment(&facade);
        QTreeWidgetItem* row = list.rowOf(&device);
        ASSERT_NE(row, nullptr) << c.label;
        EXPECT_EQ(row->text(1), "192.168.1.20(7009)");
        EXPECT_EQ(list.toolTipOf(row), "192.168.1.20(7009)");
        EXPECT_EQ(list.connectButton(row), nullptr);
        // The list makes itself the facade's delegate when it takes the row, which is why the end
        // of the loop clears the delegate and detaches the device while all three still exist.
        EXPECT_EQ(facade.delegate(), &list);
        std::unique_ptr<zucore::comm::RequireResult> answer = c.answer();
        list.onResult(answer.get(), &facade);
        EXPECT_EQ(row->text(1), c.text) << c.label;
        // Device texts stay plain in the tool tip too (shown without the network search).
        settings->setValue(QStringLiteral("Settings/General/EnableWifi"), false);
        list.resize(400, 100);
        list.show();
        const QPoint at = list.visualItemRect(row).center();
        QMouseEvent move(QEvent::MouseMove, at, list.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(list.viewport(), &move);
        // The tool tip keeps the device's own address although the row text has changed to the
        // answer by now.
        EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), "192.168.1.20(7009)");
        QToolTip::hideText();
        EXPECT_NE(list.connectButton(row), nullptr) << c.label;
        facade.setDelegate(nullptr);
        facade.detach();
    }
}

// Stands in for the network search, so showing a list needs no network. `start` returns the code
// the case sets, and the two counters tell whether showing and hiding came in a pair.
class ScriptedSearch : public ytCandidateActorList::SearchControl
{
public:
    int start() override
    {
        ++starts;
        return code;
    }
    void stop() override { ++stops; }
    int code = 0;
    int starts = 0;
    int stops = 0;
};

TEST_F(DeviceList, ShowingStartsTheSearchAndReportsItsCode)
{
    settings->setValue(QStringLiteral("Settings/General/EnableWifi"), true);
    struct Case {
        int code;
        QString status;   // expected status text, or empty
        QString warning;  // expected box, or empty
    } cases[] = {
        {0, {}, {}},
        {1, "Net address changed!", {}},
        {2, "A new net address is configured!", {}},
        // No network address: said in the bar, no box each time the list opens.
        {3, "Warning: No network address: network hubs are found once this computer has one.", {}},
    };
    ScriptedSearch search;
    // The search control is shared by all lists and points at a local object, so it is reset with
    // null before the object goes out of scope, here and for the second object below.
    ytCandidateActorList::setSearchControl(&search);
    for (const Case& c : cases) {
        // A known text goes into the bar first. Code 0 must post nothing, and that can be seen
        // from "before" still standing there.
        bar->message(QStringLiteral("before"), false, false);
        search.code = c.code;
        search.starts = search.stops = 0;
        if (!c.warning.isEmpty())
            prompts->expectMessage(c.warning, kOkPressed);
        ytCandidateActorList list;
        QSignalSpy delegates(&list, &ytCandidateActorList::changeDelegate);
        list.show();
        EXPECT_EQ(search.starts, 1);
        EXPECT_EQ(bar->currentText(), c.status.isEmpty() ? QStringLiteral("before") : c.status) << c.code;
        list.hide();
        EXPECT_EQ(search.stops, 1);
        // One signal covers showing and hiding together, and it carries `false`, unlike the one a
        // click on Connect sends.
        ASSERT_EQ(delegates.size(), 1);
        EXPECT_FALSE(delegates.at(0).at(0).toBool());
        prompts->verify();
    }
    ytCandidateActorList::setSearchControl(nullptr);

    // With Wi-Fi off the list must leave the search alone. Neither counter goes down, so a sum of
    // 0 means that both are 0.
    settings->setValue(QStringLiteral("Settings/General/EnableWifi"), false);
    ScriptedSearch unused;
    ytCandidateActorList::setSearchControl(&unused);
    {
        ytCandidateActorList list;
        list.show();
        list.hide();
    }
    EXPECT_EQ(unused.starts + unused.stops, 0);
    ytCandidateActorList::setSearchControl(nullptr);
}

TEST_F(DeviceList, ConnectInTheDialogClosesItAndStartsTheHub)
{
    Observer previous;
    ext->setDelegate(&previous);
    PtyHub& hub = addHub(kovaConfig(), QStringLiteral("ttyUSB4"));
    // The hub has to be found before the dialog is built, as its facade is what the steps inside
    // the dialog look up.
    ASSERT_TRUE(waitFor([&] { return previous.found.size() == 1; }));
    EquipmentExt* facade = previous.found.front();
    CandidateActorsDlg dialog(nullptr, {});
    ytCandidateActorList* list = dialog.list();
    // Queued before `exec`, the step runs once the dialog's event loop does, and waits there for
    // the button. With the dialog as its context it cannot fire after the dialog is gone.
    QTimer::singleShot(0, &dialog, [&] {
        ASSERT_TRUE(waitFor([&] { return list->connectButton(list->rowOf(facade->equipment())) != nullptr; }));
        list->connectButton(list->rowOf(facade->equipment()))->click();
    });
    // Starts as a real facade so that the null afterwards proves the dialog wrote to it. In this
    // mode the dialog connects the hub itself, so the result is Rejected and no device is handed
    // back.
    EquipmentExt* chosen = facade;
    EXPECT_EQ(dialog.exec(&chosen), QDialog::Rejected);
    EXPECT_EQ(chosen, nullptr);
    ASSERT_TRUE(waitFor([&] { return !facade->actors().empty(); }));
    EXPECT_GE(hub.taken("start"), 1u);
}

TEST_F(DeviceList, TheModeHintLightsTheBonesOfAStartedDevicesSensors)
{
    // The Kova map places these ids on joints 0-15 and 18.
    hubsim::Config config = kovaConfig();
    config.sensors = hubsim::makeSensors("1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129");
    ytCandidateActorList list;
    ext->setDelegate(&list);
    list.rebuild(false);
    addHub(config, QStringLiteral("ttyUSB5"));
    ASSERT_TRUE(waitFor([&] { return list.connectButton(rowByPort(list, "ttyUSB5")) != nullptr; }));
    EquipmentExt* facade = list.facadeOf(rowByPort(list, "ttyUSB5"));
    list.connectButton(rowByPort(list, "ttyUSB5"))->click();
    ASSERT_TRUE(waitFor([&] { return !facade->actors().empty(); }));

    ModeMatchHintDlg dialog;
    // `ask` blocks until a button is pressed, so the press is queued first. Continue is the answer
    // that makes it return 1.
    QTimer::singleShot(0, &dialog, [&] { dialog.findChild<QPushButton*>("btnContinue")->click(); });
    EXPECT_EQ(dialog.ask(facade->actors().front()), 1);
    QSet<int> lit;
    for (BoneNode* n : dialog.view()->boneNodes())
        if (n->isVisible())
            lit.insert(n->boneId());
    // The node numbers come from the joint plus one. Joints 0-15 and 18 give 401-416 and 419 in
    // the 400 range; the 200 range lights 201, 208-216 and 219, for joints 0, 7-15 and 18; 9, 10
    // and 11 stand for joints 8, 9 and 10.
    QSet<int> expected = {9, 10, 11, 201, 219, 419};
    for (int id = 208; id <= 216; ++id)
        expected.insert(id);
    for (int id = 401; id <= 416; ++id)
        expected.insert(id);
    EXPECT_EQ(lit, expected);
}

// In mode 2 the dialog is a chooser. Connect returns the facade with the result Rejected, OK
// returns null with Accepted, and in both cases the hub must not have been told to start.
TEST_F(DeviceList, PickModeHandsTheDeviceBackAndSendsNothing)
{
    Observer previous;
    ext->setDelegate(&previous);
    PtyHub& hub = addHub(kovaConfig(), QStringLiteral("ttyUSB3"));
    ASSERT_TRUE(waitFor([&] { return previous.found.size() == 1; }));
    EquipmentExt* facade = previous.found.front();

    struct Case {
        const char* label;
        bool connect;
        int result;
        EquipmentExt* chosen;
    } cases[] = {{"Connect", true, QDialog::Rejected, facade}, {"OK", false, QDialog::Accepted, nullptr}};
    for (const Case& c : cases) {
        CandidateActorsDlg dialog(nullptr, {});
        dialog.setMode(2);
        EXPECT_EQ(dialog.windowTitle(), "Equipment list");
        EXPECT_EQ(dialog.size(), QSize(370, 235));
        ytCandidateActorList* list = dialog.list();
        // Even the OK case waits for the Connect button, so that null comes back although a device
        // was there to choose.
        QTimer::singleShot(0, &dialog, [&] {
            ASSERT_TRUE(waitFor([&] { return list->connectButton(list->rowOf(facade->equipment())) != nullptr; }));
            if (c.connect)
                list->connectButton(list->rowOf(facade->equipment()))->click();
            else
                dialog.findChild<QPushButton*>(QStringLiteral("OK"))->click();
        });
        // A marker that is neither null nor a real facade. It is compared and not dereferenced,
        // and shows that the dialog wrote the result in both cases.
        EquipmentExt* chosen = reinterpret_cast<EquipmentExt*>(0x1);
        EXPECT_EQ(dialog.exec(&chosen), c.result) << c.label;
        EXPECT_EQ(chosen, c.chosen) << c.label;
    }
    EXPECT_EQ(hub.taken("start"), 0u);
    // The observer from before the dialogs is back.
    EXPECT_EQ(ext->setDelegate(&previous), &previous);
    EXPECT_EQ(previous.lost, 0);
}

// Plugs and unplugs two hubs 500 times under an open dialog. The ports change faster than
// discovery can follow in most rounds, so rows are added, dropped and overtaken in many orders,
// and the list is checked after each round.
TEST_F(DeviceList, HubsComingAndGoingWhileTheDialogIsOpenLeaveNoStaleRowOrObserver)
{
    Observer previous;
    ext->setDelegate(&previous);
    // These hubs do not go through `addHub`, as that would announce their ports at once; here the
    // loop adds and removes the ports itself.
    hubs.push_back(std::make_unique<PtyHub>(kovaConfig()));
    hubs.push_back(std::make_unique<PtyHub>(legacyConfig()));
    const QString names[2] = {QStringLiteral("ttyUSB10"), QStringLiteral("ttyUSB11")};
    // Every row shows a live device the manager knows, once, through its live facade (a
    // deleted one would be caught by the address sanitizer here).
    auto consistent = [&](ytCandidateActorList* list) {
        // Checks the list from several sides: its own count agrees with the tree, it has no more
        // rows than the manager has known devices, and each row has a distinct device whose facade
        // points back to it and reports to this list.
        if (list->topLevelItemCount() != list->rowCount())
            return false;
        if (size_t(list->rowCount()) > manager->serialManager()->knownCount())
            return false;
        QSet<Equipment*> seen;
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            QTreeWidgetItem* row = list->topLevelItem(r);
            Equipment* e = list->equipmentOf(row);
            EquipmentExt* facade = list->facadeOf(row);
            if (!e || !facade || facade->equipment() != e || facade->delegate() != list || seen.contains(e))
                return false;
            seen.insert(e);
        }
        return true;
    };
    int appeared = 0;
    {
        CandidateActorsDlg dialog(nullptr, {});
        ytCandidateActorList* list = dialog.list();
        dialog.show();
        for (int i = 0; i < 500; ++i) {
            // The hubs take turns. Since 5 is odd, the rounds that wait for the row fall on both:
            // round 0 on the first hub, round 5 on the second, round 10 on the first again.
            const int k = i % 2;
            ports.add(hubs[k]->port(names[k]));
            // Sometimes the device is found before it goes, sometimes not.
            if (i % 5 == 0)
                waitFor([&] { return rowByPort(*list, names[k].toStdString()) != nullptr; }, 2000);
            else
                QApplication::processEvents();
            appeared += rowByPort(*list, names[k].toStdString()) != nullptr;
            ports.remove(names[k]);
            QApplication::processEvents();
            ASSERT_TRUE(consistent(list)) << i;
        }
        // Gives reports that are still on their way time to arrive, then checks once more with
        // both ports gone.
        waitFor([] { return false; }, 200);
        ASSERT_TRUE(consistent(list));
        dialog.close();
    }
    // Guards the case against passing without having tested anything: at least one round must
    // really have seen a row.
    EXPECT_GT(appeared, 0);
    // The earlier observer is back; later losses reach it, not the gone list.
    EXPECT_EQ(ext->setDelegate(&previous), &previous);
    // `setDelegate` returns the observer it replaces, so the check above both reads it and leaves
    // it installed for the removals here.
    for (const QString& name : names)
        ports.remove(name);
    QApplication::processEvents();
}

}  // namespace

namespace {

using routerpair::Verdict;

// Limits count bytes: an SSID may have 32, a password 30. Both may fit and still need the long
// form, and a password weighs more than its length: 26 bytes of SSID alone stay Short, while 3
// plus 18 are Long. When both are too long the SSID is the one reported, as the row with 33 and 31
// shows.
TEST(RouterPair, FormsAndRefusalsCountTheBytesSent)
{
    // Twelve characters of three UTF-8 bytes each make 36 bytes. A limit that counted characters
    // would let this name through, as 12 is far below 32.
    const QByteArray chinese = QStringLiteral("无线网络实验室的路由器名字").left(12).toUtf8();
    ASSERT_EQ(chinese.size(), 36);
    struct Row {
        QByteArray ssid;
        QByteArray password;
        Verdict verdict;
    } rows[] = {
        {QByteArray(26, 's'), "", Verdict::Short},
        {QByteArray(27, 's'), "", Verdict::Long},
        {QByteArray(32, 's'), "", Verdict::Long},
        {QByteArray(33, 's'), "", Verdict::LongSsid},
        {"Lab", QByteArray(17, 'p'), Verdict::Short},
        {"Lab", QByteArray(18, 'p'), Verdict::Long},
        {"Lab", QByteArray(30, 'p'), Verdict::Long},
        {"Lab", QByteArray(31, 'p'), Verdict::LongPassword},
        {QByteArray(32, 's'), QByteArray(10, 'p'), Verdict::Long},
        {QByteArray(32, 's'), QByteArray(31, 'p'), Verdict::LongPassword},
        {QByteArray(33, 's'), QByteArray(31, 'p'), Verdict::LongSsid},
        {chinese, "", Verdict::LongSsid},
        {"Lab:5G", "pass", Verdict::BadSsid},
        {"Lab\t5G", "pass", Verdict::BadSsid},
        {QByteArray("Lab\0", 4), "pass", Verdict::BadSsid},
        {"Lab\x7f", "pass", Verdict::BadSsid},
        {"Lab", "pa:ss", Verdict::Short},
        {"Lab", "pa\nss", Verdict::BadPassword},
        {"\xc0\xab\xd6\xd0", "", Verdict::Short},
    };
    // The rows also fix which bytes are refused. A colon or a control character, including NUL and
    // DEL, spoils an SSID; a password may hold a colon but no line break. Bytes that are not valid
    // UTF-8 are accepted, as hubs report such names.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ssid.toStdString() + " / " + std::to_string(row.password.size()));
        EXPECT_EQ(routerpair::check(row.ssid, row.password), row.verdict);
    }
    EXPECT_EQ(routerpair::refusalText(Verdict::LongSsid),
        "We can't support such a long SSID.Make it less than 32 characters.");
    // Long picks a form of the command and refuses nothing, so it has no text to show.
    EXPECT_EQ(routerpair::refusalText(Verdict::Long), QString());
}

// This computer's address as the device layer hands it to hubs.
struct LocalHostSource : zucore::comm::HostAddressSource {
    LocalHostSource()
    {
        platform::NetInterfaceInfo lan;
        lan.name = "eth0";
        lan.up = true;
        lan.running = true;
        lan.addresses.push_back(
            {QHostAddress(QStringLiteral("10.213.0.1")), QHostAddress(QStringLiteral("255.255.255.0"))});
        netifs = platform::FixedNetInterfaces({lan});
    }
    // After the device manager has installed its own.
    void install() { previous = zucore::comm::installHostAddressSource(this); }
    ~LocalHostSource() override
    {
        // Puts back the source that `install` replaced. If `install` was not called there is
        // nothing to restore, and the installed source is left as it is.
        if (previous)
            zucore::comm::installHostAddressSource(previous);
    }
    zucore::comm::NetAddress hostAddress() const override { return address; }
    const platform::NetInterfaceSource* interfaces() const override { return &netifs; }
    // A case can change this while the source is installed. A default NetAddress here is how the
    // cases play a computer without a network address.
    zucore::comm::NetAddress address{"10.213.0.1", 7009};
    platform::FixedNetInterfaces netifs{{}};
    zucore::comm::HostAddressSource* previous = nullptr;
};

// Counts the failed plain results per command id.
class FailureCountingList : public ytCandidateActorList
{
public:
    using ytCandidateActorList::ytCandidateActorList;
    int onResult(zucore::comm::RequireResult* result, EquipmentExt* facade) override
    {
        // Keyed by the command's number, as several queries can fail in one case; 9 is the number
        // seen for the refused router query and 10 for the refused scan. Reading a key that has
        // not failed yet gives 0.
        if (result->Type() == 1 && result->ResultCode != 0)
            ++failures[result->RequireCode];
        return ytCandidateActorList::onResult(result, facade);
    }
    std::map<int, int> failures;
};

// Puts a list in router mode inside a parent widget, fed by one hub on "ttyUSB5". A set-up that
// succeeds hides `holder`, so the cases wait for that as the end of the exchange, and a holder
// that stays visible means the set-up was refused or broke off.
class RouterList : public DeviceList
{
protected:
    void SetUp() override
    {
        DeviceList::SetUp();
        host.install();
    }
    // A hub on a pseudo-terminal whose routers the list shows.
    EquipmentExt* startHub(std::vector<hubsim::wire::RouterItem> routers, const std::string& current,
        std::vector<hubsim::Failure> failures = {})
    {
        hubsim::Config config = kovaConfig();
        config.routers = std::move(routers);
        config.routerName = current;
        config.failures = std::move(failures);
        hub = &addHub(config, QStringLiteral("ttyUSB5"));
        EquipmentExt* facade = nullptr;
        // The condition assigns the facade while it polls. On a timeout the function returns null
        // after a recorded failure, so callers assert on the result before they use it.
        EXPECT_TRUE(waitFor([&] { return (facade = facadeByPort("ttyUSB5")) != nullptr; }));
        return facade;
    }
    void showRouters(EquipmentExt* facade)
    {
        holder.resize(470, 336);
        // Owned by `holder` and deleted with it. A case that wants the routers a second time calls
        // the list's own `showRouters`, because this helper would create another list.
        list = new FailureCountingList(&holder);
        list->setListType(ytCandidateActorList::RouterList);
        list->setIdentityRetryInterval(50);
        list->resize(450, 266);
        holder.show();
        // The list becomes the facade's delegate before it asks for routers, or the hub's first
        // answers would go elsewhere.
        facade->setDelegate(list);
        list->showRouters(facade->equipment());
    }
    QTreeWidgetItem* rowNamed(const QString& name) const
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name)
                return list->topLevelItem(i);
        return nullptr;
    }
    // The list ends in a row whose text is empty because it carries the "Refresh SSID" button, and
    // finding it means a scan has been listed. A hidden router has an empty name too, so the case
    // with hidden routers waits for a row count instead.
    bool routersShown() const { return list->topLevelItemCount() > 0 && rowNamed("") != nullptr; }
    QStringList texts(int column) const
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            out << list->topLevelItem(i)->text(column);
        return out;
    }
    // The router the hub was told to join, as "name/password" (command 23 or 68).
    std::vector<std::string> routerCommands() const
    {
        // Returns the names of the set-up commands in the order the hub took them, leaving out
        // everything else in the log. A frame whose second byte is 16 gets "/long" added, which is
        // how cases tell the two forms of the command apart.
        std::vector<std::string> out;
        for (const auto& r : hub->hub.commandLog())
            if (r.name == "set-router" || r.name == "set-host")
                out.push_back(r.name + (r.frame.size() > 1 && r.frame[1] == 16 ? "/long" : ""));
        return out;
    }

    LocalHostSource host;
    QWidget holder;
    FailureCountingList* list = nullptr;
    // Points at the hub started last; it is owned by `hubs`, so it must not be used after the base
    // teardown has cleared that.
    PtyHub* hub = nullptr;
};

bool sameIcon(const QIcon& icon, const QString& path)
{
    // QIcon has no comparison, so both icons are drawn at the same size and their pixels compared.
    return icon.pixmap(22, 21).toImage() == QIcon(path).pixmap(22, 21).toImage();
}

TEST_F(RouterList, RowsComeStrongestFirstWithSignalLockAndTheCurrentMarkOnTheReportedBytes)
{
    const std::string legacyName = "\xc0\xab\xd6\xd0";  // two characters in a legacy code page
    EquipmentExt* facade = startHub({{"A", 1, -86, 0}, {"B", 1, -85, 1}, {"C", 1, -61, 0}, {"D", 1, -60, 1},
                                        {"E", 1, -1, 0}, {"<b>Lab</b>", 1, 0, 1}, {legacyName, 1, -50, 0}},
        legacyName);
    ASSERT_NE(facade, nullptr);
    showRouters(facade);
    // Waits for the mark as well as the rows. The current router comes from a query of its own, so
    // rows can be complete before any of them says "Current".
    ASSERT_TRUE(waitFor([&] { return routersShown() && texts(2).contains("Current"); }))
        << texts(0).join('|').toStdString();

    const QString shown = QString::fromUtf8(QByteArray::fromStdString(legacyName));
    EXPECT_TRUE(shown.contains(QChar(0xFFFD)));
    // Strongest first; a router without a level (0 dBm) last.
    EXPECT_EQ(texts(0), QStringList({"E", shown, "D", "C", "B", "A", "<b>Lab</b>", ""}));
    EXPECT_EQ(texts(2), QStringList({"", "Current", "", "", "", "", "", ""}));
    // The text has lost the original bytes to replacement characters, so the row keeps them under
    // a role of its own. A pick must send these and not the text.
    EXPECT_EQ(list->topLevelItem(1)->data(0, ytCandidateActorList::kSsidBytesRole).toByteArray(),
        QByteArray::fromStdString(legacyName));
    auto* refresh = qobject_cast<PushButtonItem*>(list->itemWidget(list->topLevelItem(7), 0));
    ASSERT_NE(refresh, nullptr);
    EXPECT_EQ(refresh->text(), "Refresh SSID");

    // The levels sit on both sides of each step: -86 shows the weakest picture and -85 the next,
    // -61 still that one and -60 the strongest. Routers whose last field is 1 get the picture with
    // the lock.
    const struct {
        const char* name;
        const char* icon;
    } icons[] = {{"A", "WiFi1"}, {"B", "WiFi2_pwd"}, {"C", "WiFi2"}, {"D", "WiFi3_pwd"}, {"E", "WiFi3"}};
    for (const auto& row : icons) {
        const QString path = QStringLiteral(":/wifi/resources/wifi/%1.png").arg(row.icon);
        // Checked first because two icons from a missing file would both be empty and so compare
        // as equal.
        ASSERT_TRUE(QFile::exists(path)) << row.icon;
        EXPECT_TRUE(sameIcon(rowNamed(row.name)->icon(1), path)) << row.name;
    }
    EXPECT_TRUE(rowNamed("<b>Lab</b>")->icon(1).isNull());

    // Clicks outside the name column and scan answers in the device list do nothing.
    emit list->itemClicked(rowNamed("B"), 1);
    // The signal is emitted directly, so the column can be chosen without working out mouse
    // positions. Column 0 is the one that starts a set-up.
    emit list->itemClicked(rowNamed("B"), 2);
    ytCandidateActorList devices;
    zucore::comm::NearbyWifiRoutersResult scan;
    scan.routers.push_back({"X", 1, -50, 0});
    devices.onResult(&scan, facade);
    EXPECT_EQ(devices.topLevelItemCount(), 0);
    EXPECT_TRUE(prompts->shown().isEmpty());
    EXPECT_TRUE(routerCommands().empty());
}

TEST_F(RouterList, NamesThatTurnTextOrBreakLinesShowTheirMarksAsReplacements)
{
    // The literal is split on purpose. A hex escape runs on as long as hex digits follow, and
    // "Cafe" consists of nothing else, so in one piece it would be read as part of the mark; the
    // "cd" below has the same problem.
    const std::string rtl = "\xe2\x80\x8f"
                            "Cafe";  // a right-to-left mark first
    const std::string override = "ab\xe2\x80\xae"
                                 "cd";  // a right-to-left override inside
    EquipmentExt* facade = startHub({{rtl, 1, -40, 0}, {"Line\nTwo", 1, -50, 0}, {override, 1, -60, 0}}, "");
    ASSERT_NE(facade, nullptr);
    showRouters(facade);
    ASSERT_TRUE(waitFor([&] { return routersShown(); })) << texts(0).join('|').toStdString();
    const QString r(QChar::ReplacementCharacter);
    EXPECT_EQ(texts(0), QStringList({r + "Cafe", "Line" + r + "Two", "ab" + r + "cd", ""}));  // strongest first
    EXPECT_EQ(list->topLevelItem(0)->data(0, ytCandidateActorList::kSsidBytesRole).toByteArray(),
        QByteArray::fromStdString(rtl))
        << "the name as the hub reported it is what a pick sends";
    // a carriage return ends the names on the wire; should one reach a row, it shows so
    EXPECT_EQ(ytCandidateActorList::shownSsid("Home\rNet"), "Home" + r + "Net");
    EXPECT_EQ(ytCandidateActorList::shownSsid("\xe2\x80\x8d"), QString(QChar(0x200D))) << "a joiner stays";
}

// Follows a pick to its end: the name is checked first, then a password is asked for if the router
// is secured, the router goes to the hub before the host address, and "Finish" appears once the
// hub has answered.
TEST_F(RouterList, APickSendsTheReportedBytesThenTheHostAddressAndFinishes)
{
    const std::string legacyName = "\xc0\xab\xd6\xd0";
    EquipmentExt* facade = startHub(
        {{"LabNet", 1, -48, 1}, {"Guest", 1, -70, 0}, {"Lab:5G", 1, -55, 1}, {legacyName, 1, -90, 0}}, "Guest");
    ASSERT_NE(facade, nullptr);
    showRouters(facade);
    ASSERT_TRUE(waitFor([&] { return routersShown() && rowNamed("Guest")->text(2) == "Current"; }));

    // A name that cannot travel is refused before any password is asked.
    prompts->expectMessage(routerpair::refusalText(Verdict::BadSsid), kOkPressed);
    emit list->itemClicked(rowNamed("Lab:5G"), 0);
    prompts->verify();

    // A secured router: the password starts masked and Apply needs a password.
    std::unique_ptr<ModalDriver> finish;
    ModalDriver password([&](QDialog* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>("lineEdit");
        auto* apply = dialog->findChild<QPushButton*>("pushButton_connect");
        ASSERT_TRUE(edit && apply);
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(apply->isEnabled());
        auto* display = dialog->findChild<QCheckBox*>("checkBox");
        ASSERT_TRUE(display);
        EXPECT_FALSE(display->isChecked());
        display->click();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
        display->click();
        EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
        edit->setText(QStringLiteral("S3cret:pw-17"));
        EXPECT_TRUE(apply->isEnabled());
        // Made just before Apply is clicked, so that it takes the "Finish" dialog and not the
        // password dialog that is still open. The pointer lives outside the handler, since the
        // driver is needed after the handler has returned.
        finish = std::make_unique<ModalDriver>([](QDialog* confirm) {
            EXPECT_EQ(confirm->windowTitle(), "Finish");
            ModalDriver::click(confirm, "pushButton");
        });
        apply->click();
    });
    emit list->itemClicked(rowNamed("LabNet"), 0);
    // The click returns after the password dialog has closed, so this can be checked straight
    // away. "Finish" depends on the hub's answers and has to be waited for.
    EXPECT_TRUE(password.done());
    ASSERT_TRUE(waitFor([&] { return finish && finish->done() && !holder.isVisible(); }));
    EXPECT_EQ(routerCommands(), std::vector<std::string>({"set-router", "set-host"}));
    EXPECT_EQ(hub->hub.routerName(), "LabNet");
    EXPECT_EQ(hub->hub.routerPassword(), "S3cret:pw-17");
    EXPECT_EQ(hub->hub.hostAddress(), "10.213.0.1:7009");
    // The hub ended up with the exact password, yet no frame it took contains the start of it, so
    // the password does not travel as plain text.
    for (const auto& r : hub->hub.commandLog())
        EXPECT_EQ(std::string(r.frame.begin(), r.frame.end()).find("S3cret"), std::string::npos);

    // An open router whose name is not UTF-8 goes back byte for byte.
    holder.show();
    list->showRouters(facade->equipment());
    ASSERT_TRUE(waitFor([&] { return routersShown(); }));
    ModalDriver again([](QDialog* confirm) { ModalDriver::click(confirm, "pushButton"); });
    // The levels are -48, -55, -70 and -90, so the fourth row is the one with the legacy name. It
    // is open, so "Finish" comes without a password dialog.
    emit list->itemClicked(list->topLevelItem(3), 0);  // the weakest, last
    ASSERT_TRUE(waitFor([&] { return again.done() && !holder.isVisible(); }));
    EXPECT_EQ(hub->hub.routerName(), legacyName);
    EXPECT_EQ(hub->hub.routerPassword(), "");
}

TEST_F(RouterList, AHundredRoutersInALongAnswerAreAllListedAndOnlyValidPicksSend)
{
    // 32-byte, hidden (empty), ':' and non-UTF-8 names in turn.
    std::vector<hubsim::wire::RouterItem> routers;
    // The names repeat with a period of four. Those at 0, 4, 8 and so on are "R", two digits and
    // 29 more characters, 32 bytes in all, the longest a router may have.
    for (int i = 0; i < 100; ++i) {
        char number[8];
        std::snprintf(number, sizeof number, "%02d", i);
        std::string name;
        switch (i % 4) {
        case 0:
            name = std::string("R") + number + std::string(29, 'x');
            break;
        case 1:
            break;
        case 2:
            name = std::string("Lab:") + number;
            break;
        default:
            name = std::string("\xc0\xab") + number;
            break;
        }
        // The level falls by one every second router: 0 and 1 get -40, 98 and 99 get -89. The list
        // is thus already strongest first with a tie in every pair, and an unstable sort would
        // swap some of them.
        routers.push_back({name, uint8_t(1 + i % 13), int8_t(-40 - i / 2), 0});
    }
    // Built by hand and not through `startHub`, as the long answer has to be switched on before
    // the hub is made. The current router "none" matches no row.
    hubsim::Config config = kovaConfig();
    config.routers = routers;
    config.routerName = "none";
    config.longRouterList = true;
    hub = &addHub(config, QStringLiteral("ttyUSB5"));
    EquipmentExt* facade = nullptr;
    ASSERT_TRUE(waitFor([&] { return (facade = facadeByPort("ttyUSB5")) != nullptr; }));
    showRouters(facade);
    // 100 routers and the refresh row.
    ASSERT_TRUE(waitFor([&] { return list->topLevelItemCount() == 101; })) << list->topLevelItemCount();
    for (int i = 0; i < 100; ++i) {
        // Strongest first; equal levels keep the order they came in.
        const QByteArray bytes = QByteArray::fromStdString(routers[size_t(i)].name);
        EXPECT_EQ(list->topLevelItem(i)->data(0, ytCandidateActorList::kSsidBytesRole).toByteArray(), bytes) << i;
        EXPECT_EQ(list->topLevelItem(i)->text(0), QString::fromUtf8(bytes)) << i;
    }
    const auto rowOf = [&](int router) { return list->topLevelItem(router); };

    // A hidden name and a name with ':' send nothing.
    emit list->itemClicked(rowOf(1), 0);
    prompts->expectMessage(routerpair::refusalText(Verdict::BadSsid), kOkPressed);
    emit list->itemClicked(rowOf(2), 0);
    prompts->verify();
    EXPECT_TRUE(routerCommands().empty());

    // A 32-byte name goes in the long form, byte for byte.
    ModalDriver finish([](QDialog* confirm) { ModalDriver::click(confirm, "pushButton"); });
    // 96 is divisible by four, so this is one of the 32-byte names, which need the long form even
    // with no password.
    emit list->itemClicked(rowOf(96), 0);
    ASSERT_TRUE(waitFor([&] { return finish.done() && !holder.isVisible(); }));
    EXPECT_EQ(routerCommands(), std::vector<std::string>({"set-router/long", "set-host"}));
    EXPECT_EQ(hub->hub.routerName(), routers[96].name);
}

TEST_F(RouterList, AFailingRouterQueryIsAskedAgainAtMostThreeTimes)
{
    EquipmentExt* facade =
        startHub({{"LabNet", 1, -48, 1}}, "LabNet", {{hubsim::Failure::AckRefuse, 0, "read-router"}});
    ASSERT_NE(facade, nullptr);
    showRouters(facade);
    // The refused query and its three repeats make 4. The 600 ms that follow are 12 of the 50 ms
    // intervals set in `showRouters`.
    ASSERT_TRUE(waitFor([&] { return list->failures[9] >= 4; }));
    // Well past three more intervals: no fifth query, and no mark.
    waitFor([] { return false; }, 600);
    EXPECT_EQ(list->failures[9], 4);
    // The scan itself worked, so the router is listed; what is missing is the mark, because the
    // hub did not say which router it uses.
    EXPECT_EQ(rowNamed("LabNet")->text(2), "");
}

TEST_F(RouterList, AFailedScanAsksToRetryAndCancelLeavesTheListEmpty)
{
    EquipmentExt* facade = startHub({{"LabNet", 1, -48, 1}}, "LabNet", {{hubsim::Failure::AckRefuse, 0, "scan"}});
    ASSERT_NE(facade, nullptr);
    // Two boxes are scripted in order. Retry on the first starts a second scan, which fails as
    // well, and Cancel on the second ends it, hence 2 failures in total.
    prompts->expectMessage("The scan for routers failed. Do you want to retry?", QMessageBox::Retry);
    prompts->expectMessage("The scan for routers failed. Do you want to retry?", QMessageBox::Cancel);
    showRouters(facade);
    ASSERT_TRUE(waitFor([&] { return prompts->pending() == 0; }));
    // The box offers Retry, not OK.
    EXPECT_EQ(prompts->shown().first().buttons, QMessageBox::Retry | QMessageBox::Cancel);
    EXPECT_EQ(list->failures[10], 2);
    waitFor([] { return false; }, 200);
    // Cancel leaves the tree without even the refresh row, unlike a scan that was stopped with the
    // Stop button.
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(list->failures[10], 2);
}

TEST_F(RouterList, ARefusedRouterEndsInSetupErrorAndNoHostAddressKeepsTheListOpen)
{
    EquipmentExt* facade = startHub({{"Guest", 1, -70, 0}}, "Guest", {{hubsim::Failure::AckRefuse, 0, "set-router"}});
    ASSERT_NE(facade, nullptr);
    showRouters(facade);
    ASSERT_TRUE(waitFor([&] { return routersShown(); }));
    prompts->expectMessage("Setup Error.", kOkPressed);
    emit list->itemClicked(rowNamed("Guest"), 0);
    // This box comes after the hub's refusal, so it is waited for. The one for a missing host
    // address further down is shown within the click, before anything is sent, and `verify` can
    // follow at once.
    ASSERT_TRUE(waitFor([&] { return prompts->pending() == 0; }));
    EXPECT_TRUE(holder.isVisible());

    host.address = zucore::comm::NetAddress();
    prompts->expectMessage("There's no available net address!", kOkPressed);
    emit list->itemClicked(rowNamed("Guest"), 0);
    prompts->verify();
    EXPECT_TRUE(holder.isVisible());
}

TEST_F(RouterList, ClosingThePasswordDialogSendsNothing)
{
    EquipmentExt* facade = startHub({{"LabNet", 1, -48, 1}}, "LabNet");
    ASSERT_NE(facade, nullptr);
    showRouters(facade);
    ASSERT_TRUE(waitFor([&] { return routersShown(); }));
    ModalDriver password([&](QDialog* dialog) {
        ModalDriver::setText(dialog, "lineEdit", QStringLiteral("S3cret"));
        // Closes the dialog from inside its own event loop with a password already typed in, which
        // shows that the text alone sends nothing.
        list->closePasswordDialog();
    });
    emit list->itemClicked(rowNamed("LabNet"), 0);
    EXPECT_TRUE(password.done());
    EXPECT_TRUE(list->findChildren<QDialog*>().isEmpty());
    waitFor([] { return false; }, 200);
    EXPECT_TRUE(routerCommands().empty());
}

// Presses a button of the next shown dialog with a given title, however many other
// modal dialogs open and close before it.
class DialogPresser : public QObject
{
public:
    // Polls the top-level windows every 10 ms. The wizard cases need this for "Finish": a
    // ModalDriver would take the first modal dialog it meets, which is the wizard itself.
    DialogPresser(const QString& title, const QString& button)
        : title_(title)
        , button_(button)
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(w);
                if (dialog && dialog->isVisible() && dialog->windowTitle() == title_) {
                    // The timer stops before the click, because the click can run code that
                    // processes events, and a further tick would press again. The loop is left
                    // right after it, since the click may have destroyed windows that are still in
                    // the list being walked.
                    timer_.stop();
                    done = true;
                    ModalDriver::click(dialog, button_);
                    return;
                }
            }
        });
        timer_.start();
    }
    bool done = false;

private:
    QString title_;
    QString button_;
    QTimer timer_;
};

// The wizard behind a serial hub's Setup button, over a device list.
class SetupWizard : public RouterList
{
protected:
    // A device list with the hub's row; returns its Setup button.
    PushButtonItem* setupButtonOfHub(std::vector<hubsim::wire::RouterItem> routers, const std::string& current)
    {
        return startHubWithFailures(std::move(routers), current, {});
    }
    PushButtonItem* startHubWithFailures(std::vector<hubsim::wire::RouterItem> routers, const std::string& current,
        std::vector<hubsim::Failure> failures)
    {
        EquipmentExt* facade = startHub(std::move(routers), current, std::move(failures));
        // The hub is already known when this list is made, so the rebuild brings in its row. Cases
        // that call this in a loop clear the delegate and the list at the end of each round, so
        // that the manager does not report to a deleted one.
        devices = std::make_unique<ytCandidateActorList>();
        ext->setDelegate(devices.get());
        devices->rebuild(false);
        EXPECT_TRUE(facade && waitFor([&] { return devices->rowOf(facade->equipment()) != nullptr; }));
        return facade ? devices->setupButton(devices->rowOf(facade->equipment())) : nullptr;
    }
    // On page 2 with the routers shown.
    static ytCandidateActorList* nextToRouters(QDialog* wizard)
    {
        auto* list = wizard->findChild<ytCandidateActorList*>();
        auto* back = wizard->findChild<QPushButton*>("Previous");
        EXPECT_TRUE(list && back);
        ModalDriver::click(wizard, "Next");
        // "Previous" is disabled while a scan runs, so its return together with at least one row
        // marks the end of the scan.
        EXPECT_TRUE(waitFor([&] { return back->isEnabled() && list->topLevelItemCount() > 0; }));
        return list;
    }
    static QTreeWidgetItem* row(ytCandidateActorList* list, const QString& name)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == name)
                return list->topLevelItem(i);
        return nullptr;
    }
    void TearDown() override
    {
        // The manager must stop reporting to the list before the list is destroyed, and both have
        // to happen before the base class takes the managers down.
        ext->setDelegate(nullptr);
        devices.reset();
        RouterList::TearDown();
    }

    std::unique_ptr<ytCandidateActorList> devices;
};

TEST_F(SetupWizard, PageOneShowsTheHostAddressAndSkipSendsOnlyIt)
{
    PushButtonItem* setup = setupButtonOfHub({{"LabNet", 1, -48, 1}, {"Guest", 1, -70, 0}}, "Guest");
    ASSERT_NE(setup, nullptr);
    DialogPresser finish("Finish", "pushButton");
    ModalDriver wizard([&](QDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Wizard");
        EXPECT_EQ(dialog->findChild<QLabel*>("label_info")->text(), "10.213.0.1:7009");
        EXPECT_TRUE(dialog->findChild<QLabel*>("label_info_note")->text().endsWith("with\nVexo Sorbel."));
        EXPECT_FALSE(dialog->findChild<QPushButton*>("Skip")->isVisible());
        ytCandidateActorList* list = nextToRouters(dialog);
        EXPECT_TRUE(waitFor([&] { return row(list, "Guest")->text(2) == "Current"; }));
        // Back shows page 1 again; Next scans again.
        ModalDriver::click(dialog, "Previous");
        EXPECT_TRUE(dialog->findChild<QLabel*>("label_info")->isVisible());
        EXPECT_FALSE(list->isVisible());
        nextToRouters(dialog);
        ModalDriver::click(dialog, "Skip");
    });
    setup->click();
    EXPECT_TRUE(wizard.done());
    EXPECT_TRUE(finish.done);
    // Going back and forward again costs a second scan. Skip then sends the host address by
    // itself, and the hub keeps the router it had.
    EXPECT_EQ(hub->taken("scan"), 2u);
    EXPECT_EQ(routerCommands(), std::vector<std::string>({"set-host"}));
    EXPECT_EQ(hub->hub.routerName(), "Guest");
    EXPECT_EQ(devices->wizard(), nullptr);
}

TEST_F(SetupWizard, ManualInputAsksForAnSsidAndSendsTheLongFormWhenItNeedsIt)
{
    PushButtonItem* setup = setupButtonOfHub({{"LabNet", 1, -48, 1}}, "LabNet");
    ASSERT_NE(setup, nullptr);
    // 27 bytes is the shortest SSID that takes the long form without any password, as the router
    // pair cases show.
    const QString ssid(27, QLatin1Char('s'));
    std::unique_ptr<ModalDriver> manual;
    DialogPresser finish("Finish", "pushButton");
    ModalDriver wizard([&](QDialog* dialog) {
        nextToRouters(dialog);
        manual = std::make_unique<ModalDriver>([&](QDialog* input) {
            auto* password = input->findChild<QLineEdit*>("passwordlineedit");
            ASSERT_TRUE(password);
            EXPECT_EQ(password->echoMode(), QLineEdit::Password);
            // The first press comes with the SSID empty. It must bring the message and leave the
            // dialog open, so that the second press can send what was typed in the meantime.
            prompts->expectMessage("Please input SSID name", kOkPressed);
            ModalDriver::click(input, "pushButton_ok");
            EXPECT_TRUE(input->isVisible());
            ModalDriver::setText(input, "ssidlineEdit", ssid);
            password->setText(QStringLiteral("pa:ss"));
            ModalDriver::click(input, "pushButton_ok");
        });
        ModalDriver::click(dialog, "choose_bt");
    });
    setup->click();
    EXPECT_TRUE(wizard.done());
    ASSERT_TRUE(manual && manual->done() && finish.done);
    EXPECT_EQ(routerCommands(), std::vector<std::string>({"set-router/long", "set-host"}));
    EXPECT_EQ(hub->hub.routerName(), ssid.toStdString());
    EXPECT_EQ(hub->hub.routerPassword(), "pa:ss");
}

TEST_F(SetupWizard, WithoutAHostAddressTheWizardIsNotRun)
{
    PushButtonItem* setup = setupButtonOfHub({{"LabNet", 1, -48, 1}}, "LabNet");
    ASSERT_NE(setup, nullptr);
    host.address = zucore::comm::NetAddress();
    prompts->expectMessage("There's no available net address!", kOkPressed);
    setup->click();
    prompts->verify();
    host.address = zucore::comm::NetAddress("192.0.2.7", 7009);
    prompts->expectMessage(
        "Invalid net address! Please go to the settings and make sure the net address is correct.", kOkPressed);
    setup->click();
    prompts->verify();
    EXPECT_TRUE(devices->findChildren<QDialog*>().isEmpty());
    EXPECT_EQ(hub->taken("scan"), 0u);
}

// A scan the hub acknowledges and never answers holds the hub's IO thread for minutes unless
// it is stopped; bounds here are far below one of its 60 s windows.
constexpr int kScanStopBoundMs = 5000;

TEST_F(SetupWizard, StopEndsAScanTheHubNeverAnswersAndTheWizardGoesOn)
{
    PushButtonItem* setup = startHubWithFailures(
        {{"LabNet", 1, -48, 1}}, "LabNet", {hubsim::Failure{hubsim::Failure::NoAnswer, 0, "scan"}});
    ASSERT_NE(setup, nullptr);
    ModalDriver wizard([&](QDialog* dialog) {
        auto* list = dialog->findChild<ytCandidateActorList*>();
        auto* stop = dialog->findChild<QPushButton*>("stop_bt");
        ASSERT_TRUE(list && stop);
        EXPECT_FALSE(stop->isVisible()) << "page 1 has nothing to stop";
        ModalDriver::click(dialog, "Next");
        // Makes sure the hub has taken the scan before anything is judged, so Stop acts on a scan
        // under way and not on one still in the queue.
        ASSERT_TRUE(waitFor([&] { return hub->taken("scan") == 1; }));
        waitFor([] { return false; }, 300);
        EXPECT_TRUE(stop->isVisible() && stop->isEnabled());
        EXPECT_EQ(stop->text(), "Stop");
        for (const char* name : {"Previous", "choose_bt", "Skip"})
            EXPECT_FALSE(dialog->findChild<QPushButton*>(name)->isEnabled()) << name;
        EXPECT_FALSE(list->isEnabled()) << "the loading indicator is up";

        ModalDriver::click(dialog, "stop_bt");
        // Checked straight after the click without waiting: the page must be usable again at once
        // and not when the hub gives up.
        EXPECT_FALSE(stop->isVisible());
        EXPECT_TRUE(list->isEnabled());
        for (const char* name : {"Previous", "choose_bt", "Skip"})
            EXPECT_TRUE(dialog->findChild<QPushButton*>(name)->isEnabled()) << name;
        // A stopped scan leaves a single row, the one with the refresh button, so the user has a
        // way to scan again.
        ASSERT_EQ(list->topLevelItemCount(), 1);
        auto* refresh = qobject_cast<PushButtonItem*>(list->itemWidget(list->topLevelItem(0), 0));
        ASSERT_NE(refresh, nullptr);
        EXPECT_EQ(refresh->text(), "Refresh SSID");

        // The hub's IO thread is free at once: a scan the hub answers lists its routers.
        hub->hub.removeFailures(hubsim::Failure::NoAnswer, "scan");
        refresh->click();
        EXPECT_TRUE(stop->isVisible());
        EXPECT_TRUE(waitFor([&] { return row(list, "LabNet") != nullptr; }, kScanStopBoundMs));
        EXPECT_FALSE(stop->isVisible());
        EXPECT_TRUE(dialog->findChild<QPushButton*>("Skip")->isEnabled());
        dialog->reject();
    });
    setup->click();
    EXPECT_TRUE(wizard.done());
    EXPECT_EQ(hub->taken("scan"), 2u) << "a stopped scan is not sent again";
    EXPECT_TRUE(prompts->shown().isEmpty()) << "a stop is no failure";
}

TEST_F(SetupWizard, ClosingTheWizardWhileTheHubScansFreesTheHub)
{
    PushButtonItem* setup = startHubWithFailures(
        {{"LabNet", 1, -48, 1}}, "LabNet", {hubsim::Failure{hubsim::Failure::NoAnswer, 0, "scan"}});
    ASSERT_NE(setup, nullptr);
    ModalDriver wizard([&](QDialog* dialog) {
        ModalDriver::click(dialog, "Next");
        ASSERT_TRUE(waitFor([&] { return hub->taken("scan") == 1; }));
        waitFor([] { return false; }, 300);
        dialog->close();
    });
    setup->click();
    EXPECT_TRUE(wizard.done());
    EXPECT_EQ(devices->wizard(), nullptr);
    // The cancelled result reaches the device list, which shows nothing for it; the hub
    // takes the next command at once.
    EquipmentExt* facade = facadeByPort("ttyUSB5");
    ASSERT_NE(facade, nullptr);
    auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(facade->equipment()->helper());
    ASSERT_NE(kova, nullptr);
    hub->hub.removeFailures(hubsim::Failure::NoAnswer, "scan");
    ASSERT_TRUE(kova->requireNearbyWifiRouters());
    EXPECT_TRUE(waitFor([&] { return hub->taken("scan") == 2; }, kScanStopBoundMs));
    waitFor([] { return false; }, 300);
    EXPECT_TRUE(prompts->shown().isEmpty());
    EXPECT_TRUE(devices->findChildren<QDialog*>().isEmpty());
}

// Whether a child lies whole inside `area` (in the area's coordinates).
bool insideOf(const QWidget* child, const QWidget* area)
{
    // `mapTo` requires `area` to be an ancestor of `child`. Both corners have to lie inside, so a
    // button cut off by the edge counts as not fitting.
    const QRect shown(child->mapTo(area, QPoint(0, 0)), child->size());
    return area->rect().contains(shown);
}

TEST_F(SetupWizard, TheSetupButtonAndTheWizardTextsFitInEnglishAndChinese)
{
    PushButtonItem* setup = setupButtonOfHub({{"LabNet", 1, -48, 1}}, "LabNet");
    ASSERT_NE(setup, nullptr);
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QStringLiteral(VS_BINARY_DIR "/bin/lang/zh_cn.qm")));
    for (const bool zh : {false, true}) {
        SCOPED_TRACE(zh ? "zh_cn" : "en_us");
        // Installed before the dialogs of this round are built, so they are made with the Chinese
        // texts, and removed at the end of the round. English comes first, without a translator.
        if (zh)
            QCoreApplication::installTranslator(&chinese);
        {
            // A row of "Equipment list" with a scroll bar's worth of rows below it.
            CandidateActorsDlg dialog;
            dialog.show();
            auto* list = dialog.findChild<ytCandidateActorList*>();
            ASSERT_NE(list, nullptr);
            QTreeWidgetItem* row = nullptr;
            ASSERT_TRUE(waitFor([&] { return (row = list->topLevelItem(0)) && list->setupButton(row); }));
            // Twelve more rows bring up the vertical scroll bar. That narrows the viewport, which
            // is the tightest space the two buttons have to fit into.
            for (int i = 0; i < 12; ++i)
                new QTreeWidgetItem(list, QStringList({QString(), QStringLiteral("filler %1").arg(i)}));
            waitFor([&] { return list->verticalScrollBar()->isVisible(); }, 2000);
            for (PushButtonItem* button : {list->connectButton(row), list->setupButton(row)}) {
                ASSERT_NE(button, nullptr);
                EXPECT_TRUE(insideOf(button, list->viewport())) << button->text().toStdString();
                // The drawn width of the text and 4 more pixels must fit in the button, since a
                // button can lie inside the list and still cut off its own label.
                EXPECT_LE(button->fontMetrics().horizontalAdvance(button->text()) + 4, button->width())
                    << button->text().toStdString();
            }
        }
        SSIDConfirmDialog finish;
        finish.show();
        auto* text = finish.findChild<QLabel*>("label_info");
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(labelfit::fits(text)) << text->font().pointSize();
        EXPECT_TRUE(insideOf(text, &finish));
        EXPECT_EQ(text->text().contains(QStringLiteral("USB")), true);

        candidatewizard wizard(devices->rowOf(devices->equipmentOf(devices->topLevelItem(0))), devices.get());
        wizard.show();
        auto* note = wizard.findChild<QLabel*>("label_info_note");
        auto* address = wizard.findChild<QLabel*>("label_info");
        ASSERT_TRUE(note && address);
        EXPECT_TRUE(labelfit::fits(note)) << note->font().pointSize();
        EXPECT_TRUE(labelfit::fits(address));
        if (zh)
            QCoreApplication::removeTranslator(&chinese);
    }
}

// Answers every prompt as a dismissal and counts them.
class DismissAll : public PromptHandler
{
public:
    // Replaces the fixture's scripted prompts for as long as it lives and puts them back when it
    // ends. The random case needs it because the boxes that appear depend on when the hub is lost.
    DismissAll()
        : previous_(Prompts::setHandler(this))
    {}
    ~DismissAll() override { Prompts::setHandler(previous_); }
    PromptAnswer answer(const PromptRequest& request) override
    {
        ++shown;
        return Prompts::safeAnswer(request);
    }
    int shown = 0;

private:
    PromptHandler* previous_;
};

TEST_F(SetupWizard, SetUpsLosingTheirHubAtRandomPointsLeaveNoDialogBehind)
{
    // Where the hub goes: on page 1, while it scans, with the routers listed, in the password
    // dialog, just after the pair went out, with "Finish" open, or after a random time.
    enum Point { PageOne, Scanning, Listed, InPassword, JustSent, InFinish, Timed, kPoints };
    // Six rounds for each of the seven points, as the point is the round number modulo 7. Whether
    // the router is secured is drawn apart from that.
    constexpr int kRounds = 42;
    // A fixed seed, so a failing round can be run again with the same choices.
    std::mt19937 random(28);
    DismissAll dismiss;
    std::vector<int> seen(kPoints, 0);
    for (int round = 0; round < kRounds; ++round) {
        const Point point = Point(round % kPoints);
        const bool secured = std::uniform_int_distribution<int>(0, 1)(random) == 1;
        const int timedMs = std::uniform_int_distribution<int>(0, 300)(random);
        SCOPED_TRACE(testing::Message() << "round " << round << ", point " << point << ", secured " << secured);
        PushButtonItem* setup = setupButtonOfHub({{"LabNet", 1, -48, 1}, {"Guest", 1, -70, 0}}, "LabNet");
        ASSERT_NE(setup, nullptr);
        bool lost = false;
        // Runs at most once a round, through the flag, and can be called from a timer, from the
        // pilot and from the end of the round. It cuts the hub's connection first and then takes
        // the port away.
        const auto loseHub = [&] {
            if (lost)
                return;
            lost = true;
            hub->hub.disconnectNow();
            ports.remove(QStringLiteral("ttyUSB5"));
        };
        // True (after losing the hub) when this is the round's point.
        const auto loseAt = [&](Point here) {
            if (here != point || lost)
                return false;
            // Counts the points that were really reached; the end of the case uses this to show
            // that the rounds did not merely fall through to the loss after the wizard.
            ++seen[here];
            loseHub();
            return true;
        };
        QTimer timed;
        timed.setSingleShot(true);
        QObject::connect(&timed, &QTimer::timeout, [&] { loseAt(Timed); });
        // Walks through the wizard as a user would; each step runs from the event loop so
        // that the pilot never waits inside a dialog it opened.
        bool picked = false;
        QTimer pilot;
        pilot.setInterval(10);
        QObject::connect(&pilot, &QTimer::timeout, [&] {
            QWidget* open = QApplication::activeModalWidget();
            if (!open || lost)
                return;
            // The dialog found by this tick may be deleted before the queued step runs. The
            // guarded pointer turns null then, and the step does nothing.
            QPointer<QWidget> target(open);
            QTimer::singleShot(0, &pilot, [&, target] {
                if (!target || !target->isVisible() || lost)
                    return;
                if (auto* wizard = qobject_cast<candidatewizard*>(target.data())) {
                    auto* next = wizard->findChild<QPushButton*>("Next");
                    auto* back = wizard->findChild<QPushButton*>("Previous");
                    ytCandidateActorList* list = wizard->routerList();
                    if (next && next->isVisible() && next->isEnabled()) {
                        if (loseAt(PageOne))
                            return;
                        next->click();
                        loseAt(Scanning);
                    } else if (!picked && back && back->isEnabled() && list->topLevelItemCount() > 2) {
                        if (loseAt(Listed))
                            return;
                        // The pilot ticks every 10 ms and would pick the same router again while
                        // the hub is still answering. The row test before it asks for more than 2,
                        // which is the two routers and the refresh row.
                        picked = true;
                        // An open router has no password dialog, so for it this point is taken
                        // just before the pick.
                        if (!secured && loseAt(InPassword))
                            return;
                        emit list->itemClicked(row(list, secured ? "LabNet" : "Guest"), 0);
                        loseAt(JustSent);
                    }
                } else if (target->windowTitle() == "Finish") {
                    if (!loseAt(InFinish))
                        ModalDriver::click(target, "pushButton");
                } else if (auto* edit = target->findChild<QLineEdit*>("lineEdit")) {
                    edit->setText(QStringLiteral("S3cret"));
                    if (loseAt(InPassword))
                        return;
                    // Apply runs the send inside the password dialog's handler: lose the
                    // hub right after, before the answers come.
                    QTimer::singleShot(0, &pilot, [&] { loseAt(JustSent); });
                    ModalDriver::click(target, "pushButton_connect");
                }
            });
        });
        pilot.start();
        if (point == Timed)
            timed.start(timedMs);
        setup->click();
        pilot.stop();
        // Covers the rounds where the wizard ended before the point came, such as a timed loss
        // drawn late. The checks below can then count on the hub being gone.
        loseHub();
        ASSERT_TRUE(waitFor([&] { return devices->rowCount() == 0; }));
        EXPECT_TRUE(devices->findChildren<QDialog*>().isEmpty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(devices->wizard(), nullptr);
        // By its identity, or by its port when it went before answering.
        EXPECT_TRUE(
            bar->currentText() == "Sorbel(VXHUB100001) is Lost!" || bar->currentText() == "Sorbel(ttyUSB5) is Lost!")
            << bar->currentText().toStdString();
        // A pair goes out with its host address queued behind it (a hub gone in between
        // takes only the pair), or nothing goes.
        const std::vector<std::string> sent = routerCommands();
        EXPECT_TRUE(sent.empty() || sent == std::vector<std::string>({"set-router"}) ||
            sent == std::vector<std::string>({"set-router", "set-host"}))
            << sent.size();
        // The points are listed in the order a set-up passes them. At those before JustSent the
        // hub is lost before a pair goes out, so the log must be empty; the later ones, and the
        // timed one, may have sent something.
        if (point < JustSent) {
            EXPECT_TRUE(sent.empty());
        }
        // The next round builds its own list, so this one is taken off the manager and destroyed
        // first.
        ext->setDelegate(nullptr);
        devices.reset();
    }
    // Every point but the timed one was reached at least once.
    for (int p = PageOne; p < Timed; ++p)
        EXPECT_GT(seen[size_t(p)], 0) << "point " << p;
}

// Removes a port once `ready` holds (checked every 10 ms, for at most 20 s).
class Unplugger : public QObject
{
public:
    Unplugger(platform::ScriptedPortSource& ports, QString port, std::function<bool()> ready)
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this, &ports, port, ready] {
            // 2000 ticks of 10 ms are the 20 s limit. When it runs out, `done` stays false and the
            // case fails on that; otherwise the flag is set before the port goes.
            if (++ticks_ > 2000) {
                timer_.stop();
            } else if (ready()) {
                timer_.stop();
                done = true;
                ports.remove(port);
            }
        });
        timer_.start();
    }
    bool done = false;

private:
    QTimer timer_;
    int ticks_ = 0;
};

// Each round opens one dialog or box, loses the hub while it is showing, and expects everything to
// close by itself. Nothing has been sent except in the "Finish" round, where the router and host
// address went out before that dialog appeared.
TEST_F(SetupWizard, LosingTheHubClosesEveryDialogAndSendsNothing)
{
    enum Open { Password, ManualInput, RetryBox, RefusalBox, Finish };
    const struct {
        Open open;
        const char* name;
        std::vector<std::string> sent;
    } cases[] = {
        {Password, "password", {}},
        {ManualInput, "manual input", {}},
        {RetryBox, "retry box", {}},
        {RefusalBox, "refusal box", {}},
        {Finish, "Finish", {"set-router", "set-host"}},
    };
    const QString retry = QStringLiteral("The scan for routers failed. Do you want to retry?");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<hubsim::Failure> failures;
        if (c.open == RetryBox)
            failures.push_back({hubsim::Failure::AckRefuse, 0, "scan"});
        PushButtonItem* setup = startHubWithFailures(
            {{"LabNet", 1, -48, 1}, {"Guest", 1, -70, 0}, {"Lab:5G", 1, -55, 1}}, "LabNet", failures);
        ASSERT_NE(setup, nullptr);
        std::unique_ptr<ModalDriver> inner;
        std::unique_ptr<Unplugger> unplug;
        const auto unplugWhenShown = [&](const QString& text) {
            // A held box stays open without an answer, so the hub is pulled from a timer once the
            // last prompt shown is the expected one. The dialogs in the other rounds remove the
            // port from their own driver instead.
            unplug = std::make_unique<Unplugger>(ports, QStringLiteral("ttyUSB5"),
                [this, text] { return !prompts->shown().isEmpty() && prompts->shown().last().text == text; });
        };
        ModalDriver wizard([&](QDialog* dialog) {
            // The refused scan brings up the retry box and lists no router, so `nextToRouters`,
            // which waits for rows, cannot be used in this round.
            if (c.open == RetryBox) {
                prompts->holdMessage(retry);
                unplugWhenShown(retry);
                ModalDriver::click(dialog, "Next");
                return;
            }
            ytCandidateActorList* list = nextToRouters(dialog);
            switch (c.open) {
            case Password:
            case ManualInput:
                inner = std::make_unique<ModalDriver>([&](QDialog* sub) {
                    // Fills every field of the dialog first, so the loss meets an entry that is
                    // ready to go, and the empty command log shows that closing does not send it.
                    // One driver serves both the password and the manual input dialog.
                    for (QLineEdit* edit : sub->findChildren<QLineEdit*>())
                        edit->setText(QStringLiteral("S3cret"));
                    ports.remove(QStringLiteral("ttyUSB5"));
                });
                if (c.open == Password)
                    emit list->itemClicked(row(list, "LabNet"), 0);
                else
                    ModalDriver::click(dialog, "choose_bt");
                break;
            case RefusalBox:
                prompts->holdMessage(routerpair::refusalText(Verdict::BadSsid));
                unplugWhenShown(routerpair::refusalText(Verdict::BadSsid));
                emit list->itemClicked(row(list, "Lab:5G"), 0);
                break;
            case Finish:
                inner = std::make_unique<ModalDriver>([&](QDialog* confirm) {
                    EXPECT_EQ(confirm->windowTitle(), "Finish");
                    ports.remove(QStringLiteral("ttyUSB5"));
                });
                emit list->itemClicked(row(list, "Guest"), 0);
                break;
            default:
                break;
            }
        });
        setup->click();
        EXPECT_TRUE(wizard.done());
        // The two boxes are watched by the unplugger, the three dialogs by their inner driver.
        // Checking the right one proves that the hub was lost at the intended moment.
        if (c.open == RetryBox || c.open == RefusalBox)
            EXPECT_TRUE(unplug && unplug->done);
        else
            EXPECT_TRUE(inner && inner->done());
        prompts->verify();
        EXPECT_TRUE(devices->findChildren<QDialog*>().isEmpty());
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(devices->wizard(), nullptr);
        EXPECT_EQ(routerCommands(), c.sent);
        EXPECT_EQ(bar->currentText(), "Sorbel(VXHUB100001) is Lost!");
        EXPECT_EQ(devices->rowCount(), 0);
        // Same order as in the teardown: the manager lets go of the list, then the list is
        // destroyed, so the next round can start its own hub on the same port name.
        ext->setDelegate(nullptr);
        devices.reset();
    }
}

}  // namespace
