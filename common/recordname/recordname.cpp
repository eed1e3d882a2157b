/*
 * Accepts or refuses a name as it stands, character by character and then by its stored length.
 */
#include "common/recordname/recordname.h"

namespace recordname {

namespace {

bool isRefusedChar(QChar c)
{
    const ushort u = c.unicode();
    if (u < 0x20 || u == 0x7f)
        return true;
    switch (u) {
    case '/': case '\\': case '"': case ':': case '*': case '?': case '<': case '>': case '|':
        return true;
    default:
        return false;
    }
}

}  // namespace

bool isValid(const QString& name, const QString& suffix)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (QChar c : name) {
        if (isRefusedChar(c))
            return false;
    }
    // Counted in bytes, not characters: 126 two-byte letters plus ".raw" make 256 and fail, though
    // they are only 130 characters.
    return (name + suffix).toUtf8().size() <= kMaxFileNameBytes;
}

}  // namespace recordname
