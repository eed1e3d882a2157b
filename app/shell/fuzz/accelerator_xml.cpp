/*
 * Feeds arbitrary bytes to the accelerator XML reader and converts each key sequence it returns to
 * portable text.
 */
#include "app/shell/ytshortcutmanager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto pairs = YTShortCutManager::readAcceleratorXml(bytes);
    for (const auto& p : pairs)
        (void)p.second.toString(QKeySequence::PortableText);
    return 0;
}
