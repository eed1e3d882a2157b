/*
 * Turns motion frames, actor lists and skeletons into protobuf messages, wraps them in
 * marker-and-size frames, and takes such frames apart again on the receiving side. A build
 * function clears and fills a message, then appendPlainFrame or GzipFrameWriter adds it to a byte
 * array, writing four zero bytes for the size and patching them afterwards. Both writers keep what
 * the array already holds, so the two encoders at the end clear it themselves. In the other
 * direction RequestReader cuts a byte stream or a datagram into bodies and hands each to
 * parseBody.
 */
#include "app/output/advbvhencoders.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/gzip_stream.h>
#include <cstring>
#include <limits>
#include <zlib.h>

#include "zucore/solver/actorsolver.h"
#include "zucore/solver/outputframe.h"

using google::protobuf::io::CodedOutputStream;
using google::protobuf::io::GzipInputStream;
using VexoPlugs::VEXO_PLUGIN_MESSAGE;

bool QByteArrayZeroCopyOutputStream::Next(void** data, int* size)
{
    const int old = m_array->size();
    // Offers spare capacity first and doubles when there is none, with 2048 bytes as the least: an
    // empty array without capacity grows to 2048, a full one of 3000 to 6000. The array's size
    // covers the whole offered block until BackUp() cuts off the unused end.
    int grown = m_array->capacity() > old ? m_array->capacity() : std::max(old * 2, 2048);
    m_array->resize(grown);
    *data = m_array->data() + old;
    *size = grown - old;
    return true;
}

void QByteArrayZeroCopyOutputStream::BackUp(int count)
{
    m_array->resize(m_array->size() - count);
}

bool QByteArrayZeroCopyInputStream::Next(const void** data, int* size)
{
    if (m_pos >= m_array.size())
        return false;
    *data = m_array.constData() + m_pos;
    *size = m_array.size() - m_pos;
    // The whole rest goes out as one chunk, so the position moves to the end at once; BackUp()
    // moves it back over what the caller did not use.
    m_pos = m_array.size();
    return true;
}

void QByteArrayZeroCopyInputStream::BackUp(int count)
{
    m_pos -= count;
}

bool QByteArrayZeroCopyInputStream::Skip(int count)
{
    if (count < 0)
        return false;
    // Compared by subtraction, so a huge count cannot overflow the position. Skipping past the end
    // leaves the position at the end.
    if (m_array.size() - m_pos < count) {
        m_pos = m_array.size();
        return false;
    }
    m_pos += count;
    return true;
}

namespace advbvh {

namespace {

void abvPutSize(QByteArray& out, int at, uint32_t v)
{
    // Shifts fix the byte order whatever the host's: 300 is 0x12C and is written as 2C 01 00 00.
    // The four bytes at `at` must already exist.
    char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char((v >> 24) & 0xff)};
    std::memcpy(out.data() + at, b, 4);
}

int32_t abvLoadI32(const char* p)
{
    // Unsigned bytes keep values above 0x7F from being sign-extended into the higher ones. A size
    // with its top bit set comes out negative, which the callers refuse.
    const uint8_t* u = reinterpret_cast<const uint8_t*>(p);
    return static_cast<int32_t>(uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) |
                                (uint32_t(u[3]) << 24));
}

void abvConvertJoint(const zucore::solver::SkeletonNode& node, VexoPlugs::BVH_JOIN* j)
{
    j->set_joinname(node.name);
    VexoPlugs::BVH_VECTOR* off = j->mutable_offset();
    off->set_x(node.offset.size() > 0 ? node.offset[0] : 0.f);
    off->set_y(node.offset.size() > 1 ? node.offset[1] : 0.f);
    off->set_z(node.offset.size() > 2 ? node.offset[2] : 0.f);
    if (node.endSiteOffset.size() >= 3) {
        VexoPlugs::BVH_VECTOR* e = j->mutable_endsite();
        e->set_x(node.endSiteOffset[0]);
        e->set_y(node.endSiteOffset[1]);
        e->set_z(node.endSiteOffset[2]);
    }
    for (int c : node.channels)
        if (c >= 0 && c <= 5)
            j->add_channels(static_cast<VexoPlugs::BVH_JOIN::Channel>(c));
    for (const auto& child : node.children)
        if (child)
            abvConvertJoint(*child, j->add_childjoin());
}

}  // namespace

