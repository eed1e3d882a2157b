#pragma once

#include <QString>
#include <QStringList>

// The stored form of a recent list: every entry as "<" + entry + ">", concatenated.
namespace RecentList {

// Entries in stored order; empty pairs add nothing, text after the last complete pair
// and a value without "<" give nothing more.
QStringList parse(const QString& stored);
QString serialise(const QStringList& entries);

// How this platform's file system compares paths (case-sensitive on Linux).
Qt::CaseSensitivity pathCase();

} // namespace RecentList
