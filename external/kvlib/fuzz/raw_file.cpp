// A recording's bytes: information, open, pre-calculation and 100 frames delivered.
// With KVLIB_FUZZ_CHECKSUMS=1 in the environment every mutation is followed by new chunk
// checksums and packet CRCs, so that the records behind them are reached.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "external/kvlib/include/kvlib.h"
#include "fuzz/scratchdir.h"
#include "zucore/comm/internal/crc8.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

void fuzzFrame(void*, const void*, int) {}

// The variable is read once. Unset, empty or exactly "0" means off; any other text turns the mode
// on.
bool checksumMode()
{
    static const bool on = [] {
        const char* v = std::getenv("KVLIB_FUZZ_CHECKSUMS");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return on;
}

// Needs four readable bytes at id, which has no terminator; hence memcmp with a fixed length.
bool hasChunkCrc(const uint8_t* id)
{
    static const char* const kIds[] = {"INFO", "CHAR", "BIND", "CALI", "PARM", "STAT", "EVNT"};
    for (const char* k : kIds)
        if (std::memcmp(id, k, 4) == 0)
            return true;
    return false;
}

// Packets: avatar, length (0xFF: 32-bit length follows), time delta varint, data, CRC-8
// from 0xA5 over all before it.
void fixPackets(uint8_t* p, size_t n)
{
    size_t at = 0;
    // Four bytes are the smallest packet: avatar, length, a one-byte delta and the CRC, with no
    // data.
    while (at + 4 <= n) {
        size_t i = at + 1;
        size_t len = p[i++];
        if (len == 0xFF) {
            if (i + 4 > n)
                return;
            uint32_t l;
            std::memcpy(&l, p + i, 4);
            len = l;
            i += 4;
        }
        // The delta ends at the first byte with its top bit clear, or after ten bytes, or at the
        // end of the buffer.
        for (int k = 0; i < n && k < 10; ++k)
            if (!(p[i++] & 0x80))
                break;
        // One byte must remain after the data for the CRC: with 5 bytes left, a length of 4 fits
        // and 5 does not.
        if (i > n || len >= n - i)
            return;
        // With at = 0, a one-byte delta and len = 2, i is 3: the CRC covers 5 bytes, goes to p[5],
        // and the next packet starts at 6.
        p[i + len] = zucore::comm::crc8(p + at, i - at + len, 0xA5);
        at = i + len + 1;
    }
}

void fixChecksums(uint8_t* data, size_t size)
{
    // Chunks start after the first 16 bytes, each with a 4-byte id, a 4-byte length and its
    // payload.
    size_t at = 16;
    while (at + 8 <= size) {
        uint32_t len;
        std::memcpy(&len, data + at + 4, 4);
        const size_t pay = at + 8;
        // A mutated length may run past the buffer, so n is cut to the bytes that are there.
        const size_t n = len > size - pay ? size - pay : len;
        if (std::memcmp(data + at, "PKTS", 4) == 0)
            fixPackets(data + pay, n);
        else if (hasChunkCrc(data + at) && n == len && n >= 4) {
            // The checksum fills the payload's last four bytes and covers those before it, so it
            // is written only for a chunk that is present in full.
            const uint32_t c = static_cast<uint32_t>(crc32(0L, data + pay, static_cast<uInt>(n - 4)));
            std::memcpy(data + pay + n - 4, &c, 4);
        }
        if (n < len)
            return;
        // An odd payload is followed by one padding byte: n = 5 advances by 6.
        at = pay + n + (n & 1);
    }
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int)
{
    // Mutation comes first because it changes the bytes that the checksums cover; the repair works
    // in place and keeps the size.
    size = LLVMFuzzerMutate(data, size, maxSize);
    if (checksumMode())
        fixChecksums(data, size);
    return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzscratch::file("input.raw");
    // Library setup runs once per process; later inputs reuse the folders and callbacks.
    static const bool ready = [] {
        KVLibInit(nullptr);
        KVSetDataFolders(fuzzscratch::folder().c_str(), fuzzscratch::folder().c_str());
        KVRegisterBvhDataBoardcastHandle(&fuzzFrame, nullptr);
        KVEnableBvhDataBoardcast(1);
        KVRegisterCalculatedDataBoardcastHandle(&fuzzFrame, nullptr);
        KVEnableCalculationDataBoardcast(1);
        return true;
    }();
    (void)ready;
    if (fuzzscratch::folder().empty())
        return 0;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    // Closing flushes the buffered bytes, so the library reads the complete input from the path.
    std::fclose(f);
    (void)KVGetRawFileInfo(path.c_str());
    if (KVOpenRawDataFile(path.c_str())) {
        (void)KVGetRawFileWarnings();
        KVPreCalculateRawFile(1);
        const int total = KVRawDataPlayGetTotalFrames();
        // The cap bounds the time spent on an input that declares a huge frame count.
        for (int k = 0; k < total && k < 100; ++k)
            KVRawDataPlaySetPlayingPosition(k);
        KVCloseRawDataFile();
    }
    std::remove(path.c_str());
    return 0;
}
