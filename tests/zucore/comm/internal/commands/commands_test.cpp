// Command frames of the legacy, Kova and pivra generators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zucore/comm/internal/cmdgen.h"

using namespace zucore::comm;
using Bytes = std::vector<uint8_t>;

namespace {

// Bitwise CRC-8 (polynomial 0x07), kept apart from the table-driven one under test.
uint8_t refCrc8(const uint8_t* p, size_t n)
{
    // The register starts at 0 and nothing is XORed in at the end, so an empty input gives 0 and a
    // wrong start value in the generator would show up as a mismatch.
    uint8_t c = 0;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // Bits leave from the top: when bit 7 is set, the shift is followed by an XOR with 0x07.
        // The cast drops the bit that moves past the byte, since the arithmetic is done in int.
        // One input byte 0x01 shifts up to 0x80 in seven steps, and the eighth turns it into 0x07.
        for (int b = 0; b < 8; ++b)
            c = static_cast<uint8_t>((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
    }
    return c;
}

// Turns pairs of hex digits into bytes. Blanks are skipped only between pairs, so each byte must
// be written with two digits, as "0A" and not "A". An empty string gives an empty vector, which
// built() then passes on as no payload at all.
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

// A whole frame of len bytes: the given leading bytes, zeros, CRC-8, end byte.
Bytes frame(const char* lead, size_t len)
{
    Bytes f = hex(lead);
    // The padding has to come before the CRC, because the CRC covers the zeros as well. For a
    // 13-byte frame it runs over bytes 0 to 10, lands in byte 11, and the end byte goes into byte
    // 12. The length must be at least 2, and leading bytes beyond it would be cut off.
    f.resize(len, 0);
    f[len - 2] = refCrc8(f.data(), len - 2);
    f[len - 1] = 0xFE;
    return f;
}

// Runs one build and returns a copy of the frame, so a test can go on building with the same
// generator and still compare the earlier result. A refused build comes back as an empty vector.
// An empty payload is sent as a null pointer with size 0, so these tests cannot tell "no payload"
// from "payload of no bytes" through this helper.
Bytes built(CmdGeneratorBase& g, uint32_t word, const Bytes& payload = {}, uint32_t value = 0)
{
    // A value that no refusal should leave behind: when build() returns null, the check below
    // proves that it wrote 0 to the length and did not just leave it alone.
    size_t len = 99;
    const uint8_t* p =
        g.build(word, payload.empty() ? nullptr : payload.data(), payload.size(), value, &len);
    if (!p) {
        // EXPECT and not ASSERT, since the fatal form returns without a value and cannot be used
        // in a function that returns Bytes.
        EXPECT_EQ(len, 0u);
        return {};
    }
    return Bytes(p, p + len);
}

// One command with the frames wanted from two generators. The index is used as the command word
// with no high bits set. The leading bytes may stop early, because frame() fills the rest with
// zeros and adds the CRC and the end byte.
struct GoldenRow {
    int index;
    const char* payload;
    const char* kova; // leading bytes of the Kova frame; "" = no frame
    size_t kovaLen;
    const char* legacy; // leading bytes of the 13-byte legacy frame; "" = no frame
};

// Typed from the command table; each frame built by a fresh generator (sequence 0), value 0.
const GoldenRow kGolden[] = {
    {0, "", "FD 01 00 A0 C0 01 00 02 00 00 00", 13, "FD 01 00 A0 B0 01 00 02 00 00 00"},
    {1, "", "FD 01 00 A0 C0 01 00 03 00 00 00", 13, "FD 01 00 A0 B0 01 00 03 00 00 00"},
    {2, "", "FD 01 00 A0 C0 01 00 03 01 00 00", 13, "FD 01 00 A0 B0 01 00 03 01 00 00"},
    {3, "", "FD 01 00 A0 C0 01 00 03 02 00 00", 13, "FD 01 00 A0 B0 01 00 03 02 00 00"},
    {4, "", "FD 01 00 A0 C0 01 00 03 03 00 00", 13, "FD 01 00 A0 B0 01 00 03 03 00 00"},
    {5, "", "FD 01 00 A0 C0 01 00 03 03 01 00", 13, "FD 01 00 A0 B0 01 00 03 03 01 00"},
    {6, "", "FD 01 00 A0 C0 01 00 03 03 02 00", 13, "FD 01 00 A0 B0 01 00 03 03 02 00"},
    {7, "", "FD 01 00 A0 C0 01 02 01 00 00 00", 13, "FD 01 00 A0 B0 01 02 01 00 00 00"},
    {8, "", "FD 01 00 A0 C0 01 03 01 00 00 00", 13, "FD 01 00 A0 B0 01 03 01 00 00 00"},
    {9, "", "FD 01 00 A0 C0 01 03 02 00 2E 0D", 13, "FD 01 00 A0 B0 01 03 02 00 2E 0D"},
    {10, "", "FD 01 00 A0 C0 01 03 03 00 00 00", 13, "FD 01 00 A0 B0 01 03 03 00 00 00"},
    {11, "61", "FD 01 00 A0 C0 01 03 06 00 00 00", 13, "FD 01 00 A0 B0 01 03 06 01 00 00"},
    {12, "", "FD 01 00 A0 C0 01 03 07 00 00 00", 13, "FD 01 00 A0 B0 01 03 07 00 00 00"},
    {13, "", "FD 01 00 A0 C0 02 00 00 00 00 00", 13, "FD 01 00 A0 B0 02 00 00 00 00 00"},
    {14, "", "FD 01 00 A0 C0 02 12 00 00 00 00", 13, "FD 01 00 A0 B0 02 12 00 00 00 00"},
    {15, "61", "FD 01 00 A0 C0 03 05 01 00 00 00", 13, "FD 01 00 A0 B0 03 05 01 01 00 00"},
    {16, "", "FD 01 00 A0 C0 03 00 21 01 00 00", 13, "FD 01 00 A0 B0 03 00 21 01 00 00"},
    {17, "", "FD 0A 00 A0 C0 0B 39", 57, ""},
    {18, "", "FD 01 00 A0 C0 01 02 00 00 00 00", 13, "FD 01 00 A0 B0 01 02 00 00 00 00"},
    {19, "", "FD 01 00 A0 C0 03 00 00 01 1E 0E", 13, "FD 01 00 A0 B0 03 00 00 01 1E 0E"},
    {20, "", "FD 01 00 A0 C0 02 02 00 02 00 00", 13, "FD 01 00 A0 B0 02 02 00 02 00 00"},
    {21, "", "FD 01 00 A0 C0 01 04 02 00 00 00", 13, "FD 01 00 A0 B0 01 04 02 00 00 00"},
    {22, "", "FD 01 00 A0 C0 02 18 00 00 00 00", 13, "FD 01 00 A0 B0 02 18 00 00 00 00"},
    {23, "61 62 3A 63 64 00", "FD 0A 00 A0 C0 18 0F 61 62 00 63 64 00", 15, ""},
    {24, "", "FD 01 00 A0 C0 02 19 00 00 00 00", 13, "FD 01 00 A0 B0 02 19 00 00 00 00"},
    {25, "61 62 3A 63 64 00", "FD 0A 00 A0 C0 19 0F 61 62 00 63 64 00", 15, ""},
    {26, "", "FD 01 00 A0 C0 02 01 02 00 00 00", 13, "FD 01 00 A0 B0 02 01 02 00 00 00"},
    {27, "01 02 03 04", "FD 01 00 A0 C0 01 06 04 01 02 03", 13, "FD 01 00 A0 B0 01 06 04 00 00 00"},
    {28, "", "FD 07 00 00 A0 C0", 521, ""},
    {29, "", "FD 01 00 A0 C0 01 00 0B 00 01 00", 13, "FD 01 00 A0 B0 01 00 0B C0 01 01"},
    {30, "", "FD 01 00 A0 C0 02 16 00 00 00 00", 13, "FD 01 00 A0 B0 02 16 00 00 00 00"},
    {31, "", "FD 01 00 A0 C0 02 17 00 00 00 00", 13, "FD 01 00 A0 B0 02 17 00 00 00 00"},
    {32, "", "FD 01 00 A0 C0 02 15 00 00 00 00", 13, "FD 01 00 A0 B0 02 15 00 00 00 00"},
    {33, "", "FD 01 00 A0 C0 01 03 01 00 00 00", 13, "FD 01 00 A0 B0 01 03 01 00 00 00"},
    {34, "", "FD 01 00 A0 C0 02 30 00 00 00 00", 13, "FD 01 00 A0 B0 02 30 00 00 00 00"},
    {35, "", "FD 01 00 A0 C0 01 03 00 00 00 00", 13, "FD 01 00 A0 B0 01 03 00 00 00 00"},
    {36, "", "FD 01 00 A0 C0 01 03 00 01 00 00", 13, "FD 01 00 A0 B0 01 03 00 01 00 00"},
    {37, "", "FD 01 00 A0 C0 01 04 00 00 00 00", 13, "FD 01 00 A0 B0 01 04 00 00 00 00"},
    {38, "", "FD 01 00 A0 C0 01 03 01 00 00 00", 13, "FD 01 00 A0 B0 01 03 01 00 00 00"},
    {39, "", "FD 01 00 A0 C0 01 03 02 00 00 00", 13, "FD 01 00 A0 B0 01 03 02 00 00 00"},
    {40, "", "FD 01 00 A0 C0 01 03 07 00 00 00", 13, "FD 01 00 A0 B0 01 03 07 00 00 00"},
    {41, "", "FD 0A 00 A0 C0 33 09", 9, ""},
    {42, "", "FD 01 00 A0 C0 01 00 00 00 00 00", 13, "FD 01 00 A0 B0 01 00 00 00 00 00"},
    {43, "", "FD 01 00 A0 C0 01 04 01 00 00 00", 13, "FD 01 00 A0 B0 01 04 01 00 00 00"},
    {44, "", "FD 01 00 A0 C0 02 50 00 00 00 00", 13, "FD 01 00 A0 B0 02 50 00 00 00 00"},
    {45, "", "FD 01 00 A0 C0 01 03 09 00 01 00", 13, "FD 01 00 A0 B0 01 03 09 00 01 00"},
    {46, "", "FD 01 00 A0 C0 01 02 01 00 00 00", 13, "FD 01 00 A0 B0 01 02 01 00 00 00"},
    {47, "", "FD 01 00 A0 C0 01 02 00 00 00 00", 13, "FD 01 00 A0 B0 01 02 00 00 00 00"},
    {48, "", "FD 01 00 A0 C0 01 00 00 00 00 00", 13, "FD 01 00 A0 B0 01 00 00 00 00 00"},
    {49, "", "FD 01 00 A0 C0 01 03 00 00 00 00", 13, "FD 01 00 A0 B0 01 03 00 00 00 00"},
    {50, "", "FD 01 00 A0 C0 01 00 03 02 00 00", 13, "FD 01 00 A0 B0 01 00 03 02 00 00"},
    {51, "", "FD 01 00 A0 C0 01 03 0B 00 00 00", 13, "FD 01 00 A0 B0 01 03 0B 00 00 00"},
    {52, "", "FD 01 00 A0 C0 01 03 0C 00 00 00", 13, "FD 01 00 A0 B0 01 03 0C 00 00 00"},
    {53, "", "FD 01 00 A0 C0 01 03 0C 00 01 00", 13, "FD 01 00 A0 B0 01 03 0C 00 01 00"},
    {54, "", "FD 01 00 A0 C0 01 03 0C 00 02 00", 13, "FD 01 00 A0 B0 01 03 0C 00 02 00"},
    {55, "", "FD 01 00 A0 C0 01 00 FF 00 00 00", 13, "FD 01 00 A0 B0 01 00 FF 00 00 00"},
    {56, "00 00 00 00", "FD 01 00 A0 C0 01 03 0A 00 00 00", 13, "FD 01 00 A0 B0 01 03 0A 00 01 00"},
    {57, "", "FD 01 00 A0 C0 02 40 00 00 00 00", 13, "FD 01 00 A0 B0 02 40 00 00 00 00"},
    {58, "", "FD 0A 00 A0 C0 51 09", 9, ""},
    {59, "", "FD 01 00 A0 C0 02 51 01 00 00 00", 13, "FD 01 00 A0 B0 02 51 01 00 00 00"},
    {60, "", "FD 01 00 A0 C0 01 04 06 00 00 00", 13, "FD 01 00 A0 B0 01 04 06 00 00 00"},
    {61, "", "FD 01 00 A0 C0 01 00 01 00 00 00", 13, "FD 01 00 A0 B0 01 00 01 00 00 00"},
    {62, "", "FD 01 00 A0 C0 01 03 00 02 00 00", 13, "FD 01 00 A0 B0 01 03 00 02 00 00"},
    {63, "", "FD 01 00 A0 C0 01 00 00 00 00 02", 13, "FD 01 00 A0 B0 01 00 00 00 00 02"},
    {64, "", "FD 01 00 A0 C0 01 03 0D 00 01 00", 13, "FD 01 00 A0 B0 01 03 0D 00 00 00"},
    {65, "", "FD 01 00 A0 C0 01 00 00 00 00 01", 13, "FD 01 00 A0 B0 01 00 00 00 00 01"},
    {66, "", "FD 01 00 A0 C0 01 03 08 00 00 00", 13, "FD 01 00 A0 B0 01 03 08 00 00 00"},
    {67, "", "FD 01 00 A0 C0 03 01 00 00 00 00", 13, "FD 01 00 A0 B0 03 01 00 00 00 00"},
    {68, "61 62 3A 63 64 00", "FD 10 00 A0 C0 18 10 00 61 62 00 63 64 00", 16, ""},
    {69, "", "FD 0A 00 A0 C0 1A 0E", 14, ""},
};

} // namespace

TEST(CommandGolden, AllSeventyEntriesBothGenerators)
{
    // Guards against a row being dropped or added by accident; the loop below would pass just as
    // well on a shorter table.
    ASSERT_EQ(sizeof(kGolden) / sizeof(kGolden[0]), 70u);
    for (const GoldenRow& row : kGolden) {
        SCOPED_TRACE("command " + std::to_string(row.index));
        const Bytes payload = hex(row.payload);
        // New generators for each row keep the sequence byte at 0, which is what the typed frames
        // hold in byte 2.
        kova::CommandGenerator k;
        EXPECT_EQ(built(k, row.index, payload), frame(row.kova, row.kovaLen));
        legacy::CommandGenerator l;
        const Bytes lf = built(l, row.index, payload);
        // An empty legacy string means that the legacy generator must refuse the command, as for
        // 17 or 23. It must not be handed to frame() with a length of 13, which would make a frame
        // of zeros out of it.
        if (*row.legacy)
            EXPECT_EQ(lf, frame(row.legacy, 13));
        else
            EXPECT_TRUE(lf.empty());
        // The pivra generator has to refuse all the commands in the table, with the same payloads
        // that the others accept.
        pivra::CommandGenerator p;
        EXPECT_TRUE(built(p, row.index, payload).empty());
    }
}

TEST(CommandFrames, LegacyCommandZeroThenNextSequence)
{
    legacy::CommandGenerator g;
    EXPECT_EQ(built(g, 0), frame("FD 01 00 A0 B0 01 00 02 00 00 00", 13));
    const Bytes next = built(g, 42);
    ASSERT_EQ(next.size(), 13u);
    // The second frame carries sequence 1 in byte 2. Its bytes were copied out by built(), so the
    // comparison with last() below is against an independent copy.
    EXPECT_EQ(next[2], 1);
    size_t len = 0;
    const uint8_t* again = g.last(&len);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Bytes(again, again + len), next); // resend: same bytes, same sequence
}

