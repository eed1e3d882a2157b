// Any stored recent-list text gives a list or nothing: entries are never empty, never
// hold ">", and store and read back unchanged.

#include "app/shell/feedback/recentlist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString stored = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QStringList entries = RecentList::parse(stored);
    for (const QString& e : entries) {
        if (e.isEmpty() || e.contains(QLatin1Char('>')))
            std::abort();
    }
    if (RecentList::parse(RecentList::serialise(entries)) != entries)
        std::abort();
    return 0;
}
