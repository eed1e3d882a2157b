// Record decoders of the three families, checked against frames written by the test-side
// frame writer and motion packer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/hubsim/wire/framewriter.h"
#include "tools/hubsim/wire/motion_packer.h"
#include "tools/hubsim/wire/streamgen.h"
#include "zucore/comm/internal/factory.h"
#include "zucore/comm/internal/parsers.h"
#include "zucore/comm/internal/records.h"

using namespace zucore::comm;
namespace hw = hubsim::wire;
using Bytes = std::vector<uint8_t>;

namespace {

// Turns hex text such as "A0 01" into bytes, two digits at a time. Spaces are skipped between
// pairs, so a single digit may not stand alone: written directly before another pair it would
// shift the pairing of what follows. An empty string gives an empty vector, which is how a fixture
// states that a frame has no payload.
Bytes hex(const char* s)
{
    Bytes out;
    std::string t(s);
    for (size_t i = 0; i < t.size();) {
        if (t[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<uint8_t>(std::stoi(t.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Selects the frame writer used by frameOf. The same subtype gets a different id through each data
// kind: 0x30 becomes 0x04300000 as kData and 0x0B300000 as kLong.
enum Kind { kFixed, kData, kLong };

// One decoder case: the first fields describe the frame to build, the last two what must come out
// of it.
struct Fixture {
    // Index for createParser: 0 is the legacy family, 1 Kova, 2 pivra.
    int family;
    Kind kind;
    // The frame type for kFixed, the subtype for kData and kLong.
    uint8_t typeOrSubtype;
    uint8_t source;
    // Hex text for the part after the header. In a fixed frame it starts at offset 4 and so
    // includes the A0 byte; in a data frame it starts at offset 7, and frameOf passes A0
    // separately.
    const char* body;
    // Expected message id. Type or subtype alone doesn't settle it: subtype 0x01 gives 0x04010000
    // from source 0x21 but 0x0401B000 from 0xB0, and fixed type 0x06 becomes 0x06090000 when the
    // byte at offset 8 is 09.
    uint32_t id;
    // Expected record as raw memory, with multi-byte values little-endian. In the Kova 0x04010000
    // case the payload bytes 12 34 05 become the 16-bit values 3, 1, 2 and 5: high half of the
    // second byte, both halves of the first, then the third byte whole.
    const char* record;
};

// family, kind, type/subtype, source, body or payload, record
const Fixture kFixtures[] = {
    // every family
    {0, kFixed, 0x01, 0x21, "A0 01 00 02 00 00 00", 0x01000000, "21 05"},
    {1, kFixed, 0x01, 0x21, "A0 01 00 02 00 00 00", 0x01000000, "21 05"},
    {2, kFixed, 0x01, 0x21, "A0 01 00 02 00 00 00", 0x01000000, "21 05"},
    {0, kFixed, 0x02, 0x21, "A0 11 12 13 14 15 16", 0x02000000, "21 05 11 12 13 14 15 16"},
    {1, kFixed, 0x02, 0x21, "A0 11 12 13 14 15 16", 0x02000000, "21 05 11 12 13 14 15 16"},
    {2, kFixed, 0x02, 0x21, "A0 11 12 13 14 15 16", 0x02000000, "21 05 11 12 13 14 15 16"},
    {0, kFixed, 0x03, 0xB0, "A0 21 22 00 00 00 01", 0x03000000, "B0 05 21 22 00 00 00 01"},
    {1, kFixed, 0x03, 0xC0, "A0 21 22 00 00 00 01", 0x03000000, "C0 05 21 22 00 00 00 01"},
    {2, kFixed, 0x03, 0xB0, "A0 21 22 00 00 00 01", 0x03000000, "B0 05 21 22 00 00 00 01"},
    {0, kFixed, 0x06, 0x21, "A0 31 32 33 08 35 36", 0x06000000, "21 05 31 32 33 08 35 36"},
    {1, kFixed, 0x06, 0x21, "A0 31 32 33 08 35 36", 0x06000000, "21 05 31 32 33 08 35 36"},
    {2, kFixed, 0x06, 0x21, "A0 31 32 33 08 35 36", 0x06000000, "21 05 31 32 33 08 35 36"},
    // Kova
    {1, kData, 0x01, 0x21, "12 34 05 56 78 09 00 00", 0x04010000,
     "21 03 00 01 00 02 00 05 00 07 00 05 00 06 00 09 00"},
    {1, kData, 0x09, 0x21, "01 02 03 04 05 06", 0x04090000, "21 01 02 03 04 05 06"},
    {1, kData, 0x0B, 0x21, "00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F", 0x040B0000,
     "21 0C 00 00 00 00 00 00 00 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F"},
    {1, kData, 0x15, 0x21, "A1 A2 A3 A4 B1 B2 B3 B4 B5", 0x04150000, "21 B5 B4 B3 B2 B1 A1 A2 A3 A4"},
    {1, kData, 0x21, 0x21, "00 00 00 00 00 00 00 00 00 00 00 00 11 22 33 44 55 66", 0x04210000,
     "21 11 22 33 44 55 66"},
    {1, kData, 0x30, 0xC0, "61 62 00 63 0D 05 00 06 0D FF 00 80 0D 01 00 02 0D", 0x04300000,
     "02 00 00 00 00 00 00 00 61 62 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 05 00 FF FF 01 00 63 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 06 00 80 FF 02 00"},
    {1, kData, 0x40, 0xC0, "01 02 03 04", 0x04400000, "01 02 03 04"},
    {1, kData, 0x50, 0xC0, "04 03 02 01 09", 0x04500000, "04 03 02 01"},
    {1, kData, 0x51, 0xC0, "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23", 0x04510000, "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21 22 23"},
    {1, kData, 0x71, 0xC0, "07 12 34 05 56 78 09 08 00 10 00 11 20 FF", 0x0471C000,
     "02 00 00 00 00 00 00 00 07 03 00 01 00 02 00 05 00 07 00 05 00 06 00 09 00 "
     "08 01 00 00 00 00 00 00 00 02 00 01 00 01 00 FF 00"},
    {1, kData, 0x73, 0xC0, "07 A1 A2 A3 A4 B5 B6", 0x04730000,
     "01 00 00 00 00 00 00 00 07 4B 56 53 B6 B5 A1 A2 A3 A4"},
    {1, kData, 0x75, 0xC0, "01 02 03 04 05", 0x04750000, "02 00 00 00 00 00 00 00 01 02 03 04"},
    {1, kData, 0x77, 0xC0, "", 0x04770000, "00 00 00 00 00 00 00 00"},
    {1, kData, 0x79, 0xC0, "0A 0B", 0x04790000, "01 00 00 00 00 00 00 00 0A 0B"},
    {1, kData, 0x7A, 0xC0, "09 01 02 03 04 0A 05 06 07 08", 0x047A0000,
     "02 00 00 00 00 00 00 00 09 01 02 03 04 0A 05 06 07 08"},
    {1, kData, 0x7C, 0xC0, "07 A1 A2 A3 A4 B5 B6 11 22 33 44", 0x047C0000,
     "11 22 33 44 01 00 00 00 00 00 00 00 07 4B 56 53 B6 B5 A1 A2 A3 A4"},
    {1, kLong, 0x30, 0xC0, "78 0D 07 0D 02 0D 09 0D", 0x0B300000, "01 00 00 00 00 00 00 00 78 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 07 00 02 00 09 00"},
    // legacy
    {0, kData, 0x00, 0xB0, "01 02 03", 0x0400B000, "B0 00 00 00 03 00 02 00 01 00"},
    {0, kData, 0x12, 0xB0, "05", 0x04120000, "65 09 00 00"},
    {0, kData, 0x70, 0xB0, "01 02 03", 0x04700000, "03 00 00 00 00 00 00 00 01 02 03"},
    {0, kData, 0x71, 0xB0, "05 34 56", 0x0471B000, "01 00 00 00 05 00 00 00 05 00 03 00 34 00"},
    {0, kData, 0x72, 0xB0, "06 00 E0 07 00 20", 0x04720000,
     "02 00 00 00 06 00 00 00 00 00 00 00 07 00 07 00 00 00 00 00 00 00 01 00"},
    {0, kFixed, 0x06, 0x21, "A0 00 00 00 09 34 E5", 0x06090000, "21 00 00 00 34 05 00 00 07 00"},
    // pivra
    {2, kData, 0x01, 0xB0, "12 34 05 AA BB CC 56 78 09 9A BC 0D", 0x0401B000,
     "B0 0B 09 0A 0D 0C 07 05 06 09 08 03 01 02 05 04 AA BB CC 00 00"},
};

// Builds the frame with sequence number 0x05, which is why so many expected records of fixed
// frames have 05 as their second byte.
Bytes frameOf(const Fixture& f)
{
    const Bytes body = hex(f.body);
    switch (f.kind) {
    case kFixed:
        return hw::fixedFrame(f.typeOrSubtype, 0x05, f.source, body);
    case kData:
        return hw::dataFrame(0x05, f.source, 0xA0, f.typeOrSubtype, body);
    case kLong:
        return hw::longDataFrame(0x05, f.source, 0xA0, f.typeOrSubtype, body);
    }
    // Reached only with a kind outside the enum; FixtureTable stops on the empty frame.
    return {};
}

// Uses EXPECT_NE because the fatal ASSERT macros of GoogleTest can only be used in functions
// returning void.
std::unique_ptr<MsgParser> parserOf(int family)
{
    auto p = createParser(family);
    EXPECT_NE(p, nullptr);
    return p;
}

// Decodes with a null buffer, an exact buffer and one byte less.
Bytes decodeChecked(MsgParser& p, uint32_t id, const Bytes& frame)
{
    // A null buffer with size 0 is the size query. The result sets the sizes for the two real
    // calls below, so all three have to agree.
    const size_t need = p.decode(id, frame.data(), frame.size(), nullptr, 0);
    if (need == 0)
        return {};
    // One byte more than needed, filled with 0xCC: the last byte serves as a guard against writing
    // too far, the others show whether the refused call wrote anything.
    Bytes out(need + 1, 0xCC);
    EXPECT_EQ(p.decode(id, frame.data(), frame.size(), out.data(), need - 1), 0u);
    EXPECT_EQ(out, Bytes(need + 1, 0xCC)) << "a short buffer is left untouched";
    EXPECT_EQ(p.decode(id, frame.data(), frame.size(), out.data(), need), need);
    EXPECT_EQ(out.back(), 0xCC) << "nothing written past the record";
    // Drops the guard byte so that the caller can compare the result with the expected record
    // directly.
    out.pop_back();
    return out;
}

// Highest frame offset a fixed-size record depends on, or 0 for records whose size follows the
// payload. For 0x04010000 the payload starts at offset 7 and its sixth byte is the last one used,
// hence 7 + 5 = 12. A new fixed-size fixture needs an entry here, otherwise the test below skips
// it.
size_t lastOffsetRead(uint32_t id)
{
    switch (id) {
    case 0x01000000: return 3;
    case 0x02000000: case 0x03000000: case 0x06000000: case 0x06090000: return 10;
    case 0x04010000: case 0x04090000: return 12;
    case 0x040B0000: return 54;
    case 0x04150000: return 15;
    case 0x04210000: return 24;
    case 0x04400000: case 0x04500000: return 10;
    case 0x04510000: return 26;
    case 0x0400B000: return 9;
    case 0x04120000: return 7;
    case 0x0401B000: return 18;
    default: return 0;
    }
}

// Reference scaling for a quaternion component. The value is rounded to float after each of the
// two multiplications; folding the factors into one could change the last bit, and the tests
// compare bits. For 65000 the steps give about 9999.99 and then 0.999999.
float scaledRef(double v)
{
    const float a = static_cast<float>(v * 0.153846);
    return static_cast<float>(static_cast<double>(a) * 0.0001);
}

// Gives the bit pattern, so that -0.0 differs from 0.0 and a NaN can be compared, which == on
// floats can't do.
uint32_t bitsOf(float f)
{
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Decodes through the Kova parser. The record is filled with 0xAB first, so a field the decoder
// leaves out shows up as a wrong value instead of a lucky zero.
HWCP_MOTIONRECORD decodeMotion(const Bytes& frame)
{
    auto p = parserOf(1);
    HWCP_MOTIONRECORD rec;
    std::memset(&rec, 0xAB, sizeof rec);
    EXPECT_EQ(p->decode(0x09000001, frame.data(), frame.size(), &rec, sizeof rec), 67u);
    return rec;
}

// Packs two samples into the 31-byte body of a type 9 frame. The sequence number and source end up
// in the record as sequence and sensorId.
Bytes motionFrame(const hw::RawSample& a, const hw::RawSample& b, uint8_t seq = 9, uint8_t src = 4)
{
    Bytes packed(31);
    hw::packMotion(a, b, packed.data());
    return hw::fixedFrame(9, seq, src, packed);
}

} // namespace

TEST(Records, FixtureTable)
{
    for (const Fixture& f : kFixtures) {
        char name[64];
        std::snprintf(name, sizeof name, "family %d id 0x%08x", f.family, f.id);
        SCOPED_TRACE(name);
        const Bytes frame = frameOf(f);
        ASSERT_FALSE(frame.empty());
        // Checks the id against the test-side calculation first, so a wrong fixture is told apart
        // from a wrong decoder.
        EXPECT_EQ(hw::messageId(frame.data(), frame.size()), f.id);
        auto p = parserOf(f.family);
        EXPECT_EQ(decodeChecked(*p, f.id, frame), hex(f.record));
        // The whole frame copy, in every family.
        EXPECT_EQ(decodeChecked(*p, 0, frame), frame);
    }
}

// Shortens only the size passed in and leaves the bytes in place, so the outcome depends on the
// decoder honouring the size. With last = 10, a size of 11 covers offsets 0 to 10 and must work; a
// size of 10 must give 0 and leave the buffer untouched.
TEST(Records, FixedRecordsNeedEveryByteInsideTheFrame)
{
    for (const Fixture& f : kFixtures) {
        const size_t last = lastOffsetRead(f.id);
        if (last == 0)
            continue;
        char name[64];
        std::snprintf(name, sizeof name, "family %d id 0x%08x", f.family, f.id);
        SCOPED_TRACE(name);
        const Bytes frame = frameOf(f);
        auto p = parserOf(f.family);
        EXPECT_GT(p->decode(f.id, frame.data(), last + 1, nullptr, 0), 0u);
        Bytes out(128, 0xCC);
        EXPECT_EQ(p->decode(f.id, frame.data(), last, nullptr, 0), 0u);
        EXPECT_EQ(p->decode(f.id, frame.data(), last, out.data(), out.size()), 0u);
        EXPECT_EQ(out, Bytes(128, 0xCC));
    }
}

// Nine bytes are a data frame with no payload. The full record takes 57 bytes: the source, an
// eight-byte field and 48 payload bytes. Without the payload the decoder must return 0, even with
// a buffer that is large enough.
TEST(Records, NineByteCalibrationAnswerGivesNoRecord)
{
    auto p = parserOf(1);
    const Bytes frame = hw::dataFrame(1, 0x21, 0xA0, 0x0B, {});
    ASSERT_EQ(frame.size(), 9u);
    Bytes out(57, 0xCC);
    EXPECT_EQ(p->decode(0x040B0000, frame.data(), frame.size(), nullptr, 0), 0u);
    EXPECT_EQ(p->decode(0x040B0000, frame.data(), frame.size(), out.data(), out.size()), 0u);
    EXPECT_EQ(out, Bytes(57, 0xCC));
}

// For lists the same nine-byte frame is a valid answer with no entries. It gives a record holding
// just a zero count, eight bytes for Kova and four for legacy, which callers can tell from the 0
// returned on refusal.
TEST(Records, ListAnswerOfLengthNine)
{
    auto p = parserOf(1);
    for (uint8_t sub : {0x30, 0x73, 0x75, 0x7A, 0x71}) {
        const Bytes frame = hw::dataFrame(1, 0xC0, 0xA0, sub, {});
        // Taken from the frame rather than built from the subtype, because 0x71 from source 0xC0
        // has the id 0x0471C000 while the others end in zeros.
        const uint32_t id = hw::messageId(frame.data(), frame.size());
        SCOPED_TRACE(id);
        EXPECT_EQ(decodeChecked(*p, id, frame), Bytes(8, 0));
    }
    auto l = parserOf(0);
    const Bytes frame = hw::dataFrame(1, 0xB0, 0xA0, 0x71, {});
    EXPECT_EQ(decodeChecked(*l, 0x0471B000, frame), Bytes(4, 0));
}

TEST(Records, LengthByteBeyondTheFrameIsRefused)
{
    auto p = parserOf(1);
    Bytes frame = hw::dataFrame(1, 0xC0, 0xA0, 0x75, {1, 2, 3, 4});
    // The frame is 13 bytes long: the nine of an empty data frame plus four of payload.
    frame[6] = 200; // claims more than the frame holds
    EXPECT_EQ(p->decode(0x04750000, frame.data(), frame.size(), nullptr, 0), 0u);
    frame[6] = 2; // below the header: negative count
    EXPECT_EQ(p->decode(0x04750000, frame.data(), frame.size(), nullptr, 0), 0u);
}

// The first differing field decides: {1, 2, 4, 0} ranks above {1, 2, 3, 4} although its last field
// is smaller.
TEST(Records, CompareVersion)
{
    const kova::HWCP_VERSION a{{1, 2, 3, 4}}, b{{1, 2, 4, 0}}, c{{1, 2, 3, 4}}, d{{2, 0, 0, 0}};
    EXPECT_EQ(kova::compareVersion(a, b), -1);
    EXPECT_EQ(kova::compareVersion(b, a), 1);
    EXPECT_EQ(kova::compareVersion(a, c), 0);
    EXPECT_EQ(kova::compareVersion(d, b), 1);
    // Read as a signed 16-bit value 0xFFFF would be -1 and rank below 0x7FFF, so this pair catches
    // a signed comparison.
    const kova::HWCP_VERSION big{{0xFFFF, 0, 0, 0}}, small{{0x7FFF, 0, 0, 0}};
    EXPECT_EQ(kova::compareVersion(big, small), 1); // fields are unsigned
}

TEST(Records, LegacyHubNumber)
{
    // The payload byte 5 becomes 2405, or 0x0965, the same value the fixture table spells as the
    // bytes 65 09 00 00.
    auto p = parserOf(0);
    const Bytes frame = hw::dataFrame(3, 0xB0, 0xA0, 0x12, {5});
    int32_t v = 0;
    ASSERT_EQ(p->decode(0x04120000, frame.data(), frame.size(), &v, sizeof v), 4u);
    EXPECT_EQ(v, 2405);
}

TEST(Records, TextListWithoutFourthSection)
{
    auto p = parserOf(1);
    // Two names, then the second and third sections only.
    const Bytes frame =
        hw::dataFrame(1, 0xC0, 0xA0, 0x30, hex("61 00 62 0D 01 00 02 0D 03 00 04 0D"));
    const Bytes rec = decodeChecked(*p, 0x04300000, frame);
    // Eight bytes of count, then 39 per item: a 33-byte name and three 16-bit values. The unary
    // plus on packed fields here and below makes a copy, since the GoogleTest macros take
    // references and a packed field may be misaligned.
    ASSERT_EQ(+rec.size(), 8u + 2 * 39);
    HWCP_LISTITEM items[2];
    std::memcpy(items, rec.data() + 8, sizeof items);
    EXPECT_STREQ(items[0].name, "a");
    EXPECT_STREQ(items[1].name, "b");
    EXPECT_EQ(+items[0].value, 1);
    EXPECT_EQ(+items[1].value, 2);
    EXPECT_EQ(+items[0].signedValue, 3);
    EXPECT_EQ(+items[1].signedValue, 4);
    // With the whole section absent, the fourth value reads 65535 and not 0.
    EXPECT_EQ(+items[0].fourth, 65535);
    EXPECT_EQ(+items[1].fourth, 65535);
}

TEST(Records, TextListSectionEndingEarlyAndLongName)
{
    auto p = parserOf(1);
    Bytes payload(40, 'n');
    payload.push_back(0);
    for (uint8_t b : hex("6D 00 6F 0D 09 0D 07 00 08 0D"))
        payload.push_back(b);
    // Names: 40 x 'n', "m", "o" (2 NULs + CR: three items). Section 2 ends after one value,
    // section 3 then gives 7 and 8, no room is left for section 4.
    const Bytes frame = hw::dataFrame(1, 0xC0, 0xA0, 0x30, payload);
    const Bytes rec = decodeChecked(*p, 0x04300000, frame);
    ASSERT_EQ(+rec.size(), 8u + 3 * 39);
    HWCP_LISTITEM items[3];
    std::memcpy(items, rec.data() + 8, sizeof items);
    // The 40-character name is cut to 32, which leaves room for the closing NUL in the 33-byte
    // field.
    EXPECT_EQ(std::string(items[0].name), std::string(32, 'n'));
    EXPECT_STREQ(items[1].name, "m");
    EXPECT_STREQ(items[2].name, "o");
    EXPECT_EQ(+items[0].value, 9);
    // Items the short section doesn't reach get 0, unlike the 65535 that marks a missing fourth
    // section.
    EXPECT_EQ(+items[1].value, 0);
    EXPECT_EQ(+items[2].value, 0);
    EXPECT_EQ(+items[0].signedValue, 7);
    EXPECT_EQ(+items[1].signedValue, 8);
    EXPECT_EQ(+items[2].signedValue, 0);
    for (const auto& it : items)
        EXPECT_EQ(+it.fourth, 65535);
}

TEST(Records, TwoTexts)
{
    auto p = parserOf(1);
    const Bytes frame = hw::dataFrame(1, 0xC0, 0xA0, 0x18, {'n', 'e', 't', 0, 'p', 'w', 0});
    const size_t need = p->decode(0x04180000, frame.data(), frame.size(), nullptr, 0);
    // Framing costs nine bytes, while the record puts an eight-byte pointer before the seven text
    // bytes: the frame has 16 bytes, the record 15.
    ASSERT_EQ(need, frame.size() - 1);
    Bytes out(need);
    ASSERT_EQ(p->decode(0x04180000, frame.data(), frame.size(), out.data(), need), need);
    const char* second = nullptr;
    std::memcpy(&second, out.data(), sizeof second);
    EXPECT_STREQ(reinterpret_cast<const char*>(out.data() + 8), "net");
    // The pointer leads into the caller's own buffer: 8 bytes of pointer plus "net" and its NUL
    // make offset 12. Copying the record elsewhere leaves it pointing at the old buffer.
    ASSERT_EQ(second, reinterpret_cast<const char*>(out.data() + 12));
    EXPECT_STREQ(second, "pw");

    // Without any NUL the texts are cut so that both stay NUL-ended inside the record.
    const Bytes raw = hw::dataFrame(1, 0xC0, 0xA0, 0x19, {'a', 'b', 'c', 'd'});
    Bytes out2(p->decode(0x04190000, raw.data(), raw.size(), nullptr, 0));
    // The cut doesn't shrink the record: it stays at 8 + 4 bytes, and the NULs take the places of
    // 'c' and 'd'.
    ASSERT_EQ(out2.size(), 12u);
    ASSERT_EQ(p->decode(0x04190000, raw.data(), raw.size(), out2.data(), out2.size()), 12u);
    EXPECT_EQ(Bytes(out2.begin() + 8, out2.end()), Bytes({'a', 'b', 0, 0}));
}

TEST(Records, KeyRecordFill)
{
    auto p = createParser(1);
    // setKeyFill belongs to the Kova parser and not to the common interface, hence the cast.
    auto* k = dynamic_cast<kova::MsgParser*>(p.get());
    ASSERT_NE(k, nullptr);
    Bytes payload(16);
    for (size_t i = 0; i < 16; ++i)
        payload[i] = static_cast<uint8_t>(0x40 + i);
    const Bytes frame = hw::dataFrame(1, 0xC0, 0xA0, 0x16, payload);
    Bytes rec(16);
    ASSERT_EQ(k->decode(0x04160000, frame.data(), frame.size(), rec.data(), rec.size()), 16u);
    const kova::KeyFill def = kova::defaultKeyFill();
    // Bytes 0, 2, 4 and 6 come from the fill values 0 to 3; the odd bytes and everything from 8 on
    // come from the payload.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(rec[i], i % 2 == 0 && i < 8 ? def[i / 2] : payload[i]) << i;

    // The fill is state of the parser, so the next decode of the same frame uses the new values.
    k->setKeyFill({1, 2, 3, 4});
    ASSERT_EQ(k->decode(0x04160000, frame.data(), frame.size(), rec.data(), rec.size()), 16u);
    EXPECT_EQ(rec, Bytes({1, 0x41, 2, 0x43, 3, 0x45, 4, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D,
                          0x4E, 0x4F}));
}

TEST(Records, UnknownIdsArePrintedNoticesAreNot)
{
    auto k = parserOf(1);
    auto l = parserOf(0);
    auto v = parserOf(2);
    // One frame serves for all calls, as the id argument and not the frame picks the decoder.
    const Bytes frame = hw::dataFrame(1, 0xC0, 0xA0, 0x06, Bytes(8));
    testing::internal::CaptureStdout();
    EXPECT_EQ(k->decode(0x04060000, frame.data(), frame.size(), nullptr, 0), 0u);
    EXPECT_EQ(k->decode(0x040A0000, frame.data(), frame.size(), nullptr, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(k->decode(0x05000000, frame.data(), frame.size(), nullptr, 0), 0u);
    // Being known is a matter of family: this id and 0x04300000 below have Kova decoders, yet
    // legacy and pivra report them as unknown.
    EXPECT_EQ(l->decode(0x04010000, frame.data(), frame.size(), nullptr, 0), 0u);
    EXPECT_EQ(v->decode(0x04300000, frame.data(), frame.size(), nullptr, 0), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Unknown message 0x05000000\r\nUnknown message 0x04010000\r\n"
              "Unknown message 0x04300000\r\n");
}

TEST(Motion, AllZeroRecord)
{
    const HWCP_MOTIONRECORD rec = decodeMotion(motionFrame({}, {}, 0x2A, 0x11));
    EXPECT_EQ(+rec.sensorId, 0x11);
    EXPECT_EQ(+rec.sequence, 0x2A);
    EXPECT_EQ(+rec.sampleCount, 2u);
    // The record carries only the sign of w; its size is the root of the limit minus the squares
    // of x, y and z. With all three at 0 that is about 65000.97, which scales to about 1.000014.
    // Each step is stored as a float to repeat the decoder's rounding.
    const float w0 = static_cast<float>(std::sqrt(4225126750.950626));
    const float w1 = static_cast<float>(static_cast<double>(w0) * 0.153846);
    const float w = static_cast<float>(static_cast<double>(w1) * 0.0001);
    for (const HWCP_QUATERNION& q : rec.samples) {
        EXPECT_EQ(bitsOf(q.w), bitsOf(w));
        EXPECT_EQ(+q.x, 0.0f);
        EXPECT_EQ(+q.y, 0.0f);
        EXPECT_EQ(+q.z, 0.0f);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(+q.first[i], 0);
            EXPECT_EQ(+q.second[i], 0);
        }
    }
}

TEST(Motion, SquareAtOrAboveTheLimitGivesNan)
{
    hw::RawSample a;
    a.x = a.y = a.z = 65535;
    hw::RawSample b = a;
    b.wNegative = true;
    HWCP_MOTIONRECORD rec = decodeMotion(motionFrame(a, b));
    // The exact NaN pattern is part of the expectation, and the sign flag of w must not alter it:
    // the second sample has it set and gives the same bits.
    EXPECT_EQ(bitsOf(rec.samples[0].w), 0xFFC00000u);
    EXPECT_EQ(bitsOf(rec.samples[1].w), 0xFFC00000u);

    // 65000^2 + 300^2 + 190^2 lies 650 below the limit, + 200^2 lies 3250 above it.
    hw::RawSample below;
    // Near this limit neighbouring floats are 256 apart, so margins of 650 and 3250 keep both
    // cases on their side despite rounding in the sum.
    below.x = 65000;
    below.y = 300;
    below.z = 190;
    rec = decodeMotion(motionFrame(below, {}));
    EXPECT_FALSE(std::isnan(rec.samples[0].w));
    below.z = 200;
    rec = decodeMotion(motionFrame(below, {}));
    EXPECT_EQ(bitsOf(rec.samples[0].w), 0xFFC00000u);
}

TEST(Motion, RandomFieldsRoundTripThroughThePacker)
{
    hw::Rng rng(20261214);
    auto randomSample = [&]() {
        hw::RawSample s;
        s.x = static_cast<uint16_t>(rng.next());
        s.y = static_cast<uint16_t>(rng.next());
        s.z = static_cast<uint16_t>(rng.next());
        s.wNegative = rng.chance(0.5);
        s.xNegative = rng.chance(0.5);
        s.yNegative = rng.chance(0.5);
        s.zNegative = rng.chance(0.5);
        for (int i = 0; i < 3; ++i) {
            // Shifts 0 to 4095 down to -2048 to 2047, the range of a signed 12-bit field.
            s.first[i] = static_cast<int16_t>(rng.range(0, 4095)) - 2048;
            s.second[i] = static_cast<int16_t>(rng.range(0, 4095)) - 2048;
        }
        return s;
    };
    for (int n = 0; n < 2000; ++n) {
        const hw::RawSample in[2] = {randomSample(), randomSample()};
        // Wraps to 0 after 255, so the sequence numbers run through their whole range several
        // times.
        const uint8_t seq = static_cast<uint8_t>(n);
        const HWCP_MOTIONRECORD rec = decodeMotion(motionFrame(in[0], in[1], seq, 7));
        ASSERT_EQ(+rec.sequence, seq);
        ASSERT_EQ(+rec.sensorId, 7);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE("sample " + std::to_string(k) + " round " + std::to_string(n));
            const hw::RawSample& s = in[k];
            const HWCP_QUATERNION& q = rec.samples[k];
            // The second sample carries no bit 0 of y and z.
            const uint16_t y = k == 0 ? s.y : uint16_t(s.y & 0xFFFE);
            const uint16_t z = k == 0 ? s.z : uint16_t(s.z & 0xFFFE);
            const float fx = s.x, fy = y, fz = z;
            // Kept in float on purpose. A double sum would be more exact, but could give other
            // bits for w or fall on the other side of the limit.
            const float sq = fx * fx + fy * fy + fz * fz;
            float w;
            if (static_cast<double>(sq) < 4225126750.950626) {
                w = static_cast<float>(std::sqrt(4225126750.950626 - static_cast<double>(sq)));
                w = scaledRef(s.wNegative ? -w : w);
                ASSERT_EQ(bitsOf(q.w), bitsOf(w));
            } else {
                ASSERT_EQ(bitsOf(q.w), 0xFFC00000u);
            }
            // The sign flag counts even for a zero magnitude: the expected value is then -0.0,
            // which only the comparison of bits can see.
            ASSERT_EQ(bitsOf(q.x), bitsOf(s.xNegative ? -scaledRef(s.x) : scaledRef(s.x)));
            ASSERT_EQ(bitsOf(q.y), bitsOf(s.yNegative ? -scaledRef(y) : scaledRef(y)));
            ASSERT_EQ(bitsOf(q.z), bitsOf(s.zNegative ? -scaledRef(z) : scaledRef(z)));
            for (int i = 0; i < 3; ++i) {
                // The first vector is scaled by 1.6 and cut toward zero, so -31 gives -49.6 and
                // then -49, not -50. The second vector passes through unchanged.
                ASSERT_EQ(+q.first[i], static_cast<int16_t>(std::trunc(s.first[i] * 16 * 0.1)));
                ASSERT_EQ(+q.second[i], s.second[i]);
            }
        }
    }
}

TEST(Motion, QuaternionPackingKeepsTheOrientation)
{
    const double v1[3] = {100.0, -50.0, 3.2};
    // Both ends of the signed 12-bit range, which must survive packing without wrapping.
    const double v2[3] = {-2048.0, 2047.0, 0.0};
    const double w = 0.5, x = -0.5, y = 0.5, z = -0.5;
    const hw::RawSample s = hw::sampleFromQuaternion(w, x, y, z, v1, v2);
    const HWCP_MOTIONRECORD rec = decodeMotion(motionFrame(s, s));
    const HWCP_QUATERNION& q = rec.samples[0];
    // Exact equality can't be asked for, as a magnitude moves in steps of about 0.0000154. A
    // stored 32500 stands for 0.5, and w, rebuilt from three such values, comes out near 0.50003.
    EXPECT_NEAR(q.w, w, 1e-4);
    EXPECT_NEAR(q.x, x, 1e-4);
    EXPECT_NEAR(q.y, y, 1e-4);
    EXPECT_NEAR(q.z, z, 1e-4);
    EXPECT_EQ(+q.first[0], 99); // 62 x 1.6 = 99.2, truncated
    EXPECT_EQ(+q.first[1], -49);
    EXPECT_EQ(+q.second[0], -2048);
    EXPECT_EQ(+q.second[1], 2047);
}
