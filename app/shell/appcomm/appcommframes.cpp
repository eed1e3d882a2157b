/*
 * Wraps payloads in marked, length-prefixed frames for a byte stream and cuts them back out of a
 * receive buffer that may end in the middle of one; the caller keeps that buffer between calls.
 */
#include "app/shell/appcomm/appcommframes.h"

#include <cstdint>

namespace AppCommFrames {

QByteArray frame(const char* payload, int length)
{
    QByteArray out;
    out.reserve(8 + length);
    out.append("AAAA", 4);
    const uint32_t n = static_cast<uint32_t>(length);
    const char len[4] = {static_cast<char>(n & 0xff), static_cast<char>((n >> 8) & 0xff),
                         static_cast<char>((n >> 16) & 0xff), static_cast<char>((n >> 24) & 0xff)};
    out.append(len, 4);
    if (length > 0) out.append(payload, length);
    return out;
}

bool extract(QByteArray& buffer, const std::function<void(const char*, int)>& deliver)
{
    while (buffer.size() >= 4) {
        const int marker = buffer.indexOf("AAAA");
        if (marker < 0) return true;
        if (buffer.size() - marker < 8) return true;
        const auto* p = reinterpret_cast<const unsigned char*>(buffer.constData() + marker + 4);
        // Each byte is widened before the shift, so the bytes 00 01 00 00 give 256 whatever the
        // host's byte order and char signedness.
        const uint32_t length = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
        if (length > static_cast<uint32_t>(kMaxPayload)) return false;
        const qint64 end = qint64(marker) + 8 + length;
        if (buffer.size() < end) return true;
        // Deliver a copy: the receiver may send or disconnect from inside the call.
        const QByteArray payload = buffer.mid(marker + 8, static_cast<int>(length));
        // The frame leaves the buffer before delivery, so a receiver that looks at the buffer from
        // inside the call does not meet it again.
        buffer.remove(0, static_cast<int>(end));
        if (deliver) deliver(payload.constData(), payload.size());
    }
    return true;
}

}  // namespace AppCommFrames
