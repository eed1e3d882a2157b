/*
 * Keeps one entry per actor, each with a listener the 3D view reports to, while the form shows the
 * current actor. View reports reach the entry through slots and the screen through refresh().
 * Applying or resetting writes the parameter file, installs the prop in the solver and then clears
 * the entry, so the form looks detached until the view reports the prop again. Listeners are
 * registered once the view is initialised, and refresh() retries those still waiting.
 */
#include "app/recording/propspanel.h"

#include "app/actorsetup/sensormap/bonenametranslate.h"
#include "app/recording/propspropertychange.h"
#include "app/recording/propsview.h"
#include "external/playbackview/motreel_manager.h"
#include "ui_propspanel.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/equipmentext/equipmentext.h"
#include "zucore/solver/actorrecords.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/bonename.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/joinsensormap.h"
#include "zucore/solver/params/actorparamfile.h"

#include <QFontMetrics>
#include <QSignalBlocker>

#include <cmath>

using zucore::solver::ActorParamFile;
using zucore::solver::ActorsManager;
using zucore::solver::ActorSolver;
using zucore::solver::CoreSolver;

namespace {

// Keys in the actor's parameter file. Renaming one would leave values already stored under it
// unread.
const QString kMatrixKey = QStringLiteral("PropsMat");
const QString kParentKey = QStringLiteral("PropsParentName");
// Magnitudes below this count as exactly 0 in both directions, so noise such as 3e-8 reaches
// neither the file nor the view.
constexpr double kMatrixZero = 1e-6;

// One number serves as the map key, as the listener's id text and as the id passed to the view.
unsigned ppIdOf(const zucore::solver::Actor* actor)
{
    return static_cast<unsigned>(actor->actorId());
}

}  // namespace

PropsPanel::PropsPanel(QWidget* parent, IPropsView* view)
    : QWidget(parent)
    , ui(new Ui::PropsPanel)
    , m_view(view ? view : playbackPropsView())
{
    ui->setupUi(this);
    // The joint numbers must be in place before fillJointList(), which makes one list entry for
    // each, in the same order. applyProp() relies on that order to turn a list index back into a
    // bone.
    for (int bone : ActorSolver::propParentBones())
        m_joints.push_back(bone);
    fillJointList();
    ActorsManager::instance().addDelegate(this);
    if (ZUApplication* app = ZUApplication::instance())
        app->addDelegate(this);
    // The actors that exist already, for a panel made after them.
    ActorsManager& list = ActorsManager::instance();
    for (int i = 0; i < list.actorCount(); ++i)
        addEntry(list.actorAt(i));
    m_current = list.currentActor();
    refresh();
}

PropsPanel::~PropsPanel()
{
    // The panel leaves both lists before its entries go, so no actor or application callback finds
    // it half destroyed.
    ActorsManager::instance().removeDelegate(this);
    if (ZUApplication* app = ZUApplication::instance())
        app->removeDelegate(this);
    const bool ready = viewReady();
    for (auto& [id, e] : m_entries) {
        // Out of the view's registry before it goes, so no report reaches it.
        if (e.listener && e.registered && ready)
            m_view->UnRegistPropsPropertyChangeNotify(e.listener);
        delete e.listener;
    }
    m_entries.clear();
    delete ui;
}

// ---- helpers -----------------------------------------------------------------------------

bool PropsPanel::hasOnePropSensor(Actor* actor)
{
    if (!actor || actor->kind() != Actor::DeviceKind)
        return false;
    auto* device = dynamic_cast<zucore::DeviceActor*>(actor);
    if (!device || ActorSolver::instance().sensorCombinationMode(actor) != 2)
        return false;
    zucore::EquipmentExt* ext = device->equipmentExt();
    zucore::comm::Equipment* equipment = ext ? ext->equipment() : nullptr;
    if (!equipment || equipment->family != 1)
        return false;
    auto* kova = dynamic_cast<zucore::comm::KovaHelper*>(equipment->helper());
    zucore::solver::JoinSensorMap* map = CoreSolver::instance().joinSensorMap(1);
    if (!kova || !map)
        return false;
    // An unfilled map would make every sensor look unmapped and the count stay 0.
    if (map->sensorMap().empty())
        map->updateSensorMap();
    const zucore::solver::JoinSensorMap::SensorMap joints = map->sensorMap();
    int props = 0;
    for (const zucore::comm::SensorInfo& sensor : kova->sensorList()) {
        const auto it = joints.find(sensor.sensorId);
        if (it == joints.end())
            continue;
        const int joint = it->second;
        // Joint 162 carries no prop of this panel.
        if (joint == 160 || joint == 161 || joint == 163 || joint == 164)
            ++props;
    }
    // Sensors on joints 160 and 162 count as 1 and pass; sensors on 160 and 163 count as 2 and
    // fail.
    return props == 1;
}

