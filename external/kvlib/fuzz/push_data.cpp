// Arbitrary bytes pushed for a bound full-body avatar.
#include <cstddef>
#include <cstdint>

#include "external/kvlib/include/kvlib.h"

namespace {
// Discards the frame; it only gives both broadcasts a receiver.
void pushFuzzFrame(void*, const void*, int) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Set up once per process, so the avatar keeps its bindings and carries state from one input
    // to the next.
    static const int avatar = [] {
        KVLibInit(nullptr);
        KVRegisterBvhDataBoardcastHandle(&pushFuzzFrame, nullptr);
        KVEnableBvhDataBoardcast(1);
        KVRegisterCalculatedDataBoardcastHandle(&pushFuzzFrame, nullptr);
        KVEnableCalculationDataBoardcast(1);
        const int a = KVCreateAvatar();
        const int bones[] = {0, 1, 2, 3, 4, 5, 6, 18, 15, 7, 8, 9, 10, 11, 12, 13, 14};
        // Sensor ids follow the array order, not the bone number: bone 18 at index 7 gets sensor
        // 8.
        for (int i = 0; i < 17; ++i) KVBindSensor(a, bones[i], static_cast<unsigned char>(i + 1));
        KVPropBindSensor(a, 0, 0x30);
        return a;
    }();
    if (size > 0x7fffffff) return 0;
    KVPushDataForAvatar(avatar, data, static_cast<int>(size));
    return 0;
}
