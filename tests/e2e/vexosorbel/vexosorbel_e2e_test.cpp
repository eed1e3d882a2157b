// The real capture program under the display of the test run: start-up order, the shown
// window's object names, the quick-start guide, second starts handing over "Active" and
// "Open <path>", shut-down on SIGTERM in order, and a start after SIGKILL.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "tests/external/kvlib/kv_test_util.h"
#include "tests/support/isolate/ownnetwork.h"
#include "tests/zucore/solver/solver_services.h"
#include "tests/zucore/solver/solver_test_util.h"

namespace {

const QString kProgram = QStringLiteral(VS_BINARY_DIR "/bin/VexoSorbel");
// The sample the build makes for the run command.
const QString kSampleFolder = QStringLiteral(VS_BINARY_DIR "/share/Tavrel/Vexo Sorbel/motionfiles");

// Asks process `pid`'s top-level window titled `title` to close as a window manager's close
// button does (WM_DELETE_WINDOW); false when no such window is on the display. Other test
// programs may show a window of the same title on the same display.
bool closeWindowTitled(const QString& title, qint64 pid)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    auto pidOf = [&](Window w) {
        qint64 out = -1;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) == Success && data) {
            if (n == 1 && format == 32) out = static_cast<qint64>(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return out;
    };
    auto titleOf = [&](Window w) {
        QString out;
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success && data) {
            out = QString::fromUtf8(reinterpret_cast<char*>(data), static_cast<int>(n));
            XFree(data);
        }
        return out;
    };
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(dpy, root, &root, &parent, &children, &count)) {
        // the shown window of that title (an unmapped one may carry it too)
        for (unsigned int i = 0; i < count; ++i) {
            if (titleOf(children[i]) != title || pidOf(children[i]) != pid) continue;
            XWindowAttributes attributes{};
            const bool shown = XGetWindowAttributes(dpy, children[i], &attributes) && attributes.map_state == IsViewable;
            if (shown || !found) found = children[i];
            if (shown) break;
        }
        if (children) XFree(children);
    }
    if (found) {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = found;
        ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, found, False, NoEventMask, &ev);
        XFlush(dpy);
    }
    XCloseDisplay(dpy);
    return found != 0;
}

struct TraceLine
{
    qint64 pid = 0;
    QString text;
};

