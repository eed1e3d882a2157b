#include "app/workspace/ytcandidateactorlist.h"

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/ytsettings.h"
#include "app/workspace/candidateactorsdlg.h"
#include "resources/devicelist/devicelist_resources.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/legacyhelper.h"
#include "zucore/comm/requireresult.h"

#include <QHeaderView>
#include <QHostAddress>
#include <QMainWindow>
#include <QMetaType>
#include <QMouseEvent>
#include <QSettings>
#include <QTimer>
#include <QToolTip>
#include <QVariant>

namespace candidatelist {

using zucore::EquipmentExt;
using zucore::comm::Equipment;

constexpr int kIconColumn = 0;
constexpr int kTextColumn = 1;
constexpr int kConnectColumn = 2;
constexpr int kSetupColumn = 3;
constexpr int kButtonWidth = 68;
constexpr int kButtonHeight = 23;

ytCandidateActorList::SetupRunner& setupRunner()
{
    static ytCandidateActorList::SetupRunner runner;
    return runner;
}

class ManagerSearch : public ytCandidateActorList::SearchControl
{
public:
    int start() override { return zucore::comm::EquipmentsManager::instance()->startSearchEquipment(); }
    void stop() override { zucore::comm::EquipmentsManager::instance()->stopSearchEquipment(); }
};

ytCandidateActorList::SearchControl*& searchControl()
{
    static ytCandidateActorList::SearchControl* control = nullptr;
    return control;
}

ytCandidateActorList::SearchControl* search()
{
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
    if (!equipment || equipment->family != 1)
        return nullptr;
    return dynamic_cast<zucore::comm::KovaHelper*>(equipment->helper());
}

zucore::comm::LegacyHelper* legacyOf(Equipment* equipment)
{
    if (!equipment || equipment->family != 0)
        return nullptr;
    return dynamic_cast<zucore::comm::LegacyHelper*>(equipment->helper());
}

QString hubName(Equipment* equipment)
{
    zucore::comm::KovaHelper* kova = kovaOf(equipment);
    return kova ? QString::fromStdString(kova->hubName()) : QString();
}

QString portName(Equipment* equipment)
{
    return QString::fromStdString(equipment->portName());
}

QString networkText(Equipment* equipment)
{
    const zucore::comm::NetAddress address = equipment->netAddress();
    return QStringLiteral("%1(%2)")
        .arg(QHostAddress(QString::fromStdString(address.ip)).toString())
        .arg(address.port());
}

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

}  // namespace candidatelist

using namespace candidatelist;

PushButtonItem::PushButtonItem(QTreeWidgetItem* item, QWidget* parent)
    : QPushButton(parent), item_(item)
{
    connect(this, &QPushButton::clicked, this, &PushButtonItem::changeItem);
}

void PushButtonItem::changeItem()
{
    emit ButtonClicked(item_);
}

ytCandidateActorList::SearchControl::~SearchControl() = default;

void ytCandidateActorList::setSearchControl(SearchControl* control)
{
    searchControl() = control;
}

void ytCandidateActorList::setSetupRunner(SetupRunner runner)
{
    setupRunner() = std::move(runner);
}

ytCandidateActorList::ytCandidateActorList(QWidget* parent)
    : QTreeWidget(parent)
{
    initDeviceListResources();
    filter_[0] = SerialLink;
    filter_[1] = wifiEnabled() ? (NetworkLink | SerialLink) : SerialLink;
    setHeaderHidden(true);
    setItemsExpandable(false);
    setIndentation(0);
    setStyleSheet(QStringLiteral("QTreeWidget::item{height:23px}"));
    setMouseTracking(true);
    qRegisterMetaType<zucore::EquipmentExt::IDelegate*>("zucore::EquipmentExt::IDelegate*");
    connectToCaptureForm();
}

ytCandidateActorList::~ytCandidateActorList()
{
    // Devices that still exist must not call back into a deleted list.
    for (EquipmentExt* facade : qAsConst(observed_)) {
        if (facade->delegate() == this)
            facade->setDelegate(nullptr);
    }
    qDeleteAll(detached_);
}

