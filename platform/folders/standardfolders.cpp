/*
 * Resolves a folder kind to a path, taking a stored override first and the install or system
 * location otherwise. The overrides sit in one static array indexed by the kind's value, and
 * standardFolder() and setStandardFolder() hold the same mutex while they touch it.
 */
#include "platform/folders/standardfolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>

namespace platform {
namespace standardfolders_impl {

QMutex& overrideMutex()
{
    static QMutex m;
    return m;
}

// The kind indexes the array directly, so callers check it is 0 to 2 first and hold
// overrideMutex() for as long as they use the reference.
QString& overridePath(int kind)
{
    static QString paths[3];
    return paths[kind];
}

// "share" beside the program's "bin" folder: <prefix>/bin/program -> <prefix>/share.
// The build tree has the same shape (build/<preset>/bin), so both resolve alike.
QString shippedDataFolder()
{
    QString appDir = QCoreApplication::applicationDirPath();
    if (appDir.isEmpty())
        return QString();
    QDir dir(appDir);
    dir.cdUp();
    return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("share")));
}

}  // namespace standardfolders_impl

QString standardFolder(int kind)
{
    using namespace standardfolders_impl;
    if (kind < 0 || kind > 2)
        return QString();
    {
        QMutexLocker lock(&overrideMutex());
        const QString& o = overridePath(kind);
        if (!o.isEmpty())
            return QDir::fromNativeSeparators(o);
    }
    QString path;
    switch (kind) {
    case ShippedDataFolder:
        path = shippedDataFolder();
        break;
    case UserDataFolder:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        break;
    case DocumentsFolder:
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        break;
    }
    return QDir::fromNativeSeparators(path);
}

void setStandardFolder(int kind, const QString& path)
{
    using namespace standardfolders_impl;
    if (kind < 0 || kind > 2)
        return;
    QMutexLocker lock(&overrideMutex());
    overridePath(kind) = path;
}

void clearStandardFolderOverrides()
{
    // setStandardFolder() takes the mutex itself on each pass, so it must not be held around this
    // loop: a default QMutex is not recursive.
    for (int k = 0; k < 3; ++k)
        setStandardFolder(k, QString());
}

}  // namespace platform
