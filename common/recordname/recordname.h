#pragma once

#include <QString>

namespace recordname {

// Whether `name` can name a recording file inside a chosen folder: not empty, not "." or
// "..", none of / \ " : * ? < > | nor a control character (U+0000-U+001F, U+007F), and
// `name` + `suffix` (the file name as stored, e.g. ".raw") at most 255 bytes in UTF-8.
// A name that passes can never leave its folder. Callers show their own message.
bool isValid(const QString& name, const QString& suffix = QString());

// The longest file name a folder entry may have, in UTF-8 bytes.
constexpr int kMaxFileNameBytes = 255;

}  // namespace recordname