TEST(CommandFrames, DestinationFromValueAndFirstPayloadByte)
{
    kova::CommandGenerator g;
    // The low part 0x26 selects command 38, whose table frame has 0xC0 in byte 4 and 0x00 in byte
    // 8. With 0x20000000 set, the value replaces byte 4 and the first payload byte replaces byte
    // 8. The CRC check shows that both were written before the checksum was taken.
    const Bytes f = built(g, 0x20000026, {0x06}, 0x05);
    ASSERT_EQ(f.size(), 13u);
    EXPECT_EQ(f[4], 0x05);
    EXPECT_EQ(f[8], 0x06);
    EXPECT_EQ(f[11], refCrc8(f.data(), 11));
}

TEST(CommandFrames, SplitTextCommand)
{
    kova::CommandGenerator g;
    const Bytes f = built(g, 23, {'a', 'b', ':', 'c', 'd', 0});
    // Seven leading bytes, six of text and two closing bytes make 15, and byte 6 holds this total,
    // 0x0F, not the text length. The colon becomes a NUL in place, so the text keeps its size.
    ASSERT_EQ(f.size(), 15u);
    EXPECT_EQ(f[1], 0x0A);
    EXPECT_EQ(f[6], 0x0F);
    EXPECT_EQ(Bytes(f.begin() + 7, f.begin() + 13), Bytes({'a', 'b', 0, 'c', 'd', 0}));
    EXPECT_EQ(f[14], 0xFE);
}

