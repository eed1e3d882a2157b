/*
 * Builds the settings page for the broadcast channels and carries values between its controls and
 * the broadcaster's records. BroadcastWidget holds one row per record; each row copies its record
 * into controls on load and writes it back on save, through a delegate pointer it is given. Saving
 * starts only after the enabled data rows, the duplicate check and, under UDP, the address list
 * have passed, so a failed check leaves the records untouched. BroadCastSettingsPanel creates the
 * widget on demand and, after a successful save, has the broadcaster close and reapply its
 * channels.
 */
#include "app/output/broadcastsettingspanel.h"

#include "app/output/remoterefusals.h"
#include "zusdk/zusettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegExp>
#include <QRegExpValidator>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "zusdk/zuapplication.h"

namespace {

// A regular expression can't compare numbers, so the upper limit is spelled out digit by digit:
// 10000 to 59999, 60000 to 64999, 65000 to 65499, 65500 to 65529 and 65530 to 65535. For example,
// 65535 fits the last branch, while 65536 fits none.
const char kPortPattern[] =
    "([5-9][0-9][0-9][0-9])|([1-5][0-9][0-9][0-9][0-9])|([6][0-4][0-9][0-9][0-9])|([6][5][0-4][0-9][0-9])|"
    "([6][5][5][0-2][0-9])|([6][5][5][3][0-5])";
const char kIpPattern[] = "(([01]\\d{2}|2[0-4]\\d|25[0-5]|\\d{1,2})\\.){3}([01]\\d{2}|2[0-4]\\d|25[0-5]|\\d{1,2})";
const char kTitleStyle[] =
    "QWidget{background-color:#58616b;border:2px;border-radius:2px; }QPushButton{border: 1px solid "
    "#222528;border-radius: 2px;padding: 4px;background: qlineargradient(spread:pad, x1:0, y1:0, x2:0, y2:1, "
    "stop:0 #3E434A, stop:1 #505761);}QPushButton:hover {background: #58616B;}QPushButton:pressed {background: "
    "#34393F;}QLabel {border-radius: 0px;border-style: none;background: transparent;}";

// The validator is a child of the edit and goes away with it. It limits typing but still lets
// unfinished text such as "65" stand in the field, which is why DataSettingsItem::validate()
// checks the number again.
QLineEdit* bspPortEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setToolTip(QCoreApplication::translate("DataSettingsItem", "The port should be in valid range(5001~65535)"));
    e->setValidator(new QRegExpValidator(QRegExp(QString::fromLatin1(kPortPattern), Qt::CaseSensitive), e));
    return e;
}

}  // namespace

namespace broadcast {

// Prefers the SDK's message box and returns once it has been shown; the shell's own manager is
// asked only if the application object or its UI manager is absent. With neither present the text
// is dropped without a trace.
void showError(const QString& text)
{
    if (ZUApplication* sdk = ZUApplication::instance()) {
        if (ZUUIManager* ui = sdk->uiManager()) {
            ui->messageBox(text, 3, nullptr);
            return;
        }
    }
    if (YTGuiManager* gui = shellContext().guiManager)
        gui->messageBox(text, 3);
}

}  // namespace broadcast

// Lays out the frame shared by the rows: a title bar of fixed height above an empty content
// widget. The content gets no layout here, because each subclass installs its own.
SettingsWidgetItem::SettingsWidgetItem(const QString& title, int kind, QWidget* parent)
    : QWidget(parent), m_kind(kind)
{
    auto* outer = new QVBoxLayout(this);
    outer->setMargin(1);
    outer->setSpacing(2);
    m_titleBar = new QWidget(this);
    m_titleBar->setFixedHeight(30);
    m_titleBar->setStyleSheet(QString::fromLatin1(kTitleStyle));
    auto* bar = new QHBoxLayout(m_titleBar);
    bar->setMargin(5);
    m_title = new QLabel(title, m_titleBar);
    bar->addWidget(m_title);
    m_content = new QWidget(this);
    outer->addWidget(m_titleBar);
    outer->addWidget(m_content);
}

// Reads the label back, so the error messages of validate() name the row by the same translated
// text the user sees.
QString SettingsWidgetItem::title() const
{
    return m_title->text().trimmed();
}

