#pragma once

#include <QByteArray>
#include <QString>

// The router a hub is told to join travels as "<ssid>:<password>" plus a zero byte and is
// split at the first ':'. The hub's short form holds up to 26 name and 17 password bytes,
// the long form up to 32 and 30. Limits count the bytes that are sent.
namespace routerpair {

constexpr int kShortSsidBytes = 26;
constexpr int kShortPasswordBytes = 17;
constexpr int kLongSsidBytes = 32;
constexpr int kLongPasswordBytes = 30;

enum class Verdict { Short, Long, BadSsid, LongSsid, BadPassword, LongPassword };

// An SSID holding ':' or a control character (U+0000-U+001F, U+007F) cannot travel.
bool ssidAllowed(const QByteArray& ssid);

// The form a (SSID, password) pair goes in, or why it cannot be sent.
Verdict check(const QByteArray& ssid, const QByteArray& password);

// The text telling the user why a pair is refused; empty for the two forms.
QString refusalText(Verdict verdict);

}  // namespace routerpair
