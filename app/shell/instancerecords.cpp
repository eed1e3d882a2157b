/*
 * Cuts whole records off the front of a growing buffer; a record split across calls waits there
 * until the bytes its header announces have come.
 */
#include "app/shell/instancerecords.h"

#include <cstdint>
#include <cstring>

namespace {

uint32_t readLe32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) | (uint32_t(u[1]) << 8) | (uint32_t(u[2]) << 16) | (uint32_t(u[3]) << 24);
}

}  // namespace

QList<QByteArray> InstanceRecordCollector::feed(const QByteArray& bytes)
{
    QList<QByteArray> out;
    if (bad_) return out;
    buffer_.append(bytes);
    while (buffer_.size() >= kHeader) {
        const char* p = buffer_.constData();
        const uint32_t total = readLe32(p + 8);
        // The length is checked while still unsigned, so the casts to int below cannot go
        // negative, and 13 leaves room for one text byte after the 12-byte header.
        if (std::memcmp(p, "WMSG", 4) != 0 || readLe32(p + 4) != 0 || total < uint32_t(kMinRecord) ||
            total > uint32_t(kMaxRecord)) {
            bad_ = true;
            buffer_.clear();
            return out;
        }
        if (uint32_t(buffer_.size()) < total) break;
        const char* text = p + kHeader;
        const int textRoom = int(total) - kHeader;
        const void* nul = std::memchr(text, 0, static_cast<size_t>(textRoom));
        if (nul) out.append(QByteArray(text, int(static_cast<const char*>(nul) - text)));
        buffer_.remove(0, int(total));
    }
    return out;
}
