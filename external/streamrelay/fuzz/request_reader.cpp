// The command pipe's request framing on any bytes in any split: the same requests, and the
// same refusal, as when the bytes come in one piece.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "external/streamrelay/streamrelay_ext.h"

namespace {

struct Outcome {
    std::vector<std::vector<uint8_t>> requests;
    bool refused = false;
};

// chunk must be at least 1, or at never advances. The one reader keeps a request cut between
// pieces until its rest arrives.
Outcome feed(const uint8_t* data, size_t n, size_t chunk)
{
    Outcome o;
    BDSRequestReader reader{};
    for (size_t at = 0; at < n && !o.refused;) {
        const size_t piece = n - at < chunk ? n - at : chunk;
        size_t done = 0;
        while (done < piece) {
            size_t used = 0;
            uint8_t out[BDS_REQUEST_SIZE];
            const int r = BDSReaderFeed(&reader, data + at + done, piece - done, &used, out);
            if (used == 0 && r == 0)
                __builtin_trap();  // no progress
            done += used;
            if (r < 0) {
                // Requests completed before the refusal stay in the outcome and are compared too.
                o.refused = true;
                break;
            }
            if (r == 1)
                o.requests.emplace_back(out, out + BDS_REQUEST_SIZE);
        }
        at += piece;
        // A completed request resets len to 0, so only a partial one may remain here.
        if (reader.len >= BDS_REQUEST_SIZE)
            __builtin_trap();
    }
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // 1 to 23 bytes: a first byte of 50 gives 1 + 50 % 23 = 5.
    const size_t chunk = 1 + data[0] % 23;
    // size exceeds the size - 1 bytes fed, so they go in one piece.
    const Outcome whole = feed(data + 1, size - 1, size);
    const Outcome split = feed(data + 1, size - 1, chunk);
    if (whole.refused != split.refused || whole.requests != split.requests)
        __builtin_trap();
    // Bytes 6 to 9 are the payload length, low byte first; the reader accepts only 4.
    for (const std::vector<uint8_t>& r : whole.requests)
        if (std::memcmp(r.data(), "BDSC", 4) != 0 || r[6] != 4 || r[7] || r[8] || r[9])
            __builtin_trap();
    return 0;
}
