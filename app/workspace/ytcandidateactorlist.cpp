/*
 * Shows devices to connect to or, as a router list, the Wi-Fi routers one hub can see. For
 * devices, rebuild() and onNewEquipment() make rows, onResult() fills in names, and the buttons
 * start capture or the set-up wizard. For routers, showRouters() starts a scan, onResult() brings
 * its outcome, and a click sends the chosen router through sendRouter(). rows_ ties rows to
 * devices. Dialogs run nested event loops in which a list or hub can vanish, so pointers are
 * checked again afterwards.
 */
#include "app/workspace/ytcandidateactorlist.h"

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/shell/feedback/prompts.h"
#include "app/workspace/candidateactorsdlg.h"
#include "app/workspace/candidatewizard.h"
#include "app/workspace/routerpair.h"
#include "app/workspace/ssidconfirmdialog.h"
#include "app/workspace/ssidpassworddlg.h"
#include "resources/devicelist/devicelist_resources.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/legacyhelper.h"
#include "zucore/comm/requireresult.h"

#include <QHeaderView>
#include <QHideEvent>

#include <QHostAddress>
#include <QMainWindow>
#include <QMetaType>
#include <QMouseEvent>
#include <QSettings>
#include <QSize>
#include <QTimer>
#include <QToolTip>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace candidatelist {

using zucore::EquipmentExt;
using zucore::comm::Equipment;

// Columns of the device list. The compact form that rebuild() can make has the first two, without
// the button columns.
constexpr int kIconColumn = 0;
constexpr int kTextColumn = 1;
constexpr int kConnectColumn = 2;
constexpr int kSetupColumn = 3;
constexpr int kButtonWidth = 68;
constexpr int kButtonHeight = 23;
// Router list columns.
constexpr int kSsidColumn = 0;
constexpr int kSignalColumn = 1;
constexpr int kCurrentColumn = 2;

// The signal picture of a router by its level in dBm; empty at 0 dBm or above.
QString signalIcon(int level, bool secured)
{
    if (level >= 0)
        return QString();
    // Below -85 is one bar, -85 to -61 is two, and -60 to -1 is three. A secured router at -70
    // thus gets WiFi2_pwd.png.
    const int bars = level < -85 ? 1 : (level <= -61 ? 2 : 3);
    return QStringLiteral(":/wifi/resources/wifi/WiFi%1%2.png")
        .arg(bars)
        .arg(secured ? QStringLiteral("_pwd") : QString());
}

void wipe(QByteArray& bytes)
{
    // Overwriting has to come first, because clear() just lets go of the buffer.
    bytes.fill('\0');
    bytes.clear();
}

// The search used when no other control has been set: it passes start and stop to the device
// manager.
class ManagerSearch : public ytCandidateActorList::SearchControl
{
public:
    int start() override { return zucore::comm::EquipmentsManager::instance()->startSearchEquipment(); }
    void stop() override { zucore::comm::EquipmentsManager::instance()->stopSearchEquipment(); }
};

// Returns a reference to the pointer, so setSearchControl() can assign through it. Null stands for
// the built-in ManagerSearch. The control is not owned here, so whoever sets it must keep it alive
// until it is replaced.
ytCandidateActorList::SearchControl*& searchControl()
{
    static ytCandidateActorList::SearchControl* control = nullptr;
    return control;
}

ytCandidateActorList::SearchControl* search()
{
    // The choice is made anew on each call, so a control set later takes effect from the next
    // start or stop.
    static ManagerSearch manager;
    return searchControl() ? searchControl() : &manager;
}

bool wifiEnabled()
{
    QSettings* s = shellContext().settings;
    return s ? s->value(QLatin1String(SettingsKey::EnableWifi), SettingsDefault::EnableWifi).toBool()
             : SettingsDefault::EnableWifi;
}

int gyroType()
{
    QSettings* s = shellContext().settings;
    return s ? s->value(QLatin1String(SettingsKey::GyroType), SettingsDefault::GyroType).toInt()
             : SettingsDefault::GyroType;
}

YTGuiManager* gui()
{
    return shellContext().guiManager;
}

zucore::comm::KovaHelper* kovaOf(Equipment* equipment)
{
    // Family 1 goes with KovaHelper. Null comes back for no equipment, another family or a helper
    // of another class, so callers must test the result.
    if (!equipment || equipment->family != 1)
        return nullptr;
    return dynamic_cast<zucore::comm::KovaHelper*>(equipment->helper());
}

zucore::comm::LegacyHelper* legacyOf(Equipment* equipment)
{
    // The counterpart for family 0, with the same null cases as kovaOf().
    if (!equipment || equipment->family != 0)
        return nullptr;
    return dynamic_cast<zucore::comm::LegacyHelper*>(equipment->helper());
}

QString hubName(Equipment* equipment)
{
    // Empty for a device without a KovaHelper as well as for a hub whose name is empty; the texts
    // for serial rows and lost devices then fall back to the port name.
    zucore::comm::KovaHelper* kova = kovaOf(equipment);
    return kova ? QString::fromStdString(kova->hubName()) : QString();
}

QString portName(Equipment* equipment)
{
    return QString::fromStdString(equipment->portName());
}

QString networkText(Equipment* equipment)
{
    // QHostAddress prints the address in Qt's notation. Text it cannot parse comes out empty,
    // which leaves just the port in brackets.
    const zucore::comm::NetAddress address = equipment->netAddress();
    return QStringLiteral("%1(%2)")
        .arg(QHostAddress(QString::fromStdString(address.ip)).toString())
        .arg(address.port());
}