// Columns 0 to 8 of the grid are for the check box and the format choice, columns from 9 on for
// the two ports. Without formatChoice the format label and box stay null, and later code has to
// test for that.
DataSettingsItem::DataSettingsItem(const QString& title, bool formatChoice, QWidget* parent)
    : SettingsWidgetItem(title, 1, parent)
{
    m_grid = new QGridLayout(m_content);
    m_grid->setMargin(6);
    m_grid->setSpacing(2);
    m_enable = new QCheckBox(tr("Enable"), m_content);
    m_grid->addWidget(m_enable, 0, 0, 1, 7);
    m_serverLabel = new QLabel(tr("ServerPort:"), m_content);
    m_grid->addWidget(m_serverLabel, 0, 9, 1, 2);
    m_server = bspPortEdit(m_content);
    m_grid->addWidget(m_server, 0, 11, 1, 3);
    if (formatChoice) {
        m_formatLabel = new QLabel(tr("Format:"), m_content);
        m_grid->addWidget(m_formatLabel, 1, 0);
        m_format = new QComboBox(m_content);
        m_format->addItem(tr("Binary"));
        m_format->addItem(tr("String"));
        m_format->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        m_grid->addWidget(m_format, 1, 1, 1, 2);
    }
    m_clientLabel = new QLabel(tr("ClientPort:"), m_content);
    m_grid->addWidget(m_clientLabel, 1, 9, 1, 2);
    m_client = bspPortEdit(m_content);
    m_grid->addWidget(m_client, 1, 11, 1, 3);
    m_content->setMaximumHeight(65);
    // slotOnActived() is virtual, and a connection through the member pointer still dispatches to
    // the override, so the BVH row's extra check box follows this signal too.
    connect(m_enable, &QCheckBox::toggled, this, &DataSettingsItem::slotOnActived);
}

// Greys the fields of a channel that is switched off but keeps their text, so switching it on
// again brings the earlier ports back.
void DataSettingsItem::slotOnActived(bool on)
{
    if (m_formatLabel && m_format) {
        m_formatLabel->setEnabled(on);
        m_format->setEnabled(on);
    }
    m_client->setEnabled(on);
    m_clientLabel->setEnabled(on);
    m_server->setEnabled(on);
    m_serverLabel->setEnabled(on);
}

// Hides the client port under TCP. Visibility is separate from the enabled state set by
// slotOnActived(), so the two slots can run in either order.
void DataSettingsItem::slotOnEnableTcp_Udp(bool udp)
{
    m_client->setVisible(udp);
    m_clientLabel->setVisible(udp);
}

// Fills the row from its record. A delegate that is null or of another type fails the cast, and
// the controls then stay as they are.
void DataSettingsItem::loadFromDelegate()
{
    auto* d = dynamic_cast<::DataSettingsDelegate*>(m_delegate);
    if (!d)
        return;
    bool open = false;
    int format = 0;
    QString server, client;
    d->load(&open, &format, &server, &client);
    m_enable->setChecked(open);
    // setChecked() emits toggled only when the state changes. A new box is already unchecked, so a
    // closed channel would emit nothing and its fields would stay enabled without this direct
    // call.
    slotOnActived(open);
    if (m_format)
        m_format->setCurrentIndex(format);
    m_server->setText(server);
    m_client->setText(client);
}

// Passes -1 as the format for rows built without a format choice; otherwise the index follows the
// order in which the items were added, 0 for Binary and 1 for String.
void DataSettingsItem::saveToDelegate()
{
    if (auto* d = dynamic_cast<::DataSettingsDelegate*>(m_delegate))
        d->save(m_enable->isChecked(), m_format ? m_format->currentIndex() : -1, m_server->text(), m_client->text());
}

// A row that is switched off passes at once and adds no ports, so its numbers can't collide with
// those of other rows. For an enabled row the first failure is reported and ends the check, before
// anything is appended.
bool DataSettingsItem::validate(bool isUdp, QStringList* ports)
{
    if (!m_enable->isChecked())
        return true;
    const QString name = title();
    const QString server = m_server->text().trimmed();
    const QString client = m_client->text().trimmed();
    if (server.isEmpty()) {
        broadcast::showError(name + tr("'s server-port is empty."));
        return false;
    }
    if (client.isEmpty()) {
        broadcast::showError(name + tr("'s client-port is empty."));
        return false;
    }
    for (const QString& p : {server, client}) {
        // toInt() gives 0 for text that is no number, which falls below 5001 and is refused by the
        // same test as a port out of range.
        const int n = p.toInt(nullptr, 10);
        if (n < 5001 || n > 65535) {
            broadcast::showError(name + tr("'s port is invalid."));
            return false;
        }
    }
    // The client port takes part in the duplicate check only under UDP. With server 7001 and
    // client 7002 the list grows by 7002 and 7001 under UDP, but by 7001 alone under TCP.
    if (isUdp)
        ports->append(m_client->text());
    ports->append(m_server->text());
    return true;
}