QString PropsPanel::matrixText(const Matrix& m)
{
    QString text;
    for (double v : m) {
        // Six significant digits: 0.12345678 is written as 0.123457, so a matrix read back is
        // slightly rounded.
        text += std::fabs(v) < kMatrixZero ? QStringLiteral("0") : QString::number(v, 'g', 6);
        text += QLatin1Char(' ');
    }
    return text;
}

std::optional<PropsPanel::Matrix> PropsPanel::matrixFromText(const QString& text)
{
    Matrix m;
    int count = 0;
    int at = 0;
    const int size = text.size();
    // Text after the sixteenth number is not looked at, while running out after 15 gives nothing.
    while (count < 16) {
        while (at < size && text.at(at).isSpace())
            ++at;
        if (at >= size)
            return std::nullopt;
        const int start = at;
        while (at < size && !text.at(at).isSpace())
            ++at;
        bool ok = false;
        const double v = text.midRef(start, at - start).toDouble(&ok);
        if (!ok || !std::isfinite(v))
            return std::nullopt;
        m[size_t(count++)] = std::fabs(v) < kMatrixZero ? 0.0 : v;
    }
    return m;
}

bool PropsPanel::viewReady() const
{
    return m_view->IsInitialization();
}

PropsPanel::Entry* PropsPanel::entryOf(Actor* actor)
{
    if (!actor)
        return nullptr;
    // find() does not insert, so an unknown actor gives null instead of an empty entry. The
    // pointer stays valid until that entry is erased, even when others are added.
    const auto it = m_entries.find(ppIdOf(actor));
    return it == m_entries.end() ? nullptr : &it->second;
}

void PropsPanel::fillJointList()
{
    // Clearing and refilling moves the current index, and the blocker keeps those steps from being
    // signalled.
    const QSignalBlocker block(ui->jointCombox);
    ui->jointCombox->clear();
    const QFontMetrics metrics(font());
    int widest = 0;
    for (int bone : m_joints) {
        const QString name = QString::fromStdString(zucore::solver::boneNameFromIndex(bone));
        ui->jointCombox->addItem(translateBoneName(name));
        widest = std::max(widest, metrics.horizontalAdvance(name));
    }
    // A widest measured name of 120 pixels gives a minimum of 150; one of 90 would give 120 and is
    // raised to 130.
    ui->jointCombox->setMinimumWidth(std::max(130, widest + 30));
    // Refilling loses the user's choice. For an attached prop, refresh() selects the stored joint
    // again.
    ui->jointCombox->setCurrentIndex(kDefaultJointEntry);
}

// ---- entries -----------------------------------------------------------------------------

void PropsPanel::registerPending()
{
    if (!viewReady())
        return;
    // A false result leaves the entry unregistered, so the next call tries it again.
    for (auto& [id, e] : m_entries)
        if (e.listener && !e.registered)
            e.registered = m_view->RegistPropsPropertyChangeNotify(e.listener);
    if (!m_entries.empty() && !m_pickEnabled) {
        m_view->EnablePropsPick(true);
        m_pickEnabled = true;
    }
}

void PropsPanel::addEntry(Actor* actor)
{
    if (!actor)
        return;
    // An actor may be announced twice, for example after a reload. Overwriting its slot without
    // this would leak the old listener and leave it in the view's registry.
    removeEntry(actor);
    Entry e;
    e.actor = actor;
    e.listener = new PropsPropertyChange(uintToStdString(ppIdOf(actor)), this);
    m_entries[ppIdOf(actor)] = e;
    registerPending();
}

void PropsPanel::removeEntry(Actor* actor)
{
    if (!actor)
        return;
    const auto it = m_entries.find(ppIdOf(actor));
    if (it == m_entries.end())
        return;
    const bool ready = viewReady();
    if (it->second.listener && it->second.registered && ready)
        m_view->UnRegistPropsPropertyChangeNotify(it->second.listener);
    // The map holds a plain pointer, so erasing the entry alone would not free the listener.
    delete it->second.listener;
    m_entries.erase(it);
    if (m_entries.empty() && m_pickEnabled) {
        if (ready)
            m_view->EnablePropsPick(false);
        m_pickEnabled = false;
    }
}

// Forgets the reported values and the check box states. The listener itself stays registered, so
// new reports keep arriving.
void PropsPanel::clearEntry(Entry& entry)
{
    if (entry.listener)
        entry.listener->clear();
    entry.hasProps = entry.showProps = entry.showContact = 0;
}

// ---- actor list and application ------------------------------------------------------------

void PropsPanel::currentActorChanged(Actor* now, Actor*, zucore::solver::ActorsManagerBase*)
{
    m_current = now;
    refresh();
}

void PropsPanel::actorAdded(Actor* actor, zucore::solver::ActorsManagerBase*)
{
    addEntry(actor);
    refresh();
}

