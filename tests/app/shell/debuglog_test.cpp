/*
 * Checks where Qt messages end up while DebugLog is installed, reading them back from the log file
 * and from a captured stderr. One test makes two passes, with VEXO_DEBUG_STDERR unset and then set
 * to 1. The log file is shared by both passes and grows, while the stderr file is emptied for
 * each.
 */
#include "app/shell/debuglog.h"

#include <QDebug>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `act` with stderr written into `path`.
template <class F> void withStderrIn(const QString& path, F act)
{
    // Text buffered before the swap has to leave through the old descriptor, or it would land in
    // the captured file.
    std::fflush(stderr);
    // The duplicate keeps the real stderr open, since dup2 onto 2 closes what was there.
    const int saved = ::dup(2);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    act();
    // Flushed while descriptor 2 still points at the file, so the last output of act is captured
    // too.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
}

TEST(DebugLog, DebugAndQtChatterGoToTheLogWarningsAlsoToStderr)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("Logs/debug.log");
    const QString err = dir.filePath("stderr.txt");
    QFile::remove(log);

    const struct {
        bool echo;  // VEXO_DEBUG_STDERR=1
    } runs[] = {{false}, {true}};
    for (const auto& run : runs) {
        if (run.echo)
            qputenv("VEXO_DEBUG_STDERR", "1");
        else
            qunsetenv("VEXO_DEBUG_STDERR");
        withStderrIn(err, [&] {
            // A failed ASSERT returns from the lambda only, so withStderrIn still puts stderr
            // back.
            ASSERT_TRUE(DebugLog::install(log));
            qDebug() << "Setup Notification Failed...";
            qInfo() << "Serial ports: 1";
            qWarning("QSocketNotifier: Can only be used with threads started with QThread");
            qWarning() << "Socket Error: The bound address is already in use";
            DebugLog::uninstall();
        });
        const QByteArray written = readAll(log);
        EXPECT_TRUE(written.contains(" debug Setup Notification Failed..."));
        EXPECT_TRUE(written.contains("info Serial ports: 1"));
        EXPECT_TRUE(written.contains("warning QSocketNotifier: Can only"));
        EXPECT_TRUE(written.contains("warning Socket Error: The bound address is already in use"));
        const QByteArray shown = readAll(err);
        EXPECT_TRUE(shown.contains("Socket Error: The bound address is already in use")) << shown.constData();
        EXPECT_EQ(shown.contains("Setup Notification Failed..."), run.echo) << shown.constData();
        EXPECT_EQ(shown.contains("Serial ports: 1"), run.echo) << shown.constData();
        EXPECT_EQ(shown.contains("QSocketNotifier"), run.echo) << shown.constData();
    }
    qunsetenv("VEXO_DEBUG_STDERR");
    // runs append: both runs' lines stand in the file
    EXPECT_EQ(readAll(log).count("Setup Notification Failed..."), 2);
}

}  // namespace
