/*
 * Encodes and decodes the protobuf messages of the SD-card exchange. A request is a bare two-byte
 * header, while an answer is a header with type and body size followed directly by the body.
 * encodeAnswer is the one place that builds the answer's byte form, and decodeAnswer calls it
 * again to check what it has parsed, so a change to the encoding also changes what is accepted.
 */
#include "sdcard/sdmessages.h"

#include <google/protobuf/io/coded_stream.h>
#include <string>

namespace sdcard {

namespace {

// A tag is the field number shifted left by three bits plus the wire type, 0 for a varint: 1 << 3
// gives 0x08 and 2 << 3 gives 0x10.
constexpr uint32_t kTypeTag = 0x08;  // field 1, varint
constexpr uint32_t kSizeTag = 0x10;  // field 2, varint

}  // namespace

QByteArray encodeRequest(RequestType type)
{
    Comm_SDClient_Msg::MessageHeader header;
    // The cast carries the number over unchanged, so RequestType and the protobuf enum must agree
    // value by value.
    header.set_msgtype(static_cast<Comm_SDClient_Msg::MessageHeader::MessageType>(type));
    const std::string bytes = header.SerializeAsString();
    return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
}

bool decodeRequest(const char* data, int length, int* type)
{
    // The whole serialised header is its tag and a one-byte varint; anything longer or
    // shorter carries more (or less) than one request.
    if (!data || length != 2)
        return false;
    // Read as unsigned, so that a byte of 0x80 or more can't turn negative and slip under the
    // upper limit below.
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    if (b[0] != kTypeTag || b[1] > GetSaveFileDir)
        return false;
    if (type)
        *type = b[1];
    return true;
}

// An empty result means failure: a required field is unset or the body exceeds kMaxAnswerBody, the
// same limit decodeAnswer applies. A 5-byte body of type t becomes 08 t 10 05 and then the body.
QByteArray encodeAnswer(AnswerType type, const google::protobuf::MessageLite& body)
{
    if (!body.IsInitialized())
        return QByteArray();
    const std::string bodyBytes = body.SerializeAsString();
    if (bodyBytes.size() > static_cast<size_t>(kMaxAnswerBody))
        return QByteArray();
    CommMsg::MessageHeader header;
    header.set_msgtype(static_cast<CommMsg::MessageHeader::MessageType>(type));
    header.set_msgsize(static_cast<int32_t>(bodyBytes.size()));
    const std::string headerBytes = header.SerializeAsString();
    QByteArray out;
    out.reserve(static_cast<int>(headerBytes.size() + bodyBytes.size()));
    out.append(headerBytes.data(), static_cast<int>(headerBytes.size()));
    out.append(bodyBytes.data(), static_cast<int>(bodyBytes.size()));
    return out;
}

QByteArray encodeSearchDir(const QString& path)
{
    // Protobuf string fields carry UTF-8, hence the conversion. A path too long for the body limit
    // comes back as an empty array.
    CommMsg::SearchDir body;
    body.set_strsearchdir(path.toUtf8().toStdString());
    return encodeAnswer(TSearchFileDir, body);
}

QByteArray encodeSaveDir(const QString& path)
{
    CommMsg::SaveFileDir body;
    body.set_strsavedir(path.toUtf8().toStdString());
    return encodeAnswer(TSaveFileDir, body);
}

const char* describe(AnswerFault fault)
{
    switch (fault) {
    case AnswerFault::None:
        return "accepted";
    case AnswerFault::BadHeader:
        return "header unreadable";
    case AnswerFault::BadType:
        return "type out of range";
    case AnswerFault::BadSize:
        return "size out of range";
    case AnswerFault::LengthMismatch:
        return "length mismatch";
    case AnswerFault::BadBody:
        return "body unreadable";
    case AnswerFault::NotCanonical:
        return "body not canonical";
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return "unknown";
}

// Checks run from the header inwards, and the first that fails names the fault. The buffer must
// hold exactly one answer.
AnswerFault decodeAnswer(const char* data, int length, Answer* out)
{
    if (!data || length <= 0)
        return AnswerFault::BadHeader;
    google::protobuf::io::CodedInputStream in(reinterpret_cast<const uint8_t*>(data), length);
    uint32_t type = 0;
    uint64_t size = 0;
    if (in.ReadTag() != kTypeTag || !in.ReadVarint32(&type))
        return AnswerFault::BadHeader;
    // Read in 64 bits because ReadVarint32 drops the upper half: a size of 2^32 + 5 would then
    // pass as 5.
    if (in.ReadTag() != kSizeTag || !in.ReadVarint64(&size))
        return AnswerFault::BadHeader;
    // The position after both fields is the header's length: 4 for 08 t 10 05, but 5 for a
    // 200-byte body, whose size takes two bytes (C8 01).
    const int headerLength = in.CurrentPosition();
    if (type > TSaveFileDir)
        return AnswerFault::BadType;
    // An int32 below zero travels as a ten-byte varint, which reads here as a huge number.
    if (size > static_cast<uint64_t>(kMaxAnswerBody))
        return AnswerFault::BadSize;
    if (static_cast<uint64_t>(headerLength) + size != static_cast<uint64_t>(length))
        return AnswerFault::LengthMismatch;

    const char* bodyBytes = data + headerLength;
    const int bodyLength = static_cast<int>(size);
    Answer result;
    result.type = static_cast<AnswerType>(type);
    result.headerLength = headerLength;
    google::protobuf::MessageLite* body = nullptr;
    // Each type up to TSaveFileDir needs a case here, since body is dereferenced right after the
    // switch.
    switch (result.type) {
    case TSearchFileDir:
        body = &result.searchDir;
        break;
    case TBodyDimension:
        body = &result.body;
        break;
    case TSaveFileDir:
        body = &result.saveDir;
        break;
    }
    if (!body->ParseFromArray(bodyBytes, bodyLength))
        return AnswerFault::BadBody;
    // What the sender's encoder gives for this body must be the payload itself: a second
    // copy of a field, unknown fields or a longer varint are no answer of ours.
    const QByteArray again = encodeAnswer(result.type, *body);
    if (again.size() != length || again != QByteArray::fromRawData(data, length))
        return AnswerFault::NotCanonical;
    // Written only after every check has passed, so a refused answer leaves the caller's object as
    // it was.
    if (out)
        *out = result;
    return AnswerFault::None;
}

}  // namespace sdcard
