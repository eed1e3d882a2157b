// Harvester's start-up, from the time stamps of the trace: the process started by this
// program (its parent, answering at once) to the wizard shown, against a program of the
// same libraries that shows an empty wizard; and File > Import... in the running capture
// program to the wizard shown. Prints each round, the medians and whether the goals hold.
#include "bench/privateroot.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QUdpSocket>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

#include "common/usage/usage.h"
#include "tools/sdcardgen/sdcardgen.h"

namespace {

constexpr int kRounds = 5;

// ---- the parent's frames, encoded here ----

QByteArray varint(uint64_t v)
{
    // Seven bits per byte, lowest group first, with the top bit set on each byte but the last. 300
    // becomes AC 02, and 0 still gives one byte.
    QByteArray out;
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
    return out;
}

// A length-delimited protobuf field (wire type 2): tag, length, bytes. field(1, "AB") gives 0A 02
// 41 42.
QByteArray field(int number, const QByteArray& bytes)
{
    return varint(uint64_t(number) << 3 | 2) + varint(uint64_t(bytes.size())) + bytes;
}

QByteArray answer(int type, const QByteArray& body)
{
    // The tags 08 and 10 are fields 1 and 2 as varints. The body follows its length directly,
    // without a tag of its own, so a 3-byte body of type 1 gives 08 01 10 03 and then the body.
    return QByteArray("\x08", 1) + varint(uint64_t(type)) + QByteArray("\x10", 1) + varint(uint64_t(body.size())) +
        body;
}

QByteArray profileBody(const QString& title)
{
    QByteArray b = field(1, title.toUtf8());
    // The order matters: value i goes out as field i + 2, so the twelve values fill fields 2 to
    // 13. Wire type 1 is a 64-bit value in little-endian order, and the bytes are copied straight
    // from memory, which relies on a little-endian host.
    const double values[12] = {55.84, 25.0, 26.0, 15.94, 7.69, 18.5, 41.87, 9.47, 17.5, 32.0, 26.5, 41.87};
    for (int i = 0; i < 12; ++i) {
        b += varint(uint64_t(i + 2) << 3 | 1);
        b.append(reinterpret_cast<const char*>(&values[i]), 8);
    }
    return b;
}

// "AAAA", the message's length (little-endian), then AppCommMsg(type, action, data).
QByteArray frame(int type, int action, const QByteArray* data)
{
    // A null `data` leaves field 3 out, while an empty one is written as 1A 00. So frame(2, 1,
    // nullptr) has a message of 4 bytes and a frame of 12, and the same call with empty data has 6
    // and 14.
    QByteArray msg = QByteArray("\x08", 1) + varint(uint64_t(type)) + QByteArray("\x10", 1) + varint(uint64_t(action));
    if (data)
        msg += field(3, *data);
    QByteArray f("AAAA");
    for (int i = 0; i < 4; ++i)
        f.append(char(uint32_t(msg.size()) >> (8 * i)));
    return f + msg;
}

// A field that does not occur in the message keeps its default here.
struct Message {
    int type = 0, action = 0;
    QByteArray data;
};

// Moves `at` past the bytes it reads, even on failure. Returns false when the input ends inside a
// number or when ten bytes in a row all announce another one.
bool readVarint(const QByteArray& b, int& at, uint64_t& v)
{
    v = 0;
    for (int shift = 0; at < b.size() && shift < 64; shift += 7) {
        const uint8_t c = uint8_t(b[at++]);
        v |= uint64_t(c & 0x7f) << shift;
        if (!(c & 0x80))
            return true;
    }
    return false;
}

// Takes the complete frames off the front of `buf`.
std::vector<Message> takeFrames(QByteArray& buf)
{
    std::vector<Message> out;
    // Eight bytes are the marker and the length. Without them nothing can be decided, so the
    // buffer is left as it is.
    while (buf.size() >= 8 && buf.startsWith("AAAA")) {
        const uint32_t n =
            uint8_t(buf[4]) | uint8_t(buf[5]) << 8 | uint8_t(buf[6]) << 16 | uint32_t(uint8_t(buf[7])) << 24;
        // The rest of this frame has not arrived yet. It stays in `buf`, and the caller appends
        // the next read to it.
        if (uint32_t(buf.size() - 8) < n)
            break;
        const QByteArray msg = buf.mid(8, int(n));
        buf.remove(0, 8 + int(n));
        Message m;
        // The tags 08, 10 and 1A are fields 1, 2 and 3 as frame() writes them. Another tag ends
        // the reading of this message, but what was read up to there is still delivered.
        for (int at = 0; at < msg.size();) {
            uint64_t tag = 0, v = 0;
            if (!readVarint(msg, at, tag))
                break;
            if (tag == 0x08 && readVarint(msg, at, v))
                m.type = int(v);
            else if (tag == 0x10 && readVarint(msg, at, v))
                m.action = int(v);
            else if (tag == 0x1a && readVarint(msg, at, v)) {
                m.data = msg.mid(at, int(v));
                at += int(v);
            } else
                break;
        }
        out.push_back(m);
    }
    return out;
}

// ---- the trace ----

// The time stamps of the trace lines whose text (after stamp and process id) is `text`.
std::vector<qint64> stamps(const QString& trace, const QString& text)
{
    std::vector<qint64> out;
    QFile f(trace);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    // section() from index 2 keeps the rest of the line with its spaces, so "1700 42 harvester
    // wizard shown" matches "harvester wizard shown" and gives 1700. The whole text has to be
    // equal, not just its beginning.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (QString::fromUtf8(line).section(QLatin1Char(' '), 2) == text)
            out.push_back(line.left(line.indexOf(' ')).toLongLong());
    return out;
}

using benchroot::median;

// ---- Harvester or the yardstick, started by this process ----

qint64 startToShown(const QString& program, const QString& dir, const QString& card, int round)
{
    // Returns the milliseconds from start to wizard, or -1 when the server cannot listen or no
    // stamp is seen. `round` names both trace and socket, so callers must give each start its own
    // number.
    const QString trace = QDir(dir).filePath(QStringLiteral("trace-%1.txt").arg(round));
    QFile::remove(trace);
    QLocalServer server;
    const QString name = QStringLiteral("vsbench-%1-%2").arg(::getpid()).arg(round);
    // On Unix a socket file left by a crashed run would make listen() fail.
    QLocalServer::removeServer(name);
    if (!server.listen(name))
        return -1;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LocalServerName"), name);
    env.insert(QStringLiteral("VEXO_TRACE_FILE"), trace);
    // A script set in the caller's environment must not steer the measured program.
    env.remove(QStringLiteral("VEXO_TEST_SCRIPT"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Wall-clock time, because it is subtracted from a stamp that another process wrote to the
    // trace. The elapsed timer below serves only for the time limit.
    const qint64 started = QDateTime::currentMSecsSinceEpoch();
    p.start(program, QStringList());
    QLocalSocket* parent = nullptr;
    QByteArray buf;
    qint64 shown = -1;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 60000 && p.state() != QProcess::NotRunning) {
        // No event loop runs here, so these short blocking waits are what moves the socket along.
        // Their 5 ms limit lets the trace be looked at between them.
        if (!parent && server.waitForNewConnection(5))
            parent = server.nextPendingConnection();
        if (parent && parent->waitForReadyRead(5)) {
            buf += parent->readAll();
            for (const Message& m : takeFrames(buf)) {
                // This message is answered with an empty field 3, which is not the same as leaving
                // the field out.
                if (m.type == 3 && m.action == 2) {
                    const QByteArray none;
                    parent->write(frame(3, 1, &none));
                } else if (m.type == 1 && m.data.size() == 2) {
                    // The second byte of the data selects the answer: 1 gets the profile, 0 the
                    // card's path, and other values the working folder. The same number goes back
                    // as the type inside the payload.
                    const int request = m.data[1];
                    const QByteArray body = request == 1 ? profileBody(QStringLiteral("Male170"))
                                                         : field(1, (request == 0 ? card : dir).toUtf8());
                    const QByteArray payload = answer(request, body);
                    parent->write(frame(1, 1, &payload));
                }
            }
            // Sends the answers now. Left in the buffer, they would wait for a later pass and
            // lengthen the start being measured.
            parent->flush();
        }
        if (!parent)
            QThread::msleep(1);
        // The result comes from the child's own stamp, so the delay until this loop notices the
        // line does not count.
        const std::vector<qint64> s = stamps(trace, QStringLiteral("harvester wizard shown"));
        if (!s.empty()) {
            shown = s.front();
            break;
        }
    }
    if (parent) {
        parent->write(frame(2, 1, nullptr));
        parent->flush();
    }
    // A program that does not end is killed after 30 s. That does not spoil the round, since
    // `shown` is already known.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(10000);
    }
    return shown < 0 ? -1 : shown - started;
}

// ---- File > Import... in the capture program ----

bool writeScript(const QString& path, const QStringList& lines)
{
    // The text goes to a second file that then replaces the script in one step, so a program
    // reading the script never meets half of it. QFile::rename would refuse an existing target,
    // hence std::rename.
    const QString next = path + QStringLiteral(".next");
    QFile f(next);
    if (!f.open(QIODevice::WriteOnly) || f.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n') < 0)
        return false;
    // Closing writes out the buffered text, which has to happen before the rename.
    f.close();
    return std::rename(QFile::encodeName(next).constData(), QFile::encodeName(path).constData()) == 0;
}

std::vector<qint64> importToShown(const QString& root, const QString& card)
{
    // One entry per finished round, -1 where a stamp is missing. The list is shorter than kRounds
    // when a round breaks off, and empty when the capture program never gets ready.
    std::vector<qint64> out;
    benchroot::prepare(root, {"data/Tavrel/Vexo Sorbel/Bodies"});
    const QString trace = QDir(root).filePath(QStringLiteral("trace.txt"));
    const QString script = QDir(root).filePath(QStringLiteral("script.txt"));
    QStringList vexoLines;
    if (!writeScript(script, {}))
        return out;
    QProcessEnvironment env = benchroot::environment(root, trace);
    env.insert(QStringLiteral("VEXO_TEST_SCRIPT"), script);
    QProcess vexo;
    vexo.setProcessEnvironment(env);
    vexo.setWorkingDirectory(root);
    vexo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    vexo.start(QStringLiteral(VS_VEXO), QStringList());
    // Waits until the line has occurred `count` times. The trace grows over all rounds, so a line
    // of an earlier round would satisfy a test for mere presence.
    auto waitFor = [&](const QString& text, size_t count) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 120000 && vexo.state() != QProcess::NotRunning) {
            if (stamps(trace, text).size() >= count)
                return true;
            QThread::msleep(20);
        }
        return false;
    };
    // The window is up once the capture program has reported its objects.
    QElapsedTimer up;
    up.start();
    bool ready = false;
    while (!ready && up.elapsed() < 120000 && vexo.state() != QProcess::NotRunning) {
        QFile f(trace);
        ready = f.open(QIODevice::ReadOnly) && f.readAll().contains(" shown ");
        QThread::msleep(50);
    }
    for (int round = 0; ready && round < kRounds; ++round) {
        // The capture program's lines accumulate: prompts gather at the front and menu actions at
        // the end. In the second round the script holds two prompts, two imports, then the two
        // harvester lines, which are not kept in the list and so occur once in each script.
        vexoLines.prepend(QStringLiteral("vexo\tprompt\tdirectory\tFile Explore\t") + card);
        vexoLines.append(QStringLiteral("vexo\taction\tFile\t&Import..."));
        if (!writeScript(script,
                vexoLines +
                    QStringList{QStringLiteral("harvester\taction\twait"), QStringLiteral("harvester\taction\tclose")}))
            break;
        // The next round starts once the launcher has let the child go.
        if (!waitFor(QStringLiteral("harvester exit 0"), size_t(round + 1)) ||
            !waitFor(QStringLiteral("import child released"), size_t(round + 1)))
            break;
        // Both lists cover the whole trace, so entry `round` of one belongs to entry `round` of
        // the other: the third import is the third trigger and the third wizard shown.
        const std::vector<qint64> triggered = stamps(trace, QStringLiteral("test script triggers File &Import..."));
        const std::vector<qint64> shown = stamps(trace, QStringLiteral("harvester wizard shown"));
        out.push_back(triggered.size() > size_t(round) && shown.size() > size_t(round)
                ? shown[size_t(round)] - triggered[size_t(round)]
                : -1);
    }
    ::kill(static_cast<pid_t>(vexo.processId()), SIGTERM);
    // SIGTERM gives the program 60 s to end in order before it is killed.
    if (!vexo.waitForFinished(60000)) {
        vexo.kill();
        vexo.waitForFinished(10000);
    }
    return out;
}

