/*
 * Turns the solver's plain-text notes about an opened recording into a translated message for the
 * user. The notes are read line by line: a missing end record sets a flag, and the other non-empty
 * lines are added to a damage list, reworded where their form is known. The flag and the list then
 * decide the final text, which stays unset when the notes report nothing.
 */
#include "app/shell/application/recordingnotice.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

namespace {

// Has to equal the context in the QT_TRANSLATE_NOOP entries below, because Qt looks translations
// up by context and source text together.
const char* const kContext = "RecordingNotice";

// The solver's words for a record and for why it refused one, as the translations know them.
const char* const kSolverWords[] = {
    QT_TRANSLATE_NOOP("RecordingNotice", "binding"),
    QT_TRANSLATE_NOOP("RecordingNotice", "parameter"),
    QT_TRANSLATE_NOOP("RecordingNotice", "calibration"),
    QT_TRANSLATE_NOOP("RecordingNotice", "solver state"),
    QT_TRANSLATE_NOOP("RecordingNotice", "truncated"),
    QT_TRANSLATE_NOOP("RecordingNotice", "dimension out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "sequence number out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "sequence span out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "pending instant out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "pending sensor count out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "step count out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "sample step out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "contact step out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "root position not a number"),
    QT_TRANSLATE_NOOP("RecordingNotice", "joint position not a number"),
    QT_TRANSLATE_NOOP("RecordingNotice", "filter state not a number"),
    QT_TRANSLATE_NOOP("RecordingNotice", "calibration pose out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "calibration count out of range"),
    QT_TRANSLATE_NOOP("RecordingNotice", "calibration progress not a number"),
    QT_TRANSLATE_NOOP("RecordingNotice", "calibration sums not numbers"),
};

QString tr(const char* text)
{
    return QCoreApplication::translate(kContext, text);
}

// A word of the solver in the UI's language; a word no translation knows stays as it is.
QString word(const QString& solverWord)
{
    // Only words in the table are sent to the translator; the comparison is exact, including case.
    for (const char* w : kSolverWords)
        if (solverWord == QLatin1String(w))
            return tr(w);
    return solverWord;
}

}  // namespace

RecordingNotice recordingNotice(const QString& notes, int frames)
{
    // There is no end anchor, so a line with more text after "record" still matches.
    static const QRegularExpression skipped(QStringLiteral("^recording: (\\d+) bytes of the file hold no record"));
    // The first group is greedy, so a name may itself contain a colon: "character A: B: binding
    // record refused (truncated)" gives "A: B", "binding" and "truncated".
    static const QRegularExpression refused(QStringLiteral("^character (.*): (.+) record refused \\((.*)\\)$"));
    RecordingNotice n;
    QStringList damage;
    for (const QString& raw : notes.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("recording: the file changed while it was open"))) {
            damage << tr("The file changed on disk while it was opened; only the frames read before the change are "
                         "open.");
            continue;
        }
        // Kept out of the damage list, because an interrupted take alone must not be announced as
        // damaged.
        if (line.startsWith(QLatin1String("recording: the end record is missing"))) {
            n.unfinished = true;
            continue;
        }
        QRegularExpressionMatch m = skipped.match(line);
        if (m.hasMatch()) {
            damage << tr("%1 bytes of the file hold no record that checks (an empty or damaged stretch) and were "
                         "skipped.")
                          .arg(QLocale().toString(m.captured(1).toLongLong()));
            continue;
        }
        m = refused.match(line);
        if (m.hasMatch()) {
            // The name may be empty, as in "character : binding record refused (truncated)", and
            // the sentence still needs something to call the actor. The three values go into one
            // arg() call, so a name containing "%2" is not taken for a placeholder.
            const QString who = m.captured(1).isEmpty() ? tr("(no name)") : m.captured(1);
            damage
                << tr("Actor %1: the %2 record was refused (%3).").arg(who, word(m.captured(2)), word(m.captured(3)));
            continue;
        }
        // Shown untranslated rather than dropped, and it counts as damage for the choice of text
        // below.
        damage << line;  // a note no translation knows
    }
    const QString unfinished =
        tr("This take ended without its end record: its recording was interrupted (the program or the computer "
           "stopped), or the file was cut short. Frames kept: %1.")
            .arg(frames);
    // Joined before the unfinished sentence may be put in front, so this field holds the damage
    // lines alone.
    n.damage = damage.join(QLatin1Char('\n'));
    if (!damage.isEmpty()) {
        // With one skipped stretch and no end record, the text is the headline, then the
        // unfinished sentence, then the line about the bytes.
        if (n.unfinished)
            damage.prepend(unfinished);
        n.text = tr("Parts of this recording are damaged and were left out; the rest of the take is open.\n%1")
                     .arg(damage.join(QLatin1Char('\n')));
    } else if (n.unfinished) {
        n.text = unfinished;
    }
    return n;
}
