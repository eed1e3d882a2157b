#include "tools/hubsim/wire/hubframes.h"

#include <cstdio>
#include <cstring>

namespace hubsim::wire {

uint8_t hubCrc8(const uint8_t* data, size_t len)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 0x80) ? uint8_t((crc << 1) ^ 0x07) : uint8_t(crc << 1);
    }
    return crc;
}

namespace {
void closeFrame(Bytes& f)
{
    f[f.size() - 2] = hubCrc8(f.data(), f.size() - 2);
    f[f.size() - 1] = 0xFE;
}
} // namespace

bool parseVersion(const std::string& text, Version& out)
{
    unsigned a, b, c, d;
    char extra;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4)
        return false;
    if (a > 15 || b > 15 || c > 15 || d > 255)
        return false;
    out.f[0] = uint16_t(a);
    out.f[1] = uint16_t(b);
    out.f[2] = uint16_t(c);
    out.f[3] = uint16_t(d);
    return true;
}

void packVersion(const Version& v, uint8_t out[3])
{
    out[0] = uint8_t(((v.f[1] & 0x0F) << 4) | (v.f[2] & 0x0F));
    out[1] = uint8_t((v.f[0] & 0x0F) << 4);
    out[2] = uint8_t(v.f[3]);
}

Bytes replyFrame(uint8_t type, uint8_t seq, uint8_t src, uint8_t dst, const uint8_t b[6])
{
    Bytes f(13);
    f[0] = 0xFD;
    f[1] = type;
    f[2] = seq;
    f[3] = src;
    f[4] = dst;
    std::memcpy(&f[5], b, 6);
    closeFrame(f);
    return f;
}

Bytes dataFrame(uint8_t seq, uint8_t src, uint8_t dst, uint8_t subtype, const Bytes& payload)
{
    Bytes f(payload.size() + 9);
    f[0] = 0xFD;
    f[1] = 4;
    f[2] = seq;
    f[3] = src;
    f[4] = dst;
    f[5] = subtype;
    f[6] = uint8_t(f.size());
    if (!payload.empty())
        std::memcpy(&f[7], payload.data(), payload.size());
    closeFrame(f);
    return f;
}

Bytes longDataFrame(uint8_t seq, uint8_t src, uint8_t dst, uint8_t subtype, const Bytes& payload)
{
    Bytes f(payload.size() + 10);
    f[0] = 0xFD;
    f[1] = 11;
    f[2] = seq;
    f[3] = src;
    f[4] = dst;
    f[5] = subtype;
    f[6] = uint8_t(f.size() & 0xFF);
    f[7] = uint8_t(f.size() >> 8);
    if (!payload.empty())
        std::memcpy(&f[8], payload.data(), payload.size());
    closeFrame(f);
    return f;
}

Bytes motionFrame(uint8_t seq, uint8_t sensorId, const uint8_t packed[31])
{
    Bytes f(37);
    f[0] = 0xFD;
    f[1] = 9;
    f[2] = seq;
    f[3] = sensorId;
    std::memcpy(&f[4], packed, 31);
    closeFrame(f);
    return f;
}

namespace {
void putU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void putSerialGroup(Bytes& b, const SerialItem& it)
{
    b.push_back(it.sensorId);
    putU32(b, it.number);
    b.push_back(uint8_t(it.tail[1])); // b5
    b.push_back(uint8_t(it.tail[0])); // b6
}
} // namespace

Bytes hubVersionsPayload(const Version& boot, const Version& app)
{
    Bytes p(8, 0);
    packVersion(boot, &p[0]);
    packVersion(app, &p[3]);
    return p;
}

Bytes identityPayload(const char letters[5], uint32_t number)
{
    Bytes p;
    putU32(p, number);
    // Frame bytes 15 .. 11 carry the letters in order, so byte 11 holds the last one.
    for (int i = 4; i >= 0; --i)
        p.push_back(uint8_t(letters[i]));
    return p;
}

Bytes serialListPayload(const std::vector<SerialItem>& items)
{
    Bytes p;
    for (const auto& it : items)
        putSerialGroup(p, it);
    return p;
}

Bytes serialListWithRatePayload(const std::vector<SerialItem>& items, uint32_t rate)
{
    Bytes p = serialListPayload(items);
    putU32(p, rate);
    return p;
}

Bytes sensorVersionsPayload(const std::vector<SensorVersionItem>& items)
{
    Bytes p;
    for (const auto& it : items) {
        p.push_back(it.sensorId);
        uint8_t g[3];
        packVersion(it.boot, g);
        p.insert(p.end(), g, g + 3);
        packVersion(it.app, g);
        p.insert(p.end(), g, g + 3);
    }
    return p;
}

Bytes sensorStatesPayload(const std::vector<std::pair<uint8_t, uint32_t>>& states)
{
    Bytes p;
    for (const auto& s : states) {
        p.push_back(s.first);
        putU32(p, s.second);
    }
    return p;
}

Bytes legacyIdListPayload(const std::vector<uint8_t>& ids)
{
    return Bytes(ids.begin(), ids.end());
}

Bytes twoTextsPayload(const std::string& first, const std::string& second)
{
    Bytes p(first.begin(), first.end());
    p.push_back(0);
    p.insert(p.end(), second.begin(), second.end());
    p.push_back(0);
    return p;
}

Bytes routerListPayload(const std::vector<RouterItem>& items, bool withFourth)
{
    Bytes p;
    if (items.empty())
        return p;
    for (size_t i = 0; i < items.size(); ++i) {
        p.insert(p.end(), items[i].name.begin(), items[i].name.end());
        p.push_back(i + 1 < items.size() ? 0x00 : 0x0D);
    }
    auto section = [&](auto value) {
        for (size_t i = 0; i < items.size(); ++i) {
            p.push_back(uint8_t(value(items[i])));
            p.push_back(i + 1 < items.size() ? 0x00 : 0x0D);
        }
    };
    section([](const RouterItem& r) { return r.value; });
    section([](const RouterItem& r) { return uint8_t(r.strength); });
    if (withFourth)
        section([](const RouterItem& r) { return r.protection; });
    return p;
}

} // namespace hubsim::wire