TEST(CommandFrames, FirmwareBlockSequence)
{
    kova::CommandGenerator g;
    Bytes block(512);
    // Neighbouring bytes differ, and the pattern repeats only after 256 bytes, so a block copied
    // one byte off would not compare equal.
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(i * 7 + 1);
    for (int n = 0; n < 3; ++n) {
        // 0x1C is command 28, and 0x40000000 asks for the payload to be copied in. The size is 7 +
        // 512 + 2 = 521.
        const Bytes f = built(g, 0x4000001C, block);
        ASSERT_EQ(f.size(), 521u);
        // The block number takes two bytes, low byte first, which moves the 0xA0 and 0xC0 bytes
        // one place further back than in the short frames.
        EXPECT_EQ(f[2] | f[3] << 8, n);
        EXPECT_EQ(f[4], 0xA0);
        EXPECT_EQ(f[5], 0xC0);
        EXPECT_EQ(Bytes(f.begin() + 7, f.begin() + 519), block);
        EXPECT_EQ(f[519], refCrc8(f.data(), 519));
        EXPECT_EQ(f[520], 0xFE);
    }
    const uint8_t seqBefore = g.sequence();
    EXPECT_EQ(built(g, 0).at(2), seqBefore); // a command between blocks keeps its own count
    // The ordinary command in between ends the run of blocks, so numbering restarts: this block is
    // number 0 although three were sent before it. The sequence moved on by one, for that command
    // alone.
    const Bytes again = built(g, 0x4000001C, block);
    ASSERT_EQ(again.size(), 521u);
    EXPECT_EQ(again[2], 0);
    EXPECT_EQ(again[3], 0);
    EXPECT_EQ(g.sequence(), seqBefore + 1); // blocks leave the 8-bit sequence alone
}