// One isolated home, runtime and temporary folder per test, a free hub port, trace on.
class VexoE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        solvertest::ensureApp();
        OWN_NETWORK_ADDRESS(host);
        ASSERT_TRUE(root_.isValid());
        for (const char* d : {"home", "home/.config/Tavrel", "data", "cache", "runtime", "tmp"})
            ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(d)));
        ::chmod(QFile::encodeName(root_.filePath("runtime")).constData(), 0700);
        tracePath_ = root_.filePath("trace.txt");
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("HOME", root_.filePath("home"));
        env_.insert("XDG_CONFIG_HOME", root_.filePath("home/.config"));
        env_.insert("XDG_DATA_HOME", root_.filePath("data"));
        env_.insert("XDG_CACHE_HOME", root_.filePath("cache"));
        env_.insert("XDG_RUNTIME_DIR", root_.filePath("runtime"));
        env_.insert("VEXO_INSTANCE_FOLDER", root_.filePath("runtime"));
        env_.insert("TMPDIR", root_.filePath("tmp"));
        env_.insert("VEXO_TRACE_FILE", tracePath_);
        env_.remove("LocalServerName");
        // A free port for the hub socket, so that parallel runs never collide.
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        const quint16 port = probe.localPort();
        probe.close();
        QSettings store(root_.filePath("home/.config/Tavrel/Vexo.conf"), QSettings::NativeFormat);
        store.setValue("Settings/General/SorbelHostAddress", QString::fromStdString(host));
        store.setValue("Settings/General/SorbelHostPort", port);
        // the welcome is application-modal: these runs talk to the main window
        store.setValue("UILayout3/EnableWelcomeShow", false);
        store.sync();
    }

    void TearDown() override
    {
        for (QProcess* p : processes_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
            delete p;
        }
        // The guides of killed instances end when their parent goes; wait for them.
        waitFor([this] { return countOf("wizard started") <= countOf("wizard exit"); }, 20000);
    }

    QProcess* start(const QStringList& args = {})
    {
        auto* p = new QProcess;
        p->setProcessEnvironment(env_);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->setStandardOutputFile(QProcess::nullDevice());
        p->start(kProgram, args);
        processes_.append(p);
        return p;
    }

    QList<TraceLine> trace() const
    {
        QList<TraceLine> out;
        QFile f(tracePath_);
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& raw : f.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw);
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() < 3) continue;
            out.append({parts.at(1).toLongLong(), line.section(QLatin1Char(' '), 2)});
        }
        return out;
    }

    QStringList textsOf(qint64 pid) const
    {
        QStringList out;
        for (const TraceLine& l : trace())
            if (l.pid == pid) out.append(l.text);
        return out;
    }

    int countOf(const QString& text) const
    {
        int n = 0;
        for (const TraceLine& l : trace())
            if (l.text == text) ++n;
        return n;
    }

    bool hasLine(qint64 pid, const QString& text) const { return textsOf(pid).contains(text); }

    template <class F>
    static bool waitFor(F done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(50);
        }
        return true;
    }

    // Waits until an instance has finished starting, its guide included.
    void waitStarted(QProcess* p)
    {
        ASSERT_TRUE(p->waitForStarted(30000));
        const qint64 pid = p->processId();
        ASSERT_TRUE(waitFor([&] { return hasLine(pid, "start started") || p->state() == QProcess::NotRunning; }, 120000))
            << textsOf(pid).join('\n').toStdString();
        ASSERT_TRUE(hasLine(pid, "start started")) << textsOf(pid).join('\n').toStdString();
    }

    // A short one-performer recording written by the solver library itself.
    QString writeRecording(const QString& name)
    {
        using namespace zucore::solver;
        solvertest::SolverServices::startUp(root_.filePath("solverdata").toStdString());
        KVTestSetWallClock(1767225600000000LL);
        EXPECT_EQ(KVCreateAvatar(), 0);
        KVSetAvatarName(0, "Char00");
        for (const kvt::Bind& b : kvt::fullBody()) KVBindSensor(0, b.bone, b.sensor);
        const std::string recorded = KVExportRawData();
        for (int k = 0; k < 40 && !recorded.empty(); ++k) {
            std::vector<uint8_t> buf;
            for (const kvt::Bind& b : kvt::fullBody()) {
                kvt::WireSample s[2];
                s[0].q = s[1].q = kvt::sensorFor(b.bone, kvt::Qd{});
                s[0].acc[2] = s[1].acc[2] = 1.0;
                uint8_t f[37];
                kvt::packFrame(f, static_cast<uint8_t>(k), b.sensor, s);
                buf.insert(buf.end(), f, f + 37);
            }
            KVPushDataForAvatar(0, buf.data(), static_cast<int>(buf.size()));
        }
        KVStopExportRawData();
        while (KVGetAvatarCount() > 0) KVRemoveAvatar(KVGetAvatarCount() - 1);
        solvertest::SolverServices::shutDown();
        if (recorded.empty()) return QString();
        const QString target = root_.filePath(name);
        QFile::remove(target);
        EXPECT_TRUE(QFile::rename(QString::fromLocal8Bit(recorded.c_str()), target));
        return target;
    }

    QTemporaryDir root_;
    QString tracePath_;
    QProcessEnvironment env_;
    QList<QProcess*> processes_;
};