void ytCandidateActorList::connectToCaptureForm()
{
    QMainWindow* main = shellContext().mainWindow;
    if (!main)
        return;
    for (QWidget* w : main->findChildren<QWidget*>()) {
        if (!w->inherits("YTMotionCaptureForm"))
            continue;
        const QMetaObject* meta = w->metaObject();
        if (meta->indexOfSlot("onChangeDelegate(bool)") >= 0)
            connect(this, SIGNAL(changeDelegate(bool)), w, SLOT(onChangeDelegate(bool)));
        if (meta->indexOfSlot("setConnectingEquipment(zucore::comm::Equipment*)") >= 0)
            connect(this, SIGNAL(connectingEquipment(zucore::comm::Equipment*)), w,
                    SLOT(setConnectingEquipment(zucore::comm::Equipment*)));
        break;
    }
}

void ytCandidateActorList::observe(zucore::EquipmentExt* facade)
{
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
    if (kova != filter_.end() && !wifiEnabled())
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
    return (linkType & it->second) == linkType;
}

QString ytCandidateActorList::shortened(const QString& text)
{
    if (text.size() <= kMaxTextLength)
        return text;
    return text.left(kMaxTextLength) + QStringLiteral("...");
}

QTreeWidgetItem* ytCandidateActorList::rowOf(const zucore::comm::Equipment* equipment) const
{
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
    return static_cast<EquipmentExt*>(row->data(kTextColumn, Qt::UserRole).value<void*>());
}

PushButtonItem* ytCandidateActorList::connectButton(QTreeWidgetItem* row) const
{
    return row ? qobject_cast<PushButtonItem*>(itemWidget(row, kConnectColumn)) : nullptr;
}

PushButtonItem* ytCandidateActorList::setupButton(QTreeWidgetItem* row) const
{
    return row ? qobject_cast<PushButtonItem*>(itemWidget(row, kSetupColumn)) : nullptr;
}

bool ytCandidateActorList::isListed(zucore::comm::Equipment* equipment) const
{
    return rowOf(equipment) != nullptr;
}

void ytCandidateActorList::rebuild(bool compact)
{
    disconnect(this, &QTreeWidget::itemClicked, nullptr, nullptr);
    disconnect(this, &QTreeWidget::itemChanged, nullptr, nullptr);
    disconnect(this, &QTreeWidget::itemDoubleClicked, nullptr, nullptr);
    clear();
    rows_.clear();
    identityRetries_.clear();
    qDeleteAll(detached_);
    detached_.clear();
    emit ListChange(0);

    setColumnCount(compact ? 2 : 4);
    setColumnWidth(kIconColumn, 22);
    setColumnWidth(kTextColumn, nameColumnWidth_);
    setColumnWidth(kConnectColumn, kButtonWidth);
    setColumnWidth(kSetupColumn, kButtonWidth);

    std::vector<EquipmentExt*> all;
    zucore::EquipmentsManagerExt::instance()->equipments(all);
    for (EquipmentExt* facade : all) {
        Equipment* equipment = facade->equipment();
        if (!equipment || !accepts(equipment->family, equipment->linkType()))
            continue;
        onNewEquipment(facade);
    }
}

void ytCandidateActorList::showRouters(zucore::comm::Equipment*)
{
    // The router rows belong to the hub set-up, which this list does not show yet.
    emit ListChange(1);
}

void ytCandidateActorList::onNewEquipment(zucore::EquipmentExt* facade)
{
    if (listType_ != DeviceList || !facade)
        return;
    Equipment* equipment = facade->equipment();
    if (!equipment || !facade->actors().empty())
        return;
    if (!accepts(equipment->family, equipment->linkType()) || isListed(equipment))
        return;
    if (equipment->linkType() == 2) {
        addSerialRow(facade);
        observe(facade);
    } else if (equipment->linkType() == 1) {
        observe(facade);
        addNetworkRow(facade);
    }
}

