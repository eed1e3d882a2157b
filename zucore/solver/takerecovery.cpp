/*
 * Brings back recordings whose program ended before they were put in place. noteTake leaves a
 * small note beside the solver's file with the intended path, and forgetTake removes it after an
 * orderly end. recoverTakes goes through the notes left in a folder, moves each file to its
 * intended path or a free name next to it, and then drops the note. Where a move fails, file and
 * note both stay, so a later call can try again.
 */
#include "zucore/solver/takerecovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <unistd.h>

namespace zucore::solver {

namespace {

const char kNoteSuffix[] = ".target";

QString noteOf(const QString& solverFile)
{
    return solverFile + QLatin1String(kNoteSuffix);
}

// The path itself when free, else the first free one with "_1", "_2" ... before the suffix.
QString freePath(const QString& wanted)
{
    if (!QFileInfo::exists(wanted))
        return wanted;
    const QFileInfo info(wanted);
    // completeBaseName cuts only the last suffix: with /a/run.2.raw taken, the first candidate is
    // /a/run.2_1.raw.
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = base + QLatin1Char('_') + QString::number(n) + suffix;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

bool sameBytes(const QString& a, const QString& b)
{
    // Sizes are compared first, so the loop below reads both files in equal pieces of 1 MiB and
    // reaches their ends together.
    QFile fa(a), fb(b);
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    while (!fa.atEnd())
        if (fa.read(1 << 20) != fb.read(1 << 20))
            return false;
    return true;
}

// Waits until the file's bytes are on the disk.
bool onDisk(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && ::fsync(f.handle()) == 0;
}

// Moves `from` to `to` (a free path): a rename, or across file systems a copy that is
// checked before the source goes.
bool moveSafely(const QString& from, const QString& to, QString* error)
{
    // rename replaces an existing target on POSIX systems, which is why `to` has to be free.
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (!QFile::copy(from, to)) {
        *error = QStringLiteral("cannot copy to %1").arg(to);
        return false;
    }
    // The source is still complete here, so a doubtful copy can simply be removed. Only after both
    // checks does the source go.
    if (!sameBytes(from, to) || !onDisk(to)) {
        QFile::remove(to);
        *error = QStringLiteral("the copy at %1 differs or is not on disk").arg(to);
        return false;
    }
    QFile::remove(from);
    return true;
}

}  // namespace

bool noteTake(const QString& solverFile, const QString& intendedPath)
{
    // QSaveFile writes to a temporary file and renames it in commit, so a note is there in full or
    // not at all. An earlier write error makes commit return false.
    QSaveFile note(noteOf(solverFile));
    if (!note.open(QIODevice::WriteOnly))
        return false;
    note.write(intendedPath.toUtf8());
    return note.commit();
}

void forgetTake(const QString& solverFile)
{
    if (!solverFile.isEmpty())
        QFile::remove(noteOf(solverFile));
}

std::vector<RecoveredTake> recoverTakes(const QString& folder)
{
    std::vector<RecoveredTake> out;
    const QDir dir(folder);
    const QStringList notes =
        dir.entryList({QStringLiteral("*.raw") + QLatin1String(kNoteSuffix)}, QDir::Files, QDir::Name);
    for (const QString& name : notes) {
        const QString notePath = dir.absoluteFilePath(name);
        RecoveredTake take;
        // sizeof counts the terminating zero, so 8 - 1 = 7 characters are cut: x.raw.target gives
        // x.raw.
        take.from = notePath.left(notePath.size() - int(sizeof kNoteSuffix - 1));
        QFile note(notePath);
        if (!note.open(QIODevice::ReadOnly))
            continue;
        take.intended = QString::fromUtf8(note.read(64 * 1024)).trimmed();
        note.close();
        if (!QFileInfo(take.from).isFile()) {
            QFile::remove(notePath);  // nothing was written before the end
            continue;
        }
        const QFileInfo intended(take.intended);
        if (take.intended.isEmpty() || !intended.isAbsolute() ||
            intended.suffix().compare(QLatin1String("raw"), Qt::CaseInsensitive) != 0) {
            // The take is reported with its reason and an empty `to`; its file and note stay where
            // they are.
            take.error = QStringLiteral("the note names no recording");
            out.push_back(take);
            continue;
        }
        // The folder must exist before the move, as neither the rename nor the copy creates one.
        if (!QDir().mkpath(intended.absolutePath())) {
            take.error = QStringLiteral("cannot make the folder %1").arg(intended.absolutePath());
            out.push_back(take);
            continue;
        }
        // Chosen anew for each take, so two notes with the same intended path end up under
        // different names.
        const QString to = freePath(take.intended);
        if (!moveSafely(take.from, to, &take.error)) {
            out.push_back(take);
            continue;
        }
        take.to = to;
        // If take.raw was taken and the recording became take_1.raw, take.xml is copied to
        // take_1.xml. An existing take_1.xml is left alone, and a failed copy does not undo the
        // recovery.
        if (to != take.intended) {
            // The side file of the interrupted take was written under the name it was meant
            // to have; the renamed take gets its own copy.
            const QString side =
                intended.absolutePath() + QLatin1Char('/') + intended.completeBaseName() + QStringLiteral(".xml");
            const QFileInfo renamed(to);
            const QString sideTo =
                renamed.absolutePath() + QLatin1Char('/') + renamed.completeBaseName() + QStringLiteral(".xml");
            if (QFileInfo::exists(side) && !QFileInfo::exists(sideTo))
                QFile::copy(side, sideTo);
        }
        // Removed last: if the program ends between the move and this line, the next call finds a
        // note without its file and just drops it.
        QFile::remove(notePath);
        out.push_back(take);
    }
    return out;
}

}  // namespace zucore::solver
