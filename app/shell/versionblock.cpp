/*
 * Finds a version block in an ELF image and answers queries on it. The extract functions all end
 * in the raw-pointer overload of extractFromElf, which walks the section headers and keeps a block
 * only if isValid accepts it. One parser serves validation and both queries, so each query checks
 * length and checksum again and needs no earlier isValid call. The public functions write their
 * output only on success.
 */
#include "app/shell/versionblock.h"

#include <QFile>
#include <cstring>

namespace versionblock {
namespace versionblock_impl {

std::uint16_t rd16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t rd32(const unsigned char* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t rd64(const unsigned char* p)
{
    return static_cast<std::uint64_t>(rd32(p)) | (static_cast<std::uint64_t>(rd32(p + 4)) << 32);
}

// Bounds-checked cursor over the block's payload.
struct Cursor {
    const unsigned char* data;
    std::size_t size;
    std::size_t pos = 0;
    bool ok = true;

    std::uint16_t u16()
    {
        // pos never passes size, so the subtraction cannot wrap. Once ok is false it stays false
        // and later reads give zero or empty, so parse can test the outcome at the end.
        if (!ok || size - pos < 2) {
            ok = false;
            return 0;
        }
        std::uint16_t v = rd16(data + pos);
        pos += 2;
        return v;
    }
    QByteArray bytes(std::size_t n)
    {
        if (!ok || size - pos < n) {
            ok = false;
            return QByteArray();
        }
        QByteArray b(reinterpret_cast<const char*>(data + pos), static_cast<int>(n));
        pos += n;
        return b;
    }
};

struct StringTable {
    std::uint16_t language = 0;
    std::uint16_t codePage = 0;
    QVector<QPair<QByteArray, QByteArray>> strings;
};

// Parses the payload; false when it does not fit the block exactly.
bool parse(const QByteArray& block, QVector<Translation>* translations, QVector<StringTable>* tables)
{
    if (block.size() < static_cast<int>(kHeaderSize))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(block.constData());
    if (std::memcmp(p, "VXVB", 4) != 0 || rd16(p + 4) != 1)
        return false;
    const std::uint32_t total = rd32(p + 8);
    // Trailing bytes fail here too. Equality with the array size also keeps the subtraction below
    // from wrapping, as at least a full header is present.
    if (total != static_cast<std::uint32_t>(block.size()) || total > kMaxBlockSize)
        return false;
    if (crc32(p + kHeaderSize, total - kHeaderSize) != rd32(p + 12))
        return false;
    Cursor c{p + kHeaderSize, total - kHeaderSize};
    const std::uint16_t n = c.u16();
    for (std::uint16_t i = 0; c.ok && i < n; ++i) {
        Translation t;
        t.language = c.u16();
        t.codePage = c.u16();
        // Entries are appended while reading, so a false result can leave partial lists; the
        // queries therefore pass local ones.
        if (translations)
            translations->append(t);
    }
    const std::uint16_t m = c.u16();
    for (std::uint16_t i = 0; c.ok && i < m; ++i) {
        StringTable table;
        table.language = c.u16();
        table.codePage = c.u16();
        const std::uint16_t count = c.u16();
        for (std::uint16_t k = 0; c.ok && k < count; ++k) {
            // The inner u16() runs first and consumes the length prefix; a length of zero gives an
            // empty key.
            QByteArray key = c.bytes(c.u16());
            QByteArray value = c.bytes(c.u16());
            table.strings.append({key, value});
        }
        if (tables)
            tables->append(table);
    }
    // Bytes left over after the last table make the block invalid, even with a matching checksum.
    return c.ok && c.pos == c.size;
}

}  // namespace versionblock_impl

std::uint32_t crc32(const unsigned char* data, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The mask is all ones when the low bit is set and zero otherwise, so the polynomial is
        // applied without a branch.
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

bool extractFromElf(const unsigned char* img, std::size_t size, QByteArray* block)
{
    using namespace versionblock_impl;
    // 52 bytes is the 32-bit ELF header; the 64-bit one needs 64, checked once the class byte is
    // known.
    if (size < 52 || std::memcmp(img, "\x7f" "ELF", 4) != 0 || img[5] != 1 /* little-endian */)
        return false;
    const bool is64 = img[4] == 2;
    if (!is64 && img[4] != 1)
        return false;
    if (is64 && size < 64)
        return false;
    const std::uint64_t shoff = is64 ? rd64(img + 0x28) : rd32(img + 0x20);
    const std::uint16_t shentsize = rd16(img + (is64 ? 0x3A : 0x2E));
    const std::uint16_t shnum = rd16(img + (is64 ? 0x3C : 0x30));
    const std::uint16_t shstrndx = rd16(img + (is64 ? 0x3E : 0x32));
    const std::size_t minEnt = is64 ? 64 : 40;
    // An entry must hold at least the standard section header, which keeps the fixed offsets read
    // in section() inside it and the divisor below above zero.
    if (shnum == 0 || shentsize < minEnt || shstrndx >= shnum)
        return false;
    // Dividing avoids an overflowing product. With size 1000, shoff 360 and 64-byte entries, 640 /
    // 64 allows up to 10 sections.
    if (shoff > size || (size - shoff) / shentsize < shnum)
        return false;

    struct Section {
        std::uint32_t name, type;
        std::uint64_t offset, size;
    };
    auto section = [&](std::uint16_t i) {
        const unsigned char* h = img + shoff + static_cast<std::uint64_t>(i) * shentsize;
        Section s;
        s.name = rd32(h);
        s.type = rd32(h + 4);
        s.offset = is64 ? rd64(h + 24) : rd32(h + 16);
        s.size = is64 ? rd64(h + 32) : rd32(h + 20);
        return s;
    };
    // Written as a subtraction because offset + size could wrap around for large 64-bit fields.
    auto inImage = [&](const Section& s) { return s.offset <= size && s.size <= size - s.offset; };

    const Section strtab = section(shstrndx);
    if (!inImage(strtab))
        return false;
    const std::size_t nameLen = std::strlen(kSectionName);
    for (std::uint16_t i = 0; i < shnum; ++i) {
        const Section s = section(i);
        // Skipping names that start beyond the string table also keeps the room computed below
        // from wrapping.
        if (s.type == 8 /* no bits in the file */ || s.name >= strtab.size)
            continue;
        const char* name = reinterpret_cast<const char*>(img + strtab.offset + s.name);
        const std::size_t room = strtab.size - s.name;
        // The name has 13 characters, so at least 14 bytes must remain for it and its terminator.
        // The terminator test rejects longer names that merely begin the same way.
        if (room <= nameLen || std::memcmp(name, kSectionName, nameLen) != 0 || name[nameLen] != '\0')
            continue;
        // The first section with this name decides: if its block is bad, the search ends instead
        // of trying later sections.
        if (!inImage(s) || s.size < kHeaderSize)
            return false;
        const unsigned char* b = img + s.offset;
        const std::uint32_t total = rd32(b + 8);
        if (total < kHeaderSize || total > s.size || total > kMaxBlockSize)
            return false;
        // The block's own length is used, so padding at the end of the section is dropped.
        QByteArray candidate(reinterpret_cast<const char*>(b), static_cast<int>(total));
        if (!isValid(candidate))
            return false;
        *block = candidate;
        return true;
    }
    return false;
}

bool extractFromElf(const QByteArray& image, QByteArray* block)
{
    return extractFromElf(reinterpret_cast<const unsigned char*>(image.constData()),
                          static_cast<std::size_t>(image.size()), block);
}

bool extractFromFile(const QString& path, QByteArray* block)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0)
        return false;
    const qint64 size = f.size();
    if (uchar* mapped = f.map(0, size)) {
        const bool ok = extractFromElf(mapped, static_cast<std::size_t>(size), block);
        // The block was copied out of the image, so it outlives the mapping.
        f.unmap(mapped);
        return ok;
    }
    // When mapping fails, the whole file is read into memory instead.
    return extractFromElf(f.readAll(), block);
}

bool isValid(const QByteArray& block)
{
    return versionblock_impl::parse(block, nullptr, nullptr);
}

bool queryTranslations(const QByteArray& block, QVector<Translation>* out)
{
    QVector<Translation> t;
    // A valid block without translations also counts as a failure.
    if (!versionblock_impl::parse(block, &t, nullptr) || t.isEmpty())
        return false;
    *out = t;
    return true;
}

bool queryString(const QByteArray& block, const QString& path, QString* out)
{
    using namespace versionblock_impl;
    const QString prefix = QStringLiteral("\\StringFileInfo\\");
    if (!path.startsWith(prefix))
        return false;
    const QString rest = path.mid(prefix.size());
    const int sep = rest.indexOf(QLatin1Char('\\'));
    if (sep != 8)
        return false;
    bool ok = false;
    // For "\\StringFileInfo\\040904b0\\Name" the separator is at 8 and pair is 0x040904b0, giving
    // language 0x0409 in the high half and code page 0x04b0 in the low half.
    const uint pair = rest.left(8).toUInt(&ok, 16);
    if (!ok)
        return false;
    // Everything after the separator is the key, further backslashes included; it is compared byte
    // by byte, so case matters.
    const QByteArray key = rest.mid(9).toUtf8();
    QVector<StringTable> tables;
    if (!parse(block, nullptr, &tables))
        return false;
    for (const StringTable& t : tables) {
        if (t.language != (pair >> 16) || t.codePage != (pair & 0xFFFF))
            continue;
        // The first equal key wins. If this table lacks it, a later table with the same language
        // and code page is still searched.
        for (const auto& s : t.strings) {
            if (s.first == key) {
                *out = QString::fromUtf8(s.second);
                return true;
            }
        }
    }
    return false;
}

}  // namespace versionblock
