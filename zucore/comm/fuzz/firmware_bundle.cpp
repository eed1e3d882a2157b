// Any bytes as a firmware bundle file: refused, or four images of exactly their declared
// sizes; never a read outside the input, and the file and memory readers agree.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "zucore/comm/firmwarebundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using zucore::comm::kova::HWCP_FirmwareBundle;
    HWCP_FirmwareBundle fromMemory;
    const int loaded = fromMemory.loadBytes(data, size);

    // The same bytes as a file.
    const int fd = ::memfd_create("bundle", MFD_CLOEXEC);
    if (fd >= 0) {
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd, data + done, size - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        HWCP_FirmwareBundle fromFile;
        const int fileLoaded = done == size ? fromFile.load("/proc/self/fd/" + std::to_string(fd)) : loaded;
        ::close(fd);
        if (done == size && (fileLoaded != loaded || fromFile.lastError() != fromMemory.lastError()))
            std::abort();
    }
    if (!loaded)
        return 0;
    const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (const int target : {'H', 'S'})
        for (const int kind : {0, 1}) {
            const auto* image = fromMemory.images()->image(target, kind);
            if (!image || image->size() != fromMemory.imageSize(target, kind) ||
                image->size() > HWCP_FirmwareBundle::kMaxImageSize)
                std::abort();
            if (fromMemory.cipheredImage(key, 16, target, kind).size() != image->size())
                std::abort();
            uint8_t version[8];
            if (fromMemory.imageVersion(version, target, kind) != 1)
                std::abort();
        }
    return 0;
}
