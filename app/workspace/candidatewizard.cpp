/*
 * Leads the user through two pages: a check of the host address, then a choice of router for the
 * hub. The constructor takes the hub from the calling list's row, makes the router list its result
 * observer and opens page 1. Page 2 asks the list to show the routers and keeps the choice buttons
 * disabled until the list calls enableChoiceButtons. From there the list, the manual dialog or
 * Skip settles the router. The hub can vanish at any moment, so methods fetch it through hub() and
 * do nothing with it when that gives null.
 */
#include "app/workspace/candidatewizard.h"

#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/shellcontext.h"
#include "app/workspace/labelfit.h"
#include "app/workspace/otherssidlg.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "ui_candidatewizard.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/hostaddresssource.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/netaddress.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QTreeWidgetItem>
#include <QVariant>

#include <vector>

namespace {

constexpr int kHubColumn = 1;

// A null facade, a facade without a device, a device of another family and a helper of another
// type come out as null, so callers need one test.
zucore::comm::KovaHelper* kovaOf(zucore::EquipmentExt* facade)
{
    zucore::comm::Equipment* equipment = facade ? facade->equipment() : nullptr;
    if (!equipment || equipment->family != 1)
        return nullptr;
    return dynamic_cast<zucore::comm::KovaHelper*>(equipment->helper());
}

}  // namespace

candidatewizard::candidatewizard(QTreeWidgetItem* deviceRow, QWidget* parent)
    : QDialog(parent)
    , ui_(new Ui::candidatewizard)
    , deviceRow_(deviceRow)
{
    ui_->setupUi(this);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setModal(true);
    // The row stores the hub as a void pointer, so the type named in the cast must be exactly the
    // one it was stored as. A null row leaves the wizard without a hub.
    hub_ = deviceRow_ ? static_cast<zucore::EquipmentExt*>(deviceRow_->data(kHubColumn, Qt::UserRole).value<void*>())
                      : nullptr;
    routerList_ = new ytCandidateActorList(this);
    routerList_->setListType(ytCandidateActorList::RouterList);
    routerList_->setGeometry(10, 10, 450, 266);
    routerList_->hide();
    if (zucore::EquipmentExt* facade = hub())
        facade->setDelegate(routerList_);
    ui_->Previous->setEnabled(false);
    ui_->choose_bt->hide();
    ui_->stop_bt->hide();
    ui_->label_info->hide();
    ui_->label_info_note->hide();
    showPage(1);
}

candidatewizard::~candidatewizard()
{
    // The hub must not report to the router list once it is gone.
    if (zucore::EquipmentExt* facade = hub()) {
        // An observer that someone else has set in the meantime is left in place.
        if (facade->delegate() == routerList_)
            facade->setDelegate(nullptr);
    }
    delete ui_;
}

// Compares the stored pointer with the current list and does not dereference it, so the call is
// valid after the hub has been destroyed. Ask again after anything that runs an event loop instead
// of keeping the result.
zucore::EquipmentExt* candidatewizard::hub() const
{
    if (!hub_)
        return nullptr;
    std::vector<zucore::EquipmentExt*> all;
    zucore::EquipmentsManagerExt::instance()->equipments(all);
    for (zucore::EquipmentExt* facade : all) {
        if (facade == hub_)
            return facade;
    }
    return nullptr;
}

