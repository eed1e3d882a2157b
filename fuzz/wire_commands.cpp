// Builds command frames from any word, payload and value on all three generators: a built
// frame is well formed and nothing is written past it; a refused build gives null.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "zucore/comm/internal/cmdgen.h"
#include "zucore/comm/internal/crc8.h"

using namespace zucore::comm;

namespace {

uint32_t rd32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void check(CmdGeneratorBase& g, uint32_t word, const uint8_t* payload, size_t n, uint32_t value)
{
    size_t len = 1;
    const uint8_t* f = g.build(word, payload, n, value, &len);
    size_t again = 1;
    const uint8_t* last = g.last(&again);
    if (!f) {
        if (len != 0 || last != nullptr || again != 0)
            std::abort();
        return;
    }
    if (last != f || again != len || len < 9 || len > 65535)
        std::abort();
    if (f[0] != 0xFD || f[len - 1] != 0xFE || f[len - 2] != crc8(f, len - 2))
        std::abort();
    if (f[3] != 0xA0 && f[1] != 7)
        std::abort();
    switch (f[1]) {
    case 1:
        if (len != 13)
            std::abort();
        break;
    case 7:
        if (len != 521)
            std::abort();
        break;
    case 10:
        if (f[6] != len)
            std::abort();
        break;
    case 16:
        if ((f[6] | f[7] << 8) != static_cast<int>(len))
            std::abort();
        break;
    default:
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    // Byte 0 picks how the word is made: as it is, or flags over a table index.
    uint32_t word = rd32(data + 1);
    if (data[0] & 1)
        word = (word & 0xE0000000u) | (data[1] % 72u);
    const uint32_t value = data[5];
    // Byte 0 bit 1: no payload pointer at all.
    const uint8_t* payload = (data[0] & 2) ? nullptr : data + 6;
    const size_t n = payload ? size - 6 : 0;

    legacy::CommandGenerator l;
    kova::CommandGenerator k;
    pivra::CommandGenerator p;
    // Twice each, so buffers are reused with other sizes in between.
    for (int round = 0; round < 2; ++round) {
        check(l, word, payload, n, value);
        check(k, word, payload, n, value);
        check(p, word, payload, n, value);
        check(k, word ^ 0x40000000u, payload, n / 2, value);
    }
    return 0;
}