TEST(CommandFrames, FixedLengthTypeTenWithPayload)
{
    kova::CommandGenerator g;
    Bytes payload(48);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(0x80 + i);
    // 0x11 is command 17, whose frame has a fixed size of 57 = 7 + 48 + 2, repeated in byte 6 as
    // 0x39. A payload of 48 bytes therefore fills it exactly, up to byte 54, with the CRC in byte
    // 55.
    const Bytes f = built(g, 0xE0000011, payload, 0x33);
    ASSERT_EQ(f.size(), 57u);
    EXPECT_EQ(f[6], 0x39);
    EXPECT_EQ(f[4], 0x33);
    EXPECT_EQ(Bytes(f.begin() + 7, f.begin() + 55), payload);
    EXPECT_EQ(f[55], refCrc8(f.data(), 55));

    pivra::CommandGenerator p;
    EXPECT_TRUE(built(p, 0xE0000011, payload).empty());
    // A refused build leaves nothing to resend, and last() may be called with a null length
    // pointer.
    EXPECT_EQ(p.last(nullptr), nullptr);
}

TEST(CommandFrames, OversizePayloadsBuildNothing)
{
    kova::CommandGenerator k;
    legacy::CommandGenerator l;
    // A 13-byte frame has room for payload only in bytes 7 to 10, so a fifth byte would run into
    // the CRC. The build is refused and not shortened.
    EXPECT_TRUE(built(k, 0x40000000, Bytes(5, 1)).empty());
    EXPECT_TRUE(built(l, 0x40000000, Bytes(5, 1)).empty());
    EXPECT_EQ(built(k, 0x40000000, {1, 2, 3, 4}).size(), 13u); // 4 bytes still fit
    EXPECT_TRUE(built(k, 0xE0000011, Bytes(49, 1)).empty());

    Bytes text(247, 'x');
    // The colon and the closing NUL make the text valid in form, so that size is the only reason
    // left to refuse it: 7 + 247 + 2 = 256 does not fit the one-byte length.
    text[3] = ':';
    text.back() = 0;
    EXPECT_TRUE(built(k, 23, text).empty());
    // Dropping the old NUL and overwriting the last letter with a new one gives 246 bytes that are
    // still terminated.
    text.pop_back();
    text.back() = 0; // 246 bytes: L = 255
    const Bytes f = built(k, 23, text);
    ASSERT_EQ(f.size(), 255u);
    EXPECT_EQ(f[6], 0xFF);

    EXPECT_TRUE(built(k, 0x4000001C, Bytes(513, 1)).empty());
    EXPECT_EQ(built(k, 0x4000001C, Bytes(512, 1)).size(), 521u);

    // 64 KiB long type-16 text fits up to L = 65535.
    Bytes longText(65525, 'y');
    // Command 68 has a two-byte length and so eight leading bytes: 8 + 65525 + 2 = 65535. The byte
    // added below lies after the first NUL, yet it still causes a refusal, because the limit
    // counts the whole payload and not just the text.
    longText[1] = ':';
    longText.back() = 0;
    EXPECT_EQ(built(k, 68, longText).size(), 65535u);
    longText.push_back(0);
    EXPECT_TRUE(built(k, 68, longText).empty());
}

