// Requests and answers of the import conversation, against golden bytes written by hand.
#include <QByteArray>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include "sdcard/sdmessages.h"

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// Only the title varies, so it alone sets the encoded length. The twelve doubles take 9 bytes each
// (one tag byte, eight value bytes), 108 in all, and the title adds a tag byte, a length byte and
// its UTF-8 bytes. "Male170" gives 108 + 2 + 7 = 117.
CommMsg::BodyDimesion profile(const std::string& title)
{
    CommMsg::BodyDimesion b;
    b.set_title(title);
    b.set_body(55.84);
    b.set_footlength(25.0);
    b.set_forearm(26.0);
    b.set_head(15.94);
    b.set_heelheight(7.69);
    b.set_hipwidth(18.5);
    b.set_lowerleg(41.87);
    b.set_neck(9.47);
    b.set_palm(17.5);
    b.set_shoulderwidth(32.0);
    b.set_upperarm(26.5);
    b.set_upperleg(41.87);
    return b;
}

// 08 is the tag of field 1 as a varint and the second byte is the type. Type 0 is written out too,
// so a request is never empty.
TEST(SdMessages, RequestsAreTwoBytesEach)
{
    EXPECT_EQ(sdcard::encodeRequest(sdcard::GetSearchFileDir), hex("0800"));
    EXPECT_EQ(sdcard::encodeRequest(sdcard::GetBodyDimension), hex("0801"));
    EXPECT_EQ(sdcard::encodeRequest(sdcard::GetSaveFileDir), hex("0802"));
    for (int t = 0; t < 3; ++t) {
        const QByteArray r = hex(t == 0 ? "0800" : t == 1 ? "0801" : "0802");
        int type = -1;
        ASSERT_TRUE(sdcard::decodeRequest(r.constData(), r.size(), &type));
        EXPECT_EQ(type, t);
    }
}

TEST(SdMessages, RequestsOtherThanOneKnownHeaderAreRefused)
{
    QByteArray random(64, '\0');
    // A fixed seed keeps the random case identical from run to run.
    QRandomGenerator gen(7);
    for (char& c : random)
        c = static_cast<char>(gen.bounded(256));
    // In order: a type past the last known one, a byte after a good request, nothing, noise, a
    // megabyte of tag bytes, a tag without its value, a field other than the type, and 255 as a
    // two-byte varint.
    const QByteArray cases[] = {hex("0803"), hex("080000"), QByteArray(), random, QByteArray(1 << 20, '\x08'),
        hex("08"), hex("1000"), hex("08ff01")};
    for (const QByteArray& c : cases) {
        int type = -1;
        EXPECT_FALSE(sdcard::decodeRequest(c.constData(), c.size(), &type)) << c.left(8).toHex().constData();
        // A refused request must leave the caller's variable alone, hence the -1 set before the
        // call.
        EXPECT_EQ(type, -1);
    }
}

// The size in the header is a varint with seven bits per byte. It fits one byte up to 127 and
// needs two from 128, which is written 80 01, so the header grows from 4 to 5 bytes.
TEST(SdMessages, ProfileAnswersGrowTheirHeaderPastABodyOf127Bytes)
{
    struct Case {
        std::string title;
        QByteArray header;
        int body;
    };
    const Case cases[] = {
        {"Male170", hex("08011075"), 117},
        {std::string(17, 'n'), hex("0801107f"), 127},
        {std::string(18, 'n'), hex("0801108001"), 128},
        {"Größe Ärztin Langname 182", hex("0801108a01"), 138},
    };
    for (const Case& c : cases) {
        const QByteArray bytes = sdcard::encodeAnswer(sdcard::TBodyDimension, profile(c.title));
        EXPECT_EQ(bytes.left(c.header.size()), c.header) << c.title;
        // Umlauts and ß count as two bytes each, so the last title has 28 bytes and its body 108 +
        // 2 + 28 = 138.
        EXPECT_EQ(bytes.size(), c.header.size() + c.body) << c.title;
        sdcard::Answer a;
        ASSERT_EQ(sdcard::decodeAnswer(bytes.constData(), bytes.size(), &a), sdcard::AnswerFault::None) << c.title;
        EXPECT_EQ(a.type, sdcard::TBodyDimension);
        EXPECT_EQ(a.headerLength, c.header.size());
        EXPECT_EQ(a.body.title(), c.title);
        EXPECT_DOUBLE_EQ(a.body.head(), 15.94);
        EXPECT_DOUBLE_EQ(a.body.upperleg(), 41.87);
    }
}

