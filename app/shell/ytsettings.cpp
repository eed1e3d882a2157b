/*
 * Opens the user's native settings store and reads typed values from it. Each typed read turns its
 * key into a QString, asks contains() first so that an absent key gives the caller's default, and
 * only then converts the stored value.
 */
#include "app/shell/ytsettings.h"

namespace ytsettings_impl {
QString keyText(const char* key)
{
    return key ? QString::fromLatin1(key) : QString();
}
}  // namespace ytsettings_impl

YTSettings::YTSettings(QObject* parent)
    : QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tavrel"), QStringLiteral("Vexo"), parent)
{
}

bool YTSettings::boolValue(const char* key, bool defaultValue) const
{
    const QString k = ytsettings_impl::keyText(key);
    if (!contains(k))
        return defaultValue;
    // A stored string counts as false when it is empty, "0" or "false" in any letter case, and as
    // true otherwise; the default plays no part once the key exists.
    return value(k).toBool();
}

int YTSettings::intValue(const char* key, int defaultValue) const
{
    const QString k = ytsettings_impl::keyText(key);
    if (!contains(k))
        return defaultValue;
    bool ok = false;
    // Unconvertible text gives 0, so ok is what tells it from a stored 0.
    const int v = value(k).toInt(&ok);
    return ok ? v : defaultValue;
}

unsigned YTSettings::uintValue(const char* key, unsigned defaultValue) const
{
    const QString k = ytsettings_impl::keyText(key);
    if (!contains(k))
        return defaultValue;
    bool ok = false;
    const unsigned v = value(k).toUInt(&ok);
    return ok ? v : defaultValue;
}

QString YTSettings::stringValue(const char* key, const QString& defaultValue) const
{
    const QString k = ytsettings_impl::keyText(key);
    if (!contains(k))
        return defaultValue;
    return value(k).toString();
}
