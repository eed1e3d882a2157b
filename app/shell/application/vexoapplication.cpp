/*
 * Runs the application object from start to end: it admits one running copy per user, builds the
 * settings, solver and managers, opens recordings, answers later starts over a local socket and
 * takes it all down again. The stages build on each other: initMainWindow() uses what init() made,
 * startDevices() uses both, and shutdown() works on members that releaseMembers() later deletes.
 * ShellContext is the shared state through which other shell classes reach the settings, managers
 * and window. Recordings named on the command line, by a second start, by a file event or by a
 * module all go through OpenFile().
 */
#include "app/shell/application/vexoapplication.h"
#include "app/shell/application/vexoapplication_impl.h"

#include "app/shell/application/mainwindow.h"
#include "app/shell/application/moduletable.h"
#include "app/shell/application/playbackadapter.h"
#include "app/shell/application/recordingnotice.h"
#include "app/shell/application/solvingadapter.h"
#include "app/actorsetup/sensormap/solvercandidateactors.h"
#include "app/shell/appcomm/appcommchannel.h"
#include "app/shell/calibrationrunner.h"
#include "app/shell/dialogs/ytsettingsdlg.h"
#include "app/shell/feedback/busyrun.h"
#include "app/shell/feedback/ytguimanager.h"
#include "app/shell/feedback/ytrecentrecorder.h"
#include "app/shell/feedback/ytstatusbar.h"
#include "app/shell/feedback/ytstatusindicator.h"
#include "app/shell/feedback/prompts.h"
#include "app/shell/fileversion.h"
#include "common/folders/ytfoldermanager.h"
#include "app/shell/instancemessages.h"
#include "app/shell/instancerecords.h"
#include "app/shell/languagemanager.h"
#include "app/shell/shellcontext.h"
#include "app/shell/tracelog.h"
#include "app/shell/ytsettings.h"
#include "app/shell/ytshortcutmanager.h"
#include "app/workspace/calibration/calibrationentry.h"
#include "app/workspace/candidateactorsdlg.h"
#include "app/workspace/equipmentidelegateimpl.h"
#include "app/workspace/ytmotioncaptureform.h"
#include "platform/process/peercred.h"
#include "platform/process/socketfolder.h"
#include "resources/app/app_resources.h"
#include "resources/qss/qss_resources.h"
#include "zucore/comm/equipmentsmanager.h"
#include "zucore/comm/firmwarekey.h"
#include "zucore/comm/netaddress.h"
#include "zucore/equipmentext/equipmentsmanagerext.h"
#include "zucore/solver/actorsmanager.h"
#include "zucore/solver/actorsolver.h"
#include "zucore/solver/contacteditor.h"
#include "zucore/solver/coresolver.h"
#include "zucore/solver/joinsensormap.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/outputsettings.h"
#include "zucore/solver/params/actorparamfile.h"
#include "zucore/solver/params/ytparametersmanager.h"
#include "zucore/solver/playcontroller.h"
#include "zucore/solver/rawfileinfo.h"
#include "zucore/solver/takerecovery.h"
#include "zusdk/actorhandle.h"
#include "zusdk/zuapplication.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QSocketNotifier>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <locale.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

using zucore::solver::CoreSolver;
using zucore::solver::OutputPipe;
using zucore::solver::OutputSettings;
using zucore::solver::PlayController;

namespace {

const char* const kInstanceServerBase = "TAVREL#VEXO_SORBEL#PROCESS_MESSAGE_SERVER";
const char* const kExpertModeDefault = "3E5B1C07-92D4-4F60-A1B8-7C3D90E2F654";
const char* const kExpertModeKey = "Settings/Advanced/expertModeOption";
// Bounds two things: the server's queue of connections not yet taken, and the sockets kept open at
// once, which localSocketConnected() checks.
constexpr int kMaxInstanceConnections = 16;

// Socket pair that joins the signal handler to the event loop: the handler writes a byte to [1]
// and the notifier wakes on [0]. Both are -1 while there is no pair. It is global because a signal
// handler receives no object pointer.
int g_signalPipe[2] = {-1, -1};

// Only stops the openings and wakes the event loop. Widgets and most of Qt may not be touched
// inside a signal handler, so the closing itself is left to onSignalNotifier().
void onTerminationSignal(int)
{
    // A walk of a recording's bytes under way stops at once, also one on this (the GUI)
    // thread, which serves the pipe only when it is back in its event loop.
    zucore::solver::PlayController::stopOpenings();
    const char byte = 1;
    if (g_signalPipe[1] >= 0) {
        // The write end is non-blocking, so with a full buffer the write fails instead of stalling
        // the program. The lost byte does not matter then, because the bytes already waiting wake
        // the reader.
        const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
        (void)n;
    }
}

// Draws no focus rectangles.
class TProxyStyle : public QProxyStyle
{
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override
    {
        if (element == QStyle::PE_FrameFocusRect) return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

// The dark style's colours, for every widget the sheet does not reach. The window colour keeps
// the about box's link colour (#00A2E8) at 4.5:1.
QPalette darkPalette()
{
    const QColor window(45, 48, 52), base(36, 39, 43), button(60, 65, 71), text(220, 224, 229), dimmed(122, 130, 140);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(43, 47, 51));
    p.setColor(QPalette::ToolTipBase, QColor(30, 33, 37));
    p.setColor(QPalette::ToolTipText, QColor(232, 236, 239));
    p.setColor(QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 120, 120));
    p.setColor(QPalette::Light, QColor(79, 86, 94));
    p.setColor(QPalette::Midlight, QColor(67, 73, 79));
    p.setColor(QPalette::Mid, QColor(56, 60, 65));
    p.setColor(QPalette::Dark, QColor(30, 33, 37));
    p.setColor(QPalette::Shadow, QColor(20, 22, 24));
    p.setColor(QPalette::Highlight, QColor(49, 120, 200));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(110, 182, 255));
    p.setColor(QPalette::LinkVisited, QColor(170, 150, 255));
    // setColor() without a group sets the role for every group, so the disabled shades have to
    // come after the general colours; set earlier, they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(48, 52, 56));
    p.setColor(QPalette::Disabled, QPalette::Base, QColor(46, 50, 54));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 78, 88));
    return p;
}

// The user id makes the name differ between users: id 1000 gives a name ending in "SERVER1000". It
// serves as the socket's file name inside the folder that instanceFolder() finds.
QString instanceServerBaseName()
{
    return QStringLiteral("%1%2").arg(QLatin1String(kInstanceServerBase)).arg(platform::currentUserId());
}

// The system's text of `error` in the C library's locale of the program's language when that
// locale is installed, else in the process's own locale.
QString systemErrorText(int error)
{
    // The translation of this text names the locale (for example "zh_CN.UTF-8").
    const QByteArray name =
        QCoreApplication::translate("VexoApplication", "C.UTF-8", "the C library's locale of this language").toLatin1();
    if (locale_t loc = ::newlocale(LC_CTYPE_MASK | LC_MESSAGES_MASK, name.constData(), locale_t(0))) {
        // Decoded as UTF-8, so each translation of the locale name has to name a UTF-8 locale,
        // while the fallback below is in the process's own encoding. The text is copied into a
        // QString before freelocale(), because the C string need not outlive its locale.
        const QString text = QString::fromUtf8(::strerror_l(error, loc));
        ::freelocale(loc);
        return text;
    }
    return QString::fromLocal8Bit(std::strerror(error));
}

// The reason why a folder cannot hold the single-instance socket, in the user's language;
// the system's own text of an errno in the language's C locale where it has one.
QString folderRefusalText(const platform::FolderRefusal& r)
{
    const QString path = QDir::toNativeSeparators(QString::fromLocal8Bit(r.path.c_str()));
    switch (r.kind) {
    case platform::FolderRefusal::None:
        return QString();
    case platform::FolderRefusal::CannotMake:
    case platform::FolderRefusal::CannotLook:
        return VexoApplication::tr("%1: %2").arg(path, systemErrorText(r.error));
    case platform::FolderRefusal::Link:
        return VexoApplication::tr("%1 is a symbolic link, not a folder").arg(path);
    case platform::FolderRefusal::NotAFolder:
        return VexoApplication::tr("%1 is not a folder").arg(path);
    case platform::FolderRefusal::OtherUser:
        return VexoApplication::tr("%1 belongs to another user").arg(path);
    case platform::FolderRefusal::OpenToOthers:
        return VexoApplication::tr("%1 is open to other users").arg(path);
    case platform::FolderRefusal::NameTooLong:
        return VexoApplication::tr("%1: the socket's name does not fit in it").arg(path);
    }
    return QString();
}

// The folder of the single-instance socket and the start locks, the same for every start of
// this user's on this machine: /tmp/vexo-sorbel-<uid>, whatever $XDG_RUNTIME_DIR, $TMPDIR and
// $HOME are (a start from a desktop and one from a terminal or ssh may see different ones).
// The whole-program tests give each of their programs one of its own in VEXO_INSTANCE_FOLDER.
QString instanceFolder(platform::FolderRefusal* why)
{
    // Measured in bytes of the local encoding, not in characters, since the path of a Unix socket
    // has a fixed limit in bytes. The folder and this name must fit in it together.
    const std::size_t nameLength = size_t(instanceServerBaseName().toLocal8Bit().size());
    platform::FolderRefusal fault;
    std::string folder;
    const QByteArray own = qgetenv("VEXO_INSTANCE_FOLDER");
    if (!own.isEmpty()) {
        // A refused folder from the environment is not replaced by the fixed one: the result stays
        // empty and the reason goes to `why`. Falling back would let such a start reach the
        // instance in the user's ordinary folder.
        fault = platform::privateFolderRefusal(own.toStdString());
        if (fault.kind == platform::FolderRefusal::None)
            folder = own.toStdString();
    } else {
        folder = platform::fixedSocketFolder("vexo-sorbel", nameLength, &fault);
    }
    if (folder.empty() && why)
        *why = fault;
    return QString::fromLocal8Bit(folder.c_str());
}