BvhSettingsItem::BvhSettingsItem(QWidget* parent) : DataSettingsItem(tr("BVH"), true, parent)
{
    m_oldHeader = new QCheckBox(tr("Use old header"), m_content);
    m_grid->addWidget(m_oldHeader, 2, 0);
    // Raises the limit of 65 set by the base constructor, to make room for the third grid row.
    m_content->setMaximumHeight(100);
}

void BvhSettingsItem::slotOnActived(bool on)
{
    DataSettingsItem::slotOnActived(on);
    m_oldHeader->setEnabled(on);
}

// The base version calls slotOnActived(), which lands in the override above and uses m_oldHeader,
// so that box must exist before the first load.
void BvhSettingsItem::loadFromDelegate()
{
    DataSettingsItem::loadFromDelegate();
    if (auto* d = dynamic_cast<::BvhSettingsDelegate*>(m_delegate)) {
        bool old = false;
        d->loadUseOldHeader(&old);
        m_oldHeader->setChecked(old);
    }
}

void BvhSettingsItem::saveToDelegate()
{
    DataSettingsItem::saveToDelegate();
    if (auto* d = dynamic_cast<::BvhSettingsDelegate*>(m_delegate))
        d->saveUseOldHeader(m_oldHeader->isChecked());
}

// Both buttons share one parent, and Qt makes such radio buttons exclude each other; checking one
// clears the other without further code.
ProtocolSettingsItem::ProtocolSettingsItem(QWidget* parent) : SettingsWidgetItem(tr("Tcp/Udp"), 2, parent)
{
    auto* l = new QHBoxLayout(m_content);
    m_tcp = new QRadioButton(QStringLiteral("TCP"), m_content);
    m_udp = new QRadioButton(QStringLiteral("UDP"), m_content);
    l->addWidget(m_tcp);
    l->addWidget(m_udp);
    m_content->setMaximumHeight(40);
}

// Treats 0 as TCP and any other value as UDP, while saving writes back just 0 or 1. Checking the
// UDP button here emits toggled, which reaches the other rows because BroadcastWidget connects
// them before loading.
void ProtocolSettingsItem::loadFromDelegate()
{
    auto* d = dynamic_cast<::ProtocolSettingsDelegate*>(m_delegate);
    if (!d)
        return;
    int p = 0;
    d->load(&p);
    (p != 0 ? m_udp : m_tcp)->setChecked(true);
}

void ProtocolSettingsItem::saveToDelegate()
{
    if (auto* d = dynamic_cast<::ProtocolSettingsDelegate*>(m_delegate))
        d->save(m_udp->isChecked() ? 1 : 0);
}

UdpIpsSettingsItem::UdpIpsSettingsItem(QWidget* parent) : SettingsWidgetItem(tr("Udp Ips"), 4, parent)
{
    // The cast is valid because the base constructor gives the title bar a QHBoxLayout; a
    // different layout there would break this line. The spacer pushes the add button to the right
    // of the title.
    auto* bar = static_cast<QHBoxLayout*>(m_titleBar->layout());
    bar->addItem(new QSpacerItem(350, 10));
    m_add = new QPushButton(QStringLiteral("+"), m_titleBar);
    bar->addWidget(m_add);
    auto* l = new QVBoxLayout(m_content);
    l->setMargin(4);
    l->setSpacing(0);
    m_table = new QTableWidget(0, 2, m_content);
    m_table->setShowGrid(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    m_table->setColumnWidth(0, 360);
    m_table->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(m_table);
    m_content->setMinimumHeight(120);
    connect(m_add, &QPushButton::clicked, this, &UdpIpsSettingsItem::slotOnAddIp);
}

QLineEdit* UdpIpsSettingsItem::addressEdit(int row) const
{
    return qobject_cast<QLineEdit*>(m_table->cellWidget(row, 0));
}

QPushButton* UdpIpsSettingsItem::removeButton(int row) const
{
    return qobject_cast<QPushButton*>(m_table->cellWidget(row, 1));
}

// Adds a row at the end with an address edit in column 0 and a remove button in column 1. The
// table takes ownership of both cell widgets, so they are created without a parent.
void UdpIpsSettingsItem::appendRow(const QString& text)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    auto* edit = new QLineEdit(text);
    edit->setValidator(new QRegExpValidator(QRegExp(QString::fromLatin1(kIpPattern)), edit));
    m_table->setCellWidget(row, 0, edit);
    auto* minus = new QPushButton(QStringLiteral("-"));
    m_table->setCellWidget(row, 1, minus);
    // The button is the key because its clicked signal carries no row number; slotORemoveIp()
    // looks the row up from the sender.
    m_rows.insert(minus, row);
    connect(minus, &QPushButton::clicked, this, &UdpIpsSettingsItem::slotORemoveIp);
}

