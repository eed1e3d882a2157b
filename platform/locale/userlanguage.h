#pragma once

#include <QLocale>
#include <cstdint>

namespace platform {

// The user's default language as a Windows-style language id (primary language in the
// low ten bits, sub-language above): en-US 0x0409, zh-CN 0x0804, de-DE 0x0407 ...
std::uint16_t userDefaultLangId();

// The id of one locale; 0x0409 when the language is not known.
std::uint16_t langIdForLocale(const QLocale& locale);

// Replaces the user's language id (tests); 0 restores the system's.
void setUserDefaultLangId(std::uint16_t id);

}  // namespace platform