// For user id 1000 and "start" this gives vexo-sorbel-1000.start in the folder.
// checkSingleInstance() uses two such files: "start" is held while one start makes its decision,
// "lock" for as long as the instance runs.
QString lockFilePath(const QString& folder, const char* what)
{
    return QDir(folder).absoluteFilePath(
        QStringLiteral("vexo-sorbel-%1.%2").arg(platform::currentUserId()).arg(QLatin1String(what)));
}

}  // namespace

// Called by the equipment manager, on whatever thread noticed the change. handle() shows status
// lines and boxes, which belong to the GUI thread, so a call from another thread is queued there;
// a call already on it is handled at once.
void VexoApplication::Impl::onError(int code)
{
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [this, code] { handle(code); }, Qt::QueuedConnection);
        return;
    }
    handle(code);
}

void VexoApplication::Impl::handle(int code)
{
    // startEquipmentsManager() sets this flag, and the first code clears it whatever the code is.
    // That first code is dropped if a start code is recorded and the new one is 0, 1, 2 or the
    // start code itself. With start code 4, a first 4 ends here and a second 4 is shown, while a
    // first 3 goes on to the switch. With start code -1 nothing is dropped.
    if (pendingFirst) {
        pendingFirst = false;
        if (startCode != -1 && (code == 0 || code == 1 || code == 2 || code == startCode)) return;
    }
    YTSettings settings;
    // With EnableWifi off the code ends here without a message. The setting is read anew each
    // time, so a change takes effect with the next code.
    if (!settings.boolValue(SettingsKey::EnableWifi, SettingsDefault::EnableWifi)) return;
    YTGuiManager* gui = shellContext().guiManager;
    if (!gui) return;
    switch (code) {
    case 1:
        gui->showStatusMessage(VexoApplication::tr("Net address changed!"), 0, true, true);
        break;
    case 2:
        // An address is there again, so the once-only line is armed anew: if the address is lost
        // later, sayNoAddress() speaks a second time.
        noAddressSaid = false;
        gui->showStatusMessage(VexoApplication::tr("A new net address is configured!"), 0, true, true);
        break;
    case 3:
        sayNoAddress();
        break;
    case 4: {
        // The box goes; the bar keeps naming the port that could not be bound.
        zucore::comm::EquipmentsManager* manager = zucore::comm::EquipmentsManager::instance();
        const QString where = manager ? QString::fromStdString(manager->hostAddress().toString()) : QString();
        gui->showStatusMessage(
            VexoApplication::tr("Port %1 could not be bound: hubs on the network cannot reach this program.")
                .arg(where),
            2, true, false);
        gui->messageBox(VexoApplication::tr("Net address bind failed! Maybe another software used the same port."), 0);
        break;
    }
    default:
        break;
    }
}

void VexoApplication::Impl::sayNoAddress()
{
    // No box: a computer without a network (offline, a container) is an ordinary place to
    // work with serial hubs and recordings. Said once, in the bar and the log.
    YTSettings settings;
    YTGuiManager* gui = shellContext().guiManager;
    // The flag is set only when the line is really shown. Without a gui manager or with EnableWifi
    // off the function returns with the flag still clear, and a later call can still say it.
    if (noAddressSaid || !gui || !settings.boolValue(SettingsKey::EnableWifi, SettingsDefault::EnableWifi))
        return;
    noAddressSaid = true;
    const QString text = VexoApplication::tr(
        "No network address: network hubs are found once this computer has one. Serial hubs work as usual.");
    qWarning().noquote() << text;
    gui->showStatusMessage(text, 1, true, false);
}

// Takes the code that setHostAddress() returned. Code 0 leaves startCode alone; any other is
// recorded before handle() runs, because handle() compares against it. With the welcome dialog
// enabled, 1 and 2 still go to handle(), while a 4 is only recorded. A 3 is said here directly,
// and noAddressSaid keeps handle(3) from repeating the line.
void VexoApplication::Impl::applyStartCode(int code, bool welcomeShown)
{
    if (code == 0) return;
    startCode = code;
    // The line is no box, so the welcome dialog does not hold it back.
    if (code == 3)
        sayNoAddress();
    if (!welcomeShown || code == 1 || code == 2) handle(code);
}

// Starts the device manager and then the extension manager on top of it. The address is set before
// initialize(), and this object becomes the delegate only after it, so the outcome of setting the
// address is taken from the return value. False at any step makes startDevices() report that the
// device managers did not start.
bool VexoApplication::Impl::startEquipmentsManager(VexoApplication* app)
{
    pendingFirst = true;
    YTSettings* s = app->settings();
    const unsigned port = s->uintValue(SettingsKey::SorbelHostPort, SettingsDefault::SorbelHostPort);
    const QByteArray address = s->stringValue(SettingsKey::SorbelHostAddress).toLocal8Bit();
    const zucore::comm::NetAddress host(address.toStdString(), static_cast<uint16_t>(port));
    zucore::comm::EquipmentsManager* manager = zucore::comm::EquipmentsManager::instance();
    if (!manager) return false;
    shellContext().hostBinding = &hostBinding;
    applyStartCode(manager->setHostAddress(host), s->boolValue(SettingsKey::EnableWelcomeShow, SettingsDefault::EnableWelcomeShow));
    if (!manager->initialize(0xFFFF)) return false;
    manager->setDelegate(this);
    zucore::EquipmentsManagerExt* ext = zucore::EquipmentsManagerExt::instance();
    if (!ext->initialize(manager)) return false;
    // The extension manager reports to the capture form, so the main window has to be in place by
    // now. Without a window no delegate is set here.
    if (app->mainWindowObject()) ext->setDelegate(app->mainWindowObject()->captureForm()->equipmentDelegate());
    return true;
}

VexoApplication::VexoApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

VexoApplication::~VexoApplication()
{
    // The observer set in initMainWindow() captures this object, so it is taken off before
    // anything else: a parameter file read on another thread must find no observer that points at
    // a half-destroyed application.
    zucore::solver::paramfile::setDamagedObserver(nullptr);
    // The order matters. The default handlers come back first, so that no handler writes to the
    // pair any more; then the notifier goes, since it must not outlive the descriptor it watches;
    // only then are the descriptors closed.
    if (signalNotifier_) {
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        delete signalNotifier_;
        ::close(g_signalPipe[0]);
        ::close(g_signalPipe[1]);
        g_signalPipe[0] = g_signalPipe[1] = -1;
    }
    releaseMembers();
    ShellContext& ctx = shellContext();
    // settings_ was created as a child of this object and dies with it after this body, so the
    // shared context must not keep pointing at it. If the context already holds other settings, it
    // is left as it is.
    if (ctx.settings == settings_) ctx = ShellContext();
}

// Null when there is no application object yet, or when the one that exists is not a
// VexoApplication.
VexoApplication* VexoApplication::instance()
{
    return qobject_cast<VexoApplication*>(QCoreApplication::instance());
}

// Empty when no folder can hold the socket. `why` then receives the translated reason; otherwise
// it is left unchanged.
QString VexoApplication::instanceServerName(QString* why)
{
    platform::FolderRefusal fault;
    const QString folder = instanceFolder(&fault);
    if (folder.isEmpty() && why)
        *why = folderRefusalText(fault);
    return folder.isEmpty() ? QString() : QDir(folder).absoluteFilePath(instanceServerBaseName());
}

// The name of the command line option that turns expert mode on. A setting that is blank after
// trimming counts as unset and gives the built-in name, because an option without a name could not
// be registered with the parser.
QString VexoApplication::expertModeOptionName()
{
    YTSettings s;
    const QString name = s.stringValue(kExpertModeKey, QString::fromLatin1(kExpertModeDefault)).trimmed();
    return name.isEmpty() ? QString::fromLatin1(kExpertModeDefault) : name;
}

bool VexoApplication::applyFirmwareKeySetting(const YTSettings& settings)
{
    const QString text =
        settings.stringValue(SettingsKey::FirmwareKeyBytes, QString::fromLatin1(SettingsDefault::FirmwareKeyBytes));
    zucore::comm::FirmwareKeyFill fill{};
    if (!zucore::comm::parseFirmwareKeyFill(text.trimmed().toStdString(), fill)) {
        // The value itself stays out of the log.
        qDebug() << "Settings/Advanced/firmwareKeyBytes is not eight hexadecimal digits; the built-in bytes stay.";
        // Set explicitly and not just left alone: an earlier call in the same process may have put
        // in another fill, and the built-in one has to be in force whenever this returns false.
        zucore::comm::setFirmwareKeyFill(zucore::comm::defaultFirmwareKeyFill());
        return false;
    }
    zucore::comm::setFirmwareKeyFill(fill);
    return true;
}

