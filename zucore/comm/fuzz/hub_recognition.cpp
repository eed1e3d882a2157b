// Datagram sequences from many senders through hub recognition, without a socket: never a
// crash, every table within its bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zucore/comm/hubrecognizer.h"

namespace {

class StepClock : public zucore::comm::internal::Clock {
public:
    int64_t nowMs() const override { return now; }
    int64_t now = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace zucore::comm::internal;
    StepClock clock;
    HubRecognizer r(&clock);
    size_t linked = 0;
    // Records: sender (2 bytes), control, length, bytes.
    size_t i = 0;
    while (i + 4 <= size) {
        const unsigned sender = unsigned(data[i]) | (unsigned(data[i + 1] & 0x01) << 8);
        const uint8_t control = data[i + 2];
        size_t len = data[i + 3];
        i += 4;
        if (len > size - i)
            len = size - i;
        const zucore::comm::NetAddress from("10.213." + std::to_string(sender >> 8) + "." + std::to_string(sender & 0xFF),
                                            uint16_t(7009 + (control & 0x01)));
        clock.now += control >> 4 << 8;
        if (control & 0x02) {
            QByteArray joined;
            if (r.takePending(from, joined) && linked < HubRecognizer::kDevicesCap)
                ++linked;
        } else if (control & 0x04) {
            r.remove(from);
        } else {
            // The same bytes many times over, to reach the byte caps.
            const int repeat = (control & 0x08) ? 64 : 1;
            for (int k = 0; k < repeat; ++k)
                r.handleUnlinkedPeer(reinterpret_cast<const char*>(data + i), int(len), from, linked);
        }
        i += len;
        if (r.partialCount() > HubRecognizer::kPartialSendersCap || r.maxPartialBytes() > HubRecognizer::kPartialCapBytes ||
            r.maxPendingBytes() > HubRecognizer::kPendingCapBytes || r.pendingCount() + linked > HubRecognizer::kDevicesCap + 0)
            std::abort();
    }
    return 0;
}