// Hides the parts that differ between pages first, then shows those of the wanted page. A number
// other than 1 gives the router page.
void candidatewizard::showPage(int page)
{
    routerList_->hide();
    ui_->piclabel->hide();
    ui_->choose_bt->hide();
    ui_->stop_bt->hide();
    ui_->label_info->hide();
    ui_->label_info_note->hide();
    if (page == 1) {
        ui_->Previous->setEnabled(false);
        ui_->Previous->hide();
        ui_->Next->setEnabled(true);
        ui_->Next->show();
        ui_->piclabel->show();
        ui_->Skip->hide();
        zucore::comm::HostAddressSource* source = zucore::comm::hostAddressSource();
        const zucore::comm::NetAddress address = source ? source->hostAddress() : zucore::comm::NetAddress();
        YTGuiManager* gui = shellContext().guiManager;
        // The null test has to stay first: without a source the address is a default one, and
        // source is dereferenced in the second test.
        if (!address.isNull() && address.isLocalAddress(source->interfaces())) {
            ui_->label_info->setText(
                QStringLiteral("%1:%2").arg(QString::fromStdString(address.ip)).arg(address.port()));
            ui_->label_info_note->setText(
                tr("Link your computer with the WiFi router.\nUsing a network cable for computer/router connection is "
                   "suggested.\nIt's also suggested to use a dedicated WiFi router with\nVexo Sorbel."));
            labelfit::fit(ui_->label_info_note);
            ui_->label_info->show();
            ui_->label_info_note->show();
        } else {
            // Nothing resets this flag. The constructor already runs page 1, so the creator can
            // read setupFailed() before it runs the dialog.
            setupFailed_ = true;
            if (gui)
                gui->messageBox(address.isNull() ? tr("There's no available net address!")
                                                 : tr("Invalid net address! Please go to the settings and make sure "
                                                      "the net address is correct."),
                    0);
        }
        return;
    }
    ui_->choose_bt->show();
    // Previous, Skip and manual input stay disabled while routers are awaited; enableChoiceButtons
    // turns them on together.
    ui_->choose_bt->setEnabled(false);
    ui_->Previous->show();
    ui_->Previous->setEnabled(false);
    routerList_->show();
    ui_->Next->setEnabled(false);
    ui_->Next->hide();
    ui_->Skip->show();
    ui_->Skip->setEnabled(false);
    if (zucore::EquipmentExt* facade = hub())
        routerList_->showRouters(facade->equipment());
    // Read after showRouters, so that Stop reflects the scan which that call left pending.
    showScanning(routerList_->scanPending());
}

void candidatewizard::enableChoiceButtons()
{
    showScanning(false);
    ui_->Previous->setEnabled(true);
    ui_->choose_bt->setEnabled(true);
    ui_->Skip->setEnabled(true);
}

void candidatewizard::showScanning(bool scanning)
{
    ui_->stop_bt->setVisible(scanning);
    ui_->stop_bt->setEnabled(scanning);
}

void candidatewizard::on_stop_bt_clicked()
{
    routerList_->stopScan();
}

// Rejecting the manual dialog ends the nested exec in on_choose_bt_clicked, which then returns
// without sending a router. The guarded pointer is null when no such dialog is open.
void candidatewizard::closeSubDialogs()
{
    routerList_->closePasswordDialog();
    routerList_->closeConfirmDialog();
    if (manualDlg_) {
        manualDlg_->clearPassword();
        manualDlg_->reject();
    }
}

void candidatewizard::on_refresh_bt_clicked()
{
    ui_->choose_bt->show();
    ui_->choose_bt->setEnabled(false);
    routerList_->show();
    ui_->Previous->setEnabled(false);
    ui_->Next->setEnabled(false);
    ui_->Skip->setEnabled(false);
    if (zucore::EquipmentExt* facade = hub())
        routerList_->showRouters(facade->equipment());
    showScanning(routerList_->scanPending());
}

void candidatewizard::on_Next_clicked()
{
    ++page_;
    showPage(page_);
}

void candidatewizard::on_Previous_clicked()
{
    --page_;
    if (page_ < 0) {
        page_ = 0;
        return;
    }
    showPage(page_);
    // Makes the router list the hub's observer again, in case another one took its place while
    // page 2 was open.
    if (zucore::EquipmentExt* facade = hub())
        facade->setDelegate(routerList_);
}

void candidatewizard::on_Skip_clicked()
{
    ui_->Skip->setEnabled(false);
    // Set before the command goes out, so the list already knows the router is accepted when a
    // reply comes in.
    routerList_->setRouterAccepted(true);
    if (zucore::comm::KovaHelper* kova = kovaOf(hub()))
        kova->useHostAddress();
}

void candidatewizard::on_choose_bt_clicked()
{
    // The dialog runs a nested event loop in which the wizard, and the dialog as its child, may be
    // destroyed. Both are therefore held by guarded pointers and tested after exec.
    QPointer<candidatewizard> self(this);
    QPointer<otherssidlg> dialog = new otherssidlg(this);
    manualDlg_ = dialog;
    const bool accepted = dialog->exec() == QDialog::Accepted && dialog;
    QByteArray ssid;
    QByteArray password;
    if (dialog) {
        if (accepted) {
            ssid = dialog->ssid();
            password = dialog->password();
        }
        dialog->clearPassword();
        delete dialog.data();
    }
    // The wizard is tested before its members are touched again. An empty network name counts as a
    // cancelled input.
    if (!self || !accepted || ssid.isEmpty()) {
        password.fill('\0');
        return;
    }
    // The list looks the hub up again before it queues anything.
    routerList_->sendRouter(ssid, password);
    password.fill('\0');
}
