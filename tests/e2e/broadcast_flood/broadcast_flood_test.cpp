// The capture program under a request flood on its plug-in channel (TCP, the protobuf BVH
// channel): the program runs in a child process of this test as main runs it, playing a
// recording in a loop; ten peers send requests as fast as the channel takes them for 20 s
// while four peers read the frames. The readers get every frame, the GUI thread answers
// while the flood is on, the program's heap comes back to its level before the flood,
// and SIGTERM right after ends the program in order.
// The peers are the Python ones of tools/streamclients, with their own framing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VS_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VS_SANITIZER_HEAP 1
#endif
#endif
#ifdef VS_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include "app/shell/application/programrun.h"
#include "app/shell/application/vexoapplication.h"
#include "tests/support/isolate/ownnetwork.h"
#include "zucore/solver/outputpipe.h"
#include "zucore/solver/playcontroller.h"

using zucore::solver::OutputPipe;
using zucore::solver::PlayController;

namespace {

// ---- the program's side: main's run, and a driver that stands in for the user ----------

// Bytes the program holds on its heap now.
quint64 heapInUse()
{
#ifdef VS_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// Reads commands on standard input, answers on standard output: "play" starts the open
// recording in a loop over its whole length, "pause" stops it and tells the frames the
// solver put out since "play", "stats" tells the heap and the longest turn of the GUI
// thread since the last "stats".
class Driver : public QObject
{
public:
    Driver()
        : input_(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&input_, &QSocketNotifier::activated, this, [this] { command(); });
        connect(&tick_, &QTimer::timeout, this, [this] {
            const qint64 now = clock_.elapsed();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
            if (!ready_ && PlayController::instance().state() != PlayController::NoFile &&
                PlayController::instance().totalFrames() > 0) {
                ready_ = true;
                say("ready");
            }
        });
        clock_.start();
        tick_.start(10);
    }
    ~Driver() override
    {
        if (subscriber_)
            OutputPipe::instance().destroySubscriber(subscriber_);
    }

private:
    void say(const QString& line)
    {
        std::fprintf(stdout, "%s\n", qPrintable(line));
        std::fflush(stdout);
    }
    void command()
    {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input_.setEnabled(false);
            return;
        }
        pending_ += QByteArray(buffer, int(n));
        while (pending_.contains('\n')) {
            const int at = pending_.indexOf('\n');
            const QByteArray line = pending_.left(at).trimmed();
            pending_.remove(0, at + 1);
            run(line);
        }
    }
    void run(const QByteArray& line)
    {
        PlayController& pc = PlayController::instance();
        if (line == "play") {
            OutputPipe& pipe = OutputPipe::instance();
            if (!subscriber_) {
                subscriber_ = pipe.createSubscriber(OutputPipe::LiveSubscriber);
                pipe.setBvhCallback(
                    subscriber_, [this](const zucore::solver::_tagBVH_PIPE_DATA_FRAME*, int) { ++frames_; });
                pipe.setSubscriberEnabled(subscriber_, true);
            }
            frames_ = 0;
            pc.setLoop(true);
            pc.setPlayRange(0, pc.totalFrames() - 1);
            pc.play(true);
            longest_ = 0;  // the turns of the start-up do not count
            say("playing");
        } else if (line == "pause") {
            pc.pause(true);
            // The frame under way reaches the peers too.
            QTimer::singleShot(1000, this, [this] { say(QStringLiteral("paused frames %1").arg(frames_.load())); });
        } else if (line == "stats") {
            say(QStringLiteral("stats heap %1 gui %2").arg(heapInUse()).arg(longest_));
            longest_ = 0;
        }
    }

    QSocketNotifier input_;
    QTimer tick_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longest_ = 0;
    bool ready_ = false;
    QByteArray pending_;
    OutputPipe::Handle subscriber_ = nullptr;
    std::atomic<quint64> frames_{0};
};

int runAsProgram(int argc, char** argv)
{
    VexoApplication app(argc, argv);
    app.installSignalHandlers();
    Driver driver;
    return runProgram(app);
}

}  // namespace

