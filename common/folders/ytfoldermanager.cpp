/*
 * Builds the program's folder paths, creating the user's but not the shipped ones, and copies
 * folder trees. The user's paths go through the list form of makeFolderPath, which signals failure
 * by an empty string that callers must check. For a copy, copyFolder resolves both paths and
 * leaves overlapping trees alone, copyTree handles one folder per call, and copyFileWhole moves
 * the bytes of each file. A failure travels back up as false with the system's reason and stops
 * the walk at once.
 */
#include "common/folders/ytfoldermanager.h"

#include "platform/folders/standardfolders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString YTFolderManager::specialFolderPath(int kind)
{
    return platform::standardFolder(kind);
}

// Gathers the names and hands them to the list form. The caller must pass exactly count const
// char* arguments in UTF-8, since va_arg cannot check them; a null one becomes an empty name,
// which the list form refuses.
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
        // Each name must be exactly one level, so that cd() only goes down: ".." would climb out,
        // and "a/b" would step over the creation of a.
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
            name.contains(QLatin1Char('/'))) {
            qDebug() << "YTFolderManager: not a folder name" << name;
            return QString();
        }
        if (!dir.exists(name) && !dir.mkdir(name)) {
            qDebug() << "YTFolderManager: cannot create" << dir.absoluteFilePath(name);
            return QString();
        }
        // exists() is also true for a plain file of that name, so entering it is the test that it
        // is a folder.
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
    // Climbs until something exists, keeping the dropped names in order: with /home/link leading
    // to /data, /home/link/new/x gives the tail new, x and the result /data/new/x.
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
    // The slash keeps /a/bc from counting as inside /a/b; a root that already ends in one gets no
    // second.
    return a == b || a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
}

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Copies one file to `to` through a temporary file beside it, renamed over `to` only once
// every byte was written and flushed: a failed copy (full disk, size limit, no permission)
// leaves no part of it and a file already at `to` as it was. False with the system's reason.
bool copyFileWhole(const QString& from, const QString& to, QString* why)
{
    const QByteArray source = QFile::encodeName(from);
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *why = systemReason(errno);
        return false;
    }
    // A name of our own beside the target, never one that is there already.
    QByteArray temporary;
    int out = -1;
    // O_EXCL makes a try fail on a taken name, so the tries run from .copying through .copying1 up
    // to .copying99. An error other than EEXIST is not about a taken name and ends them.
    for (int n = 0; n < 100 && out < 0; ++n) {
        temporary = QFile::encodeName(to) + ".copying" + (n ? QByteArray::number(n) : QByteArray());
        out = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0 && errno != EEXIST)
            break;
    }
    // The reason is taken before close(), which may change errno.
    if (out < 0) {
        *why = systemReason(errno);
        ::close(in);
        return false;
    }
    // Holds the first failure; the fsync and the rename run only while it is zero.
    int error = 0;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got < 0)
                error = errno;
            break;
        }
        // write() may take only part of the buffer, so done advances until got bytes are out; a
        // write of zero bytes sets no errno and counts as EIO.
        for (ssize_t done = 0; done < got && error == 0;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                error = put < 0 ? errno : EIO;
            else
                done += put;
        }
        if (error != 0)
            break;
    }
    ::close(in);
    // The data must reach the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.constData(), QFile::encodeName(to).constData()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.constData());
        *why = systemReason(error);
        return false;
    }
    return true;
}

// False at the first entry that could not be copied, with the path and the system's reason;
// nothing is copied after it.
bool copyTree(const QString& from, const QString& to, bool overwrite, int depth, QString* why)
{
    QDir target(to);
    // mkdir() makes one level only, so the parent must exist; in the recursion the calling level
    // has already made it.
    if (!target.exists() && ::mkdir(QFile::encodeName(to).constData(), 0777) != 0) {
        *why = systemReason(errno);
        return false;
    }
    if (depth > 64)
        return true;
    QDir source(from);
    QFileInfoList entries = source.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    // A recording before the files beside it: its parameter file arrives only with it.
    std::stable_partition(entries.begin(), entries.end(), [](const QFileInfo& e) {
        // The partition is stable, so both groups keep their name order: a.txt, b.raw, c.xml,
        // d.raw becomes b.raw, d.raw, a.txt, c.xml.
        return !e.isDir() && e.suffix().compare(QLatin1String("raw"), Qt::CaseInsensitive) == 0;
    });
    for (const QFileInfo& e : entries) {
        const QString dst = target.absoluteFilePath(e.fileName());
        if (e.isDir()) {
            if (e.isSymLink())
                continue;  // a link may lead back into the tree being copied
            if (!copyTree(e.absoluteFilePath(), dst, overwrite, depth + 1, why))
                return false;
        } else if (overwrite || !QFileInfo::exists(dst)) {
            if (!copyFileWhole(e.absoluteFilePath(), dst, why))
                return false;
        }
    }
    return true;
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

bool YTFolderManager::copyFolder(const QString& from, const QString& to, bool overwrite, QString* why)
{
    using namespace ytfoldermanager_impl;
    if (from.isEmpty() || to.isEmpty() || !QFileInfo(from).isDir())
        return true;
    const QString src = resolvedPath(from);
    const QString dst = resolvedPath(to);
    // Both directions matter: a target inside the source would be met by the walk that fills it,
    // and a source inside the target could have its own files overwritten.
    if (sameOrInside(src, dst) || sameOrInside(dst, src)) {
        qDebug() << "YTFolderManager::copyFolder: source and target overlap" << src << dst;
        return true;
    }
    // copyTree writes the reason without a null check, while why may be null here.
    QString reason;
    if (copyTree(src, dst, overwrite, 0, &reason))
        return true;
    qDebug() << "YTFolderManager::copyFolder: cannot copy" << src << "into" << dst << reason;
    if (why)
        *why = reason;
    return false;
}
