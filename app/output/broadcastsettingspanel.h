/*
 * Declares the rows, the widget that stacks them and the panel that offers the widget to the
 * settings dialog. Each row type derives from SettingsWidgetItem and implements the load and save
 * pair against its own delegate type. BroadcastWidget drives the rows through that pair and keeps
 * the checks that span several rows, while the panel owns the widget and borrows the broadcaster.
 */
#pragma once
// The "Broadcasting" page of the settings dialog: one row per broadcaster record.
#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/output/broadcasterex.h"
#include "zusdk/zuuimanager.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QVBoxLayout;

// Base of the rows: a title bar plus a content widget that the subclass fills. The delegate is set
// after construction and is borrowed, never deleted here; the subclasses cast it to their own type
// and do nothing if that fails.
class SettingsWidgetItem : public QWidget
{
    Q_OBJECT
public:
    using ISettingsDelegate = SettingsWidgetItem_ISettingsDelegate;
    SettingsWidgetItem(const QString& title, int kind, QWidget* parent);
    void setDelegate(ISettingsDelegate* d) { m_delegate = d; }
    ISettingsDelegate* delegate() const { return m_delegate; }
    // The subclasses pass 1 for a data row, 2 for the protocol and 4 for the UDP addresses.
    int kind() const { return m_kind; }
    QString title() const;
    QWidget* titleBar() const { return m_titleBar; }
    QWidget* content() const { return m_content; }
    virtual void loadFromDelegate() = 0;
    virtual void saveToDelegate() = 0;

protected:
    // Carries a QHBoxLayout, which UdpIpsSettingsItem relies on when it adds its button.
    QWidget* m_titleBar;
    QLabel* m_title;
    QWidget* m_content;
    ISettingsDelegate* m_delegate = nullptr;
    int m_kind;
};

// Row of one data channel: a switch, a server port, a client port shown only under UDP and, on
// request, a format choice.
class DataSettingsItem : public SettingsWidgetItem
{
    Q_OBJECT
public:
    using DataSettingsDelegate = ::DataSettingsDelegate;
    DataSettingsItem(const QString& title, bool formatChoice, QWidget* parent);
    void loadFromDelegate() override;
    void saveToDelegate() override;
    // Shows the first failure as an error box; the passing ports go to `ports`.
    bool validate(bool isUdp, QStringList* ports);

    QCheckBox* enableBox() const { return m_enable; }
    // Null for rows built without a format choice, so callers have to check it.
    QComboBox* formatBox() const { return m_format; }
    QLineEdit* serverPortEdit() const { return m_server; }
    QLineEdit* clientPortEdit() const { return m_client; }
    QLabel* clientPortLabel() const { return m_clientLabel; }

public slots:
    // Virtual so that a subclass can enable further controls; an override has to call this version
    // for the shared fields.
    virtual void slotOnActived(bool on);
    void slotOnEnableTcp_Udp(bool udp);

protected:
    QGridLayout* m_grid;
    QCheckBox* m_enable;
    QLabel* m_formatLabel = nullptr;
    QComboBox* m_format = nullptr;
    QLabel* m_serverLabel;
    QLineEdit* m_server;
    QLabel* m_clientLabel;
    QLineEdit* m_client;
};

// Adds the old-header switch to a data row. Load, save and enabling each run the base version
// first and then handle the extra box.
class BvhSettingsItem : public DataSettingsItem
{
    Q_OBJECT
public:
    using BvhSettingsDelegate = ::BvhSettingsDelegate;
    explicit BvhSettingsItem(QWidget* parent);
    void loadFromDelegate() override;
    void saveToDelegate() override;
    QCheckBox* oldHeaderBox() const { return m_oldHeader; }

public slots:
    void slotOnActived(bool on) override;

private:
    QCheckBox* m_oldHeader;
};

