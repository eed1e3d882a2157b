// The plug-in messages on the wire: golden bytes, the schema compiler's own decoding,
// frame messages of both header layouts, and the request reader under any split.
#include <gtest/gtest.h>

#include <google/protobuf/io/gzip_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <QProcess>
#include <QTemporaryFile>

#include <string>
#include <vector>

#include "app/output/advbvhencoders.h"
#include "tests/app/output/frames.h"
#include "tests/app/output/wire.h"
#include "zucore/solver/actorsolver.h"

using testframes::frame;
using namespace testwire;

namespace {

// Makes a new encoder per call, so the result depends on this frame and id alone.
QByteArray plainFrameOf(const QByteArray& outputFrame, unsigned id)
{
    QByteArray out;
    YTAdvBvhMessageEncoder().encodeBvh(outputFrame.constData(), outputFrame.size(), out, id);
    return out;
}

QByteArray gzipFrameOf(const QByteArray& outputFrame, unsigned id)
{
    QByteArray out;
    YTAdvBvhCompressedMessage().encodeBvh(outputFrame.constData(), outputFrame.size(), out, id);
    return out;
}

// Copies the bytes in host order, which equals protobuf's little-endian fixed32 on a little-endian
// machine.
QByteArray f32(float v)
{
    return QByteArray(reinterpret_cast<const char*>(&v), 4);
}

// Runs protoc as an independent decoder and returns its text form. If it cannot start or cannot
// parse the message, the checks on the text fail.
QString protocDecode(const QByteArray& message)
{
    QProcess p;
    p.start(QStringLiteral(VS_PROTOC),
        {QStringLiteral("--decode=VexoPlugs.VEXO_PLUGIN_MESSAGE"),
            QStringLiteral("-I" VS_SOURCE_DIR "/common/broadcastex"), QStringLiteral("VEXO_PLUG_MESSAGE.proto")});
    p.waitForStarted();
    p.write(message);
    // protoc reads its input up to the end of file; with the channel left open it would wait until
    // the timeout.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

TEST(PlugMessages, BvhFrameGoldenBytes)
{
    const QByteArray f = plainFrameOf(frame(0x01000003u, 0, "Char01", {1.f, -2.f, 0.5f}), 5);
    // The floats are not packed: each carries its own tag of field 1, wire type 5, and takes five
    // bytes. The actor tag and the name follow as fields 2 and 3.
    const QByteArray inner = tagged(1, 5) + f32(1.f) + tagged(1, 5) + f32(-2.f) + tagged(1, 5) + f32(0.5f) +
                             varField(2, 5) + lenField(3, "Char01");
    const QByteArray message = varField(1, 2) + lenField(3, inner);
    // A frame is a four-byte marker, the body size and the body. Here the inner part is 15 + 2 + 8
    // = 25 bytes and the message 2 + 2 + 25 = 29, so the size field holds 29.
    QByteArray expected("AAAA");
    putU32(expected, uint32_t(message.size()));
    EXPECT_EQ(f.toHex(), (expected + message).toHex());

    const QString text = protocDecode(message);
    EXPECT_TRUE(text.contains("Message: FRAME_DATA")) << qPrintable(text);
    EXPECT_EQ(text.count("MotionData:"), 3) << qPrintable(text);
    EXPECT_TRUE(text.contains("ActorTag: 5"));
    EXPECT_TRUE(text.contains("ActorName: \"Char01\""));
}

TEST(PlugMessages, EmptyActorListHasTypeThreeAndEmptyField)
{
    VexoPlugs::VEXO_PLUGIN_MESSAGE msg;
    advbvh::buildActorListMessage({}, msg);
    QByteArray f;
    advbvh::appendPlainFrame(msg, f);
    // The zero message type and the empty list field are both expected on the wire: presence
    // counts, not the value. The body comes to eight bytes.
    EXPECT_EQ(unframe(f).toHex(), (varField(1, 0) + lenField(4, varField(1, 3) + lenField(3, {}))).toHex());
    EXPECT_TRUE(protocDecode(unframe(f)).contains("CmdType: Notify_ActorsList"));

    advbvh::buildActorListMessage({{7u, QStringLiteral("Char00")}}, msg);
    // Cleared because the append functions add to the end of the buffer, and unframe is meant to
    // see the second frame.
    f.clear();
    advbvh::appendGzipFrame(msg, f);
    const QString text = protocDecode(unframe(f));
    EXPECT_TRUE(text.contains("key: 7")) << qPrintable(text);
    EXPECT_TRUE(text.contains("value: \"Char00\""));
}

// The channel's encoder keeps one zlib stream: frame after frame its bytes are those of the
// protocol library's own gzip stream made fresh for each message, and every frame is a
// whole gzip member.
TEST(PlugMessages, GzipFramesFromTheKeptStreamEqualFreshOnes)
{
    // Lives outside the loop on purpose: state left over from one frame would show in the bytes of
    // the next.
    YTAdvBvhCompressedMessage encoder;
    for (int n = 0; n < 40; ++n) {
        // The length changes between turns, 354 then 180 twice, and the values depend on n, so
        // neighbouring frames differ in both size and content.
        std::vector<float> values(size_t(n % 3 == 0 ? 354 : 180));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(i * (n + 1) % 97) * 0.37f - 11.f;
        const QByteArray in = frame(0x01000003u, n % 8, "Char0" + std::to_string(n % 8), values);
        QByteArray got;
        encoder.encodeBvh(in.constData(), in.size(), got, unsigned(n));

        VexoPlugs::VEXO_PLUGIN_MESSAGE msg;
        advbvh::buildFrameMessage(in.constData(), in.size(), unsigned(n), msg);
        std::string member;
        {
            google::protobuf::io::StringOutputStream raw(&member);
            google::protobuf::io::GzipOutputStream::Options o;
            o.format = google::protobuf::io::GzipOutputStream::GZIP;
            google::protobuf::io::GzipOutputStream gz(&raw, o);
            // The partial form does not check for missing required fields.
            ASSERT_TRUE(msg.SerializePartialToZeroCopyStream(&gz));
            // Close writes the end of the deflate data and the gzip trailer; without it member
            // would be cut short.
            ASSERT_TRUE(gz.Close());
        }
        // CCCC marks a gzip body, and the size that follows is the compressed length.
        QByteArray want("CCCC");
        putU32(want, uint32_t(member.size()));
        want.append(member.data(), int(member.size()));
        ASSERT_EQ(got.toHex(), want.toHex()) << "frame " << n;
        // The first check compares compressed bytes; this one shows that the frame also unpacks to
        // the plain message.
        ASSERT_EQ(unframe(got), QByteArray::fromStdString(msg.SerializeAsString())) << "frame " << n;
    }
}

// The two body kinds are treated differently: the same bytes are refused when plain and accepted
// when gzipped.
TEST(PlugMessages, PlainRequestWithoutTypeIsDroppedGzipIsParsed)
{
    const QByteArray noType = command(0, false, 0, false);
    VexoPlugs::VEXO_PLUGIN_MESSAGE msg;
    EXPECT_FALSE(advbvh::RequestReader::parseBody(false, noType.constData(), noType.size(), msg));
    const QByteArray packed = gzip(noType);
    ASSERT_TRUE(advbvh::RequestReader::parseBody(true, packed.constData(), packed.size(), msg));
    // command() was given 0, yet 1 is read here, as protobuf returns a field's default when it is
    // not set.
    EXPECT_EQ(msg.command().cmdtype(), 1);
}

TEST(PlugMessages, JointFieldsOnlyWhenPresent)
{
    zucore::solver::ActorSkeletonInfo info;
    info.name = "Char00";
    info.actorId = 9;
    info.root.reset(new zucore::solver::SkeletonNode);
    info.root->name = "Hips";
    info.root->offset = {0, 1, 2};
    // 77 is there to be left out: the message must carry the six channels before it and nothing
    // for this one.
    info.root->channels = {0, 1, 2, 5, 3, 4, 77};
    auto leaf = std::make_unique<zucore::solver::SkeletonNode>();
    leaf->name = "Head";
    leaf->offset = {0, 0.5f, 0};
    // Head has an end site and no channels, Bare has neither. Field 4 is therefore expected on
    // Head alone, and field 2 on neither of them.
    leaf->endSiteOffset = {0, 0.2f, 0};
    auto bare = std::make_unique<zucore::solver::SkeletonNode>();
    bare->name = "Bare";
    bare->offset = {1, 1, 1};
    info.root->children.push_back(std::move(leaf));
    info.root->children.push_back(std::move(bare));
    VexoPlugs::VEXO_PLUGIN_MESSAGE msg;
    advbvh::buildHeaderMessage(info, msg);
    QByteArray f;
    advbvh::appendPlainFrame(msg, f);
    const auto top = fields(unframe(f));
    ASSERT_NE(first(top, 2), nullptr);
    const auto header = fields(first(top, 2)->bytes);
    EXPECT_EQ(first(header, 2)->varint, 9u);
    const auto root = fields(first(header, 1)->bytes);
    EXPECT_EQ(first(root, 1)->bytes, QByteArray("Hips"));
    std::vector<uint64_t> channels;
    for (const Field* c : all(root, 2)) {
        // Wire type 0 is a varint, one field per channel. A packed list would arrive as a single
        // length-delimited field of type 2.
        EXPECT_EQ(c->type, 0);   // not packed
        channels.push_back(c->varint);
    }
    EXPECT_EQ(channels, (std::vector<uint64_t>{0, 1, 2, 5, 3, 4}));
    EXPECT_EQ(first(root, 4), nullptr);
    // The result points into root, so root has to outlive it. The children come in the order they
    // were added, Head first.
    const auto children = all(root, 5);
    ASSERT_EQ(children.size(), 2u);
    const auto head = fields(children[0]->bytes);
    EXPECT_NE(first(head, 4), nullptr);
    EXPECT_EQ(first(head, 2), nullptr);
    const auto bareFields = fields(children[1]->bytes);
    EXPECT_EQ(first(bareFields, 4), nullptr);
    EXPECT_EQ(first(bareFields, 2), nullptr);
}

TEST(PlugMessages, FrameValuesAfterReferenceBlockAndNameOfEitherLayout)
{
    // With a reference block the first six values are not sent on: 10 values leave 4, and 6 leave
    // an empty but valid frame. Without one they are all sent, in either layout.
    struct Case {
        uint32_t version;
        int count;
        bool reference;
        int expected;
    } cases[] = {{0x01000003u, 10, true, 4}, {0x01000003u, 6, true, 0}, {0x01000003u, 3, false, 3},
                 {0x01010000u, 10, true, 4}, {0x01010000u, 5, false, 5}};
    for (const Case& c : cases) {
        std::vector<float> v;
        for (int i = 0; i < c.count; ++i) v.push_back(float(i + 1));
        for (bool gz : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.version << " " << c.count << " gzip " << gz);
            const QByteArray out = gz ? gzipFrameOf(frame(c.version, 0, "Char07", v, c.reference), 3)
                                      : plainFrameOf(frame(c.version, 0, "Char07", v, c.reference), 3);
            // The size field counts the body only, without the eight bytes of marker and size
            // before it.
            EXPECT_EQ(int(getU32(out, 4)), out.size() - 8);
            const auto top = fields(unframe(out));
            ASSERT_NE(first(top, 3), nullptr);
            const auto fr = fields(first(top, 3)->bytes);
            const auto values = all(fr, 1);
            ASSERT_EQ(int(values.size()), c.expected);
            if (c.expected) {
                // The input counts up from 1, so the first value shows how many were skipped: 10 -
                // 4 + 1 = 7 means that 1 to 6 are gone.
                EXPECT_FLOAT_EQ(values[0]->asFloat(), float(c.count - c.expected + 1));
            }
            EXPECT_EQ(first(fr, 3)->bytes, QByteArray("Char07"));
            EXPECT_EQ(first(fr, 2)->varint, 3u);
        }
    }
}

TEST(RequestReader, AnySplitGivesTheSameRequests)
{
    const QByteArray a = framed("AAAA", command(7));
    const QByteArray b = framed("CCCC", command(6, true, 42));
    const QByteArray stream = a + b;
    // Chunks of 1, 3 and 7 bytes split even the eight-byte prefix, while the last size delivers
    // both requests in a single call.
    for (int chunk : {1, 7, 3, int(stream.size())}) {
        SCOPED_TRACE(chunk);
        advbvh::RequestReader reader;
        std::vector<advbvh::Request> got;
        for (int at = 0; at < stream.size(); at += chunk)
            ASSERT_EQ(reader.feed(stream.constData() + at, std::min(chunk, int(stream.size()) - at), got),
                      advbvh::RequestReader::Ok);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_TRUE(got[0].parsed);
        EXPECT_EQ(got[0].message.command().cmdtype(), 7);
        EXPECT_TRUE(got[1].parsed);
        EXPECT_EQ(got[1].message.command().cmdtype(), 6);
        EXPECT_EQ(got[1].message.command().actortag(), 42u);
        // Nothing may be left waiting once the last request is complete.
        EXPECT_EQ(reader.pending(), 0);
    }
}

// Sizes are little-endian, so 01000100 is 65537, one above the limit, and 00000100 further down is
// 65536, exactly at it. The marker case has a size of zero, so only its marker can be the cause.
// Each input stops after the prefix, so the verdict must not wait for a body.
TEST(RequestReader, BadSizeOrMarkerBreaksTheStream)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"oversize", QByteArray("AAAA") + QByteArray::fromHex("01000100")},
        {"negative", QByteArray("CCCC") + QByteArray::fromHex("ffffffff")},
        {"marker", QByteArray("BBBB") + QByteArray::fromHex("00000000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        advbvh::RequestReader reader;
        std::vector<advbvh::Request> got;
        EXPECT_EQ(reader.feed(c.bytes.constData(), c.bytes.size(), got), advbvh::RequestReader::Broken);
        EXPECT_TRUE(got.empty());
    }
    // The largest size allowed is taken (and waits for its bytes).
    advbvh::RequestReader reader;
    std::vector<advbvh::Request> got;
    const QByteArray max = QByteArray("AAAA") + QByteArray::fromHex("00000100");
    EXPECT_EQ(reader.feed(max.constData(), max.size(), got), advbvh::RequestReader::Ok);
}

TEST(RequestReader, InflatedBodyHeldToTheLimit)
{
    // A gzip body that inflates past 64 KiB is refused without inflating it all.
    QByteArray big = varField(1, 0) + lenField(4, varField(1, 7) + lenField(3, QByteArray(70000, 'x')));
    const QByteArray packed = gzip(big);
    VexoPlugs::VEXO_PLUGIN_MESSAGE msg;
    EXPECT_FALSE(advbvh::RequestReader::parseBody(true, packed.constData(), packed.size(), msg));
    // Half of the gzip member has no trailer, so it can never be read to a proper end.
    const QByteArray damaged = packed.left(packed.size() / 2);
    EXPECT_FALSE(advbvh::RequestReader::parseBody(true, damaged.constData(), damaged.size(), msg));
}