void appendPlainFrame(const VEXO_PLUGIN_MESSAGE& msg, QByteArray& out)
{
    // ByteSizeLong() also caches the sizes of nested messages, which SerializeWithCachedSizes()
    // relies on; the message must not change between the two.
    const size_t size = msg.ByteSizeLong();
    const int at = out.size();
    out.append("AAAA", 4);
    out.append(4, '\0');
    abvPutSize(out, at + 4, static_cast<uint32_t>(size));
    // With this room reserved the first Next() can offer a block that holds the whole message. For
    // 100 bytes into an empty array at least 2048 are offered, and 8 + 100 remain in the end.
    out.reserve(out.size() + std::max<int>(kOutputReserve, static_cast<int>(size)));
    {
        QByteArrayZeroCopyOutputStream raw(&out);
        CodedOutputStream coded(&raw);
        msg.SerializeWithCachedSizes(&coded);
    }  // the coded stream gives back what it did not write
}

// The compressor's state is made once (deflateInit2 allocates and clears some 270 KiB)
// and reset per frame. Same parameters as the protocol library's gzip stream: default
// level, deflate, 15-bit window with the gzip wrapper, memory level 8, default strategy.
struct GzipFrameWriter::Stream {
    z_stream z{};
    // True while z holds a state that deflateEnd() has to free.
    bool ready = false;
    std::string plain;  // the serialized message, reused
};

GzipFrameWriter::GzipFrameWriter()
    : m_stream(new Stream)
{}

GzipFrameWriter::~GzipFrameWriter()
{
    if (m_stream->ready)
        deflateEnd(&m_stream->z);
}