void PropsPanel::actorRemoving(Actor* actor, zucore::solver::ActorsManagerBase*)
{
    // The solver's actor lock is held: nothing here calls the solver.
    if (actor == m_current)
        m_current = nullptr;
    // The entry must go while the actor still exists, because its id is the key. There is no
    // refresh() here: with another actor current it would ask the solver through
    // hasOnePropSensor().
    removeEntry(actor);
}

void PropsPanel::actorsReloaded(zucore::solver::ActorsManagerBase* list)
{
    for (int i = 0; i < list->actorCount(); ++i)
        addEntry(list->actorAt(i));
    refresh();
}

void PropsPanel::actorsClearing(zucore::solver::ActorsManagerBase* list)
{
    for (int i = 0; i < list->actorCount(); ++i)
        removeEntry(list->actorAt(i));
    m_current = nullptr;
    refresh();
}

void PropsPanel::OnBeginRecord(const QString&)
{
    setEnabled(false);
}

void PropsPanel::OnEndRecord(const QString&)
{
    setEnabled(true);
}

void PropsPanel::OnLanguageChanged()
{
    ui->retranslateUi(this);
    fillJointList();
    refresh();
}

void PropsPanel::OnSceneReady()
{
    registerPending();
}

// ---- the form ----------------------------------------------------------------------------

void PropsPanel::refresh()
{
    registerPending();
    {
        // Without the blockers, unchecking would run the toggled slots, which write 0 into the
        // entry's show flags and tell the view to hide the draggers.
        const QSignalBlocker geometry(ui->ShowPropsManipulatorCheckBox);
        const QSignalBlocker contact(ui->ContactManipulatorShowCheckBox);
        ui->AdjusPropsGroupBox->setEnabled(false);
        ui->ShowPropsManipulatorCheckBox->setChecked(false);
        ui->AdjustContactGroupBox->setEnabled(false);
        ui->ContactManipulatorShowCheckBox->setChecked(false);
    }
    // The controls start out disabled, so the early return below leaves a form that cannot act on
    // a missing actor.
    ui->props_reset_btn->setEnabled(false);
    ui->props_binding_joint_group_box->setEnabled(false);
    ui->jointCombox->setEnabled(false);
    ui->props_remove_btn->setEnabled(false);
    ui->props_apply_btn->setEnabled(false);

    Actor* actor = m_current;
    Entry* e = entryOf(actor);
    if (!e || !e->listener)
        return;
    const bool one = hasOnePropSensor(actor);
    if (one) {
        ui->props_binding_joint_group_box->setEnabled(true);
        // The joint list is chosen with its group.
        ui->jointCombox->setEnabled(true);
        ui->props_apply_btn->setEnabled(true);
    }
    const bool attached = one && e->hasProps;
    if (attached) {
        // An attached prop turns the joint group off again. Removing the prop clears hasProps, and
        // the next refresh() brings the group back.
        ui->props_binding_joint_group_box->setEnabled(false);
        ui->props_remove_btn->setEnabled(true);
        ui->AdjustContactGroupBox->setEnabled(true);
        ui->AdjusPropsGroupBox->setEnabled(true);
        ui->props_reset_btn->setEnabled(true);
    } else {
        ui->jointCombox->setCurrentIndex(kDefaultJointEntry);
    }
    // These may reach the check boxes' slots.
    const uint8_t showContact = e->showContact, showProps = e->showProps;
    // Both boxes were unchecked silently above, so a remembered 1 toggles its box here and the
    // slot asks the view to show the dragger again. A remembered 0 changes nothing.
    ui->ContactManipulatorShowCheckBox->setChecked(showContact != 0);
    ui->ShowPropsManipulatorCheckBox->setChecked(showProps != 0);
    if (!attached)
        return;
    ActorParamFile params;
    params.beginRead(actor);
    QString parent;
    const bool stored = params.getString(kParentKey, parent);
    params.endRead();
    // A joint that is not in the list leaves the selection.
    if (stored && ui->jointCombox->findText(parent) >= 0)
        ui->jointCombox->setCurrentText(parent);
}

