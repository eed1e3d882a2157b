/*
 * Turns device events into messages and follow-up commands. A found Kova hub gets this object as
 * its result observer, and its results then arrive in onResult, which passes them to reportResult
 * for the user's view and on to onZeroResult or postStart for what comes next. The shared state is
 * the device being connected, the facades waiting for a zero result and a count of given-up
 * starts; onEquipmentLost removes a lost device from these so that no stale pointer is matched
 * later. Boxes and dialogs run nested event loops, so device pointers are checked again after
 * them.
 */
#include "app/workspace/equipmentidelegateimpl.h"

#include "app/workspace/capturedevices.h"
#include "app/workspace/modematchhintdlg.h"
#include "app/workspace/ytkovacandidatesensormapdlg.h"
#include "zucore/comm/requireresult.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"

#include <QDebug>
#include <QMainWindow>

namespace cdev = capturedevices;
using zucore::EquipmentExt;
using zucore::comm::Equipment;
using zucore::comm::RequireResult;
using zucore::solver::Actor;
using zucore::solver::ActorsManager;

namespace {

// Shared by the whole process; an empty function means that the real dialog is shown.
EquipmentIDelegateimpl::SensorMapRunner g_sensorMapRunner;
EquipmentIDelegateimpl::ModeHintRunner g_modeHintRunner;

// The macro only marks the text for the translation files. The translation itself happens in tr()
// where the text is used.
const char* const kNoSensorText = QT_TRANSLATE_NOOP("EquipmentIDelegateimpl",
                                                    "There is no sensor found,Check the Equipment and retry!");
const char* const kTimeoutText = QT_TRANSLATE_NOOP("EquipmentIDelegateimpl", "Connect Timeout! Please retry!");
const char* const kConnectErrorText = QT_TRANSLATE_NOOP("EquipmentIDelegateimpl", "Connect Error.Please retry!");

// "Sorbel:(name)" or "Legacy:(port)": which hub a message is about.
QString hubLabel(Equipment* e)
{
    if (!e)
        return QString();
    if (e->family != 1)
        return QStringLiteral("Legacy:(") + QString::fromStdString(e->portName()) + QStringLiteral(")");
    QString name;
    if (zucore::comm::KovaHelper* k = cdev::kovaOf(e))
        name = QString::fromStdString(k->hubName());
    // A hub without a name is shown by its port when the link type is 2, otherwise by its net
    // address, so the label still tells two hubs apart.
    if (name.isEmpty())
        name = QString::fromStdString(e->linkType() == 2 ? e->portName() : e->netAddress().toString());
    return QStringLiteral("Sorbel:(") + name + QStringLiteral(")");
}

// A failed connect names its hub: several may be connecting at once.
QString connectFailure(Equipment* e, const char* text)
{
    // With a hub named Stage the text reads "Sorbel:(Stage) Connect Timeout! Please retry!"; with
    // no device it is the message alone.
    const QString label = hubLabel(e);
    const QString message = EquipmentIDelegateimpl::tr(text);
    return label.isEmpty() ? message : label + QLatin1Char(' ') + message;
}

}  // namespace

EquipmentIDelegateimpl::EquipmentIDelegateimpl() = default;

EquipmentIDelegateimpl::~EquipmentIDelegateimpl()
{
    // The hint's Cancel calls back into this observer.
    if (connecting_)
        if (YTGuiManager* g = cdev::gui())
            g->offerSearchingCancel(nullptr);
}

void EquipmentIDelegateimpl::setConnectingEquipment(Equipment* equipment)
{
    // Must be read before connecting_ is overwritten. Going from a legacy hub to a Kova hub or to
    // null withdraws the Cancel offer; going from a Kova hub to null has nothing to withdraw.
    const bool offered = connecting_ && cdev::legacyOf(connecting_);
    connecting_ = equipment;
    YTGuiManager* g = cdev::gui();
    if (!g)
        return;
    if (equipment && cdev::legacyOf(equipment))
        g->offerSearchingCancel([this] { cancelConnect(); });
    else if (offered)
        g->offerSearchingCancel(nullptr);
}

void EquipmentIDelegateimpl::cancelConnect()
{
    Equipment* e = connecting_;
    if (!e)
        return;
    if (zucore::comm::LegacyHelper* legacy = cdev::legacyOf(e)) {
        legacy->cancelStart();
        // The given-up start still owes a result. Counting it lets onResult drop that one and
        // still report a later start of the same hub.
        ++cancelledStarts_[e];
    }
    setConnectingEquipment(nullptr);
    hideHint();
}

bool EquipmentIDelegateimpl::takeCancelledStart(Equipment* device)
{
    auto it = cancelledStarts_.find(device);
    if (it == cancelledStarts_.end())
        return false;
    // Two given-up starts need two results: the count goes from 2 to 1, then to 0, where the entry
    // is erased and the next result is reported as usual.
    if (--it.value() <= 0)
        cancelledStarts_.erase(it);
    return true;
}