void GzipFrameWriter::append(const VEXO_PLUGIN_MESSAGE& msg, QByteArray& out)
{
    Stream& s = *m_stream;
    const size_t size = msg.ByteSizeLong();
    s.plain.resize(size);
    msg.SerializeWithCachedSizesToArray(reinterpret_cast<uint8_t*>(&s.plain[0]));
    // A reset keeps the allocated state and drops the last frame's history and totals. If it
    // fails, the state is freed and the next step builds a new one.
    if (s.ready) {
        s.ready = deflateReset(&s.z) == Z_OK;
        if (!s.ready)
            deflateEnd(&s.z);
    }
    if (!s.ready) {
        s.z = z_stream{};
        s.ready = deflateInit2(&s.z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    const int at = out.size();
    out.append("CCCC", 4);
    out.append(4, '\0');
    // An upper limit for the compressed size, so that the single deflate() call below has room to
    // finish.
    const uLong bound = s.ready ? deflateBound(&s.z, uLong(size)) : 0;
    if (!s.ready || bound > uLong(std::numeric_limits<int>::max() - out.size())) {
        out.resize(at);  // no compressor (out of memory): nothing rather than a broken frame
        return;
    }
    out.resize(out.size() + int(bound));
    s.z.next_in = reinterpret_cast<Bytef*>(&s.plain[0]);
    s.z.avail_in = uInt(size);
    // Taken after resize(), which may have moved the array; the 8 skips marker and size.
    s.z.next_out = reinterpret_cast<Bytef*>(out.data() + at + 8);
    s.z.avail_out = uInt(bound);
    // Any other result means an unfinished gzip member: the frame is cut off again and the state
    // freed, so the next call builds a new one.
    if (deflate(&s.z, Z_FINISH) != Z_STREAM_END) {
        out.resize(at);
        deflateEnd(&s.z);
        s.ready = false;
        return;
    }
    out.resize(at + 8 + int(s.z.total_out));
    abvPutSize(out, at + 4, static_cast<uint32_t>(s.z.total_out));
}

void appendGzipFrame(const VEXO_PLUGIN_MESSAGE& msg, QByteArray& out)
{
    GzipFrameWriter().append(msg, out);
}

void buildFrameMessage(const char* frame, int length, unsigned int actorId, VEXO_PLUGIN_MESSAGE& msg)
{
    msg.Clear();
    msg.set_message(VEXO_PLUGIN_MESSAGE::FRAME_DATA);
    VexoPlugs::BVH_FRAME* f = msg.mutable_frame();
    f->set_actortag(actorId);
    zucore::solver::OutputFrameHeader h;
    // An unreadable header leaves a message with the actor tag but no name or motion data.
    if (!zucore::solver::readOutputFrameHeader(frame, length < 0 ? 0 : static_cast<size_t>(length), h))
        return;
    f->set_actorname(broadcast::frameNameField(h.name).toStdString());
    // With the reference flag set the first six values are left out: of 66 available, 60 are sent.
    const int first = h.reference ? 6 : 0;
    if (h.valuesAvailable > first) {
        f->mutable_motiondata()->Reserve(h.valuesAvailable - first);
        const char* v = frame + zucore::solver::kFrameHeaderSize;
        for (int i = first; i < h.valuesAvailable; ++i) {
            float x;
            // Copied bytewise because the frame pointer need not be aligned for a float.
            std::memcpy(&x, v + 4 * i, 4);
            f->add_motiondata(x);
        }
    }
}

void buildActorListMessage(const QMap<unsigned int, QString>& actors, VEXO_PLUGIN_MESSAGE& msg)
{
    msg.Clear();
    msg.set_message(VEXO_PLUGIN_MESSAGE::COMMAND);
    VexoPlugs::COMMAND* c = msg.mutable_command();
    c->set_cmdtype(VexoPlugs::COMMAND::Notify_ActorsList);
    auto* map = c->mutable_actorslist()->mutable_map();
    for (auto it = actors.cbegin(); it != actors.cend(); ++it)
        (*map)[it.key()] = it.value().toLocal8Bit().toStdString();
}

void buildHeaderMessage(const zucore::solver::ActorSkeletonInfo& info, VEXO_PLUGIN_MESSAGE& msg)
{
    msg.Clear();
    msg.set_message(VEXO_PLUGIN_MESSAGE::HEADER_DATA);
    VexoPlugs::BVH_HEADER* h = msg.mutable_header();
    h->set_actorname(info.name);
    h->set_actortag(static_cast<uint32_t>(info.actorId));
    if (info.root)
        abvConvertJoint(*info.root, h->mutable_rootjoin());
    else
        h->mutable_rootjoin()->set_joinname(std::string());
}

bool RequestReader::parseBody(bool gzip, const char* body, int size, VEXO_PLUGIN_MESSAGE& msg)
{
    if (!gzip)
        return msg.ParseFromArray(body, size);
    // Wraps the body without copying it, so `body` must stay valid while it is inflated.
    const QByteArray packed = QByteArray::fromRawData(body, size);
    QByteArrayZeroCopyInputStream raw(packed);
    GzipInputStream gz(&raw, GzipInputStream::AUTO, 16 * 1024);
    QByteArray plain;
    const void* chunk;
    int n;
    while (gz.Next(&chunk, &n)) {
        if (plain.size() + n > kMaxRequestSize)
            return false;   // stop inflating at the limit
        plain.append(static_cast<const char*>(chunk), n);
    }
    // Next() returns false both at the end and on an error; a negative zlib code marks the error.
    if (gz.ZlibErrorCode() < 0)
        return false;
    return msg.ParsePartialFromArray(plain.constData(), plain.size());
}

RequestReader::Result RequestReader::feed(const char* data, int size, std::vector<Request>& out)
{
    m_buffer.append(data, size);
    int at = 0;
    Result r = Ok;
    // `at` moves over complete frames and the buffer is cut once after the loop. With 30 bytes and
    // two frames of size 10, the first takes 18; the 12 left hold a header and 4 body bytes, so
    // they wait for the next call.
    while (m_buffer.size() - at >= 4) {
        const char* p = m_buffer.constData() + at;
        const bool plain = std::memcmp(p, "AAAA", 4) == 0;
        const bool gzip = std::memcmp(p, "CCCC", 4) == 0;
        if (!plain && !gzip) {
            r = Broken;
            break;
        }
        if (m_buffer.size() - at < 8)
            break;
        const int32_t len = abvLoadI32(p + 4);
        if (len < 0 || len > kMaxRequestSize) {
            r = Broken;
            break;
        }
        if (m_buffer.size() - at - 8 < len)
            break;
        Request req;
        // A body that does not parse does not end the loop: the size field still tells where the
        // next frame starts.
        req.parsed = parseBody(gzip, p + 8, len, req.message);
        out.push_back(std::move(req));
        at += 8 + len;
    }
    if (r == Broken)
        m_buffer.clear();
    else
        m_buffer.remove(0, at);
    return r;
}

bool RequestReader::parseDatagram(const QByteArray& d, Request& out)
{
    if (d.size() < 8)
        return false;
    const bool plain = std::memcmp(d.constData(), "AAAA", 4) == 0;
    const bool gzip = std::memcmp(d.constData(), "CCCC", 4) == 0;
    if (!plain && !gzip)
        return false;
    const int32_t len = abvLoadI32(d.constData() + 4);
    if (len < 0 || len > kMaxRequestSize || len > d.size() - 8)
        return false;
    // The return value speaks for the framing alone; whether the body could be read is in
    // out.parsed.
    out.parsed = parseBody(gzip, d.constData() + 8, len, out.message);
    return true;
}

}  // namespace advbvh

void YTAdvBvhMessageEncoder::encodeBvh(const char* frame, int length, QByteArray& out, unsigned int actorId)
{
    VEXO_PLUGIN_MESSAGE msg;
    advbvh::buildFrameMessage(frame, length, actorId, msg);
    out.clear();
    advbvh::appendPlainFrame(msg, out);
}

void YTAdvBvhCompressedMessage::encodeBvh(const char* frame, int length, QByteArray& out, unsigned int actorId)
{
    advbvh::buildFrameMessage(frame, length, actorId, m_message);
    out.clear();
    m_gzip.append(m_message, out);
}
