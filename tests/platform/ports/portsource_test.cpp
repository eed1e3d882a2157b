// The Linux port source: a named extra path found and lost by the rescan alone, and the
// debug line when the udev monitor cannot start.
#include "tests/support/wait/waitfor.h"
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <stdlib.h>
#include <unistd.h>

#include "platform/ports/portsource.h"

namespace {

std::mutex gLinesMutex;
QStringList gLines;

void keepLine(QtMsgType, const QMessageLogContext&, const QString& text)
{
    std::lock_guard<std::mutex> lock(gLinesMutex);
    gLines << text;
}

using vstest::waitFor;

TEST(UdevPortSource, ANamedPseudoTerminalIsFoundAndLostByTheRescan)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const QString slave = QString::fromLocal8Bit(ptsname(master));
    QTemporaryDir dir;
    const QString named = dir.filePath("vexohub0");
    qputenv("VEXO_EXTRA_SERIAL_PORTS", (dir.filePath("missing") + ":" + named).toLocal8Bit());

    platform::UdevPortSource source;
    source.setMonitorDisabled(true);
    QStringList arrived, removed;
    QObject::connect(&source, &platform::PortSource::arrived, [&](const platform::PortInfo& p) { arrived << p.path; });
    QObject::connect(&source, &platform::PortSource::removed, [&](const platform::PortInfo& p) { removed << p.path; });
    {
        std::lock_guard<std::mutex> lock(gLinesMutex);
        gLines.clear();
    }
    EXPECT_FALSE(source.start());
    {
        std::lock_guard<std::mutex> lock(gLinesMutex);
        EXPECT_TRUE(gLines.contains("Setup Notification Failed..."));
    }
    EXPECT_FALSE(source.monitorRunning());

    ASSERT_TRUE(QFile::link(slave, named));
    ASSERT_TRUE(waitFor([&] { return arrived.contains(named); }, 20000));
    bool listed = false;
    for (const platform::PortInfo& p : source.list())
        if (p.path == named) {
            listed = true;
            EXPECT_EQ(p.name, "vexohub0");
            EXPECT_FALSE(p.busy);
        }
    EXPECT_TRUE(listed);

    // Held open by this process: busy.
    const int held = ::open(named.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(held, 0);
    for (const platform::PortInfo& p : source.list())
        if (p.path == named) {
            EXPECT_TRUE(p.busy);
        }
    ::close(held);

    ASSERT_TRUE(QFile::remove(named));
    ASSERT_TRUE(waitFor([&] { return removed.contains(named); }, 20000));
    EXPECT_EQ(arrived.count(named), 1);
    EXPECT_EQ(removed.count(named), 1);
    source.stop();
    ::close(master);
    qunsetenv("VEXO_EXTRA_SERIAL_PORTS");
}

TEST(UdevPortSource, ListingsWorkWithoutTheMonitor)
{
    platform::UdevPortSource source;
    source.setMonitorDisabled(true);
    source.start();
    const auto ports = source.list();
    for (int i = 1; i < ports.size(); ++i)
        EXPECT_FALSE(platform::lessPortName(ports[i].name, ports[i - 1].name));
    source.stop();
}

} // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(keepLine);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