namespace floodtest {

// ---- the test's side -----------------------------------------------------------------

quint16 freeTcpPort()
{
    QTcpServer s;
    s.listen(QHostAddress::Any, 0);
    return s.serverPort();
}

// A child process read line by line while the event loop runs.
struct Child {
    QProcess process;
    QStringList lines;
    QByteArray partial;
    void take()
    {
        partial += process.readAllStandardOutput();
        while (partial.contains('\n')) {
            const int at = partial.indexOf('\n');
            lines << QString::fromUtf8(partial.left(at)).trimmed();
            partial.remove(0, at + 1);
        }
    }
    // The first line since `from` that starts with `prefix`; empty when none.
    QString lineStarting(const QString& prefix, int from = 0)
    {
        take();
        for (int i = from; i < lines.size(); ++i)
            if (lines[i].startsWith(prefix))
                return lines[i];
        return QString();
    }
};

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

class BroadcastFlood : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OWN_NETWORK_ADDRESS(host);
        ASSERT_TRUE(root_.isValid());
        for (const char* d : {"home/.config/Tavrel", "data", "cache", "runtime", "tmp", "sample"})
            ASSERT_TRUE(QDir(root_.path()).mkpath(QString::fromLatin1(d)));
        QFile::setPermissions(root_.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("HOME", root_.filePath("home"));
        env_.insert("XDG_CONFIG_HOME", root_.filePath("home/.config"));
        env_.insert("XDG_DATA_HOME", root_.filePath("data"));
        env_.insert("XDG_CACHE_HOME", root_.filePath("cache"));
        env_.insert("XDG_RUNTIME_DIR", root_.filePath("runtime"));
        env_.insert("VEXO_INSTANCE_FOLDER", root_.filePath("runtime"));
        env_.insert("TMPDIR", root_.filePath("tmp"));
        env_.insert("VEXO_TRACE_FILE", root_.filePath("trace.txt"));
        env_.remove("LocalServerName");
        sample_ = root_.filePath("sample/Flood_202601010000.raw");
        QProcess rec;
        rec.start(QStringLiteral(VS_SAMPLEREC), {"--output", sample_, "--seconds", "30"});
        ASSERT_TRUE(rec.waitForFinished(180000));
        ASSERT_EQ(rec.exitCode(), 0);
        port_ = freeTcpPort();
        QUdpSocket probe;
        ASSERT_TRUE(probe.bind(QHostAddress(QHostAddress::LocalHost), 0));
        QSettings store(root_.filePath("home/.config/Tavrel/Vexo.conf"), QSettings::NativeFormat);
        store.setValue("Settings/General/SorbelHostAddress", QString::fromStdString(host));
        store.setValue("Settings/General/SorbelHostPort", probe.localPort());
        store.setValue("UILayout3/EnableWelcomeShow", false);
        store.setValue("UILayout3/EnableWizardShow", false);
        store.setValue("Modules/Settings/Broadcast/AdvBvhOpen", true);
        store.setValue("Modules/Settings/Broadcast/AdvBvhServerPort", QString::number(port_));
        store.sync();
    }
    void TearDown() override
    {
        for (QProcess* p : peers_) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
            delete p;
        }
        if (program_.process.state() != QProcess::NotRunning) {
            program_.process.kill();
            program_.process.waitForFinished(30000);
        }
    }
    QProcess* peer(const QStringList& args)
    {
        auto* p = new QProcess;
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral(VS_SOURCE_DIR "/tools/streamclients/streamclient.py")} + args);
        peers_.append(p);
        return p;
    }
    void say(const char* command)
    {
        program_.process.write(QByteArray(command) + '\n');
        program_.process.waitForBytesWritten(5000);
    }
    // The values of the next "stats" answer: heap bytes and the GUI's longest turn in ms.
    std::pair<quint64, qint64> stats()
    {
        const int from = program_.lines.size();
        say("stats");
        QString line;
        EXPECT_TRUE(waitFor([&] { return !(line = program_.lineStarting("stats", from)).isEmpty(); }, 60000));
        const QStringList parts = line.split(' ');
        return {parts.value(2).toULongLong(), parts.value(4).toLongLong()};
    }
    QStringList trace() const
    {
        QStringList out;
        QFile f(root_.filePath("trace.txt"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& raw : f.readAll().split('\n'))
            if (raw.count(' ') >= 2)
                out << QString::fromUtf8(raw).section(' ', 2);
        return out;
    }

    QTemporaryDir root_;
    QProcessEnvironment env_;
    QString sample_;
    quint16 port_ = 0;
    Child program_;
    QList<QProcess*> peers_;
};

}  // namespace floodtest

using floodtest::BroadcastFlood;
using floodtest::waitFor;

