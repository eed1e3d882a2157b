/*
 * Runs the motion capture page: it builds the vertical tool bar, forwards connect, sleep,
 * power-off, calibrate and zero commands to the devices behind the actors, and carries a recording
 * from start to saved file. Buttons, shortcuts and shutter keys end in the same few methods, and
 * what they do to devices is answered through one shared observer set as delegate on the equipment
 * facades. A recording is written to the solver's own file first and moved to the chosen path when
 * it ends. Whatever stops it, be it the user, a lost hub, a leaving actor or a failed write, goes
 * through EndRecord, which recording_ keeps from running without a take. The manager and solver
 * delegates, the hub watch and the write failure handler are hooked up in the constructor, and the
 * destructor takes the form out of them again.
 */
#include "app/workspace/ytmotioncaptureform.h"

#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/shell/languagemanager.h"
#include "app/shell/widgets/qtoolbarex.h"
#include "resources/workspace/workspace_resources.h"
#include "app/shell/ytshortcutmanager.h"
#include "app/workspace/candidateactorsdlg.h"
#include "app/workspace/capturedevices.h"
#include "app/workspace/cues/cueplayer.h"
#include "app/workspace/equipmentidelegateimpl.h"
#include "app/workspace/hubwatch.h"
#include "app/workspace/ytrecordsettingdialog.h"
#include "platform/hotkey/globalhotkey.h"
#include "zucore/comm/equipment.h"
#include "zucore/comm/kovahelper.h"
#include "zucore/equipmentext/deviceactor.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/baseexporter.h"
#include "zucore/solver/params/actorparamfile.h"
#include "zucore/solver/rawdataexport.h"
#include "zucore/solver/takerecovery.h"
#include "zusdk/zuapplication.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QShortcut>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace cdev = capturedevices;
using zucore::DeviceActor;
using zucore::EquipmentExt;
using zucore::comm::Equipment;
using zucore::solver::Actor;
using zucore::solver::ActorsManager;
using zucore::solver::ActorsManagerBase;
using zucore::solver::ActorSolver;

namespace {

const char kCaptureIconBase[] = ":/toolbar/resources/toolbar/MotionCapture/";
// Marked for translation here but kept as plain source text, so each use has to pass it through
// tr() to show it in the current language.
const char kStoppedByDevice[] =
    QT_TRANSLATE_NOOP("YTMotionCaptureForm", "Recording stopped due to device disconnection.");

// One runner for the whole process, shared by all forms. While it is empty, OnDisconnectAction
// opens its own popup menu.
std::function<void(YTMotionCaptureForm*)> g_disconnectMenuRunner;

QIcon captureIcon(const char* name)
{
    return QIcon(QString::fromLatin1(kCaptureIconBase) + QLatin1String(name));
}

// The four record keys of the shutter, in order.
QKeySequence shutterRecordKey(int i)
{
    // Indices 0 to 3 match the first four slots of shutterKeys_ and hotKeys_. Any other index
    // falls to the default and gives Ctrl+Shift+B, so callers must stay within 0 to 3.
    switch (i) {
    case 0: return QKeySequence(Qt::Key_Enter);
    case 1: return QKeySequence(Qt::Key_B);
    case 2: return QKeySequence(Qt::Key_Tab);
    default: return QKeySequence(Qt::CTRL + Qt::SHIFT + Qt::Key_B);
    }
}

// Gives null for a null actor, for an actor of another kind and for a failed cast, so callers need
// only the one null check.
DeviceActor* deviceActorOf(Actor* a)
{
    return a && a->kind() == Actor::DeviceKind ? dynamic_cast<DeviceActor*>(a) : nullptr;
}

// Walks from actor to device actor to facade to equipment, and a gap at any step ends in null.
// Callers can therefore pass any actor, including null, and test the result once.
Equipment* deviceOf(Actor* a)
{
    DeviceActor* d = deviceActorOf(a);
    EquipmentExt* f = d ? d->equipmentExt() : nullptr;
    return f ? f->equipment() : nullptr;
}

// How the debug log names an actor's device: the hub's name, else its port or address.
QString deviceNameOf(Actor* a)
{
    Equipment* e = deviceOf(a);
    if (!e)
        return QString();
    QString name;
    if (zucore::comm::KovaHelper* k = cdev::kovaOf(e))
        name = QString::fromStdString(k->hubName());
    // Reached with an empty name both when the device has no hub helper and when the hub gives no
    // name. Link type 2 is named by its port, any other type by its network address.
    if (name.isEmpty())
        name = QString::fromStdString(e->linkType() == 2 ? e->portName() : e->netAddress().toString());
    return name;
}

// The selected actors, or every actor when none is selected.
std::vector<Actor*> consideredActors()
{
    // The result is a copied list of pointers, so a change of the selection while a caller loops
    // does not shift its indices. The actors themselves are not owned by it.
    ActorsManager& list = ActorsManager::instance();
    std::vector<Actor*> out;
    if (list.selectedActorCount() > 0) {
        for (int i = 0; i < list.selectedActorCount(); ++i) out.push_back(list.selectedActorAt(i));
    } else {
        for (int i = 0; i < list.actorCount(); ++i) out.push_back(list.actorAt(i));
    }
    return out;
}

// Looks at the whole list and ignores the selection, unlike consideredActors(). It can be true
// while none of the selected actors has a device.
bool anyDeviceActor()
{
    ActorsManager& list = ActorsManager::instance();
    for (int i = 0; i < list.actorCount(); ++i)
        if (Actor* a = list.actorAt(i))
            if (a->kind() == Actor::DeviceKind) return true;
    return false;
}

// The recording code here reports 1 when a take starts, 2 while it is being closed and 0 once it
// is done. Without an application object the report is dropped.
void setAppRecordState(int state)
{
    if (ZUApplication* app = ZUApplication::instance()) app->setRecordState(state);
}

// The parameter file beside a recording: its name with ".xml" for ".raw".
QString sideFileOf(const QString& raw)
{
    // Cuts exactly four characters without looking at them, so "walk.raw" gives "walk.xml" and
    // "walk.RAW" does too. The path must already end in such a suffix; beginRecording checks this
    // for given paths and adds the suffix to names from the dialog.
    return raw.left(raw.size() - 4) + QStringLiteral(".xml");
}

// Moves the finished recording to its chosen path; answers where the file is now. A
// failed rename is followed by copy, check and removal of the source; when that fails
// too, the solver's file stays where it is.
// Minutes and seconds; hours in front once there are any.
QString clockText(qint64 seconds)
{
    // Minutes are taken modulo 60 so that they start again when hours appear: 75 seconds give
    // "01:15", 3599 give "59:59" and 3661 give "1:01:01". The hours are not padded.
    QString clock = QStringLiteral("%1:%2")
                        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (seconds >= 3600)
        clock.prepend(QStringLiteral("%1:").arg(seconds / 3600));
    return clock;
}

// Takes an errno value and decodes the C library's text from the local 8-bit encoding, which is
// what strerror delivers.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Where the take ended up, and the system's reason when that is not where it was meant to go.
struct MovedTake {
    QString path;
    QString reason;
};

// Moves the take to `to` without replacing a file there; across file systems it is copied
// with every write checked and flushed, and removed only then. On failure it stays where it
// was and no part of a copy is left.
MovedTake moveRecordingFile(const QString& from, const QString& to)
{
    // Both paths are made absolute before the comparison, so a relative and a full spelling of the
    // same place count as equal. Without this the no-replace move would find the take itself
    // standing in its way and report a failure.
    if (from.isEmpty() || QFileInfo(from).absoluteFilePath() == QFileInfo(to).absoluteFilePath())
        return {from, {}};
    int error = 0;
    if (zucore::solver::moveFileNoReplace(
            QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), nullptr, &error))
        return {to, {}};
    // The old path comes back together with the reason, so a caller sees a failed move by
    // comparing the path with the one it asked for.
    return {from, systemReason(error)};
}

}  // namespace

