// The channel's frame extractor with message decoding: any split of the input delivers the
// same payloads, and decoding them never fails unsafely.
#include "app/shell/appcomm/appcommframes.h"

#include "app_comm_msg.pb.h"
#include "fuzz/quietprotobuf.h"

#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QList<QByteArray> run(const QByteArray& all, int step, bool* ok)
{
    QList<QByteArray> out;
    QByteArray buffer;
    *ok = true;
    for (int at = 0; at < all.size() && *ok; at += step) {
        buffer.append(all.mid(at, step));
        *ok = AppCommFrames::extract(buffer, [&out](const char* p, int n) {
            out.append(QByteArray(p, n));
            AppCommMsg msg;
            if (msg.ParseFromArray(p, n)) (void)msg.msgdata().size();
        });
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 256 * 1024) return 0;
    const QByteArray all(reinterpret_cast<const char*>(data), static_cast<int>(size));
    bool wholeOk = true;
    const QList<QByteArray> whole = run(all, qMax(1, all.size()), &wholeOk);
    if (!wholeOk) return 0;  // an over-long announcement drops the connection
    for (int step : {1, 7, 1 + static_cast<int>(size % 29)}) {
        bool ok = true;
        if (run(all, step, &ok) != whole || !ok) std::abort();
    }
    return 0;
}
