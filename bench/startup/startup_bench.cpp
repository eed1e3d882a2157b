// The capture program's start-up, from the time stamps of its trace: process start to the
// main window shown, shown to its first paint, and process start to the end of the
// start-up, for this tree's program and (with --peer) another build of it started
// alternately in the same run. Each start has its own settings root (no welcome, no guide,
// a free port). Prints each round, the medians and whether the goals hold.
//
// It runs on a display of its own (it starts itself again under xvfb-run -a), twice: on the
// bare display, then with openbox managing it (a window manager maps the window later and
// the first paint can then wait for work that followed the show). Without openbox the second
// half is skipped with the reason.
#include "bench/privateroot.h"
#include "common/usage/usage.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

struct Round {
    qint64 toShown = -1;  // process start to "shown"
    qint64 toPainted = -1;  // "shown" to "painted"
    qint64 total = -1;  // process start to "start started"
};

// The first time stamp of the trace line whose text (after stamp and process id) starts with `text`.
qint64 stamp(const QByteArray& trace, const QByteArray& text)
{
    for (const QByteArray& line : trace.split('\n')) {
        const int a = line.indexOf(' ');
        const int b = a < 0 ? -1 : line.indexOf(' ', a + 1);
        if (b > 0 && line.mid(b + 1).startsWith(text))
            return line.left(a).toLongLong();
    }
    return -1;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

Round startOnce(const QString& program, const QString& root)
{
    benchroot::prepare(root);
    const QString trace = QDir(root).filePath(QStringLiteral("trace.txt"));
    const QProcessEnvironment env = benchroot::environment(root, trace);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    p.start(program, QStringList());
    Round r;
    QElapsedTimer waited;
    waited.start();
    QByteArray text;
    while (waited.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        text = readAll(trace);
        if (stamp(text, "start started") >= 0)
            break;
        QThread::msleep(10);
    }
    // the first paint can come after the start-up's end in a build that waits for nothing
    QElapsedTimer more;
    more.start();
    while (stamp(text, "painted") < 0 && p.state() != QProcess::NotRunning && more.elapsed() < 2000) {
        QThread::msleep(10);
        text = readAll(trace);
    }
    const qint64 shown = stamp(text, "shown "), painted = stamp(text, "painted"), end = stamp(text, "start started");
    if (shown >= 0)
        r.toShown = shown - started;
    if (shown >= 0 && painted >= 0)
        r.toPainted = painted - shown;
    if (end >= 0)
        r.total = end - started;
    if (p.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(10000);
    }
    return r;
}

using benchroot::median;

void printRow(const char* what, const std::vector<qint64>& v)
{
    benchroot::printRow(what, v, 30);
}

const char* const kOwnDisplay = "VS_BENCH_STARTUP_OWN_DISPLAY";

// Starts this program again, with the same arguments, under xvfb-run on a display of its own
// (so that the window manager it starts touches no other display); returns its exit code.
int runOnOwnDisplay(const QStringList& args)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) {
        std::fprintf(stderr, "bench_startup: xvfb-run not found (apt-get install xvfb)\n");
        return 1;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOwnDisplay), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList xvfbArgs{QStringLiteral("-a"), QStringLiteral("-s"),
        QStringLiteral("-screen 0 1280x800x24 +extension GLX -noreset"), QCoreApplication::applicationFilePath()};
    xvfbArgs += args.mid(1);
    p.start(xvfb, xvfbArgs);
    if (!p.waitForStarted(10000))
        return 1;
    p.waitForFinished(-1);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
}

// openbox managing the display; stopped when this goes.
class WindowManager
{
public:
    // Empty when it runs, else why not.
    QString start(const QString& folder)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (program.isEmpty())
            return QStringLiteral("openbox not found (apt-get install -y openbox)");
        // openbox runs its start-up command once it manages the screen
        const QString ready = QDir(folder).filePath(QStringLiteral("wm-ready"));
        p_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p_.setStandardErrorFile(QDir(folder).filePath(QStringLiteral("wm.log")));
        p_.start(program, {QStringLiteral("--startup"), QStringLiteral("touch %1").arg(ready)});
        if (!p_.waitForStarted(10000))
            return QStringLiteral("openbox did not start");
        QElapsedTimer waited;
        waited.start();
        while (!QFileInfo::exists(ready) && waited.elapsed() < 20000 && p_.state() == QProcess::Running)
            QThread::msleep(20);
        if (!QFileInfo::exists(ready))
            return QStringLiteral("openbox did not take the display");
        return QString();
    }
    ~WindowManager()
    {
        if (p_.state() == QProcess::NotRunning)
            return;
        p_.terminate();
        if (!p_.waitForFinished(10000)) {
            p_.kill();
            p_.waitForFinished(10000);
        }
    }

