#pragma once
// The four bytes that the host writes over bytes 0, 2, 4 and 6 of every firmware key the hub
// hands out. One value for the process: set before any device starts, read by every link
// when it opens. They keep the host compatible with the hub; they are no secret.
#include <array>
#include <cstdint>
#include <string>

namespace zucore::comm {

using FirmwareKeyFill = std::array<uint8_t, 4>;

// The codec's built-in bytes.
FirmwareKeyFill defaultFirmwareKeyFill();
void setFirmwareKeyFill(const FirmwareKeyFill& fill);
// The value set, else the built-in bytes.
FirmwareKeyFill firmwareKeyFill();

// Exactly eight hexadecimal digits, the first byte first ("5A3C96E1"); false otherwise.
bool parseFirmwareKeyFill(const std::string& text, FirmwareKeyFill& out);
// Eight upper-case hexadecimal digits.
std::string firmwareKeyFillText(const FirmwareKeyFill& fill);

}  // namespace zucore::comm
