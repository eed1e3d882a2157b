/*
 * Runs the application inside a test process, with the hubsim simulator as a child process beside
 * it, and gives tests handles on both. A Sandbox redirects the home folder and the trace file, so
 * it has to exist before Program::start writes settings. start then creates or reuses the
 * application object, stores the settings, opens the main window and starts the devices; shutDown
 * takes that down again but keeps the application object. Hubsim turns its child's output into
 * lines, and readiness, counts and the pty path are read from those. The finders at the end look
 * widgets up afresh on each call.
 */
#include "tests/support/capturerun/capturerun.h"
#include "tests/support/home/redirecthome.h"
#include "tests/support/isolate/ownnetwork.h"

#include "app/shell/application/mainwindow.h"
#include "app/shell/application/vexoapplication.h"
#include "app/shell/ytsettings.h"
#include "app/workspace/ytcandidateactorlist.h"
#include "tests/support/netns/testnetwork.h"
#include "zucore/solver/actorsmanager.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHostAddress>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>

namespace capturerun {

namespace {

// The __has_feature test sits in an #if of its own because a preprocessor without that macro could
// not parse the call, even behind defined().
bool underSanitizer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// The arguments handed to the one application object; they must outlive it.
struct ProgramArgs {
    // Owns the characters argv points into, so it is filled completely before the first pointer is
    // taken.
    std::vector<QByteArray> text;
    std::vector<char*> argv;
    // Qt's application classes take argc by reference, hence a lasting field and not a local.
    int argc = 0;
};

// Allocated once and never freed, so no static destructor at exit can pull the strings from under
// the application object, which is not deleted either.
ProgramArgs& programArgs()
{
    static ProgramArgs* args = new ProgramArgs;
    return *args;
}

}  // namespace

// The condition never holds, so the wait runs its full length. The time is used as given, without
// the scaling of timeout().
void pumpFor(int ms)
{
    vstest::waitFor([] { return false; }, ms);
}

QString outputFolder(const QString& name)
{
    const QString dir = QStringLiteral(VS_BINARY_DIR "/test-output/") + name;
    QDir().mkpath(dir);
    return dir;
}

// For example, 5000 becomes 20000 in a sanitizer build and stays 5000 otherwise.
int timeout(int ms)
{
    return underSanitizer() ? ms * 4 : ms;
}

bool enterNetwork()
{
    std::string reason;
    if (netns::enter(&reason)) return true;
    std::printf("network namespaces unavailable (%s): the network tests are skipped\n", reason.c_str());
    return false;
}

// The namespace's address is preferred, and on that path why is left untouched. Otherwise why
// receives the reason text, whether or not an address was found. Program::start treats an empty
// result as a failure.
QString hostAddress(QString* why)
{
    if (netns::available())
        return QString::fromLatin1(netns::kHostAddress);
    std::string reason;
    const std::string own = ownnet::ownHostAddress(&reason);
    if (why)
        *why = QString::fromStdString(reason);
    return QString::fromStdString(own);
}

// ---- sandbox ---------------------------------------------------------------------------------

Sandbox::Sandbox()
{
    if (!dir_.isValid()) return;
    const QString r = dir_.path();
    vstest::redirectHome(r);
    // Set in the process environment, so child processes started later inherit it too.
    qputenv("VEXO_TRACE_FILE", traceFile().toUtf8());
}

QString Sandbox::folder(const QString& relative) const
{
    const QString path = QDir(dir_.path()).filePath(relative);
    QDir().mkpath(path);
    return path;
}

QString Sandbox::traceFile() const
{
    return dir_.path() + QStringLiteral("/trace.txt");
}

// Keeps what follows the second space: "a b c d" gives "c d". Lines with fewer than two spaces are
// dropped, among them the empty piece after the last newline. A trace file that cannot be opened
// gives an empty list.
QStringList Sandbox::traceSteps() const
{
    QStringList out;
    QFile f(traceFile());
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.count(' ') >= 2) out.append(QString::fromUtf8(line).section(QLatin1Char(' '), 2));
    return out;
}

// ---- hubsim ----------------------------------------------------------------------------------