// Compares pointer values without dereferencing the argument, so it can be asked about a device
// that may already be deleted. Call it before using a device pointer that was kept across an event
// loop or a timer.
bool isListedByManager(Equipment* equipment)
{
    std::vector<EquipmentExt*> all;
    zucore::EquipmentsManagerExt::instance()->equipments(all);
    for (EquipmentExt* facade : all) {
        if (facade->equipment() == equipment)
            return true;
    }
    return false;
}

// The same pointer comparison for a facade, usable when the facade itself may be gone.
bool isFacadeListed(const EquipmentExt* facade)
{
    std::vector<EquipmentExt*> all;
    zucore::EquipmentsManagerExt::instance()->equipments(all);
    return std::find(all.begin(), all.end(), facade) != all.end();
}

}  // namespace candidatelist


PushButtonItem::PushButtonItem(QTreeWidgetItem* item, QWidget* parent)
    : QPushButton(parent), item_(item)
{
    // clicked() does not say which row the button belongs to; changeItem() sends the signal on
    // with the row attached.
    connect(this, &QPushButton::clicked, this, &PushButtonItem::changeItem);
}

void PushButtonItem::changeItem()
{
    emit ButtonClicked(item_);
}

ytCandidateActorList::SearchControl::~SearchControl() = default;

void ytCandidateActorList::setSearchControl(SearchControl* control)
{
    // Null brings back the device manager's own search.
    candidatelist::searchControl() = control;
}

ytCandidateActorList::ytCandidateActorList(QWidget* parent)
    : QTreeWidget(parent)
{
    initDeviceListResources();
    // The filter maps a device family to a mask of permitted link types: family 0 is limited to
    // serial, and family 1 may also use the network when Wi-Fi is enabled.
    filter_[0] = SerialLink;
    filter_[1] = candidatelist::wifiEnabled() ? (NetworkLink | SerialLink) : SerialLink;
    setHeaderHidden(true);
    setItemsExpandable(false);
    setIndentation(0);
    // The row height equals kButtonHeight, so the fixed-size buttons fit their rows; change the
    // two together.
    setStyleSheet(QStringLiteral("QTreeWidget::item{height:23px}"));
    // Without tracking, Qt sends move events just while a mouse button is held, and the tool tips
    // of mouseMoveEvent() would not appear on hovering.
    setMouseTracking(true);
    // Qt has to know this pointer type by name before it can carry it in a queued call.
    qRegisterMetaType<zucore::EquipmentExt::IDelegate*>("zucore::EquipmentExt::IDelegate*");
    connectToCaptureForm();
}

ytCandidateActorList::~ytCandidateActorList()
{
    // The hub's IO thread must not go on waiting minutes for a list nobody shows.
    cancelScan();
    // Devices that still exist must not call back into a deleted list.
    for (zucore::EquipmentExt* facade : qAsConst(observed_)) {
        // Another object may have become the delegate since observe(); its registration must stay.
        if (facade->delegate() == this)
            facade->setDelegate(nullptr);
    }
    // These rows were taken out of the tree, so the tree's destructor does not delete them.
    qDeleteAll(detached_);
}

void ytCandidateActorList::connectToCaptureForm()
{
    QMainWindow* main = shellContext().mainWindow;
    if (!main)
        return;
    for (QWidget* w : main->findChildren<QWidget*>()) {
        // The form is matched by class name and its slots by signature text at run time. A renamed
        // class or a changed signature leaves the signals unconnected without a compile error.
        if (!w->inherits("YTMotionCaptureForm"))
            continue;
        const QMetaObject* meta = w->metaObject();
        if (meta->indexOfSlot("onChangeDelegate(bool)") >= 0)
            connect(this, SIGNAL(changeDelegate(bool)), w, SLOT(onChangeDelegate(bool)));
        if (meta->indexOfSlot("setConnectingEquipment(zucore::comm::Equipment*)") >= 0)
            connect(this, SIGNAL(connectingEquipment(zucore::comm::Equipment*)), w,
                    SLOT(setConnectingEquipment(zucore::comm::Equipment*)));
        // Stops at the first capture form found, even if it lacks one of the slots.
        break;
    }
}

void ytCandidateActorList::observe(zucore::EquipmentExt* facade)
{
    // Replaces the facade's previous delegate. The entry in observed_ is what lets the destructor
    // withdraw this one later.
    facade->setDelegate(this);
    observed_.insert(facade);
}

void ytCandidateActorList::setListType(int type)
{
    listType_ = type;
}

void ytCandidateActorList::setNameColumnWidth(int width)
{
    nameColumnWidth_ = width;
}

void ytCandidateActorList::setFilter(const std::map<int, int>& filter)
{
    filter_ = filter;
    auto kova = filter_.find(1);
    // Applied to the caller's filter too, so a filter that permits network hubs cannot bring them
    // back while Wi-Fi is disabled in the settings.
    if (kova != filter_.end() && !candidatelist::wifiEnabled())
        kova->second &= ~NetworkLink;
}

void ytCandidateActorList::setMode(int mode)
{
    mode_ = mode;
}

bool ytCandidateActorList::accepts(int family, int linkType) const
{
    auto it = filter_.find(family);
    if (it == filter_.end())
        return false;
    // Each bit of the link type must be in the mask: type 2 passes a mask of 3 but not a mask of
    // 1. A family absent from the filter was refused above.
    return (linkType & it->second) == linkType;
}

QString ytCandidateActorList::shortened(const QString& text)
{
    if (text.size() <= kMaxTextLength)
        return text;
    // The dots come on top of the limit, so a shortened text is kMaxTextLength + 3 characters
    // long.
    return text.left(kMaxTextLength) + QStringLiteral("...");
}

