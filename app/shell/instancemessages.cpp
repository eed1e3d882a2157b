/*
 * Builds heap-allocated messages: "WMSG", four zero bytes, a 32-bit total length, then prefix and
 * UTF-8 text with a closing zero byte. The caller releases each with freeMessage; a null result
 * means the message was too long or memory ran out.
 */
#include "app/shell/instancemessages.h"

#include <QByteArray>
#include <cstdlib>
#include <cstring>

namespace instancemessages_impl {

constexpr std::size_t kHeader = 12;

char* build(const char* prefix, const QByteArray& text)
{
    const std::size_t p = prefix ? std::strlen(prefix) : 0;
    const std::size_t n = static_cast<std::size_t>(text.size());
    const std::size_t total = kHeader + p + n + 1;
    if (total > 0xFFFFFFFFu)
        return nullptr;
    auto* m = static_cast<char*>(std::malloc(total));
    if (!m)
        return nullptr;
    std::memcpy(m, "WMSG", 4);
    std::memset(m + 4, 0, 4);
    // Written low byte first, whatever the host's byte order. "Active" gives 12 + 6 + 1 = 19,
    // stored as 19, 0, 0, 0.
    const auto t = static_cast<std::uint32_t>(total);
    for (int i = 0; i < 4; ++i)
        m[8 + i] = static_cast<char>((t >> (8 * i)) & 0xFF);
    if (p)
        std::memcpy(m + kHeader, prefix, p);
    if (n)
        std::memcpy(m + kHeader + p, text.constData(), n);
    m[total - 1] = '\0';
    return m;
}

}  // namespace instancemessages_impl

char* makeActiveMessage()
{
    return instancemessages_impl::build("Active", QByteArray());
}

char* makeTextMessage(const char* prefix, const QString& text)
{
    return instancemessages_impl::build(prefix, text.toUtf8());
}

char* makeOpenMessage(const QString& path)
{
    return makeTextMessage("Open ", path);
}

void freeMessage(char* message)
{
    std::free(message);
}

std::uint32_t messageLength(const char* message)
{
    if (!message)
        return 0;
    // Needs at least 12 readable bytes; the unsigned type keeps bytes above 127 from being
    // sign-extended.
    const auto* p = reinterpret_cast<const unsigned char*>(message);
    return static_cast<std::uint32_t>(p[8]) | (static_cast<std::uint32_t>(p[9]) << 8) |
           (static_cast<std::uint32_t>(p[10]) << 16) | (static_cast<std::uint32_t>(p[11]) << 24);
}
