#pragma once

#include <cstddef>

#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QMap>
#include <QSet>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>

#include <functional>
#include <map>

class QTimer;
class candidatewizard;
class SSIDConfirmDialog;
class SSIDPasswordDlg;
namespace zucore {
namespace comm {
class Equipment;
class KovaHelper;
class RequireResult;
}  // namespace comm
}  // namespace zucore

// A button placed in a row of the candidate list; it remembers its row.
class PushButtonItem : public QPushButton
{
    Q_OBJECT
public:
    explicit PushButtonItem(QTreeWidgetItem* item, QWidget* parent = nullptr);
    QTreeWidgetItem* item() const { return item_; }

signals:
    void ButtonClicked(QTreeWidgetItem* item);

public slots:
    void changeItem();

private:
    QTreeWidgetItem* item_;
};

// The devices the user can connect: one row per found device that feeds no actor yet,
// with a Connect button and, for serial Kova hubs, a Setup button. Rows follow the
// device layer while the list is the manager's observer (the dialog holding it installs
// it); a hub's row shows its identity once it answers.
// At construction the list connects, when the main window's capture form has them, its
// changeDelegate(bool) to the form's slot onChangeDelegate(bool) and its
// connectingEquipment(zucore::comm::Equipment*) to the form's slot
// setConnectingEquipment(zucore::comm::Equipment*), which hands the device to the
// form's device observer.
class ytCandidateActorList : public QTreeWidget,
                             public zucore::EquipmentsManagerExt::IEquipmentsDelegate,
                             public zucore::EquipmentExt::IDelegate
{
    Q_OBJECT
public:
    enum ListType { DeviceList = 0, RouterList = 1 };
    enum Mode { ConnectMode = 0, PickMode = 2 };
    // Link type bits of a filter mask.
    enum LinkMask { NetworkLink = 1, SerialLink = 2 };
    // Identity queries re-sent after failures, per device, while the list shows.
    static constexpr int kMaxIdentityRetries = 3;
    static constexpr int kIdentityRetryMs = 1000;
    static constexpr int kMaxTextLength = 19;

    explicit ytCandidateActorList(QWidget* parent = nullptr);
    ~ytCandidateActorList() override;

    void setListType(int type);
    int listType() const { return listType_; }
    void setNameColumnWidth(int width);
    // Family (0 legacy, 1 Kova) -> mask of accepted link types.
    void setFilter(const std::map<int, int>& filter);
    std::map<int, int> filter() const { return filter_; }
    void setMode(int mode);
    int mode() const { return mode_; }
    void rebuild(bool compact = false);
    // Router list: scans the hub's routers and lets the user pick the one it joins.
    void showRouters(zucore::comm::Equipment* equipment);
    zucore::comm::Equipment* routerDevice() const { return routerDevice_; }
    // True from a scan's start until its routers or its failure arrived or it was stopped.
    bool scanPending() const { return scanPending_; }
    // Stops the scan under way: the hub stops being waited for at once, the list offers
    // its refresh row and the wizard's choices. Nothing when no scan is pending.
    void stopScan();
    // Ends a running password dialog as cancelled (nothing is sent).
    void closePasswordDialog();
    // Ends a running confirmation dialog.
    void closeConfirmDialog();
    // Set by an accepted router (command 13, code 0) or by a skip that keeps the hub's
    // router; the host address answer then finishes the set-up.
    void setRouterAccepted(bool accepted) { routerAccepted_ = accepted; }
    bool routerAccepted() const { return routerAccepted_; }
    // Sends a router pair and the host address to the router hub; false (after telling
    // the user why) when it is refused or the hub is gone.
    bool sendRouter(const QByteArray& ssid, QByteArray password);
    // Router rows keep the SSID bytes as the hub reported them under this role of column 0.
    static constexpr int kSsidBytesRole = Qt::UserRole + 1;

    // The row of a device (null when it has none) and the device of a row.
    QTreeWidgetItem* rowOf(const zucore::comm::Equipment* equipment) const;
    zucore::comm::Equipment* equipmentOf(QTreeWidgetItem* row) const { return rows_.value(row); }
    zucore::EquipmentExt* facadeOf(QTreeWidgetItem* row) const;
    int rowCount() const { return rows_.size(); }
    PushButtonItem* connectButton(QTreeWidgetItem* row) const;
    PushButtonItem* setupButton(QTreeWidgetItem* row) const;

    // Whether the filter takes a device of this family and link type.
    bool accepts(int family, int linkType) const;
    // The text shown for an over-long port text: its first 19 characters and "...".
    static QString shortened(const QString& text);
    // A router name as shown: its bytes as UTF-8, with each control character and each
    // mark that turns the direction of text shown as U+FFFD, so that a name neither breaks
    // its row nor turns the text around it.
    static QString shownSsid(const QByteArray& ssid);
    // The Wi-Fi set-up wizard while a Setup button runs it, else null.
    candidatewizard* wizard() const;
    // The network search the list runs while it shows; the device manager by default.
    class SearchControl
    {
    public:
        virtual ~SearchControl();
        virtual int start() = 0;
        virtual void stop() = 0;
    };
    // Not owned; null restores the device manager.
    static void setSearchControl(SearchControl* control);
    void setIdentityRetryInterval(int ms) { retryMs_ = ms; }
    // The tool tip of a row.
    QString toolTipOf(QTreeWidgetItem* row) const;

    void onNewEquipment(zucore::EquipmentExt* equipment) override;
    void onEquipmentLost(zucore::EquipmentExt* equipment) override;
    int onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt* equipment) override;