void YTMotionCaptureForm::setDisconnectMenuRunner(std::function<void(YTMotionCaptureForm*)> runner)
{
    // Replaces any earlier runner; an empty function brings the built-in menu back.
    g_disconnectMenuRunner = std::move(runner);
}

YTMotionCaptureForm::YTMotionCaptureForm(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
    , observer_(new EquipmentIDelegateimpl)
{
    // The resources are set up before any widget is built, because buildToolBar() loads its icons
    // from resource paths.
    initWorkspaceResources();
    main_ = new QVBoxLayout(this);
    main_->setContentsMargins(0, 0, 0, 0);
    main_->setSpacing(0);
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("centralRow"));
    central_ = new QHBoxLayout(row);
    central_->setContentsMargins(0, 0, 0, 0);
    central_->setSpacing(0);
    main_->addWidget(row, 1);
    // Has to come before OnTranslate(), which runs the closures collected while the bar is built,
    // and before the delegates are added, since their callbacks touch the bar's actions.
    buildToolBar();
    central_->addWidget(toolBar_);
    OnTranslate();
    // Half a second per tick: OnRecord changes the icon each time, so one full blink takes a
    // second, and the clock is refreshed twice per second.
    recordTimer_.setInterval(500);
    connect(&recordTimer_, &QTimer::timeout, this, &YTMotionCaptureForm::OnRecord);
    ActorsManager::instance().addDelegate(this);
    zucore::solver::CoreSolver::instance().addDelegate(this);
    // Tells the destructor that both delegate registrations above were made and must be undone.
    registered_ = true;
    hubWatch_ = new HubWatch(this);
    connect(hubWatch_, &HubWatch::hubLost, this, &YTMotionCaptureForm::onHubLost);
    connect(hubWatch_, &HubWatch::hubBack, this, [](const QString& name) {
        if (YTGuiManager* g = cdev::gui())
            g->showStatusMessage(tr("Hub %1 streams again.").arg(name), 0, true, true);
    });
    connect(hubWatch_, &HubWatch::lostHubLeft, this, [](const QString& name) {
        if (YTGuiManager* g = cdev::gui())
            g->showStatusMessage(tr("Hub %1 disconnected.").arg(name), 0, true, true);
    });
    connect(hubWatch_, &HubWatch::rateMismatch, this, &YTMotionCaptureForm::onRateMismatch);
    hubWatch_->start();
    // Told on the solver's writer thread; the form hears it on its own.
    zucore::solver::setRawExportFailureHandler([this] {
        // The form is the context object of the queued call, so Qt discards a call still waiting
        // when the form is destroyed.
        QMetaObject::invokeMethod(
            this, [this] { onTakeWriteFailed(); }, Qt::QueuedConnection);
    });
    if (QCoreApplication::instance())
        connect(qApp, SIGNAL(lastWindowClosed()), this, SLOT(lastWindowClosed()));
    if (LanguageManager* lm = shellContext().languageManager)
        connect(lm, &LanguageManager::LanguageChanged, this, &YTMotionCaptureForm::OnTranslate);
}

YTMotionCaptureForm::~YTMotionCaptureForm()
{
    // The handler captured this form and is called from another thread, so it is cleared first,
    // before anything it leads to is taken apart.
    zucore::solver::setRawExportFailureHandler({});
    if (registered_) {
        ActorsManager::instance().removeDelegate(this);
        zucore::solver::CoreSolver::instance().removeDelegate(this);
    }
    for (platform::GlobalHotKey*& k : hotKeys_) {
        delete k;
        k = nullptr;
    }
    zucore::EquipmentsManagerExt* ext = zucore::EquipmentsManagerExt::instance();
    if (ext) {
        // Nothing may keep pointing at the observer that goes with the form.
        zucore::EquipmentsManagerExt::IEquipmentsDelegate* now = ext->setDelegate(nullptr);
        // setDelegate hands back the delegate that was set before. When that was somebody else's,
        // it is put back, so closing this form does not cut off another listener.
        if (now != observer_.get()) ext->setDelegate(now);
        // The facades outlive the form, so each one is checked. Only those still pointing at this
        // form's observer are reset.
        for (EquipmentExt* f : cdev::allFacades())
            if (f->delegate() == observer_.get()) f->setDelegate(nullptr);
    }
}

// Creates a button, wires it to a slot and registers its retranslation in one go. The text pointer
// is kept in the closure for later language changes, so it must stay valid as long as the form, as
// a string literal does.
QAction* YTMotionCaptureForm::addEntry(const char* text, const char* icon, void (YTMotionCaptureForm::*slot)())
{
    QAction* a = toolBar_->addAction(captureIcon(icon), tr(text));
    translators_.push_back([a, text] { a->setText(YTMotionCaptureForm::tr(text)); });
    connect(a, &QAction::triggered, this, slot);
    return a;
}

