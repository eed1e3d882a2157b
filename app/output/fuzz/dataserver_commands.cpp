// The data server's command callback on any record and any reply room: nothing is written
// past the 16 header bytes and the room the record names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/output/zudataserver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ZuDataServer* server = new ZuDataServer;
    if (size < 20)
        return 0;
    uint32_t capacity;
    std::memcpy(&capacity, data + 10, 4);
    capacity %= 70000;
    // the record exactly as large as it says, so that ASan sees any write past it
    std::vector<uint8_t> record(16 + size_t(capacity) > size ? 16 + size_t(capacity) : size);
    std::memcpy(record.data(), data, size < record.size() ? size : record.size());
    std::memcpy(record.data() + 10, &capacity, 4);
    record.resize(16 + size_t(capacity) < 20 ? 20 : 16 + size_t(capacity));
    record.shrink_to_fit();
    const int r = ZuDataServer::onCommand(server, nullptr, record.data());
    uint32_t length;
    std::memcpy(&length, record.data() + 6, 4);
    if (r != 0 && r != 1)
        __builtin_trap();
    return 0;
}