void ytCandidateActorList::addNetworkRow(zucore::EquipmentExt* facade)
{
    Equipment* equipment = facade->equipment();
    auto* row = new QTreeWidgetItem(this);
    row->setIcon(kIconColumn, QIcon(QStringLiteral(":/icon/resources/icon/net_port_highlight.png")));
    row->setText(kTextColumn, networkText(equipment));
    row->setData(kTextColumn, Qt::UserRole, QVariant::fromValue<void*>(facade));
    rows_.insert(row, equipment);
    if (zucore::comm::KovaHelper* kova = kovaOf(equipment))
        kova->requireHubPid();
}

PushButtonItem* ytCandidateActorList::makeConnectButton(QTreeWidgetItem* row)
{
    auto* button = new PushButtonItem(row);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    button->setStyleSheet(QStringLiteral("border-image: url(:/pic/resources/pic/connect.png);"));
    button->setText(tr("Connect"));
    connect(button, &PushButtonItem::ButtonClicked, this, &ytCandidateActorList::DoConnectButtonClicked);
    setItemWidget(row, kConnectColumn, button);
    return button;
}

void ytCandidateActorList::addSerialRow(zucore::EquipmentExt* facade)
{
    Equipment* equipment = facade->equipment();
    const bool kova = equipment->family == 1;
    QString text;
    if (kova) {
        text = hubName(equipment);
        if (text.isEmpty()) {
            text = shortened(portName(equipment));
            if (zucore::comm::KovaHelper* helper = kovaOf(equipment))
                helper->requireHubPid();
        }
    } else {
        text = shortened(QStringLiteral("Legacy:") + portName(equipment));
    }
    auto* row = new QTreeWidgetItem(this);
    row->setIcon(kIconColumn, QIcon(QStringLiteral(":/icon/resources/icon/serial_port_highlight.png")));
    row->setText(kTextColumn, text);
    row->setData(kTextColumn, Qt::UserRole, QVariant::fromValue<void*>(facade));
    makeConnectButton(row);
    if (kova) {
        auto* setup = new PushButtonItem(row);
        setup->setFixedSize(kButtonWidth, kButtonHeight);
        setup->setStyleSheet(QStringLiteral("border-image: url(:/pic/resources/pic/setup.png);"));
        setup->setText(tr("Setup"));
        connect(setup, &PushButtonItem::ButtonClicked, this, &ytCandidateActorList::DoSerialSetupButtonClicked);
        setItemWidget(row, kSetupColumn, setup);
    }
    rows_.insert(row, equipment);
}

void ytCandidateActorList::onEquipmentLost(zucore::EquipmentExt* facade)
{
    YTGuiManager* g = gui();
    if (g && g->isSearchingHintShown())
        g->hideSearchingHint();
    if (!facade)
        return;
    observed_.remove(facade);
    Equipment* equipment = facade->equipment();
    for (QTreeWidgetItem* row : rows_.keys(equipment)) {
        const int index = indexOfTopLevelItem(row);
        if (index >= 0)
            takeTopLevelItem(index);
        row->setData(kTextColumn, Qt::UserRole, QVariant::fromValue<void*>(nullptr));
        rows_.remove(row);
        detached_.append(row);
    }
    identityRetries_.remove(equipment);
    if (!equipment || !g)
        return;
    QString text;
    if (equipment->family == 0) {
        text = QStringLiteral("Legacy:(") + portName(equipment) + QStringLiteral(") is Lost!");
    } else {
        QString name = hubName(equipment);
        if (name.isEmpty())
            name = equipment->linkType() == 2 ? portName(equipment)
                                              : QString::fromStdString(equipment->netAddress().toString());
        text = QStringLiteral("Sorbel(") + name + QStringLiteral(") is Lost!");
    }
    g->showStatusMessage(text, 0, true, true);
}

void ytCandidateActorList::identityArrived(zucore::EquipmentExt* facade, const QString& text)
{
    QTreeWidgetItem* row = facade ? rowOf(facade->equipment()) : nullptr;
    if (!row)
        return;
    row->setText(kTextColumn, text);
    identityRetries_.remove(facade->equipment());
    if (PushButtonItem* button = connectButton(row))
        button->setVisible(true);
    else
        makeConnectButton(row);
}

