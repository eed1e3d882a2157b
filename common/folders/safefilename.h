#pragma once

#include <QString>

// Maps a name typed by a user or sent by a device to a file name: ASCII letters, digits,
// '-' and '_' stay; every other byte of the UTF-8 form becomes '%' and two upper-case hex
// digits. The result never contains a separator and is never "." or "..".
QString safeFileName(const QString& name);

// True when `path` names an entry strictly inside `folder` (after resolving "." and "..").
bool pathLiesInside(const QString& path, const QString& folder);
