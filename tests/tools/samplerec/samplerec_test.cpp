// The sample-recording tool as the build and the benchmarks run it: the same options give
// the same bytes, the recording's header tells what was asked, bad options leave nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/resource.h>

#include "zucore/solver/rawfileinfo.h"

namespace {

QCoreApplication* samplerecApp() {
    if (QCoreApplication* app = QCoreApplication::instance()) return app;
    static int argc = 1;
    static char name[] = "samplerec_test";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
}

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// With `fileSizeLimit`, the tool runs under that limit of the size of each file it writes
// ("ulimit -f"); the limit is the test's own only while the tool starts. The test's handling
// of the limit's signal stays as it is, since the tool inherits an ignored signal.
ToolRun runTool(const QStringList& args, rlim_t fileSizeLimit = RLIM_INFINITY)
{
    samplerecApp();
    QProcess p;
    rlimit old{};
    const bool limited = fileSizeLimit != RLIM_INFINITY && ::getrlimit(RLIMIT_FSIZE, &old) == 0;
    if (limited) {
        rlimit small = old;
        small.rlim_cur = std::min(fileSizeLimit, old.rlim_max);
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0) << std::strerror(errno);
    }
    p.start(QStringLiteral(VS_BINARY_DIR "/bin/samplerec"), args);
    const bool started = p.waitForStarted(30000);
    if (limited) {
        ::setrlimit(RLIMIT_FSIZE, &old);
    }
    ToolRun r;
    if (!started)
        return r;
    p.waitForFinished(240000);
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SampleRecording, TwoGenerationsAreByteIdentical) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath("one/Sample.raw"), b = dir.filePath("two/Sample.raw");
    for (const QString& path : {a, b}) {
        const ToolRun r = runTool({"--output", path, "--seconds", "4"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    const QByteArray rawA = bytesOf(a);
    ASSERT_GT(rawA.size(), 1000);
    EXPECT_TRUE(rawA == bytesOf(b));
    const QByteArray xmlA = bytesOf(dir.filePath("one/Sample.xml"));
    ASSERT_FALSE(xmlA.isEmpty());
    EXPECT_TRUE(xmlA == bytesOf(dir.filePath("two/Sample.xml")));
}

struct HeaderCase {
    const char* label;
    QStringList args;
    int characters;
    int hz;
    int frames;  // samples: two per pushed frame
    QStringList names;
};

TEST(SampleRecording, HeaderTellsWhatWasRecorded) {
    const HeaderCase cases[] = {
        {"the run command's sample", {"--seconds", "5"}, 1, 120, 600, {"Char00"}},
        {"two named actors at 60 Hz", {"--seconds", "3", "--actors", "2", "--frequency", "60", "--names", "Ann,Bob"},
         2, 60, 180, {"Ann", "Bob"}},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString raw = dir.filePath("Sample_202601010000.raw");
        const ToolRun r = runTool(QStringList{"--output", raw} + c.args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const zucore::solver::RawFileInfo info(QFile::encodeName(raw).constData());
        ASSERT_FALSE(info.isEmpty());
        EXPECT_EQ(info.characterCount(), c.characters);
        EXPECT_EQ(info.sensorType(), 1);
        EXPECT_EQ(info.frequency(), c.hz);
        EXPECT_EQ(info.totalFrames(), c.frames);
        // the creation time is the fixed clock's, whatever the day of the run
        EXPECT_EQ(info.creationYear(), 2026);
        EXPECT_EQ(info.creationMonth(), 1);
        EXPECT_EQ(info.creationDay(), 1);
        EXPECT_EQ(info.creationHour(), 0);
        for (int i = 0; i < c.characters; ++i) {
            const zucore::solver::RawFileCharacterInfo ch = info.characterInfo(i);
            ASSERT_TRUE(ch.isValid());
            EXPECT_EQ(QString::fromStdString(ch.name()), c.names[i]);
            EXPECT_EQ(ch.boundBones().size(), 17u);  // the full body of the Kova map
        }
        // the parameter file beside it holds one entry per actor, by avatar index
        QDomDocument doc;
        ASSERT_TRUE(doc.setContent(bytesOf(dir.filePath("Sample_202601010000.xml"))));
        const QDomNodeList entries = doc.documentElement().elementsByTagName("actor");
        ASSERT_EQ(entries.size(), c.characters);
        for (int i = 0; i < c.characters; ++i)
            EXPECT_EQ(entries.at(i).toElement().attribute("index"), QString::number(i));
    }
}

TEST(SampleRecording, BadOptionsFailAndLeaveNoFile) {
    const QStringList cases[] = {
        {"--actors", "0"},
        {"--actors", "17"},
        {"--frequency", "0"},
        {"--seconds", "-1"},
        {"--seconds", "many"},
        {"--mode", "9"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QTemporaryDir dir;
        const ToolRun r = runTool(QStringList{"--output", dir.filePath("x.raw")} + args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_FALSE(r.err.isEmpty());
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
    QTemporaryDir dir;
    const ToolRun r = runTool({"--output", dir.filePath("walk.bvh")});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(SampleRecording, AFileSizeLimitEndsItWithTheSystemsReasonAndNoOutput)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A minute of one actor is far more than 200 KiB.
    const ToolRun r = runTool({"--output", dir.filePath("long.raw"), "--seconds", "60"}, 200 * 1024);
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << r.err.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
