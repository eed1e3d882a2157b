/*
 * Feeds arbitrary bytes to BodyDimension::parse and, when they form a profile, serialises the
 * result, all in memory without files.
 */
#include "zusdk/bodydimension.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString name;
    BodySegmentLengths lengths;
    if (BodyDimension::parse(bytes, &name, &lengths))
        (void)BodyDimension::serialize(name, lengths);
    return 0;
}
