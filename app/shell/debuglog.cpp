/*
 * Installs a Qt message handler that writes a time-stamped line for each message to an append-only
 * file and passes the more serious ones on to stderr. install opens the file before it sets the
 * handler, and uninstall removes the handler before it closes the file. The file pointer is shared
 * state guarded by one mutex, since messages can come from any thread.
 */
#include "app/shell/debuglog.h"

#include "common/folders/ytfoldermanager.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace DebugLog {

namespace {

const qint64 kRotateBytes = 4 * 1024 * 1024;

QMutex& fileLock()
{
    static QMutex lock;
    return lock;
}

QFile*& logFile()
{
    static QFile* file = nullptr;
    return file;
}

bool& echoAll()
{
    static bool echo = false;
    return echo;
}

// Warnings of Qt itself that every start prints and that tell a user nothing.
bool isChatter(const QString& text)
{
    static const char* const prefixes[] = {
        "QSocketNotifier: Can only be used with threads started with QThread",
        "QOpenGLContext::swapBuffers() called with non-exposed window",
    };
    for (const char* p : prefixes)
        if (text.startsWith(QLatin1String(p)))
            return true;
    return false;
}

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    return "?";
}

void route(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    // Critical and fatal messages are never quiet, and a warning is quiet only if it starts with
    // one of the known prefixes.
    const bool quiet = type == QtDebugMsg || type == QtInfoMsg || (type == QtWarningMsg && isChatter(text));
    {
        // Held over both write and flush, so lines from different threads do not mix. The flush
        // after each line hands it to the system before a crash could lose it.
        QMutexLocker hold(&fileLock());
        if (QFile* file = logFile()) {
            const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() + ' ' +
                QByteArray::number(qint64(::getpid())) + ' ' + levelName(type) + ' ' + text.toUtf8() + '\n';
            file->write(line);
            file->flush();
        }
    }
    if (!quiet || echoAll()) {
        const QByteArray line = text.toLocal8Bit() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    }
    // Comes last, so the fatal text has reached the file and stderr before the process ends.
    if (type == QtFatalMsg)
        std::abort();
}

}  // namespace

QString defaultPath()
{
    return QDir(YTFolderManager::userAppDataFolder()).filePath(QStringLiteral("Logs/debug.log"));
}

bool install(const QString& path)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // several runs (a second start too) append to one file; a long one moves aside
    if (info.size() > kRotateBytes) {
        const QString previous =
            info.absoluteDir().filePath(info.completeBaseName() + QStringLiteral(".1.") + info.suffix());
        // QFile::rename does not overwrite, so the older copy has to go first; only one is kept.
        QFile::remove(previous);
        QFile::rename(path, previous);
    }
    auto* file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        delete file;
        return false;
    }
    {
        QMutexLocker hold(&fileLock());
        // A repeated install closes the former file here.
        delete logFile();
        logFile() = file;
        echoAll() = qgetenv("VEXO_DEBUG_STDERR") == "1";
    }
    // Set only once the file is open, so a failed install leaves the current handler in place.
    qInstallMessageHandler(route);
    return true;
}

void uninstall()
{
    // Goes first so that new messages take Qt's default route. A route call already waiting for
    // the lock then finds a null file and skips the write.
    qInstallMessageHandler(nullptr);
    QMutexLocker hold(&fileLock());
    delete logFile();
    logFile() = nullptr;
}

}  // namespace DebugLog
