/*
 * Feeds arbitrary bytes through ELF extraction, then the translation table, then a FileVersion
 * lookup for each translation, stopping early if either of the first two fails.
 */
#include "app/shell/versionblock.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QByteArray block;
    if (!versionblock::extractFromElf(data, size, &block))
        return 0;
    QVector<versionblock::Translation> translations;
    if (!versionblock::queryTranslations(block, &translations))
        return 0;
    QString value;
    for (const auto& t : translations) {
        const QString path = QStringLiteral("\\StringFileInfo\\%1%2\\FileVersion")
                                 .arg(t.language, 4, 16, QLatin1Char('0'))
                                 .arg(t.codePage, 4, 16, QLatin1Char('0'));
        // The result is ignored, since a missing string is a valid outcome.
        versionblock::queryString(block, path, &value);
    }
    return 0;
}
