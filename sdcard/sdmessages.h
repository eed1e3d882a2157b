#pragma once
// The SD-card import messages as they ride in USER payloads of the inter-process channel.
//
// A request is one serialised Comm_SDClient_Msg.MessageHeader (two bytes: 08, type 0-2).
// An answer is one serialised CommMsg.MessageHeader (MsgType, MsgSize) immediately followed
// by the body; MsgSize is the body's length. The header's length follows from its varints:
// 4 bytes for a body under 128 bytes, 5 up to 16,383, and so on. Both programs use these
// functions; a payload either side refuses is dropped (the caller counts it), never answered.
#include <QByteArray>
#include <QString>

#include "sdcard_client_msg.pb.h"
#include "sdcard_msg.pb.h"

namespace sdcard {

enum RequestType { GetSearchFileDir = 0, GetBodyDimension = 1, GetSaveFileDir = 2 };
enum AnswerType { TSearchFileDir = 0, TBodyDimension = 1, TSaveFileDir = 2 };

// Largest answer body either side takes.
constexpr int kMaxAnswerBody = 65536;

QByteArray encodeRequest(RequestType type);
// True for exactly one request of type 0-2; *type gets it.
bool decodeRequest(const char* data, int length, int* type);

// Header and body of one answer. Empty when the body cannot be serialised (a required
// field unset) or is over kMaxAnswerBody.
QByteArray encodeAnswer(AnswerType type, const google::protobuf::MessageLite& body);
QByteArray encodeSearchDir(const QString& path);
QByteArray encodeSaveDir(const QString& path);

// Why an answer was refused.
enum class AnswerFault {
    None,
    BadHeader,  // the header's two fields cannot be read in order
    BadType,  // MsgType outside 0-2
    BadSize,  // MsgSize outside 0-65,536
    LengthMismatch,  // header + MsgSize differs from the payload's length
    BadBody,  // the body does not parse with every required field
    NotCanonical  // the body parses but is not what its sender's encoder gives for it
};
const char* describe(AnswerFault fault);

struct Answer {
    AnswerType type = TSearchFileDir;
    int headerLength = 0;
    CommMsg::SearchDir searchDir;
    CommMsg::BodyDimesion body;
    CommMsg::SaveFileDir saveDir;
};

// Reads one answer payload. On success fills *out (only the member of its type) and
// returns None; otherwise *out is left as it was.
AnswerFault decodeAnswer(const char* data, int length, Answer* out);

}  // namespace sdcard