QTreeWidgetItem* ytCandidateActorList::rowOf(const zucore::comm::Equipment* equipment) const
{
    // A linear search by value, since rows_ is keyed by row. The device pointer is compared, not
    // dereferenced, so a stale one merely gives null.
    for (auto it = rows_.begin(); it != rows_.end(); ++it) {
        if (it.value() == equipment)
            return it.key();
    }
    return nullptr;
}

zucore::EquipmentExt* ytCandidateActorList::facadeOf(QTreeWidgetItem* row) const
{
    if (!row)
        return nullptr;
    // The facade is stored as a plain void* in the row's user data. onEquipmentLost() sets it to
    // null, so a row whose device is gone gives null here.
    return static_cast<zucore::EquipmentExt*>(row->data(candidatelist::kTextColumn, Qt::UserRole).value<void*>());
}

PushButtonItem* ytCandidateActorList::connectButton(QTreeWidgetItem* row) const
{
    // Null also for a row that has no button yet, such as a network hub that has not told its
    // identity.
    return row ? qobject_cast<PushButtonItem*>(itemWidget(row, candidatelist::kConnectColumn)) : nullptr;
}

PushButtonItem* ytCandidateActorList::setupButton(QTreeWidgetItem* row) const
{
    return row ? qobject_cast<PushButtonItem*>(itemWidget(row, candidatelist::kSetupColumn)) : nullptr;
}

bool ytCandidateActorList::isListed(zucore::comm::Equipment* equipment) const
{
    return rowOf(equipment) != nullptr;
}

// Starts the device list afresh from what the manager knows. The rows come from onNewEquipment(),
// which adds nothing unless listType_ is DeviceList by then, so the type has to be set first.
void ytCandidateActorList::rebuild(bool compact)
{
    // Drops the router list's click handler, which would otherwise stay connected for device rows.
    disconnect(this, &QTreeWidget::itemClicked, nullptr, nullptr);
    disconnect(this, &QTreeWidget::itemChanged, nullptr, nullptr);
    disconnect(this, &QTreeWidget::itemDoubleClicked, nullptr, nullptr);
    clear();
    // clear() has deleted the rows that are this map's keys, so the map must be emptied with it.
    // Rows in detached_ are outside the tree and need their own deletion.
    rows_.clear();
    identityRetries_.clear();
    qDeleteAll(detached_);
    detached_.clear();
    // Listeners get 0 for the device list and 1, from showRouters(), for the router list.
    emit ListChange(0);

    setColumnCount(compact ? 2 : 4);
    setColumnWidth(candidatelist::kIconColumn, 22);
    setColumnWidth(candidatelist::kTextColumn, nameColumnWidth_);
    setColumnWidth(candidatelist::kConnectColumn, candidatelist::kButtonWidth);
    setColumnWidth(candidatelist::kSetupColumn, candidatelist::kButtonWidth);
    // The buttons keep their width and stay inside the view (a scroll bar included): the
    // name column gives way, down to what the view leaves it.
    QHeaderView* columns = header();
    columns->setStretchLastSection(false);
    columns->setMinimumSectionSize(16);
    for (int c = 0; c < columnCount(); ++c)
        columns->setSectionResizeMode(c, c == candidatelist::kTextColumn ? QHeaderView::Stretch : QHeaderView::Fixed);

    std::vector<zucore::EquipmentExt*> all;
    zucore::EquipmentsManagerExt::instance()->equipments(all);
    for (zucore::EquipmentExt* facade : all) {
        zucore::comm::Equipment* equipment = facade->equipment();
        if (!equipment || !accepts(equipment->family, equipment->linkType()))
            continue;
        onNewEquipment(facade);
    }
}

void ytCandidateActorList::showRouters(zucore::comm::Equipment* equipment)
{
    if (YTGuiManager* g = candidatelist::gui())
        g->showLoading(this, -1, -1, true);
    disconnect(this, &QTreeWidget::itemClicked, nullptr, nullptr);
    disconnect(this, &QTreeWidget::itemChanged, nullptr, nullptr);
    disconnect(this, &QTreeWidget::itemDoubleClicked, nullptr, nullptr);
    clear();
    rows_.clear();
    identityRetries_.clear();
    qDeleteAll(detached_);
    detached_.clear();
    // Kept as a bare pointer although the hub may disappear. Reach the hub through routerKova(),
    // which looks it up in the manager's list before dereferencing it.
    routerDevice_ = equipment;
    // A new scan gets its full number of retries again; retryRouterQuery() counts them up.
    routerRetries_ = 0;
    emit ListChange(1);

    setColumnCount(3);
    // rebuild() leaves the columns fixed or stretched, and a stretched column ignores
    // setColumnWidth(). Interactive mode makes the widths below count.
    for (int c = 0; c < columnCount(); ++c)
        header()->setSectionResizeMode(c, QHeaderView::Interactive);
    header()->setStretchLastSection(true);
    setColumnWidth(candidatelist::kSsidColumn, 350);
    setColumnWidth(candidatelist::kSignalColumn, 30);
    setColumnWidth(candidatelist::kCurrentColumn, 50);
    setIconSize(QSize(22, 21));
    // The flag takes the helper's answer to the request. cancelScan() and stopScan() do nothing
    // unless it is true.
    if (zucore::comm::KovaHelper* kova = routerKova())
        scanPending_ = kova->requireNearbyWifiRouters();
}

void ytCandidateActorList::cancelScan()
{
    if (!scanPending_)
        return;
    // Reset before the helper is called, so a nested call to this method returns at once.
    scanPending_ = false;
    // Its result comes back as cancelled and is not shown.
    if (zucore::comm::KovaHelper* kova = routerKova())
        kova->cancelNearbyWifiRouters();
}