TEST_F(VexoE2E, StartsHandsOverSecondStartsAndShutsDownInOrder)
{
    QProcess* first = start();
    waitStarted(first);
    const qint64 pid = first->processId();

    // Start-up steps in order, and the shown window's object names.
    const QStringList steps = textsOf(pid);
    const int init = steps.indexOf("start init");
    const int window = steps.indexOf("start initMainWindow");
    const int devices = steps.indexOf("start startDevices");
    EXPECT_TRUE(init >= 0 && init < window && window < devices) << steps.join('\n').toStdString();
    ASSERT_TRUE(waitFor([&] {
        for (const QString& s : textsOf(pid))
            if (s.startsWith("shown ")) return true;
        return false;
    }, 30000));
    QStringList shown;
    for (const QString& s : textsOf(pid))
        if (s.startsWith("shown ")) shown = s.mid(6).split(',');
    for (const char* name : {"VexoMainWindow", "MainMenuBar", "BvhSceneWidget", "File", "Help", "LayoutMenu",
                             "LayoutActionGroup", "LayoutBeforeAction", "dockPanels", "statusBarAction", "MotionCaptureToolBar"})
        EXPECT_TRUE(shown.contains(QString::fromLatin1(name))) << name;
    // The quick-start guide connected and asked for the language.
    EXPECT_TRUE(hasLine(pid, "guide connected"));
    EXPECT_TRUE(waitFor([&] { return countOf("wizard started") == 1; }, 30000));

    // A second start without arguments hands over "Active" and ends with 0: its work is done.
    QProcess* second = start();
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return hasLine(pid, "record Active"); }, 30000));

    // A third start with a recording makes the first open it.
    const QString take = writeRecording("WALK.raw");
    EXPECT_FALSE(take.isEmpty()) << "the solver library wrote no recording";
    if (!take.isEmpty()) {
        QProcess* third = start({take});
        ASSERT_TRUE(third->waitForFinished(60000));
        EXPECT_EQ(third->exitCode(), 0);
        EXPECT_TRUE(waitFor([&] { return hasLine(pid, "opened " + take); }, 60000)) << textsOf(pid).join('\n').toStdString();
        EXPECT_TRUE(waitFor([&] { return hasLine(pid, "title WALK.raw - Vexo Sorbel"); }, 30000))
            << textsOf(pid).join('\n').toStdString();
        EXPECT_TRUE(hasLine(pid, "record Open " + take));
    }

    // SIGTERM closes through the normal close; the guide is told to close.
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(120000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return countOf("wizard closed") == 1 && countOf("wizard exit 0") == 1; }, 30000));
    const QStringList down = textsOf(pid);
    const QStringList order = {"close accepted",          "shutdown closeFile 0",         "shutdown shortcuts saved",
                               "shutdown modules released", "shutdown devices released",   "shutdown closeFile 1",
                               "shutdown actors released", "shutdown output pipe released", "shutdown play controller", "shutdown solver released",
                               "shutdown translator removed", "shutdown window deleted",   "shutdown members released",
                               "exit 0"};
    int last = -1;
    for (const QString& step : order) {
        const int at = down.indexOf(step);
        EXPECT_GT(at, last) << step.toStdString() << "\n" << down.join('\n').toStdString();
        last = qMax(last, at);
    }
}

