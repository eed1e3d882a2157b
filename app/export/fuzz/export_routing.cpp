// The routing of BVH output frames to export files (header read and value copy) on arbitrary
// bytes and lengths: never a read past the given length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/export/framerouting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The first byte picks the slots' value counts; the rest is the frame, copied so that
    // the sanitizer sees its exact end.
    if (size < 1)
        return 0;
    const size_t channels = data[0] % 2 ? 180 : 6;
    std::vector<uint8_t> frame(data + 1, data + size);
    BvhFrameRouter router;
    router.addSlot(0, channels);
    router.addSlot(1, channels + 6);
    const int slot = router.route(frame.empty() ? nullptr : frame.data(), frame.size());
    if (slot >= 0) {
        volatile float sum = 0;
        for (size_t i = 0; i < router.slot(slot).channels; ++i)
            sum = sum + router.values()[i];
        (void)sum;
    }
    return 0;
}