void YTMotionCaptureForm::registerShortcut(QAction* action, const char* title, const QKeySequence& key)
{
    YTShortCutManager* manager = shellContext().shortcutManager;
    if (manager) {
        // The title is passed as a function, so the manager can ask for it again after a language
        // change. It is looked up under the empty context, which is why the callers mark these
        // titles with "" and not with the class name.
        manager->createShortcut(this, [title] { return QCoreApplication::translate("", title); }, key, action,
                                SLOT(trigger()));
        return;
    }
    // Without a manager a plain shortcut owned by the form triggers the action, so the default
    // keys work but the title is unused.
    auto* s = new QShortcut(key, this);
    connect(s, &QShortcut::activated, action, &QAction::trigger);
}

void YTMotionCaptureForm::buildToolBar()
{
    toolBar_ = new QToolBarEx(tr("&Motion Capture Toolbar"), this);
    toolBar_->setObjectName(QStringLiteral("MotionCaptureToolBar"));
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setOrientation(Qt::Vertical);
    toolBar_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    translators_.push_back([this] { toolBar_->setWindowTitle(tr("&Motion Capture Toolbar")); });
    // An expanding empty widget. One is added before the first entry and one after the last, and
    // together they hold the buttons in the middle of the bar's height.
    auto spacer = [] {
        auto* w = new QWidget;
        w->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        return w;
    };
    toolBar_->addWidget(spacer());
    record_ = addEntry(QT_TRANSLATE_NOOP("YTMotionCaptureForm", "Record"), "Record1.png",
                       &YTMotionCaptureForm::OnRecordAction);
    recordClock_ = new QLabel(toolBar_);
    recordClock_->setObjectName(QStringLiteral("recordClock"));
    recordClock_->setAlignment(Qt::AlignCenter);
    // A widget inside a tool bar is shown and hidden through the action that addWidget returns,
    // not through the widget itself, so that action is kept. It starts hidden and is shown only
    // during a recording.
    recordClockEntry_ = toolBar_->addWidget(recordClock_);
    recordClockEntry_->setVisible(false);
    connect_ = addEntry(QT_TRANSLATE_NOOP("YTMotionCaptureForm", "Connect"), "Connect.png",
                        &YTMotionCaptureForm::OnConnectAction);
    disconnect_ = addEntry(QT_TRANSLATE_NOOP("YTMotionCaptureForm", "Disconnect"), "Disconnect.png",
                           &YTMotionCaptureForm::OnDisconnectAction);
    toolBar_->addSeparator();
    calibrate_ = addEntry(QT_TRANSLATE_NOOP("YTMotionCaptureForm", "Calibrate"), "Calibration.png",
                          &YTMotionCaptureForm::OnCalibrationAction);
    toolBar_->addSeparator();
    zero_ = addEntry(QT_TRANSLATE_NOOP("YTMotionCaptureForm", "Zero out error"), "Zero.png",
                     &YTMotionCaptureForm::OnZeroAction);
    toolBar_->addSeparator();
    // Static because the retranslation closure below uses it long after this method has returned.
    static const char kShutterText[] = QT_TRANSLATE_NOOP("YTMotionCaptureForm", "Toggle on Shutter function");
    shutter_ = toolBar_->addAction(captureIcon("shuttor_dark.png"), tr(kShutterText));
    shutter_->setCheckable(true);
    translators_.push_back([this] { shutter_->setText(tr(kShutterText)); });
    connect(shutter_, &QAction::toggled, this, &YTMotionCaptureForm::OnShuttor);
    toolBar_->addWidget(spacer());
    // The two lists are matched by position, so an entry added to one needs its name at the same
    // place in the other.
    const QList<QAction*> entries = {record_, connect_, disconnect_, calibrate_, zero_, shutter_};
    const char* const names[] = {"recordAction", "connectAction", "disconnectAction",
                                 "calibrateAction", "zeroAction", "shutterAction"};
    for (int i = 0; i < entries.size(); ++i) entries[i]->setObjectName(QLatin1String(names[i]));
    recordIcon_ = QStringLiteral("Record1.png");

    // Has no button in the bar. It exists so that the Ctrl+3 shortcut has an action to trigger.
    powerOff_ = new QAction(this);
    powerOff_->setObjectName(QStringLiteral("powerOffAction"));
    connect(powerOff_, &QAction::triggered, this, &YTMotionCaptureForm::OnPowerOffAction);

    registerShortcut(connect_, QT_TRANSLATE_NOOP("", "Connect"), QKeySequence(Qt::CTRL + Qt::Key_1));
    registerShortcut(disconnect_, QT_TRANSLATE_NOOP("", "Disconnect"), QKeySequence(Qt::CTRL + Qt::Key_2));
    registerShortcut(powerOff_, QT_TRANSLATE_NOOP("", "Power off"), QKeySequence(Qt::CTRL + Qt::Key_3));
    registerShortcut(calibrate_, QT_TRANSLATE_NOOP("", "Calibration wizard"), QKeySequence(Qt::CTRL + Qt::Key_W));
    registerShortcut(zero_, QT_TRANSLATE_NOOP("", "Zero out"), QKeySequence(Qt::CTRL + Qt::Key_Z));
    registerShortcut(record_, QT_TRANSLATE_NOOP("", "Record"), QKeySequence(Qt::CTRL + Qt::Key_R));
}

QToolBar* YTMotionCaptureForm::captureToolBar() const
{
    return toolBar_;
}

void YTMotionCaptureForm::insertToolBar(QToolBar* bar)
{
    if (!bar) return;
    // The form becomes the parent, and the bar goes to the top of the outer layout, above the row
    // with the central widget and the capture bar. A null bar is ignored.
    bar->setParent(this);
    main_->insertWidget(0, bar);
    moduleToolBar_ = bar;
}

void YTMotionCaptureForm::insertCentralWidget(QWidget* widget)
{
    if (!widget) return;
    // Index 0 puts the widget to the left of the capture bar, and the stretch of 1 gives it the
    // spare width. A later widget would go to the left of an earlier one.
    central_->insertWidget(0, widget, 1);
}

void YTMotionCaptureForm::OnTranslate()
{
    for (const auto& t : translators_) t();
}

// ---------------------------------------------------------------- devices

void YTMotionCaptureForm::setConnectingEquipment(Equipment* equipment)
{
    observer_->setConnectingEquipment(equipment);
}

void YTMotionCaptureForm::openCandidateDialog()
{
    CandidateActorsDlg dlg(shellContext().mainWindow);
    dlg.exec();
}