private:
    QProcess p_;
};

struct Figures {
    std::vector<qint64> shown, painted, total, peerShown, peerPainted, peerTotal;
};

Figures runRounds(int rounds, const QString& peer, const QString& folder)
{
    Figures f;
    for (int round = 0; round < rounds; ++round) {
        const Round r = startOnce(QStringLiteral(VS_VEXO), QDir(folder).filePath(QStringLiteral("own-%1").arg(round)));
        f.shown.push_back(r.toShown);
        f.painted.push_back(r.toPainted);
        f.total.push_back(r.total);
        if (peer.isEmpty())
            continue;
        const Round q = startOnce(peer, QDir(folder).filePath(QStringLiteral("peer-%1").arg(round)));
        f.peerShown.push_back(q.toShown);
        f.peerPainted.push_back(q.toPainted);
        f.peerTotal.push_back(q.total);
    }
    return f;
}

// Prints the rounds and the goals; 0 when they hold, 3 when one is missed, 1 when a program
// gave no figures.
int report(const char* title, const Figures& f, bool withPeer, bool smoke)
{
    std::printf("%s\nrounds (ms)\n", title);
    printRow("start to shown", f.shown);
    printRow("shown to first paint", f.painted);
    printRow("start-up total", f.total);
    if (withPeer) {
        printRow("peer start to shown", f.peerShown);
        printRow("peer shown to first paint", f.peerPainted);
        printRow("peer start-up total", f.peerTotal);
    }
    const qint64 p = median(f.painted), t = median(f.total), pt = median(f.peerTotal);
    const bool started = p >= 0 && t >= 0 && (!withPeer || pt >= 0);
    const bool paintOk = p >= 0 && p <= 100;
    std::printf(
        "shown to first paint: %lld ms (goal <= 100 ms): %s\n", static_cast<long long>(p), paintOk ? "met" : "MISSED");
    bool totalOk = true;
    if (withPeer) {
        totalOk = t >= 0 && pt > 0 && t * 100 <= pt * 105;
        std::printf("start-up total: %lld ms against the peer's %lld ms (goal <= 1.05 x): %s\n",
            static_cast<long long>(t), static_cast<long long>(pt), totalOk ? "met" : "MISSED");
    }
    if (smoke)
        return started ? 0 : 1;
    return !started ? 1 : paintOk && totalOk ? 0 : 3;
}

}  // namespace

const char* const kUsage = "usage: bench_startup [--smoke] [--rounds N] [--peer <program>]\n"
                           "The capture program's start-up under a display (xvfb-run -a bench_startup): process start\n"
                           "to the main window shown, shown to its first paint, and process start to the end of the\n"
                           "start-up, beside another build given with --peer. --smoke runs one round and checks only\n"
                           "that the programs start. VS_BENCH_KEEP=1 keeps the traces. --help prints this text.\n";

int main(int argc, char** argv)
{
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int rounds = 5;
    bool smoke = false;
    QString peer;
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--smoke"))
            smoke = true;
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--peer") && i + 1 < args.size())
            peer = args[++i];
        else {
            std::fprintf(stderr, "usage: bench_startup [--smoke] [--rounds N] [--peer <program>]\n");
            return 2;
        }
    }
    if (smoke)
        rounds = 1;
    if (!qEnvironmentVariableIsSet(kOwnDisplay))
        return runOnOwnDisplay(args);
    QTemporaryDir dir;
    // VS_BENCH_KEEP=1 keeps the folder with the traces for a look at the steps.
    dir.setAutoRemove(!qEnvironmentVariableIsSet("VS_BENCH_KEEP"));
    if (!dir.isValid())
        return 1;
    if (!dir.autoRemove())
        std::printf("traces kept in %s\n", qPrintable(dir.path()));
    const QString bare = dir.filePath(QStringLiteral("bare")), managed = dir.filePath(QStringLiteral("openbox"));
    QDir().mkpath(bare);
    QDir().mkpath(managed);
    const int bareResult = report("without a window manager", runRounds(rounds, peer, bare), !peer.isEmpty(), smoke);
    WindowManager wm;
    const QString why = wm.start(managed);
    if (!why.isEmpty()) {
        std::printf("with a window manager: skipped (%s)\n", qPrintable(why));
        return bareResult;
    }
    const int managedResult =
        report("with a window manager (openbox)", runRounds(rounds, peer, managed), !peer.isEmpty(), smoke);
    return std::max(bareResult, managedResult);
}
