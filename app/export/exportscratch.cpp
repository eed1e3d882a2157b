#include "app/export/exportscratch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

#include "common/folders/ytfoldermanager.h"

namespace exportscratch {

namespace {

constexpr qint64 kNoteLimit = 1 << 20;

// The hidden files written beside a target: "." + name + "." and six characters, or
// ".part" and six (a move across file systems).
bool isHiddenBeside(const QString& file, const QString& target)
{
    const QString prefix = QLatin1Char('.') + target + QLatin1Char('.');
    if (!file.startsWith(prefix))
        return false;
    static const QRegularExpression tail(QStringLiteral("\\A(part)?[A-Za-z0-9]{6}\\z"));
    return tail.match(file.mid(prefix.size())).hasMatch();
}

// The solver's export files: "bvh_<avatar>_<date>_<time>_<n>.bvh" and the same for "calc".
bool isSolverExport(const QString& name)
{
    static const QRegularExpression p(QStringLiteral("\\A(bvh|calc)_\\d+_\\d{8}_\\d{6}_\\d+\\.(bvh|calc)\\z"));
    return p.match(name).hasMatch();
}

// The private folder of a conversion.
bool isPrivateFolder(const QString& name)
{
    return name.startsWith(QLatin1String("vexo-export-"));
}

QStringList strings(const QJsonValue& v)
{
    QStringList out;
    for (const QJsonValue& x : v.toArray())
        if (x.isString())
            out << x.toString();
    return out;
}

}  // namespace

QString notePath()
{
    const QString folder = YTFolderManager::userAppDataFolder();
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("ExportRun.json"));
}

void noteRun(const QStringList& targets, const QStringList& scratch)
{
    const QString path = notePath();
    if (path.isEmpty())
        return;
    QJsonObject note;
    note.insert(QStringLiteral("targets"), QJsonArray::fromStringList(targets));
    note.insert(QStringLiteral("scratch"), QJsonArray::fromStringList(scratch));
    QSaveFile f(path);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QJsonDocument(note).toJson(QJsonDocument::Compact));
        f.commit();
    }
}

int sweep()
{
    const QString path = notePath();
    if (path.isEmpty())
        return 0;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QJsonObject note = QJsonDocument::fromJson(f.read(kNoteLimit)).object();
    f.close();
    int removed = 0;
    for (const QString& target : strings(note.value(QStringLiteral("targets")))) {
        const QFileInfo t(target);
        if (!t.isAbsolute())
            continue;
        const QDir folder = t.dir();
        const QString pattern = QLatin1Char('.') + t.fileName() + QStringLiteral(".*");
        for (const QString& name : folder.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System))
            if (isHiddenBeside(name, t.fileName()) && QFile::remove(folder.filePath(name)))
                ++removed;
    }
    for (const QString& item : strings(note.value(QStringLiteral("scratch")))) {
        const QFileInfo s(item);
        if (!s.isAbsolute() || !s.exists() || s.isSymLink())
            continue;
        if (s.isDir() && isPrivateFolder(s.fileName())) {
            if (QDir(item).removeRecursively())
                ++removed;
        } else if (s.isFile() && isSolverExport(s.fileName())) {
            if (QFile::remove(item))
                ++removed;
        }
    }
    QFile::remove(path);
    return removed;
}

}  // namespace exportscratch
