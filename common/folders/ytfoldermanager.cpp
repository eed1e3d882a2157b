#include "common/folders/ytfoldermanager.h"

#include "platform/folders/standardfolders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdarg>

QString YTFolderManager::specialFolderPath(int kind)
{
    return platform::standardFolder(kind);
}

QString YTFolderManager::makeFolderPath(QString base, int count, ...)
{
    QStringList names;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; ++i) {
        const char* name = va_arg(args, const char*);
        names.append(QString::fromUtf8(name ? name : ""));
    }
    va_end(args);
    return makeFolderPath(base, names);
}

QString YTFolderManager::makeFolderPath(const QString& base, const QStringList& names)
{
    if (base.isEmpty())
        return QString();
    QDir dir(base);
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
        qDebug() << "YTFolderManager: cannot create" << dir.absolutePath();
        return QString();
    }
    for (const QString& name : names) {
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/'))) {
            qDebug() << "YTFolderManager: not a folder name" << name;
            return QString();
        }
        if (!dir.exists(name) && !dir.mkdir(name)) {
            qDebug() << "YTFolderManager: cannot create" << dir.absoluteFilePath(name);
            return QString();
        }
        if (!dir.cd(name)) {
            qDebug() << "YTFolderManager: cannot enter" << dir.absoluteFilePath(name);
            return QString();
        }
    }
    return QDir::fromNativeSeparators(dir.absolutePath());
}

QString YTFolderManager::appFolder(int kind)
{
    const QString base = specialFolderPath(kind);
    return makeFolderPath(base, {QCoreApplication::organizationName(), QCoreApplication::applicationName()});
}

QString YTFolderManager::commonAppDataFolder()
{
    const QString base = specialFolderPath(0);
    if (base.isEmpty())
        return QString();
    return QDir::fromNativeSeparators(QDir::cleanPath(QDir(base).absoluteFilePath(
        QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName())));
}

QString YTFolderManager::userAppDataFolder()
{
    return appFolder(1);
}

QString YTFolderManager::documentsFolder()
{
    return appFolder(2);
}

namespace ytfoldermanager_impl {

// Resolved absolute path of a folder that may not exist yet: the deepest existing
// ancestor is made canonical so links and ".." cannot hide that two paths overlap.
QString resolvedPath(const QString& path)
{
    QFileInfo info(QDir::cleanPath(QDir(path).absolutePath()));
    QStringList tail;
    while (!info.exists()) {
        tail.prepend(info.fileName());
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            break;
        info = QFileInfo(parent);
    }
    QString head = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    for (const QString& t : tail)
        head += QLatin1Char('/') + t;
    return QDir::cleanPath(head);
}

bool sameOrInside(const QString& a, const QString& b)
{
    return a == b || a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

void copyTree(const QString& from, const QString& to, bool overwrite, int depth)
{
    QDir target(to);
    if (!target.exists() && !QDir().mkdir(to)) {
        qDebug() << "YTFolderManager::copyFolder: cannot create" << to;
        return;
    }
    if (depth > 64)
        return;
    QDir source(from);
    const QFileInfoList entries =
        source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    for (const QFileInfo& e : entries) {
        const QString dst = target.absoluteFilePath(e.fileName());
        if (e.isDir()) {
            if (e.isSymLink())
                continue;  // a link may lead back into the tree being copied
            copyTree(e.absoluteFilePath(), dst, overwrite, depth + 1);
        } else {
            if (overwrite && QFileInfo::exists(dst))
                QFile::remove(dst);
            QFile::copy(e.absoluteFilePath(), dst);
        }
    }
}

}  // namespace ytfoldermanager_impl

bool YTFolderManager::isShippedData(const QString& path)
{
    using namespace ytfoldermanager_impl;
    const QString shipped = commonAppDataFolder();
    if (path.isEmpty() || shipped.isEmpty())
        return false;
    return sameOrInside(resolvedPath(path), resolvedPath(shipped));
}

void YTFolderManager::copyFolder(const QString& from, const QString& to, bool overwrite)
{
    using namespace ytfoldermanager_impl;
    if (from.isEmpty() || to.isEmpty() || !QFileInfo(from).isDir())
        return;
    const QString src = resolvedPath(from);
    const QString dst = resolvedPath(to);
    if (sameOrInside(src, dst) || sameOrInside(dst, src)) {
        qDebug() << "YTFolderManager::copyFolder: source and target overlap" << src << dst;
        return;
    }
    copyTree(src, dst, overwrite, 0);
}
