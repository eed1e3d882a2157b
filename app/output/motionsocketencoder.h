#pragma once
// Encoders of the broadcast channels: one output frame in, the bytes to send out.
#include <QByteArray>

class IMotionSocketEncoder
{
public:
    virtual ~IMotionSocketEncoder() = default;
    // `frame` holds `length` bytes; nothing past them is read.
    virtual void encodeBvh(const char* frame, int length, QByteArray& out, unsigned int actorId) = 0;
    virtual void encodeCalc(const char* frame, int length, QByteArray& out) = 0;
};

// The frame as it came, `length` bytes.
class YTMotionSocketBinaryEncoder : public IMotionSocketEncoder
{
public:
    void encodeBvh(const char* frame, int length, QByteArray& out, unsigned int actorId) override;
    void encodeCalc(const char* frame, int length, QByteArray& out) override;
};

// BVH: "<index> <name> v.vv v.vv ... ||"; calculation: "%g-like values, each with a space, then a line feed".
class YTMotionSocketTextEncoder : public IMotionSocketEncoder
{
public:
    void encodeBvh(const char* frame, int length, QByteArray& out, unsigned int actorId) override;
    void encodeCalc(const char* frame, int length, QByteArray& out) override;
};

namespace broadcast {
// The avatar name of a header as read, cut at the 32-byte field.
QByteArray frameNameField(const char* name);
}
