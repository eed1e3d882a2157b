/*
 * Turns the exporters' English failure reasons into the user's language. translated splits a
 * reason at "; ", and each piece is compared with patterns built from the phrase table. A match
 * supplies the translation, into which the captured names, paths and numbers are put back. The
 * phrases must therefore equal the exporters' wording exactly, or the piece stays in English.
 */
#include "app/export/exportreasons.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

namespace exportreasons {
namespace {

// The phrases as the exporters write them; %1, %2... stand for names, paths, numbers and the
// system's error text, which are carried over as they are. More specific phrases first.
const char* const kPhrases[] = {
    QT_TRANSLATE_NOOP("ExportReason", "the export was cancelled"),
    QT_TRANSLATE_NOOP("ExportReason", "no private folder for the conversion"),
    QT_TRANSLATE_NOOP("ExportReason", "%1 already exists"),
    QT_TRANSLATE_NOOP("ExportReason", "the solver's file is kept as %1"),
    QT_TRANSLATE_NOOP("ExportReason", "the solver wrote no file for this actor"),
    QT_TRANSLATE_NOOP("ExportReason", "the solver's file could not be written: %1"),
    QT_TRANSLATE_NOOP("ExportReason", "cannot write the frame count again"),
    QT_TRANSLATE_NOOP("ExportReason", "the file was not created"),
    QT_TRANSLATE_NOOP("ExportReason", "the file was closed already"),
    QT_TRANSLATE_NOOP("ExportReason", "cannot create a file in %1: %2"),
    QT_TRANSLATE_NOOP("ExportReason", "cannot open a file in %1: %2"),
    QT_TRANSLATE_NOOP("ExportReason", "cannot open the exported file: %1"),
    QT_TRANSLATE_NOOP("ExportReason", "cannot find the exported file: %1"),
    QT_TRANSLATE_NOOP("ExportReason", "cannot put the destination in place: %1"),
    QT_TRANSLATE_NOOP("ExportReason", "cannot write %1: %2"),
    QT_TRANSLATE_NOOP("ExportReason", "no exported file"),
    QT_TRANSLATE_NOOP("ExportReason", "no destination"),
    QT_TRANSLATE_NOOP("ExportReason", "the exported file is not a regular file"),
    QT_TRANSLATE_NOOP("ExportReason", "the converted file could not be written"),
    QT_TRANSLATE_NOOP("ExportReason", "the conversion layer could not be set up"),
    QT_TRANSLATE_NOOP(
        "ExportReason", "%1 frames were dropped for their value count (%2 where the skeleton has %3 channels)"),
    QT_TRANSLATE_NOOP("ExportReason", "%1 frames were dropped as cut short"),
};

// The source text is kept beside its pattern because it is also the key for looking up the
// translation.
struct Phrase {
    const char* source;
    QRegularExpression pattern;
};

// "%1 already exists" -> "^(.+?) already exists$"; the last place holder takes the rest.
QRegularExpression patternOf(const QString& phrase)
{
    // One digit only, so a phrase can hold place holders %1 to %9.
    static const QRegularExpression holder(QStringLiteral("%\\d"));
    QString out = QStringLiteral("^");
    int at = 0;
    for (auto it = holder.globalMatch(phrase); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // The literal text between place holders is escaped, so brackets or dots in a phrase match
        // only themselves.
        out += QRegularExpression::escape(phrase.mid(at, m.capturedStart() - at));
        // For "cannot write %1: %2", the text "cannot write /a/b: No space left" gives "/a/b", up
        // to the first ": ", and "No space left" as the rest.
        out += m.capturedEnd() == phrase.size() ? QStringLiteral("(.+)") : QStringLiteral("(.+?)");
        at = m.capturedEnd();
    }
    out += QRegularExpression::escape(phrase.mid(at)) + QStringLiteral("$");
    // Lets a captured name or error text contain line breaks.
    return QRegularExpression(out, QRegularExpression::DotMatchesEverythingOption);
}

const QVector<Phrase>& phrases()
{
    // Compiled on first use and kept, in the order of kPhrases, which decides between phrases that
    // both fit.
    static const QVector<Phrase> table = [] {
        QVector<Phrase> t;
        for (const char* p : kPhrases)
            t.append({p, patternOf(QString::fromLatin1(p))});
        return t;
    }();
    return table;
}

QString translatedPhrase(const QString& piece)
{
    for (const Phrase& p : phrases()) {
        const QRegularExpressionMatch m = p.pattern.match(piece);
        if (!m.hasMatch())
            continue;
        QString shown = QCoreApplication::translate("ExportReason", p.source);
        // Each arg call fills the lowest place holder left, so a translation may put %2 before %1.
        // A phrase without any captures nothing and skips the loop.
        for (int i = 1; i <= m.lastCapturedIndex(); ++i)
            shown = shown.arg(m.captured(i));
        return shown;
    }
    // Unknown text is shown as it came rather than lost.
    return piece;
}

}  // namespace

QString translated(const QString& reason)
{
    const QString separator = QStringLiteral("; ");
    // "no destination; the file was not created" becomes two pieces, translated separately. An
    // empty reason gives one empty piece, matches nothing and stays empty.
    QStringList pieces = reason.split(separator);
    for (QString& piece : pieces)
        piece = translatedPhrase(piece);
    return pieces.join(QCoreApplication::translate("ExportReason", "; "));
}

}  // namespace exportreasons
