#pragma once
// Protobuf frames of the Advanced BVH channel: "AAAA" (plain) or "CCCC" (gzip), a 32-bit
// little-endian size, then the message; the zero-copy streams under them; the reader of
// peers' requests.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <google/protobuf/io/zero_copy_stream.h>

#include "app/output/motionsocketencoder.h"
#include "common/broadcastex/VEXO_PLUG_MESSAGE.pb.h"

namespace zucore::solver {
struct ActorSkeletonInfo;
}

// Appends to a QByteArray in place.
class QByteArrayZeroCopyOutputStream : public google::protobuf::io::ZeroCopyOutputStream
{
public:
    explicit QByteArrayZeroCopyOutputStream(QByteArray* array) : m_array(array) {}
    bool Next(void** data, int* size) override;
    void BackUp(int count) override;
    int64_t ByteCount() const override { return m_array->size(); }

private:
    QByteArray* m_array;
};

// Reads a QByteArray from a position.
class QByteArrayZeroCopyInputStream : public google::protobuf::io::ZeroCopyInputStream
{
public:
    explicit QByteArrayZeroCopyInputStream(const QByteArray& array, int position = 0)
        : m_array(array), m_pos(position), m_start(position) {}
    bool Next(const void** data, int* size) override;
    void BackUp(int count) override;
    bool Skip(int count) override;
    int64_t ByteCount() const override { return m_pos - m_start; }

private:
    const QByteArray& m_array;
    int m_pos;
    int m_start;
};

namespace advbvh {

constexpr int kMaxRequestSize = 65536;     // size field and inflated message alike
constexpr int kOutputReserve = 2048;

// Appends one framed message. A gzip frame holds one gzip member (default level and
// strategy) made by a zlib stream of its own.
void appendPlainFrame(const VexoPlugs::VEXO_PLUGIN_MESSAGE& msg, QByteArray& out);
void appendGzipFrame(const VexoPlugs::VEXO_PLUGIN_MESSAGE& msg, QByteArray& out);

// Gzip frames from one zlib stream kept for a channel and reset for every frame: the same
// bytes as appendGzipFrame without building the compressor's state each time.
class GzipFrameWriter
{
public:
    GzipFrameWriter();
    ~GzipFrameWriter();
    GzipFrameWriter(const GzipFrameWriter&) = delete;
    GzipFrameWriter& operator=(const GzipFrameWriter&) = delete;

    void append(const VexoPlugs::VEXO_PLUGIN_MESSAGE& msg, QByteArray& out);

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
};
inline void appendFrame(const VexoPlugs::VEXO_PLUGIN_MESSAGE& msg, QByteArray& out, bool gzip)
{
    gzip ? appendGzipFrame(msg, out) : appendPlainFrame(msg, out);
}

// FRAME_DATA for one output frame (either header layout).
void buildFrameMessage(const char* frame, int length, unsigned int actorId, VexoPlugs::VEXO_PLUGIN_MESSAGE& msg);
// Notify_ActorsList with every entry (present also when empty).
void buildActorListMessage(const QMap<unsigned int, QString>& actors, VexoPlugs::VEXO_PLUGIN_MESSAGE& msg);
// HEADER_DATA of a skeleton record.
void buildHeaderMessage(const zucore::solver::ActorSkeletonInfo& info, VexoPlugs::VEXO_PLUGIN_MESSAGE& msg);

// One complete request frame taken from a byte stream.
struct Request {
    VexoPlugs::VEXO_PLUGIN_MESSAGE message;
    bool parsed = false;   // false: damaged body or (plain) a required field missing; dropped
};

// Splits a peer's byte stream into request frames. Complete frames are taken in a loop,
// a partial one is kept for later, so any split of the input gives the same requests.
class RequestReader
{
public:
    enum Result { Ok, Broken };
    // Appends the bytes and moves every complete frame to `out`. Broken on an unknown
    // marker or a size outside 0..65536: the stream cannot be resynchronised.
    Result feed(const char* data, int size, std::vector<Request>& out);
    int pending() const { return m_buffer.size(); }

    // One datagram holding exactly one frame; false when it is not one.
    static bool parseDatagram(const QByteArray& datagram, Request& out);
    // The body of a frame: plain with the required-field check, gzip without it, the
    // inflated message held to kMaxRequestSize.
    static bool parseBody(bool gzip, const char* body, int size, VexoPlugs::VEXO_PLUGIN_MESSAGE& msg);

private:
    QByteArray m_buffer;
};

}  // namespace advbvh

// Frame encoders of the Advanced BVH channel; encodeCalc writes nothing.
class YTAdvBvhMessageEncoder : public IMotionSocketEncoder
{
public:
    void encodeBvh(const char* frame, int length, QByteArray& out, unsigned int actorId) override;
    void encodeCalc(const char*, int, QByteArray&) override {}
};

// Keeps its channel's zlib stream (frames are encoded on one thread).
class YTAdvBvhCompressedMessage : public IMotionSocketEncoder
{
public:
    void encodeBvh(const char* frame, int length, QByteArray& out, unsigned int actorId) override;
    void encodeCalc(const char*, int, QByteArray&) override {}

private:
    advbvh::GzipFrameWriter m_gzip;
    VexoPlugs::VEXO_PLUGIN_MESSAGE m_message;
};