void VexoApplication::installSignalHandlers()
{
    // A second call does nothing. The pair and its notifier are made before the handlers are
    // installed, since the handler writes into the pair at once. If the pair cannot be made, the
    // function returns and the signals keep the action they had.
    if (signalNotifier_) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    // Has no parent on purpose of its lifetime: the destructor deletes it by hand, before it
    // closes the descriptors, which the automatic deletion of children would do too late.
    signalNotifier_ = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
    connect(signalNotifier_, &QSocketNotifier::activated, this, [this] { onSignalNotifier(); });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    // Lets system calls that a signal interrupts start again where the system allows it, instead
    // of failing with EINTR in code that does not expect that.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void VexoApplication::onSignalNotifier()
{
    char buffer[16];
    // Several signals may have left several bytes. Up to 16 are taken in one read, and if more
    // remain the notifier fires again.
    const ssize_t n = ::read(g_signalPipe[0], buffer, sizeof(buffer));
    (void)n;
    TraceLog::write(QStringLiteral("signal close"));
    // Set before the boxes are dismissed, because the code waiting behind them goes on as soon as
    // they close. OpenFile() and the queued box in startDevices() look at this flag and then stop.
    endingBySignal_ = true;
    // (a walk of a recording under way was stopped by the handler itself)
    Prompts::setEnding(true);
    endForSignal();
}

// Called again every 10 ms for as long as dismissOpen() finds a box. The window is closed only
// when none is left, so that the close does not run from inside a box's own event loop.
void VexoApplication::endForSignal()
{
    // Each box's modal loop ends after this returns; look again once it has.
    if (Prompts::dismissOpen()) {
        QTimer::singleShot(10, this, [this] { endForSignal(); });
        return;
    }
    // Closing the window is the ordinary way out, and a window already closed is not closed again,
    // for instance on a second signal. quit() serves the time before initMainWindow(), when there
    // is no window.
    if (mainWindow_) {
        if (!mainWindow_->isClosed())
            mainWindow_->close();
    } else {
        quit();
    }
}

// ---------------------------------------------------------------- start-up

bool VexoApplication::init()
{
    TraceLog::write(QStringLiteral("start init"));
    // Before the instance check, because checkSingleInstance() sends the recording found here to
    // the copy that is already running.
    parseCommandLine();
    processEvents();
    // False covers two cases: the request was handed to a running copy, or the start failed. Only
    // the second leaves a text for reportStartFailure(). In both, none of the members below have
    // been made, and releaseMembers() copes with that.
    if (!checkSingleInstance()) {
        TraceLog::write(QStringLiteral("start singleInstance refused"));
        return false;
    }
    TraceLog::write(QStringLiteral("start singleInstance"));
    initAppResources();
    initStyleSheetResources();
    splash_ = new QSplashScreen(QPixmap(QStringLiteral(":/pic/resources/pic/SplashScreen.png")));
    splash_->show();
    impl_ = new Impl;
    setStyle(new TProxyStyle);
    setTheme(0);
    setApplicationName(QStringLiteral("Vexo Sorbel"));
    setApplicationDisplayName(QStringLiteral("Vexo Sorbel"));
    setOrganizationName(QStringLiteral("Tavrel"));
    setWindowIcon(QIcon(QStringLiteral(":/icon/AppInfo/Vexo.ico")));
    settings_ = new YTSettings(this);
    shellContext().settings = settings_;
    TraceLog::write(QStringLiteral("start settings"));
    // Has to follow the creation of settings_, without which updateCheck() returns at once. A
    // failed copy is only noted at this point, because there is no window yet to tell it in.
    updateCheck();
    channel_ = new AppCommChannel;
    languages_ = new LanguageManager;
    shellContext().languageManager = languages_;
    channel_->connectToParent("TAVREL_VEXO_SORBEL_NODE_SVR", true);
    languages_->initialize();
    TraceLog::write(QStringLiteral("start languages"));
    CoreSolver::instance().initialize();
    zucore::solver::ActorSolver::instance().initialize();
    zucore::solver::ActorsManager::instance().initialize();
    zucore::solver::ContactEditor::instance();
    SolverCandidateActors::install();
    OutputPipe::instance().initialize();
    OutputSettings::instance();
    TraceLog::write(QStringLiteral("start solver"));
    parameters_ = new zucore::solver::YTParametersManager(this);
    installCalibrationRunner(parameters_);
    // recent_ and indicator_ get this as a plain pointer, and indicator_ gets solving_ as well.
    // For that reason releaseMembers() resets both owners only after the recorder and the
    // indicator are deleted.
    playback_.reset(new PlayControllerPlayback);
    recent_ = new YTRecentRecorder(this, playback_.get());
    boneSizes_ = new zucore::solver::BoneSizeManager;
    shortcuts_ = new YTShortCutManager;
    {
        ShellContext& ctx = shellContext();
        ctx.recentRecorder = recent_;
        ctx.shortcutManager = shortcuts_;
        // Captures this object, so releaseMembers() empties the entry again before the application
        // goes.
        ctx.calibrateAllActors = [this] { calibrateAllActors(); };
    }
    // A module table set beforehand takes the place of the built-in one. The object only receives
    // its table here; its initialize() waits for initMainWindow(), when the window and gui_ exist.
    sdk_ = new ZUApplication(this, moduleTable_ ? *moduleTable_ : builtModuleTable());
    solving_.reset(new ActorSolverSolving);
    indicator_ = new YTStatusIndicator(playback_.get(), solving_.get(), this);
    TraceLog::write(QStringLiteral("start managers"));
    return true;
}

void VexoApplication::parseCommandLine()
{
    parseArguments(arguments());
}

// Starts from a fresh record each time, so nothing of an earlier call remains. A named file that
// may be a recording goes to launchPath, which a running copy or startDevices() opens. Any other
// goes to unopenedPath with the reason that unopenedLaunchText() puts into words. Without
// arguments the record stays at its defaults.
void VexoApplication::parseArguments(const QStringList& args)
{
    delete launch_;
    launch_ = new LaunchRecord;
    if (args.size() > 1) {
        QCommandLineParser parser;
        // With this mode "-name" is read as the long option "name". By default a single dash
        // starts a run of one-letter options, and the expert option would not be recognised in
        // that form.
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        const QCommandLineOption expert(expertModeOptionName());
        parser.addOption(expert);
        parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A raw recording to open."));
        // process() prints a message and ends the program itself on an option it does not know, so
        // the lines below run only for arguments that parsed.
        parser.process(args);
        if (parser.isSet(expert)) launch_->expertMode = true;
        // The recording wherever it stands among the arguments: the first that is no option.
        const QStringList positional = parser.positionalArguments();
        if (!positional.isEmpty()) {
            const QString named = positional.first();
            const QFileInfo info(named);
            QFile file(named);
            if (isRecordingCandidate(named)) {
                launch_->launchPath = named;
            } else {
                launch_->unopenedPath = named;
                // A symbolic link whose target is gone does not "exist" for QFileInfo but is still
                // a link. It passes over this case and is reported by the next one as not a file,
                // since the name itself is there.
                if (!info.exists() && !info.isSymLink()) {
                    launch_->unopened = LaunchRecord::Missing;
                } else if (!info.isFile()) {
                    launch_->unopened = LaunchRecord::NotAFile;
                } else if (!file.open(QIODevice::ReadOnly)) {
                    launch_->unopened = LaunchRecord::Unreadable;
                    // QFile gives no errno, so the file is opened once more through the system
                    // just to learn it. O_NONBLOCK keeps the call from waiting should the name
                    // have become a pipe. If this second open succeeds, there is no errno to
                    // report and EACCES is given as the reason.
                    const int fd = ::open(QFile::encodeName(named).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    launch_->unopenedError = fd < 0 ? errno : EACCES;
                    if (fd >= 0) ::close(fd);
                } else {
                    launch_->unopened = LaunchRecord::NotARecording;
                }
            }
        }
    }
}

// The sentence is built when it is asked for, not when the arguments are parsed: parsing happens
// before the language is loaded, so the record keeps only the kind of refusal and an errno. Empty
// when every named file was taken or none was named.
QString VexoApplication::unopenedLaunchText() const
{
    if (!launch_ || launch_->unopenedPath.isEmpty())
        return QString();
    const QString path = QDir::toNativeSeparators(QFileInfo(launch_->unopenedPath).absoluteFilePath());
    QString why;
    switch (launch_->unopened) {
    case LaunchRecord::Opened:
        return QString();
    case LaunchRecord::Missing:
        why = tr("it does not exist");
        break;
    case LaunchRecord::NotAFile:
        why = tr("it is not a file");
        break;
    case LaunchRecord::Unreadable:
        why = systemErrorText(launch_->unopenedError);
        break;
    case LaunchRecord::NotARecording:
        why = tr("it is not a recording (its name does not end in \".raw\" and it does not begin as one)");
        break;
    }
    return tr("The file %1 named on the command line is not opened: %2.").arg(path, why);
}

// Ends in one of three ways. True: this start is the instance, holds its lock and listens on the
// socket. False with handedOver_ set: a running copy took the request. False with
// startFailureText_ set: the start failed. The steps are to take the start lock, probe the socket,
// take the instance lock, and then clear the old socket and listen.
bool VexoApplication::checkSingleInstance()
{
    startFailureText_ = nullptr;
    startFailureArgs_.clear();
    startFailureReason_ = nullptr;
    // Keeps the text untranslated; QT_TRANSLATE_NOOP only marks it for the translators. No
    // language is loaded this early, so startFailure() translates it when it is told.
    auto fail = [this](const char* text, const QStringList& args = QStringList()) {
        startFailureText_ = text;
        startFailureArgs_ = args;
        return false;
    };
    platform::FolderRefusal fault;
    const QString folder = instanceFolder(&fault);
    if (folder.isEmpty()) {
        // Kept as a function for the same reason: folderRefusalText() translates, and must do so
        // only once a language is loaded. The refusal is captured by value because the local one
        // is gone by then.
        startFailureReason_ = [fault] { return folderRefusalText(fault); };
        return fail(QT_TRANSLATE_NOOP("VexoApplication",
            "Vexo Sorbel cannot start: there is no folder of this user's alone for the "
            "socket through which a second start reaches it (%1)."));
    }
    const QString name = QDir(folder).absoluteFilePath(instanceServerBaseName());
    // Only one start at a time gets past here (in place of a shared-memory segment).
    QLockFile startLock(lockFilePath(folder, "start"));
    startLock.setStaleLockTime(0);
    // A second start at the same moment waits here for up to 2 seconds and then, as a rule, finds
    // the first one's server with the probe below. The lock is a local object, so every return
    // from this function gives it up.
    if (!startLock.tryLock(2000)) {
        if (startLock.error() == QLockFile::LockFailedError)
            return fail(QT_TRANSLATE_NOOP(
                "VexoApplication", "Vexo Sorbel cannot start: another start of Vexo Sorbel is still under way."));
        return fail(QT_TRANSLATE_NOOP("VexoApplication", "Vexo Sorbel cannot start: the lock file %1 cannot be made."),
            QStringList{QDir::toNativeSeparators(lockFilePath(folder, "start"))});
    }

    // Whoever answers within 500 ms on this name is a running copy. This start then passes its
    // request on and ends, whether or not the passing works; it never goes on to become a second
    // instance.
    QLocalSocket probe;
    probe.connectToServer(name, QIODevice::ReadWrite);
    if (probe.waitForConnected(500)) {
        // A recording from the command line is sent as an open request; otherwise the running copy
        // is only asked to come forward. The record is a raw buffer, so both ways out of this
        // block give it back with freeMessage().
        char* record = launch_ && !launch_->launchPath.isEmpty() ? makeOpenMessage(launch_->launchPath) : makeActiveMessage();
        const qint64 total = messageLength(record);
        const qint64 written = probe.write(record, total);
        if (written < total) {
            qDebug() << probe.errorString();
        } else if (probe.waitForBytesWritten(2000)) {
            probe.flush();
            probe.disconnectFromServer();
            // waitForDisconnected() prints a warning when the socket is already unconnected, which
            // it is if the disconnect finished at once; hence the test of the state.
            if (probe.state() != QLocalSocket::UnconnectedState) probe.waitForDisconnected(1000);
            freeMessage(record);
            handedOver_ = true;
            return false;
        } else {
            qDebug() << probe.errorString();
        }
        const QString error = probe.errorString();
        probe.disconnectFromServer();
        freeMessage(record);
        return fail(QT_TRANSLATE_NOOP("VexoApplication",
                        "Vexo Sorbel is already running, but this start could not hand it its request (%1)."),
            QStringList{error});
    }
    // No answer: the instance lock tells a live instance from a killed one.
    instanceLock_.reset(new QLockFile(lockFilePath(folder, "lock")));
    // Zero switches off the age test of QLockFile, which by default lets a lock older than 30
    // seconds be taken over. This lock is held for as long as the program runs, so age says
    // nothing; a lock left by a process that no longer runs is still recognised.
    instanceLock_->setStaleLockTime(0);
    if (!instanceLock_->tryLock(0)) {
        qint64 pid = 0;
        QString host, application;
        // LockFailedError means that another process holds the lock, and only then is there a
        // process id worth reading. Any other error means that the file itself could not be made.
        // The result is kept now because the lock object is reset before the message is chosen.
        const bool held = instanceLock_->error() == QLockFile::LockFailedError;
        if (held)
            instanceLock_->getLockInfo(&pid, &host, &application);
        instanceLock_.reset();
        if (held)
            return fail(QT_TRANSLATE_NOOP("VexoApplication",
                            "Vexo Sorbel is already running (process %1) but does not answer on %2."),
                QStringList{QString::number(pid), QDir::toNativeSeparators(name)});
        return fail(QT_TRANSLATE_NOOP("VexoApplication", "Vexo Sorbel cannot start: the lock file %1 cannot be made."),
            QStringList{QDir::toNativeSeparators(lockFilePath(folder, "lock"))});
    }
    // A copy that was killed leaves its socket file behind, and listen() would then fail because
    // the name is taken. Removing it is right only at this point: the probe got no answer and both
    // locks are held, so no other copy that follows these steps is listening on it.
    QLocalServer::removeServer(name);
    server_ = new QLocalServer;
    // Limits the socket to the user who runs the program. The option is applied by listen(), so it
    // has to be set before that call.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    server_->setMaxPendingConnections(kMaxInstanceConnections);
    connect(server_, &QLocalServer::newConnection, this, &VexoApplication::localSocketConnected);
    if (!server_->listen(name)) {
        const QString error = server_->errorString();
        qDebug() << error;
        delete server_;
        server_ = nullptr;
        // The lock goes together with the server. Kept without a listening socket, it would make
        // the next start report a running copy that does not answer.
        instanceLock_.reset();
        return fail(QT_TRANSLATE_NOOP("VexoApplication",
                        "Vexo Sorbel cannot start: the socket %1, through which a second start reaches it, "
                        "cannot be opened (%2)."),
            QStringList{QDir::toNativeSeparators(name), error});
    }
    qDebug() << "single-instance server" << server_->fullServerName();
    return true;
}

// Empty when the start did not fail, which includes a start that handed its request over. A stored
// reason function comes before the plain arguments; checkSingleInstance() clears both first, so
// nothing from an earlier attempt is mixed in.
QString VexoApplication::startFailure() const
{
    if (!startFailureText_)
        return QString();
    QString text = QCoreApplication::translate("VexoApplication", startFailureText_);
    // At once, so that a "%" in a path or a reason is never taken for a place-holder.
    if (startFailureReason_)
        text = text.arg(startFailureReason_());
    else if (startFailureArgs_.size() == 1)
        text = text.arg(startFailureArgs_.at(0));
    else if (startFailureArgs_.size() >= 2)
        text = text.arg(startFailureArgs_.at(0), startFailureArgs_.at(1));
    return text;
}

void VexoApplication::withUserLanguage(const std::function<void()>& tell)
{
    // The start ended before the language was set: the user's language for these texts.
    std::unique_ptr<LanguageManager> languages;
    std::unique_ptr<YTSettings> settings;
    // If init() got as far as the languages, the translator in use serves. Otherwise a temporary
    // language manager is made, which lives until this function returns and so covers the whole of
    // tell().
    if (!languages_) {
        settings.reset(new YTSettings);
        ShellContext& ctx = shellContext();
        const ShellContext before = ctx;
        if (!ctx.settings)
            ctx.settings = settings.get();
        languages.reset(new LanguageManager);
        languages->initialize();
        // The context was lent the temporary settings only while the language was loaded. Putting
        // the old content back leaves no pointer to an object that ends with this function.
        ctx = before;
    }
    tell();
}

void VexoApplication::reportStartFailure()
{
    if (!startFailureText_)
        return;
    withUserLanguage([this] {
        const QString text = startFailure();
        qWarning().noquote() << text;
        const QString platform = QGuiApplication::platformName();
        // The log line is written in any case. The box is left out on these two platforms because
        // they have no screen: nobody could close it, and the program would wait in it.
        if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal"))
            QMessageBox::critical(nullptr, QStringLiteral("Vexo Sorbel"), text);
    });
}

void VexoApplication::reportUnopenedLaunch()
{
    if (!launch_ || launch_->unopenedPath.isEmpty())
        return;
    // The running copy's window comes forward; this start has no window to say it in.
    withUserLanguage([this] { qWarning().noquote() << unopenedLaunchText(); });
}

// The order of the tests counts: isFile() comes before open(), because opening a pipe could wait
// for a writer. A file shorter than four bytes yields a shorter read and so does not match.
bool VexoApplication::startsAsRecording(const QString& path)
{
    QFile f(path);
    return QFileInfo(path).isFile() && f.open(QIODevice::ReadOnly) && f.read(4) == QByteArrayLiteral("KVRW");
}

// The suffix alone is enough, in either case: an empty "take.RAW" passes. "take.dat" passes only
// if its first bytes match; OpenFile() then refuses it with the advice to rename it, which is more
// use to the user than silence. Folders, pipes and missing names never pass.
bool VexoApplication::isRecordingCandidate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    return info.suffix().compare(QLatin1String("raw"), Qt::CaseInsensitive) == 0 || startsAsRecording(path);
}

// Compares part by part as numbers, with a missing part as 0. So 1.10 is newer than 1.9 because 10
// > 9, while 1.2.0 against 1.2 is equal and gives false. A part that is not a number reads as 0.
// An empty stored version counts as older than any other.
bool VexoApplication::isNewerVersion(const QString& current, const QString& stored)
{
    if (stored.isEmpty()) return true;
    const QStringList a = current.split(QLatin1Char('.'));
    const QStringList b = stored.split(QLatin1Char('.'));
    const int n = qMax(a.size(), b.size());
    for (int i = 0; i < n; ++i) {
        const uint x = i < a.size() ? a.at(i).toUInt() : 0u;
        const uint y = i < b.size() ? b.at(i).toUInt() : 0u;
        if (x != y) return x > y;
    }
    return false;
}

void VexoApplication::updateCheck(const QString& currentVersion)
{
    QString current = currentVersion;
    // Null and empty differ here: a null argument asks for the program's own version, while an
    // empty one is taken as given and ends the check below.
    if (current.isNull()) {
        std::unique_ptr<FileVersion> own(createFileVersion(1));
        if (own) current = own->fileVersion();
    }
    if (current.isEmpty() || !settings_) return;
    const QString stored = settings_->stringValue(SettingsKey::VersionSorbel);
    if (!isNewerVersion(current, stored)) return;
    // Stored before the copying, so the shipped files are copied once per version. A copy that
    // fails is logged and kept in copyFailures_ for the user to hear of.
    settings_->setValue(SettingsKey::VersionSorbel, current);
    const QString folders[2][2] = {
        {commonBodiesFolder(),
            YTFolderManager::makeFolderPath(YTFolderManager::userAppDataFolder(), {QStringLiteral("Bodies")})},
        {commonMotionFilesFolder(),
            YTFolderManager::makeFolderPath(YTFolderManager::documentsFolder(), {QStringLiteral("Motion Files")})},
    };
    for (const auto& f : folders) {
        QString why;
        if (YTFolderManager::copyFolder(f[0], f[1], true, &why))
            continue;
        qWarning().noquote() << "the shipped files could not be copied into" << f[1] << ":" << why;
        copyFailures_.emplace_back(f[1], why);
    }
    // At start-up the translations and the main window come later: told once the start is done.
    if (launch_ && launch_->started)
        tellCopyFailures(false);
}

// True means that the boxes are queued, not that they have been shown. With thenStartWindows the
// queued call also opens the start windows after the last box, so a caller shows them itself only
// when it gets false back.
bool VexoApplication::tellCopyFailures(bool thenStartWindows)
{
    if (copyFailures_.empty())
        return false;
    // Each box runs an event loop of its own, in which the program can end. The object and gui_
    // are therefore looked at again before each failure and once more before the start windows.
    QPointer<VexoApplication> self(this);
    QTimer::singleShot(0, this, [self, thenStartWindows, failures = std::move(copyFailures_)] {
        for (const auto& f : failures)
            if (self && self->gui_)
                self->gui_->messageBox(
                    tr("The files shipped with the program could not be copied into %1: %2.").arg(f.first, f.second),
                    2);
        if (self && thenStartWindows)
            self->showStartWindows();
    });
    // The list was moved into the queued call, and a moved-from vector has no promised content.
    // Clearing it makes sure that the same failures are not told twice.
    copyFailures_.clear();
    return true;
}

// A null window is accepted: the context then has no window and no status bar, and the menus are
// left out, while the gui manager, the play controller and the modules start all the same.
bool VexoApplication::initMainWindow(MainWindow* window)
{
    TraceLog::write(QStringLiteral("start initMainWindow"));
    mainWindow_ = window;
    ShellContext& ctx = shellContext();
    ctx.mainWindow = window;
    ctx.statusBar = window ? window->statusBarWidget() : nullptr;
    gui_ = new YTGuiManager(this);
    ctx.guiManager = gui_;
    // A damaged parameter file is moved aside on whatever thread read it: the user hears of
    // it here, once the event loop runs.
    zucore::solver::paramfile::setDamagedObserver([this](const QString& path, const QString& backup) {
        QMetaObject::invokeMethod(
            this,
            [this, path, backup] {
                if (gui_)
                    gui_->messageBox(tr("The parameter file %1 was damaged and has been kept as %2. The actor's "
                                        "parameters start again from their defaults.")
                                         .arg(QDir::toNativeSeparators(path), QDir::toNativeSeparators(backup)),
                        2);
            },
            Qt::QueuedConnection);
    });
    PlayController::instance().initialize();
    // Modules reach the window through the host methods at the end of this class, and those do
    // nothing without mainWindow_. The window and gui_ must therefore be set before the modules
    // start.
    if (sdk_) sdk_->initialize();
    TraceLog::write(QStringLiteral("start modules %1").arg(sdk_ ? sdk_->modules().size() : 0));
    if (window) window->completeMenus();
    return true;
}

bool VexoApplication::startDevices()
{
    TraceLog::write(QStringLiteral("start startDevices"));
    if (splash_) {
        splash_->finish(mainWindow_);
        delete splash_;
        splash_ = nullptr;
    }
    if (settings_)
        applyFirmwareKeySetting(*settings_);
    // On failure the text is left in startFailureText_, so reportStartFailure() can tell it just
    // as it tells a failed instance check. The arguments are cleared because this text has no
    // place-holder.
    if (!impl_ || !impl_->startEquipmentsManager(this)) {
        qDebug() << "zucore::EquipmentsManagerExt initialize failed!";
        startFailureText_ =
            QT_TRANSLATE_NOOP("VexoApplication", "Vexo Sorbel cannot start: its device managers did not start.");
        startFailureArgs_.clear();
        return false;
    }
    TraceLog::write(QStringLiteral("start devices"));
    std::vector<zucore::EquipmentExt*> devices;
    zucore::EquipmentsManagerExt::instance()->equipments(devices);
    if (shortcuts_) shortcuts_->loadShortcuts();
    if (mainWindow_) mainWindow_->restoreLayoutLater();
    applySolverSettings();
    processEvents();
    // A notice about a recovered take comes first; the start windows follow its answer.
    const bool notice = recoverInterruptedTakes();
    // May also be a file that a FileOpen event named during the start; event() only puts the path
    // here until the start is done.
    if (launch_ && !launch_->launchPath.isEmpty()) OpenFile(launch_->launchPath);
    const QString unopened = unopenedLaunchText();
    if (!unopened.isEmpty()) {
        qWarning().noquote() << unopened;
        TraceLog::write(QStringLiteral("unopened %1").arg(launch_->unopenedPath));
        if (gui_)
            gui_->showStatusMessage(unopened, 1, false, false);
    }
    // From here on a FileOpen event opens its file at once, and updateCheck() tells its failures
    // itself. Of the three ways below, exactly one opens the start windows: the queued recovery
    // notice, the queued copy failures, or the direct call when there is neither.
    if (launch_) launch_->started = true;
    // So does one about shipped files that could not be copied.
    if (notice)
        tellCopyFailures(false);
    else if (!tellCopyFailures(true))
        showStartWindows();
    if (!unopened.isEmpty()) {
        // And in a box once the start windows are up: a box before would hold them behind it.
        QPointer<VexoApplication> self(this);
        QTimer::singleShot(0, this, [self, unopened] {
            if (self && self->gui_ && !self->endingBySignal_)
                self->gui_->messageBox(unopened, 2);
        });
    }
    TraceLog::write(QStringLiteral("start started"));
    return true;
}

void VexoApplication::showStartWindows()
{
    if (!mainWindow_)
        return;
    if (settings_->boolValue(SettingsKey::EnableWelcomeShow, SettingsDefault::EnableWelcomeShow))
        mainWindow_->ShowWelcome();
    if (settings_->boolValue(SettingsKey::EnableWizardShow, SettingsDefault::EnableWizardShow))
        mainWindow_->ShowQuickStartGuide();
}

int VexoApplication::startCode() const
{
    return impl_ ? impl_->startCode : -1;
}

// ---------------------------------------------------------------- shut-down

void VexoApplication::shutdown()
{
    // Works from the users down to what they use: the recording and the modules go while devices,
    // actors and solver still exist, then the devices, the actors and the output pipe, and the
    // play controller and the solver at the end. Releasing the solver earlier would pull it away
    // from parts that are still running.
    PlayController::instance().closeFile(PlayController::CloseForOpen);
    TraceLog::write(QStringLiteral("shutdown closeFile 0"));
    // The only place in this file that saves the shortcuts; releaseMembers() deletes the manager
    // without saving, so this has to run first.
    if (shortcuts_) shortcuts_->saveShortcuts();
    TraceLog::write(QStringLiteral("shutdown shortcuts saved"));
    if (sdk_) sdk_->release();
    TraceLog::write(QStringLiteral("shutdown modules released"));
    zucore::EquipmentsManagerExt::instance()->release();
    if (zucore::comm::EquipmentsManager* m = zucore::comm::EquipmentsManager::instance()) {
        // The delegate is this application's Impl. Taking it off before the release keeps the
        // codes that arise while the devices go from turning into messages during the shutdown.
        m->setDelegate(nullptr);
        m->release();
    }
    TraceLog::write(QStringLiteral("shutdown devices released"));
    PlayController::instance().closeFile(PlayController::CloseToLive);
    TraceLog::write(QStringLiteral("shutdown closeFile 1"));
    zucore::solver::ActorsManager::instance().release();
    TraceLog::write(QStringLiteral("shutdown actors released"));
    OutputPipe::instance().release();
    TraceLog::write(QStringLiteral("shutdown output pipe released"));
    PlayController::instance().shutdown();
    TraceLog::write(QStringLiteral("shutdown play controller"));
    CoreSolver::instance().release();
    TraceLog::write(QStringLiteral("shutdown solver released"));
    if (languages_) languages_->removeCurrentTranslator();
    TraceLog::write(QStringLiteral("shutdown translator removed"));
}

void VexoApplication::releaseMembers()
{
    // The destructor calls this as well, so it may run a second time. With all five of these
    // pointers null there is nothing left to release, and the final trace line is not written
    // again.
    if (!launch_ && !channel_ && !sdk_ && !server_ && !impl_) return;
    delete channel_;
    channel_ = nullptr;
    delete sdk_;
    sdk_ = nullptr;
    // Deleting the server also deletes the accepted sockets, which are its children, and with them
    // their record collectors. Handlers of those sockets may still look into namesByPeer_ while
    // they close, so the maps are cleared only afterwards.
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    peersByName_.clear();
    namesByPeer_.clear();
    // Given up after the server is gone. The other way round, a new start could take the lock
    // while this copy still holds the socket's name.
    instanceLock_.reset();
    delete indicator_.data();
    delete parameters_;
    parameters_ = nullptr;
    {
        ShellContext& ctx = shellContext();
        // An entry is cleared only while it still holds this object's member. One that somebody
        // else has replaced meanwhile is left to its new owner.
        if (ctx.recentRecorder == recent_) ctx.recentRecorder = nullptr;
        if (ctx.shortcutManager == shortcuts_) ctx.shortcutManager = nullptr;
        ctx.calibrateAllActors = nullptr;
    }
    delete recent_;
    recent_ = nullptr;
    delete boneSizes_;
    boneSizes_ = nullptr;
    if (shortcuts_) {
        delete shortcuts_;
        shortcuts_ = nullptr;
    }
    delete launch_;
    launch_ = nullptr;
    ShellContext& ctx = shellContext();
    if (ctx.languageManager == languages_) ctx.languageManager = nullptr;
    removeCalibrationRunner();
    delete languages_;
    languages_ = nullptr;
    playback_.reset();
    solving_.reset();
    if (impl_ && ctx.hostBinding == &impl_->hostBinding)
        ctx.hostBinding = nullptr;
    delete impl_;
    impl_ = nullptr;
    TraceLog::write(QStringLiteral("shutdown members released"));
}

// ---------------------------------------------------------------- single-instance server

namespace {
// Dynamic property under which each accepted socket carries the pointer to its own collector, so
// that the shared readyRead slot finds the bytes received so far from that peer.
const char* const kCollectorProperty = "vexoRecordCollector";
}

// Counts the sockets that still exist as children of the server. One that waits for its
// deleteLater() is therefore counted until it is really gone.
int VexoApplication::openInstanceConnections() const
{
    return server_ ? server_->findChildren<QLocalSocket*>().size() : 0;
}

void VexoApplication::localSocketConnected()
{
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket* socket = server_->nextPendingConnection();
        // The socket just taken is already a child of the server and is counted: with 16 open it
        // is the 17th, and 17 > 16 turns it away. It has no collector yet, so there is nothing
        // else to free.
        if (openInstanceConnections() > kMaxInstanceConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto* collector = new InstanceRecordCollector;
        socket->setProperty(kCollectorProperty, QVariant::fromValue(static_cast<void*>(collector)));
        // Ties the collector's life to the socket. The signal also comes when the server deletes
        // its sockets, so no separate clean-up is needed in releaseMembers().
        connect(socket, &QObject::destroyed, this, [collector] { delete collector; });
        connect(socket, &QLocalSocket::readyRead, this, &VexoApplication::localSocketReadyRead);
        // A peer that has not introduced itself is deleted once it goes.
        connect(socket, &QLocalSocket::disconnected, socket, [this, socket] {
            // A peer with a name is left to localSocketDisconnected(), which takes it out of both
            // maps before it deletes the socket.
            if (!namesByPeer_.contains(socket)) socket->deleteLater();
        });
    }
}

void VexoApplication::localSocketReadyRead()
{
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket) return;
    auto* collector = static_cast<InstanceRecordCollector*>(socket->property(kCollectorProperty).value<void*>());
    if (!collector) return;
    // A local socket delivers a stream without borders between records. One read may bring part of
    // a record or several of them, so the list can be empty or hold more than one text.
    const QList<QByteArray> texts = collector->feed(socket->readAll());
    QPointer<QLocalSocket> guard(socket);
    for (const QByteArray& text : texts) {
        handleInstanceRecord(socket, text);
        // Handling an "Open" can show boxes, and while they wait the peer may go and its socket be
        // deleted; the guard is null then. "Active" and "Open" also close the connection
        // themselves, so texts that follow them in the same read are not handled.
        if (!guard || guard->state() != QLocalSocket::ConnectedState) return;
    }
    // Bad data ends the connection only after the complete texts that came before it have been
    // handled.
    if (guard && collector->isBad()) socket->abort();
}

