/*
 * Puts the firmware update into the tools menu and decides which device its window opens on. A
 * click first checks for a recording and a firmware bundle; then needsDeviceChoice sends it either
 * to the device picker or to openForActor with the current actor's hub. The recording callbacks
 * switch the menu entry off and on. The module gets these callbacks between initialize and
 * shutdown, and release then deletes the window and the module itself.
 */
#include "app/tools/firmware/updatemodule.h"

#include "app/tools/firmware/updateoper.h"
#include "app/tools/firmware/updatewidget.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/solver/actorsmanager.h"
#include "zusdk/zuuimanager.h"

#include <QCoreApplication>

#include <vector>

namespace updatemodule_detail {
constexpr int kYesButton = 0x4000;

QString upgradeText()
{
    return QCoreApplication::translate("QObject", "Upgrade");
}
}  // namespace updatemodule_detail

using namespace updatemodule_detail;

bool updatemodule::initialize(ZUApplication* app)
{
    app_ = app;
    tools_.add(app ? app->uiManager() : nullptr, upgradeText());
    window_ = new UpdateWidget;
    // The entry has to be added first, since the handler is set on the item. It captures this, so
    // the item must not trigger once the module is gone.
    tools_.item()->setTriggeredHandler([this] { onUpgradeTriggered(); });
    if (app)
        app->addDelegate(this);
    return true;
}

void updatemodule::shutdown()
{
    // Undoes addDelegate, so the application no longer holds a pointer to the module when release
    // deletes it.
    if (app_)
        app_->removeDelegate(this);
}

void updatemodule::release()
{
    delete window_;
    window_ = nullptr;
    tools_.release();
    // Must stay last, as no member may be touched after it. It also requires a module made with
    // new, as the factory does.
    delete this;
}

void updatemodule::OnBeginRecord(const QString&)
{
    // The trigger handler also checks the record state, so a call that does not come through the
    // menu is refused too.
    tools_.setEnabled(false);
}

void updatemodule::OnEndRecord(const QString&)
{
    tools_.setEnabled(true);
}

void updatemodule::OnLanguageChanged()
{
    tools_.retranslate(upgradeText());
    if (window_)
        window_->retranslate();
}

bool updatemodule::needsDeviceChoice(zucore::solver::Actor* actor) const
{
    // Without an actor, or with one of another kind, there is no hub to open directly.
    if (!actor || actor->kind() != 0)
        return true;
    // A device of another family cannot take these commands: pick one (the chooser checks).
    auto* device = dynamic_cast<zucore::DeviceActor*>(actor);
    zucore::EquipmentExt* facade = device ? device->equipmentExt() : nullptr;
    // A missing link in the chain from actor to equipment counts like a wrong family: the user
    // picks a device.
    if (!facade || !facade->equipment() || facade->equipment()->family != 1)
        return true;
    std::vector<zucore::EquipmentExt*> devices;
    zucore::EquipmentsManagerExt::instance()->equipments(devices);
    // Differing counts mean that devices and actors do not pair up, so the user is asked: two
    // devices and one actor bring up the question, two of each go straight to the current actor's
    // hub. Without a UI manager the answer is 0, which counts as No.
    if (int(devices.size()) != zucore::solver::ActorsManager::instance().actorCount()) {
        ZUUIManager* ui = app_ ? app_->uiManager() : nullptr;
        // The same question, with the same meaning of Yes, as Calibrate Sensor asks: Yes picks
        // another hub, No keeps the current actor's.
        const int answer = ui
            ? ui->messageBox(QCoreApplication::translate("Calibrate_UI", "Do you want to connect other device?"), 1,
                  ui->mainWindow())
            : 0;
        return answer == kYesButton;
    }
    return false;
}

void updatemodule::onUpgradeTriggered()
{
    ZUUIManager* ui = app_ ? app_->uiManager() : nullptr;
    if (!ui || !window_)
        return;
    if (app_->recordState() == 1) {
        ui->messageBox(
            QCoreApplication::translate("QObject", "Recording, you can't update device."), 0, ui->mainWindow());
        return;
    }
    // Loaded before the device is chosen, because both ways of opening the window come after this
    // check.
    if (!window_->loadFirmwareBundle()) {
        ui->messageBox(QCoreApplication::translate("QObject", "There is no upgrade file."), 0, ui->mainWindow());
        return;
    }
    zucore::solver::Actor* actor = zucore::solver::ActorsManager::instance().currentActor();
    if (needsDeviceChoice(actor))
        window_->openWithChosenDevice();
    else
        openForActor(actor);
}

void updatemodule::openForActor(zucore::solver::Actor* actor)
{
    auto& list = zucore::solver::ActorsManager::instance();
    bool listed = false;
    // Compares pointers only, and stops at the first match.
    for (int i = 0; i < list.actorCount() && !listed; ++i)
        listed = list.actorAt(i) == actor;
    auto* deviceActor = dynamic_cast<zucore::DeviceActor*>(actor);
    zucore::EquipmentExt* facade = deviceActor ? deviceActor->equipmentExt() : nullptr;
    zucore::comm::Equipment* device = facade ? facade->equipment() : nullptr;
    // An actor that is not in the manager's list, or has no equipment, opens nothing and shows no
    // message.
    if (!listed || !device)
        return;
    ZUUIManager* ui = app_->uiManager();
    // Refused before anything about the device is changed, so its transmission goes on after the
    // message.
    if (device->linkType() == 1) {
        ui->messageBox(QCoreApplication::translate("QObject",
                           "Please reconnect the Hub to your computer via the USB "
                           "data cable and then check device information."),
            0, ui->mainWindow());
        return;
    }
    // Transmission stops before the window queries the device. Other helper types fail the cast
    // and are left alone.
    if (auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(device->helper()))
        kova->stopTransmission();
    // The delegate is read before the window receives the device, so the one saved is the one set
    // up to now.
    window_->setSavedDelegate(facade->delegate());
    window_->onSetCurrentEquipment(facade);
    window_->setRestartCaptureOnClose(true);
    window_->show();
    // Comes last, when the window has its device and is already visible.
    window_->queryDeviceInfo(false, true, false);
}

zusdk::IModule* createUpdateModule()
{
    return new updatemodule;
}