void YTMotionCaptureForm::OnConnectAction()
{
    // With Wi-Fi enabled the choice is left to the dialog, and neither the running mode nor the
    // list of free devices is looked at here.
    if (cdev::wifiEnabled()) {
        openCandidateDialog();
        return;
    }
    std::vector<EquipmentExt*> free;
    for (EquipmentExt* f : cdev::allFacades()) {
        Equipment* e = f->equipment();
        // A device is free when it has equipment, drives no actor yet and is not of link type 1.
        // With two facades, one already driving an actor, a single one remains and is started
        // without a dialog.
        if (!e || !f->actors().empty() || e->linkType() == 1) continue;
        free.push_back(f);
    }
    if (free.empty()) {
        cdev::box(tr("No Device!"), 2);
        return;
    }
    // Set only once something can be connected. Leaving mode 1 later makes runningModeChanging()
    // stop the devices and remove their actors.
    zucore::solver::CoreSolver::instance().setRunningMode(1, true);
    if (free.size() == 1) {
        // The observer is put in place before the device is started, so that the device's answer
        // finds it and can end the hint shown here.
        onChangeDelegate(true);
        // Its loss before the answer must end the hint too.
        observer_->setConnectingEquipment(free.front()->equipment());
        cdev::startDevice(free.front()->equipment());
        return;
    }
    openCandidateDialog();
}

void YTMotionCaptureForm::OnDisconnectAction()
{
    // Tests the whole list, while the code below works on the selection if there is one. If only
    // actors without a device are selected, it goes on to sleepOrPowerOff(), which reports that no
    // device was detected.
    if (!anyDeviceActor()) {
        cdev::box(tr("There is no device connecting."), 2);
        return;
    }
    bool legacy = false;
    for (Actor* a : consideredActors()) {
        Equipment* e = deviceOf(a);
        // One device of family 0 among the actors considered is enough to offer the choice.
        // Otherwise they are put to sleep without asking.
        if (e && e->family == 0) legacy = true;
    }
    if (!legacy) {
        OnSensorSleepAction();
        return;
    }
    if (g_disconnectMenuRunner) {
        g_disconnectMenuRunner(this);
        return;
    }
    QMenu menu(this);
    QAction* sleep = menu.addAction(tr("Sleep"));
    QAction* off = menu.addAction(tr("Power off"));
    QAction* chosen = menu.exec(QCursor::pos());
    // Dismissing the menu gives null, which matches neither action, so nothing is sent.
    if (chosen == sleep)
        OnSensorSleepAction();
    else if (chosen == off)
        OnPowerOffAction();
}

void YTMotionCaptureForm::OnSensorSleepAction()
{
    sleepOrPowerOff(false);
}

void YTMotionCaptureForm::OnPowerOffAction()
{
    sleepOrPowerOff(true);
}

void YTMotionCaptureForm::sleepOrPowerOff(bool powerOff)
{
    // The take is ended before the first stop command goes out. It then closes with the real
    // cause, and not with a hub loss or a leaving actor that the command might bring about.
    if (recording_) {
        endRecordingBecause(powerOff ? QStringLiteral("the sensors were powered off")
                                     : QStringLiteral("the sensors were put to sleep"));
        cdev::showStatus(tr(kStoppedByDevice), 1);
    }
    int count = 0;
    for (Actor* a : consideredActors()) {
        Equipment* e = deviceOf(a);
        if (!deviceActorOf(a)) continue;
        // Counts actors that have a device, whether or not one of the two helpers is found for it.
        // The box at the end therefore means that no device actor was considered, not that a
        // command failed.
        ++count;
        if (zucore::comm::KovaHelper* k = cdev::kovaOf(e)) {
            // Powering off a hub device stops the transmission first and then the capture; sleep
            // does only the second step. Legacy devices get one command or the other, never both.
            if (powerOff) k->stopTransmission();
            k->stopCapture();
        } else if (zucore::comm::LegacyHelper* l = cdev::legacyOf(e)) {
            if (powerOff)
                l->powerOff();
            else
                l->stopCapture();
        }
    }
    if (count == 0) cdev::box(tr("There is no device detected."), 2);
}

void YTMotionCaptureForm::runCalibration()
{
    // Raised for the whole calibration, because the user can press the button or the shutter key
    // again while it runs. Both entry points return at once while it is set.
    calibrationGuard_ = 1;
    // The shell's callback has priority. The application's own calibration is used when the shell
    // has set none, and with neither nothing is calibrated.
    if (shellContext().calibrateAllActors)
        shellContext().calibrateAllActors();
    else if (ZUApplication* app = ZUApplication::instance())
        app->calibrate(nullptr);
    calibrationGuard_ = 0;
    // Puts the form's observer back on the facades, whichever delegate they were given during
    // calibration. No searching hint is shown, since nothing is being connected.
    onChangeDelegate(false);
}

void YTMotionCaptureForm::OnCalibrationAction()
{
    if (calibrationGuard_) return;
    runCalibration();
}

// Zeroes one actor and returns true only when a hub still has to answer. False covers a null
// actor, a zeroing done at once by the solver and a request that was not sent, so callers show the
// waiting hint on true alone.
bool YTMotionCaptureForm::zeroActorCore(Actor* actor)
{
    if (!actor) return false;
    Equipment* e = deviceOf(actor);
    zucore::comm::KovaHelper* kova = cdev::kovaOf(e);
    // Legacy devices and actors without a device take this path: the solver zeroes the position
    // itself and there is no answer to wait for.
    if (!kova) {
        ActorSolver::instance().zeroOutPosition(actor);
        return false;
    }
    // Not sent (the hub's queue refused it): no answer will come to take the hint away.
    if (!kova->zeroSensors()) {
        cdev::showStatus(tr("Zeroing could not be sent to the hub. Try again."), 1);
        return false;
    }
    // The facade is noted as pending only after the request was accepted, so the observer does not
    // wait for an answer that cannot come.
    observer_->addPendingZero(deviceActorOf(actor)->equipmentExt());
    return true;
}

void YTMotionCaptureForm::zeroAllActors()
{
    bool waiting = false;
    // The call stands to the left of ||, so it runs for every actor. With the operands swapped,
    // the first waiting hub would make the rest of the actors be skipped.
    for (Actor* a : consideredActors()) waiting = zeroActorCore(a) || waiting;
    if (waiting)
        if (YTGuiManager* g = cdev::gui()) g->showSearchingHint(QString(), this, true, 2);
}

void YTMotionCaptureForm::OnZeroAction()
{
    zeroAllActors();
}

void YTMotionCaptureForm::zeroActor(Actor* actor)
{
    if (zeroActorCore(actor))
        if (YTGuiManager* g = cdev::gui()) {
            g->showSearchingHint(QString(), this, true, 2);
            // over the 3D view, where the user watches the actor
            if (QWidget* view = window()->findChild<QWidget*>(QStringLiteral("YTMotionSceneWidget")))
                g->placeSearchingHint(view);
        }
}

