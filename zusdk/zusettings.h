#pragma once

#include "zusdk/zuqptr.h"

#include <QString>
#include <QStringList>

// A module's options in the program's settings store, under "Modules/". Holds nothing of
// its own: every call goes to the store of the shell context at the moment of the call.
class ZUSettings : public ZUQPtr
{
public:
    ZUSettings();
    ~ZUSettings() override;

    void setString(const QString& key, const QString& value);
    void setInt(const QString& key, int value);
    void setBool(const QString& key, bool value);
    void setStringList(const QString& key, const QStringList& value);

    // False and `out` unchanged when the key is absent (or there is no store).
    bool getString(const QString& key, QString* out) const;
    // False with `out` 0 when the stored value is not a number.
    bool getInt(const QString& key, int* out) const;
    bool getBool(const QString& key, bool* out) const;
    bool getStringList(const QString& key, QStringList* out) const;
};