TEST(CommandFrames, RefusedBuildsTakeNoSequenceNumber)
{
    // One generator takes all the refusals in a row, so the checks on last() and sequence()
    // afterwards cover them together; a single build that went through would change both.
    kova::CommandGenerator g;
    EXPECT_TRUE(built(g, 23, {'a', 'b', 'c', 0}).empty());       // no colon
    EXPECT_TRUE(built(g, 25, {'a', ':', 'b', 'c'}).empty());     // no NUL within n
    EXPECT_TRUE(built(g, 68, {}).empty());                       // no text
    EXPECT_TRUE(built(g, 27, {1, 2}).empty());                   // integer needs 4 bytes
    EXPECT_TRUE(built(g, 56, {}).empty());
    EXPECT_TRUE(built(g, 0x20000026, {}).empty());
    EXPECT_TRUE(built(g, 70).empty());                           // past the table
    EXPECT_TRUE(built(g, 0x0000FFFF).empty());
    EXPECT_EQ(g.last(nullptr), nullptr);
    EXPECT_EQ(g.sequence(), 0);
    size_t len = 7;
    // Calls build() directly, since built() never pairs a null pointer with a size other than 0.
    EXPECT_EQ(g.build(0, nullptr, 3, 0, &len), nullptr); // a length without bytes
    EXPECT_EQ(len, 0u);

    legacy::CommandGenerator l;
    // Command 11 builds on this generator when it has a payload, as its table row shows; here it
    // is the missing payload that is refused.
    EXPECT_TRUE(built(l, 11).empty());
    EXPECT_TRUE(built(l, 23, {'a', ':', 'b', 0}).empty()); // type 10 on legacy
    EXPECT_TRUE(built(l, 28, Bytes(512)).empty());
    EXPECT_EQ(l.sequence(), 0);
}

