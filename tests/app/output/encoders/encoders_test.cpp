// Text and binary encoders on frames of both header layouts.
#include <gtest/gtest.h>

#include "app/output/motionsocketencoder.h"
#include "tests/app/output/frames.h"

using testframes::frame;

namespace {

// Encodes into a fresh buffer, so the result is what one call wrote. The id is passed on but must
// not show in the text.
QByteArray textBvh(const QByteArray& f, unsigned id = 0)
{
    QByteArray out;
    YTMotionSocketTextEncoder().encodeBvh(f.constData(), f.size(), out, id);
    return out;
}

}  // namespace

TEST(TextEncoder, BvhLineFromEitherLayout)
{
    // Both layouts must give the same line: avatar index, name, values with two decimals, then the
    // bars. With no values the bars follow the name directly.
    for (uint32_t v : {0x01000003u, 0x01010000u}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(textBvh(frame(v, 0, "Char00", {1.5f, -2.f, 0.25f})), QByteArray("0 Char00 1.50 -2.00 0.25 ||"));
        EXPECT_EQ(textBvh(frame(v, 2, "Char03", {1.f, 2.f, 3.f})), QByteArray("2 Char03 1.00 2.00 3.00 ||"));
        EXPECT_EQ(textBvh(frame(v, 1, "A", {})), QByteArray("1 A ||"));
        // Values that round to zero carry no sign; -0.005 rounds away from it.
        EXPECT_EQ(textBvh(frame(v, 0, "Z", {-0.f, -0.004f, -0.0001f, 0.004f, -0.006f})),
            QByteArray("0 Z 0.00 0.00 0.00 0.00 -0.01 ||"));
    }
}

TEST(TextEncoder, UnknownVersionGivesBarsAlone)
{
    EXPECT_EQ(textBvh(frame(0x02000000u, 0, "Char00", {1.f})), QByteArray("||"));
}

TEST(TextEncoder, CalculationLine)
{
    QByteArray out;
    const QByteArray f = frame(0x01000003u, 0, "x", {0.5f, 1234567.f, 0.0001f, -3.f});
    YTMotionSocketTextEncoder().encodeCalc(f.constData(), f.size(), out);
    // Unlike the BVH line, this one has no index or name and keeps up to six significant digits,
    // so 1234567 becomes 1.23457e+06. Each value is followed by a space.
    EXPECT_EQ(out, QByteArray("0.5 1.23457e+06 0.0001 -3 \n"));
    const QByteArray empty = frame(0x01000003u, 0, "x", {});
    // out still holds the previous line, so the bare newline expected below also shows that the
    // encoder replaces the buffer's content.
    YTMotionSocketTextEncoder().encodeCalc(empty.constData(), empty.size(), out);
    EXPECT_EQ(out, QByteArray("\n"));
}

TEST(BinaryEncoder, OutputEqualsInputAndActorIdNeverAppears)
{
    // Its four bytes are all above 0x7f, so they cannot turn up by way of the ASCII names.
    const unsigned id = 0xA5C3E1F7u;
    for (const QByteArray& f : {frame(0x01000003u, 0, "Char00", {1.f, 2.f}), frame(0x01010000u, 1, "B", {}),
                                frame(0x01000003u, 0, "C", {})}) {
        QByteArray bin, calc, text;
        YTMotionSocketBinaryEncoder().encodeBvh(f.constData(), f.size(), bin, id);
        YTMotionSocketBinaryEncoder().encodeCalc(f.constData(), f.size(), calc);
        EXPECT_EQ(bin, f);
        EXPECT_EQ(calc, f);
        YTMotionSocketTextEncoder().encodeBvh(f.constData(), f.size(), text, id);
        const QByteArray idBytes(reinterpret_cast<const char*>(&id), 4);
        // Fails only if the id bytes are in the output without having been in the input.
        EXPECT_FALSE(bin.contains(idBytes) && !f.contains(idBytes));
        EXPECT_FALSE(text.contains(QByteArray::number(id)));
    }
    QByteArray out;
    const QByteArray header = frame(0x01000003u, 0, "C", {});
    YTMotionSocketBinaryEncoder().encodeCalc(header.constData(), header.size(), out);
    // A frame without values is the 64-byte header alone.
    EXPECT_EQ(out.size(), 64);
}

TEST(TextEncoder, CountClippedToGivenLength)
{
    // A header that claims 1000 values over a frame of two: only two are read.
    QByteArray f = frame(0x01000003u, 0, "Char00", {1.f, 2.f});
    // Offset 6 holds the count in the current layout. The frame is 72 bytes long, so (72 - 64) / 4
    // = 2 values are really there.
    testframes::putU32(f, 6, 1000);
    EXPECT_EQ(textBvh(f), QByteArray("0 Char00 1.00 2.00 ||"));
    QByteArray out;
    YTMotionSocketTextEncoder().encodeCalc(f.constData(), f.size(), out);
    EXPECT_EQ(out, QByteArray("1 2 \n"));
    // A name without NUL in its 32 bytes is cut at the field.
    QByteArray g = frame(0x01000003u, 0, "", {});
    // The name starts at offset 22. The fill writes 42 bytes up to the header's end, ten more than
    // the field holds, so reading on for a NUL would show.
    for (int i = 22; i < 64; ++i) g[i] = 'N';
    EXPECT_EQ(textBvh(g), QByteArray("0 ") + QByteArray(32, 'N') + " ||");
    // Shorter than a header.
    EXPECT_EQ(textBvh(f.left(10)), QByteArray("||"));
}
