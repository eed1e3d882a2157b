// Harvester started by the test: without a parent it ends at once with status 2 and shows
// nothing; a server that is not its parent gets nothing from it.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

QString harvester()
{
    return QStringLiteral(VS_HARVESTER);
}

TEST(HarvesterStartup, WithoutAParentItEndsAtOnceWithStatus2)
{
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("LocalServerName"));
    env.insert(QStringLiteral("VEXO_TRACE_FILE"), dir.filePath(QStringLiteral("trace.txt")));
    p.setProcessEnvironment(env);
    p.start(harvester(), QStringList());
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("started by Vexo Sorbel (File > Import...)"));
    QFile trace(dir.filePath(QStringLiteral("trace.txt")));
    EXPECT_FALSE(trace.exists() && trace.open(QIODevice::ReadOnly) && trace.readAll().contains("wizard shown"));
}

// Runs in a helper process: a server that is not Harvester's parent, counting what arrives.
TEST(HarvesterStartup, DISABLED_ForeignServer)
{
    QLocalServer server;
    const QString name = QString::fromLocal8Bit(qgetenv("HARVESTER_FOREIGN_SERVER"));
    QLocalServer::removeServer(name);
    ASSERT_TRUE(server.listen(name));
    std::printf("LISTENING\n");
    std::fflush(stdout);
    qint64 received = 0;
    bool connected = false;
    QElapsedTimer t;
    t.start();
    QLocalSocket* s = nullptr;
    while (t.elapsed() < 20000) {
        if (!s && server.waitForNewConnection(100))
            s = server.nextPendingConnection(), connected = true;
        if (s) {
            if (s->waitForReadyRead(100))
                received += s->readAll().size();
            if (s->state() != QLocalSocket::ConnectedState)
                break;
        }
    }
    std::printf("CONNECTED %d RECEIVED %lld\n", connected ? 1 : 0, received);
    std::fflush(stdout);
}

TEST(HarvesterStartup, AServerThatIsNotTheParentGetsNothing)
{
    const QString name = QStringLiteral("harvester-foreign-%1").arg(QCoreApplication::applicationPid());
    QProcess server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HARVESTER_FOREIGN_SERVER"), name);
    server.setProcessEnvironment(env);
    server.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_also_run_disabled_tests"),
            QStringLiteral("--gtest_filter=HarvesterStartup.DISABLED_ForeignServer")});
    ASSERT_TRUE(server.waitForReadyRead(30000));
    QByteArray out = server.readAll();
    QElapsedTimer t;
    t.start();
    while (!out.contains("LISTENING") && t.elapsed() < 30000 && server.waitForReadyRead(1000))
        out += server.readAll();
    ASSERT_TRUE(out.contains("LISTENING")) << out.constData();

    QProcess p;
    QProcessEnvironment henv = QProcessEnvironment::systemEnvironment();
    henv.insert(QStringLiteral("LocalServerName"), name);
    // The offscreen platform keeps its screen until the process ends; the minimal one shows
    // nothing either and leaves nothing behind.
    henv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("minimal"));
    p.setProcessEnvironment(henv);
    p.start(harvester(), QStringList());
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 2) << p.readAllStandardError().constData();
    ASSERT_TRUE(server.waitForFinished(60000));
    out += server.readAll();
    EXPECT_TRUE(out.contains("CONNECTED 1 RECEIVED 0")) << out.constData();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
