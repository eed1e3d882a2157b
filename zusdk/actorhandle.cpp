/*
 * Carries the actor list's device commands to where they are handled. Power commands go straight
 * to the device's helper, found through the actor, while reconnect and zeroing are calls by name
 * on the host's capture form. Wherever a link of either chain is absent, the command ends without
 * effect.
 */
#include "zusdk/actorhandle.h"

#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/comm/legacyhelper.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zusdk/zuapplication.h"
#include "zusdk/zuhost.h"

#include <QMetaObject>
#include <QWidget>

namespace {

zucore::comm::BaseHelper* helperOf(zucore::solver::Actor* actor)
{
    // dynamic_cast gives null for a null actor as well as for one that is no device actor, so both
    // end in a null helper.
    auto* device = dynamic_cast<zucore::DeviceActor*>(actor);
    zucore::EquipmentExt* facade = device ? device->equipmentExt() : nullptr;
    zucore::comm::Equipment* equipment = facade ? facade->equipment() : nullptr;
    return equipment ? equipment->helper() : nullptr;
}

void askCaptureForm(const char* method, zucore::solver::Actor* actor)
{
    ZUApplication* app = ZUApplication::instance();
    zusdk::ZUHost* host = app ? app->host() : nullptr;
    QWidget* form = host ? host->captureForm() : nullptr;
    if (!form || !actor) return;
    const QByteArray signature = QByteArray(method) + "(zucore::solver::Actor*)";
    // The lookup compares the full text, for example zeroActor(zucore::solver::Actor*), so the
    // form must declare the parameter type with its namespaces. A form without the method is
    // passed over.
    if (form->metaObject()->indexOfMethod(signature.constData()) < 0) return;
    // A direct connection runs the method in the calling thread and returns after it has finished.
    QMetaObject::invokeMethod(form, method, Qt::DirectConnection, Q_ARG(zucore::solver::Actor*, actor));
}

}  // namespace

void ActorHandle::sendPowerCommand(int command) const
{
    zucore::comm::BaseHelper* helper = helperOf(actor_);
    if (!helper) return;
    // The cast decides the device family: 0 acts on a Kova helper only, 1 and 2 on a legacy helper
    // only.
    if (command == 0) {
        if (auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(helper)) kova->stopCapture();
    } else if (command == 1 || command == 2) {
        if (auto* legacy = dynamic_cast<zucore::comm::LegacyHelper*>(helper)) {
            if (command == 1)
                legacy->powerOff();
            else
                legacy->stopCapture();
        }
    }
}

void ActorHandle::reconnect() const { askCaptureForm("reconnectActor", actor_); }

void ActorHandle::zeroOut() const { askCaptureForm("zeroActor", actor_); }