// Chooses between TCP and UDP for the whole page; BroadcastWidget reads udpButton() to decide
// which fields are visible and which checks apply.
class ProtocolSettingsItem : public SettingsWidgetItem
{
    Q_OBJECT
public:
    using ProtocolSettingsDelegate = ::ProtocolSettingsDelegate;
    explicit ProtocolSettingsItem(QWidget* parent);
    void loadFromDelegate() override;
    void saveToDelegate() override;
    QRadioButton* tcpButton() const { return m_tcp; }
    QRadioButton* udpButton() const { return m_udp; }

private:
    QRadioButton* m_tcp;
    QRadioButton* m_udp;
};

// Editable list of UDP target addresses, one table row each. Texts live only in the cell edits and
// are gathered when checked or saved.
class UdpIpsSettingsItem : public SettingsWidgetItem
{
    Q_OBJECT
public:
    using UdpIpsSettingsDelegate = ::UdpIpsSettingsDelegate;
    explicit UdpIpsSettingsItem(QWidget* parent);
    void loadFromDelegate() override;
    void saveToDelegate() override;
    // Empty rows are left out; a row that is no complete IPv4 address fails with an
    // error box.
    bool validate();
    QTableWidget* table() const { return m_table; }
    QPushButton* addButton() const { return m_add; }
    // Null for a row number outside the table.
    QLineEdit* addressEdit(int row) const;
    QPushButton* removeButton(int row) const;
    static bool isIpv4(const QString& text);

public slots:
    void slotOnAddIp();
    void slotORemoveIp();

private:
    void appendRow(const QString& text);
    QStringList addresses() const;
    QTableWidget* m_table;
    QPushButton* m_add;
    // Maps each remove button to its current row. The numbers must match the table at all times,
    // so adding and removing rows updates both together.
    QMap<QPushButton*, int> m_rows;
};

// The page itself. The constructor only creates the controls; loadSettings() has to run before the
// page has a layout or any row has a delegate to save to.
class BroadcastWidget : public QWidget
{
    Q_OBJECT
public:
    BroadcastWidget();
    void loadSettings(BroadcasterEx* broadcaster);
    bool validateAndSave();

    ProtocolSettingsItem* protocolRow() const { return m_protocol; }
    UdpIpsSettingsItem* udpIpsRow() const { return m_udpIps; }
    BvhSettingsItem* bvhRow() const { return m_bvh; }
    DataSettingsItem* advBvhRow() const { return m_advBvh; }
    DataSettingsItem* calcRow() const { return m_calc; }
    DataSettingsItem* actionRow() const { return m_action; }
    QCheckBox* allowRemoteBox() const { return m_allowRemote; }

private:
    ProtocolSettingsItem* m_protocol;
    UdpIpsSettingsItem* m_udpIps;
    BvhSettingsItem* m_bvh;
    DataSettingsItem* m_advBvh;
    DataSettingsItem* m_calc;
    DataSettingsItem* m_action;
    QCheckBox* m_allowRemote;  // "Allow remote control", off unless ticked
    // Without an owner until loadSettings() installs it.
    QVBoxLayout* m_layout;
    QStringList m_ports;   // one validation's ports
};

// Connects the page to the settings dialog. The widget may come and go during the panel's life, so
// its methods test for it before use.
class BroadCastSettingsPanel : public ISettingsPanel
{
    Q_DECLARE_TR_FUNCTIONS(BroadCastSettingsPanel)
public:
    explicit BroadCastSettingsPanel(BroadcasterEx* broadcaster) : m_broadcaster(broadcaster) {}
    ~BroadCastSettingsPanel() override;
    QWidget* widget() override;
    void loadSettings() override;
    void closeWidget() override;
    bool applySettings() override;
    QString title() override;
    BroadcastWidget* page() const { return m_widget; }

private:
    // Becomes null by itself when the widget is destroyed from outside, which keeps widget() and
    // the destructor from using a dead pointer.
    QPointer<BroadcastWidget> m_widget;
    // Borrowed from BroadcastModule, which deletes it before this panel; the destructor must
    // therefore not use it.
    BroadcasterEx* m_broadcaster;
};

namespace broadcast {
// An error box through the module SDK's message service.
void showError(const QString& text);
}
