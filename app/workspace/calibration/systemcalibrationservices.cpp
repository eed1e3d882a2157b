/*
 * Answers the dialogs' questions by forwarding them to the solver, the actor and device managers
 * and the shell context. Actors and devices are first narrowed to the type that can answer, and a
 * failed cast or a null on the way becomes a neutral value such as -1, false or null. Apart from
 * the parameters manager pointer it keeps no state of its own, so each call reads the current
 * state of those objects.
 */
#include "app/workspace/calibration/systemcalibrationservices.h"

#include <QDebug>
#include <QSettings>

#include <vector>

#include "app/shell/feedback/ytguimanager.h"
#include "app/workspace/cues/cueplayer.h"
#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/solver/params/ytparametersmanager.h"

using zucore::solver::ActorSolver;
using zucore::solver::ActorsManager;

CalibrationServices::~CalibrationServices() = default;

// Default for services without this knowledge, so a test double needs to override it only when it
// scripts rejections.
QList<int> CalibrationServices::movedSensors(Actor*)
{
    return {};
}

int CalibrationServices::sameStancePose(Actor*)
{
    return -1;
}

namespace {

// Gives null for a missing device, a device without equipment, a family other than 1, or a helper
// of another class. Callers thus need a single null check before sending a command.
zucore::comm::KovaHelper* kovaHelperOf(zucore::EquipmentExt* device)
{
    zucore::comm::Equipment* e = device ? device->equipment() : nullptr;
    if (!e || e->family != 1) return nullptr;
    return dynamic_cast<zucore::comm::KovaHelper*>(e->helper());
}

}  // namespace

SystemCalibrationServices::SystemCalibrationServices(zucore::solver::YTParametersManager* params)
    : params_(params)
{
}

SystemCalibrationServices::~SystemCalibrationServices() = default;

// Actors that are not device actors give -1, which keeps the steady pose disabled for any group
// containing them.
int SystemCalibrationServices::sensorType(Actor* actor)
{
    auto* d = dynamic_cast<zucore::DeviceActor*>(actor);
    return d ? d->sensorType() : -1;
}

int SystemCalibrationServices::combinationMode(Actor* actor)
{
    return ActorSolver::instance().sensorCombinationMode(actor);
}

bool SystemCalibrationServices::hasSensorsForPart(int part, Actor* actor)
{
    return ActorSolver::instance().hasSensorsForPart(part, actor);
}

bool SystemCalibrationServices::isCalibrated(Actor* actor) { return ActorSolver::instance().isCalibrated(actor); }
void SystemCalibrationServices::setCalibrated(Actor* actor) { ActorSolver::instance().setCalibrated(actor); }
bool SystemCalibrationServices::hasFingerSensors(Actor* actor) { return actor && actor->hasFingerSensors(); }

QString SystemCalibrationServices::actorName(Actor* actor)
{
    return actor ? QString::fromStdString(actor->name()) : QString();
}

// Keeps the low byte of the solver's value: 0x0203 gives id 3, while 0x0100 gives 0 and counts as
// no sensor.
int SystemCalibrationServices::sensorIdOf(int bone, Actor* actor)
{
    return ActorSolver::instance().getSensorId(bone, actor) & 0xff;
}

void SystemCalibrationServices::addActorsDelegate(zucore::solver::ActorsManagerBase::IDelegate* d)
{
    ActorsManager::instance().addDelegate(d);
}

void SystemCalibrationServices::removeActorsDelegate(zucore::solver::ActorsManagerBase::IDelegate* d)
{
    ActorsManager::instance().removeDelegate(d);
}

void SystemCalibrationServices::addCalibrationDelegate(ActorSolver::ICalibrationDelegate* d)
{
    ActorSolver::instance().addCalibrationDelegate(d);
}

void SystemCalibrationServices::removeCalibrationDelegate(ActorSolver::ICalibrationDelegate* d)
{
    ActorSolver::instance().removeCalibrationDelegate(d);
}

void SystemCalibrationServices::resetCalibrationSteps(Actor* actor) { ActorSolver::instance().resetCalibrationSteps(actor); }
void SystemCalibrationServices::calibrateAvatar(int step, Actor* actor) { ActorSolver::instance().calibrateAvatar(step, actor); }