TEST_F(VexoE2E, KilledInstanceNeverBlocksTheNextStart)
{
    QProcess* first = start();
    waitStarted(first);
    ::kill(static_cast<pid_t>(first->processId()), SIGKILL);
    ASSERT_TRUE(first->waitForFinished(30000));

    QProcess* next = start();
    waitStarted(next);
    // The server's socket file is the user's alone, in the user's runtime folder.
    const QString socket = QDir(root_.filePath("runtime"))
                               .filePath("TAVREL#VEXO_SORBEL#PROCESS_MESSAGE_SERVER" + QString::number(::getuid()));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(socket).constData(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    ::kill(static_cast<pid_t>(next->processId()), SIGTERM);
    ASSERT_TRUE(next->waitForFinished(120000));
    EXPECT_EQ(next->exitCode(), 0);
}

TEST_F(VexoE2E, OpensTheBuiltSampleAndClosingTheWindowEndsWithZero)
{
    // A copy, so that nothing the program writes beside a recording touches the build's own.
    const QString name = QStringLiteral("Sample_202601010000");
    for (const char* suffix : {".raw", ".xml"}) {
        const QString from = kSampleFolder + "/" + name + suffix;
        ASSERT_TRUE(QFileInfo::exists(from)) << from.toStdString() << " (built by the sample_recording target)";
        ASSERT_TRUE(QFile::copy(from, root_.filePath(name + suffix)));
    }
    const QString sample = root_.filePath(name + ".raw");
    const auto bytesOf = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray sideFile = bytesOf(root_.filePath(name + ".xml"));
    QProcess* p = start({sample});
    waitStarted(p);
    const qint64 pid = p->processId();
    EXPECT_TRUE(waitFor([&] { return hasLine(pid, "opened " + sample); }, 60000)) << textsOf(pid).join('\n').toStdString();
    const QString title = name + ".raw - Vexo Sorbel";
    ASSERT_TRUE(waitFor([&] { return hasLine(pid, "title " + title); }, 30000)) << textsOf(pid).join('\n').toStdString();

    // The user closes the window: no question with a recording open, and the program ends with 0.
    ASSERT_TRUE(waitFor([&] { return closeWindowTitled(title, pid); }, 30000));
    ASSERT_TRUE(p->waitForFinished(120000)) << textsOf(pid).join('\n').toStdString();
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_TRUE(hasLine(pid, "exit 0"));
    // Opened and closed without a change: its side file is as it was.
    EXPECT_EQ(bytesOf(root_.filePath(name + ".xml")), sideFile);
}

// Under a file-size limit ("ulimit -f") smaller than the shipped sample, the first start's
// copy of the sample fails instead of killing the program: the user is told once with the
// folder and the reason, no part of the sample is left, and the program runs and ends in order.
TEST_F(VexoE2E, UnderAFileSizeLimitTheFirstStartTellsTheSampleCouldNotBeCopiedAndRunsOn)
{
    ASSERT_GT(QFileInfo(kSampleFolder + "/Sample_202601010000.raw").size(), 256 * 1024)
        << "built by the sample_recording target";
    // Boxes the script does not answer are written to the trace and answered at once.
    const QString script = root_.filePath("script.txt");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    env_.insert("VEXO_TEST_SCRIPT", script);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = std::min<rlim_t>(256 * 1024, old.rlim_max);
    // The program is started under the limit; the test's own handling of its signal stays.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QProcess* p = start();
    const bool started = p->waitForStarted(30000);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_TRUE(started);
    const qint64 pid = p->processId();
    ASSERT_TRUE(waitFor([&] { return hasLine(pid, "start started") || p->state() == QProcess::NotRunning; }, 120000));
    ASSERT_EQ(p->state(), QProcess::Running) << "exit status " << p->exitStatus() << ", code " << p->exitCode() << "\n"
                                             << textsOf(pid).join('\n').toStdString();
    const QString motionFiles = root_.filePath("home/Documents/Tavrel/Vexo Sorbel/Motion Files");
    const QString told = QStringLiteral("The files shipped with the program could not be copied into %1: %2.")
                             .arg(motionFiles, QString::fromLocal8Bit(std::strerror(EFBIG)));
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QString& l : textsOf(pid))
                if (l.startsWith("test script unexpected prompt") && l.contains(told))
                    return true;
            return false;
        },
        60000))
        << textsOf(pid).join('\n').toStdString();
    int boxes = 0;
    for (const QString& l : textsOf(pid))
        if (l.contains("could not be copied"))
            ++boxes;
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(QDir(motionFiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(motionFiles).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(p->waitForFinished(120000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
}

// A take whose end record gave way to a long damaged stretch (every byte 0xFD), named on the
// command line: the user closes the window while it is looked through, the opening is given
// up and the program ends with 0, the take not opened.
TEST_F(VexoE2E, ClosingTheWindowDuringABusyOpenEndsTheProgram)
{
    const QString name = QStringLiteral("Sample_202601010000");
    QFile source(kSampleFolder + "/" + name + ".raw");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << source.fileName().toStdString();
    const QByteArray bytes = source.readAll();
    const int end = bytes.lastIndexOf("END ");
    ASSERT_GT(end, 0);
    const QString damaged = root_.filePath("damaged.raw");
    {
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        ASSERT_EQ(out.write(bytes.left(end)), end);
        const QByteArray block(1 << 20, char(0xFD));
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(out.write(block), block.size());
    }
    QProcess* p = start({damaged});
    ASSERT_TRUE(p->waitForStarted(30000));
    const qint64 pid = p->processId();
    ASSERT_TRUE(waitFor([&] { return hasLine(pid, "opening " + damaged); }, 120000))
        << textsOf(pid).join('\n').toStdString();
    // the window as it is titled while the take is looked through
    QString title = QStringLiteral("Vexo Sorbel");
    for (const QString& line : textsOf(pid))
        if (line.startsWith(QLatin1String("title ")))
            title = line.mid(6);
    ASSERT_TRUE(waitFor([&] { return closeWindowTitled(title, pid); }, 30000));
    ASSERT_TRUE(p->waitForFinished(120000)) << textsOf(pid).join('\n').toStdString();
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_TRUE(hasLine(pid, "open given up " + damaged)) << textsOf(pid).join('\n').toStdString();
    EXPECT_FALSE(hasLine(pid, "opened " + damaged));
    EXPECT_TRUE(hasLine(pid, "exit 0"));
}

// The X window the guide's window stays above (WM_TRANSIENT_FOR) and the process that shows
// that window; 0 and -1 while no window titled `title` is on the display.
struct TransientOf {
    unsigned long parent = 0;
    qint64 parentPid = -1;
};

TransientOf transientOfWindowTitled(const QString& title)
{
    TransientOf out;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return out;
    const Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    const Atom wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    Window root = DefaultRootWindow(dpy), parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(dpy, root, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            Atom type;
            int format;
            unsigned long n, after;
            unsigned char* data = nullptr;
            QString name;
            if (XGetWindowProperty(
                    dpy, children[i], netName, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success &&
                data) {
                name = QString::fromUtf8(reinterpret_cast<char*>(data), static_cast<int>(n));
                XFree(data);
            }
            Window over = 0;
            if (!name.startsWith(title) || !XGetTransientForHint(dpy, children[i], &over) || !over)
                continue;
            out.parent = over;
            data = nullptr;
            if (XGetWindowProperty(dpy, over, wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
                    Success &&
                data) {
                if (n == 1 && format == 32)
                    out.parentPid = static_cast<qint64>(*reinterpret_cast<unsigned long*>(data));
                XFree(data);
            }
            break;
        }
        if (children)
            XFree(children);
    }
    XCloseDisplay(dpy);
    return out;
}

// Under a temporary folder whose path is 100 characters long (too long for a socket's path
// with the server's name) the program starts, its guide comes up above its window, and a
// second start hands its recording over.
TEST_F(VexoE2E, UnderALongTemporaryFolderItStartsAndASecondStartHandsItsFileOver)
{
    QString tmp = root_.filePath("tmp/");
    tmp += QString(100 - tmp.size(), QLatin1Char('t'));
    ASSERT_EQ(tmp.size(), 100);
    ASSERT_TRUE(QDir().mkpath(tmp));
    env_.insert("TMPDIR", tmp);

    QProcess* first = start();
    ASSERT_NO_FATAL_FAILURE(waitStarted(first));
    const qint64 pid = first->processId();
    EXPECT_TRUE(hasLine(pid, "guide connected")) << textsOf(pid).join('\n').toStdString();
    EXPECT_TRUE(waitFor([&] { return countOf("wizard started") == 1; }, 30000));
    // The guide's window stays above the program's window.
    TransientOf over;
    EXPECT_TRUE(waitFor([&] { return (over = transientOfWindowTitled("Quick Start Guide")).parentPid == pid; }, 30000))
        << "the guide stays above window " << over.parent << " of process " << over.parentPid;

    const QString take = writeRecording("LONGTMP.raw");
    ASSERT_FALSE(take.isEmpty()) << "the solver library wrote no recording";
    QProcess* second = start({take});
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(waitFor([&] { return hasLine(pid, "opened " + take); }, 60000))
        << textsOf(pid).join('\n').toStdString();

    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(120000));
    EXPECT_EQ(first->exitCode(), 0);
}

// Every start of the user's meets the running copy, whatever runtime, temporary and home
// folder it was given (a desktop, a terminal, ssh or a service may each give others).
TEST_F(VexoE2E, EveryStartMeetsTheRunningCopyWhateverItsRuntimeTemporaryAndHomeFolders)
{
    QProcess* first = start();
    waitStarted(first);
    const qint64 pid = first->processId();
    for (const char* d : {"runtime2", "open", "tmp2", "home2/.config/Tavrel"})
        ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(d)));
    ::chmod(QFile::encodeName(root_.filePath("runtime2")).constData(), 0700);
    ::chmod(QFile::encodeName(root_.filePath("open")).constData(), 0755);
    QFile::copy(root_.filePath("home/.config/Tavrel/Vexo.conf"), root_.filePath("home2/.config/Tavrel/Vexo.conf"));
    struct Case {
        const char* what;
        const char* variable;
        QString value;  // null: unset
    };
    const Case cases[] = {
        {"without XDG_RUNTIME_DIR", "XDG_RUNTIME_DIR", QString()},
        {"with another runtime folder", "XDG_RUNTIME_DIR", root_.filePath("runtime2")},
        {"with a runtime folder open to others", "XDG_RUNTIME_DIR", root_.filePath("open")},
        {"with another TMPDIR", "TMPDIR", root_.filePath("tmp2")},
        {"without TMPDIR", "TMPDIR", QString()},
        {"with another home", "HOME", root_.filePath("home2")},
    };
    const QProcessEnvironment firsts = env_;
    int records = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        env_ = firsts;
        if (c.value.isNull())
            env_.remove(QString::fromLatin1(c.variable));
        else
            env_.insert(QString::fromLatin1(c.variable), c.value);
        if (QLatin1String(c.variable) == QLatin1String("HOME"))
            env_.insert("XDG_CONFIG_HOME", c.value + "/.config");
        QProcess* second = start();
        const bool ended = second->waitForFinished(60000);
        EXPECT_TRUE(ended) << "a second copy runs";
        if (!ended) {
            second->kill();
            second->waitForFinished(30000);
            continue;
        }
        EXPECT_EQ(second->exitCode(), 0);
        ++records;
        EXPECT_TRUE(waitFor([&] { return textsOf(pid).count("record Active") == records; }, 30000))
            << textsOf(pid).join('\n').toStdString();
    }
    env_ = firsts;
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    ASSERT_TRUE(first->waitForFinished(120000));
    EXPECT_EQ(first->exitCode(), 0);
}

