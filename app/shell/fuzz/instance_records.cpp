// The single-instance record collector: any split of the input gives the same records and
// the same verdict as the whole.
#include "app/shell/instancerecords.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void runSplit(const QByteArray& all, int step, QList<QByteArray>* records, bool* bad)
{
    InstanceRecordCollector c;
    for (int at = 0; at < all.size(); at += step) *records += c.feed(all.mid(at, step));
    *bad = c.isBad();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256 * 1024) return 0;
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QList<QByteArray> whole;
    bool wholeBad = false;
    runSplit(all, qMax(1, all.size()), &whole, &wholeBad);
    const int steps[] = {1, 7, 1 + static_cast<int>(size % 31)};
    for (int step : steps) {
        QList<QByteArray> records;
        bool bad = false;
        runSplit(all, step, &records, &bad);
        if (records != whole || bad != wholeBad) std::abort();
    }
    return 0;
}
