/*
 * Handles the files that share a base name in one folder as a single recording. Members are found
 * by scanning the folder, so the suffix keeps the spelling it has on disk. A rename plans its
 * moves and checks the targets before it touches anything, then undoes the finished moves if one
 * fails; a removal starts with the raw file and stops there if that fails. Changes to the disk go
 * through one replaceable table of operations that the whole program shares.
 */
#include "app/recording/recordingset.h"

#include "common/recordname/recordname.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtGlobal>

#include <utility>
#include <vector>

namespace recordingset {

// renameSet plans its moves in this order, so the raw file moves last.
const char* const kSetSuffixes[4] = {"fcd", "xml", "avi", "raw"};

namespace {

FileOps defaultOps()
{
    FileOps ops;
    ops.rename = [](const QString& from, const QString& to) { return QFile::rename(from, to); };
    ops.remove = [](const QString& path) { return QFile::remove(path); };
#if QT_VERSION >= QT_VERSION_CHECK(5, 15, 0) && !defined(Q_OS_ANDROID) && !defined(Q_OS_IOS)
    ops.trash = [](const QString& path) { return QFile::moveToTrash(path); };
    ops.hasTrash = true;
#else
    // hasTrash keeps its default of false here, so a caller can tell beforehand that only removal
    // is possible.
    ops.trash = [](const QString&) { return false; };
#endif
    return ops;
}

FileOps g_ops = defaultOps();

// The real suffix of a member for a set suffix, or empty when no such member exists.
QString memberSuffix(const QDir& d, const QString& base, const char* suffix)
{
    const QString lower = QLatin1String(suffix);
    // Compared by hand: a base may hold characters that a name filter would read as a pattern.
    const QStringList names = d.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // The base has to match in case, the suffix does not. If raw and RAW stand side by side, the
    // first in name order wins.
    for (const QString& n : names) {
        if (n.size() != base.size() + 1 + lower.size() || !n.startsWith(base)) continue;
        const QString s = n.mid(base.size() + 1);
        if (s.compare(lower, Qt::CaseInsensitive) == 0) return s;
    }
    return QString();
}

// Links are resolved before the paths are compared, and a file that does not exist matches
// nothing.
bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    return fa.exists() && fb.exists() && fa.canonicalFilePath() == fb.canonicalFilePath() &&
           !fa.canonicalFilePath().isEmpty();
}

}  // namespace