void UdpIpsSettingsItem::slotOnAddIp()
{
    appendRow(QString());
    if (QLineEdit* e = addressEdit(m_table->rowCount() - 1))
        e->setFocus();
}

// Works only when called through a button's signal, since it identifies the row by sender(). Any
// other caller finds no map entry and nothing is removed.
void UdpIpsSettingsItem::slotORemoveIp()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    const auto it = m_rows.find(button);
    if (it == m_rows.end())
        return;
    const int row = it.value();
    m_rows.erase(it);
    // The rows below the removed one move up, so their stored numbers must follow. With rows 0, 1
    // and 2, removing row 1 turns the entry 2 into 1 and leaves 0 alone; otherwise the next click
    // would remove the wrong row.
    for (auto r = m_rows.begin(); r != m_rows.end(); ++r)
        if (r.value() > row)
            --r.value();
    m_table->removeRow(row);
}

// Appends to whatever the table already holds, so it expects a newly built row. closeWidget() on
// the panel discards the whole widget, and the next page starts with an empty table.
void UdpIpsSettingsItem::loadFromDelegate()
{
    auto* d = dynamic_cast<::UdpIpsSettingsDelegate*>(m_delegate);
    if (!d)
        return;
    QStringList list;
    d->load(&list);
    for (const QString& ip : list)
        appendRow(ip);
}

// Collects the trimmed, non-empty texts in table order. Both validate() and saveToDelegate() use
// it, so a blank row neither causes an error nor reaches the record.
QStringList UdpIpsSettingsItem::addresses() const
{
    QStringList l;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        const QLineEdit* e = addressEdit(r);
        const QString text = e ? e->text().trimmed() : QString();
        if (!text.isEmpty())
            l.append(text);
    }
    return l;
}

// Demands a match of the whole text. The edit's validator accepts "10.0.0" as unfinished input,
// and this is where it is refused.
bool UdpIpsSettingsItem::isIpv4(const QString& text)
{
    return QRegExp(QString::fromLatin1(kIpPattern)).exactMatch(text);
}

bool UdpIpsSettingsItem::validate()
{
    for (const QString& ip : addresses()) {
        if (!isIpv4(ip)) {
            broadcast::showError(tr("%1 is not a valid IPv4 address.").arg(ip));
            return false;
        }
    }
    return true;
}

void UdpIpsSettingsItem::saveToDelegate()
{
    if (auto* d = dynamic_cast<::UdpIpsSettingsDelegate*>(m_delegate))
        d->save(addresses());
}

BroadcastWidget::BroadcastWidget()
{
    m_protocol = new ProtocolSettingsItem(this);
    m_udpIps = new UdpIpsSettingsItem(this);
    m_bvh = new BvhSettingsItem(this);
    m_advBvh = new DataSettingsItem(tr("Advanced BVH"), false, this);
    m_calc = new DataSettingsItem(tr("Calculation"), true, this);
    m_action = new DataSettingsItem(tr("Action"), false, this);
    m_allowRemote = new QCheckBox(tr("Allow remote control"), this);
    m_allowRemote->setObjectName(QStringLiteral("allowRemoteControlBox"));
    m_allowRemote->setToolTip(tr("Lets other computers zero out actors through the broadcast and data server "
                                 "ports. Off: only this computer may."));
    // Created without a parent because the rows are added later, in the order loadSettings()
    // chooses; setLayout() there hands it to the widget.
    m_layout = new QVBoxLayout;
    m_layout->setSpacing(5);
}