void ytCandidateActorList::stopScan()
{
    if (listType_ != RouterList || !scanPending_)
        return;
    // Unlike a bare cancelScan(), a stop by the user also makes the list usable again: the refresh
    // row returns, the wizard's buttons are enabled and the loading indicator goes.
    cancelScan();
    clear();
    addRefreshRow();
    if (auto* wizard = qobject_cast<candidatewizard*>(parentWidget()))
        wizard->enableChoiceButtons();
    if (YTGuiManager* g = candidatelist::gui())
        g->hideLoading();
}

void ytCandidateActorList::addRefreshRow()
{
    // showRouterRows() and stopScan() both end up here, and connecting again without this would
    // run onSSIDitemClicked() twice for one click.
    disconnect(this, &QTreeWidget::itemClicked, nullptr, nullptr);
    // This row carries no kSsidBytesRole data, which is how onSSIDitemClicked() and
    // markCurrentRouter() tell it from a router.
    auto* refreshRow = new QTreeWidgetItem(this);
    auto* refresh = new PushButtonItem(refreshRow);
    refresh->setText(tr("Refresh SSID"));
    connect(refresh, &PushButtonItem::ButtonClicked, this, &ytCandidateActorList::DoButtonClicked);
    setItemWidget(refreshRow, candidatelist::kSsidColumn, refresh);
    connect(this, &QTreeWidget::itemClicked, this, &ytCandidateActorList::onSSIDitemClicked);
}

zucore::comm::KovaHelper* ytCandidateActorList::routerKova() const
{
    // The list lookup comes first because kovaOf() dereferences the pointer. Callers get null once
    // the hub has gone and must expect that at each call.
    if (!routerDevice_ || !candidatelist::isListedByManager(routerDevice_))
        return nullptr;
    return candidatelist::kovaOf(routerDevice_);
}