void ytCandidateActorList::retryIdentity(zucore::comm::Equipment* equipment)
{
    int& tries = identityRetries_[equipment];
    if (tries >= kMaxIdentityRetries || !isVisible())
        return;
    ++tries;
    QTimer::singleShot(retryMs_, this, [this, equipment] {
        // The row may be gone: the device was lost or the list rebuilt meanwhile.
        if (!isListed(equipment) || !isVisible() || !isListedByManager(equipment))
            return;
        if (zucore::comm::KovaHelper* kova = kovaOf(equipment))
            kova->requireHubPid();
    });
}

int ytCandidateActorList::onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt* facade)
{
    if (!result || !facade)
        return 0;
    switch (result->Type()) {
    case 0:
        identityArrived(facade, QString::fromStdString(static_cast<zucore::comm::HubPidResult*>(result)->pid));
        break;
    case 2:
        identityArrived(facade, QString::fromStdString(
                                    static_cast<zucore::comm::HostAddressResult*>(result)->address.toString()));
        break;
    case 1:
        if (result->RequireCode == 5) {
            Equipment* equipment = facade->equipment();
            if (isListed(equipment) && isListedByManager(equipment))
                retryIdentity(equipment);
        } else if (YTGuiManager* g = gui()) {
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
    if (grand && grand == shellContext().mainWindow)
        return parent;
    return grand;
}

void ytCandidateActorList::DoConnectButtonClicked(QTreeWidgetItem* item)
{
    if (QWidget* window = windowToClose())
        window->close();
    if (mode_ == PickMode) {
        emit changeDelegate(false);
        QWidget* parent = parentWidget();
        auto* dialog = parent ? qobject_cast<CandidateActorsDlg*>(parent->parentWidget()) : nullptr;
        if (dialog) {
            if (EquipmentExt* facade = facadeOf(item))
                dialog->setChosen(facade);
        }
        return;
    }
    emit changeDelegate(true);
    Equipment* equipment = rows_.value(item);
    if (!equipment)
        return;
    emit connectingEquipment(equipment);
    if (zucore::comm::KovaHelper* kova = kovaOf(equipment))
        kova->startCapture(gyroType());
    else if (zucore::comm::LegacyHelper* legacy = legacyOf(equipment))
        legacy->startCapture();
}

void ytCandidateActorList::DoSerialSetupButtonClicked(QTreeWidgetItem* item)
{
    if (!setupRunner())
        return;
    setupRunning_ = true;
    setupRunner()(this, item);
    setupRunning_ = false;
    if (EquipmentExt* facade = facadeOf(item))
        observe(facade);
}

void ytCandidateActorList::DoButtonClicked(QTreeWidgetItem*)
{
    rebuild(false);
}

void ytCandidateActorList::onSSIDitemClicked(QTreeWidgetItem*, int)
{
}

void ytCandidateActorList::showEvent(QShowEvent* event)
{
    QTreeWidget::showEvent(event);
    if (listType_ != DeviceList || !wifiEnabled())
        return;
    const int code = search()->start();
    YTGuiManager* g = gui();
    if (!g)
        return;
    switch (code) {
    case 1:
        g->showStatusMessage(tr("Net address changed!"), 0, true, true);
        break;
    case 2:
        g->showStatusMessage(tr("A new net address is configed!"), 0, true, true);
        break;
    case 3:
        g->messageBox(tr("There's no available net address!Please check your network settings."), 2);
        break;
    default:
        break;
    }
}

void ytCandidateActorList::hideEvent(QHideEvent* event)
{
    QTreeWidget::hideEvent(event);
    if (YTGuiManager* g = gui())
        g->hideLoading();
    if (listType_ == DeviceList && wifiEnabled())
        search()->stop();
    emit changeDelegate(false);
}

QString ytCandidateActorList::toolTipOf(QTreeWidgetItem* row) const
{
    Equipment* equipment = rows_.value(row);
    if (!equipment)
        return QString();
    if (equipment->linkType() == 1)
        return networkText(equipment);
    if (equipment->family == 1)
        return hubName(equipment) + QLatin1Char('(') + portName(equipment) + QLatin1Char(')');
    return QStringLiteral("(Legacy:") + portName(equipment) + QLatin1Char(')');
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
    QToolTip::showText(event->globalPos(), tip, this, rect());
}