void YTMotionCaptureForm::reconnectActor(Actor* actor)
{
    // Without a device nothing would ever answer and take the hint (and the disabled
    // window) away again.
    Equipment* e = deviceOf(actor);
    if (!cdev::kovaOf(e) && !cdev::legacyOf(e))
        return;
    // Named before the start is sent, so that an early answer or loss can be matched to this
    // device. A failed start takes it back below.
    observer_->setConnectingEquipment(e);
    if (!cdev::startDevice(e)) {
        // Not sent: no answer will come to take a hint away.
        observer_->setConnectingEquipment(nullptr);
        cdev::showStatus(tr("Reconnecting could not be sent to the hub. Try again."), 1);
        return;
    }
    if (YTGuiManager* g = cdev::gui())
        g->showSearchingHint(tr("Reconnecting"), nullptr, true, 1);
}

void YTMotionCaptureForm::onChangeDelegate(bool showHint)
{
    // Sets the same observer on every facade, including those already driving actors. Repeating it
    // is harmless, so it can be called again after anything that may have replaced a delegate.
    for (EquipmentExt* f : cdev::allFacades()) f->setDelegate(observer_.get());
    if (showHint) observer_->showSearching();
}

void YTMotionCaptureForm::ChangeDelegate()
{
    onChangeDelegate(false);
}

void YTMotionCaptureForm::runningModeChanging(int newMode, int oldMode)
{
    // Acts only when mode 1 is being left, so setting mode 1 again while it is active does not
    // throw the actors away.
    if (oldMode != 1 || newMode == 1) return;
    for (EquipmentExt* f : cdev::allFacades()) {
        // Devices without actors are left alone. For the others the device is stopped before its
        // actors are removed.
        if (f->actors().empty()) continue;
        cdev::stopDevice(f->equipment());
        f->removeActors();
    }
}

void YTMotionCaptureForm::lastWindowClosed()
{
    ActorsManager& list = ActorsManager::instance();
    for (int i = 0; i < list.actorCount(); ++i)
        if (deviceActorOf(list.actorAt(i))) cdev::stopDevice(deviceOf(list.actorAt(i)));
}

void YTMotionCaptureForm::actorAdded(Actor*, ActorsManagerBase*)
{
    // The actor may be a hub's: wake the hub watch, which sleeps while there is nothing to
    // watch.
    QPointer<HubWatch> watch = hubWatch_;
    // Runs the lambda directly when called on the form's own thread and queues it otherwise. The
    // watch is held in a QPointer because it may be gone by the time a queued call runs, and it is
    // still null until the constructor has created it.
    QMetaObject::invokeMethod(
        this,
        [watch] {
            if (watch)
                watch->start();
        },
        Qt::AutoConnection);
}

void YTMotionCaptureForm::actorRemoving(Actor* actor, ActorsManagerBase*)
{
    if (!recording_) return;
    // Name and device are read now, before the actor is gone. They go into the stop reason for the
    // log, while the status bar gets only the general text.
    const QString device = deviceNameOf(actor);
    QString why =
        QStringLiteral("actor %1 left").arg(actor ? QString::fromStdString(actor->name()) : QStringLiteral("?"));
    if (!device.isEmpty())
        why += QStringLiteral(" with its device %1 (device disconnection)").arg(device);
    endRecordingBecause(why);
    cdev::showStatus(tr(kStoppedByDevice), 1);
}

// ---------------------------------------------------------------- recording

void YTMotionCaptureForm::OnRecordAction()
{
    if (recording_)
        EndRecord();
    else
        BeginRecord(QString());
}

bool YTMotionCaptureForm::BeginRecord(const QString& path)
{
    return beginRecording(path, true);
}

// Starts a take after a series of checks and returns false if one fails or the user backs out. An
// empty path brings up the settings dialog. With ask false only the reminder about locked
// parameters is skipped, and the dialog still appears.
bool YTMotionCaptureForm::beginRecording(const QString& path, bool ask)
{
    if (recording_) return false;
    if (!anyDeviceActor()) {
        cdev::box(tr("There is no device connecting."), 2);
        return false;
    }
    ActorsManager& list = ActorsManager::instance();
    for (int i = 0; i < list.actorCount(); ++i) {
        Actor* a = list.actorAt(i);
        // All actors are checked, not just the selected ones, so a single actor in mode 5 keeps
        // the recording from starting and is named in the box.
        if (a && ActorSolver::instance().sensorCombinationMode(a) == 5) {
            cdev::box(tr("Recording can not start, because actor %1 is not in a supported combination mode.")
                    .arg(QString::fromStdString(a->name())),
                2);
            return false;
        }
    }
    if (!path.isEmpty() && !path.endsWith(QLatin1String(".raw"), Qt::CaseInsensitive)) {
        cdev::box(tr("A recording file name must end in \".raw\"."), 2);
        return false;
    }
    if (ask) {
        YTGuiManager* g = cdev::gui();
        const int answer = g ? g->rememberedMessageBox(QStringLiteral("YTMotionCaptureForm::BeginRecord"),
                                   tr("Some parameters will be locked during recording, are you ready to record?"), 1)
                             : 0x4000;
        // Only the answer 0x10000 stops the start. Without a GUI manager nobody can be asked, and
        // the substitute value 0x4000 lets the recording go on.
        if (answer == 0x10000) return false;
    }
    QString chosen = path;
    QString folder = recordFolder_;
    if (chosen.isEmpty()) {
        YTRecordSettingDialog dlg(this);
        if (dlg.exec() != QDialog::Accepted) return false;
        folder = dlg.fileFolder();
        chosen = QStringLiteral("%1/%2.raw").arg(folder, dlg.fileName());
    }
    std::string error;
    // The solver picks its own file and returns its name; an empty name means failure, with the
    // reason in error. The chosen path is not written to until the take ends.
    const std::string solverFile = zucore::solver::startRawDataExport(&error);
    if (solverFile.empty()) {
        cdev::box(tr("The recording could not start: %1").arg(QString::fromLocal8Bit(error.c_str()).toHtmlEscaped()), 3);
        return false;
    }
    // The fields of the take are set only from here on, after the last step that can refuse the
    // start. A cancelled dialog or a failed export leaves the remembered folder and the previous
    // paths as they were.
    recordFolder_ = folder;
    chosenPath_ = chosen;
    solverPath_ = QString::fromLocal8Bit(solverFile.c_str());
    // The file is held open so that its contents can still be saved if it is removed during the
    // take. Failing to hold it only costs this rescue, so the recording goes on with a warning.
    if (!takeHold_.hold(solverFile))
        qWarning() << "the take's file could not be held open:" << solverPath_ << std::strerror(errno);
    takeRemovedTold_ = false;
    // Should the program end before EndRecord, the next start finds the take by this note.
    if (!zucore::solver::noteTake(solverPath_, chosenPath_))
        qWarning() << "the take's note could not be written beside" << solverPath_;
    cuePlayer()->play(QStringLiteral(":/sound/resources/sound/go.wav"));
    recording_ = true;
    // The elapsed time starts next to the timer and before the clock is first drawn, because
    // showRecordClock() reads it.
    recordTimer_.start(500);
    recordElapsed_.start();
    showRecordClock();
    recordClockEntry_->setVisible(true);
    setAppRecordState(1);
    emit OnBeginRecord(chosenPath_);
    // Connecting and calibrating are locked for as long as the take runs. Both ways out of
    // EndRecord unlock them again.
    connect_->setEnabled(false);
    calibrate_->setEnabled(false);
    // The parameter file goes beside the file the take will be kept as: the chosen one, or
    // the solver's when a file at the chosen path keeps the take from moving there.
    sidePath_ = sideFileOf(QFileInfo::exists(chosenPath_) ? solverPath_ : chosenPath_);
    // Remembers whether the parameter file was already there before this take. If the take is lost
    // later, only a file that it made itself is deleted.
    sideMade_ = !QFileInfo::exists(sidePath_);
    sideWritten_ = saveTakeParameters(sidePath_);
    return true;
}

