// Harvester started by the test: without a parent it says why (stderr and a message box, or
// stderr alone without a screen) and ends with status 2; a server that is not its parent
// gets nothing from it.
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

TEST(HarvesterStartup, WithoutAParentItSaysSoInABoxAndEndsWithStatus2)
{
    QTemporaryDir dir;
    const QString text =
        QStringLiteral("Harvester is started by Vexo Sorbel (File > Import...); it does not run on its own.");
    // The box is answered by the test script; the trace tells which box it was.
    const QString script = dir.filePath(QStringLiteral("script.txt"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("harvester\tprompt\tmessage\t%1\tOk\n").arg(text).toUtf8());
    }
    const struct {
        const char* platform;  // null: no screen at all
        bool boxShown;
    } cases[] = {{"offscreen", true}, {nullptr, false}};
    for (const auto& c : cases) {
        QFile::remove(dir.filePath(QStringLiteral("trace.txt")));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"LocalServerName", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "LANG", "LC_ALL"})
            env.remove(QLatin1String(v));
        if (c.platform) {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QLatin1String(c.platform));
            // Qt 5.15's offscreen plugin leaves its screen behind when the application object
            // goes (a three-line program shows it); the box case runs on that plugin.
            const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
            if (!asan.isEmpty())
                env.insert(QStringLiteral("ASAN_OPTIONS"), asan + QStringLiteral(":detect_leaks=0"));
        }
        env.insert(QStringLiteral("VEXO_TRACE_FILE"), dir.filePath(QStringLiteral("trace.txt")));
        env.insert(QStringLiteral("VEXO_TEST_SCRIPT"), script);
        p.setProcessEnvironment(env);
        p.start(harvester(), QStringList());
        ASSERT_TRUE(p.waitForFinished(60000)) << (c.platform ? c.platform : "no screen");
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 2);
        EXPECT_TRUE(p.readAllStandardError().contains(text.toUtf8()));
        QFile trace(dir.filePath(QStringLiteral("trace.txt")));
        const QByteArray traced = trace.open(QIODevice::ReadOnly) ? trace.readAll() : QByteArray();
        EXPECT_FALSE(traced.contains("wizard shown"));
        EXPECT_EQ(traced.contains("test script answered"), c.boxShown) << traced.constData();
        EXPECT_FALSE(traced.contains("test script unexpected")) << traced.constData();
    }
}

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
