#include "app/shell/feedback/recentlist.h"

namespace RecentList {

QStringList parse(const QString& stored)
{
    QStringList entries;
    QString rest = stored;
    while (!rest.isEmpty()) {
        const int open = rest.indexOf(QLatin1Char('<'));
        const int close = rest.indexOf(QLatin1Char('>'));
        if (open < 0 || close < 0)
            break;
        if (close > open) {
            const QString entry = rest.mid(open + 1, close - open - 1);
            if (!entry.isEmpty())
                entries.append(entry);
        }
        rest = rest.mid(close + 1);
    }
    return entries;
}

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