// Writes the parameters of all actors in the list, whatever the selection. It reads them at the
// moment of the call, so a second try at the end of a take stores the values valid then.
bool YTMotionCaptureForm::saveTakeParameters(const QString& path)
{
    ActorsManager& list = ActorsManager::instance();
    QList<zucore::solver::BaseActor*> actors;
    for (int i = 0; i < list.actorCount(); ++i) actors << list.actorAt(i);
    zucore::solver::ActorParamFile params;
    return params.saveActors(actors, path);
}

// Makes sure the parameter file ends up beside the kept recording. Returns an empty text on
// success and a message for the user otherwise.
QString YTMotionCaptureForm::keepTakeParameters(const QString& keptRaw)
{
    const QString kept = sideFileOf(keptRaw);
    if (!sideWritten_) {
        // The first write failed: once more beside the file that was kept.
        sidePath_ = kept;
        sideWritten_ = saveTakeParameters(kept);
        return sideWritten_ ? QString() : tr("The parameter file %1 of the recording could not be written.").arg(kept);
    }
    // Usually equal. They differ if, say, "walk.raw" appeared at the chosen place during the take:
    // the parameters were written as its "walk.xml", but the take stays under the solver's name.
    if (QFileInfo(sidePath_).absoluteFilePath() == QFileInfo(kept).absoluteFilePath())
        return QString();
    // The take was kept under another name than its parameter file's: the file follows it.
    QFile::remove(kept);
    // QFile::rename and QFile::copy both refuse an existing target, which is why the old file was
    // removed first. sidePath_ changes only after success, so the message below still names the
    // place where the file is.
    if (QFile::rename(sidePath_, kept) || (QFile::copy(sidePath_, kept) && QFile::remove(sidePath_))) {
        sidePath_ = kept;
        return QString();
    }
    return tr("The parameter file of the recording could not be moved to %1. It is kept at %2.").arg(kept, sidePath_);
}

void YTMotionCaptureForm::endRecordingBecause(const QString& why)
{
    // The reason is handed over in a field because EndRecord is also a plain slot without
    // arguments. It is cleared afterwards, so that the next stop by the user is not logged with an
    // old cause.
    stopReason_ = why;
    EndRecord();
    stopReason_.clear();
}