// Makes a router's name fit for display: direction marks, control characters and line separators
// become U+FFFD, so a name holding U+202E cannot reverse the text after it. The result is for the
// eye; sending and comparing use the bytes under kSsidBytesRole.
QString ytCandidateActorList::shownSsid(const QByteArray& ssid)
{
    QString text = QString::fromUtf8(ssid);
    for (QChar& c : text) {
        const ushort u = c.unicode();
        const bool bidi =
            u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
        if (bidi || c.category() == QChar::Other_Control || u == 0x2028 || u == 0x2029)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

void ytCandidateActorList::showRouterRows(const zucore::comm::RequireResult* result)
{
    // The cast is unchecked. onResult() calls this for type 4 results of the hub being set up.
    const auto* scan = static_cast<const zucore::comm::NearbyWifiRoutersResult*>(result);
    scanPending_ = false;
    clear();
    // Strongest first (levels are negative dBm; a level of 0 or above is unknown and goes last).
    std::vector<zucore::comm::WifiInfo> routers(scan->routers.begin(), scan->routers.end());
    std::stable_sort(
        routers.begin(), routers.end(), [](const zucore::comm::WifiInfo& a, const zucore::comm::WifiInfo& b) {
            // Levels -70, 0 and -40 end up as -40, -70, 0. Two unknown levels compare as equal,
            // and the stable sort keeps them in the order the hub gave.
            const bool knownA = a.strength < 0, knownB = b.strength < 0;
            return knownA != knownB ? knownA : (knownA && a.strength > b.strength);
        });
    for (const zucore::comm::WifiInfo& router : routers) {
        const QByteArray ssid = QByteArray::fromStdString(router.name);
        const bool secured = router.protection != 0;
        auto* row = new QTreeWidgetItem;
        row->setText(candidatelist::kSsidColumn, shownSsid(ssid));
        row->setData(candidatelist::kSsidColumn, Qt::UserRole, secured ? 1 : 0);
        // The exact bytes are kept beside the shown text, which shownSsid() may have altered and
        // which could no longer be sent or matched.
        row->setData(candidatelist::kSsidColumn, kSsidBytesRole, ssid);
        const QString icon = candidatelist::signalIcon(router.strength, secured);
        if (!icon.isEmpty())
            row->setIcon(candidatelist::kSignalColumn, QIcon(icon));
        addTopLevelItem(row);
    }
    addRefreshRow();
    if (auto* wizard = qobject_cast<candidatewizard*>(parentWidget()))
        wizard->enableChoiceButtons();
    if (YTGuiManager* g = candidatelist::gui())
        g->hideLoading();
    // Asked after the rows exist, because markCurrentRouter() can mark just the rows present when
    // the answer arrives.
    if (zucore::comm::KovaHelper* kova = routerKova())
        kova->requireWifiRouterInfo();
}

void ytCandidateActorList::markCurrentRouter(const QByteArray& ssid)
{
    // An empty name would match the rows of routers that hide theirs.
    if (ssid.isEmpty())
        return;
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = topLevelItem(i);
        const QVariant bytes = row->data(candidatelist::kSsidColumn, kSsidBytesRole);
        if (bytes.isValid() && bytes.toByteArray() == ssid)
            row->setText(candidatelist::kCurrentColumn, tr("Current"));
    }
}

void ytCandidateActorList::retryRouterQuery()
{
    // A hidden list stops asking. The count starts again at zero with the next showRouters().
    if (routerRetries_ >= kMaxIdentityRetries || !isVisible())
        return;
    ++routerRetries_;
    zucore::comm::Equipment* device = routerDevice_;
    // Passing this as context drops the timer if the list is deleted first. The hub is captured so
    // that a change of hub during the wait can be noticed.
    QTimer::singleShot(retryMs_, this, [this, device] {
        // The state may have changed during the delay, so the conditions are tested again before
        // the hub is asked.
        if (listType_ != RouterList || routerDevice_ != device || !isVisible())
            return;
        zucore::comm::KovaHelper* kova = routerKova();
        if (!kova)
            return;
        if (kova->hubName().empty())
            kova->requireHubPid();
        kova->requireWifiRouterInfo();
    });
}

void ytCandidateActorList::refreshRouters()
{
    // Inside a wizard the refresh goes through the wizard's own handler. A list without one
    // restarts the scan itself, provided a hub has been set.
    if (auto* wizard = qobject_cast<candidatewizard*>(parentWidget())) {
        wizard->on_refresh_bt_clicked();
        return;
    }
    if (routerDevice_)
        showRouters(routerDevice_);
}

void ytCandidateActorList::askRetryScan()
{
    PromptRequest request;
    request.kind = PromptKind::Message;
    request.parent = this;
    request.icon = QMessageBox::Warning;
    request.buttons = QMessageBox::Retry | QMessageBox::Cancel;
    request.text = tr("The scan for routers failed. Do you want to retry?");
    // The box runs an event loop in which this list may be deleted; self has to be tested before a
    // member is touched.
    QPointer<ytCandidateActorList> self(this);
    const int button = Prompts::ask(request).button;
    if (!self || button != QMessageBox::Retry)
        return;
    refreshRouters();
}

// Shows the closing dialog after a successful set-up, then closes the window around the list. The
// dialog's result is not looked at, so either way out of it ends the set-up.
void ytCandidateActorList::finishSetup()
{
    QPointer<ytCandidateActorList> self(this);
    auto* dialog = new SSIDConfirmDialog(this);
    confirmDlg_ = dialog;
    dialog->exec();
    delete confirmDlg_.data();
    if (!self)
        return;
    if (QWidget* parent = parentWidget())
        parent->close();
}

void ytCandidateActorList::closePasswordDialog()
{
    if (passwordDlg_) {
        // Wiped before reject(), so an exec() that returns in onSSIDitemClicked() finds nothing
        // left in the dialog.
        passwordDlg_->clearPassword();
        passwordDlg_->reject();
    }
}

void ytCandidateActorList::closeConfirmDialog()
{
    // Ends the exec() in finishSetup(); the QPointer is null when no such dialog exists.
    if (confirmDlg_)
        confirmDlg_->reject();
}

// Sends the pair in the form check() picks, then the host address, then asks the hub for its
// router. True means the requests were made, even if no host address was available; whether the
// hub took the router shows later in onResult().
bool ytCandidateActorList::sendRouter(const QByteArray& ssid, QByteArray password)
{
    const routerpair::Verdict verdict = routerpair::check(ssid, password);
    if (verdict != routerpair::Verdict::Short && verdict != routerpair::Verdict::Long) {
        candidatelist::wipe(password);
        if (YTGuiManager* g = candidatelist::gui())
            g->messageBox(routerpair::refusalText(verdict), 0, QString(), this);
        return false;
    }
    zucore::comm::KovaHelper* kova = routerKova();
    // The hub went away. The caller gets false, without a message from here.
    if (!kova) {
        candidatelist::wipe(password);
        return false;
    }
    const std::string name = ssid.toStdString();
    std::string secret(password.constData(), size_t(password.size()));
    if (verdict == routerpair::Verdict::Short)
        kova->configureWifiRouter(name, secret);
    else
        kova->configureWifiRouterLong(name, secret);
    // Overwritten after the configure call has used it and before its destructor frees the memory.
    std::fill(secret.begin(), secret.end(), '\0');
    candidatelist::wipe(password);
    // The outcome is kept and reported last, so the router query goes out before a message box can
    // hold things up.
    const bool hostSent = kova->useHostAddress();
    kova->requireWifiRouterInfo();
    if (!hostSent) {
        if (YTGuiManager* g = candidatelist::gui())
            g->messageBox(tr("There's no available net address!"), 2, QString(), this);
    }
    return true;
}

void ytCandidateActorList::onNewEquipment(zucore::EquipmentExt* facade)
{
    if (listType_ != DeviceList || !facade)
        return;
    zucore::comm::Equipment* equipment = facade->equipment();
    // A device whose facade already has actors is not offered as a candidate.
    if (!equipment || !facade->actors().empty())
        return;
    // The isListed() test keeps a device announced twice, or announced after rebuild() found it,
    // from getting a second row.
    if (!accepts(equipment->family, equipment->linkType()) || isListed(equipment))
        return;
    if (equipment->linkType() == 2) {
        addSerialRow(facade);
        observe(facade);
    } else if (equipment->linkType() == 1) {
        // Becoming the delegate first gives the identity requested in addNetworkRow() a receiver,
        // however soon the answer comes.
        observe(facade);
        addNetworkRow(facade);
    }
}

// Adds the row with its address but no Connect button. identityArrived() supplies the button, so
// the user cannot connect through this row before the hub has answered.
void ytCandidateActorList::addNetworkRow(zucore::EquipmentExt* facade)
{
    zucore::comm::Equipment* equipment = facade->equipment();
    auto* row = new QTreeWidgetItem(this);
    row->setIcon(candidatelist::kIconColumn, QIcon(QStringLiteral(":/icon/resources/icon/net_port_highlight.png")));
    row->setText(candidatelist::kTextColumn, candidatelist::networkText(equipment));
    row->setData(candidatelist::kTextColumn, Qt::UserRole, QVariant::fromValue<void*>(facade));
    rows_.insert(row, equipment);
    if (zucore::comm::KovaHelper* kova = candidatelist::kovaOf(equipment))
        kova->requireHubPid();
}

void ytCandidateActorList::fitButton(QPushButton* button, int column)
{
    // At least the picture's width; wider where the text (a translation, a large font) needs it.
    const int width =
        std::max(candidatelist::kButtonWidth, button->fontMetrics().horizontalAdvance(button->text()) + 12);
    // A text 80 pixels wide gives a button of 92, and the column grows from 68 to match. The
    // column is not narrowed for a smaller button; rebuild() resets the width.
    button->setFixedSize(width, candidatelist::kButtonHeight);
    if (columnWidth(column) < width)
        setColumnWidth(column, width);
}

PushButtonItem* ytCandidateActorList::makeConnectButton(QTreeWidgetItem* row)
{
    auto* button = new PushButtonItem(row);
    button->setStyleSheet(QStringLiteral("border-image: url(:/pic/resources/pic/connect.png);"));
    button->setText(tr("Connect"));
    fitButton(button, candidatelist::kConnectColumn);
    connect(button, &PushButtonItem::ButtonClicked, this, &ytCandidateActorList::DoConnectButtonClicked);
    // The row must already be in the tree for this to work. The tree takes over the button and
    // deletes it with the row.
    setItemWidget(row, candidatelist::kConnectColumn, button);
    return button;
}

void ytCandidateActorList::addSerialRow(zucore::EquipmentExt* facade)
{
    zucore::comm::Equipment* equipment = facade->equipment();
    const bool kova = equipment->family == 1;
    QString text;
    if (kova) {
        text = candidatelist::hubName(equipment);
        if (text.isEmpty()) {
            // The port name stands in until the reply to requireHubPid() lets identityArrived()
            // replace it.
            text = shortened(candidatelist::portName(equipment));
            if (zucore::comm::KovaHelper* helper = candidatelist::kovaOf(equipment))
                helper->requireHubPid();
        }
    } else {
        // The prefix counts towards the limit in shortened(), so a legacy port name is cut earlier
        // than a hub's.
        text = shortened(QStringLiteral("Legacy:") + candidatelist::portName(equipment));
    }
    auto* row = new QTreeWidgetItem(this);
    row->setIcon(candidatelist::kIconColumn, QIcon(QStringLiteral(":/icon/resources/icon/serial_port_highlight.png")));
    row->setText(candidatelist::kTextColumn, text);
    row->setData(candidatelist::kTextColumn, Qt::UserRole, QVariant::fromValue<void*>(facade));
    makeConnectButton(row);
    // Set-up is offered for family 1 alone; legacy rows leave the fourth column empty.
    if (kova) {
        auto* setup = new PushButtonItem(row);
        setup->setStyleSheet(QStringLiteral("border-image: url(:/pic/resources/pic/setup.png);"));
        setup->setText(tr("Setup"));
        fitButton(setup, candidatelist::kSetupColumn);
        connect(setup, &PushButtonItem::ButtonClicked, this, &ytCandidateActorList::DoSerialSetupButtonClicked);
        setItemWidget(row, candidatelist::kSetupColumn, setup);
    }
    rows_.insert(row, equipment);
}

void ytCandidateActorList::onEquipmentLost(zucore::EquipmentExt* facade)
{
    // Only the overlay this list's Connect put up: another one (a zeroing in the capture
    // form, say) belongs to whoever showed it.
    YTGuiManager* g = candidatelist::gui();
    zucore::comm::Equipment* lost = facade ? facade->equipment() : nullptr;
    if (lost && lost == connectingHere_) {
        connectingHere_ = nullptr;
        if (g && g->isSearchingHintShown())
            g->hideSearchingHint();
    }
    if (!facade)
        return;
    if (wizard_ && facade == wizardHub_) {
        // Boxes first: each runs inside the handler of the dialog below it.
        Prompts::closeWithin(wizard_);
        // Inner dialogs go before the wizard's own reject(), so the nested event loops unwind from
        // the inside out.
        wizard_->closeSubDialogs();
        wizard_->reject();
    }
    observed_.remove(facade);
    zucore::comm::Equipment* equipment = facade->equipment();
    // keys() returns a separate list, so removing entries inside the loop is fine.
    for (QTreeWidgetItem* row : rows_.keys(equipment)) {
        const int index = indexOfTopLevelItem(row);
        if (index >= 0)
            takeTopLevelItem(index);
        // From here on facadeOf() gives null for this row, so a handler still holding it does not
        // reach the lost device.
        row->setData(candidatelist::kTextColumn, Qt::UserRole, QVariant::fromValue<void*>(nullptr));
        rows_.remove(row);
        // Not deleted at once, because a button handler or the wizard may still hold the row
        // pointer. rebuild(), showRouters() or the destructor frees it.
        detached_.append(row);
    }
    identityRetries_.remove(equipment);
    if (!equipment || !g)
        return;
    QString text;
    if (equipment->family == 0) {
        text = QStringLiteral("Legacy:(") + candidatelist::portName(equipment) + QStringLiteral(") is Lost!");
    } else {
        // Names the hub by the best thing known: its own name, else the serial port, else the
        // network address.
        QString name = candidatelist::hubName(equipment);
        if (name.isEmpty())
            name = equipment->linkType() == 2 ? candidatelist::portName(equipment)
                                              : QString::fromStdString(equipment->netAddress().toString());
        text = QStringLiteral("Sorbel(") + name + QStringLiteral(") is Lost!");
    }
    g->showStatusMessage(text, 0, true, true);
}

// Puts the identity into the device's row and ends its retries. A serial row already has its
// Connect button; a network row gets it here, which makes the hub connectable.
void ytCandidateActorList::identityArrived(zucore::EquipmentExt* facade, const QString& text)
{
    QTreeWidgetItem* row = facade ? rowOf(facade->equipment()) : nullptr;
    if (!row)
        return;
    row->setText(candidatelist::kTextColumn, text);
    identityRetries_.remove(facade->equipment());
    if (PushButtonItem* button = connectButton(row))
        button->setVisible(true);
    else
        makeConnectButton(row);
}

void ytCandidateActorList::retryIdentity(zucore::comm::Equipment* equipment)
{
    // operator[] creates the count at zero for a device seen for the first time. identityArrived()
    // and onEquipmentLost() remove it, so a later failure starts counting afresh.
    int& tries = identityRetries_[equipment];
    if (tries >= kMaxIdentityRetries || !isVisible())
        return;
    ++tries;
    QTimer::singleShot(retryMs_, this, [this, equipment] {
        // The row may be gone: the device was lost or the list rebuilt meanwhile.
        if (!isListed(equipment) || !isVisible() || !candidatelist::isListedByManager(equipment))
            return;
        if (zucore::comm::KovaHelper* kova = candidatelist::kovaOf(equipment))
            kova->requireHubPid();
    });
}

int ytCandidateActorList::onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt* facade)
{
    if (!result || !facade)
        return 0;
    // Type() decides which class the unchecked casts use: 0 HubPidResult, 2 HostAddressResult, 3
    // WifiRouterInfoResult and 4 NearbyWifiRoutersResult, cast in showRouterRows(). Type 1 carries
    // a RequireCode naming the request and a ResultCode, where 0 is success.
    switch (result->Type()) {
    case 0:
        identityArrived(facade, QString::fromStdString(static_cast<zucore::comm::HubPidResult*>(result)->pid));
        break;
    case 2:
        identityArrived(facade, QString::fromStdString(
                                    static_cast<zucore::comm::HostAddressResult*>(result)->address.toString()));
        break;
    case 3:
        if (listType_ == RouterList) {
            markCurrentRouter(
                QByteArray::fromStdString(static_cast<zucore::comm::WifiRouterInfoResult*>(result)->ssid));
            if (YTGuiManager* g = candidatelist::gui())
                g->hideLoading();
        }
        break;
    case 4:
        // Scan results of another hub are ignored, as their routers would be offered for the wrong
        // device.
        if (listType_ == RouterList && facade->equipment() == routerDevice_)
            showRouterRows(result);
        break;
    case 1:
        if (listType_ == RouterList) {
            // A scan the user stopped: the list already shows the stop, and a scan started
            // since then keeps its loading indicator.
            if (result->RequireCode == 10 && result->ResultCode == zucore::comm::kResultCancelled)
                break;
            if (YTGuiManager* g = candidatelist::gui())
                g->hideLoading();
            switch (result->RequireCode) {
            case 9:
                // Codes 0 and 9 are left alone; other results ask again after a delay, up to the
                // retry limit.
                if (result->ResultCode != 0 && result->ResultCode != 9)
                    retryRouterQuery();
                break;
            case 10:
                // Reset before the retry box opens, so hiding the list meanwhile does not cancel a
                // scan that has already ended.
                scanPending_ = false;
                if (auto* wizard = qobject_cast<candidatewizard*>(parentWidget()))
                    wizard->showScanning(false);
                if (result->ResultCode != 0)
                    askRetryScan();
                break;
            case 13:
                // Just remembered here. The reply with code 12 decides, and it needs this flag: a
                // 12 with result 0 still shows the error if no successful 13 came before it.
                routerAccepted_ = result->ResultCode == 0;
                break;
            case 12:
                if (result->ResultCode == 0 && routerAccepted_) {
                    finishSetup();
                } else if (YTGuiManager* g = candidatelist::gui()) {
                    g->messageBox(tr("Setup Error."), 3, QString(), this);
                }
                break;
            default:
                break;
            }
            break;
        }
        if (result->RequireCode == 5) {
            zucore::comm::Equipment* equipment = facade->equipment();
            // Both tests compare pointers, so a device lost before this reply was handled is not
            // asked again.
            if (isListed(equipment) && candidatelist::isListedByManager(equipment))
                retryIdentity(equipment);
        } else if (YTGuiManager* g = candidatelist::gui()) {
            g->hideLoading();
        }
        break;
    default:
        break;
    }
    return 0;
}

