/*
 * Creates export files under hidden temporary names and moves finished ones into place without
 * replacing what is there. createBeside uses the target's own folder, so the later move by
 * putInPlace stays a plain rename. keepSource saves a solver file under a free name.
 */
#include "app/export/exportfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "zucore/solver/baseexporter.h"

namespace exportfile {

std::string errnoText(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

std::FILE* createBeside(const std::string& target, std::string* tempPath, std::string* reason)
{
    const size_t slash = target.rfind('/');
    // "/a/x.bvh" gives folder "/a", "/x.bvh" gives "/", and a bare "x.bvh" gives ".".
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Named and noted before it is made: a run cut short leaves nothing the next start cannot
    // tell from the user's files. Created with the user's permissions.
    std::string path;
    const int fd = zucore::solver::makeScratchFile(
        (folder == "/" ? std::string("/") : folder + "/") + "." + name + ".", "", 0666, &path);
    if (fd < 0) {
        if (reason)
            *reason = errnoText("cannot create a file in " + folder, errno);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    // A failed fdopen leaves the descriptor open, so it is closed here and the file removed. The
    // reason is built first because those calls may change errno.
    if (!file) {
        if (reason)
            *reason = errnoText("cannot open a file in " + folder, errno);
        ::close(fd);
        ::unlink(path.c_str());
        return nullptr;
    }
    if (tempPath)
        *tempPath = path;
    return file;
}

std::string keepSource(const std::string& source, const std::string& target, std::string* reason)
{
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(target)));
    QString stem = info.completeBaseName();
    // "take_biped.bvh" is kept as "take_source.bvh", the six characters of "_biped" being cut.
    if (stem.endsWith(QLatin1String("_biped")))
        stem.chop(6);
    for (int n = 1; n < 100; ++n) {
        const QString name = stem + QStringLiteral("_source") + (n > 1 ? QStringLiteral("_%1").arg(n) : QString()) +
            QStringLiteral(".bvh");
        const QString kept = info.dir().filePath(name);
        if (QFileInfo::exists(kept))
            continue;
        if (zucore::solver::moveFileNoReplace(source, QFile::encodeName(kept).toStdString(), reason))
            return QFile::encodeName(kept).toStdString();
        // If the name exists now, it was taken after the check above, and the next number is
        // tried; otherwise the move itself failed and another name would not help.
        if (!QFileInfo::exists(kept))
            return std::string();
    }
    return std::string();
}

bool putInPlace(const std::string& temp, const std::string& target, std::string* reason)
{
    std::string why;
    // The reason is written only on failure, after the temporary file is removed.
    if (zucore::solver::moveFileNoReplace(temp, target, &why))
        return true;
    ::unlink(temp.c_str());
    if (reason)
        *reason = zucore::solver::withoutKeptNote(why);
    return false;
}

}  // namespace exportfile
