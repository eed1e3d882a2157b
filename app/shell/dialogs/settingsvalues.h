#pragma once
// Reads of the settings store and of choice lists shared by the built-in settings pages.
#include <QComboBox>
#include <QSettings>
#include <QString>

namespace settingsvalues {

// The stored number, or `fallback` when the key is absent or does not convert.
inline int storedInt(const QSettings* s, const char* key, int fallback)
{
    if (!s)
        return fallback;
    bool ok = false;
    const int v = s->value(QLatin1String(key), fallback).toInt(&ok);
    return ok ? v : fallback;
}

inline bool storedBool(const QSettings* s, const char* key, bool fallback)
{
    return s ? s->value(QLatin1String(key), fallback).toBool() : fallback;
}

// The number carried by the selected entry; false when nothing is selected.
inline bool selectedData(const QComboBox* list, int* value)
{
    if (list->currentIndex() < 0)
        return false;
    bool ok = false;
    *value = list->currentData().toInt(&ok);
    return ok;
}

}  // namespace settingsvalues
