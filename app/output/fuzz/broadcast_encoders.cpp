// Every encoder on any frame bytes of any length: nothing read past the given length.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/output/advbvhencoders.h"
#include "app/output/motionsocketencoder.h"
#include "fuzz/quietprotobuf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy, so any read past it is seen by the address checker.
    std::vector<char> frame(data, data + size);
    const char* p = frame.empty() ? nullptr : frame.data();
    const int n = static_cast<int>(size);
    QByteArray out;
    YTMotionSocketTextEncoder text;
    YTMotionSocketBinaryEncoder binary;
    YTAdvBvhMessageEncoder plain;
    YTAdvBvhCompressedMessage packed;
    if (!p)
        return 0;
    for (IMotionSocketEncoder* e : std::initializer_list<IMotionSocketEncoder*>{&text, &binary, &plain, &packed}) {
        e->encodeBvh(p, n, out, 5);
        e->encodeCalc(p, n, out);
    }
    return 0;
}