// Closes the take, brings it to its final place, reports what went wrong and unlocks the controls.
// The order matters: export stopped, file moved or rescued, hold released, note dropped, and only
// then the boxes and signals.
void YTMotionCaptureForm::EndRecord()
{
    if (!recording_) return;
    setAppRecordState(2);
    YTGuiManager* g = cdev::gui();
    if (g) g->showLoading(this, -1, -1, true);
    // Read before the export is stopped, so the time spent closing the file does not count. 754
    // seconds are shown as "12:34".
    const QString clock = clockText(recordElapsed_.isValid() ? recordElapsed_.elapsed() / 1000 : 0);
    zucore::solver::stopRawDataExport();
    zucore::solver::RawExportFault fault;
    // Asked only after the export has stopped, so that a fault while closing the file is included
    // as well.
    const bool failed = zucore::solver::rawExportFault(&fault);
    // A take whose file was removed while recording is saved from the file still held open;
    // an empty path when nothing of it could be kept.
    // (or taken away from under its name: moved elsewhere, or replaced by no file)
    const bool removed = takeHold_.isHeld() && (takeHold_.removed() || !QFileInfo(solverPath_).isFile());
    MovedTake moved;
    if (removed) {
        int error = 0;
        moved = takeHold_.saveTo(QFile::encodeName(chosenPath_).toStdString(), &error)
            ? MovedTake{chosenPath_, {}}
            : MovedTake{QString(), systemReason(error)};
        qWarning().noquote() << "the take's file" << solverPath_ << "was removed while recording;"
                             << (moved.path.isEmpty() ? "it could not be saved: " + moved.reason
                                                      : "what it held was saved as " + moved.path);
    } else {
        // The usual case. If a file already stands at the chosen path, the take stays at the
        // solver's path and the reason is kept for the box below.
        moved = moveRecordingFile(solverPath_, chosenPath_);
        // Never a box naming a file that is not there.
        if (!QFileInfo::exists(moved.path))
            moved.path.clear();
    }
    // Released only now, because saveTo() reads from the held file and removed() asks about it.
    takeHold_.release();
    const QString finalPath = moved.path;
    // The note is dropped after the move or rescue. If the program ends before this, the next
    // start can still find the take.
    zucore::solver::forgetTake(solverPath_);
    cuePlayer()->play(QStringLiteral(":/sound/resources/sound/over.wav"));
    // Cleared before any box opens, so a hub loss or write failure that arrives meanwhile finds no
    // recording to end.
    recording_ = false;
    recordTimer_.stop();
    recordClockEntry_->setVisible(false);
    if (g) g->hideLoading();
    setRecordIcon("Record1.png");
    // Empty means that no file was left to name. The parameter file is cleaned up, and the state
    // and buttons are restored here as well, since this way returns early.
    if (finalPath.isEmpty()) {
        cdev::box(tr("The recording's file was removed while recording, and what it held could not be saved to %1 "
                     "(%2). Nothing of the take was kept.")
                      .arg(chosenPath_.toHtmlEscaped(), moved.reason.toHtmlEscaped()),
            3);
        // The parameter file this take wrote has no take to go with.
        if (sideWritten_ && sideMade_)
            QFile::remove(sidePath_);
        sideWritten_ = false;
        setAppRecordState(0);
        // Sent so that each OnBeginRecord has its counterpart, although no take was kept; the path
        // is the chosen one.
        emit OnEndRecord(chosenPath_);
        connect_->setEnabled(true);
        calibrate_->setEnabled(true);
        return;
    }
    if (failed) {
        const QString reason = QString::fromLocal8Bit(fault.reason.c_str());
        // Closed means that the written part is a complete, shorter take. Its length is frames
        // divided by frequency: 1500 frames at 100 per second are reported as 15.0 s, and a
        // frequency of 0 gives 0.0 instead of a division by zero.
        if (fault.closed)
            cdev::box(
                tr("The recording stopped at %1 because its file could not be written: %2. The first %3 s of "
                   "the take (%4 frames, %5 bytes) are kept in %6.")
                    .arg(clock, reason.toHtmlEscaped(),
                        QString::number(fault.frequency > 0 ? double(fault.frames) / fault.frequency : 0.0, 'f', 1),
                        QString::number(fault.frames), QString::number(fault.bytes), finalPath.toHtmlEscaped()),
                3);
        else
            cdev::box(tr("The recording stopped at %1 because its file could not be written: %2. What was written "
                         "(%3 bytes) could not be closed as a take; it is kept in %4 and opens only as far as it is "
                         "whole.")
                          .arg(clock, reason.toHtmlEscaped(), QString::number(fault.bytes), finalPath.toHtmlEscaped()),
                3);
    }
    // A successful move or rescue returns the chosen path itself, so a difference here means that
    // the take stayed with the solver's file. This box can follow the one about a write failure.
    if (finalPath != chosenPath_)
        cdev::box(tr("The recording could not be moved to %1 (%2). It is kept at %3.")
                      .arg(chosenPath_.toHtmlEscaped(), moved.reason.toHtmlEscaped(), finalPath.toHtmlEscaped()),
            3);
    // Has to wait until the final path is settled, because the parameter file takes its name from
    // it.
    const QString sideFault = keepTakeParameters(finalPath);
    if (!sideFault.isEmpty())
        cdev::box(sideFault.toHtmlEscaped(), 3);
    if (YTRecentRecorder* recent = shellContext().recentRecorder) {
        const QString folder = QFileInfo(finalPath).absolutePath();
        // The folder is opened only when it differs from the one shown, so ending another take in
        // the same place does not open it again.
        if (QDir(folder) != recent->currentWorkDirectory()) recent->openWorkDirectory(folder);
    }
    // The screen tells a stop for moments; the debug log keeps the take, its place and why.
    QStringList why;
    // Both causes can be present at once and are then joined with "; ". With neither, the stop
    // counts as the user's and is logged as information instead of a warning.
    if (!stopReason_.isEmpty())
        why << stopReason_;
    if (failed)
        why << QStringLiteral("its file could not be written: %1").arg(QString::fromLocal8Bit(fault.reason.c_str()));
    const QString stop =
        QStringLiteral("Recording \"%1\" stopped at %2: %3. It is kept in %4.")
            .arg(QFileInfo(chosenPath_).completeBaseName(), clock,
                why.isEmpty() ? QStringLiteral("stopped by the user") : why.join(QStringLiteral("; ")), finalPath);
    if (why.isEmpty())
        qInfo().noquote() << stop;
    else
        qWarning().noquote() << stop;
    setAppRecordState(0);
    // Sent after the file and its parameters have reached their place, so a listener gets the path
    // where the take really is.
    emit OnEndRecord(finalPath);
    connect_->setEnabled(true);
    calibrate_->setEnabled(true);
}

void YTMotionCaptureForm::setRecordIcon(const char* name)
{
    recordIcon_ = QLatin1String(name);
    record_->setIcon(captureIcon(name));
}

bool YTMotionCaptureForm::isRecordClockShown() const
{
    return recordClockEntry_ && recordClockEntry_->isVisible();
}

void YTMotionCaptureForm::showRecordClock()
{
    const qint64 seconds = recordElapsed_.isValid() ? recordElapsed_.elapsed() / 1000 : 0;
    const QString clock = clockText(seconds);
    const QString take = QFileInfo(chosenPath_).completeBaseName();
    // The tool bar is narrow: a long name is cut, the tip holds it whole.
    const int width = std::max(recordClock_->fontMetrics().horizontalAdvance(clock), toolBar_->width() - 4);
    recordClock_->setText(
        clock + QLatin1Char('\n') + recordClock_->fontMetrics().elidedText(take, Qt::ElideRight, width));
    recordClock_->setToolTip(tr("Recording %1 for %2").arg(take, clock));
}

void YTMotionCaptureForm::onTakeWriteFailed()
{
    // Arrives through the event queue, so the take may already have been ended by something else.
    // No reason is passed on, because EndRecord fetches the fault from the exporter itself.
    if (recording_)
        EndRecord();
}

void YTMotionCaptureForm::onHubLost(const QString& name)
{
    QString text = tr("Hub %1 lost: no motion for 3 seconds.").arg(name);
    // The take is ended first, and the status message follows with the sentence about the stop
    // added, so one line tells both.
    if (recording_) {
        endRecordingBecause(QStringLiteral("hub %1 lost: no motion for 3 seconds").arg(name));
        text += QLatin1Char(' ') + tr(kStoppedByDevice);
    }
    // Stays until the hub streams again or leaves.
    if (YTGuiManager* g = cdev::gui())
        g->showStatusMessage(text, 1, true, false);
}

void YTMotionCaptureForm::onRateMismatch(const QString& name, double measuredHz, int announcedHz)
{
    const QString text = tr("Hub %1 sends %2 samples per second per sensor, but announced %3.")
                             .arg(name)
                             .arg(std::lround(measuredHz))
                             .arg(announcedHz);
    qWarning().noquote() << text;
    cdev::showStatus(text, 1);
}