void PropsPanel::applyProp(bool reset)
{
    Actor* actor = m_current;
    Entry* e = entryOf(actor);
    if (m_entries.empty() || !e || !e->listener || !hasOnePropSensor(actor))
        return;
    ActorParamFile params;
    params.beginWrite(actor);
    if (reset) {
        Matrix identity{};
        // Index i * 5 walks the diagonal of a 4 by 4 matrix: 0, 5, 10, 15.
        for (int i = 0; i < 4; ++i)
            identity[size_t(i * 5)] = 1.0;
        params.setString(kMatrixKey, matrixText(identity));
    } else if (const std::optional<Matrix> m = e->listener->matrix()) {
        // When the view has reported no matrix, this key is not written and the joint alone is.
        params.setString(kMatrixKey, matrixText(*m));
    }
    params.setString(kParentKey, ui->jointCombox->currentText());
    params.endWrite();

    const int entry = ui->jointCombox->currentIndex();
    // An index outside the list, such as -1 for no selection, falls back to the default joint.
    const int parent =
        entry >= 0 && entry < int(m_joints.size()) ? m_joints[size_t(entry)] : m_joints[kDefaultJointEntry];
    ActorSolver& solver = ActorSolver::instance();
    // The prop calls run between adding the player actor and removing it, so a return placed in
    // between would leave the actor added.
    solver.addPlayerActor(actor);
    // A prop that exists already is kept and just gets a new position and parent, so applying
    // twice does not add a second one.
    if (!solver.hasProp(kPropNumber, actor))
        solver.addProp(kPropNumber, actor);
    // A reset moves the contact point to the origin. Otherwise the last reported point is used,
    // which the listener has already turned into the solver's axes.
    const PropsPropertyChange::Vector contact =
        reset ? PropsPropertyChange::Vector{0, 0, 0} : e->listener->contactPoint();
    zucore::solver::PropInstallation record;
    const float values[12] = {contact[0], contact[1], contact[2], 0, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f};
    for (int i = 0; i < 12; ++i)
        record.values[i] = values[i];
    solver.propSetInstallationPosition(actor, kPropNumber, record);
    solver.propSetParent(actor, kPropNumber, parent);
    solver.removePlayerActor(actor);
    // Has to follow the reads of matrix() and contactPoint(), because it wipes both.
    clearEntry(*e);
    refresh();
}

void PropsPanel::on_props_apply_btn_clicked()
{
    applyProp(false);
}

void PropsPanel::on_props_reset_btn_clicked()
{
    applyProp(true);
}

void PropsPanel::on_props_remove_btn_clicked()
{
    Actor* actor = m_current;
    Entry* e = entryOf(actor);
    if (m_entries.empty() || !e || !hasOnePropSensor(actor))
        return;
    ActorSolver& solver = ActorSolver::instance();
    if (solver.hasProp(kPropNumber, actor))
        solver.removeProp(kPropNumber, actor);
    // The matrix and joint stay in the parameter file; what goes is the solver's prop and the
    // state kept in the entry.
    clearEntry(*e);
    refresh();
}

void PropsPanel::on_ContactManipulatorShowCheckBox_toggled(bool checked)
{
    Actor* actor = m_current;
    if (m_entries.empty() || !actor || !hasOnePropSensor(actor))
        return;
    // operator[] makes a bare entry if the actor has none; refresh() treats one without a listener
    // as absent.
    Entry& e = m_entries[ppIdOf(actor)];
    e.actor = actor;
    e.showContact = checked ? 1 : 0;
    if (viewReady())
        m_view->ShowContactPointDragger(int(ppIdOf(actor)), propName(), checked);
}

void PropsPanel::on_ShowPropsManipulatorCheckBox_toggled(bool checked)
{
    Actor* actor = m_current;
    if (m_entries.empty() || !actor || !hasOnePropSensor(actor))
        return;
    Entry& e = m_entries[ppIdOf(actor)];
    e.actor = actor;
    // Remembered even while the view is not ready, so that refresh() can restore the box later.
    e.showProps = checked ? 1 : 0;
    if (viewReady())
        m_view->ShowPropsDragger(int(ppIdOf(actor)), propName(), checked);
}

// ---- the 3D view's reports (GUI thread) ------------------------------------------------------

void PropsPanel::NotifyProHasPropsFlag(int actorId)
{
    // A queued report can arrive after its actor's entry has gone, so the id is looked up afresh
    // and an unknown one is dropped.
    const auto it = m_entries.find(static_cast<unsigned>(actorId));
    if (it == m_entries.end() || !it->second.listener)
        return;
    // Takes the listener's present value, not the one at the time of the signal. After a quick on
    // and off, both queued calls may read 0.
    it->second.hasProps = it->second.listener->hasProps() ? 1 : 0;
    Actor* reported = it->second.actor;
    refresh();
    if (!viewReady() || !reported)
        return;
    // The reported actor's own stored matrix goes to that actor.
    ActorParamFile params;
    params.beginRead(reported);
    QString text;
    const bool stored = params.getString(kMatrixKey, text);
    params.endRead();
    if (!stored)
        return;
    if (const std::optional<Matrix> m = matrixFromText(text))
        m_view->SetPropsGemoetryMat(actorId, propName(), m->data());
}

// Nothing to update here, since applyProp() fetches the contact point from the listener when it
// needs it. The slot has to exist because the listener connects to it by name.
void PropsPanel::NotifyProContactChanged(int actorId)
{
    (void)actorId;
}
