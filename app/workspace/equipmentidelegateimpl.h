#pragma once
// The capture form's observer of the devices: found and lost devices and every command
// result of the devices whose result observer it is, turned into status messages, boxes,
// the end of the searching hint, the continuation of legacy starts, the completion of Kova
// zeroing and the post-start checks of a Kova hub's sensors.
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace zucore {
namespace comm {
class Equipment;
class RequireResult;
}  // namespace comm
}  // namespace zucore

class EquipmentIDelegateimpl : public zucore::EquipmentsManagerExt::IEquipmentsDelegate,
                               public zucore::EquipmentExt::IDelegate
{
    Q_DECLARE_TR_FUNCTIONS(EquipmentIDelegateimpl)
public:
    EquipmentIDelegateimpl();
    ~EquipmentIDelegateimpl() override;

    void onNewEquipment(zucore::EquipmentExt* equipment) override;
    void onEquipmentLost(zucore::EquipmentExt* equipment) override;
    int onResult(zucore::comm::RequireResult* result, zucore::EquipmentExt* equipment) override;

    void addPendingZero(zucore::EquipmentExt* equipment);
    const QList<zucore::EquipmentExt*>& pendingZero() const { return pendingZero_; }
    // The device whose start the searching hint waits for (null: none). A legacy hub's start
    // can be given up: the hint offers Cancel meanwhile.
    void setConnectingEquipment(zucore::comm::Equipment* equipment);
    zucore::comm::Equipment* connectingEquipment() const { return connecting_; }
    // Gives up the connect under way: the hub's start ends without a word, the hint goes
    // and the hub stays unconnected.
    void cancelConnect();
    void showSearching();

    void reportResult(zucore::comm::RequireResult* result, zucore::comm::Equipment* device,
                      zucore::EquipmentExt* facade);
    void onZeroResult(zucore::EquipmentExt* facade);

    // Tests: the two dialogs of the post-start checks. Each gets the actor and returns
    // (sensor map) nothing / (mode hint) the answer, 0 Reconnect, 1 Continue.
    using SensorMapRunner = std::function<void(void* actor)>;
    using ModeHintRunner = std::function<int(void* actor)>;
    static void setDialogRunners(SensorMapRunner sensorMap, ModeHintRunner modeHint);

private:
    void postStart(zucore::EquipmentExt* facade);
    void hideHint();
    // True (and counted off) when the device's next start result is that of a start the
    // user gave up.
    bool takeCancelledStart(zucore::comm::Equipment* device);

    QList<zucore::EquipmentExt*> pendingZero_;
    zucore::comm::Equipment* connecting_ = nullptr;
    // Per device, the starts given up whose result has not come yet.
    QHash<zucore::comm::Equipment*, int> cancelledStarts_;
    // Bumped when a device is lost, so a nested dialog's caller can notice.
    unsigned losses_ = 0;
};
