#pragma once
// Output frames as the solver library writes them, built byte by byte for the tests.
#include <QByteArray>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testframes {

inline void putU32(QByteArray& b, int at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xff);
}
inline void putU16(QByteArray& b, int at, uint16_t v)
{
    b[at] = char(v & 0xff);
    b[at + 1] = char(v >> 8);
}

// Layout 0x01000003 (current) or 0x01010000 (old); any other `version` is written as is
// in the current layout's place.
inline QByteArray frame(uint32_t version, int avatar, const std::string& name, const std::vector<float>& values,
                        bool reference = false, bool displacement = false)
{
    QByteArray b(64 + 4 * int(values.size()), '\0');
    putU32(b, 2, version);
    if (version == 0x01010000u) {
        putU16(b, 6, uint16_t(values.size()));
        b[8] = displacement ? 1 : 0;
        b[9] = reference ? 1 : 0;
        putU32(b, 10, uint32_t(avatar));
        std::memcpy(b.data() + 14, name.data(), std::min<size_t>(name.size(), 31));
    } else {
        putU32(b, 6, uint32_t(values.size()));
        putU32(b, 10, displacement ? 1 : 0);
        putU32(b, 14, reference ? 1 : 0);
        putU32(b, 18, uint32_t(avatar));
        std::memcpy(b.data() + 22, name.data(), std::min<size_t>(name.size(), 31));
    }
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(b.data() + 64 + 4 * i, &values[i], 4);
    return b;
}

}  // namespace testframes
