// Builds the version block at compile time: header "VXVB", format 1, total length,
// CRC-32 of the payload, one translation (0x0409, 1200) and its string table.
#include <array>
#include <cstddef>
#include <cstdint>

namespace vexo_version_data {

struct Entry {
    const char* key;
    const char* value;
};

constexpr std::uint16_t kLanguage = 0x0409;
constexpr std::uint16_t kCodePage = 1200;

constexpr Entry kEntries[] = {
    {"CompanyName", "Tavrel"},
    {"ProductName", "Vexo Sorbel"},
    {"InternalName", "VexoSorbel"},
    {"ProductVersion", VS_PROJECT_VERSION},
    {"OriginalFileName", "VexoSorbel"},
    {"FileDescription", "Vexo Sorbel motion capture"},
    {"FileVersion", VS_PROJECT_VERSION},
    {"LegalCopyright", "Copyright (C) Tavrel"},
    {"LastChange", ""},
};
constexpr std::size_t kEntryCount = sizeof(kEntries) / sizeof(kEntries[0]);

constexpr std::size_t textLength(const char* s)
{
    std::size_t n = 0;
    while (s[n] != '\0')
        ++n;
    return n;
}

// Adds up what build writes, and has to change together with it: a 16-byte header, 2 bytes for the
// number of translations, 4 for language and code page, 2 for the number of tables, and 6 for the
// table's language, code page and entry count. Each entry adds two length fields and its text, so
// "LastChange" with an empty value takes 2 + 10 + 2 + 0 = 14 bytes.
constexpr std::size_t blockSize()
{
    std::size_t n = 16 + 2 + 4 + 2 + 6;
    for (const Entry& e : kEntries)
        n += 2 + textLength(e.key) + 2 + textLength(e.value);
    return n;
}

constexpr std::size_t kSize = blockSize();

struct Writer {
    std::array<unsigned char, kSize> bytes{};
    std::size_t pos = 0;

    // Stores the low 16 bits, low byte first, whatever the byte order of the machine.
    constexpr void u16(std::uint32_t v)
    {
        bytes[pos++] = static_cast<unsigned char>(v & 0xFF);
        bytes[pos++] = static_cast<unsigned char>((v >> 8) & 0xFF);
    }
    // Writes at a given place and leaves pos alone, for header fields filled in out of order.
    constexpr void u32at(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
    }
    // The text follows its 16-bit length without a closing zero, so a string must stay below 65536
    // bytes.
    constexpr void text(const char* s)
    {
        const std::size_t n = textLength(s);
        u16(static_cast<std::uint32_t>(n));
        for (std::size_t i = 0; i < n; ++i)
            bytes[pos++] = static_cast<unsigned char>(s[i]);
    }
};

constexpr std::array<unsigned char, kSize> build()
{
    Writer w;
    w.bytes[0] = 'V';
    w.bytes[1] = 'X';
    w.bytes[2] = 'V';
    w.bytes[3] = 'B';
    w.pos = 4;
    w.u16(1);
    w.u16(0);
    w.u32at(8, static_cast<std::uint32_t>(kSize));
    // Jumps over bytes 12 to 15, which are kept for the checksum.
    w.pos = 16;
    w.u16(1);
    w.u16(kLanguage);
    w.u16(kCodePage);
    w.u16(1);
    w.u16(kLanguage);
    w.u16(kCodePage);
    w.u16(static_cast<std::uint32_t>(kEntryCount));
    for (const Entry& e : kEntries) {
        w.text(e.key);
        w.text(e.value);
    }
    // Runs after the payload is complete and covers byte 16 onwards, so the header is not part of
    // the sum.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 16; i < kSize; ++i) {
        crc ^= w.bytes[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    w.u32at(12, ~crc);
    return w.bytes;
}

}  // namespace vexo_version_data

// One copy per binary: internal linkage, so programs and the shared libraries they load
// each keep their own block without clashing.
__attribute__((section(".vexo_version"), used, aligned(4)))
static const std::array<unsigned char, vexo_version_data::kSize> vexo_version_block = vexo_version_data::build();
