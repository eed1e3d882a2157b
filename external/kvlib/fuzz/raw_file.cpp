// A recording's bytes: information, open, pre-calculation and 100 frames delivered.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "external/kvlib/include/kvlib.h"

namespace {
const std::string& fuzzPath() {
    static const std::string p = "/tmp/kvlib-fuzz-" + std::to_string(::getpid()) + ".raw";
    return p;
}
void fuzzFrame(void*, const void*, int) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        KVLibInit(nullptr);
        KVRegisterBvhDataBoardcastHandle(&fuzzFrame, nullptr);
        KVEnableBvhDataBoardcast(1);
        KVRegisterCalculatedDataBoardcastHandle(&fuzzFrame, nullptr);
        KVEnableCalculationDataBoardcast(1);
        return true;
    }();
    (void)ready;
    std::FILE* f = std::fopen(fuzzPath().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    (void)KVGetRawFileInfo(fuzzPath().c_str());
    if (KVOpenRawDataFile(fuzzPath().c_str())) {
        KVPreCalculateRawFile(1);
        const int total = KVRawDataPlayGetTotalFrames();
        for (int k = 0; k < total && k < 100; ++k) KVRawDataPlaySetPlayingPosition(k);
        KVCloseRawDataFile();
    }
    std::remove(fuzzPath().c_str());
    return 0;
}