void EquipmentIDelegateimpl::setDialogRunners(SensorMapRunner sensorMap, ModeHintRunner modeHint)
{
    g_sensorMapRunner = std::move(sensorMap);
    g_modeHintRunner = std::move(modeHint);
}

void EquipmentIDelegateimpl::hideHint()
{
    cdev::hideHintIfShown();
}

void EquipmentIDelegateimpl::showSearching()
{
    if (YTGuiManager* g = cdev::gui()) g->showSearchingHint(tr("Searching"), nullptr, true, 1);
}

// The same facade may be added twice; one zero result clears both entries, because removal takes
// every match.
void EquipmentIDelegateimpl::addPendingZero(EquipmentExt* equipment)
{
    if (equipment) pendingZero_.append(equipment);
}

void EquipmentIDelegateimpl::onNewEquipment(EquipmentExt* facade)
{
    Equipment* e = facade ? facade->equipment() : nullptr;
    if (!e) return;
    if (e->family == 1) {
        // The observer is set before the hub is asked for its pid, since the "is Discovered!"
        // message for a Kova hub is shown when that answer reaches onResult. A legacy hub is
        // announced at once below.
        facade->setDelegate(this);
        if (zucore::comm::KovaHelper* k = cdev::kovaOf(e)) k->requireHubPid();
        return;
    }
    cdev::showStatus(tr("Legacy:") + "(" + QString::fromStdString(e->portName()) + ")" + tr(" is Discovered!"), 0);
}

void EquipmentIDelegateimpl::onEquipmentLost(EquipmentExt* facade)
{
    ++losses_;
    Equipment* e = facade ? facade->equipment() : nullptr;
    if (e && e == connecting_) {
        hideHint();
        setConnectingEquipment(nullptr);
    }
    // The table is keyed by address. If an entry outlived its device, a new device at the same
    // address would have its first start result swallowed.
    cancelledStarts_.remove(e);
    // Losing the last device that still owed a zero result must end the hint, as no result will
    // come to do it.
    if (!pendingZero_.isEmpty() && pendingZero_.contains(facade)) {
        pendingZero_.removeAll(facade);
        if (pendingZero_.isEmpty()) hideHint();
    }
    if (!e) return;
    cdev::showStatus(hubLabel(e) + tr(" is Lost!"), 0);
}

int EquipmentIDelegateimpl::onResult(RequireResult* result, EquipmentExt* facade)
{
    if (!result) return 0;
    Equipment* e = facade ? facade->equipment() : nullptr;
    switch (result->Type()) {
    case 0: {
        auto* pid = dynamic_cast<zucore::comm::HubPidResult*>(result);
        const QString text = pid ? QString::fromStdString(pid->pid) : QString();
        cdev::showStatus(tr("Sorbel:") + "(" + text + ")" + tr(" is Discovered!"), 0);
        break;
    }
    case 7:
        hideHint();
        cdev::box(tr("Tool Wire! Can't connect."), 0);
        break;
    // For a start, takeCancelledStart runs before the result code is looked at, so the count goes
    // down even when the code itself says cancelled. A count left over would silence the hub's
    // next start.
    case 1:
        // A start the user gave up ends without a word, whatever it came to.
        if (result->RequireCode == 1 && (takeCancelledStart(e) || result->ResultCode == zucore::comm::kResultCancelled))
            break;
        // Reporting comes first because it clears the connecting device and the hint. postStart
        // may begin a new start that sets both again, and the reverse order would wipe them.
        reportResult(result, e, facade);
        if (result->RequireCode == 17)
            onZeroResult(facade);
        else if (result->RequireCode == 1 && result->ResultCode == 0 && e && e->family != 0)
            postStart(facade);
        break;
    default:
        break;
    }
    return 0;
}