TEST_F(BroadcastFlood, ReadersGetEveryFrameAndTheProgramStaysItself)
{
    QProcessEnvironment env = env_;
    env.insert("VS_RUN_AS_PROGRAM", "1");
    program_.process.setProcessEnvironment(env);
    program_.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_.process.start(QCoreApplication::applicationFilePath(), {sample_});
    ASSERT_TRUE(program_.process.waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return !program_.lineStarting("ready").isEmpty(); }, 180000))
        << "the recording never opened";

    // Four readers connected before the first frame.
    QList<QProcess*> readers;
    for (int i = 0; i < 4; ++i)
        readers << peer({"watch", QString::number(port_), "--seconds", "300"});
    for (QProcess* r : readers)
        ASSERT_TRUE(waitFor(
            [&] { return r->readAllStandardOutput().contains("connected") || r->state() == QProcess::NotRunning; },
            60000));
    for (QProcess* r : readers)
        ASSERT_EQ(r->state(), QProcess::Running) << r->readAll().toStdString();
    say("play");
    ASSERT_TRUE(waitFor([&] { return !program_.lineStarting("playing").isEmpty(); }, 30000));
    QThread::msleep(2000);
    const auto before = stats();
    std::printf("before the flood: heap %llu bytes, GUI turns up to %lld ms\n",
        static_cast<unsigned long long>(before.first), static_cast<long long>(before.second));

    // Ten peers flood for 20 s.
    QList<QProcess*> flooders;
    for (int i = 0; i < 10; ++i)
        flooders << peer({"flood", QString::number(port_), "--seconds", "20", "--actor", "7"});
    // Meanwhile the program answers what it is asked (on its GUI thread): asked again and
    // again, it answers while the flood is still on.
    auto flooding = [&] {
        for (QProcess* f : flooders)
            if (f->state() != QProcess::NotRunning)
                return true;
        return false;
    };
    int answeredDuringFlood = 0;
    qint64 longestTurn = 0;
    QElapsedTimer floodClock;
    floodClock.start();
    while (flooding() && floodClock.elapsed() < 120000) {
        longestTurn = std::max(longestTurn, stats().second);
        if (flooding())
            ++answeredDuringFlood;
        waitFor([&] { return !flooding(); }, 500);
    }
    for (QProcess* f : flooders)
        ASSERT_TRUE(waitFor([&] { return f->state() == QProcess::NotRunning; }, 120000));
    for (QProcess* f : flooders) {
        const QString out = QString::fromUtf8(f->readAll());
        EXPECT_EQ(f->exitCode(), 0) << out.toStdString();
        std::printf("flooder: %s", qPrintable(out.section('\n', -2)));
    }
    longestTurn = std::max(longestTurn, stats().second);
    std::printf("during the flood: GUI turns up to %lld ms, %d answers\n", static_cast<long long>(longestTurn),
        answeredDuringFlood);
    EXPECT_GT(answeredDuringFlood, 0) << "the GUI thread answered nothing while flooded";

    // The heap comes back: a few seconds for what the flood left queued.
    std::pair<quint64, qint64> after;
    waitFor(
        [&] {
            after = stats();
            return after.first <= before.first + before.first / 10;
        },
        20000);
    std::printf("heap before %llu, after %llu bytes\n", static_cast<unsigned long long>(before.first),
        static_cast<unsigned long long>(after.first));
    EXPECT_LE(after.first, before.first + before.first / 10);

    // Every frame the solver put out reached every reader.
    const int from = program_.lines.size();
    say("pause");
    QString paused;
    ASSERT_TRUE(waitFor([&] { return !(paused = program_.lineStarting("paused", from)).isEmpty(); }, 30000));
    const quint64 sent = paused.section(' ', 2, 2).toULongLong();
    ASSERT_GT(sent, 0u);
    for (QProcess* r : readers)
        r->write(QByteArray::number(sent) + '\n');
    for (QProcess* r : readers) {
        ASSERT_TRUE(waitFor([&] { return r->state() == QProcess::NotRunning; }, 90000));
        const QString out = QString::fromUtf8(r->readAll()).trimmed();
        ASSERT_EQ(r->exitCode(), 0) << out.toStdString();
        QString result;  // "frames N maxgap MS"
        for (const QString& l : out.split('\n'))
            if (l.startsWith("frames "))
                result = l;
        const QStringList parts = result.split(' ');
        std::printf("reader: %s of %llu\n", qPrintable(result), static_cast<unsigned long long>(sent));
        EXPECT_EQ(parts.value(1).toULongLong(), sent);
        // The longest gap is shown, not judged: on a busy machine it follows the program's
        // turns, flood or not. The gap under a flood on quiet cores is bench_output_fanout's
        // BM_FanOutUnderFlood.
    }

    // SIGTERM right after: the program closes and shuts down in order.
    ::kill(pid_t(program_.process.processId()), SIGTERM);
    ASSERT_TRUE(program_.process.waitForFinished(60000)) << "SIGTERM did not end the program";
    EXPECT_EQ(program_.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program_.process.exitCode(), 0);
    const QStringList steps = trace();
    int last = -1;
    for (const char* step : {"signal close", "close accepted", "shutdown modules released", "shutdown devices released",
             "shutdown solver released", "exit 0"}) {
        const int at = steps.indexOf(QString::fromLatin1(step));
        EXPECT_GT(at, last) << step << "\n" << steps.join('\n').toStdString();
        last = std::max(last, at);
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("VS_RUN_AS_PROGRAM"))
        return runAsProgram(argc, argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
