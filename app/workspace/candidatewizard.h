#pragma once

#include <QDialog>
#include <QPointer>

class QTreeWidgetItem;
class otherssidlg;
class ytCandidateActorList;
namespace zucore {
class EquipmentExt;
}
namespace Ui {
class candidatewizard;
}

// Joins a USB-connected Kova hub to a Wi-Fi router: page 1 shows the host address the hub
// will be given, page 2 the routers the hub sees (a router list), with manual input and a
// skip that keeps the hub's router. The hub is the one stored in the calling list's row.
class candidatewizard : public QDialog
{
    Q_OBJECT
public:
    candidatewizard(QTreeWidgetItem* deviceRow, QWidget* parent = nullptr);
    ~candidatewizard() override;

    // True when page 1 found no usable host address; the wizard is then not run.
    bool setupFailed() const { return setupFailed_; }
    void showPage(int page);
    int page() const { return page_; }
    ytCandidateActorList* routerList() const { return routerList_; }
    // The hub while the device layer still lists it, else null.
    zucore::EquipmentExt* hub() const;

    // Called by the router list once the routers have arrived (or the scan was stopped).
    void enableChoiceButtons();
    // Offers Stop while the router list waits for the hub's scan.
    void showScanning(bool scanning);
    // Ends the password, manual-input and confirmation dialogs as cancelled.
    void closeSubDialogs();
    // Scans again (the router list's refresh row and its retry).
    void on_refresh_bt_clicked();

private slots:
    void on_Next_clicked();
    void on_Previous_clicked();
    void on_Skip_clicked();
    void on_choose_bt_clicked();
    void on_stop_bt_clicked();

private:
    Ui::candidatewizard* ui_;
    ytCandidateActorList* routerList_;
    QTreeWidgetItem* deviceRow_;
    zucore::EquipmentExt* hub_;
    int page_ = 1;
    bool setupFailed_ = false;
    QPointer<otherssidlg> manualDlg_;
};
