// The side file of contact edits read for recordings of one to sixteen avatars.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "external/kvlib/include/kvlib_test.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0x7fffffff) return 0;
    for (int avatars : {1, 2, 16}) {
        const int edits = KVTestReadContactEdits(data, static_cast<int>(size), avatars);
        if (edits < -1) std::abort();
    }
    return 0;
}