QWidget* ytCandidateActorList::windowToClose() const
{
    QWidget* parent = parentWidget();
    if (!parent)
        return nullptr;
    QWidget* grand = parent->parentWidget();
    // The list sits in a widget that normally sits in a dialog, which is the window to close. If
    // the widget lies directly in the main window, the widget itself is closed, so the program
    // stays open.
    if (grand && grand == shellContext().mainWindow)
        return parent;
    return grand;
}

void ytCandidateActorList::DoConnectButtonClicked(QTreeWidgetItem* item)
{
    // Closed before the signals below: hiding the list makes hideEvent() emit
    // changeDelegate(false), and the true sent further down has to come after it.
    if (QWidget* window = windowToClose())
        window->close();
    // Picking hands the chosen facade to the surrounding dialog and starts no capture.
    if (mode_ == PickMode) {
        emit changeDelegate(false);
        QWidget* parent = parentWidget();
        auto* dialog = parent ? qobject_cast<CandidateActorsDlg*>(parent->parentWidget()) : nullptr;
        if (dialog) {
            if (zucore::EquipmentExt* facade = facadeOf(item))
                dialog->setChosen(facade);
        }
        return;
    }
    emit changeDelegate(true);
    zucore::comm::Equipment* equipment = rows_.value(item);
    if (!equipment)
        return;
    // Lets onEquipmentLost() recognise that the searching hint belongs to this connection attempt
    // and may be hidden.
    connectingHere_ = equipment;
    emit connectingEquipment(equipment);
    if (zucore::comm::KovaHelper* kova = candidatelist::kovaOf(equipment))
        kova->startCapture(candidatelist::gyroType());
    else if (zucore::comm::LegacyHelper* legacy = candidatelist::legacyOf(equipment))
        legacy->startCapture();
}