TEST(CommandFrames, SplitTextStopsAtFirstColonAndNul)
{
    kova::CommandGenerator g;
    // Ten payload bytes give 8 + 10 + 2 = 20. Only the first colon turns into a NUL, so the second
    // stays part of the text. The two letters after the NUL are sent as zeros but still count in
    // the length, so the frame size follows the payload size given and not the text.
    const Bytes f = built(g, 68, {'n', 'e', 't', ':', 'p', ':', 'w', 0, 'z', 'z'});
    ASSERT_EQ(f.size(), 20u);
    EXPECT_EQ(f[6] | f[7] << 8, 20);
    EXPECT_EQ(Bytes(f.begin() + 8, f.begin() + 18),
              Bytes({'n', 'e', 't', 0, 'p', ':', 'w', 0, 0, 0}));
}

// One build and two bytes to check in its frame. Where a single byte matters, the second pair
// simply repeats the first.
struct RuleCase {
    uint32_t word;
    Bytes payload;
    uint32_t value;
    int at;        // frame byte checked
    uint8_t want;
    int at2;
    uint8_t want2;
};

TEST(CommandFrames, PayloadRules)
{
    // The payload is read as a four-byte integer, low byte first, so big is 256. Its low byte is
    // 0, which tells a test of the whole integer from a test of the first byte: command 45 gives 1
    // in byte 9 for zero but 0 for big.
    const Bytes one = {1, 0, 0, 0}, two = {2, 0, 0, 0}, zero = {0, 0, 0, 0}, big = {0, 1, 0, 0};
    // A missing payload is a case of its own: command 29 puts 1 in byte 10 for a zero integer, but
    // 0 for one or for no payload. Command 64 treats the two-byte payload {1, 0} like none at all
    // and not like the integer 1. The value also goes to different places: byte 8 for command 29,
    // byte 4 once 0x20000000 is set, where 0x1FF is cut to 0xFF.
    const RuleCase cases[] = {
        {29, zero, 7, 8, 7, 10, 1},   {29, one, 7, 8, 7, 10, 0},   {29, {}, 9, 8, 9, 10, 0},
        {40, one, 0, 8, 2, 8, 2},     {40, zero, 0, 8, 0, 8, 0},   {40, {}, 0, 8, 0x00, 7, 0x07},
        {45, zero, 0, 9, 1, 9, 1},    {45, big, 0, 9, 0, 9, 0},    {45, {}, 0, 9, 0x01, 7, 0x09},
        {55, {}, 0, 8, 0, 8, 0},      {55, one, 0, 8, 0, 8, 0},    {55, two, 0, 8, 1, 8, 1},
        {56, big, 0, 9, 1, 9, 1},     {56, zero, 0, 9, 0, 9, 0},
        {64, one, 0, 8, 1, 9, 0},     {64, two, 0, 8, 0, 9, 1},    {64, {3, 0, 0, 0}, 0, 8, 0, 9, 0},
        {64, {}, 0, 8, 0, 9, 1},      {64, {1, 0}, 0, 8, 0, 9, 1},
        {0x20000010, {}, 0x21, 8, 1, 4, 0x21}, {0x20000010, zero, 0, 8, 1, 8, 1},
        {0x20000010, one, 0, 8, 0, 8, 0},
        {0x60000000, {9, 8, 7, 6}, 0x44, 7, 9, 10, 6},
        {0x20000000, {}, 0x1FF, 4, 0xFF, 4, 0xFF},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE("word " + std::to_string(c.word));
        // A new generator per case, so that no byte can be left over from the case before.
        kova::CommandGenerator g;
        const Bytes f = built(g, c.word, c.payload, c.value);
        ASSERT_EQ(f.size(), 13u);
        EXPECT_EQ(f[c.at], c.want);
        EXPECT_EQ(f[c.at2], c.want2);
        EXPECT_EQ(f[11], refCrc8(f.data(), 11));
    }
}