void EquipmentIDelegateimpl::reportResult(RequireResult* result, Equipment* device, EquipmentExt* facade)
{
    const int code = result->ResultCode;
    const int command = result->RequireCode;
    qDebug() << "resultcode:" << code;
    // A null device counts as not legacy and takes the Kova wording.
    const bool legacy = device && device->family == 0;
    switch (command) {
    case 1:
        setConnectingEquipment(nullptr);
        hideHint();
        if (!legacy) {
            if (code == 0) return;
            // Codes 1 and 10 call for a box the user must close, while a timeout (7) and other
            // failures are status lines that name the hub.
            if (code == 1 || code == 10)
                cdev::box(tr(kNoSensorText), 3);
            else if (code == 7)
                cdev::showStatus(connectFailure(device, kTimeoutText), 1);
            else
                cdev::showStatus(connectFailure(device, kConnectErrorText), 1);
        } else {
            // A legacy start needs a second command. Code 0 sends startStreaming straight away,
            // code 10 asks the user first, and other codes end the attempt with a message.
            zucore::comm::LegacyHelper* helper = cdev::legacyOf(device);
            if (code == 0) {
                if (helper) helper->startStreaming();
            } else if (code == 10) {
                // Just the answer 0x10000 holds the hub back. The helper is fetched anew through
                // the facade, because the one above may have been destroyed while the box was
                // open.
                const int answer = cdev::box(tr("There are some sensors not found.Continue?"), 1);
                // The box runs a nested loop: the device may be gone when it closes.
                if (answer != 0x10000 && cdev::isListed(facade))
                    if (zucore::comm::LegacyHelper* h = cdev::legacyOf(facade->equipment())) h->startStreaming();
            } else if (code == 7) {
                cdev::showStatus(connectFailure(device, kTimeoutText), 1);
            } else {
                cdev::showStatus(connectFailure(device, kConnectErrorText), 1);
            }
        }
        break;
    case 0:
        // Code 11 for command 0 starts the hub again by itself, provided it already has actors.
        // The hint and the connecting device are set before the command so that its result finds
        // them to clear.
        if (!legacy && code == 11 && facade && !facade->actors().empty()) {
            showSearching();
            setConnectingEquipment(device);
            cdev::startDevice(device);
        }
        break;
    case 6:
    case 22:
    case 23:
        if (code == 7 || code == 10) {
            hideHint();
            cdev::box(tr(kNoSensorText), 3);
        } else if (code == 8) {
            hideHint();
            cdev::box(tr("There is hardware error."), 3);
        }
        break;
    case 45:
        // Only failures of legacy hubs are reported for this command; success is silent.
        if (!legacy || code == 0) break;
        if (code == 7) {
            cdev::showStatus(connectFailure(device, kTimeoutText), 1);
        } else {
            qDebug() << "legacy start calc result code: " << code;
            cdev::showStatus(connectFailure(device, kConnectErrorText), 1);
        }
        break;
    default:
        break;
    }
}

// Zeroes every actor of the facade, then ticks the facade off. With A and B pending, the result of
// A leaves the hint up for B, and the result of B takes it down.
void EquipmentIDelegateimpl::onZeroResult(EquipmentExt* facade)
{
    if (facade) {
        for (zucore::DeviceActor* a : facade->actors()) zucore::solver::ActorSolver::instance().zeroOutPosition(a);
    }
    pendingZero_.removeAll(facade);
    if (pendingZero_.isEmpty())
        if (YTGuiManager* g = cdev::gui()) g->hideSearchingHint();
}

// Runs the checks after a successful start: confirm the sensor map if the actor asks for it,
// settle a combination mode of 5, then make the actor current. It works on the first actor and
// gives up quietly once that actor is no longer the facade's first.
void EquipmentIDelegateimpl::postStart(EquipmentExt* facade)
{
    if (!facade) return;
    std::vector<zucore::DeviceActor*> actors = facade->actors();
    if (actors.empty()) return;  // nothing was made for this start
    zucore::DeviceActor* actor = actors.front();
    if (actor->sensorMapNeedsConfirmation()) {
        if (g_sensorMapRunner) {
            g_sensorMapRunner(actor);
        } else {
            YTKovaCandidateSensorMapDlg dlg(actor, nullptr);
            dlg.exec();
        }
    }
    // Dialogs run nested loops: the device or its actor may be gone now.
    if (!cdev::isListed(facade)) return;
    // The list is fetched again because the earlier copy may hold actors that were deleted
    // meanwhile. The old actor pointer is compared here, not dereferenced.
    actors = facade->actors();
    if (actors.empty() || actors.front() != actor) return;

    ActorsManager& list = ActorsManager::instance();
    if (zucore::solver::ActorSolver::instance().sensorCombinationMode(actor) == 5) {
        int answer = 1;
        if (g_modeHintRunner) {
            answer = g_modeHintRunner(actor);
        } else {
            ModeMatchHintDlg dlg(shellContext().mainWindow);
            answer = dlg.ask(actor);
        }
        if (!cdev::isListed(facade)) return;
        actors = facade->actors();
        // Reconnecting needs the facade and not the actor, so it comes before the actor is checked
        // again. The result of the new start comes back through onResult and passes through these
        // checks once more.
        if (answer == 0) {
            showSearching();
            setConnectingEquipment(facade->equipment());
            cdev::startDevice(facade->equipment());
            return;
        }
        if (actors.empty() || actors.front() != actor) return;
    }
    // An actor that is already current is cleared first, so the call below is a real change of the
    // current actor and not a repeat of the same value.
    if (list.currentActor() == actor) list.setCurrentActor(nullptr, true);
    list.setCurrentActor(actor, true);
}