void VexoApplication::handleInstanceRecord(QLocalSocket* socket, const QByteArray& bytes)
{
    const QString text = QString::fromLocal8Bit(bytes);
    TraceLog::write(QStringLiteral("record %1").arg(text));
    if (text.startsWith(QLatin1String("Active"))) {
        activateMainWindow();
        socket->disconnectFromServer();
        return;
    }
    if (text.startsWith(QLatin1String("Open "))) {
        // Everything after the five characters of "Open " is the path, spaces included: "Open
        // /a/my take.raw" gives "/a/my take.raw".
        const QString path = text.mid(5);
        // Let go before any question is asked, so the start that sent the request does not stay
        // connected while the user makes up his mind.
        socket->disconnectFromServer();
        // Only an existing regular ".raw" file, or a recording by its bytes (refused with the
        // reason), is acted on, before any question.
        if (!isRecordingCandidate(path))
            return;
        // While a question is open, a later request takes the place of the one waiting.
        pendingOpen_ = path;
        if (!openAsking_)
            openRequested();
        return;
    }
    if (text.startsWith(QLatin1String("Self Introduction "))) {
        const QString name = text.mid(18);
        // A peer may introduce itself more than once over one connection. UniqueConnection keeps
        // the slot connected once, so it does not run twice when the peer goes.
        connect(socket, &QLocalSocket::disconnected, this, &VexoApplication::localSocketDisconnected, Qt::UniqueConnection);
        if (QLocalSocket* old = peersByName_.value(name, nullptr)) (void)old;
        peersByName_.insert(name, socket);
        namesByPeer_.insert(socket, name);
        return;
    }
    qDebug() << "single-instance record:" << text;
}