void printRow(const char* what, const std::vector<qint64>& v)
{
    benchroot::printRow(what, v, 28);
}

}  // namespace

const char* const kUsage =
    "usage: bench_harvester_startup\n"
    "Harvester's start-up under a display (taskset -c 2,3 xvfb-run -a bench_harvester_startup):\n"
    "its process start to the wizard shown, beside a program of the same libraries that shows an\n"
    "empty wizard, and File > Import... in the capture program to the wizard shown. Prints each\n"
    "round, the medians and whether the goals hold. VS_BENCH_KEEP=1 keeps the traces.\n"
    "--help prints this text.\n";

// Exits with 0 when both goals hold, 3 when one is missed and 1 when the card cannot be written.
int main(int argc, char** argv)
{
    if (usage::printedOnRequest(argc, argv, kUsage))
        return 0;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // VS_BENCH_KEEP=1 keeps the folder with the traces for a look at the steps.
    dir.setAutoRemove(!qEnvironmentVariableIsSet("VS_BENCH_KEEP"));
    if (!dir.autoRemove())
        std::printf("traces kept in %s\n", qPrintable(dir.path()));
    const QString card = dir.filePath(QStringLiteral("card"));
    sdcardgen::RecordingSpec rec;
    rec.captureSeconds = 1;
    // One short recording serves as the card for all the measurements below.
    if (!dir.isValid() || !sdcardgen::writeRecording(QDir(card).filePath(QStringLiteral("Take01")), rec, nullptr)) {
        std::fprintf(stderr, "bench_harvester_startup: cannot write the card\n");
        return 1;
    }
    std::vector<qint64> harvester, empty;
    for (int round = 0; round < kRounds; ++round) {
        // The two programs take turns, so a slow spell of the machine tends to touch both. Even
        // numbers go to the yardstick and odd ones to Harvester: round 3 uses 6 and 7, and no
        // trace is shared.
        empty.push_back(startToShown(QStringLiteral(VS_EMPTY_WIZARD), dir.path(), card, 2 * round));
        harvester.push_back(startToShown(QStringLiteral(VS_HARVESTER), dir.path(), card, 2 * round + 1));
    }
    const std::vector<qint64> imports = importToShown(dir.filePath(QStringLiteral("vexo")), card);
    std::printf("rounds (ms)\n");
    printRow("empty wizard start-shown", empty);
    printRow("Harvester start-shown", harvester);
    printRow("File > Import... to shown", imports);
    const qint64 h = median(harvester), e = median(empty), i = median(imports);
    // A failed measurement is negative and would pass the upper limits, so it is ruled out first.
    // With h = 900 and e = 400 the goal is missed, because 900 is above 2 x 400 though below 1000.
    const bool startOk = h >= 0 && e >= 0 && h <= 1000 && h <= 2 * e;
    const bool importOk = i >= 0 && i <= 1500;
    std::printf("Harvester start to wizard: %lld ms (goal <= 1000 ms and <= 2 x %lld ms): %s\n",
        static_cast<long long>(h), static_cast<long long>(e), startOk ? "met" : "MISSED");
    std::printf("File > Import... to wizard: %lld ms (goal <= 1500 ms): %s\n", static_cast<long long>(i),
        importOk ? "met" : "MISSED");
    return startOk && importOk ? 0 : 3;
}
