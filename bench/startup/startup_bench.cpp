// The capture program's start-up, from the time stamps of its trace: process start to the
// main window shown, shown to its first paint, and process start to the end of the
// start-up, for this tree's program and (with --peer) another build of it started
// alternately in the same run. Each start has its own settings root (no welcome, no guide,
// a free port). Prints each round, the medians and whether the goals hold.
#include "bench/privateroot.h"
#include "common/usage/usage.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSettings>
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
    QTemporaryDir dir;
    // VS_BENCH_KEEP=1 keeps the folder with the traces for a look at the steps.
    dir.setAutoRemove(!qEnvironmentVariableIsSet("VS_BENCH_KEEP"));
    if (!dir.isValid())
        return 1;
    if (!dir.autoRemove())
        std::printf("traces kept in %s\n", qPrintable(dir.path()));
    std::vector<qint64> shown, painted, total, peerShown, peerTotal;
    for (int round = 0; round < rounds; ++round) {
        const Round r = startOnce(QStringLiteral(VS_VEXO), dir.filePath(QStringLiteral("own-%1").arg(round)));
        shown.push_back(r.toShown);
        painted.push_back(r.toPainted);
        total.push_back(r.total);
        if (peer.isEmpty())
            continue;
        const Round q = startOnce(peer, dir.filePath(QStringLiteral("peer-%1").arg(round)));
        peerShown.push_back(q.toShown);
        peerTotal.push_back(q.total);
    }
    std::printf("rounds (ms)\n");
    printRow("start to shown", shown);
    printRow("shown to first paint", painted);
    printRow("start-up total", total);
    if (!peer.isEmpty()) {
        printRow("peer start to shown", peerShown);
        printRow("peer start-up total", peerTotal);
    }
    const qint64 p = median(painted), t = median(total), pt = median(peerTotal);
    const bool started = p >= 0 && t >= 0 && (peer.isEmpty() || pt >= 0);
    const bool paintOk = p >= 0 && p <= 100;
    std::printf(
        "shown to first paint: %lld ms (goal <= 100 ms): %s\n", static_cast<long long>(p), paintOk ? "met" : "MISSED");
    bool totalOk = true;
    if (!peer.isEmpty()) {
        totalOk = t >= 0 && pt > 0 && t * 100 <= pt * 105;
        std::printf("start-up total: %lld ms against the peer's %lld ms (goal <= 1.05 x): %s\n",
            static_cast<long long>(t), static_cast<long long>(pt), totalOk ? "met" : "MISSED");
    }
    if (smoke)
        return started ? 0 : 1;
    return !started ? 1 : paintOk && totalOk ? 0 : 3;
}