void VexoApplication::openRequested()
{
    // Keeps a second loop from starting inside the first. The boxes below run event loops, in
    // which handleInstanceRecord() may store a newer path and leave it to this loop. If B and then
    // C arrive while A is being asked about, C replaces B, and C is taken after the answer for A.
    openAsking_ = true;
    while (!pendingOpen_.isEmpty()) {
        const QString path = pendingOpen_;
        pendingOpen_.clear();
        const int mode = CoreSolver::instance().runningMode();
        // The solver stays in file mode after a recording closed or failed to open: only a
        // recording really open is asked about. A name the open refuses is told at once.
        const bool fileOpen = !PlayController::instance().filePath().empty();
        const bool refused = QFileInfo(path).suffix().compare(QLatin1String("raw"), Qt::CaseInsensitive) != 0;
        bool go = true;
        if (!refused && gui_ && mode == 1)
            go =
                gui_->messageBox(
                    tr("There are devices connected, these devices will be sleeped before file open, continue anyway?"),
                    1) == QMessageBox::Yes;
        else if (!refused && gui_ && (mode == 2 || mode == 3) && fileOpen)
            go = gui_->messageBox(tr("A file has been opened, close this opened file and continue?"), 1) ==
                QMessageBox::Yes;
        // Looked at again because the file may have been moved or deleted while the question was
        // open.
        if (go && QFileInfo(path).isFile())
            OpenFile(path);
    }
    openAsking_ = false;
}

