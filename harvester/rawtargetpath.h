#pragma once
#include <QString>

// The file an import writes for the recording name `name`: "<saveFolder>/<name>.raw".
// Empty for a name that is empty, "." or "..", holds "/" or NUL, or whose cleaned path does
// not lie directly in the save folder; nothing is ever written outside that folder.
QString rawTargetPath(const QString& saveFolder, const QString& name);