signals:
    void ListChange(quint32 kind);
    void changeDelegate(bool connecting);
    // The device whose start is being queued (for the capture form's device observer).
    void connectingEquipment(zucore::comm::Equipment* equipment);

public slots:
    void DoConnectButtonClicked(QTreeWidgetItem* item);
    void DoSerialSetupButtonClicked(QTreeWidgetItem* item);
    void DoButtonClicked(QTreeWidgetItem* item);
    void onSSIDitemClicked(QTreeWidgetItem* item, int column);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void addNetworkRow(zucore::EquipmentExt* facade);
    void addSerialRow(zucore::EquipmentExt* facade);
    PushButtonItem* makeConnectButton(QTreeWidgetItem* row);
    void fitButton(QPushButton* button, int column);
    void identityArrived(zucore::EquipmentExt* facade, const QString& text);
    void retryIdentity(zucore::comm::Equipment* equipment);
    bool isListed(zucore::comm::Equipment* equipment) const;
    QWidget* windowToClose() const;
    void connectToCaptureForm();
    void observe(zucore::EquipmentExt* facade);
    void showRouterRows(const zucore::comm::RequireResult* result);
    void markCurrentRouter(const QByteArray& ssid);
    void retryRouterQuery();
    void askRetryScan();
    void refreshRouters();
    void finishSetup();
    // Tells the hub's IO thread to stop waiting for the pending scan's list.
    void cancelScan();
    // The row below the routers whose button scans again.
    void addRefreshRow();
    // The router hub's helper while the device layer still lists it, else null.
    zucore::comm::KovaHelper* routerKova() const;

    int listType_ = DeviceList;
    int mode_ = ConnectMode;
    std::map<int, int> filter_;
    QMap<QTreeWidgetItem*, zucore::comm::Equipment*> rows_;
    QMap<zucore::comm::Equipment*, int> identityRetries_;
    int nameColumnWidth_ = 191;
    bool setupRunning_ = false;
    int retryMs_ = kIdentityRetryMs;
    QList<QTreeWidgetItem*> detached_;  // rows of lost devices, freed on rebuild
    QSet<zucore::EquipmentExt*> observed_;  // facades this list was made the observer of
    zucore::comm::Equipment* routerDevice_ = nullptr;
    bool routerAccepted_ = false;
    bool scanPending_ = false;
    int routerRetries_ = 0;
    QPointer<SSIDPasswordDlg> passwordDlg_;
    QPointer<SSIDConfirmDialog> confirmDlg_;
    QPointer<candidatewizard> wizard_;
    zucore::EquipmentExt* wizardHub_ = nullptr;
    // The device this list last asked to start (its Connect put the overlay up).
    zucore::comm::Equipment* connectingHere_ = nullptr;
};
