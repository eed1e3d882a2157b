/*
 * Reads and writes named options in a QSettings store that belongs to the running application's
 * host. Setters go through write() and getters through read(). Both look the store up again on
 * each call and prefix the key the same way. With no application, host or store, writes are
 * dropped and reads return false.
 */
#include "zusdk/zusettings.h"

#include "zusdk/zuapplication.h"
#include "zusdk/zuhost.h"

#include <QSettings>
#include <QVariant>

namespace zusettings_impl {

// Empty but required: the ZUQPtr constructor writes through the pointer it is given, so it cannot
// be null.
class ZUSettingsPrivate : public ZUDPtr
{
};

// The key "a/b" is stored as "Modules/a/b".
QString storedKey(const QString& key)
{
    return QStringLiteral("Modules/") + key;
}

QSettings* store()
{
    ZUApplication* app = ZUApplication::instance();
    return app && app->host() ? app->host()->settingsStore() : nullptr;
}

void write(const QString& key, const QVariant& value)
{
    if (QSettings* s = store())
        s->setValue(storedKey(key), value);
}

bool read(const QString& key, QVariant* value)
{
    QSettings* s = store();
    if (!s)
        return false;
    const QString k = storedKey(key);
    // Tells an absent key apart from a stored empty value, so callers can keep their default.
    if (!s->contains(k))
        return false;
    *value = s->value(k);
    return true;
}

}  // namespace zusettings_impl

using namespace zusettings_impl;

ZUSettings::ZUSettings()
    : ZUQPtr(new ZUSettingsPrivate)
{
}

ZUSettings::~ZUSettings() = default;

void ZUSettings::setString(const QString& key, const QString& value)
{
    write(key, value);
}

void ZUSettings::setInt(const QString& key, int value)
{
    write(key, value);
}

void ZUSettings::setBool(const QString& key, bool value)
{
    write(key, value);
}

void ZUSettings::setStringList(const QString& key, const QStringList& value)
{
    write(key, value);
}

bool ZUSettings::getString(const QString& key, QString* out) const
{
    QVariant v;
    if (!out || !read(key, &v))
        return false;
    *out = v.toString();
    return true;
}

bool ZUSettings::getInt(const QString& key, int* out) const
{
    QVariant v;
    if (!out || !read(key, &v))
        return false;
    bool ok = false;
    // A stored "12" gives 12 and true; "abc" gives 0 and false.
    const int i = v.toInt(&ok);
    *out = ok ? i : 0;
    return ok;
}

bool ZUSettings::getBool(const QString& key, bool* out) const
{
    QVariant v;
    if (!out || !read(key, &v))
        return false;
    *out = v.toBool();
    return true;
}

bool ZUSettings::getStringList(const QString& key, QStringList* out) const
{
    QVariant v;
    if (!out || !read(key, &v))
        return false;
    *out = v.toStringList();
    return true;
}
