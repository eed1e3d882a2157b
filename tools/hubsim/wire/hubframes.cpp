/*
 * Encodes the record payloads of hub answers, and wraps reply and motion bodies through
 * fixedFrame. The payload functions return bare bytes without header or CRC, so they still have to
 * go into a data frame. Repeated items are laid end to end with no count in front, and 32-bit
 * numbers go out low byte first through putU32.
 */
#include "tools/hubsim/wire/hubframes.h"

#include <cstdio>
#include <cstring>

namespace hubsim::wire {

bool parseVersion(const std::string& text, Version& out)
{
    unsigned a, b, c, d;
    char extra;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &extra) != 4)
        return false;
    // These limits are the field widths of packVersion, which would otherwise cut the value
    // silently. On failure out stays untouched.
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
    Bytes body;
    body.reserve(7);
    // The destination lands at frame offset 4 and b at 5 to 10, which fills a 13-byte frame
    // exactly.
    body.push_back(dst);
    body.insert(body.end(), b, b + 6);
    return fixedFrame(type, seq, src, body);
}

Bytes motionFrame(uint8_t seq, uint8_t sensorId, const uint8_t packed[31])
{
    return fixedFrame(9, seq, sensorId, Bytes(packed, packed + 31));
}

namespace {
void putU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
// Seven bytes per item, with the two tail letters in reverse order.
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
    // The versions take bytes 0 to 5; the last two stay zero.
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
    // The zero is written even after an empty text, so two empty texts give two bytes.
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
    // Writes one column for all routers. Entries are separated by 0x00 and the last is closed by
    // 0x0D, so values 5 and 6 become 05 00 06 0D.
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