// A start that cannot begin (an instance holds the lock but does not answer) says why on
// stderr and ends with -1.
TEST_F(VexoE2E, AStartThatCannotBeginSaysWhyOnStderr)
{
    const QString runtime = root_.filePath("runtime");
    QLockFile held(QDir(runtime).filePath(QStringLiteral("vexo-sorbel-%1.lock").arg(::getuid())));
    ASSERT_TRUE(held.tryLock(0));
    auto* p = new QProcess;
    processes_.append(p);
    QProcessEnvironment env = env_;
    env.insert("QT_QPA_PLATFORM", "offscreen");  // no box to answer: stderr says it
    p->setProcessEnvironment(env);
    p->start(kProgram, QStringList());
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 255);
    const QString err = QString::fromLocal8Bit(p->readAllStandardError());
    const QString socket =
        QDir(runtime).filePath("TAVREL#VEXO_SORBEL#PROCESS_MESSAGE_SERVER" + QString::number(::getuid()));
    EXPECT_TRUE(err.contains(QStringLiteral("Vexo Sorbel is already running (process %1) but does not answer on %2.")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(socket)))
        << err.toStdString();
    held.unlock();
}

// A start refused because its socket folder cannot be the user's alone says why in the
// language of the program, the folder's fault included.
TEST_F(VexoE2E, ARefusedFolderIsToldInTheProgramsLanguage)
{
    const QString real = root_.filePath("real");
    const QString linked = root_.filePath("linked");
    const QString open = root_.filePath("open");
    const QString file = root_.filePath("plain");
    ASSERT_TRUE(QDir().mkpath(real) && QDir().mkpath(open));
    ::chmod(QFile::encodeName(real).constData(), 0700);
    ::chmod(QFile::encodeName(open).constData(), 0755);
    ASSERT_EQ(::symlink(QFile::encodeName(real).constData(), QFile::encodeName(linked).constData()), 0);
    QFile plain(file);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    struct Case {
        const char* language;
        QString folder;
        QString said;
    };
    const QString en = QStringLiteral(
        "Vexo Sorbel cannot start: there is no folder of this user's alone for the socket through which a second "
        "start reaches it (%1).");
    const QString zh = QStringLiteral("Vexo Sorbel 无法启动：没有仅属于本用户的文件夹来存放供第二次启动联系它的套接字（%1）。");
    const Case cases[] = {
        {"en_us", linked, en.arg(linked + " is a symbolic link, not a folder")},
        {"en_us", open, en.arg(open + " is open to other users")},
        {"en_us", file, en.arg(file + " is not a folder")},
        {"zh_cn", linked, zh.arg(linked + QStringLiteral(" 是符号链接，不是文件夹"))},
        {"zh_cn", open, zh.arg(open + QStringLiteral(" 对其他用户开放"))},
        {"zh_cn", file, zh.arg(file + QStringLiteral(" 不是文件夹"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.folder.toStdString());
        {
            QSettings store(root_.filePath("home/.config/Tavrel/Vexo.conf"), QSettings::NativeFormat);
            store.setValue("UserTrack/Languagecurrentlang", QString::fromLatin1(c.language));
        }
        auto* p = new QProcess;
        processes_.append(p);
        QProcessEnvironment env = env_;
        env.insert("QT_QPA_PLATFORM", "offscreen");  // no box to answer: stderr says it
        env.insert("VEXO_INSTANCE_FOLDER", c.folder);
        p->setProcessEnvironment(env);
        p->start(kProgram, QStringList());
        ASSERT_TRUE(p->waitForFinished(60000));
        EXPECT_EQ(p->exitCode(), 255);
        const QString err = QString::fromUtf8(p->readAllStandardError());
        EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
    }
}

// A recording named on the command line that does not exist, after an option or alone, is
// told with its path on stderr and in the status bar and the program starts.
TEST_F(VexoE2E, AMissingFileOnTheCommandLineIsTold)
{
    const QString missing = root_.filePath("nonexistent.raw");
    for (const QStringList& args : {QStringList{missing}, QStringList{"--3E5B1C07-92D4-4F60-A1B8-7C3D90E2F654", missing}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        auto* p = new QProcess;
        processes_.append(p);
        p->setProcessEnvironment(env_);
        p->setStandardOutputFile(QProcess::nullDevice());
        const QString errPath = root_.filePath(QStringLiteral("stderr-%1.txt").arg(args.size()));
        p->setStandardErrorFile(errPath);
        p->start(kProgram, args);
        waitStarted(p);
        const qint64 pid = p->processId();
        EXPECT_TRUE(hasLine(pid, "unopened " + missing)) << textsOf(pid).join('\n').toStdString();
        ::kill(static_cast<pid_t>(pid), SIGTERM);
        ASSERT_TRUE(p->waitForFinished(120000));
        // a crash's exit code is its signal: the steps it had reached tell where it ended
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit) << textsOf(pid).join('\n').toStdString();
        EXPECT_EQ(p->exitCode(), 0) << textsOf(pid).join('\n').toStdString();
        QFile errFile(errPath);
        ASSERT_TRUE(errFile.open(QIODevice::ReadOnly));
        const QString err = QString::fromUtf8(errFile.readAll());
        EXPECT_TRUE(err.contains(
            QStringLiteral("The file %1 named on the command line is not opened: it does not exist.").arg(missing)))
            << err.toStdString();
    }
}

}  // namespace