void Hubsim::ChildProcess::setupChildProcess()
{
    // in the child, before exec: a signal when the thread that started it ends
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

// The first entry is the program, so the list must not be empty. Starting does not wait for the
// child to be usable; ready() does that.
Hubsim::Hubsim(const QStringList& command)
{
    QStringList args = command;
    const QString program = args.takeFirst();
    // Keeps the child's error output out of the lines that pull() collects.
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(program, args);
}

// The prefix words come first, so the program actually started is the prefix's first word, with
// hubsim among its arguments; an empty prefix starts hubsim directly.
std::unique_ptr<Hubsim> Hubsim::network(const QStringList& args)
{
    QStringList all;
    for (const std::string& s : netns::hubExecPrefix()) all << QString::fromStdString(s);
    all << QStringLiteral(VS_BINARY_DIR "/bin/hubsim") << args;
    return std::unique_ptr<Hubsim>(new Hubsim(all));
}

std::unique_ptr<Hubsim> Hubsim::serial(const QStringList& args)
{
    QStringList all{QStringLiteral(VS_BINARY_DIR "/bin/hubsim"), QStringLiteral("--pty")};
    all << args;
    return std::unique_ptr<Hubsim>(new Hubsim(all));
}

std::unique_ptr<Hubsim> Hubsim::serialInHubs(const QStringList& args)
{
    QStringList all;
    for (const std::string& s : netns::hubExecPrefix())
        all << QString::fromStdString(s);
    all << QStringLiteral(VS_BINARY_DIR "/bin/hubsim") << QStringLiteral("--pty") << args;
    return std::unique_ptr<Hubsim>(new Hubsim(all));
}

// Asks the child to end, gives it 10 seconds, then kills it. The second wait collects a killed
// child, so the destructor can block for up to 20 seconds.
Hubsim::~Hubsim()
{
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(10000);
}

// Polls the pipe without waiting and without needing an event loop. Text after the last newline
// stays in partial_ until the rest arrives: "ab\ncd" yields the line "ab" and keeps "cd".
void Hubsim::pull()
{
    process_.waitForReadyRead(0);
    partial_ += process_.readAllStandardOutput().toStdString();
    for (size_t nl; (nl = partial_.find('\n')) != std::string::npos; partial_.erase(0, nl + 1))
        lines_.push_back(partial_.substr(0, nl));
}

// The wait also ends when the child exits, so an early death fails at once instead of using up the
// timeout. The conditions are tested again afterwards because the wait alone does not tell which
// one ended it.
bool Hubsim::ready(int timeoutMs)
{
    return waitFor([&] { return count("UDP ready") > 0 || count("PTY ") > 0 || !running(); }, timeoutMs) && running() &&
           (count("UDP ready") > 0 || count("PTY ") > 0);
}

// The prefix must open the line: "PTY /dev/pts/5" gives "/dev/pts/5". Empty until such a line has
// been read.
QString Hubsim::ptyPath()
{
    for (const std::string& l : lines())
        if (l.rfind("PTY ", 0) == 0) return QString::fromStdString(l.substr(4));
    return QString();
}

// Counts matching lines since the child started, not occurrences; two hits in one line count once,
// and an unfinished line is not seen yet.
int Hubsim::count(const std::string& needle)
{
    pull();
    int n = 0;
    for (const std::string& l : lines_)
        if (l.find(needle) != std::string::npos) ++n;
    return n;
}

std::vector<std::string> Hubsim::lines()
{
    pull();
    return lines_;
}

void Hubsim::command(const std::string& line)
{
    process_.write((line + "\n").c_str());
    // Written now: a hub started before the application object has no working notifiers,
    // so no event loop would ever write it (only a later read that polls the pipes would).
    process_.waitForBytesWritten(10000);
}

QString fullBodySensors()
{
    return QStringLiteral("1,2,3,4,36,37,38,72,90,91,92,93,94,126,127,128,129");
}

// ---- program ---------------------------------------------------------------------------------

Program::Program(Options options) : options_(std::move(options)) {}

Program::~Program()
{
    shutDown();
}

bool Program::start(QString* why)
{
    auto fail = [why](const char* text) {
        if (why) *why = QString::fromLatin1(text);
        return false;
    };
    if (!options_.serialPorts.isEmpty())
        qputenv("VEXO_EXTRA_SERIAL_PORTS", options_.serialPorts.join(QLatin1Char(':')).toLocal8Bit());
    // Only the first start in a process gets here; later ones reuse the object, and their
    // options_.arguments have no effect.
    if (!QCoreApplication::instance()) {
        ProgramArgs& a = programArgs();
        a.text.push_back(QByteArray("VexoSorbel"));
        for (const QString& arg : options_.arguments) a.text.push_back(arg.toLocal8Bit());
        for (QByteArray& t : a.text) a.argv.push_back(t.data());
        // As in main, argv ends with a null pointer that argc does not count.
        a.argv.push_back(nullptr);
        a.argc = int(a.text.size());
        // One application object per process, kept to the end as main keeps it.
        new VexoApplication(a.argc, a.argv.data());
    }
    app_ = VexoApplication::instance();
    if (!app_) return fail("the application object is not the program's");
    {
        YTSettings s;
        // With welcome set, the key is left as stored, not switched on.
        if (!options_.welcome)
            s.setValue(SettingsKey::EnableWelcomeShow, false);
        s.setValue(SettingsKey::EnableWizardShow, false);
        if (options_.storedHost) {
            // As the earlier start left them.
        } else if (options_.hostAddress.isEmpty()) {
            const QString host = hostAddress();
            if (host.isEmpty())
                return fail("no network of its own: the UDP road would reach the LAN");
            // Port 0 lets the system pick a free port. The number is read while the probe holds
            // it, and the socket closes at the end of this branch.
            QUdpSocket probe;
            if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0)) return fail("no free loopback port");
            s.setValue(SettingsKey::SorbelHostAddress, host);
            s.setValue(SettingsKey::SorbelHostPort, probe.localPort());
        } else {
            s.setValue(SettingsKey::SorbelHostAddress, options_.hostAddress);
            // A hostPort of 0 means unset and becomes 7009.
            s.setValue(SettingsKey::SorbelHostPort, options_.hostPort ? options_.hostPort : 7009);
        }
        // Called after the defaults are written, so a test can override any of them.
        if (options_.settings) options_.settings(s);
        s.sync();
    }
    if (!app_->init()) return fail("init failed");
    // Set as soon as init() succeeds, so a failure in the steps below is still cleaned up by
    // shutDown().
    started_ = true;
    window_ = new MainWindow;
    if (!app_->initMainWindow(window_)) return fail("initMainWindow failed");
    window_->show();
    if (options_.beforeDevices) options_.beforeDevices();
    if (!app_->startDevices()) return fail("startDevices failed");
    return true;
}