candidatewizard* ytCandidateActorList::wizard() const
{
    return wizard_.data();
}

void ytCandidateActorList::DoSerialSetupButtonClicked(QTreeWidgetItem* item)
{
    zucore::EquipmentExt* facade = facadeOf(item);
    // A running wizard blocks a second one; a row whose device was lost has no facade.
    if (!facade || wizard_)
        return;
    QPointer<ytCandidateActorList> self(this);
    setupRunning_ = true;
    // Set before exec(), so onEquipmentLost() can close the wizard if this very hub disappears
    // while it runs.
    wizardHub_ = facade;
    QPointer<candidatewizard> wizard = new candidatewizard(item, this);
    wizard_ = wizard;
    if (!wizard->setupFailed())
        wizard->exec();
    // The QPointer is null if the wizard was already deleted along with this list, which makes the
    // delete harmless. Members may be touched only after the self test below.
    delete wizard.data();
    if (!self)
        return;
    setupRunning_ = false;
    wizardHub_ = nullptr;
    // The hub may have gone while the wizard ran: compare pointers before using it.
    if (candidatelist::isFacadeListed(facade) && isListed(facade->equipment()))
        observe(facade);
}

void ytCandidateActorList::DoButtonClicked(QTreeWidgetItem*)
{
    if (listType_ == RouterList)
        refreshRouters();
    else
        rebuild(false);
}

