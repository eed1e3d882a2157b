/*
 * Converts a recent list between its entries and the single string it is stored as.
 */
#include "app/shell/feedback/recentlist.h"

namespace RecentList {

// Stray text and a stray ">" are skipped: "<a><>b<c>" gives a and c.
QStringList parse(const QString& stored)
{
    QStringList entries;
    int pos = 0; // start of the text that remains
    while (pos < stored.size()) {
        const int open = stored.indexOf(QLatin1Char('<'), pos);
        const int close = stored.indexOf(QLatin1Char('>'), pos);
        if (open < 0 || close < 0)
            break;
        if (close > open + 1)
            entries.append(stored.mid(open + 1, close - open - 1));
        pos = close + 1;
    }
    return entries;
}

// Nothing is escaped, so an entry must not contain ">"; an empty entry is written as "<>" and is
// lost on parsing.
QString serialise(const QStringList& entries)
{
    QString out;
    for (const QString& e : entries)
        out += QLatin1Char('<') + e + QLatin1Char('>');
    return out;
}

Qt::CaseSensitivity pathCase()
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

} // namespace RecentList