void YTMotionCaptureForm::OnRecord()
{
    showRecordClock();
    // Told once per take: the flag is set here and reset when the next take begins. Without it the
    // message would return every half second.
    if (!takeRemovedTold_ && takeHold_.removed()) {
        takeRemovedTold_ = true;
        const QString text =
            tr("The file of the take being recorded was removed from %1. The take goes on; what it records is "
               "saved to %2 when it stops.")
                .arg(QFileInfo(solverPath_).absolutePath(), chosenPath_);
        qWarning().noquote() << text;
        // Said once and kept in the status bar's details; the take's end tells the rest.
        cdev::showStatus(text, 1);
    }
    // Swaps between two icons on each tick. The phase is not reset at the end of a take, so the
    // next one may start with either of them; EndRecord puts the idle icon back.
    if (blinkPhase_) {
        setRecordIcon("Record2.png");
        blinkPhase_ = false;
    } else {
        setRecordIcon("Record3.png");
        blinkPhase_ = true;
    }
}

// ---------------------------------------------------------------- shutter

void YTMotionCaptureForm::OnShuttor(bool)
{
    // Works from its own flag and ignores the argument, so each toggle signal flips between on and
    // off. Turning on creates the shortcuts and hot keys, turning off deletes them.
    if (shutterFlag_ == 0) {
        shutterFlag_ = 1;
        for (int i = 0; i < 6; ++i) {
            if (shutterKeys_[i]) continue;
            // Slots 0 to 3 are the record keys, slot 4 is Up for calibration and slot 5 is Down
            // for zeroing. Other methods rely on these positions.
            const QKeySequence key = i < 4 ? shutterRecordKey(i) : QKeySequence(i == 4 ? Qt::Key_Up : Qt::Key_Down);
            shutterKeys_[i] = new QShortcut(key, this);
            shutterKeys_[i]->setContext(Qt::WindowShortcut);
            if (i < 4)
                connect(shutterKeys_[i], &QShortcut::activated, this, &YTMotionCaptureForm::ShutterRecord);
            else if (i == 4)
                connect(shutterKeys_[i], &QShortcut::activated, this, &YTMotionCaptureForm::ShutterCalibration);
            else
                connect(shutterKeys_[i], &QShortcut::activated, this, &YTMotionCaptureForm::OnZeroAction);
        }
        // Created without a key, so they grab nothing yet. noDataToRecord() gives the first four
        // their keys for the time its box is open.
        for (platform::GlobalHotKey*& k : hotKeys_)
            if (!k) k = new platform::GlobalHotKey(this);
        shutter_->setIcon(captureIcon("shuttor.png"));
    } else if (shutterFlag_ == 1) {
        shutterFlag_ = 0;
        for (QShortcut*& s : shutterKeys_) {
            // Set to null after deletion, because null means "switched off" to the loops elsewhere
            // and lets the next toggle create the key again.
            delete s;
            s = nullptr;
        }
        for (platform::GlobalHotKey*& k : hotKeys_) {
            delete k;
            k = nullptr;
        }
        shutter_->setIcon(captureIcon("shuttor_dark.png"));
    }
}

void YTMotionCaptureForm::setShutterRecordKeys(bool toRecord)
{
    for (int i = 0; i < 4; ++i) {
        if (!shutterKeys_[i]) continue;
        // Always disconnects first, so a repeated call with true leaves exactly one connection.
        // With two, one key press would run ShutterRecord twice and stop a take just after
        // starting it.
        disconnect(shutterKeys_[i], nullptr, this, nullptr);
        if (toRecord) connect(shutterKeys_[i], &QShortcut::activated, this, &YTMotionCaptureForm::ShutterRecord);
    }
}

// Shows the box and lets the same four keys close it again. The window's shortcuts are unhooked
// first, and global hot keys with the same keys stand in for them, each one closing the box.
void YTMotionCaptureForm::noDataToRecord()
{
    setShutterRecordKeys(false);
    for (int i = 0; i < 4; ++i) {
        if (!hotKeys_[i]) continue;
        hotKeys_[i]->setShortcut(shutterRecordKey(i));
        connect(hotKeys_[i], &platform::GlobalHotKey::activated, this, &YTMotionCaptureForm::OnCloseMsgBox);
    }
    cdev::box(tr("No data can record."), 2);
    for (int i = 0; i < 4; ++i) {
        if (!hotKeys_[i]) continue;
        // Undone as soon as box() returns, so the global keys work only while that call lasts. The
        // empty key sequence releases them for the rest of the system.
        disconnect(hotKeys_[i], nullptr, nullptr, nullptr);
        hotKeys_[i]->setShortcut(QKeySequence());
    }
    setShutterRecordKeys(true);
}

void YTMotionCaptureForm::ShutterRecord()
{
    const bool actors = ActorsManager::instance().actorCount() > 0;
    // Without any actor only a running take may go on to the last branch, so it can still be
    // stopped with the key after all actors have left.
    if (!actors && !recording_) {
        noDataToRecord();
    } else if (!recording_) {
        // Skips the reminder but still asks for folder and name, as the path is empty. The keys
        // are bound again afterwards whether or not the recording started.
        beginRecording(QString(), false);
        setShutterRecordKeys(true);
    } else {
        EndRecord();
    }
}

void YTMotionCaptureForm::OnCloseMsgBox()
{
    // Closes whatever box is open by posting Escape to the focused widget, or to the modal one if
    // nothing has the focus. Posted rather than sent, so it is handled after this slot returns; Qt
    // then owns and deletes the event.
    if (QWidget* w = QApplication::focusWidget())
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString()));
    else if (QWidget* m = QApplication::activeModalWidget())
        QCoreApplication::postEvent(m, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString()));
}

// Stands in for the Up key during calibration: it posts Enter to the focused widget, so the
// calibration dialogs can be confirmed with the shutter.
void YTMotionCaptureForm::OnDialgAccepted()
{
    if (QWidget* w = QApplication::focusWidget())
        QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, QString()));
}

void YTMotionCaptureForm::ShutterCalibration()
{
    if (calibrationGuard_) return;
    // Only the binding of the Up key changes, not the shortcut itself. While the calibration runs
    // it confirms dialogs instead of starting another calibration.
    QShortcut* up = shutterKeys_[4];
    if (up) {
        disconnect(up, nullptr, this, nullptr);
        connect(up, &QShortcut::activated, this, &YTMotionCaptureForm::OnDialgAccepted);
    }
    runCalibration();
    // Fetched again, because the shutter may have been switched off during the calibration, which
    // deletes the shortcut and leaves null here.
    up = shutterKeys_[4];
    if (up) {
        disconnect(up, nullptr, this, nullptr);
        connect(up, &QShortcut::activated, this, &YTMotionCaptureForm::ShutterCalibration);
    }
}