// Expects the suffix without its dot.
bool isSetSuffix(const QString& suffix)
{
    for (const char* s : kSetSuffixes)
        if (suffix.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Only the test for blank trims; the name itself is checked with its spaces, so a caller that
// wants them gone strips them first.
NameCheck checkName(const QString& name)
{
    if (name.trimmed().isEmpty()) return NameCheck::Empty;
    // Every file of the set has a four-character suffix: ".raw" stands for them all.
    return recordname::isValid(name, QStringLiteral(".raw")) ? NameCheck::Ok : NameCheck::Invalid;
}

// Hands out the live table: a replaced entry stays in force for every caller until resetFileOps.
FileOps& fileOps()
{
    return g_ops;
}

void resetFileOps()
{
    g_ops = defaultOps();
}

// The result has the order of kSetSuffixes with absent members left out, so an unknown base gives
// an empty list.
QStringList members(const QString& dir, const QString& base)
{
    const QDir d(dir);
    QStringList out;
    for (const char* s : kSetSuffixes) {
        const QString real = memberSuffix(d, base, s);
        if (!real.isEmpty()) out << d.filePath(base + QLatin1Char('.') + real);
    }
    return out;
}

// Example: renaming take1 with take1.XML and take1.raw to take2 plans take2.XML, then take2.raw.
// If the raw move fails, take2.XML goes back to take1.XML, ok stays false and failed names
// take1.raw.
RenameResult renameSet(const QString& dir, const QString& oldBase, const QString& newBase)
{
    RenameResult r;
    const QDir d(dir);
    const bool caseOnly = oldBase.compare(newBase, Qt::CaseInsensitive) == 0;
    // An unchanged name succeeds without touching the disk.
    if (oldBase == newBase) {
        r.ok = true;
        return r;
    }
    struct Move
    {
        QString from, to;
    };
    std::vector<Move> plan;
    for (const char* s : kSetSuffixes) {
        const QString real = memberSuffix(d, oldBase, s);
        const QString ext = real.isEmpty() ? QString::fromLatin1(s) : real;
        const QString target = d.filePath(newBase + QLatin1Char('.') + ext);
        const QString source = real.isEmpty() ? QString() : d.filePath(oldBase + QLatin1Char('.') + real);
        // Every target is checked, also for absent members: a foreign file never joins the set.
        const QString existing = memberSuffix(d, newBase, s);
        if (!existing.isEmpty()) {
            const QString path = d.filePath(newBase + QLatin1Char('.') + existing);
            // When only the case changes, a target that resolves to the very member being renamed
            // is no conflict. Any other existing target ends the call before anything has moved.
            if (!(caseOnly && !source.isEmpty() && sameFile(path, source))) {
                r.conflict = path;
                return r;
            }
        }
        if (!source.isEmpty()) plan.push_back({source, target});
    }

    std::vector<Move> done;
    auto rollBack = [&] {
        for (auto it = done.rbegin(); it != done.rend(); ++it) g_ops.rename(it->to, it->from);
    };
    if (caseOnly) {
        // Through a temporary name, so a folder that ignores case renames too.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
        // Two rounds: all members leave their old names before the first one takes its new name.
        std::vector<Move> second;
        for (const Move& m : plan) {
            // take.raw becomes .<tag>.take.raw.renaming. The tag from a fresh UUID keeps it apart
            // from other files, and the ending is no set suffix, so members() does not list it.
            const QString temp = d.filePath(QStringLiteral(".%1.%2.renaming").arg(tag, QFileInfo(m.from).fileName()));
            if (!g_ops.rename(m.from, temp)) {
                r.failed = m.from;
                rollBack();
                return r;
            }
            done.push_back({m.from, temp});
            second.push_back({temp, m.to});
        }
        std::vector<Move> finished;
        for (const Move& m : second) {
            if (!g_ops.rename(m.from, m.to)) {
                r.failed = m.from;
                // Undone in two steps: finished members return to their temporary names, then
                // rollBack takes all of them from there to the old names.
                for (auto it = finished.rbegin(); it != finished.rend(); ++it) g_ops.rename(it->to, it->from);
                rollBack();
                return r;
            }
            finished.push_back(m);
        }
        r.ok = true;
        return r;
    }
    for (const Move& m : plan) {
        if (!g_ops.rename(m.from, m.to)) {
            r.failed = m.from;
            rollBack();
            return r;
        }
        done.push_back(m);
    }
    r.ok = true;
    return r;
}

namespace {

// An empty result means nothing failed, which includes a set without any member.
QStringList dropSet(const QString& dir, const QString& base, const std::function<bool(const QString&)>& drop)
{
    const QDir d(dir);
    QStringList failed;
    const QString raw = memberSuffix(d, base, "raw");
    // A set without a raw file goes straight on to its side files.
    if (!raw.isEmpty()) {
        const QString path = d.filePath(base + QLatin1Char('.') + raw);
        if (!drop(path))
            return {path};
    }
    for (const char* s : {"xml", "fcd", "avi"}) {
        const QString real = memberSuffix(d, base, s);
        if (real.isEmpty()) continue;
        const QString path = d.filePath(base + QLatin1Char('.') + real);
        // A side file that stays does not stop the others; its path is collected.
        if (!drop(path))
            failed << path;
    }
    return failed;
}

}  // namespace

QStringList removeSet(const QString& dir, const QString& base)
{
    return dropSet(dir, base, g_ops.remove);
}

QStringList trashSet(const QString& dir, const QString& base)
{
    return dropSet(dir, base, g_ops.trash);
}

}  // namespace recordingset
