/*
 * Builds a recording in memory and writes it to disk in one go: a caller fills a RawHeader with
 * its RawCharacters and calls writeRawFile once. Numbers are copied in the machine's own byte
 * order, and rawChunk frames each block of bytes with its id, length and checksum. The character
 * count and each character's index are taken from the vector, so they agree without the caller's
 * help.
 */
#pragma once
// Writes recordings of the stand-in's raw format with only the header and character
// chunks: the 16-byte file header, "INFO" (36 bytes), one "CHAR" per character (avatar
// index and the 1432-byte record), "END ", each chunk closed by its CRC-32.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

namespace rectest {

struct RawCharacter
{
    std::string name;
    int32_t mode = 2;
    std::array<float, 3> front{0.0f, 0.0f, 1.0f};
    std::array<float, 12> dims{};
    std::vector<int> bones;  // bone indices in use
};

struct RawHeader
{
    int second = 0, minute = 0, hour = 0, day = 1, month = 1, year = 2020;
    std::array<uint16_t, 4> engine{1, 2, 3, 4};
    int32_t sensorType = 1;
    int32_t frequency = 120;
    int32_t totalFrames = 0;
    int32_t totalSeconds = 0;
    std::vector<RawCharacter> characters;
};

inline void rawAppend(QByteArray& out, const void* p, size_t n)
{
    out.append(static_cast<const char*>(p), static_cast<int>(n));
}

template <class T>
inline void rawPut(QByteArray& out, T v)
{
    rawAppend(out, &v, sizeof v);
}

// The length counts the payload and its four CRC bytes, not the eight bytes of id and length
// before them. The 36 bytes of INFO give 40, a character's 4 + 1432 give 1440, and the empty END
// gives 4.
inline void rawChunk(QByteArray& out, const char* id, const QByteArray& payload)
{
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(payload.constData()), static_cast<uInt>(payload.size())));
    const uint32_t len = static_cast<uint32_t>(payload.size()) + 4;
    out.append(id, 4);
    rawPut(out, len);
    out.append(payload);
    rawPut(out, crc);
    // The pad byte after an odd length is in neither the length nor the CRC.
    if (len & 1) out.append('\0');
}

inline bool writeRawFile(const QString& path, const RawHeader& h)
{
    QByteArray out("KVRW", 4);
    rawPut<uint16_t>(out, 1);
    rawPut<uint16_t>(out, 0);
    rawPut<uint32_t>(out, 0);
    rawPut<uint32_t>(out, 0);

    QByteArray info(36, '\0');
    uint8_t* p = reinterpret_cast<uint8_t*>(info.data());
    p[1] = uint8_t(h.second);
    p[2] = uint8_t(h.minute);
    p[3] = uint8_t(h.hour);
    p[4] = uint8_t(h.day);
    p[5] = uint8_t(h.month);
    const uint16_t year = uint16_t(h.year);
    std::memcpy(p + 6, &year, 2);
    std::memcpy(p + 8, h.engine.data(), 8);
    const int32_t vals[5] = {h.sensorType, h.frequency, h.totalFrames, h.totalSeconds,
                             int32_t(h.characters.size())};
    std::memcpy(p + 16, vals, sizeof vals);
    rawChunk(out, "INFO", info);

    for (size_t i = 0; i < h.characters.size(); ++i) {
        const RawCharacter& c = h.characters[i];
        std::vector<uint8_t> rec(1432, 0);  // (a plain buffer: g++ cannot follow QByteArray's data())
        uint8_t* r = rec.data();
        // At most 31 bytes are copied into the 32-byte field, so a zero byte still ends the
        // longest name.
        std::memcpy(r, c.name.data(), std::min<size_t>(c.name.size(), 31));
        std::memcpy(r + 32, &c.mode, 4);
        std::memcpy(r + 36, c.front.data(), 12);
        std::memcpy(r + 48, c.dims.data(), 48);
        for (int b : c.bones) {
            const int32_t one = 1;
            // Each bone has a four-byte flag from offset 96 on: bone 5 sits at 116. An index
            // outside 0 to 166 is skipped.
            if (b >= 0 && b < 167) std::memcpy(r + 96 + 4 * b, &one, 4);
        }
        QByteArray payload;
        rawPut<int32_t>(payload, int32_t(i));
        payload.append(reinterpret_cast<const char*>(rec.data()), int(rec.size()));
        rawChunk(out, "CHAR", payload);
    }
    rawChunk(out, "END ", QByteArray());

    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(out) == out.size();
}

}  // namespace rectest