// A path body is a tag, a length and the UTF-8 bytes. 125 letters make 127 bytes and still fit the
// 4-byte header, 126 make 128 and do not. With 4094 letters the inner length takes two bytes as
// well, giving 4097.
TEST(SdMessages, PathAnswersKeepLongAndNonAsciiPaths)
{
    struct Case {
        QString path;
        int header;
    };
    const Case cases[] = {
        {QString(125, QLatin1Char('p')), 4},  // body of 127 bytes
        {QString(126, QLatin1Char('p')), 5},  // body of 128 bytes
        {QString(4094, QLatin1Char('q')), 5},
        {QStringLiteral("/media/Tänzerin/カード/DCIM"), 4},
    };
    for (const Case& c : cases) {
        for (int type : {sdcard::TSearchFileDir, sdcard::TSaveFileDir}) {
            const QByteArray bytes =
                type == sdcard::TSearchFileDir ? sdcard::encodeSearchDir(c.path) : sdcard::encodeSaveDir(c.path);
            sdcard::Answer a;
            ASSERT_EQ(sdcard::decodeAnswer(bytes.constData(), bytes.size(), &a), sdcard::AnswerFault::None);
            EXPECT_EQ(a.headerLength, c.header) << c.path.size();
            const std::string& text =
                type == sdcard::TSearchFileDir ? a.searchDir.strsearchdir() : a.saveDir.strsavedir();
            EXPECT_EQ(QString::fromStdString(text), c.path);
        }
    }
    // A 4,096-byte path.
    const QString path = QStringLiteral("/") + QString(4095, QLatin1Char('x'));
    const QByteArray bytes = sdcard::encodeSearchDir(path);
    sdcard::Answer a;
    ASSERT_EQ(sdcard::decodeAnswer(bytes.constData(), bytes.size(), &a), sdcard::AnswerFault::None);
    EXPECT_EQ(a.searchDir.strsearchdir().size(), 4096u);
}

TEST(SdMessages, AnEmptySearchPathIsAPresentEmptyField)
{
    // The header announces two bytes, and the body is the field's tag with length 0 rather than no
    // body at all.
    EXPECT_EQ(sdcard::encodeSearchDir(QString()), hex("08001002") + hex("0a00"));
}

TEST(SdMessages, AnswersThatDoNotHoldTogetherAreRefused)
{
    const QByteArray good = sdcard::encodeSearchDir(QStringLiteral("/card"));
    QByteArray missingTitle;
    {
        CommMsg::BodyDimesion b = profile("x");
        b.clear_title();
        // The partial variant skips the check for required fields, which the cleared title would
        // fail.
        const std::string body = b.SerializePartialAsString();
        CommMsg::MessageHeader h;
        h.set_msgtype(CommMsg::MessageHeader::TBodyDimension);
        // The size matches the body, so the missing title is the only thing wrong.
        h.set_msgsize(static_cast<int>(body.size()));
        missingTitle = QByteArray::fromStdString(h.SerializeAsString() + body);
    }
    QByteArray negative;
    {
        CommMsg::MessageHeader h;
        h.set_msgtype(CommMsg::MessageHeader::TSearchFileDir);
        h.set_msgsize(-1);
        // The body of "/card" is 7 bytes, so the good header has 4 bytes and mid(4) leaves exactly
        // the body.
        negative = QByteArray::fromStdString(h.SerializeAsString()) + good.mid(4);
    }
    struct Case {
        QByteArray bytes;
        sdcard::AnswerFault fault;
    };
    // Where several faults could apply, the expected one shows which check wins. 81 80 08 decodes
    // to 131073, which also disagrees with the two bytes that follow, yet BadSize is reported. In
    // the last case the size is right and protobuf would accept the repeated field, but encoding
    // it again would give a single field, so the bytes are not canonical.
    const Case cases[] = {
        {good.left(good.size() - 1), sdcard::AnswerFault::LengthMismatch},
        {good + 'x', sdcard::AnswerFault::LengthMismatch},
        {hex("08031002") + hex("0a00"), sdcard::AnswerFault::BadType},
        {negative, sdcard::AnswerFault::BadSize},
        {hex("0800108180080a00"), sdcard::AnswerFault::BadSize},
        {missingTitle, sdcard::AnswerFault::BadBody},
        {hex("1002") + hex("0800"), sdcard::AnswerFault::BadHeader},
        {QByteArray(), sdcard::AnswerFault::BadHeader},
        {hex("08001004") + hex("0a000a00"), sdcard::AnswerFault::NotCanonical},
    };
    for (const Case& c : cases) {
        sdcard::Answer a;
        // Filled beforehand to show that a failed decode does not touch the answer it was given.
        a.searchDir.set_strsearchdir("kept");
        EXPECT_EQ(sdcard::decodeAnswer(c.bytes.constData(), c.bytes.size(), &a), c.fault)
            << c.bytes.toHex().constData();
        EXPECT_EQ(a.searchDir.strsearchdir(), "kept");
    }
}

}  // namespace