void VexoApplication::localSocketDisconnected()
{
    // The slot is shared by all introduced peers, so the sender tells which one went. The test of
    // the map makes a repeated call for the same socket harmless.
    auto* socket = qobject_cast<QLocalSocket*>(sender());
    if (!socket || !namesByPeer_.contains(socket)) return;
    const QString name = namesByPeer_.take(socket);
    peersByName_.remove(name);
    // Not a plain delete: the socket is still in the middle of emitting the signal that led here.
    socket->deleteLater();
}

void VexoApplication::activateMainWindow()
{
    if (!mainWindow_) return;
    // A minimized window comes back in the state it had (normal, maximized or full screen).
    if (mainWindow_->isMinimized())
        mainWindow_->setWindowState((mainWindow_->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

// ---------------------------------------------------------------- services

void VexoApplication::setTheme(int theme)
{
    // 0 is the dark theme and 1 the light one. Any other number leaves the path empty and so gives
    // no sheet, with the same palette as the light theme. A sheet that cannot be read also ends up
    // empty.
    QString path;
    if (theme == 0)
        path = QStringLiteral(":/qss/resources/qss/dark.qss");
    else if (theme == 1)
        path = QStringLiteral(":/qss/resources/qss/light.qss");
    QString sheet;
    if (!path.isEmpty()) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) sheet = QString::fromLatin1(f.readAll());
    }
    if (theme == theme_ && sheet == styleSheet())
        return;
    // The palette changes with no sheet in place; the sheet then polishes every widget once.
    setStyleSheet(QString());
    if (theme == 0 && theme_ != 0) {
        // The palette in use before going dark is kept here, since it comes from the system and
        // cannot be worked out again. The tests of theme_ let this happen only on the way into the
        // dark theme; a reload of the dark sheet would otherwise save the dark palette as the
        // light one.
        lightPalette_ = palette();
        setPalette(darkPalette());
    } else if (theme != 0 && theme_ == 0) {
        setPalette(lightPalette_);
    }
    theme_ = theme;
    setStyleSheet(sheet);
}

// Used both for the data folders handed to the solver and for the search for interrupted takes.
// The two have to agree, or recoverInterruptedTakes() would look in the wrong place.
QString VexoApplication::solverDataFolder()
{
    return YTFolderManager::makeFolderPath(YTFolderManager::userAppDataFolder(), {QStringLiteral("CoreSolver")});
}

// The shipped folders are only read (and copied from): nothing is created in them.
QString VexoApplication::commonBodiesFolder()
{
    // Stays empty when there is no common folder; joined regardless, the result would be "/Bodies"
    // at the root of the file system.
    const QString common = YTFolderManager::commonAppDataFolder();
    return common.isEmpty() ? QString() : common + QStringLiteral("/Bodies");
}

QString VexoApplication::commonMotionFilesFolder()
{
    const QString common = YTFolderManager::commonAppDataFolder();
    return common.isEmpty() ? QString() : common + QStringLiteral("/motionfiles");
}

// Returns true when it has queued a notice. That queued call also opens the start windows, so the
// caller must not open them itself then.
bool VexoApplication::recoverInterruptedTakes()
{
    // The solver library writes a take into "tmp" of its data folder until it ends.
    const QString folder = QDir(solverDataFolder()).filePath(QStringLiteral("tmp"));
    QStringList recovered, kept;
    for (const zucore::solver::RecoveredTake& t : zucore::solver::recoverTakes(folder)) {
        // An empty `to` marks a take that could not be recovered; its `from` names the file that
        // stays where it is. Both kinds can occur in one run and are then told in a single box.
        if (!t.to.isEmpty()) {
            TraceLog::write(QStringLiteral("recovered %1").arg(t.to));
            recovered << t.to;
        } else {
            TraceLog::write(QStringLiteral("recovery failed %1: %2").arg(t.from, t.error));
            kept << tr("%1 (meant for %2): %3").arg(t.from, t.intended, t.error);
        }
    }
    if (recovered.isEmpty() && kept.isEmpty())
        return false;
    QString text;
    if (!recovered.isEmpty())
        text += tr("A take was interrupted when the program ended. What it recorded was recovered:") +
            QLatin1Char('\n') + recovered.join(QLatin1Char('\n'));
    if (!kept.isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += tr("A take interrupted when the program ended could not be recovered; it stays where it is:") +
            QLatin1Char('\n') + kept.join(QLatin1Char('\n'));
    }
    // Told once the start is done, not in the middle of it, and before any other window
    // of the start asks for the user's attention.
    QPointer<VexoApplication> self(this);
    QTimer::singleShot(0, this, [self, text, failed = !kept.isEmpty()] {
        if (self && self->gui_)
            self->gui_->messageBox(text, failed ? 2 : 0);
        // The pointer is tested a second time because the box before it ran an event loop, in
        // which the application may have gone. Without gui_ no box appears, but the start windows
        // still come.
        if (self)
            self->showStartWindows();
    });
    return true;
}

// Hands the stored settings to the solver and the output. Called by startDevices() once the
// devices are up, and again by resetSettings(), so it must bear being repeated at any time.
void VexoApplication::applySolverSettings()
{
    CoreSolver& core = CoreSolver::instance();
    const QByteArray folder = solverDataFolder().toLocal8Bit();
    core.setDataFolders(folder.constData(), folder.constData());
    const QString appDir = applicationDirPath();
    {
        // The file is loaded into a copy of the solver's map, which is handed back only if the
        // load succeeded. A missing or unreadable file therefore leaves the solver with the map it
        // already had.
        zucore::solver::JoinSensorMap kova = *core.joinSensorMap(1);
        if (kova.load(QDir(appDir).absoluteFilePath(QStringLiteral("KovaJoinSensorMap.xml")).toLocal8Bit().toStdString()))
            core.setKovaJoinSensorMap(kova);
        zucore::solver::JoinSensorMap legacy = *core.joinSensorMap(0);
        if (legacy.load(QDir(appDir).absoluteFilePath(QStringLiteral("LegacyJoinSensorMap.xml")).toLocal8Bit().toStdString()))
            core.setLegacyJoinSensorMap(legacy);
    }
    YTSettings s;
    // Without expert mode the stored finger setting is not read, and the mode is on. A value saved
    // in an earlier expert session has no effect in an ordinary one.
    core.enableGameModeForFingers(expertMode() ? s.boolValue(SettingsKey::FingerConstrain, SettingsDefault::FingerConstrain) : true);
    core.setFeetContactOptimizationLevel(s.intValue(SettingsKey::ContactOptLevel, SettingsDefault::ContactOptLevel));
    OutputSettings& out = OutputSettings::instance();
    out.setBvhDataFormat(s.boolValue(SettingsKey::Displacement, SettingsDefault::Displacement),
                         s.intValue(SettingsKey::Rotation, SettingsDefault::Rotation));
    out.setBvhDataWithReference(s.boolValue(SettingsKey::Reference, SettingsDefault::Reference));
    out.setQuaternionType(s.intValue(SettingsKey::CalcQuaternion, SettingsDefault::CalcQuaternion));
    out.setAccelerationType(s.intValue(SettingsKey::CalcAcceleration, SettingsDefault::CalcAcceleration));
    out.setGyroType(s.intValue(SettingsKey::CalcGyro, SettingsDefault::CalcGyro));
    out.setDataOutputFrequencyRatio(s.intValue(SettingsKey::Freq, SettingsDefault::Freq));
    // The Kova devices restart with the new settings (through the capture form).
    for (zucore::solver::Actor* a : kovaDeviceActors()) ActorHandle(a).reconnect();
}

// Collects into a list of its own, so that applySolverSettings() does not walk the manager's list
// while it reconnects actors.
std::vector<zucore::solver::Actor*> VexoApplication::kovaDeviceActors()
{
    using zucore::solver::Actor;
    const zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    std::vector<Actor*> out;
    for (int i = 0; i < list.actorCount(); ++i) {
        Actor* a = list.actorAt(i);
        if (a && a->kind() == Actor::DeviceKind && a->sensorType() == 1) out.push_back(a);
    }
    return out;
}

// Opens a recording and returns its path, or an empty string when the user declined, a check
// refused the file or the open failed. The checks come before anything is changed: a running
// recording, existence, the name, a file already open, the side file. An empty request brings up
// the file dialog.
QString VexoApplication::OpenFile(const QString& requested)
{
    YTGuiManager* gui = gui_;
    YTMotionCaptureForm* form = mainWindow_ ? mainWindow_->captureForm() : nullptr;
    if (form && form->isRecording() && gui) {
        if (gui->rememberedMessageBox(QStringLiteral("VexoApplication::OpenFile"),
                                      tr("Vexo is recording, open file will cause recording stop, continue anyway?"), 1) !=
            QMessageBox::Yes)
            return QString();
    }
    QString path = requested;
    if (path.isEmpty()) {
        const QString start = recent_ ? recent_->currentWorkDirectory().path() : QString();
        path = Prompts::openFileName(mainWindow_, tr("Vexo Sorbel: Open Raw File"), start, tr("RAW Files (*.raw)"));
        if (path.isEmpty()) return QString();
    }
    const QFileInfo info(path);
    if (!info.exists()) {
        if (gui) gui->messageBox(tr("This file does not exist."), 2);
        return QString();
    }
    // Stops only a file that is a recording by its bytes but has another suffix. A file that is
    // neither goes on, and pc.openFile() decides about it.
    if (info.suffix().compare(QLatin1String("raw"), Qt::CaseInsensitive) != 0 && startsAsRecording(path)) {
        if (gui)
            gui->messageBox(
                tr("%1 is a recording, but only recordings whose name ends in \".raw\" are opened. "
                   "Rename it to %2 and open it again.")
                    .arg(QDir::toNativeSeparators(info.absoluteFilePath()), info.fileName() + QStringLiteral(".raw")),
                2);
        return QString();
    }
    PlayController& pc = PlayController::instance();
    if (pc.state() != PlayController::NoFile && QString::fromLocal8Bit(pc.filePath().c_str()) == path) {
        if (gui) gui->messageBox(tr("This file has already been opened."), 0);
        return QString();
    }
    // Only the last suffix is cut off: "walk.v2.raw" has the side file "walk.v2.xml" in the same
    // folder.
    const QString side = QDir(info.absolutePath()).absoluteFilePath(info.completeBaseName() + QStringLiteral(".xml"));
    const bool existed = QFileInfo::exists(side);
    // The edits of a recording are kept in its side file: a folder (or anything else that
    // is no file) of that name cannot hold them, and a pipe would hold the probe below.
    if (existed && !QFileInfo(side).isFile()) {
        if (gui)
            gui->messageBox(tr("The recording keeps its edits in %1, but that is not a file. Rename or remove it, then "
                               "open the recording again.")
                                .arg(QDir::toNativeSeparators(side)),
                2);
        return QString();
    }
    // A folder the user cannot write (the installed sample, a read-only stick or share) opens
    // all the same: the side file is written only when a changed setting is kept, and the
    // user is told then if it cannot be.
    // A recording is looked through on a thread of its own first, while the window keeps
    // painting: a long damaged stretch takes a while, and the opening finds it done. The user
    // may give it up meanwhile (Cancel, or a close of the window): the walk stops soon and
    // the recording is not opened.
    const QByteArray local = path.toLocal8Bit();
    // Set by the cancel function that runs during the wait, and read after it to tell a cancelled
    // look-through from a finished one.
    bool givenUp = false;
    TraceLog::write(QStringLiteral("opening %1").arg(path));
    busyrun::run(
        mainWindow_, [&local] { (void)zucore::solver::RawFileInfo(local.constData()); },
        [&pc, &givenUp] {
            givenUp = true;
            pc.stopOpenings();
        },
        tr("Opening"));
    // Tested before givenUp, so that on a signal resumeOpenings() is not called: the stop made by
    // the signal handler stays in force until the program has ended.
    if (endingBySignal_)
        return QString();  // the program ends: the recording is not opened
    if (givenUp) {
        // Takes back the stop that the cancel made. It is not tied to this one recording, so left
        // in place it would hold up the next opening as well.
        pc.resumeOpenings();
        TraceLog::write(QStringLiteral("open given up %1").arg(path));
        return QString();
    }
    if (!pc.openFile(local.toStdString(), true))
        return QString();
    TraceLog::write(QStringLiteral("opened %1").arg(path));
    // What the recording lacks is told once it is open: an end record, refused records or
    // skipped bytes, no actor at all.
    const QString refused = QString::fromLocal8Bit(pc.refusedParts().c_str()).trimmed();
    const RecordingNotice notice = recordingNotice(refused, pc.totalFrames());
    const bool noActor = zucore::solver::RawFileInfo(local.constData()).characterCount() == 0;
    // Several refused parts come as several lines; joined with "; " they stay one entry in the
    // trace.
    if (!refused.isEmpty())
        TraceLog::write(QStringLiteral("refused %1").arg(refused.split(QLatin1Char('\n')).join(QStringLiteral("; "))));
    if (noActor)
        TraceLog::write(QStringLiteral("no actor %1").arg(path));
    // The second argument chooses the kind of box: 2 is used for damage and refusals, 0 for plain
    // news, and 1 where the answer is compared with Yes.
    if (gui && !notice.text.isEmpty())
        gui->messageBox(notice.text, notice.warns() ? 2 : 0);
    if (gui && noActor)
        gui->messageBox(tr("This recording holds no actor: there is nothing to play."), 0);
    return path;
}

void VexoApplication::openDirectory()
{
    const QString start = recent_ ? recent_->currentWorkDirectory().path() : QString();
    const QString dir = Prompts::existingDirectory(mainWindow_, tr("Vexo Sorbel Open Directory"), start);
    if (!dir.isEmpty() && recent_) recent_->openWorkDirectory(dir);
}

// Before the start is done the path is only put into launch_->launchPath, where startDevices()
// picks it up; later the file is opened at once. A second event during the start replaces the
// first. The event counts as handled even when the file is no recording.
bool VexoApplication::event(QEvent* e)
{
    if (e->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent*>(e)->file();
        const bool named = QFileInfo(path).suffix().compare(QLatin1String("raw"), Qt::CaseInsensitive) == 0;
        if ((named || startsAsRecording(path)) && launch_) {
            launch_->launchPath = path;
            if (launch_->started) OpenFile(path);
        }
        return true;
    }
    return QApplication::event(e);
}

// The pointer comes untyped through the module interface and is cast without a check, so callers
// must pass a solver Actor. Null is ignored here; calibrate() turns a null into a run over all
// actors before it gets this far.
void VexoApplication::calibrateActor(void* actor)
{
    YTMotionCaptureForm* form = mainWindow_ ? mainWindow_->captureForm() : nullptr;
    if (form && form->isRecording()) {
        if (gui_) gui_->messageBox(tr("Can not calibrate during recording."), 2);
        return;
    }
    if (!actor) return;
    if (CalibrationRunner* runner = shellContext().calibration)
        runner->calibrateActor(static_cast<zucore::solver::Actor*>(actor), mainWindow_);
}

// A selection narrows the run: with five actors and two selected, only those two are looked at. Of
// these, only device actors remain. If no selected actor is a device the result is empty and does
// not fall back to the others, and calibrateAllActors() says that no device was detected.
std::vector<zucore::solver::Actor*> VexoApplication::calibrationCandidates()
{
    using zucore::solver::Actor;
    zucore::solver::ActorsManager& list = zucore::solver::ActorsManager::instance();
    std::vector<Actor*> all;
    if (list.selectedActorCount() > 0) {
        for (int i = 0; i < list.selectedActorCount(); ++i) all.push_back(list.selectedActorAt(i));
    } else {
        for (int i = 0; i < list.actorCount(); ++i) all.push_back(list.actorAt(i));
    }
    std::vector<Actor*> devices;
    for (Actor* a : all)
        if (a && a->kind() == Actor::DeviceKind) devices.push_back(a);
    return devices;
}

void VexoApplication::calibrateAllActors()
{
    YTMotionCaptureForm* form = mainWindow_ ? mainWindow_->captureForm() : nullptr;
    if (form && form->isRecording()) {
        if (gui_) gui_->messageBox(tr("Can not calibrate during recording."), 2);
        return;
    }
    const std::vector<zucore::solver::Actor*> actors = calibrationCandidates();
    if (actors.empty()) {
        if (gui_) gui_->messageBox(tr("There is no device detected."), 2);
        return;
    }
    if (CalibrationRunner* runner = shellContext().calibration) runner->calibrateActors(actors, mainWindow_);
}

// Once the stored values are gone, the reads in applySolverSettings() give their defaults, so the
// solver changes over at once and the Kova devices reconnect. The modules are told last, when the
// new values are already in force.
void VexoApplication::resetSettings()
{
    if (settings_) settings_->remove(QStringLiteral("Settings"));
    applySolverSettings();
    if (sdk_) sdk_->notifySettingsReset();
}

int VexoApplication::gyroType()
{
    YTSettings s;
    return s.intValue(SettingsKey::GyroType, SettingsDefault::GyroType);
}

// updateCheck() only raises this value: with 1.5 stored, a start of version 1.4 leaves it at 1.5.
QString VexoApplication::lastRunVersion()
{
    YTSettings s;
    return s.stringValue(SettingsKey::VersionSorbel);
}

void VexoApplication::setRecordState(int state)
{
    if (sdk_) sdk_->setRecordState(state);
}

// ---------------------------------------------------------------- module SDK host

QWidget* VexoApplication::mainWindow() { return mainWindow_; }
// Those of the host methods below that need the window put up with its absence: they return null,
// false or an empty value, or do nothing. A module may therefore call them before initMainWindow()
// has run.
QWidget* VexoApplication::captureForm() { return mainWindow_ ? mainWindow_->captureForm() : nullptr; }

bool VexoApplication::beginRecord(const QString& path)
{
    YTMotionCaptureForm* form = mainWindow_ ? mainWindow_->captureForm() : nullptr;
    return form && form->BeginRecord(path);
}

void VexoApplication::endRecord()
{
    if (YTMotionCaptureForm* form = mainWindow_ ? mainWindow_->captureForm() : nullptr) form->EndRecord();
}

// A null actor stands for all of them, so modules need only this one entry for both kinds of run.
void VexoApplication::calibrate(void* actor)
{
    if (actor)
        calibrateActor(actor);
    else
        calibrateAllActors();
}

// Differs from OpenFile() in name only by the case of one letter. This is the entry for modules,
// which adds the question about connected devices; OpenFile() itself asks only about a recording
// in progress.
QString VexoApplication::openFile(const QString& path)
{
    // Streaming hubs are put to sleep by the open: the user is asked first, as a second
    // start's "Open" asks (a recording asks its own question).
    YTMotionCaptureForm* form = mainWindow_ ? mainWindow_->captureForm() : nullptr;
    const bool recording = form && form->isRecording();
    if (gui_ && !recording && CoreSolver::instance().runningMode() == CoreSolver::ModeLive &&
        gui_->messageBox(
            tr("There are devices connected, these devices will be sleeped before file open, continue anyway?"), 1) !=
            QMessageBox::Yes)
        return QString();
    return OpenFile(path);
}

// Adds at most one device to `out` and leaves what is already in it. If the dialog is closed
// without a choice, `chosen` stays null and nothing is added.
void VexoApplication::chooseCandidateActors(std::vector<zucore::EquipmentExt*>& out, QWidget* parent)
{
    // "Equipment list" in pick mode: the device of the row whose Connect was pressed.
    CandidateActorsDlg dialog(parent, {});
    dialog.setMode(2);
    zucore::EquipmentExt* chosen = nullptr;
    dialog.exec(&chosen);
    if (chosen)
        out.push_back(chosen);
}

QString VexoApplication::currentLanguageFile() { return languages_ ? languages_->currentLanguageFile() : QString(); }
QString VexoApplication::currentLanguageCode() { return languages_ ? languages_->currentLanguageCode() : QString(); }
AppCommChannel* VexoApplication::appCommChannel() { return channel_; }
QString VexoApplication::programVersion() { return lastRunVersion(); }
QString VexoApplication::workDirectory() { return recent_ ? recent_->currentWorkDirectory().absolutePath() : QString(); }
QString VexoApplication::commonAppDataPath() { return YTFolderManager::commonAppDataFolder(); }
void VexoApplication::setFullScreen(bool on)
{
    if (mainWindow_) mainWindow_->setFullScreen(on);
}
bool VexoApplication::isFullScreen() { return mainWindow_ && mainWindow_->isFullScreen(); }
void VexoApplication::addToolBar(QToolBar* bar)
{
    if (mainWindow_) mainWindow_->addToolBar(bar);
}
void VexoApplication::insertWidget(QWidget* widget)
{
    if (YTMotionCaptureForm* form = mainWindow_ ? mainWindow_->captureForm() : nullptr) form->insertCentralWidget(widget);
}
YTShortCutManager* VexoApplication::shortcutManager() { return shortcuts_; }
void VexoApplication::addSettingsPanel(ISettingsPanel* panel) { YTSettingsDlg::addSettingsPanel(panel); }
void VexoApplication::removeSettingsPanel(ISettingsPanel* panel) { YTSettingsDlg::removeSettingsPanel(panel); }

// The connections belong to this object, not to `app`, so they can outlive it: releaseMembers()
// deletes sdk_ before the recorder and the language manager. Each handler therefore compares `app`
// with the current instance, which looks at the pointer only, before it uses it. The direct
// connections let modules hear of a change before the emitting code goes on.
void VexoApplication::connectNotifications(ZUApplication* app)
{
    // Without a window only the recorder and the languages are connected, so the full-screen and
    // recording notices need a call made after initMainWindow() has set it.
    if (mainWindow_) {
        connect(mainWindow_, &MainWindow::OnFullScreen, this, [app](bool on) { if (ZUApplication::instance() == app) app->notifyFullScreen(on); }, Qt::DirectConnection);
        if (YTMotionCaptureForm* form = mainWindow_->captureForm()) {
            connect(form, &YTMotionCaptureForm::OnBeginRecord, this, [app](const QString& p) { if (ZUApplication::instance() == app) app->notifyBeginRecord(p); },
                    Qt::DirectConnection);
            connect(form, &YTMotionCaptureForm::OnEndRecord, this, [app](const QString& p) { if (ZUApplication::instance() == app) app->notifyEndRecord(p); },
                    Qt::DirectConnection);
        }
    }
    if (recent_)
        connect(recent_, &YTRecentRecorder::UpdateRecentWorkDirectoryMenu, this,
                [this, app] { if (ZUApplication::instance() == app) app->notifyWorkDirectoryChanged(workDirectory()); }, Qt::DirectConnection);
    if (languages_)
        connect(languages_, &LanguageManager::LanguageChanged, this, [app] { if (ZUApplication::instance() == app) app->notifyLanguageChanged(); },
                Qt::DirectConnection);
}