TEST(CommandFrames, FamilySwitchKeepsBufferAndSequence)
{
    legacy::CommandGenerator l;
    built(l, 0);
    built(l, 1);
    kova::CommandGenerator k;
    // The last frame and the sequence move over together, and the old generator is left with
    // nothing to resend. The frame is handed on unchanged: it keeps sequence 1 and the legacy 0xB0
    // in byte 4, while the next one built carries sequence 2 and 0xC0.
    k.adoptFrom(l);
    EXPECT_EQ(k.sequence(), 2);
    size_t len = 0;
    const uint8_t* lastFrame = k.last(&len);
    ASSERT_NE(lastFrame, nullptr);
    EXPECT_EQ(Bytes(lastFrame, lastFrame + len), frame("FD 01 01 A0 B0 01 00 03 00 00 00", 13));
    EXPECT_EQ(l.last(nullptr), nullptr);
    EXPECT_EQ(built(k, 0), frame("FD 01 02 A0 C0 01 00 02 00 00 00", 13));
}

TEST(CommandFrames, SequenceWrapsAndStaleBytesAreCleared)
{
    kova::CommandGenerator g;
    // Fills the buffer with 0xAA so that leftovers would be visible: the 14-byte frame built next
    // must have zeros in bytes 7 to 11.
    built(g, 0xE0000011, Bytes(48, 0xAA));
    const Bytes small = built(g, 69); // reuses the 57-byte buffer
    EXPECT_EQ(small, frame("FD 0A 01 A0 C0 1A 0E", 14));
    // The two builds above used sequence numbers 0 and 1, and these take 2 to 255, so the next one
    // is back at 0.
    for (int i = 0; i < 254; ++i)
        built(g, 0);
    EXPECT_EQ(built(g, 0).at(2), 0); // 256th frame wraps
}

TEST(CommandFrames, CopiedPayloadKeepsTheLongLength)
{
    kova::CommandGenerator g;
    // 0x44 is command 68, which normally needs a colon and a NUL in its text. With 0x40000000 set,
    // the bytes are copied as they are and neither is required. The two-byte length stays, so the
    // payload starts at byte 8 and the total is 8 + 3 + 2 = 13, the same size as a short command
    // frame but with a different layout.
    const Bytes f = built(g, 0x40000044, {'a', 'b', 'c'});
    ASSERT_EQ(f.size(), 13u);
    EXPECT_EQ(f[6] | f[7] << 8, 13);
    EXPECT_EQ(Bytes(f.begin() + 8, f.begin() + 11), Bytes({'a', 'b', 'c'}));
}
