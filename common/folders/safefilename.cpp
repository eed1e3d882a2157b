/*
 * Percent-encodes names byte by byte and tests, on cleaned path text, whether an entry lies below
 * a folder.
 */
#include "common/folders/safefilename.h"

#include <QByteArray>
#include <QDir>

QString safeFileName(const QString& name)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = name.toUtf8();
    QString out;
    out.reserve(utf8.size());
    for (char ch : utf8) {
        // Unsigned, because a negative char shifted right would index kHex below zero: byte C3
        // gives indexes 12 and 3, so "%C3".
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool keep =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (keep) {
            out.append(QLatin1Char(static_cast<char>(c)));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(kHex[c >> 4]));
            out.append(QLatin1Char(kHex[c & 0x0f]));
        }
    }
    return out;
}

bool pathLiesInside(const QString& path, const QString& folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString p = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
    QString f = QDir::cleanPath(QDir(folder).absolutePath());
    // The closing slash keeps /a/bc from passing as inside /a/b; the root already ends in one.
    if (!f.endsWith(QLatin1Char('/')))
        f.append(QLatin1Char('/'));
    return p.startsWith(f) && p.size() > f.size();
}