void Program::shutDown()
{
    if (!started_) return;
    // Cleared first, so an explicit shutDown() followed by the destructor does the work once.
    started_ = false;
    // What the end of the program's event loop does before main goes on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app_->shutdown();
    // The window outlives shutdown() but is gone before releaseMembers() runs.
    delete window_;
    window_ = nullptr;
    app_->releaseMembers();
}

// ---- finders ---------------------------------------------------------------------------------

MainWindow* mainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(w)) return m;
    return nullptr;
}

YTMotionCaptureForm* captureForm()
{
    MainWindow* m = mainWindow();
    return m ? m->captureForm() : nullptr;
}

// Prefers a visible QGLWidget inside the scene and falls back to the scene widget itself; null
// without a window or scene. The class is matched by name, so its header is not needed.
QWidget* sceneView()
{
    MainWindow* m = mainWindow();
    QWidget* scene = m ? m->findChild<QWidget*>(QStringLiteral("YTMotionSceneWidget")) : nullptr;
    if (!scene) return nullptr;
    for (QWidget* w : scene->findChildren<QWidget*>())
        if (w->inherits("QGLWidget") && w->isVisible()) return w;
    return scene;
}

QDialog* dialogTitled(const QString& title)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w))
            if (d->isVisible() && d->windowTitle() == title) return d;
    return nullptr;
}

int actorCount()
{
    return zucore::solver::ActorsManager::instance().actorCount();
}

// The zero timer defers act to the next turn of an event loop, which may be the nested loop of a
// modal dialog opened in the meantime.
void runSoon(std::function<void()> act)
{
    QTimer::singleShot(0, QCoreApplication::instance(), std::move(act));
}

// The work on the list is queued before the key press, so it can run even if the press does not
// return until the dialog closes. True means the button was clicked, not that a connection
// followed.
bool connectFromEquipmentList(QWidget* window, const QString& identity, int timeoutMs, QStringList* rows)
{
    QStringList seen;
    bool pressed = false, done = false;
    runSoon([&] {
        QDialog* list = nullptr;
        if (!pumpUntil([&] { return (list = equipmentList()) != nullptr; }, timeoutMs)) {
            seen << QStringLiteral("(no equipment list)");
            done = true;
            return;
        }
        auto* tree = list->findChild<ytCandidateActorList*>();
        PushButtonItem* connect = nullptr;
        const bool shown = tree && pumpUntil(
                                       [&] {
                                           // Emptied on each pass, so rows reports the last look
                                           // at the list and not a pile of repeats.
                                           seen.clear();
                                           for (int i = 0; i < tree->topLevelItemCount(); ++i) {
                                               QTreeWidgetItem* row = tree->topLevelItem(i);
                                               seen << row->text(0) + "|" + row->text(1);
                                               PushButtonItem* b = tree->connectButton(row);
                                               // identity may match anywhere in column 1, so "12"
                                               // also fits "112"; if several rows fit, the last one
                                               // is taken.
                                               if (b && b->isVisible() && row->text(1).contains(identity)) connect = b;
                                           }
                                           return connect != nullptr;
                                       },
                                       timeoutMs);
        if (!shown) {
            // Closing the list lets a key press held up by its modal loop return.
            list->reject();
            done = true;
            return;
        }
        QTest::mouseClick(connect, Qt::LeftButton);
        pressed = done = true;
    });
    QTest::keyClick(window, Qt::Key_1, Qt::ControlModifier);
    // The queued step holds references to this function's locals and has two waits of timeoutMs
    // each; the third share is margin for it to finish first.
    pumpUntil([&] { return done; }, 3 * timeoutMs);
    if (rows) *rows = seen;
    return pressed;
}

// Reads the current delegate by swapping in null and putting the returned one back, so the manager
// has none between the two calls.
zucore::EquipmentsManagerExt::IEquipmentsDelegate* managerObserver()
{
    auto* m = zucore::EquipmentsManagerExt::instance();
    auto* current = m->setDelegate(nullptr);
    m->setDelegate(current);
    return current;
}

}  // namespace capturerun
