#include "app/actorsetup/sensormap/bonenametranslate.h"

#include "common/bonenames/bonenames.h"

#include <QCoreApplication>
#include <QObject>

#include <functional>
#include <map>

namespace bonenametranslate_impl {

using Deferred = std::function<QString()>;
using Table = std::map<QString, Deferred>;

// Built from the one table of bone names; each entry translates at the moment it is
// asked, so nothing translated is kept.
Table buildTable()
{
    Table table;
    for (int i = 0; i < bonenames::kBoneCount; ++i) {
        const char* key = bonenames::boneName(i);
        table.emplace(QString::fromLatin1(key), [key]() { return QObject::tr(key); });
    }
    return table;
}

const Table& table()
{
    static const Table t = buildTable();  // thread-safe one-time start
    return t;
}

}  // namespace bonenametranslate_impl

QString translateBoneName(const QString& name)
{
    const auto& t = bonenametranslate_impl::table();
    const auto it = t.find(name);
    if (it == t.end())
        return name;
    return it->second();
}
