/*
 * Keeps one process-wide four-byte value in a single atomic word, so a reader gets all four bytes
 * of one setting or the built-in ones, with no lock. The text functions convert the same bytes to
 * and from hexadecimal.
 */
#include "zucore/comm/firmwarekey.h"

#include <atomic>
#include <cstdio>

#include "zucore/comm/internal/parsers.h"

namespace zucore::comm {

namespace {
// Bit 32 marks a value as set; the low 32 bits hold the four bytes, the first lowest.
std::atomic<uint64_t> gFill{0};
constexpr uint64_t kSet = uint64_t(1) << 32;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
}  // namespace

FirmwareKeyFill defaultFirmwareKeyFill()
{
    return kova::defaultKeyFill();
}

void setFirmwareKeyFill(const FirmwareKeyFill& fill)
{
    // 5A 3C 96 E1 is stored as 0x1E1963C5A. The mark keeps a fill of four zero bytes distinct from
    // no fill at all.
    uint64_t v = kSet;
    for (size_t i = 0; i < 4; ++i)
        v |= uint64_t(fill[i]) << (8 * i);
    gFill.store(v, std::memory_order_release);
}

FirmwareKeyFill firmwareKeyFill()
{
    const uint64_t v = gFill.load(std::memory_order_acquire);
    if (!(v & kSet))
        return defaultFirmwareKeyFill();
    FirmwareKeyFill out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = uint8_t(v >> (8 * i));
    return out;
}

bool parseFirmwareKeyFill(const std::string& text, FirmwareKeyFill& out)
{
    if (text.size() != 8)
        return false;
    // Collected apart from out, so a bad digit leaves the caller's value untouched.
    FirmwareKeyFill bytes{};
    for (size_t i = 0; i < 4; ++i) {
        const int hi = hexDigit(text[2 * i]);
        const int lo = hexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes[i] = uint8_t(hi << 4 | lo);
    }
    out = bytes;
    return true;
}

std::string firmwareKeyFillText(const FirmwareKeyFill& fill)
{
    // Eight digits and the terminating zero.
    char buf[9];
    std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", fill[0], fill[1], fill[2], fill[3]);
    return buf;
}

}  // namespace zucore::comm