// Wires the rows to the UDP button, hands each its record, loads it and puts it on the page. The
// rows keep the record pointers for saving, so the broadcaster's records must outlive their use.
// Meant for one call per widget, as connections and addresses add up.
void BroadcastWidget::loadSettings(BroadcasterEx* b)
{
    QRadioButton* udp = m_protocol->udpButton();
    connect(udp, &QRadioButton::toggled, m_udpIps, &QWidget::setVisible);
    // The first element is cast so that all have the same type; a braced list in a range-for can't
    // be deduced from mixed pointer types.
    for (DataSettingsItem* row : {static_cast<DataSettingsItem*>(m_bvh), m_advBvh, m_calc, m_action})
        connect(udp, &QRadioButton::toggled, row, &DataSettingsItem::slotOnEnableTcp_Udp);
    // The order of this table is also the order of the rows on the page, from top to bottom.
    const std::pair<SettingsWidgetItem*, SettingsWidgetItem_ISettingsDelegate*> rows[] = {
        {m_protocol, b->transportRecord()}, {m_udpIps, b->udpIpsRecord()}, {m_advBvh, b->advBvhRecord()},
        {m_bvh, b->bvhRecord()},           {m_action, b->actionRecord()}, {m_calc, b->calcRecord()}};
    for (const auto& [row, record] : rows) {
        row->setDelegate(record);
        row->loadFromDelegate();
        m_layout->addWidget(row);
    }
    bool allow = false;
    ZUSettings().getBool(QString::fromLatin1(broadcast::kAllowRemoteControlKey), &allow);
    m_allowRemote->setChecked(allow);
    m_layout->addWidget(m_allowRemote);
    if (!layout())
        setLayout(m_layout);
    // With TCP stored, the UDP button never changes state and emits nothing, so the address list
    // and the client ports would stay visible. Setting the visibility once by hand covers both
    // cases.
    const bool isUdp = udp->isChecked();
    m_udpIps->setVisible(isUdp);
    for (DataSettingsItem* row : {static_cast<DataSettingsItem*>(m_bvh), m_advBvh, m_calc, m_action})
        row->slotOnEnableTcp_Udp(isUdp);
}

// Runs all checks before the first write and returns false at the first failure, with the error
// box already shown and no record or setting changed.
bool BroadcastWidget::validateAndSave()
{
    const bool isUdp = m_protocol->udpButton()->isChecked();
    m_ports.clear();
    for (DataSettingsItem* row : {static_cast<DataSettingsItem*>(m_bvh), m_advBvh, m_action, m_calc})
        if (!row->validate(isUdp, &m_ports))
            return false;
    for (int i = 0; i < m_ports.size(); ++i) {
        // The search starts behind i, so a hit is at least 1 and a miss is -1. With ports 7001,
        // 7002, 7001 the search for i = 0 starts at 1 and finds 2. The ports are compared as text.
        if (m_ports.indexOf(m_ports[i], i + 1) > 0) {
            broadcast::showError(tr("Duplicated port numbers!"));
            return false;
        }
    }
    if (isUdp && !m_udpIps->validate())
        return false;
    for (SettingsWidgetItem* row : {static_cast<SettingsWidgetItem*>(m_protocol), static_cast<SettingsWidgetItem*>(m_udpIps),
                                    static_cast<SettingsWidgetItem*>(m_bvh), static_cast<SettingsWidgetItem*>(m_advBvh),
                                    static_cast<SettingsWidgetItem*>(m_action), static_cast<SettingsWidgetItem*>(m_calc)})
        row->saveToDelegate();
    ZUSettings().setBool(QString::fromLatin1(broadcast::kAllowRemoteControlKey), m_allowRemote->isChecked());
    return true;
}

// The QPointer is null if the page was already destroyed elsewhere, and deleting null does
// nothing.
BroadCastSettingsPanel::~BroadCastSettingsPanel()
{
    delete m_widget.data();
}

// Creates the page on first use, and again after closeWidget() or after its host destroyed it. It
// is still blank then; loadSettings() fills it and installs its layout.
QWidget* BroadCastSettingsPanel::widget()
{
    if (!m_widget)
        m_widget = new BroadcastWidget;
    return m_widget;
}

void BroadCastSettingsPanel::loadSettings()
{
    if (m_widget)
        m_widget->loadSettings(m_broadcaster);
}

void BroadCastSettingsPanel::closeWidget()
{
    if (m_widget) {
        m_widget->close();
        delete m_widget.data();
        m_widget = nullptr;
    }
}

// Saves the page, then lets the broadcaster act on the changed records. A failed validation
// returns false before any channel is touched. Without a page nothing is saved, but the channel
// calls still run.
bool BroadCastSettingsPanel::applySettings()
{
    // Must be read before validateAndSave(), which overwrites the stored value; afterwards the
    // change could no longer be detected.
    bool allowBefore = false;
    ZUSettings().getBool(QString::fromLatin1(broadcast::kAllowRemoteControlKey), &allowBefore);
    if (m_widget && !m_widget->validateAndSave())
        return false;
    bool allowNow = false;
    ZUSettings().getBool(QString::fromLatin1(broadcast::kAllowRemoteControlKey), &allowNow);
    m_broadcaster->closeChangedChannels();
    // A changed allowance reaches the open Advanced BVH channel without closing it.
    if (allowNow != allowBefore && m_broadcaster->advBvhRecord()->open)
        m_broadcaster->advBvhRecord()->changed = true;
    m_broadcaster->applyChannels();
    return true;
}

QString BroadCastSettingsPanel::title()
{
    return tr("Broadcasting");
}
