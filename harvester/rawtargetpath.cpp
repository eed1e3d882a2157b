/*
 * Builds the target path and returns it only when its cleaned form lies directly in the save
 * folder.
 */
#include "harvester/rawtargetpath.h"

#include <QDir>
#include <QFileInfo>

QString rawTargetPath(const QString& saveFolder, const QString& name)
{
    if (saveFolder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QString();
    const QString folder = QDir::cleanPath(QDir(saveFolder).absolutePath());
    const QString path = QDir(saveFolder).filePath(name + QStringLiteral(".raw"));
    const QString cleaned = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Both sides are cleaned absolute paths, so a relative save folder still compares equal.
    if (QFileInfo(cleaned).absolutePath() != folder)
        return QString();
    return path;
}
