#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>

// The version block every binary of ours carries in the ELF section ".vexo_version".
//
// Layout (little-endian):
//   0  "VXVB"               magic
//   4  u16 format (1), u16 zero
//   8  u32 total length of the block
//   12 u32 CRC-32 of bytes 16 .. total
//   16 u16 n, then n translations (u16 language, u16 code page)
//      u16 m, then m string tables: u16 language, u16 code page, u16 count,
//      then count pairs of (u16 length, UTF-8 key) (u16 length, UTF-8 value)
namespace versionblock {

constexpr const char* kSectionName = ".vexo_version";
constexpr std::uint32_t kHeaderSize = 16;
constexpr std::uint32_t kMaxBlockSize = 64 * 1024;

struct Translation {
    std::uint16_t language;
    std::uint16_t codePage;
};

std::uint32_t crc32(const unsigned char* data, std::size_t size);

// The block of an ELF image, checked by length and checksum; false when the image has
// none or it is damaged.
bool extractFromElf(const QByteArray& image, QByteArray* block);
bool extractFromElf(const unsigned char* image, std::size_t size, QByteArray* block);
// Reads the file (mapped, not copied) and extracts its block.
bool extractFromFile(const QString& path, QByteArray* block);

// True when the block's header, length, checksum and tables are sound.
bool isValid(const QByteArray& block);

// Queries like the resource API: "\\VarFileInfo\\Translation" gives the translation
// table; "\\StringFileInfo\\llllcccc\\Key" (hex language and code page) one string.
bool queryTranslations(const QByteArray& block, QVector<Translation>* out);
bool queryString(const QByteArray& block, const QString& path, QString* out);

}  // namespace versionblock