void ytCandidateActorList::onSSIDitemClicked(QTreeWidgetItem* item, int column)
{
    if (listType_ != RouterList || !item || column != candidatelist::kSsidColumn)
        return;
    const QVariant bytes = item->data(candidatelist::kSsidColumn, kSsidBytesRole);
    // The refresh row has no name bytes and is ignored.
    if (!bytes.isValid())
        return;
    const QByteArray ssid = bytes.toByteArray();
    // A router that hides its name can only be joined by typing it in (Manual input).
    if (ssid.isEmpty())
        return;
    // An acceptance left from an earlier choice must not count for this one.
    routerAccepted_ = false;
    const bool secured = item->data(candidatelist::kSsidColumn, Qt::UserRole).toInt() != 0;
    // Refused before a password is asked for, since no password could make such a name sendable.
    if (!routerpair::ssidAllowed(ssid)) {
        if (YTGuiManager* g = candidatelist::gui())
            g->messageBox(routerpair::refusalText(routerpair::Verdict::BadSsid), 0, QString(), this);
        return;
    }
    QByteArray password;
    if (secured) {
        QPointer<ytCandidateActorList> self(this);
        QPointer<SSIDPasswordDlg> dialog = new SSIDPasswordDlg(this);
        passwordDlg_ = dialog;
        // The second test covers a dialog deleted during exec(), for instance together with this
        // list.
        const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
        if (dialog) {
            if (accepted)
                password = dialog->password();
            // The password taken above survives this: QByteArray shares its data, and the dialog's
            // overwrite detaches its own copy first.
            dialog->clearPassword();
            delete dialog.data();
        }
        if (!self || !accepted) {
            candidatelist::wipe(password);
            return;
        }
    }
    // An open router is sent with an empty password.
    sendRouter(ssid, password);
}

void ytCandidateActorList::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    if (listType_ != DeviceList || !candidatelist::wifiEnabled())
        return;
    // The search starts even without a GUI manager; the code it returns just selects the status
    // message. hideEvent() is the matching stop.
    const int code = candidatelist::search()->start();
    YTGuiManager* g = candidatelist::gui();
    if (!g)
        return;
    switch (code) {
    case 1:
        g->showStatusMessage(tr("Net address changed!"), 0, true, true);
        break;
    case 2:
        g->showStatusMessage(tr("A new net address is configured!"), 0, true, true);
        break;
    case 3:
        // No box each time the list opens on a computer without a network: the device layer
        // binds by itself once an address appears; serial hubs are listed meanwhile.
        g->showStatusMessage(
            tr("No network address: network hubs are found once this computer has one."), 1, true, false);
        break;
    default:
        break;
    }
}

void ytCandidateActorList::hideEvent(QHideEvent* event)
{
    QTreeWidget::hideEvent(event);
    // Closing the wizard while the hub scans stops the scan (a minimized window goes on).
    if (!event->spontaneous())
        cancelScan();
    if (YTGuiManager* g = candidatelist::gui())
        g->hideLoading();
    // Router lists did not start the search in showEvent(), so they must not stop it for a device
    // list.
    if (listType_ == DeviceList && candidatelist::wifiEnabled())
        candidatelist::search()->stop();
    emit changeDelegate(false);
}

QString ytCandidateActorList::toolTipOf(QTreeWidgetItem* row) const
{
    // An empty spot gives a null row and the refresh row is not in rows_; both yield no device and
    // so an empty tip.
    zucore::comm::Equipment* equipment = rows_.value(row);
    if (!equipment)
        return QString();
    if (equipment->linkType() == 1)
        return candidatelist::networkText(equipment);
    if (equipment->family == 1)
        return candidatelist::hubName(equipment) + QLatin1Char('(') + candidatelist::portName(equipment) + QLatin1Char(')');
    return QStringLiteral("(Legacy:") + candidatelist::portName(equipment) + QLatin1Char(')');
}

void ytCandidateActorList::mouseMoveEvent(QMouseEvent* event)
{
    QTreeWidget::mouseMoveEvent(event);
    if (listType_ != DeviceList)
        return;
    // Device texts are plain; keep Qt from reading them as rich text.
    const QString text = toolTipOf(itemAt(event->pos()));
    const QString tip = text.isEmpty() ? QString()
                                       : QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
    // An empty text makes Qt hide the tip on show, and the rectangle makes it vanish when the
    // cursor leaves the list.
    QToolTip::showText(event->globalPos(), tip, this, rect());
}