QList<int> SystemCalibrationServices::movedSensors(Actor* actor)
{
    QList<int> ids;
    // The solver reports joints, the result page needs sensor ids. Joints without a sensor give 0
    // and are left out.
    for (int joint : ActorSolver::instance().calibrationMovedJoints(actor))
        if (const int id = sensorIdOf(joint, actor))
            ids << id;
    return ids;
}
int SystemCalibrationServices::sameStancePose(Actor* actor)
{
    return ActorSolver::instance().calibrationSameStance(actor);
}
void SystemCalibrationServices::zeroOutPosition(Actor* actor) { ActorSolver::instance().zeroOutPosition(actor); }

bool SystemCalibrationServices::saveCalibrationData(Actor* actor)
{
    // Without a shared parameters manager, a temporary one does the save and is destroyed on
    // return.
    if (params_) return params_->saveCalibrationData(actor);
    zucore::solver::YTParametersManager local;
    return local.saveCalibrationData(actor);
}

zucore::EquipmentExt* SystemCalibrationServices::deviceOf(Actor* actor)
{
    auto* d = dynamic_cast<zucore::DeviceActor*>(actor);
    return d ? d->equipmentExt() : nullptr;
}

int SystemCalibrationServices::deviceFamily(Device* device)
{
    zucore::comm::Equipment* e = device ? device->equipment() : nullptr;
    return e ? e->family : -1;
}

// Compares the pointer with the manager's current list and never dereferences it, so it can be
// asked about a facade that may already be gone.
bool SystemCalibrationServices::deviceExists(Device* device)
{
    if (!device) return false;
    std::vector<zucore::EquipmentExt*> all;
    zucore::EquipmentsManagerExt::instance()->equipments(all);
    for (zucore::EquipmentExt* e : all)
        if (e == device) return true;
    return false;
}

// Reads the device itself, so one that may have disappeared has to pass deviceExists first. The
// empty check is needed because front() on an empty vector is undefined.
zucore::solver::Actor* SystemCalibrationServices::firstActorOf(Device* device)
{
    if (!device) return nullptr;
    std::vector<zucore::DeviceActor*> actors = device->actors();
    return actors.empty() ? nullptr : actors.front();
}

// False means either that there is no Kova helper for the device or that the helper's call
// returned false; the caller can't tell the two apart.
bool SystemCalibrationServices::correctSensors(Device* device)
{
    zucore::comm::KovaHelper* h = kovaHelperOf(device);
    return h && h->correctGyroscope();
}

bool SystemCalibrationServices::beginAPose(Device* device)
{
    zucore::comm::KovaHelper* h = kovaHelperOf(device);
    return h && h->startTransmission();
}

zucore::EquipmentExt::IDelegate* SystemCalibrationServices::deviceDelegate(Device* device)
{
    return device ? device->delegate() : nullptr;
}

void SystemCalibrationServices::setDeviceDelegate(Device* device, zucore::EquipmentExt::IDelegate* d)
{
    if (device) device->setDelegate(d);
}

// Reads the shell's settings object if there is one, otherwise a default QSettings. The fallback 2
// applies when the key is missing; a stored value that is not a number becomes 0 through toInt.
int SystemCalibrationServices::gyroType()
{
    QSettings* s = shellContext().settings;
    if (s) return s->value(QStringLiteral("Settings/Advanced/gyroType"), 2).toInt();
    return QSettings().value(QStringLiteral("Settings/Advanced/gyroType"), 2).toInt();
}

QString SystemCalibrationServices::languageCode()
{
    LanguageManager* l = shellContext().languageManager;
    return l ? l->currentLanguageCode() : QString();
}

// Without a GUI manager the text goes to the log as a warning whatever its type, and the call
// doesn't wait for the user.
void SystemCalibrationServices::messageBox(const QString& text, int type)
{
    if (YTGuiManager* g = shellContext().guiManager) g->messageBox(text, type);
    else qWarning().noquote() << text;
}

void SystemCalibrationServices::playCue(CalibrationCue cue)
{
    cuePlayer()->play(cue == CalibrationCue::Tick ? QStringLiteral(":/sound/resources/sound/di1.wav")
                                                  : QStringLiteral(":/sound/resources/sound/di2.wav"));
}
